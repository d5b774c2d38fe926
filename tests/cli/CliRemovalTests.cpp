// PurgexCli on a machine where SearchEye SE is installed with its neighbours and
// its program runs: check finds it, plan lists every trace and changes nothing,
// remove takes every trace and keeps every neighbour without any console, and
// afterwards check and plan find nothing. A file held open goes at the restart.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "../fixtures/removal/SearchEyeTraces.h"
#include "CliDriver.h"
#include "MachineSnapshot.h"
#include "TestProcesses.h"

namespace purgex::test {
namespace {

constexpr wchar_t kTitle[] = L"서치아이(SearchEye) SE";

// Knows two roots: whatever is not HKEY_CURRENT_USER is called HKEY_LOCAL_MACHINE. A key under
// HKEY_CLASSES_ROOT would get a wrong name, so PlantedTraces leaves such library keys out before
// it calls this.
std::wstring RootName(HKEY root) {
    return root == HKEY_CURRENT_USER ? L"HKEY_CURRENT_USER" : L"HKEY_LOCAL_MACHINE";
}

// A trace as the program names it: kind, full name and value name, letter case
// folded (the recipe spells "SOFTWARE" where the installer spells "Software").
using TTraceId = std::tuple<std::string, std::wstring, std::wstring>;

TTraceId IdOf(const TJson& trace) {
    // A trace without a "value" yields a null JSON value, which Text turns into an empty text.
    // This matches the default third part that PlantedTraces gives to everything except run
    // values.
    return {trace.value("kind", ""), Folded(Text(trace["name"])), Folded(Text(trace.value("value", TJson())))};
}

// Every trace of SearchEye SE that the built-in recipe names, as the installer
// and the running program leave them.
std::set<TTraceId> PlantedTraces(const TSearchEyeTraces& t) {
    // Built from the fixture's own lists and not from the program's output, so that the comparison
    // with the plan is an independent one. Folding happens in one place, in add, and in the same
    // way as in IdOf.
    std::set<TTraceId> ids;
    auto add = [&](const char* kind, const std::wstring& name, const std::wstring& value = L"") {
        ids.insert({kind, Folded(name), Folded(value)});
    };
    add("process", L"SearchEye SE.exe");
    add("component", t.Folder + L"\\" + kSearchEyeDllName);
    for (const TRegistryTrace& value : t.Values)
        add("run-value", RootName(value.Root) + L"\\" + value.Key, value.Value);
    for (const TRegistryTrace& key : t.Keys)
        add(key.Key.find(L"\\Uninstall\\") != std::wstring::npos ? "uninstall-entry" : "key",
            RootName(key.Root) + L"\\" + key.Key);
    // Of the keys that the library's registration makes, the plan is expected to list those under
    // HKEY_LOCAL_MACHINE. The others are still checked after the removal, where the test goes
    // through the whole of DllKeys.
    for (const TRegistryTrace& key : t.DllKeys)
        if (key.Root == HKEY_LOCAL_MACHINE) add("key", RootName(key.Root) + L"\\" + key.Key);
    for (const std::wstring& file : t.Files) add("file", file);
    add("folder", t.Folder);
    return ids;
}

std::set<TTraceId> TracesIn(const TJson& traces, const char* state) {
    // Being a set, this would hide a trace listed twice. The plan test therefore compares the
    // summary's count as well.
    std::set<TTraceId> ids;
    for (const TJson& trace : traces)
        if (trace.value("state", "") == state) ids.insert(IdOf(trace));
    return ids;
}

std::map<std::string, int> OutcomeCounts(const TJson& traces) {
    std::map<std::string, int> counts;
    // A trace without an outcome is counted as "(none)", so it breaks the comparison with the
    // expected map instead of going unnoticed.
    for (const TJson& trace : traces) ++counts[trace.value("outcome", "(none)")];
    return counts;
}

// Like IdOf, this compares folded names, so the recipe's spelling and the installer's need not
// agree in letter case. The pointer leads into the given JSON and is null when nothing matches.
const TJson* FindTrace(const TJson& traces, const char* kind, const std::wstring& name) {
    for (const TJson& trace : traces)
        if (trace.value("kind", "") == kind && Folded(Text(trace["name"])) == Folded(name)) return &trace;
    return nullptr;
}

// Each test starts from a fresh installation with the target's program running, and ends with
// everything wiped, whatever the run left behind.
class CliOnInstalledTarget : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(RunFixture(L"InstallSearchEye.exe"), 0);
        // Comes after the installation, as it uses the installed folder.
        Program.emplace(T.Folder + L"\\", L"SearchEye SE.exe");
        ASSERT_TRUE(Program->Running());
    }
    void TearDown() override {
        // The program is given up before the wipe, because Windows does not delete the file of a
        // program that still runs.
        Program.reset();
        EXPECT_EQ(RunFixture(L"InstallSearchEye.exe", L"/wipe"), 0);
    }

