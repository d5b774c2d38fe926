// Every user of the machine, against the prefix's real registry: the profile
// list, the hive of the user who is logged on, a second user's NTUSER.DAT saved
// by the test and loaded under a temporary name, and that user's folders.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>

#include "PurgexDriver.h"
#include "common/RegistryOps.h"
#include "TestHives.h"
#include "TestProcesses.h"
#include "common/UniqueHandle.h"
#include "common/UserProfiles.h"

namespace purgex::test {
namespace {

constexpr wchar_t kOtherSid[] = L"S-1-5-21-1111-2222-3333-1001";
constexpr wchar_t kServiceSid[] = L"S-1-5-18";
const std::wstring kScratch = L"Software\\PurgexTests\\UserProfiles";

bool HiveNamesLeft() { return !TemporaryHiveNames().empty(); }

// A second user: a profile entry, a folder under the prefix's users, and a hive
// file saved from a scratch key.
class UserProfiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(OtherUser.Made());
        ASSERT_TRUE(EnableHivePrivileges());
        RegDeleteTreeW(HKEY_CURRENT_USER, kScratch.c_str());
        ASSERT_TRUE(SetRegistryString(HKEY_LOCAL_MACHINE, ServiceEntry(), L"ProfileImagePath",
                                      L"C:\\windows\\system32\\config", REG_EXPAND_SZ, KEY_WOW64_64KEY));
        const std::wstring shell = kScratch + L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\";
        ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, shell + L"User Shell Folders", L"AppData",
                                      L"%USERPROFILE%\\Roaming Data", REG_EXPAND_SZ));
        ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, shell + L"User Shell Folders", L"Desktop",
                                      L"%APPDATA%\\Desk", REG_EXPAND_SZ));
        ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kScratch + L"\\Environment", L"TEMP",
                                      L"%USERPROFILE%\\Temp Files", REG_EXPAND_SZ));
        ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kScratch + L"\\Software\\SearchEye SE", L"Owner",
                                      L"other user"));
        ASSERT_TRUE(SaveScratchHive(kScratch, HiveFile()));
        // A copy the system keeps of a profile it had to make again: no user.
        ASSERT_TRUE(SetRegistryString(HKEY_LOCAL_MACHINE, BackupEntry(), L"ProfileImagePath", Profile, REG_EXPAND_SZ,
                                      KEY_WOW64_64KEY));
    }
    void TearDown() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, kScratch.c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, kScratch.c_str());
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, ServiceEntry().c_str(), KEY_WOW64_64KEY, 0);
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, BackupEntry().c_str(), KEY_WOW64_64KEY, 0);
    }
    static std::wstring BackupEntry() { return std::wstring(kProfileListKeyPath) + L"\\" + kOtherSid + L".bak"; }
    static std::wstring ServiceEntry() { return std::wstring(kProfileListKeyPath) + L"\\" + kServiceSid; }
    std::wstring HiveFile() const { return OtherUser.HiveFile(); }
    TUserProfile Other() const { return {kOtherSid, Profile}; }
    TTestProfile OtherUser{kOtherSid, L"purgex-other-user"};
    const std::wstring Profile = OtherUser.Folder();
};

TEST_F(UserProfiles, ListsOrdinaryUsersWithTheirProfileFolders) {
    const std::vector<TUserProfile> profiles = ListUserProfiles();
    auto has = [&](const std::wstring& sid) {
        return std::any_of(profiles.begin(), profiles.end(), [&](const TUserProfile& p) { return p.Sid == sid; });
    };
    EXPECT_TRUE(has(CurrentAccountSid())) << "the logged-on user";
    EXPECT_TRUE(has(kOtherSid));
    EXPECT_FALSE(has(kServiceSid));
    EXPECT_FALSE(has(std::wstring(kOtherSid) + L".bak"));
    for (const TUserProfile& profile : profiles) {
        if (profile.Sid == kOtherSid) {
            EXPECT_EQ(profile.ProfilePath, Profile);
        }
    }
    for (const auto& [sid, user] : {std::pair{L"S-1-5-21-1-2-3-500", true}, {L"S-1-12-1-1-2-3-4", true},
                                    {L"S-1-5-18", false}, {L"S-1-5-80-1-2-3-4-5", false},
                                    {L"S-1-5-19", false}, {L"S-1-5-20", false}, {L"", false},
                                    {L"S-1-5-21-1-2-3-500.bak", false}, {L"S-1-5-21-1-2-3-500 ", false},
                                    {L"S-1-5-21-1-2-3-", false}, {L"S-1-5-21-", false}, {L"S-1-5-21-1--3", false},
                                    {L"S-1-5-21-1-2-3-500\\x", false}, {L"S-1-12-1-1-2-3-4.bak", false}})
        EXPECT_EQ(IsUserSid(sid), user) << sid;
}

