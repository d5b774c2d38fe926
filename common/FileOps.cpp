#include "common/FileOps.h"

#include <algorithm>
#include <iterator>

#include <aclapi.h>

#include "common/Encoding.h"
#include "common/FolderSecurity.h"
#include "common/PendingRenames.h"
#include "common/SystemFunctions.h"
#include "core/RemovalRules.h"
#include "common/UniqueHandle.h"

namespace purgex {

namespace {

constexpr wchar_t kLongPathPrefix[] = L"\\\\?\\";

}  // namespace

std::wstring FullPath(std::wstring_view path) {
    if (!IsAbsolutePath(path)) return {};
    const std::wstring given(path);
    DWORD needed = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return {};
    std::wstring full(needed, L'\0');
    DWORD length = GetFullPathNameW(given.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return {};
    full.resize(length);
    return IsAbsolutePath(full) ? full : std::wstring();
}

std::wstring LongPath(const std::wstring& full) {
    return full.starts_with(kLongPathPrefix) ? full : kLongPathPrefix + full;
}

namespace {

constexpr wchar_t kLongSharePrefix[] = L"\\\\?\\UNC\\";

// Where the folders below the root begin: the backslash after "X:", "\\?\X:" or
// "\\?\UNC\host" (a share's own root is its first folder).
size_t RootEnd(const std::wstring& full) {
    if (full.starts_with(kLongSharePrefix)) return full.find(L'\\', std::size(kLongSharePrefix) - 1);
    return full.starts_with(kLongPathPrefix) ? full.find(L'\\', 4) : full.find(L'\\');
}

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// A look that finds nothing: nothing of that name is there, nothing matches,
// no such name can exist, or a file stands where the path has a folder. Any
// other failure (access denied) leaves unknown what is there.
bool FindsNothing(DWORD error) {
    return IsMissing(error) || error == ERROR_NO_MORE_FILES || error == ERROR_INVALID_NAME || error == ERROR_DIRECTORY;
}

std::wstring LinkReason(const std::wstring& folder) {
    return L"\"" + folder + L"\" is a link (a junction, a symbolic link or a mount point): nothing is deleted through it";
}

// Vista and later; looked up so that the program still loads where they are missing.
using TGetFinalPathNameByHandleW = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
using TSetFileInformationByHandle = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);

}  // namespace

std::wstring FinalPath(HANDLE file) {
    static const auto getFinalPath =
        LookUpFunction<TGetFinalPathNameByHandleW>(L"kernel32.dll", "GetFinalPathNameByHandleW");
    if (!getFinalPath) return {};
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = getFinalPath(file, path.data(), static_cast<DWORD>(path.size()), 0);
    if (length >= path.size()) {
        path.resize(length + 1);
        length = getFinalPath(file, path.data(), static_cast<DWORD>(path.size()), 0);
    }
    if (length == 0 || length >= path.size()) return {};
    path.resize(length);
    return path;
}

namespace {

// NtQueryObject with ObjectNameInformation: the name the object manager holds
// for the handle, in the system's own form ("\Device\HarddiskVolume2\...";
// Wine gives "\??\C:\..."). In ntdll since Windows NT, looked up there.
using TNtQueryObject = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
constexpr int kObjectNameInformation = 1;
constexpr LONG kStatusBufferOverflow = static_cast<LONG>(0x80000005), kStatusInfoLengthMismatch =
                                                                           static_cast<LONG>(0xC0000004);

struct TCountedName {
    USHORT Length, MaximumLength;
    PWSTR Buffer;
};

std::optional<std::wstring> HandleObjectName(HANDLE file) {
    static const auto query = LookUpFunction<TNtQueryObject>(L"ntdll.dll", "NtQueryObject");
    if (!query) return std::nullopt;
    // Sized for most paths at once, on the stack: this is asked for every file
    // deleted. A longer one is asked again at its size.
    alignas(ULONGLONG) unsigned char first[1024];
    std::vector<ULONGLONG> longer;
    void* buffer = first;
    ULONG size = sizeof first;
    for (int attempt = 0; attempt < 2; ++attempt) {
        ULONG needed = 0;
        const LONG status = query(file, kObjectNameInformation, buffer, size, &needed);
        if (status >= 0) {
            const auto* name = static_cast<const TCountedName*>(buffer);
            if (!name->Buffer) return std::nullopt;
            return std::wstring(name->Buffer, name->Length / sizeof(wchar_t));
        }
        if ((status != kStatusBufferOverflow && status != kStatusInfoLengthMismatch) || needed <= size)
            return std::nullopt;
        longer.resize(needed / sizeof(ULONGLONG) + 1);
        buffer = longer.data();
        size = static_cast<ULONG>(longer.size() * sizeof(ULONGLONG));
    }
    return std::nullopt;
}

// The system's device name of drive `letter` ("\Device\HarddiskVolume2"),
// asked once per drive for the process's life.
const std::wstring& DriveDeviceName(wchar_t letter) {
    static std::wstring names[26];
    static bool asked[26] = {};
    const size_t index = static_cast<size_t>((letter | 0x20) - L'a');
    if (!asked[index]) {
        wchar_t drive[] = {letter, L':', L'\0'};
        wchar_t device[MAX_PATH] = {};
        if (QueryDosDeviceW(drive, device, MAX_PATH)) names[index] = device;
        asked[index] = true;
    }
    return names[index];
}

}  // namespace

std::optional<bool> HandleNamedBy(HANDLE file, const std::wstring& path) {
    // The names `path` has in the object manager: through the drive's or the
    // network's device, as Windows names a file, and under "\??\", as Wine does.
    const std::wstring_view rest =
        std::wstring_view(path).substr(path.starts_with(kLongPathPrefix) ? std::size(kLongPathPrefix) - 1 : 0);
    const std::optional<std::wstring> name = HandleObjectName(file);
    if (name && name->starts_with(L"\\??\\")) return SamePath(std::wstring_view(*name).substr(4), rest);
    std::wstring device;
    if (rest.size() >= 2 && rest[1] == L':' && ((rest[0] | 0x20) >= L'a' && (rest[0] | 0x20) <= L'z')) {
        const std::wstring& drive = DriveDeviceName(rest[0]);
        if (!drive.empty()) device = drive + std::wstring(rest.substr(2));
    } else if (rest.starts_with(L"UNC\\")) {
        device = L"\\Device\\Mup" + std::wstring(rest.substr(3));
    }
    if (name && !device.empty()) return SamePath(*name, device);
    // A name of a form not foreseen here: the slower question, which maps it.
    const std::wstring final = FinalPath(file);
    if (final.empty()) return std::nullopt;
    return SamePath(final, path);
}

namespace {

// The refusal for a handle that stands for another path than the one opened.
std::wstring LinkRefusal(HANDLE file, const wchar_t* what) {
    const std::wstring final = FinalPath(file);
    const std::wstring shown = final.starts_with(kLongPathPrefix) ? final.substr(4) : final;
    return L"a link to \"" + shown + L"\": nothing is " + what + L" through it";
}

// Deletes the file `item` stands for once the handle closes, or the folder.
DWORD MarkForDeletion(HANDLE item, const std::wstring& target, bool folder) {
    static const auto setInformation =
        LookUpFunction<TSetFileInformationByHandle>(L"kernel32.dll", "SetFileInformationByHandle");
    // A folder by its path, while the handle holds it: the system says at once
    // when it is not empty, which a folder marked through its handle does not
    // under Wine.
    if (folder) return RemoveDirectoryW(target.c_str()) ? ERROR_SUCCESS : GetLastError();
    if (!setInformation) return DeleteFileW(target.c_str()) ? ERROR_SUCCESS : GetLastError();
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return setInformation(item, FileDispositionInfo, &disposition, sizeof disposition) ? ERROR_SUCCESS
                                                                                          : GetLastError();
}

// Sets the attributes of what `item` stands for through the handle; on XP,
// which cannot, by its "\\?\" path, once the handle's checks have passed.
bool SetAttributes(HANDLE item, const std::wstring& target, DWORD attributes) {
    static const auto setInformation =
        LookUpFunction<TSetFileInformationByHandle>(L"kernel32.dll", "SetFileInformationByHandle");
    if (!setInformation) return SetFileAttributesW(target.c_str(), attributes);
    // Times of zero are left as they are; so would be attributes of zero.
    FILE_BASIC_INFO basic = {};
    basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    return setInformation(item, FileBasicInfo, &basic, sizeof basic);
}

// The file or folder `path` opened as itself for deleting it: a link as the
// link, and refused when the system says the handle stands for another path
// (a link that shows as a plain file under Wine). With the right to change its
// attributes where its security grants it, so that a read-only item can be
// made deletable.
struct TOpenedItem {
    TUniqueFile Handle;
    DWORD Error = ERROR_SUCCESS;
    bool CanWriteAttributes = false;
    std::optional<std::wstring> Refusal;
};

TOpenedItem OpenItemToDelete(const std::wstring& target, bool folder) {
    TOpenedItem opened;
    const DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | (folder ? FILE_FLAG_BACKUP_SEMANTICS : 0);
    auto open = [&](DWORD access) {
        return CreateFileW(target.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, flags, nullptr);
    };
    opened.Handle.Reset(open(DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES));
    opened.CanWriteAttributes = static_cast<bool>(opened.Handle);
    if (!opened.Handle && GetLastError() == ERROR_ACCESS_DENIED) opened.Handle.Reset(open(DELETE | FILE_READ_ATTRIBUTES));
    if (!opened.Handle) {
        opened.Error = GetLastError();
        return opened;
    }
    // Asked of every file, although under Wine it is the dearest step of a
    // deletion (a request to the server, then Wine's mapping of the Unix path
    // back to a drive): it is what tells a Unix link, which opens as the file
    // it points to, from the file listed. A handle opened for deleting on close
    // would save the separate marking, but once open it cannot be taken back
    // on the systems before Windows 10, so the name must be checked first.
    if (HandleNamedBy(opened.Handle.Get(), target) == false) opened.Refusal = LinkRefusal(opened.Handle.Get(), L"deleted");
    return opened;
}

// Marks the opened item for deletion. One that refuses it for being read-only
// has its attribute cleared and is marked again (its attributes are asked only
// then, so that a plain deletion costs nothing more); a deletion that still
// fails puts the attribute back, so that it changes nothing. `readOnly` tells
// whether the item is read-only still.
DWORD DeleteOpenedItem(const TOpenedItem& opened, const std::wstring& target, bool folder, bool& readOnly) {
    readOnly = false;
    DWORD error = MarkForDeletion(opened.Handle.Get(), target, folder);
    if (error != ERROR_ACCESS_DENIED) return error;
    BY_HANDLE_FILE_INFORMATION information = {};
    if (!GetFileInformationByHandle(opened.Handle.Get(), &information)) return error;
    const DWORD attributes = information.dwFileAttributes;
    readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (!readOnly || !opened.CanWriteAttributes ||
        !SetAttributes(opened.Handle.Get(), target, attributes & ~FILE_ATTRIBUTE_READONLY))
        return error;
    readOnly = false;
    error = MarkForDeletion(opened.Handle.Get(), target, folder);
    if (error != ERROR_SUCCESS) SetAttributes(opened.Handle.Get(), target, attributes);
    return error;
}

}  // namespace

std::wstring InGivenForm(std::wstring_view longPath, std::wstring_view given) {
    if (given.starts_with(kLongPathPrefix) || !longPath.starts_with(kLongPathPrefix)) return std::wstring(longPath);
    if (longPath.starts_with(kLongSharePrefix)) return L"\\\\" + std::wstring(longPath.substr(8));
    return std::wstring(longPath.substr(4));
}

std::vector<TFolderEntry> ListFolder(const std::wstring& pattern) {
    std::vector<TFolderEntry> entries;
    WIN32_FIND_DATAW found;
    TUniqueFind find(FindFirstFileW(pattern.c_str(), &found));
    if (!find) return entries;
    do entries.push_back({found.cFileName, found.dwFileAttributes});
    while (FindNextFileW(find.Get(), &found));
    return entries;
}

std::optional<std::wstring> LinkOnTheWay(const std::wstring& folder) {
    const std::wstring full = FullPath(folder);
    if (full.empty()) return L"\"" + folder + L"\" is not an absolute path";
    // Each folder from the one below the drive's root down to the folder itself.
    const size_t start = RootEnd(full);
    if (start == std::wstring::npos) return std::nullopt;
    for (size_t end = full.find(L'\\', start + 1);; end = full.find(L'\\', end + 1)) {
        const std::wstring step = full.substr(0, end);
        if (step.size() > start + 1) {
            const DWORD attributes = GetFileAttributesW(LongPath(step).c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;  // nothing below it exists
            if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return LinkReason(step);
        }
        if (end == std::wstring::npos) return std::nullopt;
    }
}

TFileListing ListMatchingFiles(std::wstring_view folder, std::wstring_view mask) {
    TFileListing listing;
    const std::wstring full = FullPath(folder);
    if (full.empty()) {
        listing.Refusal = L"\"" + std::wstring(folder) + L"\" is not an absolute path";
        return listing;
    }
    if (std::optional<std::wstring> link = LinkOnTheWay(full)) {
        listing.Refusal = std::move(link);
        return listing;
    }
    if (mask.empty()) return listing;
    // The folder by its long names, as the system names the files it holds.
    std::wstring folderPath = full;
    wchar_t longName[MAX_PATH * 4];
    const DWORD length = GetLongPathNameW(LongPath(full).c_str(), longName, static_cast<DWORD>(std::size(longName)));
    if (length > 4 && length < std::size(longName)) folderPath = InGivenForm({longName, length}, full);
    const std::wstring prefix = FolderWithBackslash(folderPath);
    WIN32_FIND_DATAW found;
    const std::wstring pattern = LongPath(prefix) + std::wstring(mask);
    // Without the short names, which nothing here reads, and in larger batches
    // (Windows 7 on; where either is refused, the plain listing). The mask
    // still matches a short name: the file system matches, whatever is asked.
    TUniqueFind find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                      FIND_FIRST_EX_LARGE_FETCH));
    if (!find && GetLastError() == ERROR_INVALID_PARAMETER) find.Reset(FindFirstFileW(pattern.c_str(), &found));
    if (!find) {
        const DWORD error = GetLastError();
        if (!FindsNothing(error))
            listing.Failure = L"\"" + folderPath + L"\" cannot be listed: " + SystemErrorText(error);
        return listing;
    }
    do {
        // Folders, "." and ".." among them, are never deleted here.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        TFileMatch match;
        match.Path = prefix + found.cFileName;
        match.Attributes = found.dwFileAttributes;
        // A name holding a separator would name a file in another folder.
        if (std::wstring_view(found.cFileName).find_first_of(L"\\/") != std::wstring_view::npos)
            match.Refusal = L"the listed name holds a path separator";
        listing.Files.push_back(std::move(match));
    } while (FindNextFileW(find.Get(), &found));
    return listing;
}

