// Users of the machine made by a test: a profile entry with its folder below
// the prefix's users, a hive file saved from a scratch key, that hive loaded as
// the system loads a logged-on user's, and the names a run left loaded.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "common/UniqueHandle.h"

namespace purgex::test {

// Saving, loading and unloading a hive need SeBackupPrivilege and
// SeRestorePrivilege, which a process holds disabled: enables both.
bool EnableHivePrivileges();

// Writes `data` as the value `name` of `key` below `root`, creating the key.
bool SetRegistryString(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& data,
                       DWORD type = REG_SZ, REGSAM view = 0);

// Saves HKEY_CURRENT_USER\`scratchKey` with everything below it as the hive
// file `file` (replacing it), then deletes the key.
bool SaveScratchHive(const std::wstring& scratchKey, const std::wstring& file);

// The names below HKEY_USERS under which a run of Purgex loaded a hive
// ("Purgex-..."); none once every run has unloaded what it loaded.
std::vector<std::wstring> TemporaryHiveNames();

// A hive file loaded at HKEY_USERS\`name` for as long as this lives, as the
// system holds a logged-on user's hive.
class TLoadedHive {
public:
    TLoadedHive(const std::wstring& name, const std::wstring& file);
    ~TLoadedHive();
    TLoadedHive(const TLoadedHive&) = delete;
    TLoadedHive& operator=(const TLoadedHive&) = delete;

    // What RegLoadKeyW gave: ERROR_SUCCESS when the hive is loaded.
    LSTATUS Status() const { return LoadStatus; }
    // A key of the loaded hive, read-only; null when it is not there.
    TUniqueKey Open(const std::wstring& key) const;

private:
    std::wstring Name;
    LSTATUS LoadStatus;
};

// A user profile of the machine made for a test: its entry in the profile list
// (HKLM\...\ProfileList\<SID>, ProfileImagePath) and its folder below the
// prefix's users folder, both made afresh and both removed when this goes.
class TTestProfile {
public:
    TTestProfile(std::wstring sid, const std::wstring& folderName);
    ~TTestProfile();
    TTestProfile(const TTestProfile&) = delete;
    TTestProfile& operator=(const TTestProfile&) = delete;

    bool Made() const { return IsMade; }
    const std::wstring& Sid() const { return UserSid; }
    const std::wstring& Folder() const { return ProfileFolder; }
    std::wstring HiveFile() const { return ProfileFolder + L"\\NTUSER.DAT"; }

private:
    void Remove();
    std::wstring UserSid;
    std::wstring ProfileFolder;
    bool IsMade = false;
};

}  // namespace purgex::test