TEST_F(UserProfiles, LoggedOnUserIsTheHiveAlreadyLoaded) {
    std::wstring why;
    const std::wstring sid = CurrentAccountSid();
    std::unique_ptr<TUserHive> hive = TUserHive::Open({sid, L"C:\\nowhere"}, why);
    ASSERT_TRUE(hive) << why;
    EXPECT_TRUE(hive->TemporaryName().empty());
    // The same keys as this program's own HKEY_CURRENT_USER.
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kScratch, L"Seen", L"yes"));
    EXPECT_TRUE(RegistryValueExists(hive->Root(), kScratch, L"Seen"));
}

TEST_F(UserProfiles, OtherUsersHiveIsLoadedForTheRunAndAlwaysUnloaded) {
    {
        std::wstring why;
        std::unique_ptr<TUserHive> hive = TUserHive::Open(Other(), why);
        ASSERT_TRUE(hive) << why;
        EXPECT_FALSE(hive->TemporaryName().empty());
        EXPECT_TRUE(HiveNamesLeft());
        TWindowsSystemOptions options;
        TUserSystem user(*hive, options);
        EXPECT_EQ(user.RootName(TRootKey::CurrentUser), std::wstring(L"HKEY_USERS\\") + kOtherSid);
        EXPECT_EQ(user.RootName(TRootKey::LocalMachine), L"HKEY_LOCAL_MACHINE");
        // That user's keys, and none of the caller's.
        TKeyInfo key = user.QueryKeyBelow(TRootKey::CurrentUser, TRegistryView::Default, L"Software", L"SearchEye SE");
        EXPECT_TRUE(key.Exists);
        EXPECT_EQ(key.ValueCount, 1u);
        EXPECT_EQ(user.DeleteKeyBelow(TRootKey::CurrentUser, TRegistryView::Default, L"Software", L"SearchEye SE").Outcome,
                  TTraceOutcome::Removed);
        EXPECT_FALSE(user.QueryKeyBelow(TRootKey::CurrentUser, TRegistryView::Default, L"Software", L"SearchEye SE").Exists);

        // That user's folders from that user's hive, once they exist; the
        // machine's from the machine. A folder the hive moves to where nothing
        // is, is not used: it stays a placeholder, and so names no folder.
        EXPECT_EQ(user.ExpandFolderPlaceholders(L"%APPDATA%\\X"), L"%APPDATA%\\X");
        const std::optional<std::wstring> missing = user.FolderRefusal(L"%APPDATA%\\X");
        ASSERT_TRUE(missing);
        EXPECT_NE(missing->find(L"%APPDATA% is \"%USERPROFILE%\\Roaming Data\" in the user's hive: no such folder"),
                  std::wstring::npos)
            << *missing;
        ASSERT_TRUE(CreateDirectoryW((Profile + L"\\Roaming Data").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW((Profile + L"\\Temp Files").c_str(), nullptr));
        TUserSystem again(*hive, options);
        EXPECT_FALSE(again.FolderRefusal(L"%APPDATA%\\X"));
        EXPECT_EQ(again.ExpandFolderPlaceholders(L"%APPDATA%\\X"), Profile + L"\\Roaming Data\\X");
        EXPECT_EQ(again.ExpandFolderPlaceholders(L"%PROFILE%\\X"), Profile + L"\\X");
        EXPECT_EQ(again.ExpandFolderPlaceholders(L"%TEMP%\\X"), Profile + L"\\Temp Files\\X");
        EXPECT_EQ(again.ExpandFolderPlaceholders(L"%PROGRAM_FILES%\\X"),
                  TWindowsSystem(options).ExpandFolderPlaceholders(L"%PROGRAM_FILES%\\X"));
        // Not in the hive: the profile's default, which may not exist yet.
        EXPECT_FALSE(again.FolderRefusal(L"%LOCAL_APPDATA%\\X"));
        EXPECT_EQ(again.ExpandFolderPlaceholders(L"%LOCAL_APPDATA%\\X"), Profile + L"\\AppData\\Local\\X");
        // A folder written with a name of the caller's own is not this user's.
        EXPECT_EQ(again.ExpandFolderPlaceholders(L"%DESKTOP%\\X"), L"%DESKTOP%\\X");
        EXPECT_NE(again.FolderRefusal(L"%DESKTOP%\\X").value_or(L"").find(L"another account's"), std::wstring::npos);
    }
    EXPECT_FALSE(HiveNamesLeft());
    // Unloaded: the file can be loaded again.
    std::wstring why;
    EXPECT_TRUE(TUserHive::Open(Other(), why)) << why;
    EXPECT_FALSE(HiveNamesLeft());
}

// A hive that loads but will not open is unloaded again on the way out: the
// system gives no such refusal for real, so the opening stands in one.
TEST_F(UserProfiles, HiveThatLoadsButDoesNotOpenIsUnloadedAgain) {
    std::wstring why;
    const auto refuse = [](HKEY, const wchar_t*, HKEY*) -> LSTATUS { return ERROR_ACCESS_DENIED; };
    EXPECT_FALSE(TUserHive::Open(Other(), why, refuse));
    EXPECT_NE(why.find(L"cannot be opened"), std::wstring::npos) << why;
    for (const std::wstring& name : TemporaryHiveNames()) ADD_FAILURE() << "left loaded: " << name;
    // Unloaded: the file loads again.
    EXPECT_TRUE(TUserHive::Open(Other(), why)) << why;
}

TEST_F(UserProfiles, ProfileWithoutItsHiveFileHasTheDefaultFoldersAndADamagedOneSaysWhy) {
    ASSERT_TRUE(DeleteFileW(HiveFile().c_str()));
    std::wstring why;
    {
        const std::unique_ptr<TUserHive> none = TUserHive::Open(Other(), why);
        ASSERT_TRUE(none) << why;
        EXPECT_FALSE(none->HasHive());
        EXPECT_TRUE(why.empty());
        EXPECT_FALSE(HiveNamesLeft());
        TUserSystem user(*none, TWindowsSystemOptions());
        EXPECT_EQ(user.ExpandFolderPlaceholders(L"%APPDATA%\\X"), Profile + L"\\AppData\\Roaming\\X");
        EXPECT_EQ(user.ExpandFolderPlaceholders(L"%TEMP%\\X"), Profile + L"\\AppData\\Local\\Temp\\X");
        EXPECT_EQ(user.ExpandFolderPlaceholders(L"%DESKTOP%\\X"), Profile + L"\\Desktop\\X");
        EXPECT_FALSE(user.FolderRefusal(L"%APPDATA%\\X"));
    }
    // A hive file that is there but does not load: the user cannot be handled.
    ASSERT_TRUE(WriteTextFile(HiveFile(), "not a hive"));
    EXPECT_FALSE(TUserHive::Open(Other(), why));
    EXPECT_NE(why.find(L"NTUSER.DAT"), std::wstring::npos) << why;
    EXPECT_FALSE(TUserHive::Open({kOtherSid, L""}, why));
    EXPECT_FALSE(why.empty());
    for (const std::wstring& name : TemporaryHiveNames()) ADD_FAILURE() << "left loaded: " << name;
}

TEST_F(UserProfiles, FolderOnADriveThatIsNotAFixedOneIsRefused) {
    // No drive Q: in this prefix: the system calls it no drive at all, and it is
    // not a fixed local one.
    ASSERT_EQ(GetDriveTypeW(L"Q:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
    const std::wstring shell = kScratch + L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\";
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, shell + L"User Shell Folders", L"AppData", L"Q:\\Roaming",
                                  REG_EXPAND_SZ));
    ASSERT_TRUE(SaveScratchHive(kScratch, HiveFile()));
    std::wstring why;
    const std::unique_ptr<TUserHive> hive = TUserHive::Open(Other(), why);
    ASSERT_TRUE(hive) << why;
    TUserSystem user(*hive, TWindowsSystemOptions());
    EXPECT_EQ(user.FolderRefusal(L"%APPDATA%\\X").value_or(L""),
              L"%APPDATA% is \"Q:\\Roaming\" in the user's hive: drive Q: is not a fixed local drive; nothing of the "
              L"user's is looked at there");
    EXPECT_EQ(user.ExpandFolderPlaceholders(L"%APPDATA%\\X"), L"%APPDATA%\\X");
    // The drive the profile is on is a fixed one.
    EXPECT_FALSE(user.FolderRefusal(L"%PROFILE%\\X"));
}

}  // namespace
}  // namespace purgex::test
