// A second user's traces, removed with --all-users, come back into their hive:
// the whole registry and drive C: are as they were.
#include <gtest/gtest.h>

#include <windows.h>

#include "CliBackupFixture.h"
#include "TestHives.h"

namespace purgex::test {
namespace {

// The second user's traces (a key with a value of a type of its own and a
// key below it, a Run value) and a neighbour, below `scratch` in the test's
// own hive, which is then saved as their NTUSER.DAT.
bool PlantTheirTraces(const std::wstring& scratch) {
    const std::wstring base = scratch + L"\\";
    const BYTE odd[] = {0, 1, 2, 0xFE, 0xFF};
    return SetRegistryString(HKEY_CURRENT_USER, base + L"Software\\SearchEye SE\\Deep", L"Home", L"x") &&
           RegSetKeyValueW(HKEY_CURRENT_USER, (base + L"Software\\SearchEye SE").c_str(), L"odd", 0x2A, odd,
                           sizeof odd) == ERROR_SUCCESS &&
           SetRegistryString(HKEY_CURRENT_USER, base + L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                             L"SearchEye SE", L"C:\\x.exe", REG_EXPAND_SZ) &&
           SetRegistryString(HKEY_CURRENT_USER, base + L"Software\\SearchEye", L"neighbour", L"stays");
}

// A second user, logged on (the system holds their hive at HKEY_USERS\\<SID>):
// their traces, removed with --all-users, come back into their hive, with the
// types and bytes they had.
TEST_F(CliBackup, ASecondUsersTracesComeBackIntoTheirHive) {
    constexpr wchar_t sid[] = L"S-1-5-21-1111-2222-3333-1009";
    constexpr wchar_t scratch[] = L"Software\\PurgexTests\\Backup Hive";
    const TTestProfile other(sid, L"purgex-backup-second-user");
    ASSERT_TRUE(other.Made());
    ASSERT_TRUE(PlantTheirTraces(scratch));
    ASSERT_TRUE(EnableHivePrivileges());
    ASSERT_TRUE(SaveScratchHive(scratch, other.HiveFile()));
    const TLoadedHive loggedOn(sid, other.HiveFile());
    ASSERT_EQ(loggedOn.Status(), ERROR_SUCCESS);
    // An access list of its own on a key of theirs, with another owner: Wine
    // keeps none in a hive's file, so it is set on the hive as loaded.
    const std::wstring theirKey = std::wstring(sid) + L"\\Software\\SearchEye SE";
    const std::wstring theirList = std::wstring(L"D:P(A;CI;KA;;;BA)(A;;KR;;;") + kMadeUpSid + L")";
    ASSERT_TRUE(SetKeySecurityText(HKEY_USERS, theirKey, 0, L"O:SYG:SY" + theirList));

    // The hive's file is the registry's own storage: compared through the registry.
    TExactSnapshotTaker snapshots{{kBackupRoot, TempFolder().substr(0, TempFolder().size() - 1), other.Folder()}};
    const TExactSnapshot before = snapshots.Take();
    ASSERT_TRUE(before.count(std::wstring(L"HKU\\") + sid + L"\\Software\\SearchEye SE\todd")) << "no hive";
    EXPECT_NE(before.at(L"HKU\\" + theirKey).find(L"security O:SYG:SY" + theirList), std::wstring::npos)
        << Utf8(before.at(L"HKU\\" + theirKey));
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

// A run of PurgexCli that, while it runs, opens the hive it loads for `sid`
// ("Purgex-<its process>-<n>-<sid>") as soon as it is there, and so keeps it
// loaded once the run has ended: Wine 8 keeps a hive that a program loads in
// memory only and unloads it without writing it back, so what the run wrote
// into it is to be seen only while it stays loaded. (Windows writes a hive to
// its file when it is unloaded; and it would refuse the run's unload while
// the hive is held, as Wine does, which the run does not report.)
struct THeldHiveRun {
    THeldHiveRun() = default;
    THeldHiveRun(THeldHiveRun&&) = default;
    ~THeldHiveRun() { Unload(); }
    // Lets the hive go, as the run would have.
    LSTATUS Unload() {
        Hive.Reset();
        if (Name.empty()) return ERROR_SUCCESS;
        const LSTATUS status = RegUnLoadKeyW(HKEY_USERS, Name.c_str());
        Name.clear();
        return status;
    }

    TCliRun Run;
    TUniqueKey Hive;
    std::wstring Name;
};

THeldHiveRun RunHoldingTheHive(const std::wstring& arguments, const std::wstring& sid) {
    THeldHiveRun held;
    TCliProcess process(arguments);
    const TUniqueKernelHandle running(OpenProcess(SYNCHRONIZE, FALSE, process.ProcessId()));
    while (!held.Hive && running && WaitForSingleObject(running.Get(), 0) == WAIT_TIMEOUT)
        for (int n = 1; n <= 3 && !held.Hive; ++n) {
            const std::wstring name =
                L"Purgex-" + std::to_wstring(process.ProcessId()) + L"-" + std::to_wstring(n) + L"-" + sid;
            if (RegOpenKeyExW(HKEY_USERS, name.c_str(), 0, KEY_ALL_ACCESS, held.Hive.Put()) == ERROR_SUCCESS)
                held.Name = name;
        }
    held.Run = process.Finish();
    return held;
}

// A second user who is not logged on: remove --all-users loads their hive
// itself and takes their traces, restore loads it again and puts them back,
// with the types and bytes they had; nothing else on the machine changes.
TEST_F(CliBackup, ANotLoggedOnUsersTracesComeBackIntoTheHiveRestoreLoads) {
    constexpr wchar_t sid[] = L"S-1-5-21-1111-2222-3333-1010";
    constexpr wchar_t scratch[] = L"Software\\PurgexTests\\Backup Hive Not Loaded";
    const TTestProfile other(sid, L"purgex-backup-user-not-logged-on");
    ASSERT_TRUE(other.Made());
    ASSERT_TRUE(PlantTheirTraces(scratch));
    ASSERT_TRUE(SaveScratchHive(scratch, other.HiveFile()));

    // The hive as it was, read by loading it for a moment; the machine without it.
    TExactSnapshotTaker snapshots{{kBackupRoot, TempFolder().substr(0, TempFolder().size() - 1), other.Folder()}};
    TExactSnapshot hiveBefore;
    {
        const TLoadedHive looked(L"PurgexTests-hive-before", other.HiveFile());
        ASSERT_EQ(looked.Status(), ERROR_SUCCESS);
        TUniqueKey root;
        ASSERT_EQ(RegOpenKeyExW(HKEY_USERS, L"PurgexTests-hive-before", 0, KEY_READ, root.Put()), ERROR_SUCCESS);
        hiveBefore = snapshots.TakeKey(root.Get(), L"hive");
    }
    ASSERT_TRUE(hiveBefore.count(L"hive\\Software\\SearchEye SE\todd")) << "no hive";
    const TExactSnapshot before = snapshots.Take();

    const std::wstring backup = std::wstring(kBackupRoot) + L"\\not logged on";
    THeldHiveRun remove = RunHoldingTheHive(
        L"remove --json --all-users --recipe \"" + Recipe + L"\" --backup \"" + backup + L"\"", sid);
    ASSERT_EQ(remove.Run.ExitCode, 0u) << remove.Run.Out << remove.Run.Err;
    const TJson* user = nullptr;
    const TJson removed = remove.Run.Json();
    for (const TJson& entry : removed["users"])
        if (Text(entry["sid"]) == sid) user = &entry;
    ASSERT_TRUE(user) << removed["users"].dump();
    EXPECT_EQ((*user)["loggedOn"], false);
    ASSERT_TRUE(remove.Hive) << "the removal's hive was not seen loaded";
    const TExactSnapshot hiveRemoved = snapshots.TakeKey(remove.Hive.Get(), L"hive");
    EXPECT_FALSE(hiveRemoved.count(L"hive\\Software\\SearchEye SE"));
    EXPECT_TRUE(hiveRemoved.count(L"hive\\Software\\SearchEye\tneighbour"));
    // The hive's file as the removal left it, as Windows writes it when it
    // unloads the hive.
    ASSERT_TRUE(DeleteFileW(other.HiveFile().c_str()));
    ASSERT_EQ(RegSaveKeyW(remove.Hive.Get(), other.HiveFile().c_str(), nullptr), ERROR_SUCCESS);
    ASSERT_EQ(remove.Unload(), ERROR_SUCCESS);
    EXPECT_TRUE(TemporaryHiveNames().empty());

    THeldHiveRun restore = RunHoldingTheHive(L"restore \"" + backup + L"\" --json", sid);
    EXPECT_EQ(restore.Run.ExitCode, 0u) << restore.Run.Out << restore.Run.Err;
    const TJson restored = restore.Run.Json();
    size_t theirs = 0;
    for (const TJson& item : restored["items"])
        if (Text(item["user"]) == sid) {
            ++theirs;
            EXPECT_EQ(item["outcome"], "restored") << item.dump();
        }
    EXPECT_GE(theirs, 2u) << restore.Run.Out;
    ASSERT_TRUE(restore.Hive) << "the restore's hive was not seen loaded";
    std::wstring differences;
    for (const std::wstring& line :
         TExactSnapshotTaker::Differences(hiveBefore, snapshots.TakeKey(restore.Hive.Get(), L"hive")))
        differences += L"\n  " + line;
    EXPECT_TRUE(differences.empty()) << "their hive is not as before:" << Utf8(differences);
    EXPECT_EQ(restore.Unload(), ERROR_SUCCESS);

    differences.clear();
    for (const std::wstring& line : TExactSnapshotTaker::Differences(before, snapshots.Take()))
        differences += L"\n  " + line;
    EXPECT_TRUE(differences.empty()) << "the machine is not as before:" << Utf8(differences);
}

}  // namespace
}  // namespace purgex::test