    // What a run may delete: the traces and everything below them.
    std::set<std::wstring> TraceEntries(const TMachineSnapshot& before) const {
        // Collects the topmost entries and lets the snapshot add what lies below them. The folder
        // thus stands for all its files, and a run value is entered alone so that its neighbours
        // in the same key stay protected.
        std::set<std::wstring> roots;
        for (const auto& list : {T.Keys, T.DllKeys})
            for (const TRegistryTrace& key : list)
                if (key.Root != HKEY_CLASSES_ROOT) roots.insert(TMachineSnapshot::KeyEntry(key.Root, key.Key));
        // Entered as a value, not as its key: the Run key itself belongs to the system and must
        // not count as something a run may delete.
        for (const TRegistryTrace& value : T.Values)
            roots.insert(TMachineSnapshot::ValueEntry(value.Root, value.Key, value.Value));
        roots.insert(TMachineSnapshot::FileEntry(T.Folder));
        return before.Below(roots);
    }

    const TSearchEyeTraces T = SearchEyeTraces();
    std::optional<TSleeper> Program;
};

TEST_F(CliOnInstalledTarget, CheckFindsItAndPlanListsEveryTraceWithoutChangingAnything) {
    const TCliRun check = RunCli(L"check");
    EXPECT_EQ(check.ExitCode, 1u) << check.ErrText();
    EXPECT_EQ(check.OutLines(), std::vector<std::wstring>{std::wstring(kTitle) + L": 18 traces present"});

    // The snapshots enclose the plan run alone. They are compared in both directions: what the
    // first has and the second lacks was deleted, and the reverse was made.
    const TMachineSnapshot before = TMachineSnapshot::Take();
    const TCliRun plan = RunCli(L"plan --json");
    const TMachineSnapshot after = TMachineSnapshot::Take();
    EXPECT_EQ(plan.ExitCode, 0u) << plan.ErrText();
    EXPECT_TRUE(before.Lost(after).empty()) << "plan deleted:" << Listed(before.Lost(after));
    EXPECT_TRUE(after.Lost(before).empty()) << "plan made:" << Listed(after.Lost(before));
    EXPECT_TRUE(Program->Running()) << "plan ended the target's program";

    const TJson json = plan.Json();
    ASSERT_FALSE(json.is_discarded()) << plan.Out;
    EXPECT_EQ(Text(json["recipe"]["title"]), kTitle);
    EXPECT_TRUE(json["recipe"]["file"].is_null());
    const TJson& traces = json["traces"];
    // Equal sets mean that neither a missing trace nor an extra one passes.
    EXPECT_EQ(TracesIn(traces, "present"), PlantedTraces(T));
    // The recipe also names the library as a process, and no such process runs. With the 18
    // present traces that makes 19 in the list, the total that the removal tests' counts add up
    // to.
    EXPECT_EQ(TracesIn(traces, "absent"),
              (std::set<TTraceId>{{"process", Folded(L"searcheye se.dll"), L""}}));
    EXPECT_EQ(json["summary"]["present"], 18);
    EXPECT_EQ(json["summary"]["complete"], true);

    // Grouped by step, in the run's order.
    const std::vector<std::string> order = {"processes", "components", "startup", "uninstall", "registry", "files"};
    // Adds a step just when it differs from the one before. A step that came back later would
    // appear twice, as in processes, files, processes, so this checks the grouping along with the
    // order.
    std::vector<std::string> steps;
    for (const TJson& trace : traces)
        if (steps.empty() || steps.back() != trace["step"]) steps.push_back(trace["step"]);
    EXPECT_EQ(steps, order);

    // What the preview adds: the process's id, a key's tree, a file's attributes.
    const TJson* process = FindTrace(traces, "process", L"SearchEye SE.exe");
    ASSERT_TRUE(process);
    EXPECT_EQ((*process)["processId"], Program->Id());
    const TJson* key = FindTrace(traces, "key", L"HKEY_CURRENT_USER\\Software\\SearchEye SE");
    ASSERT_TRUE(key);
    EXPECT_EQ((*key)["subkeyCount"], 3);  // Components\Toolbar\1
    EXPECT_EQ((*key)["valueCount"], 2);   // DisplayName, and Enabled below
    // The attributes are compared as arrays, so their order counts: hidden comes before system. A
    // file with neither must have an empty array, written TJson::array() because TJson{} would be
    // null.
    for (const auto& [file, attributes] :
         {std::pair{L"update.sys", TJson{"hidden", "system"}}, {L"settings.dat", TJson{"hidden"}},
          {L"no extension", TJson{"system"}}, {L"readme.txt", TJson::array()}}) {
        const TJson* trace = FindTrace(traces, "file", T.Folder + L"\\" + file);
        ASSERT_TRUE(trace) << Utf8(file);
        EXPECT_EQ((*trace)["attributes"], attributes) << Utf8(file);
    }

    // The text for people says the same, one trace a line.
    const TCliRun text = RunCli(L"plan");
    EXPECT_EQ(text.ExitCode, 0u);
    const std::wstring out = text.OutText();
    EXPECT_NE(out.find(L"  present    file " + T.Folder + L"\\update.sys (hidden, system)\r\n"), std::wstring::npos)
        << text.Out;
    EXPECT_NE(out.find(L"  present    process SearchEye SE.exe (process " + std::to_wstring(Program->Id()) + L")"),
              std::wstring::npos)
        << text.Out;
    EXPECT_EQ(text.OutLines().back(), std::wstring(kTitle) + L": 18 traces present, 1 absent");
}

