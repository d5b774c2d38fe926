/*
 * Builds registry hives and user profiles for tests and takes them down again. SaveScratchHive
 * turns a key filled under HKEY_CURRENT_USER into a hive file, which TLoadedHive then mounts under
 * HKEY_USERS for its own lifetime. TTestProfile pairs a folder with a profile list entry and
 * removes both when it goes. Loading and saving first call EnableHivePrivileges, which changes the
 * token of the whole process.
 */
#include "TestHives.h"

#include "PurgexDriver.h"
#include "common/UserProfiles.h"

namespace purgex::test {

bool EnableHivePrivileges() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &raw)) return false;
    TUniqueKernelHandle token(raw);
    for (const wchar_t* name : {SE_BACKUP_NAME, SE_RESTORE_NAME}) {
        // The structure has room for one privilege, so each takes a call of its own.
        TOKEN_PRIVILEGES privileges = {1, {{{0, 0}, SE_PRIVILEGE_ENABLED}}};
        if (!LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid) ||
            !AdjustTokenPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr))
            return false;
    }
    return true;
}

bool SetRegistryString(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& data,
                       DWORD type, REGSAM view) {
    TUniqueKey handle;
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, handle.Put(), nullptr) !=
        ERROR_SUCCESS)
        return false;
    // The size is in bytes and counts the closing NUL: "ab" is stored as 6 bytes.
    return RegSetValueExW(handle.Get(), name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.c_str()),
                          static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool SaveScratchHive(const std::wstring& scratchKey, const std::wstring& file) {
    if (!EnableHivePrivileges()) return false;
    DeleteFileW(file.c_str());  // RegSaveKeyW writes no file that is there already
    TUniqueKey saved;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, scratchKey.c_str(), 0, KEY_READ, saved.Put()) != ERROR_SUCCESS) return false;
    const bool written = RegSaveKeyW(saved.Get(), file.c_str(), nullptr) == ERROR_SUCCESS;
    // Closed before the deletion, because a deleted key stays until its last handle is closed. The
    // key goes even when the save failed.
    saved.Reset();
    RegDeleteTreeW(HKEY_CURRENT_USER, scratchKey.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, scratchKey.c_str());
    return written;
}

std::vector<std::wstring> TemporaryHiveNames() {
    std::vector<std::wstring> names;
    // Key names have at most 255 characters, so none is cut short here.
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = 256;
        if (RegEnumKeyExW(HKEY_USERS, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return names;
        if (std::wstring_view(name, length).starts_with(L"Purgex-")) names.emplace_back(name, length);
    }
}

TLoadedHive::TLoadedHive(const std::wstring& name, const std::wstring& file) : Name(name) {
    EnableHivePrivileges();
    LoadStatus = RegLoadKeyW(HKEY_USERS, Name.c_str(), file.c_str());
}

TLoadedHive::~TLoadedHive() {
    // Unloads only what this object loaded; after a failed load the name may belong to another
    // holder's hive.
    if (LoadStatus == ERROR_SUCCESS) RegUnLoadKeyW(HKEY_USERS, Name.c_str());
}

// The returned key must be closed before this object goes, as a hive with open keys cannot be
// unloaded.
TUniqueKey TLoadedHive::Open(const std::wstring& key) const {
    TUniqueKey handle;
    RegOpenKeyExW(HKEY_USERS, (Name + L"\\" + key).c_str(), 0, KEY_READ, handle.Put());
    return handle;
}

namespace {

std::wstring ProfileEntry(const std::wstring& sid) { return std::wstring(kProfileListKeyPath) + L"\\" + sid; }

}  // namespace

TTestProfile::TTestProfile(std::wstring sid, const std::wstring& folderName) : UserSid(std::move(sid)) {
    wchar_t users[MAX_PATH] = {};
    ExpandEnvironmentStringsW(L"%SystemDrive%\\users", users, MAX_PATH);
    ProfileFolder = std::wstring(users) + L"\\" + folderName;
    // Clears what an earlier run left, since CreateDirectoryW fails on an existing folder. Both
    // members that Remove reads are set by now.
    Remove();
    IsMade = CreateDirectoryW(ProfileFolder.c_str(), nullptr) &&
             SetRegistryString(HKEY_LOCAL_MACHINE, ProfileEntry(UserSid), L"ProfileImagePath", ProfileFolder,
                               REG_EXPAND_SZ, KEY_WOW64_64KEY);
}

TTestProfile::~TTestProfile() { Remove(); }

void TTestProfile::Remove() {
    // The same 64-bit view the entry was written in; a missing entry or folder does no harm, as
    // results are ignored.
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, ProfileEntry(UserSid).c_str(), KEY_WOW64_64KEY, 0);
    WipeFolder(ProfileFolder);
}

}  // namespace purgex::test
