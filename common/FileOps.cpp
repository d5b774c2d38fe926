#include "common/FileOps.h"

#include <algorithm>
#include <iterator>

#include "common/Encoding.h"
#include "common/FolderSecurity.h"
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

std::wstring LinkReason(const std::wstring& folder) {
    return L"\"" + folder + L"\" is a link (a junction, a symbolic link or a mount point): nothing is deleted through it";
}

// Vista and later; looked up so that the program still loads where they are missing.
using TGetFinalPathNameByHandleW = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
using TSetFileInformationByHandle = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);

template <typename F>
F KernelFunction(const char* name) {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(kernel, name))) : nullptr;
}

}  // namespace

std::wstring FinalPath(HANDLE file) {
    static const auto getFinalPath = KernelFunction<TGetFinalPathNameByHandleW>("GetFinalPathNameByHandleW");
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

bool SamePath(std::wstring a, std::wstring b) {
    for (std::wstring* path : {&a, &b})
        while (!path->empty() && (path->back() == L'.' || path->back() == L' ')) path->pop_back();
    if (a.size() != b.size()) return false;
    CharUpperBuffW(a.data(), static_cast<DWORD>(a.size()));
    CharUpperBuffW(b.data(), static_cast<DWORD>(b.size()));
    return a == b;
}

namespace {

// Deletes the file `file` stands for once the handle closes.
DWORD MarkForDeletion(HANDLE file, const std::wstring& target) {
    static const auto setInformation = KernelFunction<TSetFileInformationByHandle>("SetFileInformationByHandle");
    if (!setInformation) return DeleteFileW(target.c_str()) ? ERROR_SUCCESS : GetLastError();
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return setInformation(file, FileDispositionInfo, &disposition, sizeof disposition) ? ERROR_SUCCESS
                                                                                          : GetLastError();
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
    TUniqueFind find(FindFirstFileW((LongPath(prefix) + std::wstring(mask)).c_str(), &found));
    if (!find) return listing;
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
    DWORD error = ERROR_SUCCESS;
    {
        TUniqueFile file(CreateFileW(target.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file) {
            error = GetLastError();
        } else {
            const std::wstring final = FinalPath(file.Get());
            if (!final.empty() && !SamePath(final, target))
                return TOutcome::Refused(L"a link to \"" + final.substr(4) + L"\": nothing is deleted through it");
            error = MarkForDeletion(file.Get(), target);
        }
    }
    if (error == ERROR_SUCCESS) return TOutcome::Removed();
    if (IsMissing(error)) return TOutcome::Absent();
    // Only now, on the way out, what the name holds: a read-only file refuses its
    // deletion as one in use does, and a folder refuses to open as a file.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return TOutcome::Refused(L"a folder, not a file");
    const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    const bool inUseNow = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                          (error == ERROR_ACCESS_DENIED && !readOnly);
    if (inUse == TInUseFiles::ScheduleAtRestart && inUseNow) {
        // The restart deletes whatever then stands at this path, links followed:
        // only a path nobody else can change until then is left to it.
        if (std::optional<std::wstring> why = WhyNotForTheRestart(target, false))
            return TOutcome::Failed(L"in use, and not scheduled for the restart: " + *why);
        if (MoveFileExW(target.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return TOutcome::Scheduled();
    }
    return TOutcome::Failed(SystemErrorText(error));
}

TOutcome RemoveFolderOutcome(const std::wstring& path) {
    const std::wstring full = FullPath(path);
    if (full.empty()) return TOutcome::Refused(L"\"" + path + L"\" is not an absolute path");
    const DWORD attributes = GetFileAttributesW(LongPath(full).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return TOutcome::Absent();
    if (std::optional<std::wstring> link = LinkOnTheWay(full)) return TOutcome::Refused(*link);
    if (RemoveDirectoryW(LongPath(full).c_str())) return TOutcome::Removed();
    const DWORD error = GetLastError();
    return IsMissing(error) ? TOutcome::Absent() : TOutcome::Failed(SystemErrorText(error));
}

std::optional<TOutcome> ScheduleFolderAfterItsFiles(const std::wstring& path,
                                                    const std::set<std::wstring>& scheduledFiles) {
    const std::wstring full = FullPath(path);
    if (full.empty() || scheduledFiles.empty() || LinkOnTheWay(full)) return std::nullopt;
    const std::wstring prefix = FolderWithBackslash(full);
    bool holdsAny = false;
    for (const TFolderEntry& entry : ListFolder(LongPath(prefix) + L"*")) {
        if (entry.Name == L"." || entry.Name == L"..") continue;
        if (entry.Attributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
        const bool scheduled = std::any_of(scheduledFiles.begin(), scheduledFiles.end(), [&](const std::wstring& file) {
            return SamePath(FullPath(file), prefix + entry.Name);
        });
        if (!scheduled) return std::nullopt;
        holdsAny = true;
    }
    if (!holdsAny || WhyNotForTheRestart(full, true) ||
        !MoveFileExW(LongPath(full).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT))
        return std::nullopt;
    return TOutcome::Scheduled();
}

bool FolderExists(const std::wstring& path) {
    const std::wstring full = FullPath(path);
    if (full.empty()) return false;
    const DWORD attributes = GetFileAttributesW(LongPath(full).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool RemoveFile(const std::wstring& path) { return RemoveFileOutcome(path).Is(TTraceOutcome::Removed); }

bool RemoveFolder(const std::wstring& path) { return RemoveFolderOutcome(path).Is(TTraceOutcome::Removed); }

void DeleteFilesByMask(std::wstring_view folder, std::wstring_view mask) {
    for (const TFileMatch& file : ListMatchingFiles(folder, mask).Files)
        if (!file.Refusal) RemoveFileOutcome(file.Path);
}

void DeleteFilesByPath(std::wstring_view path) {
    TFolderAndMask split = SplitFolderAndMask(path);
    DeleteFilesByMask(split.Folder, split.Mask);
}

}  // namespace purgex