TEST_F(CliOnInstalledTarget, RemoveWithoutAConsoleTakesEveryTraceKeepsTheNeighboursAndSaysSo) {
    const TMachineSnapshot before = TMachineSnapshot::Take();
    const std::set<std::wstring> traces = TraceEntries(before);
    ASSERT_TRUE(before.Has(TMachineSnapshot::FileEntry(T.Folder + L"\\update.sys")));

    // As an agent starts it: no console, the output into a file.
    const std::wstring log = TempFolder() + L"purgexcli-remove.log";
    DeleteFileW(log.c_str());
    const TCliRun remove = RunCli(L"remove --log \"" + log + L"\"", WithoutConsole());
    EXPECT_EQ(remove.ExitCode, 0u) << remove.Out << remove.Err;
    EXPECT_TRUE(remove.Err.empty()) << remove.Err;
    // The log: the run's heading, then the report as printed.
    std::string logged;
    EXPECT_TRUE(ReadFileBytes(log, logged));
    const size_t headingEnd = logged.find("\r\n");
    ASSERT_NE(headingEnd, std::string::npos) << logged;
    EXPECT_TRUE(logged.starts_with("=== ")) << logged;
    EXPECT_EQ(logged.substr(headingEnd + 2), remove.Out);
    DeleteFileW(log.c_str());

    const TMachineSnapshot after = TMachineSnapshot::Take();
    std::set<std::wstring> wrong;
    for (const std::wstring& entry : before.Lost(after))
        if (!traces.count(entry)) wrong.insert(entry);
    EXPECT_TRUE(wrong.empty()) << "deleted, though it should have stayed:" << Listed(wrong);
    for (const std::wstring& entry : traces) EXPECT_FALSE(after.Has(entry)) << Utf8(entry);
    for (const TRegistryTrace& key : T.DllKeys) EXPECT_FALSE(RegistryTraceExists(key)) << Utf8(key.Key);
    for (const auto& list : {T.NeighbourKeys, T.NeighbourValues})
        for (const TRegistryTrace& trace : list) EXPECT_TRUE(RegistryTraceExists(trace)) << Utf8(trace.Key);
    for (const std::wstring& file : T.NeighbourFiles) EXPECT_TRUE(FileExists(file)) << Utf8(file);
    EXPECT_TRUE(Program->Ended());

    // One line per trace with its outcome, then how it ended.
    const std::vector<std::wstring> lines = remove.OutLines();
    ASSERT_GE(lines.size(), 3u) << remove.Out;
    EXPECT_NE(remove.OutText().find(L"  removed    file " + T.Folder + L"\\update.sys (hidden, system)\r\n"),
              std::wstring::npos)
        << remove.Out;
    EXPECT_NE(remove.OutText().find(L"  absent     process searcheye se.dll\r\n"), std::wstring::npos) << remove.Out;
    ASSERT_GE(lines.size(), 4u) << remove.Out;
    EXPECT_EQ(lines[lines.size() - 4], L"run: complete");
    EXPECT_EQ(lines[lines.size() - 3], L"afterwards: nothing of the target remains");
    // Kept by default where only the administrators write.
    EXPECT_TRUE(lines[lines.size() - 2].starts_with(L"backup: C:\\ProgramData\\Purgex\\Backups\\2")) << remove.Out;
    // The library's own unregistration takes its browser helper object key before
    // the registry step comes to it.
    EXPECT_NE(remove.OutText().find(L"  absent     key HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\"
                                    L"CurrentVersion\\Explorer\\Browser Helper Objects\\" +
                                    std::wstring(kSearchEyeClsid) + L"\r\n"),
              std::wstring::npos);
    EXPECT_EQ(lines.back(), std::wstring(kTitle) + L": 17 removed, 2 absent, 0 failed, 0 refused, 0 scheduled; "
                                                   L"nothing remains (exit code 0)")
        << remove.Out;

    const TCliRun check = RunCli(L"check");
    EXPECT_EQ(check.ExitCode, 0u);
    EXPECT_EQ(check.OutLines(), std::vector<std::wstring>{std::wstring(kTitle) + L": 0 traces present"});
    const TJson plan = RunCli(L"plan --json").Json();
    ASSERT_FALSE(plan.is_discarded());
    EXPECT_TRUE(TracesIn(plan["traces"], "present").empty());
    EXPECT_TRUE(TracesIn(plan["traces"], "absent").count({"folder", Folded(T.Folder), L""}));
    EXPECT_EQ(plan["summary"]["present"], 0);

    // Again, with nothing left: every trace absent, and still 0.
    const TCliRun again = RunCli(L"remove --json");
    EXPECT_EQ(again.ExitCode, 0u);
    const TJson json = again.Json();
    ASSERT_FALSE(json.is_discarded()) << again.Out;
    EXPECT_EQ(OutcomeCounts(json["traces"]), (std::map<std::string, int>{{"absent", 14}}));
    EXPECT_EQ(json["summary"]["exitCode"], 0);
}

