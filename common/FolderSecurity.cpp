#include "common/FolderSecurity.h"

#include <aclapi.h>
#include <sddl.h>

#include "common/Encoding.h"
#include "common/FileOps.h"
#include "common/UniqueHandle.h"
#include "common/UserProfiles.h"
#include "core/RemovalRules.h"

namespace purgex {

namespace {

// SYSTEM and the Administrators, full control, handed down to files and folders;
// the Administrators the owner; nothing inherited from above.
constexpr wchar_t kAdminOnlyFolder[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

std::wstring SidText(PSID sid) {
    wchar_t* text = nullptr;
    if (!sid || !IsValidSid(sid) || !ConvertSidToStringSidW(sid, &text)) return {};
    TUniqueLocalMemory held(text);
    return text;
}

// The drive's root and every folder below it down to `full` itself:
// "C:\", "C:\a", "C:\a\b". Empty when `full` is not on a drive letter.
std::vector<std::wstring> PathSteps(const std::wstring& full) {
    std::wstring path = full.starts_with(L"\\\\?\\") ? full.substr(4) : full;
    while (path.size() > 3 && path.back() == L'\\') path.pop_back();
    std::vector<std::wstring> steps;
    if (path.size() < 3 || path[1] != L':' || path[2] != L'\\' || !IsAbsolutePath(path)) return steps;
    steps.push_back(path.substr(0, 3));
    for (size_t at = path.find(L'\\', 3); steps.back().size() < path.size(); at = path.find(L'\\', at + 1))
        steps.push_back(path.substr(0, at == std::wstring::npos ? path.size() : at));
    return steps;
}

// The role of each folder on the path, given the role of the last step.
TGuardedRole RoleOfStep(size_t step, size_t count, TGuardedRole last) {
    if (step + 1 == count) return last;
    const bool holdsLast = step + 2 == count && (last == TGuardedRole::Item || last == TGuardedRole::WrittenFile);
    return holdsLast ? TGuardedRole::HoldingFolder : TGuardedRole::FolderAbove;
}

enum class TStepState { Trusted, Missing, Refused };

// Opens one step as itself, never through a link, and judges it.
TStepState CheckStep(const std::wstring& step, TGuardedRole role, std::wstring& why) {
    const std::wstring target = LongPath(step);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return TStepState::Missing;
        why = L"\"" + step + L"\" cannot be looked at: " + SystemErrorText(error);
        return TStepState::Refused;
    }
    const std::wstring linkReason =
        L"\"" + step + L"\" is a link (a junction, a symbolic link or a mount point), which its maker may point "
                       L"anywhere";
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        why = linkReason;
        return TStepState::Refused;
    }
    TUniqueFile object(CreateFileW(target.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!object) {
        why = L"\"" + step + L"\" cannot be opened to read its permissions: " + SystemErrorText(GetLastError());
        return TStepState::Refused;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const std::wstring final = FinalPath(object.Get());
    if (!GetFileInformationByHandle(object.Get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        (!final.empty() && !SamePath(final, target))) {
        why = linkReason;
        return TStepState::Refused;
    }
    const bool folder = role != TGuardedRole::Item && role != TGuardedRole::WrittenFile;
    if (folder != static_cast<bool>(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        role != TGuardedRole::Item) {
        why = L"\"" + step + (folder ? L"\" is a file, not a folder" : L"\" is a folder, not a file");
        return TStepState::Refused;
    }
    // A second name of the file, anywhere on the volume, is a way to it that
    // nobody here checks.
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && info.nNumberOfLinks > 1) {
        why = L"\"" + step + L"\" has other names (hard links) elsewhere";
        return TStepState::Refused;
    }
    DWORD error = ERROR_SUCCESS;
    const std::optional<TObjectSecurity> security = ReadObjectSecurity(object.Get(), error);
    if (!security) {
        why = L"the permissions of \"" + step + L"\" cannot be read: " + SystemErrorText(error);
        return TStepState::Refused;
    }
    if (std::optional<std::wstring> reason = WhyOthersMayChangeObject(*security, role)) {
        why = L"\"" + step + L"\" is not the administrators' alone: " + *reason;
        return TStepState::Refused;
    }
    return TStepState::Trusted;
}

// Checks the steps from the root down; the index of the first missing step
// (the count when all exist), or nothing and `why` when one is refused.
std::optional<size_t> CheckSteps(const std::vector<std::wstring>& steps, TGuardedRole last, std::wstring& why) {
    for (size_t i = 0; i < steps.size(); ++i)
        switch (CheckStep(steps[i], RoleOfStep(i, steps.size(), last), why)) {
        case TStepState::Trusted: break;
        case TStepState::Missing: return i;
        case TStepState::Refused: return std::nullopt;
        }
    return steps.size();
}

std::wstring NotOnADrive(const std::wstring& path) {
    return L"\"" + path + L"\" is not an absolute path on a drive letter";
}

}  // namespace

std::optional<TObjectSecurity> ReadObjectSecurity(HANDLE object, DWORD& error) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    error = GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                            nullptr, &dacl, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) return std::nullopt;
    TUniqueLocalMemory held(descriptor);
    TObjectSecurity security;
    security.OwnerSid = SidText(owner);
    security.NullDacl = dacl == nullptr;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* raw = nullptr;
        if (!GetAce(dacl, i, &raw)) {
            error = GetLastError();
            return std::nullopt;
        }
        const auto* header = static_cast<const ACE_HEADER*>(raw);
        TAccessEntry entry;
        entry.Flags = header->AceFlags;
        switch (header->AceType) {
        case ACCESS_ALLOWED_ACE_TYPE:
        case ACCESS_DENIED_ACE_TYPE: {
            const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
            entry.Allow = header->AceType == ACCESS_ALLOWED_ACE_TYPE;
            entry.Mask = ace->Mask;
            entry.Sid = SidText(const_cast<DWORD*>(&ace->SidStart));
            break;
        }
        case ACCESS_DENIED_OBJECT_ACE_TYPE:
        case ACCESS_DENIED_CALLBACK_ACE_TYPE:
        case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE: continue;  // denies grant nothing
        default:
            // Any other kind may grant something to somebody; it is counted as
            // granting its mask to an account that cannot be told.
            entry.Mask = static_cast<const ACCESS_ALLOWED_ACE*>(raw)->Mask;
            break;
        }
        security.Entries.push_back(std::move(entry));
    }
    return security;
}

