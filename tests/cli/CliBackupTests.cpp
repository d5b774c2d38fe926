// remove keeps a backup and restore puts everything back: on SearchEye SE
// installed with its neighbours, a registered component, a recovery value whose
// old data exists and files with hidden, system and read-only attributes and
// set times, keys, files and a folder with access lists of their own, the
// whole registry and drive C: after remove and restore are what they were
// before, security descriptors included; a second restore changes nothing; a
// damaged backup, a manifest that is no strict JSON, an edited file inside it
// and a folder replaced by a link are refused; the backup holds none of the
// target's bytes; --no-backup keeps none; names that hold NUL and a key that
// shuts the administrators out come back as they were.
#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CliBackupFixture.h"
#include "CountedKeys.h"
#include "cli/Sha256.h"
#include "common/FolderSecurity.h"

namespace purgex::test {
namespace {

std::wstring StateOf(const TExactSnapshot& snapshot, const std::wstring& entry) {
    const auto found = snapshot.find(entry);
    return found == snapshot.end() ? L"(no entry)" : found->second;
}

// The state of the key of a user's hive at `path`, whoever's hive it is.
std::wstring UserKeyState(const TExactSnapshot& snapshot, const std::wstring& path) {
    for (const auto& [entry, state] : snapshot)
        if (entry.starts_with(L"HKU\\") && entry.ends_with(L"\\" + path)) return state;
    return L"(no entry)";
}

TEST_F(CliBackup, RestorePutsTheWholeMachineBackAndASecondRestoreChangesNothing) {
    // Access lists a restore must give back: a protected one with an entry for
    // a SID of nobody's, on a key of the user's and on a key below it with
    // another owner; one that denies, on a machine key; and on a file and on
    // the target's folder, lists without the entry for everyone that a file
    // made afresh gets.
    const std::wstring userKey = L"Software\\SearchEye SE";
    const std::wstring protectedList =
        std::wstring(L"D:P(A;CI;KA;;;BA)(A;CI;KR;;;") + kMadeUpSid + L")(A;;KA;;;SY)";
    ASSERT_TRUE(SetKeySecurityText(HKEY_CURRENT_USER, userKey, 0, L"O:BAG:BA" + protectedList));
    ASSERT_TRUE(SetKeySecurityText(HKEY_CURRENT_USER, DeepSubkey(userKey), 0, L"O:SYG:SYD:(A;;KA;;;BA)(A;;KR;;;WD)"));
    const std::wstring machineKey =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\App Management\\ARPCache\\SearchEye SE";
    const std::wstring denyingList = std::wstring(L"D:(D;;KW;;;") + kMadeUpSid + L")(A;;KA;;;BA)(A;;KA;;;SY)";
    ASSERT_TRUE(SetKeySecurityText(HKEY_LOCAL_MACHINE, machineKey, KEY_WOW64_32KEY, L"O:BAG:BA" + denyingList));
    const std::wstring update = T.Folder + L"\\update.sys";
    ASSERT_TRUE(SetFileSecurityText(update, std::wstring(L"D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;") + kMadeUpSid + L")"));
    ASSERT_TRUE(SetFileSecurityText(T.Folder, L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"));

    const TExactSnapshot before = Snapshots.Take();
    // As planted, as far as the system keeps it: a key's list whole, a file's
    // as Wine keeps it, in its mode bits, where only the lost entry for
    // everyone shows.
    EXPECT_NE(UserKeyState(before, userKey).find(protectedList), std::wstring::npos)
        << Utf8(UserKeyState(before, userKey));
    EXPECT_NE(UserKeyState(before, DeepSubkey(userKey)).find(L"security O:SYG:SYD:"),
              std::wstring::npos);
    EXPECT_NE(StateOf(before, L"HKLM32\\" + machineKey).find(denyingList), std::wstring::npos)
        << Utf8(StateOf(before, L"HKLM32\\" + machineKey));
    EXPECT_NE(StateOf(before, T.Folder + L"\\readme.txt").find(L";;;WD)"), std::wstring::npos);
    for (const std::wstring& path : {update, T.Folder})
        EXPECT_EQ(StateOf(before, path).find(L";;;WD)"), std::wstring::npos) << Utf8(StateOf(before, path));
    const std::wstring backup = std::wstring(kBackupRoot) + L"\\one";
    const TCliRun remove = Remove(backup);
    ASSERT_EQ(remove.ExitCode, 0u) << remove.Out << remove.Err;
    const TJson removed = remove.Json();
    ASSERT_FALSE(removed.is_discarded()) << remove.Out;
    EXPECT_EQ(Text(removed["summary"]["backup"]), backup);
    EXPECT_EQ(StringValue(HKEY_CURRENT_USER, kRecoveryKey, L"Start Page"), L"about:blank");
    for (const std::wstring& file : T.Files) EXPECT_FALSE(FileExists(file)) << Utf8(file);

    // The manifest is the remove's own report with the backup beside it: kept
    // with the documents the console tests collect, cli.reports holds it to the
    // schema as well.
    std::string manifest;
    ASSERT_TRUE(ReadFileBytes(backup + L"\\manifest.json", manifest));
    const TJson kept = TJson::parse(manifest, nullptr, false);
    ASSERT_FALSE(kept.is_discarded());
    EXPECT_EQ(kept["traces"], removed["traces"]);
    EXPECT_EQ(kept["backup"]["items"].size(), 17u);
    if (!ReportsFolder().empty()) {
        CreateDirectoryW(ReportsFolder().c_str(), nullptr);
        const std::wstring stem = ReportsFolder() + L"\\CliBackupTests-manifest";
        ASSERT_TRUE(WriteNewFile(stem + L".json", manifest));
        ASSERT_TRUE(WriteNewFile(stem + L".run", TJson{{"arguments", "remove (its backup's manifest.json)"},
                                                       {"exitCode", 0}}.dump()));
    }

    // Nothing in the backup holds a target file's bytes.
    const std::vector<std::wstring> backupFiles = BackupFilesIn(backup);
    EXPECT_GE(backupFiles.size(), 2 + T.Files.size());
    for (const std::wstring& file : backupFiles) {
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
    ASSERT_TRUE(ReadFileBytes(backup + L"\\b0000\\000001.bin", blob));
    blob[blob.size() / 2] ^= 0x20;
    {
        TUniqueFile file(CreateFileW((backup + L"\\b0000\\000001.bin").c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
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

// A manifest with its own digest beside it that is no strict JSON is not read
// as something near it: a second "items" that a lax reader could take, a
// depth bomb that would run a recursive reader out of stack, a number it
// cannot hold, bytes that are no UTF-8. Nothing is restored from any of them,
// and the backup they were made from still restores.
TEST_F(CliBackup, AManifestThatIsNoStrictJsonIsNotReadEvenWithItsOwnDigest) {
    const std::wstring backup = std::wstring(kBackupRoot) + L"\\strict";
    ASSERT_EQ(Remove(backup).ExitCode, 0u);
    std::string manifest;
    ASSERT_TRUE(ReadFileBytes(backup + L"\\manifest.json", manifest));
    const size_t items = manifest.find("\"items\": [", manifest.find("\"backup\": {"));
    ASSERT_NE(items, std::string::npos) << manifest.substr(0, 400);
    const size_t format = manifest.find("\"format\": 1", manifest.find("\"backup\": {"));
    ASSERT_NE(format, std::string::npos);
    const std::vector<std::pair<std::string, std::string>> hostile = {
        {"twice", manifest.substr(0, items) + "\"items\": [],\n  " + manifest.substr(items)},
        {"deep", std::string(200000, '[') + std::string(200000, ']')},
        {"fraction", manifest.substr(0, format) + "\"format\": 1.0" + manifest.substr(format + 11)},
        {"bytes", manifest.substr(0, items) + "\"x\": \"\xC0\xAF\",\n  " + manifest.substr(items)},
    };
    for (const auto& [name, text] : hostile) {
        const std::wstring folder = std::wstring(kBackupRoot) + L"\\" + Wide(name);
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        ASSERT_TRUE(WriteNewFile(folder + L"\\manifest.json", text));
        ASSERT_TRUE(WriteNewFile(folder + L"\\manifest.sha256", Sha256Hex(text) + "\n"));
        RunOnHost("cp -R '" + UnixPathOf(backup) + "/b0000' '" + UnixPathOf(folder) + "/'");
        const TCliRun restore = RunCli(L"restore \"" + folder + L"\"");
        EXPECT_EQ(restore.ExitCode, 2u) << name << restore.Out << restore.Err;
        EXPECT_NE(restore.ErrText().find(L"not a backup of PurgexCli"), std::wstring::npos) << name << restore.Err;
        for (const std::wstring& file : T.Files) EXPECT_FALSE(FileExists(file)) << name << " " << Utf8(file);
    }
    const TCliRun restore = RunCli(L"restore \"" + backup + L"\"");
    EXPECT_EQ(restore.ExitCode, 0u) << restore.Out << restore.Err;
    for (const std::wstring& file : T.Files) EXPECT_TRUE(FileExists(file)) << Utf8(file);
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
    ASSERT_TRUE(CreateDirectoryW((stale + L"\\b0000").c_str(), nullptr));
    ASSERT_TRUE(WriteNewFile(stale + L"\\b0000\\000001.bin", "x"));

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

struct TServiceHandles {
    using THandle = SC_HANDLE;
    static THandle Invalid() noexcept { return nullptr; }
    static void Close(THandle handle) noexcept { CloseServiceHandle(handle); }
};
using TService = TUniqueHandle<TServiceHandles>;

// A service's configuration as the service manager gives it; nothing when there is none.
std::optional<std::wstring> ServiceConfig(const std::wstring& name) {
    TService manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    TService service(OpenServiceW(manager.Get(), name.c_str(), SERVICE_QUERY_CONFIG));
    if (!service) return std::nullopt;
    std::vector<unsigned char> buffer(8192), described(8192);
    DWORD needed = 0;
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    auto* description = reinterpret_cast<SERVICE_DESCRIPTIONW*>(described.data());
    if (!QueryServiceConfigW(service.Get(), config, static_cast<DWORD>(buffer.size()), &needed) ||
        !QueryServiceConfig2W(service.Get(), SERVICE_CONFIG_DESCRIPTION, described.data(),
                              static_cast<DWORD>(described.size()), &needed))
        return std::wstring(L"unreadable");
    return std::to_wstring(config->dwServiceType) + L" " + std::to_wstring(config->dwStartType) + L" " +
           std::to_wstring(config->dwErrorControl) + L" " + config->lpBinaryPathName + L" | " +
           config->lpDisplayName + L" | " + (description->lpDescription ? description->lpDescription : L"");
}

// A service the recipe names goes, stopped, with its key; restore makes it
// again, stopped, with its start type, names, description and key's values.
TEST_F(CliBackup, AServiceComesBackStoppedWithItsConfigurationAndItsKey) {
    const std::wstring name = L"PurgexBackupSvc";
    const std::wstring key = L"SYSTEM\\CurrentControlSet\\Services\\" + name + L"\\Parameters";
    {
        TService manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        ASSERT_TRUE(manager);
        TService service(CreateServiceW(manager.Get(), name.c_str(), L"Purgex backup service", SERVICE_ALL_ACCESS,
                                        SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_IGNORE,
                                        L"\"C:\\Program Files\\SearchEye SE\\sesvc.exe\" /run", nullptr, nullptr,
                                        nullptr, nullptr, nullptr));
        ASSERT_TRUE(service) << GetLastError();
        wchar_t text[] = L"Keeps SearchEye SE up to date";
        SERVICE_DESCRIPTIONW description = {text};
        ASSERT_TRUE(ChangeServiceConfig2W(service.Get(), SERVICE_CONFIG_DESCRIPTION, &description));
    }
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"Channel", REG_SZ, L"stable", 14), ERROR_SUCCESS);
    const std::optional<std::wstring> before = ServiceConfig(name);
    ASSERT_TRUE(before);
    const std::wstring recipe = std::wstring(kBackupRoot) + L"\\service.ini";
    ASSERT_TRUE(WriteRecipe(recipe, L"[APPTYPE]\r\ntitle=service\r\n[SERVICE]\r\nitem1=" + name + L"\r\n"));
    const std::wstring backup = std::wstring(kBackupRoot) + L"\\service";
    const TCliRun remove =
        RunCli(L"remove --json --services --recipe \"" + recipe + L"\" --backup \"" + backup + L"\"");
    EXPECT_EQ(remove.ExitCode, 0u) << remove.Out << remove.Err;
    EXPECT_FALSE(ServiceConfig(name)) << "the service is still there";

    const TCliRun restore = RunCli(L"restore \"" + backup + L"\" --json");
    EXPECT_EQ(restore.ExitCode, 0u) << restore.Out << restore.Err;
    EXPECT_EQ(Outcomes(restore.Json()), (std::map<std::string, int>{{"restored", 1}})) << restore.Out;
    EXPECT_EQ(ServiceConfig(name), before);
    EXPECT_EQ(StringValue(HKEY_LOCAL_MACHINE, key.c_str(), L"Channel"), L"stable");
    const TCliRun again = RunCli(L"restore \"" + backup + L"\" --json");
    EXPECT_EQ(again.ExitCode, 0u) << again.Out;
    EXPECT_EQ(Outcomes(again.Json()), (std::map<std::string, int>{{"exists", 1}})) << again.Out;

    TService manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    TService service(OpenServiceW(manager.Get(), name.c_str(), SERVICE_ALL_ACCESS));
    if (service) DeleteService(service.Get());
}

// The subkeys' names of the open key with their counted lengths, in order.
std::vector<std::wstring> SubkeysOf(HKEY key) {
    std::vector<std::wstring> names = SubkeyNames(key);
    std::sort(names.begin(), names.end());
    return names;
}

// Every value's name of the open key with its counted length, and its bytes.
std::map<std::wstring, std::string> ValuesOf(HKEY key) {
    std::map<std::wstring, std::string> values;
    wchar_t name[256];
    char data[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = 256, size = sizeof(data);
        if (RegEnumValueW(key, index, name, &length, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size) !=
            ERROR_SUCCESS)
            break;
        values[std::wstring(name, length)] = std::string(data, size);
    }
    return values;
}

// A key in the target's tree whose name holds NUL, beside one whose name is
// where the Win32 calls would cut it: the removal keeps both, each as itself,
// and the restore makes each again under its own name with its own values.
TEST_F(CliBackup, KeysAndValuesWhoseNamesHoldNulComeBackUnderTheirOwnNames) {
    const std::wstring withNul(L"a\0b", 3), valueWithNul(L"v\0w", 3);
    TUniqueKey target;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\SearchEye SE", 0, KEY_ALL_ACCESS, target.Put()),
              ERROR_SUCCESS);
    {
        const TUniqueKey odd(OpenByCountedName(target.Get(), withNul, true));
        ASSERT_TRUE(odd);
        ASSERT_TRUE(SetValueByCountedName(odd.Get(), valueWithNul, REG_BINARY, std::string("\x01\x00\x02", 3)));
        ASSERT_TRUE(SetValueByCountedName(odd.Get(), L"v", REG_BINARY, "short"));
        const TUniqueKey plain(OpenByCountedName(target.Get(), L"a", true));
        ASSERT_TRUE(plain);
        ASSERT_TRUE(SetValueByCountedName(plain.Get(), L"plain", REG_BINARY, "kept"));
    }
    const std::vector<std::wstring> subkeys = SubkeysOf(target.Get());
    target.Reset();

    const std::wstring backup = std::wstring(kBackupRoot) + L"\\names with NUL";
    const TCliRun remove = Remove(backup);
    ASSERT_EQ(remove.ExitCode, 0u) << remove.Out << remove.Err;
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\SearchEye SE", 0, KEY_READ, target.Put()), ERROR_SUCCESS);

    const TCliRun restore = RunCli(L"restore \"" + backup + L"\" --json");
    EXPECT_EQ(restore.ExitCode, 0u) << restore.Out << restore.Err;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\SearchEye SE", 0, KEY_READ, target.Put()), ERROR_SUCCESS);
    EXPECT_EQ(SubkeysOf(target.Get()), subkeys);
    const TUniqueKey odd(OpenByCountedName(target.Get(), withNul, false));
    ASSERT_TRUE(odd) << "the key whose name holds NUL did not come back";
    EXPECT_EQ(ValuesOf(odd.Get()), (std::map<std::wstring, std::string>{{valueWithNul, std::string("\x01\x00\x02", 3)},
                                                                        {L"v", "short"}}));
    TUniqueKey plain;
    ASSERT_EQ(RegOpenKeyExW(target.Get(), L"a", 0, KEY_READ, plain.Put()), ERROR_SUCCESS);
    EXPECT_EQ(ValuesOf(plain.Get()), (std::map<std::wstring, std::string>{{L"plain", "kept"}}));
    // The installer's wipe cannot name it.
    WipeKey(target.Get(), withNul);
}

// The owner and access list of the key, read as its owner may read them.
std::string KeySecurity(HKEY root, const wchar_t* path) {
    TUniqueKey key;
    if (RegOpenKeyExW(root, path, 0, READ_CONTROL, key.Put()) != ERROR_SUCCESS) return {};
    const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD size = 0;
    RegGetKeySecurity(key.Get(), what, nullptr, &size);
    std::string bytes(size, '\0');
    if (RegGetKeySecurity(key.Get(), what, bytes.data(), &size) != ERROR_SUCCESS) return {};
    bytes.resize(size);
    return bytes;
}

// A key of the target that shuts everybody out, the administrators too: the
// removal takes it over as it did before backups were kept, the backup keeps
// it as it was, and the restore gives it back its values and its access list.
TEST_F(CliBackup, AKeyThatShutsTheAdministratorsOutIsKeptAsItWasAndComesBackShut) {
    constexpr wchar_t shut[] = L"SOFTWARE\\SearchEye SE\\Components";
    PSECURITY_DESCRIPTOR deny = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(D;;KA;;;WD)(D;;KA;;;BA)", SDDL_REVISION_1,
                                                                     &deny, nullptr));
    {
        TUniqueKey key;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, shut, 0, WRITE_DAC, key.Put()), ERROR_SUCCESS);
        ASSERT_EQ(RegSetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, deny),
                  ERROR_SUCCESS);
    }
    LocalFree(deny);
    TUniqueKey denied;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, shut, 0, KEY_READ, denied.Put()), ERROR_ACCESS_DENIED)
        << "the key's access list does not shut this program out";
    const std::string security = KeySecurity(HKEY_CURRENT_USER, shut);
    ASSERT_FALSE(security.empty());