// The machine's Run value, Uninstall entry and keys as a 64-bit installer writes
// them, in the 64-bit view only and again in both views: check finds them, plan
// lists each with its view, remove takes them from every view and keeps the
// neighbours of both, and check then finds nothing.
TEST_F(CliOnInstalledTarget, MachineTracesInTheSixtyFourBitViewAndInBothGoAndTheirNeighboursStay) {
    Program.reset();
    const std::wstring lm = L"HKEY_LOCAL_MACHINE\\";
    // The machine's traces of the registry steps, by kind and name.
    std::set<TTraceId> machine;
    for (const TRegistryTrace& value : T.Values)
        if (value.Root == HKEY_LOCAL_MACHINE) machine.insert({"run-value", Folded(lm + value.Key), Folded(value.Value)});
    for (const auto& list : {T.Keys, T.DllKeys})
        for (const TRegistryTrace& key : list)
            if (key.Root == HKEY_LOCAL_MACHINE)
                machine.insert({key.Key.find(L"\\Uninstall\\") != std::wstring::npos ? "uninstall-entry" : "key",
                                Folded(lm + key.Key), L""});
    ASSERT_EQ(machine.size(), 4u);

    struct TCase {
        const wchar_t* Option;
        std::set<int> Views;  // where the installer put the machine's traces
    };
    for (const TCase& c : {TCase{L"/64", {64}}, TCase{L"/both", {32, 64}}}) {
        SCOPED_TRACE(Utf8(c.Option));
        ASSERT_EQ(RunFixture(L"InstallSearchEye.exe", c.Option), 0);

        const TCliRun plan = RunCli(L"plan --json");
        const TJson json = plan.Json();
        ASSERT_FALSE(json.is_discarded()) << plan.Out;
        std::map<TTraceId, std::set<int>> views;
        for (const TJson& trace : json["traces"])
            if (machine.count(IdOf(trace)) && trace["state"] == "present") {
                ASSERT_TRUE(trace.contains("view")) << trace.dump();
                views[IdOf(trace)].insert(trace["view"].get<int>());
            }
        for (const TTraceId& id : machine) EXPECT_EQ(views[id], c.Views) << Utf8(std::get<1>(id));
        const int present = json["summary"]["present"].get<int>();
        const TCliRun check = RunCli(L"check");
        EXPECT_EQ(check.ExitCode, 1u);
        EXPECT_EQ(check.OutLines(),
                  std::vector<std::wstring>{std::wstring(kTitle) + L": " + std::to_wstring(present) + L" traces present"});
        const std::wstring text = Folded(RunCli(L"plan").OutText());
        EXPECT_NE(text.find(Folded(L"  present    run-value " + lm + T.Values[1].Key + L" [SearchEye SE] (64-bit view)")),
                  std::wstring::npos)
            << Utf8(text);

        const TMachineSnapshot before = TMachineSnapshot::Take();
        std::set<std::wstring> roots;
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
            for (const auto& list : {T.Keys, T.DllKeys})
                for (const TRegistryTrace& key : list)
                    if (key.Root != HKEY_CLASSES_ROOT) roots.insert(TMachineSnapshot::KeyEntry(key.Root, key.Key, view));
            for (const TRegistryTrace& value : T.Values)
                roots.insert(TMachineSnapshot::ValueEntry(value.Root, value.Key, value.Value, view));
        }
        roots.insert(TMachineSnapshot::FileEntry(T.Folder));
        const std::set<std::wstring> traces = before.Below(roots);

        const TCliRun remove = RunCli(L"remove --json");
        EXPECT_EQ(remove.ExitCode, 0u) << remove.Out << remove.Err;
        const TJson removed = remove.Json();
        ASSERT_FALSE(removed.is_discarded()) << remove.Out;
        EXPECT_TRUE(removed["summary"]["remaining"].empty()) << removed["summary"].dump();

        const TMachineSnapshot after = TMachineSnapshot::Take();
        std::set<std::wstring> wrong;
        for (const std::wstring& entry : before.Lost(after))
            if (!traces.count(entry)) wrong.insert(entry);
        EXPECT_TRUE(wrong.empty()) << "deleted, though it should have stayed:" << Listed(wrong);
        for (const std::wstring& entry : traces) EXPECT_FALSE(after.Has(entry)) << Utf8(entry);
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
            for (const auto& list : {T.NeighbourKeys, T.NeighbourValues})
                for (const TRegistryTrace& trace : list) {
                    if (trace.Root != HKEY_LOCAL_MACHINE) continue;
                    EXPECT_TRUE(RegistryTraceExists(trace, view)) << Utf8(trace.Key);
                }

        const TCliRun again = RunCli(L"check");
        EXPECT_EQ(again.ExitCode, 0u) << again.Out;
    }
}