TOutcome RemoveFileOutcome(const std::wstring& path, TInUseFiles inUse) {
    if (!IsAbsolutePath(path)) return TOutcome::Refused(L"\"" + path + L"\" is not an absolute path");
    const std::wstring target = LongPath(path);
    // The file is opened as itself (a link as the link) and deleted through that
    // handle, once the system confirms it is the file that was listed: where a
    // link shows as a plain file (Unix links under Wine), the handle stands for
    // what it points to, and that is somebody else's file. Opened without
    // backup semantics, a folder does not open at all.
    DWORD openError = ERROR_SUCCESS, deleteError = ERROR_SUCCESS;
    bool readOnly = false;
    {
        const TOpenedItem opened = OpenItemToDelete(target, false);
        if (opened.Refusal) return TOutcome::Refused(*opened.Refusal);
        openError = opened.Error;
        if (openError == ERROR_SUCCESS) deleteError = DeleteOpenedItem(opened, target, false, readOnly);
    }
    const DWORD error = openError != ERROR_SUCCESS ? openError : deleteError;
    if (error == ERROR_SUCCESS) return TOutcome::Removed();
    if (IsMissing(error)) return TOutcome::Absent();
    if (openError != ERROR_SUCCESS) {
        // Only now, on the way out, what the name holds: a folder refuses to
        // open as a file.
        const DWORD attributes = GetFileAttributesW(target.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return TOutcome::Refused(L"a folder, not a file");
        // The file's security keeps this program out: that is no file in use.
        if (openError == ERROR_ACCESS_DENIED) return TOutcome::Failed(SystemErrorText(error), kAccessDeniedError);
    }
    // A running program's file opens for deleting but refuses it; so does a
    // read-only file whose attribute could not be cleared, which is not in use.
    const bool inUseNow = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                          (deleteError == ERROR_ACCESS_DENIED && !readOnly);
    if (inUse == TInUseFiles::ScheduleAtRestart && inUseNow) {
        // The restart deletes whatever then stands at this path, links followed:
        // only a path nobody else can change until then is left to it.
        if (std::optional<std::wstring> why = WhyNotForTheRestart(target, false))
            return TOutcome::Failed(L"in use, and not scheduled for the restart: " + *why);
        // A run before this one may have scheduled it already: a second entry
        // would only lengthen the system's list.
        if (IsDeletedAtRestart(target, ReadPathsDeletedAtRestart())) return TOutcome::Scheduled();
        if (MoveFileExW(target.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return TOutcome::Scheduled();
    }
    return TOutcome::Failed(SystemErrorText(error));
}

TOutcome RemoveFolderOutcome(const std::wstring& path) {
    const std::wstring full = FullPath(path);
    if (full.empty()) return TOutcome::Refused(L"\"" + path + L"\" is not an absolute path");
    const std::wstring target = LongPath(full);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (IsMissing(error)) return TOutcome::Absent();
        return TOutcome::Failed(SystemErrorText(error), error == ERROR_ACCESS_DENIED ? kAccessDeniedError : 0);
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return TOutcome::Absent();
    if (std::optional<std::wstring> link = LinkOnTheWay(full)) return TOutcome::Refused(*link);
    DWORD error = ERROR_SUCCESS;
    {
        const TOpenedItem opened = OpenItemToDelete(target, true);
        if (opened.Refusal) return TOutcome::Refused(*opened.Refusal);
        bool readOnly = false;
        error = opened.Error != ERROR_SUCCESS ? opened.Error : DeleteOpenedItem(opened, target, true, readOnly);
    }
    if (error == ERROR_SUCCESS) return TOutcome::Removed();
    if (IsMissing(error)) return TOutcome::Absent();
    return TOutcome::Failed(SystemErrorText(error), error == ERROR_ACCESS_DENIED ? kAccessDeniedError : 0);
}

std::optional<TOutcome> ScheduleFolderAfterItsFiles(const std::wstring& path,
                                                    const std::set<std::wstring>& scheduledFiles) {
    const std::wstring full = FullPath(path);
    if (full.empty() || scheduledFiles.empty() || LinkOnTheWay(full)) return std::nullopt;
    const std::wstring prefix = FolderWithBackslash(full);
    bool holdsAny = false;
    // The restart deletes in the list's order: a deletion of the folder that an
    // earlier run scheduled counts only where it comes after every file's.
    const std::vector<std::wstring> deleted = ReadPathsDeletedAtRestart();
    const std::optional<size_t> folderAt = LastDeletionAt(full, deleted);
    bool folderLast = folderAt.has_value();
    for (const TFolderEntry& entry : ListFolder(LongPath(prefix) + L"*")) {
        if (entry.Name == L"." || entry.Name == L"..") continue;
        if (entry.Attributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
        const bool scheduled = std::any_of(scheduledFiles.begin(), scheduledFiles.end(), [&](const std::wstring& file) {
            return SamePath(FullPath(file), prefix + entry.Name);
        });
        if (!scheduled) return std::nullopt;
        holdsAny = true;
        const std::optional<size_t> fileAt = LastDeletionAt(prefix + entry.Name, deleted);
        if (folderLast && (!fileAt || *fileAt > *folderAt)) folderLast = false;
    }
    if (!holdsAny || WhyNotForTheRestart(full, true)) return std::nullopt;
    if (folderLast) return TOutcome::Scheduled();
    if (!MoveFileExW(LongPath(full).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return std::nullopt;
    return TOutcome::Scheduled();
}

TFolderPresence FolderExists(const std::wstring& path) {
    const std::wstring full = FullPath(path);
    if (full.empty()) return {};
    const DWORD attributes = GetFileAttributesW(LongPath(full).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (FindsNothing(error)) return {};
        return {false, L"\"" + full + L"\" cannot be looked at: " + SystemErrorText(error)};
    }
    return {(attributes & FILE_ATTRIBUTE_DIRECTORY) != 0, {}};
}

TOutcome TakeOwnershipToDelete(const std::wstring& path, bool folder) {
    const std::wstring full = FullPath(path);
    if (full.empty()) return TOutcome::Refused(L"\"" + path + L"\" is not an absolute path");
    const std::wstring target = LongPath(full);
    // Never through a link: not on the way to it, not the item itself.
    if (std::optional<std::wstring> link = LinkOnTheWay(folder ? full : full.substr(0, full.rfind(L'\\')))) return TOutcome::Refused(*link);
    if (const DWORD enabled = EnablePrivileges({SE_TAKE_OWNERSHIP_NAME, SE_RESTORE_NAME}); enabled != ERROR_SUCCESS) {
        if (enabled != ERROR_PRIVILEGE_NOT_HELD) return TOutcome::Failed(SystemErrorText(enabled));
        return TOutcome::Failed(L"the privileges to take it over (SeTakeOwnershipPrivilege, SeRestorePrivilege) "
                                L"cannot be enabled");
    }
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0,
                                  0, 0, &administrators))
        return TOutcome::Failed(SystemErrorText(GetLastError()));
    TScopeExit freeSid([administrators] { FreeSid(administrators); });
    // What the name holds, as its folder lists it: the item's own security may
    // keep even its attributes from a handle.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return TOutcome::Failed(SystemErrorText(GetLastError()));
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return TOutcome::Refused(L"a link (a junction, a symbolic link or a mount point): its security stays");
    if (((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder)
        return TOutcome::Refused(folder ? L"a file, not a folder" : L"a folder, not a file");
    // Opened as itself with backup semantics, which the privileges need: once
    // to become its owner, and once more, as its owner, to change its access
    // list (reading it too, which the system's change of it needs). Each time
    // the handle must stand for the item of that path.
    for (const DWORD access : {static_cast<DWORD>(WRITE_OWNER), static_cast<DWORD>(WRITE_DAC | READ_CONTROL)}) {
        TUniqueFile item(CreateFileW(target.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                     nullptr));
        if (!item) return TOutcome::Failed(SystemErrorText(GetLastError()));
        if (HandleNamedBy(item.Get(), target) == false) return TOutcome::Refused(LinkRefusal(item.Get(), L"changed"));
        DWORD error = ERROR_SUCCESS;
        if (access == WRITE_OWNER) {
            error = SetSecurityInfo(item.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, administrators, nullptr,
                                    nullptr, nullptr);
        } else {
            // Its own access list, no longer inherited: the Administrators may
            // delete it and change its attributes, and nobody else anything.
            constexpr DWORD kGranted = DELETE | READ_CONTROL | SYNCHRONIZE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
            alignas(DWORD) unsigned char buffer[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE];
            PACL acl = reinterpret_cast<PACL>(buffer);
            if (!InitializeAcl(acl, sizeof buffer, ACL_REVISION) ||
                !AddAccessAllowedAce(acl, ACL_REVISION, kGranted, administrators))
                return TOutcome::Failed(SystemErrorText(GetLastError()));
            error = SetSecurityInfo(item.Get(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    acl, nullptr);
        }
        if (error != ERROR_SUCCESS) return TOutcome::Failed(SystemErrorText(error));
    }
    return TOutcome::Removed();
}

}  // namespace purgex
