// remove keeps a backup and restore puts everything back: on SearchEye SE
// installed with its neighbours, a registered component, a recovery value whose
// old data exists and files with hidden, system and read-only attributes and
// set times, the whole registry and drive C: after remove and restore are what
// they were before; a second restore changes nothing; a damaged backup, an
// edited file inside it and a folder replaced by a link are refused; the backup
// holds none of the target's bytes; --no-backup keeps none.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "../fixtures/removal/SearchEyeTraces.h"
#include "CliDriver.h"
#include "ExactSnapshot.h"
#include "HostLinks.h"
#include "MachineSnapshot.h"
#include "TestHives.h"
#include "TestProcesses.h"
#include "cli/Sha256.h"
#include "common/FolderSecurity.h"

namespace purgex::test {
namespace {

constexpr wchar_t kBackupRoot[] = L"C:\\PurgexBackupTests";
constexpr wchar_t kRecoveryKey[] = L"Software\\Purgex Backup Test Browser";
constexpr wchar_t kOldStartPage[] = L"http://old.example/start";

// The built-in recipe with a recovery value: the browser's start page that
// SearchEye SE took over is set back to a blank page.
std::wstring RecipeWithRecovery() {
    return L"[APPTYPE]\r\ncategory=검색도우미\r\ntitle=서치아이(SearchEye) SE\r\n[PROCESS]\r\nitem1=searcheye se.exe\r\n"
           L"[BHO]\r\nitem1=%PROGRAM_FILES%\\SearchEye SE\\searcheye se.dll\r\n"
           L"[STARTRUN]\r\nSearchEye SE=%PROGRAM_FILES%\\SearchEye SE\\SearchEye SE.exe\r\n"
           L"[UNINSTALL]\r\nitem1=SearchEye SE\r\n"
           L"[HKEY_CURRENT_USER]\r\nSOFTWARE=SearchEye SE\r\n"
           L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Ext\\Settings={774A35E7-384B-4B70-A612-78B85018A812}\r\n"
           L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Ext\\Stats={774A35E7-384B-4B70-A612-78B85018A812}\r\n"
           L"[HKEY_LOCAL_MACHINE]\r\nSOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper "
           L"Objects\\{774A35E7-384B-4B70-A612-78B85018A812}={774A35E7-384B-4B70-A612-78B85018A812}\r\n"
           L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Management\\ARPCache\\SearchEye SE=SearchEye SE\r\n"
           L"[FILE]\r\nitem1=%PROGRAM_FILES%\\SearchEye SE\\*.*\r\n[PATH]\r\nitem1=%PROGRAM_FILES%\\SearchEye SE\r\n"
           L"[REGISTRY_RECOVERY]\r\nitem1=HKEY_CURRENT_USER|=|" +
           std::wstring(kRecoveryKey) + L"|=|Start Page|=|about:blank\r\n";
}

bool SetFileTimes(const std::wstring& path, unsigned long long created, unsigned long long written) {
    TUniqueFile file(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const FILETIME c = {static_cast<DWORD>(created), static_cast<DWORD>(created >> 32)};
    const FILETIME w = {static_cast<DWORD>(written), static_cast<DWORD>(written >> 32)};
    return file && SetFileTime(file.Get(), &c, nullptr, &w);
}

std::wstring StringValue(HKEY root, const std::wstring& key, const std::wstring& name) {
    wchar_t data[512] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    if (RegGetValueW(root, key.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return L"(none)";
    return data;
}

std::vector<std::wstring> FilesIn(const std::wstring& folder) {
    std::vector<std::wstring> files;
    WIN32_FIND_DATAW found;
    TUniqueFind find(FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (!find) return files;
    do
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(folder + L"\\" + found.cFileName);
    while (FindNextFileW(find.Get(), &found));
    return files;
}

std::map<std::string, int> Outcomes(const TJson& document) {
    std::map<std::string, int> counts;
    for (const TJson& item : document["items"]) ++counts[item.value("outcome", "?")];
    return counts;
}

const TJson* FindItem(const TJson& document, const char* kind, const std::wstring& name) {
    for (const TJson& item : document["items"])
        if (item.value("kind", "") == kind && Folded(Text(item["name"])) == Folded(name)) return &item;
    return nullptr;
}

bool WriteNewFile(const std::wstring& path, const std::string& bytes) {
    TUniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    return file && WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

class CliBackup : public ::testing::Test {
protected:
    void SetUp() override {
        WipeBackups();
        ASSERT_EQ(RunFixture(L"InstallSearchEye.exe"), 0);
        Program.emplace(T.Folder + L"\\", L"SearchEye SE.exe");
        ASSERT_TRUE(Program->Running());
        // Contents of their own, which nothing else on the machine holds, so
        // that a look for them in the backup finds them only where they are;
        // the program and its library are real images already.
        for (size_t i = 2; i < T.Files.size(); ++i) {
            std::string bytes = "MZ\x90\x00target file " + std::to_string(i) + " of the backup test: ";
            for (int k = 0; k < 3000; ++k) bytes += static_cast<char>((k * 131 + i * 7) % 251);
            TUniqueFile file(CreateFileW(T.Files[i].c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, 0, nullptr));
            DWORD written = 0;
            ASSERT_TRUE(file && WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                                          nullptr))
                << Utf8(T.Files[i]);
        }
        // Attributes and times a restore must give back as they were.
        const std::wstring readme = T.Folder + L"\\readme.txt";
        ASSERT_TRUE(SetFileTimes(readme, 125911584000000000ULL, 126227808000000000ULL));
        ASSERT_TRUE(SetFileAttributesW(readme.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
        ASSERT_TRUE(SetFileTimes(T.Folder + L"\\update.sys", 130000000000000000ULL, 131000000000000000ULL));
        ASSERT_TRUE(SetFileTimes(T.Folder, 128000000000000000ULL, 129000000000000000ULL));
        ASSERT_TRUE(SetFileAttributesW(T.Folder.c_str(), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));
        // The start page the recovery overwrites, as the user had it.
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kRecoveryKey, L"Start Page", REG_SZ, kOldStartPage,
                                  static_cast<DWORD>((wcslen(kOldStartPage) + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
        for (const std::wstring& file : T.Files) {
            std::string bytes;
            ASSERT_TRUE(ReadFileBytes(file, bytes)) << Utf8(file);
            Contents.push_back(bytes);
        }
        CreateDirectoryW(kBackupRoot, nullptr);
        Recipe = std::wstring(kBackupRoot) + L"\\recipe.ini";
        ASSERT_TRUE(WriteRecipe(Recipe, RecipeWithRecovery()));
    }
    void TearDown() override {
        Program.reset();
        RemoveUnixLink(T.Folder);
        EXPECT_EQ(RunFixture(L"InstallSearchEye.exe", L"/wipe"), 0);
        RegDeleteTreeW(HKEY_CURRENT_USER, kRecoveryKey);
        RegDeleteKeyW(HKEY_CURRENT_USER, kRecoveryKey);
        WipeBackups();
    }
    static void WipeBackups() { RunOnHost("rm -rf '" + UnixPathOf(kBackupRoot) + "'"); }

    TCliRun Remove(const std::wstring& backup, const std::wstring& more = L"") {
        return RunCli(L"remove --json --recipe \"" + Recipe + L"\" --backup \"" + backup + L"\"" + more);
    }

    // What the snapshots leave out: the folder of the backups (with the recipe
    // file), and the temporary folder where the tests' driver keeps what the
    // programs it runs print. Nothing else differs under Wine.
    TExactSnapshotTaker Snapshots{{kBackupRoot, TempFolder().substr(0, TempFolder().size() - 1)}};

    const TSearchEyeTraces T = SearchEyeTraces();
    std::optional<TSleeper> Program;
    std::vector<std::string> Contents;
    std::wstring Recipe;
};

TEST_F(CliBackup, RestorePutsTheWholeMachineBackAndASecondRestoreChangesNothing) {
    const TExactSnapshot before = Snapshots.Take();
    const std::wstring backup = std::wstring(kBackupRoot) + L"\\one";
    const TCliRun remove = Remove(backup);
    ASSERT_EQ(remove.ExitCode, 0u) << remove.Out << remove.Err;
    const TJson removed = remove.Json();
    ASSERT_FALSE(removed.is_discarded()) << remove.Out;
    EXPECT_EQ(Text(removed["summary"]["backup"]), backup);
    EXPECT_EQ(StringValue(HKEY_CURRENT_USER, kRecoveryKey, L"Start Page"), L"about:blank");
    for (const std::wstring& file : T.Files) EXPECT_FALSE(FileExists(file)) << Utf8(file);

    // Nothing in the backup holds a target file's bytes.
    const std::vector<std::wstring> kept = FilesIn(backup);
    EXPECT_GE(kept.size(), 2 + T.Files.size());
    for (const std::wstring& file : kept) {
        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(file, bytes));
        // Any 24 bytes of a content, the signature's "MZ" at its head included.
        for (const std::string& content : Contents)
            for (size_t at = 0; at + 24 <= content.size(); at += 500)
                EXPECT_EQ(bytes.find(content.substr(at, 24)), std::string::npos) << Utf8(file) << " at " << at;
    }

    const TCliRun restore = RunCli(L"restore \"" + backup + L"\" --json");
    EXPECT_EQ(restore.ExitCode, 0u) << restore.Out << restore.Err;
    const TJson restored = restore.Json();
    ASSERT_FALSE(restored.is_discarded()) << restore.Out;
    EXPECT_EQ(Outcomes(restored), (std::map<std::string, int>{{"restored", 17}})) << restore.Out;
    EXPECT_EQ(StringValue(HKEY_CURRENT_USER, kRecoveryKey, L"Start Page"), kOldStartPage);

    const TExactSnapshot after = Snapshots.Take();
    std::wstring differences;
    for (const std::wstring& line : TExactSnapshotTaker::Differences(before, after)) differences += L"\n  " + line;
    EXPECT_TRUE(differences.empty()) << "not as before:" << Utf8(differences);

    // Again: everything is there, nothing is written.
    const TCliRun again = RunCli(L"restore \"" + backup + L"\" --json");
    EXPECT_EQ(again.ExitCode, 0u) << again.Out << again.Err;
    EXPECT_EQ(Outcomes(again.Json()), (std::map<std::string, int>{{"exists", 17}})) << again.Out;
    const TExactSnapshot afterAgain = Snapshots.Take();
    EXPECT_TRUE(TExactSnapshotTaker::Differences(after, afterAgain).empty());
}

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

TEST_F(CliBackup, AnEditedFileInTheBackupIsRefusedAndEverythingElseComesBack) {
    const std::wstring backup = std::wstring(kBackupRoot) + L"\\edited";
    const TCliRun remove = Remove(backup);
    ASSERT_EQ(remove.ExitCode, 0u) << remove.Out << remove.Err;
    // The first file's content, one byte changed: the manifest is whole.
    std::string manifest;
    ASSERT_TRUE(ReadFileBytes(backup + L"\\manifest.json", manifest));
    std::wstring edited;
    const TJson parsed = TJson::parse(manifest);
    for (const TJson& item : parsed["backup"]["items"])
        if (item.contains("blob") && item["blob"] == 1) edited = Text(item["name"]);
    ASSERT_FALSE(edited.empty()) << manifest;
    std::string blob;
    ASSERT_TRUE(ReadFileBytes(backup + L"\\000001.bin", blob));
    blob[blob.size() / 2] ^= 0x20;
    {
        TUniqueFile file(CreateFileW((backup + L"\\000001.bin").c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                     0, nullptr));
        DWORD written = 0;
        ASSERT_TRUE(file && WriteFile(file.Get(), blob.data(), static_cast<DWORD>(blob.size()), &written, nullptr));
    }
    const TCliRun restore = RunCli(L"restore \"" + backup + L"\" --json");
    EXPECT_EQ(restore.ExitCode, 1u) << restore.Out << restore.Err;
    const TJson json = restore.Json();
    EXPECT_EQ(Outcomes(json), (std::map<std::string, int>{{"restored", 16}, {"refused", 1}})) << restore.Out;
    const TJson* refused = FindItem(json, "file", edited);
    ASSERT_TRUE(refused) << restore.Out;
    EXPECT_EQ((*refused)["outcome"], "refused");
    for (const std::wstring& file : T.Files) EXPECT_EQ(FileExists(file), file != edited) << Utf8(file);
}

TEST_F(CliBackup, ADamagedOrForeignBackupIsNotUsedAtAll) {
    const std::wstring backup = std::wstring(kBackupRoot) + L"\\damaged";
    ASSERT_EQ(Remove(backup).ExitCode, 0u);
    std::string manifest;
    ASSERT_TRUE(ReadFileBytes(backup + L"\\manifest.json", manifest));
    const size_t at = manifest.find("readme.txt");
    ASSERT_NE(at, std::string::npos);
    manifest[at] = 'R';
    {
        TUniqueFile file(CreateFileW((backup + L"\\manifest.json").c_str(), GENERIC_WRITE, 0, nullptr,
                                     TRUNCATE_EXISTING, 0, nullptr));
        DWORD written = 0;
        ASSERT_TRUE(file && WriteFile(file.Get(), manifest.data(), static_cast<DWORD>(manifest.size()), &written,
                                      nullptr));
    }
    for (const std::wstring& folder : {backup, std::wstring(kBackupRoot) + L"\\missing", std::wstring(kBackupRoot)}) {
        const TCliRun restore = RunCli(L"restore \"" + folder + L"\"");
        EXPECT_EQ(restore.ExitCode, 2u) << Utf8(folder) << restore.Out << restore.Err;
        EXPECT_NE(restore.ErrText().find(L"nothing was restored"), std::wstring::npos) << restore.Err;
    }
    for (const std::wstring& file : T.Files) EXPECT_FALSE(FileExists(file)) << Utf8(file);
}

TEST_F(CliBackup, AFolderReplacedByALinkIsRefusedAndNothingIsWrittenThroughIt) {
    const std::wstring backup = std::wstring(kBackupRoot) + L"\\linked";
    ASSERT_EQ(Remove(backup).ExitCode, 0u);
    const std::wstring elsewhere = std::wstring(kBackupRoot) + L"\\elsewhere";
    ASSERT_TRUE(CreateDirectoryW(elsewhere.c_str(), nullptr));
    ASSERT_TRUE(PlantUnixLink(T.Folder, elsewhere));
    const TCliRun restore = RunCli(L"restore \"" + backup + L"\" --json");
    EXPECT_EQ(restore.ExitCode, 1u) << restore.Out << restore.Err;
    const TJson json = restore.Json();
    for (const std::wstring& file : T.Files) {
        const TJson* item = FindItem(json, "file", file);
        ASSERT_TRUE(item) << Utf8(file);
        EXPECT_EQ((*item)["outcome"], "refused") << Utf8(file);
    }
    EXPECT_TRUE(FilesIn(elsewhere).empty());
    // The registry's traces come back all the same.
    EXPECT_EQ(StringValue(HKEY_CURRENT_USER, kRecoveryKey, L"Start Page"), kOldStartPage);
    RemoveUnixLink(T.Folder);
}

TEST_F(CliBackup, NoBackupKeepsNoneAndTheDefaultPlaceListsWhatItKeeps) {
    const TCliRun remove = RunCli(L"remove --json --no-backup --recipe \"" + Recipe + L"\"");
    EXPECT_EQ(remove.ExitCode, 0u) << remove.Out << remove.Err;
    EXPECT_TRUE(remove.Json()["summary"]["backup"].is_null()) << remove.Out;
    EXPECT_EQ(FilesIn(kBackupRoot), std::vector<std::wstring>{Recipe});
    // A --backup folder that holds anything is refused before anything is removed.
    ASSERT_EQ(RunFixture(L"InstallSearchEye.exe"), 0);
    const TCliRun refused = RunCli(L"remove --recipe \"" + Recipe + L"\" --backup \"" + kBackupRoot + L"\"");
    EXPECT_EQ(refused.ExitCode, 2u) << refused.Out << refused.Err;
    EXPECT_NE(refused.ErrText().find(L"not empty"), std::wstring::npos) << refused.Err;
    for (const std::wstring& file : T.Files) EXPECT_TRUE(FileExists(file)) << Utf8(file);
}

TEST_F(CliBackup, BackupsListsTheDefaultPlaceAndPurgesOnlyTheOldOnes) {
    const TCliRun remove = RunCli(L"remove --json --recipe \"" + Recipe + L"\"");
    ASSERT_EQ(remove.ExitCode, 0u) << remove.Out << remove.Err;
    const std::wstring fresh = Text(remove.Json()["summary"]["backup"]);
    ASSERT_TRUE(Folded(fresh).starts_with(Folded(L"C:\\ProgramData\\Purgex\\Backups\\2"))) << remove.Out;
    // One of 2020: its manifest says so, and its digest is its own again.
    std::string manifest;
    ASSERT_TRUE(ReadFileBytes(fresh + L"\\manifest.json", manifest));
    TJson old = TJson::parse(manifest);
    old["startedAt"] = "2020-01-01T00:00:00Z";
    const std::string oldText = old.dump(1);
    const std::wstring stale = L"C:\\ProgramData\\Purgex\\Backups\\20200101T000000Z-0000cafe";
    ASSERT_TRUE(CreateDirectoryW(stale.c_str(), nullptr));
    ASSERT_TRUE(WriteNewFile(stale + L"\\manifest.json", oldText));
    ASSERT_TRUE(WriteNewFile(stale + L"\\manifest.sha256", Sha256Hex(oldText) + "\n"));
    ASSERT_TRUE(WriteNewFile(stale + L"\\000001.bin", "x"));

    const TCliRun listed = RunCli(L"backups --json");
    EXPECT_EQ(listed.ExitCode, 0u) << listed.Out << listed.Err;
    std::map<std::wstring, TJson> byFolder;
    const TJson listing = listed.Json();
    for (const TJson& backup : listing["backups"]) byFolder[Folded(Text(backup["folder"]))] = backup;
    ASSERT_TRUE(byFolder.count(Folded(fresh))) << listed.Out;
    EXPECT_EQ(byFolder[Folded(fresh)]["items"], 17);
    EXPECT_EQ(Text(byFolder[Folded(fresh)]["title"]), L"서치아이(SearchEye) SE");
    EXPECT_EQ(byFolder[Folded(stale)]["createdAt"], "2020-01-01T00:00:00Z");

    const TCliRun purged = RunCli(L"backups --purge-older-than 30 --json");
    EXPECT_EQ(purged.ExitCode, 0u) << purged.Out << purged.Err;
    const TJson purging = purged.Json();
    for (const TJson& backup : purging["backups"])
        if (Folded(Text(backup["folder"])) == Folded(stale)) {
            EXPECT_EQ(backup["purge"], "deleted");
        }
    EXPECT_EQ(GetFileAttributesW(stale.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(FileExists(fresh + L"\\manifest.json"));
    // What the fresh backup holds still puts the target back.
    const TCliRun restore = RunCli(L"restore \"" + fresh + L"\"");
    EXPECT_EQ(restore.ExitCode, 0u) << restore.Out << restore.Err;
    for (const std::wstring& file : T.Files) EXPECT_TRUE(FileExists(file)) << Utf8(file);
    RunOnHost("rm -rf '" + UnixPathOf(fresh) + "'");
}

// A file in use goes at the restart (exit code 3010); restore finds it still
// there, and takes its deletion, and its folder's, off the restart's list, so
// that Wine's own restart processing keeps both.
TEST_F(CliBackup, AfterARemovalThatAwaitsTheRestartRestoreTakesTheFileOffTheRestartsList) {
    const TRenames pendingBefore = PendingRenames();
    const std::wstring held = T.Folder + L"\\settings.dat";
    TUniqueFile holder(CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);
    const std::wstring backup = std::wstring(kBackupRoot) + L"\\restart";
    const TCliRun remove = Remove(backup);
    ASSERT_EQ(remove.ExitCode, 3010u) << remove.Out << remove.Err;
    auto deletes = [](const TRenames& renames, const std::wstring& path) {
        return std::any_of(renames.begin(), renames.end(), [&](const auto& rename) {
            return Folded(rename.first) == Folded(L"\\??\\" + path) && rename.second.empty();
        });
    };
    ASSERT_TRUE(deletes(PendingRenames(), held));
    ASSERT_TRUE(deletes(PendingRenames(), T.Folder));

    const TCliRun restore = RunCli(L"restore \"" + backup + L"\" --json");
    holder.Reset();
    EXPECT_EQ(restore.ExitCode, 0u) << restore.Out << restore.Err;
    const TJson json = restore.Json();
    const TJson* file = FindItem(json, "file", held);
    ASSERT_TRUE(file) << restore.Out;
    EXPECT_EQ((*file)["outcome"], "exists");
    const TRenames pending = PendingRenames();
    EXPECT_FALSE(deletes(pending, held));
    EXPECT_FALSE(deletes(pending, T.Folder));
    EXPECT_EQ(pending.size(), pendingBefore.size());

    // The restart as Wine carries it out; a file scheduled for it shows that it did.
    const std::wstring control = std::wstring(kBackupRoot) + L"\\goes at the restart.txt";
    ASSERT_TRUE(WriteNewFile(control, "x"));
    ASSERT_TRUE(MoveFileExW(control.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_EQ(RunOnHost("wineboot -r"), 0);
    EXPECT_FALSE(FileExists(control));
    EXPECT_TRUE(FileExists(held));
    for (const std::wstring& other : T.Files) EXPECT_TRUE(FileExists(other)) << Utf8(other);
    EXPECT_TRUE(SetPendingRenames(pendingBefore));
}

// A user who makes C:\\ProgramData\\Purgex first, or opens it to others, keeps no
// removal from going on: the folder is set aside with what it holds, and made
// afresh for the administrators alone. (Wine runs everything as one
// administrator: a folder others may write is planted as Wine shows it, with an
// Everyone entry that may write, from the host.)
TEST_F(CliBackup, ASquattedDefaultRootIsSetAsideAndTheRemovalGoesOn) {
    const std::wstring purgex = L"C:\\ProgramData\\Purgex";
    CreateDirectoryW(purgex.c_str(), nullptr);
    ASSERT_TRUE(WriteNewFile(purgex + L"\\planted by a user.txt", "mine"));
    ASSERT_EQ(RunOnHost("chmod 777 '" + UnixPathOf(purgex) + "'"), 0);
    ASSERT_TRUE(WhyNotAdminOnly(purgex, TGuardedRole::FolderAbove).has_value());

    const TCliRun remove = RunCli(L"remove --json --recipe \"" + Recipe + L"\"");
    EXPECT_EQ(remove.ExitCode, 0u) << remove.Out << remove.Err;
    const std::wstring backup = Text(remove.Json()["summary"]["backup"]);
    EXPECT_TRUE(Folded(backup).starts_with(Folded(purgex + L"\\Backups\\"))) << remove.Out;
    EXPECT_NE(remove.ErrText().find(L"set aside as C:\\ProgramData\\Purgex.set-aside-"), std::wstring::npos)
        << remove.Err;
    EXPECT_EQ(WhyNotAdminOnly(purgex, TGuardedRole::FolderAbove), std::nullopt);
    EXPECT_FALSE(FileExists(purgex + L"\\planted by a user.txt"));
    // What the user had there is kept, as it was, beside it.
    bool kept = false;
    WIN32_FIND_DATAW found;
    TUniqueFind find(FindFirstFileW(L"C:\\ProgramData\\Purgex.set-aside-*", &found));
    for (bool more = static_cast<bool>(find); more; more = FindNextFileW(find.Get(), &found)) {
        const std::wstring aside = std::wstring(L"C:\\ProgramData\\") + found.cFileName;
        kept = kept || FileExists(aside + L"\\planted by a user.txt");
        RunOnHost("rm -rf '" + UnixPathOf(aside) + "'");
    }
    EXPECT_TRUE(kept);
    const TCliRun restore = RunCli(L"restore \"" + backup + L"\"");
    EXPECT_EQ(restore.ExitCode, 0u) << restore.Out << restore.Err;
    RunOnHost("rm -rf '" + UnixPathOf(backup) + "'");
}

}  // namespace
}  // namespace purgex::test