TEST_F(CliOnInstalledTarget, FileHeldOpenIsScheduledWithItsFolderAndRemoveAsksForTheRestart) {
    const TRenames pendingBefore = PendingRenames();
    const std::wstring held = T.Folder + L"\\readme.txt";
    TUniqueFile holder(CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);

    const TCliRun remove = RunCli(L"remove --json");
    EXPECT_EQ(remove.ExitCode, 3010u) << remove.Out << remove.Err;
    const TRenames pending = PendingRenames();
    EXPECT_TRUE(SetPendingRenames(pendingBefore));  // no restart of this prefix is to act on them
    holder.Reset();

    const TJson json = remove.Json();
    ASSERT_FALSE(json.is_discarded()) << remove.Out;
    const TJson& traces = json["traces"];
    for (const auto& [kind, path] : {std::pair{"file", held}, {"folder", T.Folder}}) {
        const TJson* trace = FindTrace(traces, kind, path);
        ASSERT_TRUE(trace) << Utf8(path);
        EXPECT_EQ((*trace)["outcome"], "scheduled") << Utf8(path);
    }
    EXPECT_EQ(OutcomeCounts(traces), (std::map<std::string, int>{{"removed", 15}, {"absent", 2}, {"scheduled", 2}}));
    const TJson& remaining = json["summary"]["remaining"];
    ASSERT_EQ(remaining.size(), 2u) << remaining.dump();
    for (const TJson& trace : remaining) EXPECT_EQ(trace["scheduled"], true) << trace.dump();
    EXPECT_EQ(json["summary"]["exitCode"], 3010);

    // Each to be deleted (nothing to become), the file before its folder.
    auto at = [&](const std::wstring& path) {
        for (size_t i = 0; i < pending.size(); ++i)
            if (Folded(pending[i].first) == Folded(L"\\??\\" + path) && pending[i].second.empty()) return i;
        return pending.size();
    };
    std::wstring listed;
    for (const auto& [from, to] : pending) listed += L"\n  " + from + L" -> " + to;
    EXPECT_LT(at(held), pending.size()) << listed;
    EXPECT_LT(at(T.Folder), pending.size()) << listed;
    EXPECT_LT(at(held), at(T.Folder)) << listed;
    EXPECT_EQ(pending.size(), pendingBefore.size() + 2) << listed;
}