std::optional<std::wstring> WhyOthersMayChangeObject(const TObjectSecurity& security, TGuardedRole role) {
    // The running account is trusted as the administrators are: as SYSTEM that
    // adds nothing, and an administrator's own folder is no one else's.
    static const std::wstring self = CurrentAccountSid();
    if (self.empty()) return WhyOthersMayChange(security, role);
    TObjectSecurity judged = security;
    if (judged.OwnerSid == self) judged.OwnerSid = std::wstring(kAdministratorsSid);
    for (TAccessEntry& entry : judged.Entries)
        if (entry.Sid == self) entry.Sid = std::wstring(kAdministratorsSid);
    return WhyOthersMayChange(judged, role);
}

std::optional<std::wstring> WhyNotAdminOnly(const std::wstring& path, TGuardedRole role) {
    const std::vector<std::wstring> steps = PathSteps(FullPath(path));
    if (steps.empty()) return NotOnADrive(path);
    std::wstring why;
    const std::optional<size_t> missing = CheckSteps(steps, role, why);
    if (!missing) return why;
    if (*missing < steps.size()) return L"\"" + steps[*missing] + L"\" does not exist";
    return std::nullopt;
}

std::optional<std::wstring> MakeAdminOnlyFolder(const std::wstring& folder) {
    const std::vector<std::wstring> steps = PathSteps(FullPath(folder));
    if (steps.empty()) return NotOnADrive(folder);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kAdminOnlyFolder, SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        return L"the permissions for a new folder cannot be made: " + SystemErrorText(GetLastError());
    TUniqueLocalMemory held(descriptor);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    std::wstring why;
    // Each pass checks the path down to the first missing folder, makes that
    // one and checks again; the path is bounded, and so is the number of passes.
    for (size_t pass = 0; pass <= steps.size(); ++pass) {
        const std::optional<size_t> missing = CheckSteps(steps, TGuardedRole::HoldingFolder, why);
        if (!missing) return why;
        if (*missing == steps.size()) return std::nullopt;
        const std::wstring& step = steps[*missing];
        // Somebody else may make it first; then the next pass judges what they made.
        if (!CreateDirectoryW(LongPath(step).c_str(), &attributes) && GetLastError() != ERROR_ALREADY_EXISTS)
            return L"\"" + step + L"\" cannot be made: " + SystemErrorText(GetLastError());
    }
    return L"\"" + folder + L"\" keeps disappearing while it is made";
}