    const std::wstring backup = std::wstring(kBackupRoot) + L"\\shut";
    const TCliRun remove = Remove(backup);
    ASSERT_EQ(remove.ExitCode, 0u) << remove.Out << remove.Err;
    TUniqueKey gone;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, shut, 0, READ_CONTROL, gone.Put()), ERROR_FILE_NOT_FOUND);

    const TCliRun restore = RunCli(L"restore \"" + backup + L"\" --json");
    EXPECT_EQ(restore.ExitCode, 0u) << restore.Out << restore.Err;
    EXPECT_EQ(KeySecurity(HKEY_CURRENT_USER, shut), security);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, shut, 0, KEY_READ, denied.Put()), ERROR_ACCESS_DENIED);

    // Opened again for the installer's wipe: as its owner, this program may.
    PSECURITY_DESCRIPTOR open = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;KA;;;BA)", SDDL_REVISION_1, &open,
                                                                     nullptr));
    TUniqueKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, shut, 0, WRITE_DAC, key.Put()) == ERROR_SUCCESS)
        RegSetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, open);
    LocalFree(open);
}

// Names the registry takes and UTF-8 cannot carry: a key and a value whose
// names hold a lone surrogate come back with exactly those names.
TEST_F(CliBackup, KeysAndValuesWhoseNamesHoldALoneSurrogateComeBackAsTheyWere) {
    const std::wstring key = std::wstring(L"x") + wchar_t(0xD800) + L"y", value = std::wstring(1, wchar_t(0xDC00)) + L"z";
    TUniqueKey target;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\SearchEye SE", 0, KEY_ALL_ACCESS, target.Put()),
              ERROR_SUCCESS);
    {
        TUniqueKey odd;
        ASSERT_EQ(RegCreateKeyExW(target.Get(), key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, odd.Put(), nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(odd.Get(), value.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>("\x07"), 1),
                  ERROR_SUCCESS);
    }
    const std::vector<std::wstring> subkeys = SubkeysOf(target.Get());
    ASSERT_NE(std::find(subkeys.begin(), subkeys.end(), key), subkeys.end()) << "the registry did not keep the name";
    target.Reset();

    const std::wstring backup = std::wstring(kBackupRoot) + L"\\surrogates";
    const TCliRun remove = Remove(backup);
    ASSERT_EQ(remove.ExitCode, 0u) << remove.Out << remove.Err;
    const TCliRun restore = RunCli(L"restore \"" + backup + L"\" --json");
    EXPECT_EQ(restore.ExitCode, 0u) << restore.Out << restore.Err;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\SearchEye SE", 0, KEY_READ, target.Put()), ERROR_SUCCESS);
    EXPECT_EQ(SubkeysOf(target.Get()), subkeys);
    TUniqueKey odd;
    ASSERT_EQ(RegOpenKeyExW(target.Get(), key.c_str(), 0, KEY_READ, odd.Put()), ERROR_SUCCESS);
    EXPECT_EQ(ValuesOf(odd.Get()), (std::map<std::wstring, std::string>{{value, "\x07"}}));
}