// The restart still to come: a look says that what is present goes then, and a
// second removal before it schedules nothing twice.
TEST_F(CliOnInstalledTarget, AfterARestartIsAskedForCheckSaysWhatGoesThenAndRemoveSchedulesNothingTwice) {
    const TRenames pendingBefore = PendingRenames();
    const std::wstring held = T.Folder + L"\\readme.txt";
    TUniqueFile holder(CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);
    const TCliRun first = RunCli(L"remove");
    EXPECT_EQ(first.ExitCode, 3010u) << first.Out << first.Err;
    const TRenames scheduled = PendingRenames();

    const TCliRun check = RunCli(L"check");
    EXPECT_EQ(check.ExitCode, 1u) << check.Out << check.Err;
    EXPECT_EQ(check.OutLines(), std::vector<std::wstring>{std::wstring(kTitle) +
                                                          L": 2 traces present, all removed at the next restart"});
    const TCliRun plan = RunCli(L"plan --json");
    const TJson planJson = plan.Json();
    ASSERT_FALSE(planJson.is_discarded()) << plan.Out;
    std::set<TTraceId> marked;
    for (const TJson& trace : planJson["traces"])
        if (trace.value("scheduled", false)) marked.insert(IdOf(trace));
    EXPECT_EQ(marked, (std::set<TTraceId>{{"file", Folded(held), L""}, {"folder", Folded(T.Folder), L""}}));

    const TCliRun second = RunCli(L"remove --json");
    const TRenames pending = PendingRenames();
    EXPECT_TRUE(SetPendingRenames(pendingBefore));  // no restart of this prefix is to act on them
    holder.Reset();
    EXPECT_EQ(second.ExitCode, 3010u) << second.Out << second.Err;
    const TJson json = second.Json();
    ASSERT_FALSE(json.is_discarded()) << second.Out;
    for (const auto& [kind, path] : {std::pair{"file", held}, {"folder", T.Folder}}) {
        const TJson* trace = FindTrace(json["traces"], kind, path);
        ASSERT_TRUE(trace) << Utf8(path);
        EXPECT_EQ((*trace)["outcome"], "scheduled") << Utf8(path);
    }
    EXPECT_EQ(pending, scheduled);
}

