// A second user's traces, removed with --all-users, come back into their hive:
// the whole registry and drive C: are as they were.
#include <gtest/gtest.h>

#include <windows.h>

#include "CliBackupFixture.h"
#include "TestHives.h"

namespace purgex::test {
namespace {

// A second user, logged on (the system holds their hive at HKEY_USERS\\<SID>):
// their traces, removed with --all-users, come back into their hive, with the
// types and bytes they had.
TEST_F(CliBackup, ASecondUsersTracesComeBackIntoTheirHive) {
    constexpr wchar_t sid[] = L"S-1-5-21-1111-2222-3333-1009";
    constexpr wchar_t scratch[] = L"Software\\PurgexTests\\Backup Hive";
    const TTestProfile other(sid, L"purgex-backup-second-user");
    ASSERT_TRUE(other.Made());
    const std::wstring base = std::wstring(scratch) + L"\\";
    const BYTE odd[] = {0, 1, 2, 0xFE, 0xFF};
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, base + L"Software\\SearchEye SE\\Deep", L"Home", L"x"));
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, (base + L"Software\\SearchEye SE").c_str(), L"odd", 0x2A, odd,
                              sizeof odd),
              ERROR_SUCCESS);
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, base + L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                  L"SearchEye SE", L"C:\\x.exe", REG_EXPAND_SZ));
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, base + L"Software\\SearchEye", L"neighbour", L"stays"));
    ASSERT_TRUE(EnableHivePrivileges());
    ASSERT_TRUE(SaveScratchHive(scratch, other.HiveFile()));
    const TLoadedHive loggedOn(sid, other.HiveFile());
    ASSERT_EQ(loggedOn.Status(), ERROR_SUCCESS);

    // The hive's file is the registry's own storage: compared through the registry.
    TExactSnapshotTaker snapshots{{kBackupRoot, TempFolder().substr(0, TempFolder().size() - 1), other.Folder()}};
    const TExactSnapshot before = snapshots.Take();
    ASSERT_TRUE(before.count(std::wstring(L"HKU\\") + sid + L"\\Software\\SearchEye SE\todd")) << "no hive";
    const std::wstring backup = std::wstring(kBackupRoot) + L"\\users";
    const TCliRun remove = Remove(backup, L" --all-users");
    ASSERT_EQ(remove.ExitCode, 0u) << remove.Out << remove.Err;
    EXPECT_FALSE(loggedOn.Open(L"Software\\SearchEye SE"));
    const TCliRun restore = RunCli(L"restore \"" + backup + L"\" --json");
    EXPECT_EQ(restore.ExitCode, 0u) << restore.Out << restore.Err;
    const TJson json = restore.Json();
    size_t theirs = 0;
    for (const TJson& item : json["items"]) theirs += Text(item["user"]) == sid;
    EXPECT_GE(theirs, 2u) << restore.Out;
    const TExactSnapshot after = snapshots.Take();
    std::wstring differences;
    for (const std::wstring& line : TExactSnapshotTaker::Differences(before, after)) differences += L"\n  " + line;
    EXPECT_TRUE(differences.empty()) << "not as before:" << Utf8(differences);
}

}  // namespace
}  // namespace purgex::test