// A component's record, edited into a backup with its digest made again,
// that names a class key whose name holds NUL: restore writes nothing into
// the key its first part names, another program's.
TEST_F(CliBackup, ARegistrationKeyWhoseNameHoldsNulIsNotWrittenIntoTheKeyItsFirstPartNames) {
    const std::wstring backup = std::wstring(kBackupRoot) + L"\\component";
    ASSERT_EQ(Remove(backup).ExitCode, 0u);
    std::string text;
    ASSERT_TRUE(ReadFileBytes(backup + L"\\manifest.json", text));
    TJson manifest = TJson::parse(text, nullptr, false);
    ASSERT_FALSE(manifest.is_discarded());
    bool edited = false;
    for (TJson& item : manifest["backup"]["items"])
        if (item["kind"] == "component") {
            item["keys"].push_back({{"path", std::string("HKEY_CURRENT_USER|0|Software\\Purgex Neighbour") + '\0' + "x"},
                                    {"security", ""},
                                    {"existed", false},
                                    {"values", TJson::array({{{"name", "planted"}, {"type", 1}, {"data", "7800"}}})}});
            edited = true;
        }
    ASSERT_TRUE(edited) << "no component in the backup";
    const std::string changed = manifest.dump(1);
    ASSERT_NE(changed.find("\\u0000x"), std::string::npos);
    RunOnHost("rm -f '" + UnixPathOf(backup) + "/manifest.json' '" + UnixPathOf(backup) + "/manifest.sha256'");
    ASSERT_TRUE(WriteNewFile(backup + L"\\manifest.json", changed));
    ASSERT_TRUE(WriteNewFile(backup + L"\\manifest.sha256", Sha256Hex(changed) + "\n"));
    TUniqueKey neighbour;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Purgex Neighbour", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              neighbour.Put(), nullptr),
              ERROR_SUCCESS);

    const TCliRun restore = RunCli(L"restore \"" + backup + L"\" --json");
    EXPECT_EQ(restore.ExitCode, 1u) << restore.Out << restore.Err;
    EXPECT_EQ(RegQueryValueExW(neighbour.Get(), L"planted", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND)
        << "written into the neighbour";
    neighbour.Reset();
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Purgex Neighbour");
}

}  // namespace
}  // namespace purgex::test