// What the list holds already counts only where the restart would delete the
// path by it: a rename of the file, a path that only begins like the file's,
// and a deletion of the folder before its file's do not; a deletion of the
// folder in another letter case comes last and counts.
TEST_F(CliOnInstalledTarget, OnlyADeletionOfTheSamePathInTheRestartsOrderCountsAsScheduledAlready) {
    const TRenames pendingBefore = PendingRenames();
    const std::wstring held = T.Folder + L"\\readme.txt";
    struct TCase {
        const char* Name;
        TRenames Planted;
        TRenames Added;  // what the removal is to add after the planted entries
    };
    auto system = [](const std::wstring& path) { return L"\\??\\" + path; };
    std::wstring upperFolder = T.Folder;
    CharUpperBuffW(upperFolder.data(), static_cast<DWORD>(upperFolder.size()));
    const std::vector<TCase> cases = {
        {"rename and look-alike",
         {{system(held), system(T.Folder + L"\\moved.txt")}, {system(held + L".old"), L""}},
         {{system(held), L""}, {system(T.Folder), L""}}},
        {"folder before its file", {{system(T.Folder), L""}}, {{system(held), L""}, {system(T.Folder), L""}}},
        {"file then folder in capitals", {{system(held), L""}, {system(upperFolder), L""}}, {}},
    };
    for (const TCase& c : cases) {
        // SetUp installed the target for the first case; each further one needs it again.
        if (&c != &cases.front()) {
            ASSERT_EQ(RunFixture(L"InstallSearchEye.exe"), 0) << c.Name;
        }
        TRenames planted = pendingBefore;
        planted.insert(planted.end(), c.Planted.begin(), c.Planted.end());
        ASSERT_TRUE(SetPendingRenames(planted)) << c.Name;
        TUniqueFile holder(CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(holder) << c.Name;
        const TCliRun remove = RunCli(L"remove");
        const TRenames pending = PendingRenames();
        EXPECT_TRUE(SetPendingRenames(pendingBefore));
        holder.Reset();
        EXPECT_EQ(remove.ExitCode, 3010u) << c.Name << remove.Out << remove.Err;
        TRenames expected = planted;
        expected.insert(expected.end(), c.Added.begin(), c.Added.end());
        ASSERT_EQ(pending.size(), expected.size()) << c.Name;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(Folded(pending[i].first), Folded(expected[i].first)) << c.Name << " entry " << i;
            EXPECT_EQ(pending[i].second, expected[i].second) << c.Name << " entry " << i;
        }
    }
}

// --quiet leaves the summary line alone on the standard output; the log keeps
// the whole report.
TEST_F(CliOnInstalledTarget, QuietPrintsOnlyTheSummaryLineAndTheLogKeepsTheWholeReport) {
    const TCliRun plan = RunCli(L"plan");
    const TCliRun quietPlan = RunCli(L"plan --quiet");
    EXPECT_EQ(quietPlan.ExitCode, plan.ExitCode);
    ASSERT_GT(plan.OutLines().size(), 3u) << plan.Out;
    EXPECT_EQ(quietPlan.OutLines(), std::vector<std::wstring>{plan.OutLines().back()}) << quietPlan.Out;

    const std::wstring log = L"C:\\ProgramData\\Purgex-quiet\\remove.log";
    const TCliRun remove = RunCli(L"remove --quiet --log \"" + log + L"\"");
    EXPECT_EQ(remove.ExitCode, 0u) << remove.Out << remove.Err;
    const std::vector<std::wstring> logLines = ReadUtf8Lines(log);
    ASSERT_GT(logLines.size(), 20u);
    EXPECT_EQ(remove.OutLines(), std::vector<std::wstring>{logLines.back()}) << remove.Out;
    EXPECT_TRUE(logLines.back().starts_with(std::wstring(kTitle) + L": ")) << Utf8(logLines.back());
    EXPECT_TRUE(DeleteFileW(log.c_str()));
    EXPECT_TRUE(RemoveDirectoryW(L"C:\\ProgramData\\Purgex-quiet"));
}

}  // namespace
}  // namespace purgex::test