TUniqueFile OpenFileToAppend(const std::wstring& path, std::wstring& why) {
    const std::wstring full = FullPath(path);
    const std::vector<std::wstring> steps = PathSteps(full);
    if (steps.size() < 2 || full.back() == L'\\') {
        why = steps.empty() ? NotOnADrive(path) : L"\"" + path + L"\" names no file";
        return {};
    }
    if (std::optional<std::wstring> reason = MakeAdminOnlyFolder(steps[steps.size() - 2])) {
        why = *reason;
        return {};
    }
    // The folder is the administrators' alone now, so nobody else can change
    // what its name holds between the look and the open.
    const std::wstring target = LongPath(steps.back());
    constexpr DWORD access = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;
    TUniqueFile file(CreateFileW(target.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    DWORD error = file ? ERROR_SUCCESS : GetLastError();
    // Made only where nothing stands at the name, a link that points nowhere
    // included: never through one.
    if (!file && error == ERROR_FILE_NOT_FOUND) {
        file.Reset(CreateFileW(target.c_str(), access, FILE_SHARE_READ, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        error = file ? ERROR_SUCCESS : GetLastError();
    }
    if (!file) {
        why = L"\"" + steps.back() + L"\" cannot be opened: " + SystemErrorText(error);
        return {};
    }
    BY_HANDLE_FILE_INFORMATION info;
    const std::wstring final = FinalPath(file.Get());
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (!GetFileInformationByHandle(file.Get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        (!final.empty() && !SamePath(final, target))) {
        why = L"\"" + steps.back() + L"\" is a link" + (final.empty() ? L"" : L" to \"" + final.substr(4) + L"\"") +
              L": nothing is written through it";
        return {};
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        why = L"\"" + steps.back() + L"\" is a folder, not a file";
        return {};
    }
    if (info.nNumberOfLinks > 1) {
        why = L"\"" + steps.back() + L"\" has other names (hard links) elsewhere: nothing is written through them";
        return {};
    }
    const std::optional<TObjectSecurity> security = ReadObjectSecurity(file.Get(), error);
    if (!security) {
        why = L"the permissions of \"" + steps.back() + L"\" cannot be read: " + SystemErrorText(error);
        return {};
    }
    if (std::optional<std::wstring> reason = WhyOthersMayChangeObject(*security, TGuardedRole::WrittenFile)) {
        why = L"\"" + steps.back() + L"\" is not the administrators' alone: " + *reason;
        return {};
    }
    if (SetFilePointer(file.Get(), 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
        why = L"\"" + steps.back() + L"\" cannot be added to: " + SystemErrorText(GetLastError());
        return {};
    }
    return file;
}

std::vector<std::wstring> UserProfileFolders() {
    std::vector<std::wstring> folders;
    for (const TUserProfile& profile : ListUserProfiles())
        if (!profile.ProfilePath.empty()) folders.push_back(profile.ProfilePath);
    TUniqueKey list;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProfileListKeyPath, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, list.Put()) !=
        ERROR_SUCCESS)
        return folders;
    wchar_t value[MAX_PATH * 2];
    DWORD size = sizeof value - sizeof(wchar_t);
    DWORD type = 0;
    if (RegQueryValueExW(list.Get(), L"ProfilesDirectory", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return folders;
    value[size / sizeof(wchar_t)] = L'\0';
    wchar_t expanded[MAX_PATH * 2];
    const DWORD length = ExpandEnvironmentStringsW(value, expanded, static_cast<DWORD>(std::size(expanded)));
    if (length > 1 && length <= std::size(expanded)) folders.emplace_back(expanded);
    return folders;
}

std::optional<std::wstring> WhyNotForTheRestart(const std::wstring& path, bool isFolder) {
    const std::wstring full = FullPath(path);
    if (full.empty()) return NotOnADrive(path);
    for (const std::wstring& profile : UserProfileFolders())
        if (IsSameOrBelow(full, profile))
            return L"it lies in \"" + profile + L"\", a user's, who could put a link in its place before the restart";
    return WhyNotAdminOnly(full, isFolder ? TGuardedRole::HoldingFolder : TGuardedRole::Item);
}

}  // namespace purgex
