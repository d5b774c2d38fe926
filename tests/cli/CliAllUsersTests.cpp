// PurgexCli --all-users on a machine with a second user made by the test: a
// profile entry, a profile folder and an NTUSER.DAT saved from a scratch key,
// holding the target's per-user traces and neighbours, with the target's files
// in that user's folders. The test's own user has the same. The second user is
// logged on (the test holds the hive at HKEY_USERS\<SID>) or not (the run loads
// the file itself, and must unload it, also when its part ends early); a third
// profile has no hive at all.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CliDriver.h"
#include "MachineSnapshot.h"
#include "TestHives.h"
#include "TestProcesses.h"
#include "common/UserProfiles.h"

namespace purgex::test {
namespace {

constexpr wchar_t kOtherSid[] = L"S-1-5-21-1111-2222-3333-1002";
constexpr wchar_t kNoHiveSid[] = L"S-1-5-21-1111-2222-3333-1003";
// Where the second user's hive is put together before it is saved.
constexpr wchar_t kHiveScratch[] = L"Software\\PurgexTests\\AllUsers Hive";
constexpr wchar_t kRecoveryKey[] = L"Software\\PurgexTests\\AllUsers Recovery";

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr wchar_t kExtSettings[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Ext\\Settings";
constexpr wchar_t kClsid[] = L"{774A35E7-384B-4B70-A612-78B85018A812}";
constexpr wchar_t kMachineKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Management\\ARPCache";

// The built-in recipe's per-user traces, the target's files in the user's
// roaming folder, a recovery value of the user's, and one key of the machine's.
constexpr wchar_t kRecipe[] =
    L"[APPTYPE]\r\ncategory=검색도우미\r\ntitle=서치아이(SearchEye) SE\r\n"
    L"[PROCESS]\r\nitem1=searcheye se.exe\r\n"
    L"[STARTRUN]\r\nSearchEye SE=%PROGRAM_FILES%\\SearchEye SE\\SearchEye SE.exe\r\n"
    L"[UNINSTALL]\r\nitem1=SearchEye SE\r\n"
    L"[HKEY_CURRENT_USER]\r\nSOFTWARE=SearchEye SE\r\n"
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Ext\\Settings={774A35E7-384B-4B70-A612-78B85018A812}\r\n"
    L"[HKEY_LOCAL_MACHINE]\r\n"
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Management\\ARPCache\\SearchEye SE=SearchEye SE\r\n"
    L"[FILE]\r\nitem1=%APPDATA%\\SearchEye SE\\*.*\r\n"
    L"[PATH]\r\nitem1=%APPDATA%\\SearchEye SE\r\n"
    L"[REGISTRY_RECOVERY]\r\n"
    L"item1=HKEY_CURRENT_USER|=|Software\\PurgexTests\\AllUsers Recovery|=|Start Page|=|about:blank\r\n";

// A registry entry below a user's hive: a key, or a value of a key.
struct TUserEntry {
    std::wstring Key;
    std::wstring Value;  // empty: the key itself
};

const std::vector<TUserEntry> kUserTraces = {
    {kRunKey, L"SearchEye SE"},
    {std::wstring(kUninstallKey) + L"\\SearchEye SE", L""},
    {L"Software\\SearchEye SE", L""},
    {std::wstring(kExtSettings) + L"\\" + kClsid, L""},
};
const std::vector<TUserEntry> kUserNeighbours = {
    {kRunKey, L"SearchEye SE Updater"},
    {std::wstring(kUninstallKey) + L"\\SearchEye SE 2", L""},
    {L"Software\\SearchEye SE Helper", L""},
    {std::wstring(kExtSettings) + L"\\{0B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0}", L""},
};
const std::vector<std::wstring> kTargetFiles = {L"settings.dat", L"log.txt"};

// Plants the per-user traces and neighbours below `root`\`base`.
bool PlantUserEntries(HKEY root, const std::wstring& base) {
    for (const auto& list : {kUserTraces, kUserNeighbours})
        for (const TUserEntry& entry : list)
            if (!SetRegistryString(root, base + entry.Key, entry.Value.empty() ? L"DisplayName" : entry.Value,
                                   L"SearchEye SE"))
                return false;
    return SetRegistryString(root, base + L"Software\\SearchEye SE\\Toolbar", L"Enabled", L"1");
}

bool EntryExists(HKEY root, const std::wstring& base, const TUserEntry& entry) {
    TUniqueKey key;
    if (RegOpenKeyExW(root, (base + entry.Key).c_str(), 0, KEY_READ, key.Put()) != ERROR_SUCCESS) return false;
    return entry.Value.empty() ||
           RegQueryValueExW(key.Get(), entry.Value.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::optional<std::wstring> ReadString(HKEY root, const std::wstring& key, const std::wstring& name) {
    wchar_t data[256] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    if (RegGetValueW(root, key.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(data);
}

bool PlantFiles(const std::wstring& appData) {
    for (const std::wstring& folder : {appData + L"\\SearchEye SE", appData + L"\\SearchEye SE Tools"})
        if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    for (const std::wstring& file : kTargetFiles)
        if (!WriteTextFile(appData + L"\\SearchEye SE\\" + file, "x")) return false;
    return WriteTextFile(appData + L"\\SearchEye SE Tools\\keep.txt", "x");
}

// A trace as "kind NAME [VALUE]", letter case folded (the recipe spells
// "SOFTWARE" where the test spells "Software").
std::wstring TraceId(const std::string& kind, const std::wstring& name, const std::wstring& value = L"") {
    return Folded(Wide(kind) + L" " + name + (value.empty() ? L"" : L" [" + value + L"]"));
}

// The target's traces of one user as a run names them: below `rootName`
// (HKEY_USERS\<SID>), in that user's roaming folder.
std::set<std::wstring> UserTraceIds(const std::wstring& rootName, const std::wstring& appData) {
    std::set<std::wstring> ids = {
        TraceId("run-value", rootName + L"\\" + kRunKey, L"SearchEye SE"),
        TraceId("uninstall-entry", rootName + L"\\" + kUninstallKey + L"\\SearchEye SE"),
        TraceId("key", rootName + L"\\Software\\SearchEye SE"),
        TraceId("key", rootName + L"\\" + kExtSettings + L"\\" + kClsid),
        TraceId("folder", appData + L"\\SearchEye SE"),
    };
    for (const std::wstring& file : kTargetFiles) ids.insert(TraceId("file", appData + L"\\SearchEye SE\\" + file));
    return ids;
}

// The traces of the JSON whose "user" is `sid` (null: the machine's), those
// in `state` or with `outcome` when given.
std::set<std::wstring> TracesOf(const TJson& traces, const TJson& sid, const char* state,
                                const char* outcome = nullptr) {
    std::set<std::wstring> ids;
    for (const TJson& trace : traces) {
        if (!trace.contains("user") || trace["user"] != sid || trace.value("kind", "") == "recovery") continue;
        if (state && trace.value("state", "") != state) continue;
        if (outcome && trace.value("outcome", "") != outcome) continue;
        ids.insert(TraceId(trace.value("kind", ""), Text(trace["name"]), Text(trace.value("value", TJson()))));
    }
    return ids;
}

const TJson* FindUser(const TJson& json, const std::wstring& sid) {
    for (const TJson& user : json["users"])
        if (Text(user["sid"]) == sid) return &user;
    return nullptr;
}

std::wstring CallerAppData() {
    wchar_t path[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

// The keys above the planted ones that a fresh prefix may lack: removed again
// when the test made them and they are empty.
const std::vector<std::wstring> kParentKeys = {
    std::wstring(kExtSettings),
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Ext",
    kUninstallKey,
    L"Software\\PurgexTests",
};

bool KeyExists(HKEY root, const std::wstring& key) {
    TUniqueKey handle;
    return RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, handle.Put()) == ERROR_SUCCESS;
}

class CliAllUsers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(EnableHivePrivileges());
        ASSERT_TRUE(Other.Made());
        ASSERT_TRUE(TemporaryHiveNames().empty());
        for (const std::wstring& key : kParentKeys)
            if (!KeyExists(HKEY_CURRENT_USER, key)) MadeParents.push_back(key);
        RemoveCallersEntries();

        // The second user's hive: its folders as Windows writes them, and the
        // target's traces with their neighbours.
        ASSERT_TRUE(SaveOtherHive(L"%USERPROFILE%\\AppData\\Roaming"));
        OtherAppData = Other.Folder() + L"\\AppData\\Roaming";
        ASSERT_TRUE(CreateDirectoryW((Other.Folder() + L"\\AppData").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(OtherAppData.c_str(), nullptr));
        ASSERT_TRUE(PlantFiles(OtherAppData));

        // The same for the user this test runs as, and the machine's key.
        ASSERT_TRUE(PlantUserEntries(HKEY_CURRENT_USER, L""));
        ASSERT_TRUE(PlantFiles(OwnAppData));
        ASSERT_TRUE(SetRegistryString(HKEY_LOCAL_MACHINE, std::wstring(kMachineKey) + L"\\SearchEye SE", L"Name",
                                      L"SearchEye SE"));
        ASSERT_TRUE(SetRegistryString(HKEY_LOCAL_MACHINE, std::wstring(kMachineKey) + L"\\SearchEye SE 2", L"Name",
                                      L"SearchEye SE 2"));

        WipeFolder(RecipeFolder);
        ASSERT_TRUE(CreateDirectoryW(RecipeFolder.c_str(), nullptr));
        ASSERT_TRUE(WriteRecipe(kRecipe));
    }
    void TearDown() override {
        RemoveCallersEntries();
        for (const std::wstring& key : MadeParents) RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
        for (const wchar_t* name : {L"\\SearchEye SE", L"\\SearchEye SE 2"}) {
            const std::wstring key = std::wstring(kMachineKey) + name;
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
            RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
        }
        WipeFolder(OwnAppData + L"\\SearchEye SE");
        WipeFolder(OwnAppData + L"\\SearchEye SE Tools");
        WipeFolder(RecipeFolder);
        EXPECT_TRUE(TemporaryHiveNames().empty());
    }

    // The second user's hive afresh, its AppData written as `appData`.
    bool SaveOtherHive(const std::wstring& appData) const {
        const std::wstring base = std::wstring(kHiveScratch) + L"\\";
        return SetRegistryString(HKEY_CURRENT_USER,
                                 base + L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                                 L"AppData", appData, REG_EXPAND_SZ) &&
               PlantUserEntries(HKEY_CURRENT_USER, base) && SaveScratchHive(kHiveScratch, Other.HiveFile());
    }

    void RemoveCallersEntries() {
        for (const auto& list : {kUserTraces, kUserNeighbours})
            for (const TUserEntry& entry : list) {
                if (!entry.Value.empty()) {
                    RegDeleteKeyValueW(HKEY_CURRENT_USER, entry.Key.c_str(), entry.Value.c_str());
                    continue;
                }
                RegDeleteTreeW(HKEY_CURRENT_USER, entry.Key.c_str());
                RegDeleteKeyW(HKEY_CURRENT_USER, entry.Key.c_str());
            }
        for (const wchar_t* key : {kHiveScratch, kRecoveryKey}) {
            RegDeleteTreeW(HKEY_CURRENT_USER, key);
            RegDeleteKeyW(HKEY_CURRENT_USER, key);
        }
    }

    // The recipe's text as a recipe file holds it: code page 949.
    bool WriteRecipe(const std::wstring& text) const {
        std::string bytes(text.size() * 2, '\0');
        bytes.resize(static_cast<size_t>(WideCharToMultiByte(949, 0, text.data(), static_cast<int>(text.size()),
                                                             bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                                             nullptr)));
        return !bytes.empty() && WriteTextFile(Recipe, bytes);
    }
    std::wstring RecipeArgument() const { return L" --recipe \"" + Recipe + L"\""; }

    // Every trace and neighbour of the second user below `root`\`base`: the
    // traces gone and the neighbours kept, or all still there.
    void ExpectUserEntries(HKEY root, const std::wstring& base, bool tracesGone, const char* whose) const {
        for (const TUserEntry& entry : kUserTraces)
            EXPECT_EQ(EntryExists(root, base, entry), !tracesGone) << whose << ": " << Utf8(entry.Key + L" " +
                                                                                          entry.Value);
        for (const TUserEntry& entry : kUserNeighbours)
            EXPECT_TRUE(EntryExists(root, base, entry)) << whose << " lost a neighbour: " << Utf8(entry.Key + L" " +
                                                                                                entry.Value);
    }
    void ExpectFiles(const std::wstring& appData, bool tracesGone) const {
        EXPECT_EQ(FileExists(appData + L"\\SearchEye SE"), !tracesGone) << Utf8(appData);
        EXPECT_TRUE(FileExists(appData + L"\\SearchEye SE Tools\\keep.txt")) << Utf8(appData);
    }

    const std::wstring OwnSid = CurrentAccountSid();
    const std::wstring OwnAppData = CallerAppData();
    TTestProfile Other{kOtherSid, L"purgex-second-user"};
    std::wstring OtherAppData;
    const std::wstring RecipeFolder = TempFolder() + L"purgexcli-all-users";
    const std::wstring Recipe = RecipeFolder + L"\\every user.ini";
    std::vector<std::wstring> MadeParents;
};

// Each trace line of the text report stands under the heading of the user whose
// it is, and the machine's under the machine's heading.
void ExpectGroupedByUser(const std::vector<std::wstring>& lines, const std::vector<std::wstring>& sids,
                         const std::vector<std::wstring>& folders) {
    std::optional<size_t> group;  // the user whose heading came last; nothing: the machine's
    bool headed = false;
    size_t traces = 0;
    for (const std::wstring& line : lines) {
        if (line.starts_with(L"== the machine")) {
            group.reset();
            headed = true;
            continue;
        }
        if (line.starts_with(L"== user ")) {
            group.reset();
            for (size_t i = 0; i < sids.size(); ++i)
                if (line.starts_with(L"== user " + sids[i] + L", ")) group = i;
            EXPECT_TRUE(group) << "a heading of nobody the test knows: " << Utf8(line);
            continue;
        }
        if (!line.starts_with(L"  ") || line.starts_with(L"  (")) continue;
        ++traces;
        EXPECT_TRUE(headed) << "a trace before any heading: " << Utf8(line);
        std::optional<size_t> owner;
        for (size_t i = 0; i < sids.size(); ++i)
            if (line.find(L"HKEY_USERS\\" + sids[i] + L"\\") != std::wstring::npos ||
                Folded(line).find(Folded(folders[i] + L"\\")) != std::wstring::npos)
                owner = i;
        EXPECT_EQ(owner, group) << Utf8(line);
        EXPECT_EQ(line.find(L"HKEY_CURRENT_USER"), std::wstring::npos) << Utf8(line);
    }
    EXPECT_GT(traces, 0u);
}

TEST_F(CliAllUsers, LoggedOnUsersTracesGoInPlaceAndEveryNeighbourStays) {
    // The second user is logged on: the system holds that hive at HKEY_USERS\<SID>.
    const TLoadedHive loggedOn(kOtherSid, Other.HiveFile());
    ASSERT_EQ(loggedOn.Status(), ERROR_SUCCESS);
    const std::wstring otherBase = std::wstring(kOtherSid) + L"\\";
    const std::wstring ownRoot = L"HKEY_USERS\\" + OwnSid, otherRoot = std::wstring(L"HKEY_USERS\\") + kOtherSid;

    // Without --all-users only this user's own HKEY_CURRENT_USER, and no warning for an ordinary user.
    const TCliRun alone = RunCli(L"plan --json" + RecipeArgument());
    EXPECT_EQ(alone.ExitCode, 0u) << alone.Err;
    EXPECT_EQ(alone.ErrText().find(L"PurgexCli: "), std::wstring::npos) << alone.Err;  // the recipe's warnings only
    const TJson aloneJson = alone.Json();
    ASSERT_FALSE(aloneJson.is_discarded()) << alone.Out;
    EXPECT_FALSE(aloneJson.contains("users"));
    for (const TJson& trace : aloneJson["traces"]) {
        EXPECT_FALSE(trace.contains("user")) << trace.dump();
        EXPECT_FALSE(Text(trace["name"]).starts_with(L"HKEY_USERS")) << trace.dump();
    }

    const TCliRun plan = RunCli(L"plan --all-users --json" + RecipeArgument());
    EXPECT_EQ(plan.ExitCode, 0u) << plan.Err;
    EXPECT_EQ(plan.ErrText().find(L"PurgexCli: "), std::wstring::npos) << plan.Err;
    const TJson json = plan.Json();
    ASSERT_FALSE(json.is_discarded()) << plan.Out;
    EXPECT_EQ(TracesOf(json["traces"], Utf8(kOtherSid), "present"), UserTraceIds(otherRoot, OtherAppData));
    EXPECT_EQ(TracesOf(json["traces"], Utf8(OwnSid), "present"), UserTraceIds(ownRoot, OwnAppData));
    // The machine's traces once, under the machine: its halves of the startup
    // and uninstall steps too.
    const std::wstring machine = L"HKEY_LOCAL_MACHINE\\";
    EXPECT_EQ(TracesOf(json["traces"], nullptr, nullptr),
              (std::set<std::wstring>{TraceId("process", L"searcheye se.exe"),
                                      TraceId("run-value", machine + kRunKey, L"SearchEye SE"),
                                      TraceId("uninstall-entry", machine + kUninstallKey + L"\\SearchEye SE"),
                                      TraceId("key", machine + kMachineKey + L"\\SearchEye SE")}));
    EXPECT_EQ(TracesOf(json["traces"], nullptr, "present").size(), 1u);
    for (const std::wstring& sid : {OwnSid, std::wstring(kOtherSid)}) {
        const TJson* user = FindUser(json, sid);
        ASSERT_TRUE(user) << Utf8(sid) << json["users"].dump();
        EXPECT_EQ((*user)["handled"], true);
        EXPECT_EQ((*user)["loggedOn"], true);
    }
    EXPECT_EQ(Text((*FindUser(json, kOtherSid))["profile"]), Other.Folder());
    EXPECT_EQ(json["summary"]["present"], 15);
    EXPECT_EQ(json["summary"]["usersSkipped"], 0);
    ExpectUserEntries(HKEY_USERS, otherBase, false, "plan, the second user");
    ExpectFiles(OtherAppData, false);

    // The text for people: every trace under its user's heading.
    const TCliRun text = RunCli(L"plan --all-users" + RecipeArgument());
    EXPECT_EQ(text.ExitCode, 0u);
    ExpectGroupedByUser(text.OutLines(), {OwnSid, kOtherSid}, {OwnAppData, Other.Folder()});
    EXPECT_EQ(text.OutLines().back(), L"서치아이(SearchEye) SE: 15 traces present, 3 absent, 2 recovery values; "
                                      L"users: 2 looked at");

    const TMachineSnapshot before = TMachineSnapshot::Take();
    const TCliRun remove = RunCli(L"remove --all-users --json" + RecipeArgument());
    const TMachineSnapshot after = TMachineSnapshot::Take();
    EXPECT_EQ(remove.ExitCode, 0u) << remove.Out << remove.Err;
    const TJson removal = remove.Json();
    ASSERT_FALSE(removal.is_discarded()) << remove.Out;
    EXPECT_EQ(TracesOf(removal["traces"], Utf8(kOtherSid), nullptr, "removed"),
              UserTraceIds(otherRoot, OtherAppData));
    EXPECT_EQ(TracesOf(removal["traces"], Utf8(OwnSid), nullptr, "removed"), UserTraceIds(ownRoot, OwnAppData));
    EXPECT_TRUE(removal["summary"]["remaining"].empty()) << removal["summary"].dump();
    EXPECT_EQ(removal["summary"]["removed"], 15);
    EXPECT_EQ(removal["summary"]["restored"], 2);

    // In place: the hive that stays loaded has lost the traces and kept the rest.
    ExpectUserEntries(HKEY_USERS, otherBase, true, "the second user");
    ExpectUserEntries(HKEY_CURRENT_USER, L"", true, "this test's user");
    ExpectFiles(OtherAppData, true);
    ExpectFiles(OwnAppData, true);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, std::wstring(kMachineKey) + L"\\SearchEye SE"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, std::wstring(kMachineKey) + L"\\SearchEye SE 2"));
    // The recovery value, written into each user's own hive.
    EXPECT_EQ(ReadString(HKEY_USERS, otherBase + kRecoveryKey, L"Start Page"), L"about:blank");
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kRecoveryKey, L"Start Page"), L"about:blank");

    // Nothing else of this user's, of the drive or of the machine went.
    std::set<std::wstring> expected;
    for (const std::wstring& appData : {OwnAppData, OtherAppData}) {
        expected.insert(TMachineSnapshot::FileEntry(appData + L"\\SearchEye SE"));
        for (const std::wstring& file : kTargetFiles)
            expected.insert(TMachineSnapshot::FileEntry(appData + L"\\SearchEye SE\\" + file));
    }
    for (const TUserEntry& entry : kUserTraces)
        expected.insert(entry.Value.empty() ? TMachineSnapshot::KeyEntry(HKEY_CURRENT_USER, entry.Key)
                                            : TMachineSnapshot::ValueEntry(HKEY_CURRENT_USER, entry.Key, entry.Value));
    for (const wchar_t* below : {L"", L"\\Toolbar"})
        expected.insert(TMachineSnapshot::KeyEntry(HKEY_CURRENT_USER, std::wstring(L"Software\\SearchEye SE") + below));
    expected.insert(TMachineSnapshot::ValueEntry(HKEY_CURRENT_USER, L"Software\\SearchEye SE\\Toolbar", L"Enabled"));
    for (const TUserEntry& entry : kUserTraces)
        if (entry.Value.empty())
            expected.insert(TMachineSnapshot::ValueEntry(HKEY_CURRENT_USER, entry.Key, L"DisplayName"));
    for (const std::wstring& entry : {TMachineSnapshot::KeyEntry(HKEY_LOCAL_MACHINE, std::wstring(kMachineKey) +
                                                                                      L"\\SearchEye SE"),
                                      TMachineSnapshot::ValueEntry(HKEY_LOCAL_MACHINE,
                                                                   std::wstring(kMachineKey) + L"\\SearchEye SE",
                                                                   L"Name")})
        expected.insert(entry);
    std::set<std::wstring> wrong;
    for (const std::wstring& entry : before.Lost(after))
        if (!expected.count(entry)) wrong.insert(entry);
    EXPECT_TRUE(wrong.empty()) << "deleted, though it should have stayed:" << Utf8(Listed(wrong));
}

TEST_F(CliAllUsers, UserWhoIsNotLoggedOnIsLoadedForTheRunLookedAtAgainWhileLoadedAndUnloaded) {
    const std::wstring otherRoot = std::wstring(L"HKEY_USERS\\") + kOtherSid;

    const TCliRun plan = RunCli(L"plan --all-users --json" + RecipeArgument());
    EXPECT_EQ(plan.ExitCode, 0u) << plan.Err;
    const TJson json = plan.Json();
    ASSERT_FALSE(json.is_discarded()) << plan.Out;
    EXPECT_EQ(TracesOf(json["traces"], Utf8(kOtherSid), "present"), UserTraceIds(otherRoot, OtherAppData));
    const TJson* user = FindUser(json, kOtherSid);
    ASSERT_TRUE(user) << json["users"].dump();
    EXPECT_EQ((*user)["handled"], true);
    EXPECT_EQ((*user)["loggedOn"], false);
    EXPECT_TRUE(TemporaryHiveNames().empty());

    const TCliRun check = RunCli(L"check --all-users" + RecipeArgument());
    EXPECT_EQ(check.ExitCode, 1u);
    EXPECT_EQ(check.OutLines(), std::vector<std::wstring>{L"서치아이(SearchEye) SE: 15 traces present"});

    // One of that user's files is held open; in the user's own profile it is
    // not left to the restart, so it and its folder stay: the look afterwards
    // must find them, with whose they are, and nothing else. It must find the
    // hive's traces gone, which it does only while the hive the run changed is
    // still loaded: once unloaded, this Wine reads the file again as it was, and
    // they would remain too.
    const TRenames pendingBefore = PendingRenames();
    const std::wstring held = OtherAppData + L"\\SearchEye SE\\log.txt";
    TUniqueFile holder(CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);
    const TCliRun remove = RunCli(L"remove --all-users --json" + RecipeArgument());
    EXPECT_EQ(PendingRenames(), pendingBefore) << "a file in a user's profile was left to the restart";
    EXPECT_TRUE(SetPendingRenames(pendingBefore));  // no restart of this prefix is to act on them
    holder.Reset();
    EXPECT_EQ(remove.ExitCode, 1u) << remove.Out << remove.Err;
    const TJson removal = remove.Json();
    ASSERT_FALSE(removal.is_discarded()) << remove.Out;
    std::set<std::wstring> removed = UserTraceIds(otherRoot, OtherAppData);
    removed.erase(TraceId("file", held));
    removed.erase(TraceId("folder", OtherAppData + L"\\SearchEye SE"));
    EXPECT_EQ(TracesOf(removal["traces"], Utf8(kOtherSid), nullptr, "removed"), removed);
    EXPECT_EQ(TracesOf(removal["traces"], Utf8(kOtherSid), nullptr, "failed"),
              (std::set<std::wstring>{TraceId("file", held), TraceId("folder", OtherAppData + L"\\SearchEye SE")}));
    EXPECT_EQ(TracesOf(removal["summary"]["remaining"], Utf8(kOtherSid), "present"),
              (std::set<std::wstring>{TraceId("file", held), TraceId("folder", OtherAppData + L"\\SearchEye SE")}));
    EXPECT_EQ(removal["summary"]["remaining"].size(), 2u) << removal["summary"].dump();
    EXPECT_EQ(removal["summary"]["checked"], true);
    EXPECT_FALSE(FileExists(OtherAppData + L"\\SearchEye SE\\settings.dat"));
    ExpectUserEntries(HKEY_CURRENT_USER, L"", true, "this test's user");
    ExpectFiles(OwnAppData, true);

    // Unloaded: no name of the run's is left, and the file loads again.
    EXPECT_TRUE(TemporaryHiveNames().empty());
    const TLoadedHive again(L"PurgexTests-again", Other.HiveFile());
    EXPECT_EQ(again.Status(), ERROR_SUCCESS);
}

TEST_F(CliAllUsers, DamagedHiveIsSkippedWithTheReasonWhileTheOthersAreHandled) {
    const TTestProfile damaged(kNoHiveSid, L"purgex-user-with-a-damaged-hive");
    ASSERT_TRUE(damaged.Made());
    ASSERT_TRUE(WriteTextFile(damaged.HiveFile(), "not a hive"));

    // The look says so and exits 1: what is that user's may be there.
    for (const std::wstring command : {L"plan --all-users", L"check --all-users"}) {
        const TCliRun run = RunCli(command + RecipeArgument());
        EXPECT_EQ(run.ExitCode, 1u) << Utf8(command);
        EXPECT_NE(run.ErrText().find(std::wstring(L"PurgexCli: user ") + kNoHiveSid + L" skipped"), std::wstring::npos)
            << Utf8(command) << ": " << run.Err;
        EXPECT_NE(run.ErrText().find(L"NTUSER.DAT"), std::wstring::npos) << Utf8(command) << ": " << run.Err;
    }

    const TCliRun remove = RunCli(L"remove --all-users --json" + RecipeArgument());
    EXPECT_EQ(remove.ExitCode, 1u) << remove.Out << remove.Err;
    const TJson json = remove.Json();
    ASSERT_FALSE(json.is_discarded()) << remove.Out;
    const TJson* skipped = FindUser(json, kNoHiveSid);
    ASSERT_TRUE(skipped) << json["users"].dump();
    EXPECT_EQ((*skipped)["handled"], false);
    EXPECT_NE(Text((*skipped)["reason"]).find(damaged.HiveFile()), std::wstring::npos) << skipped->dump();
    EXPECT_TRUE(TracesOf(json["traces"], Utf8(kNoHiveSid), nullptr).empty());
    EXPECT_EQ(json["summary"]["usersSkipped"], 1);
    EXPECT_EQ(json["summary"]["exitCode"], 1);
    // The others' traces went all the same.
    EXPECT_EQ(TracesOf(json["traces"], Utf8(kOtherSid), nullptr, "removed"),
              UserTraceIds(std::wstring(L"HKEY_USERS\\") + kOtherSid, OtherAppData));
    ExpectUserEntries(HKEY_CURRENT_USER, L"", true, "this test's user");
    ExpectFiles(OwnAppData, true);
    ExpectFiles(OtherAppData, true);

    const TCliRun text = RunCli(L"remove --all-users" + RecipeArgument());
    EXPECT_EQ(text.ExitCode, 1u);
    const std::vector<std::wstring> lines = text.OutLines();
    const std::wstring heading = std::wstring(L"== user ") + kNoHiveSid + L", " + damaged.Folder() + L": skipped: ";
    EXPECT_NE(std::find_if(lines.begin(), lines.end(), [&](const std::wstring& line) { return line.starts_with(heading); }),
              lines.end())
        << text.Out;
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(lines[lines.size() - 2].starts_with(std::wstring(L"skipped: user ") + kNoHiveSid)) << text.Out;
    EXPECT_TRUE(lines.back().ends_with(L"users: 2 handled, 1 skipped; a user was skipped: what is theirs may remain "
                                       L"(exit code 1)"))
        << text.Out;
}

TEST_F(CliAllUsers, ProfileWithoutAHiveHasItsDefaultFoldersCleanedAndABackupEntryIsNoUser) {
    // A profile whose NTUSER.DAT is not there, with the target's files in its
    // default roaming folder; and the copy of the second user's entry that the
    // system keeps as "<SID>.bak".
    const TTestProfile noHive(kNoHiveSid, L"purgex-user-without-hive");
    ASSERT_TRUE(noHive.Made());
    const std::wstring noHiveAppData = noHive.Folder() + L"\\AppData\\Roaming";
    ASSERT_TRUE(CreateDirectoryW((noHive.Folder() + L"\\AppData").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(noHiveAppData.c_str(), nullptr));
    ASSERT_TRUE(PlantFiles(noHiveAppData));
    const std::wstring backup = std::wstring(kProfileListKeyPath) + L"\\" + kOtherSid + L".bak";
    ASSERT_TRUE(SetRegistryString(HKEY_LOCAL_MACHINE, backup, L"ProfileImagePath", Other.Folder(), REG_EXPAND_SZ,
                                  KEY_WOW64_64KEY));
    const TScopeExit dropBackup([&] { RegDeleteKeyExW(HKEY_LOCAL_MACHINE, backup.c_str(), KEY_WOW64_64KEY, 0); });

    std::set<std::wstring> noHiveFiles = {TraceId("folder", noHiveAppData + L"\\SearchEye SE")};
    for (const std::wstring& file : kTargetFiles)
        noHiveFiles.insert(TraceId("file", noHiveAppData + L"\\SearchEye SE\\" + file));

    const TCliRun plan = RunCli(L"plan --all-users --json" + RecipeArgument());
    EXPECT_EQ(plan.ExitCode, 0u) << plan.Out << plan.Err;
    EXPECT_TRUE(plan.Err.empty()) << plan.Err;
    const TJson json = plan.Json();
    ASSERT_FALSE(json.is_discarded()) << plan.Out;
    const TJson* user = FindUser(json, kNoHiveSid);
    ASSERT_TRUE(user) << json["users"].dump();
    EXPECT_EQ((*user)["handled"], true);
    EXPECT_EQ((*user)["withoutHive"], true);
    EXPECT_EQ((*user)["loggedOn"], false);
    // Its folders only: no registry of its own to look at.
    EXPECT_EQ(TracesOf(json["traces"], Utf8(kNoHiveSid), nullptr), noHiveFiles);
    EXPECT_EQ(json["users"].size(), 3u) << json["users"].dump();
    for (const TJson& listed : json["users"]) EXPECT_FALSE(Text(listed["sid"]).ends_with(L".bak")) << listed.dump();

    const TCliRun text = RunCli(L"plan --all-users" + RecipeArgument());
    EXPECT_NE(text.OutText().find(std::wstring(L"== user ") + kNoHiveSid + L", " + noHive.Folder() +
                                  L" (without a hive"),
              std::wstring::npos)
        << text.Out;

    const TCliRun remove = RunCli(L"remove --all-users --json" + RecipeArgument());
    EXPECT_EQ(remove.ExitCode, 0u) << remove.Out << remove.Err;
    const TJson removal = remove.Json();
    ASSERT_FALSE(removal.is_discarded()) << remove.Out;
    EXPECT_EQ(TracesOf(removal["traces"], Utf8(kNoHiveSid), nullptr, "removed"), noHiveFiles);
    EXPECT_EQ(removal["summary"]["usersSkipped"], 0);
    EXPECT_TRUE(removal["summary"]["remaining"].empty()) << removal["summary"].dump();
    ExpectFiles(noHiveAppData, true);
    ExpectFiles(OtherAppData, true);
}

// The second user's AppData as a hostile hive writes it; the user's real files
// sit in the default folder all the while.
struct TForgedFolder {
    const char* Name;
    std::wstring Value;
    std::wstring Why;  // what the refusal says of it
};

TEST_F(CliAllUsers, ForgedFolderInAUsersHiveRefusesTheirFolderTracesAndNothingIsDoneThere) {
    const std::wstring nowhere = Other.Folder() + L"\\Nowhere";
    const std::wstring forged = std::wstring(L"C:\\x\r\n  removed    file C:\\y\x1b[2J") + static_cast<wchar_t>(0xD800);
    const TForgedFolder cases[] = {
        {"a share in long form", L"\\\\?\\UNC\\host\\share\\x", L": a network path, not a folder on a local fixed drive"},
        {"a share", L"\\\\host\\share", L": a network path, not a folder on a local fixed drive"},
        {"a device", L"\\\\.\\pipe\\x", L": a device path"},
        {"a folder that does not exist", nowhere, L": no such folder, and it is not the profile's default"},
        {"control characters", forged, L": it holds control characters"},
    };
    std::set<std::wstring> folderTraces = {TraceId("file", L"%APPDATA%\\SearchEye SE\\*.*"),
                                           TraceId("folder", L"%APPDATA%\\SearchEye SE")};
    for (const TForgedFolder& c : cases) {
        ASSERT_TRUE(SaveOtherHive(c.Value)) << c.Name;
        for (const std::wstring command : {L"plan --all-users --json", L"remove --all-users --json"}) {
            const TMachineSnapshot before = TMachineSnapshot::Take();
            const TCliRun run = RunCli(command + RecipeArgument());
            const TMachineSnapshot after = TMachineSnapshot::Take();
            EXPECT_EQ(run.ExitCode, 1u) << c.Name << ", " << Utf8(command) << run.Out << run.Err;
            const TJson json = run.Json();
            ASSERT_FALSE(json.is_discarded()) << run.Out;
            // The folder's traces refused as the recipe writes them, the value
            // named; none of them said to be absent.
            EXPECT_EQ(TracesOf(json["traces"], Utf8(kOtherSid), nullptr, "refused"), folderTraces) << c.Name;
            EXPECT_TRUE(TracesOf(json["traces"], Utf8(kOtherSid), "absent").empty()) << c.Name;
            for (const TJson& trace : json["traces"]) {
                if (trace["user"] != Utf8(kOtherSid) || trace.value("outcome", "") != "refused") continue;
                const std::wstring reason = Text(trace["reason"]);
                EXPECT_TRUE(reason.starts_with(L"%APPDATA% is \"")) << c.Name << ": " << Utf8(reason);
                EXPECT_NE(reason.find(L"\" in the user's hive" + c.Why), std::wstring::npos) << c.Name << ": "
                                                                                              << Utf8(reason);
                if (c.Value != forged) {
                    EXPECT_NE(reason.find(L"\"" + c.Value + L"\""), std::wstring::npos) << Utf8(reason);
                }
            }
            EXPECT_EQ(json["summary"]["refused"], 2) << c.Name;
            // The user's real files and folder stay; only this test's own user's target files went.
            ExpectFiles(OtherAppData, false);
            const std::wstring ownTarget = TMachineSnapshot::FileEntry(OwnAppData + L"\\SearchEye SE");
            for (const std::wstring& entry : before.Lost(after))
                EXPECT_TRUE(entry.starts_with(L"HK") || entry == ownTarget || entry.starts_with(ownTarget + L"\\"))
                    << c.Name << ": " << Utf8(entry);
            EXPECT_FALSE(FileExists(nowhere));
        }
        // The check cannot say the target is gone either.
        const TCliRun check = RunCli(L"check --all-users" + RecipeArgument());
        EXPECT_EQ(check.ExitCode, 1u) << c.Name;
        ASSERT_TRUE(PlantFiles(OwnAppData));
    }
}

// A run that ends inside a user's part, while the hive it loaded for that user
// is loaded, still unloads it. (No step of a user's part waits, so nothing can
// be timed to stop it there: another user's component library, the one wait a
// user's part had, is never run with the machine's rights.) The user's recovery
// value goes below a key whose name is longer than the registry allows, so
// writing it raises and ends that user's part.
TEST_F(CliAllUsers, RunEndedInsideAUsersPartUnloadsTheHiveItLoaded) {
    const std::wstring tooLong(300, L'a');
    ASSERT_TRUE(WriteRecipe(L"[APPTYPE]\r\ntitle=Ended\r\n[HKEY_CURRENT_USER]\r\nSOFTWARE=SearchEye SE\r\n"
                            L"[REGISTRY_RECOVERY]\r\nitem1=HKEY_CURRENT_USER|=|Software\\PurgexTests\\" +
                            tooLong + L"|=|Start Page|=|about:blank\r\n"));
    const TCliRun run = RunCli(L"remove --all-users" + RecipeArgument());
    EXPECT_EQ(run.ExitCode, 1u) << run.Out << run.Err;
    // The run loaded the second user's hive for its part, and that part ended
    // with the failure.
    const std::wstring heading = std::wstring(L"== user ") + kOtherSid + L", " + Other.Folder() +
                                 L" (not logged on: the profile's hive loaded for this run)";
    EXPECT_NE(run.OutText().find(heading), std::wstring::npos) << run.Out;
    const std::vector<std::wstring> lines = run.OutLines();
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::wstring& line) { return line.starts_with(L"run: did not complete: user "); }),
              lines.end())
        << run.Out;
    EXPECT_TRUE(TemporaryHiveNames().empty()) << "the ended run left the hive loaded";
    // Unloaded, the file loads again.
    const TLoadedHive again(L"PurgexTests-again", Other.HiveFile());
    EXPECT_EQ(again.Status(), ERROR_SUCCESS);
}

}  // namespace
}  // namespace purgex::test
