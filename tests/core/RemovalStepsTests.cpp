// The eight steps against a recording machine: which operations each calls with
// which texts for a recipe, where placeholders are expanded and where not, how
// each walk ends, and the outcome of every trace.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <tuple>

#include "RecordingSystem.h"
#include "core/RemovalRun.h"

namespace purgex::test {
namespace {

// Runs one step in the given mode, announced as the driver announces it; the
// step's calls and traces are then in `system` and `host`.
void RunStep(TStepFunction step, TRecordingHost& host, TRecordingSystem& system, TRunMode mode = TRunMode::Remove,
         TTraceScope scope = TTraceScope::Everything) {
    TStepContext context{host, system, mode, scope};
    host.Log.clear();
    for (const TStepInfo& row : kRemovalSteps)
        if (row.Run == step) host.AnnounceStep(row.Step, 0);
    step(context);
}

// The calls that are not placeholder expansions, which most tests look past.
Lines Actions(const TRecordingSystem& system) {
    Lines actions;
    // The blank after "expand" is part of the test, and the calls that remain keep their order, so
    // results can be compared as sequences.
    for (const std::wstring& call : system.Calls)
        if (!call.starts_with(L"expand ")) actions.push_back(call);
    return actions;
}

// The empty item1 under [SERVICE] leaves that step without a service. In the last two lines of
// [HKEY_LOCAL_MACHINE] the name already ends in the value, so the value is taken off the name
// before it is used as the key to delete: "...\ARPCache\SearchEye SE=SearchEye SE" means
// ARPCache\SearchEye SE, not a second SearchEye SE below it.
constexpr wchar_t kBuiltIn[] =
    L"[APPTYPE]\ncategory=검색도우미\ntitle=서치아이(SearchEye) SE\n[PROCESS]\nitem1=searcheye se.exe\n"
    L"item2=searcheye se.dll\n[SERVICE]\nitem1=\n[BHO]\nitem1=%PROGRAM_FILES%\\SearchEye SE\\searcheye se.dll\n"
    L"[STARTRUN]\nSearchEye SE=%PROGRAM_FILES%\\SearchEye SE\\SearchEye SE.exe\n[UNINSTALL]\nitem1=SearchEye SE\n"
    L"[HKEY_CURRENT_USER]\nSOFTWARE=SearchEye SE\n"
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Ext\\Settings={774A35E7-384B-4B70-A612-78B85018A812}\n"
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Ext\\Stats={774A35E7-384B-4B70-A612-78B85018A812}\n"
    L"[HKEY_LOCAL_MACHINE]\nSOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper "
    L"Objects\\{774A35E7-384B-4B70-A612-78B85018A812}={774A35E7-384B-4B70-A612-78B85018A812}\n"
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Management\\ARPCache\\SearchEye SE=SearchEye SE\n"
    L"[REGISTRY_NAME]\n[FILE]\nitem1=%PROGRAM_FILES%\\SearchEye SE\\*.*\nitem3=\n[PATH]\n"
    L"item1=%PROGRAM_FILES%\\SearchEye SE";

// Both roots end in a backslash, so that a key path can be appended directly. Of the paths below
// only kCv does too; after kRun and kUninstall the separator has to be written where they are
// used.
const std::wstring kCu = L"HKEY_CURRENT_USER\\", kLm = L"HKEY_LOCAL_MACHINE\\";
const std::wstring kRun = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::wstring kUninstall = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const std::wstring kClsid = L"{774A35E7-384B-4B70-A612-78B85018A812}";
const std::wstring kCv = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\";

// SearchEye SE as the built-in recipe knows it, with neighbours that look like it.
TRecordingSystem PlantedMachine() {
    TRecordingSystem machine;
    // The recipe's text "searcheye se.exe" is in process 7's name whatever the case, but not in
    // process 9's, where a blank and "Updater" follow "SE" instead of the dot.
    machine.Processes = {{4, L"explorer.exe"}, {7, L"SearchEye SE.exe"}, {9, L"SearchEye SE Updater.exe"}};
    // The recording machine expands %PROGRAM_FILES% to C:\PF, so everything planted for that
    // placeholder is stored under the expanded path.
    machine.Components[L"C:\\PF\\SearchEye SE\\searcheye se.dll"] = TComServerCheck::ComServer;
    for (const std::wstring& root : {kCu, kLm}) {
        // Values are stored as "key|value name". The neighbour below begins with the same name, so
        // it would be lost if names were compared by their beginning.
        machine.Values[root + kRun + L"|SearchEye SE"] = L"x";
        machine.Values[root + kRun + L"|SearchEye SE Updater"] = L"x";
        for (const wchar_t* key : {L"Software", L"Software\\Microsoft", L"Software\\Microsoft\\Windows",
                                   L"Software\\Microsoft\\Windows\\CurrentVersion"})
            machine.Keys.insert(root + key);
        machine.Keys.insert(root + kUninstall);
        machine.Keys.insert(root + kUninstall + L"\\SearchEye SE");
        // A subkey of the entry to be removed, which has to go with its tree, whereas "SearchEye
        // SE 2" is a sibling that only shares the beginning of the name.
        machine.Keys.insert(root + kUninstall + L"\\SearchEye SE\\Deep");
        machine.Keys.insert(root + kUninstall + L"\\SearchEye SE 2");
    }
    // A\B is planted without a key for A itself, which makes it the one stored key below SearchEye
    // SE; the preview test relies on that for its subkey count of 1. SOFTWARE\SearchEye is a
    // neighbour whose name is the beginning of the removed key's.
    for (const std::wstring& key :
         {kCu + L"SOFTWARE", kCu + L"SOFTWARE\\SearchEye SE", kCu + L"SOFTWARE\\SearchEye SE\\A\\B",
          kCu + L"SOFTWARE\\SearchEye", kCu + kCv + L"Ext\\Settings", kCu + kCv + L"Ext\\Settings\\" + kClsid,
          kCu + kCv + L"Ext\\Stats", kCu + kCv + L"Ext\\Stats\\" + kClsid, kLm + kCv + L"Explorer\\Browser Helper Objects",
          kLm + kCv + L"Explorer\\Browser Helper Objects\\" + kClsid, kLm + kCv + L"App Management\\ARPCache",
          kLm + kCv + L"App Management\\ARPCache\\SearchEye SE"})
        machine.Keys.insert(key);
    machine.Folders[L"C:\\PF\\SearchEye SE"] = {L"SearchEye SE.exe", L"searcheye se.dll", L"readme.txt"};
    // The path of this folder begins with the whole path of the one removed, so a comparison by
    // prefix would take keep.txt along.
    machine.Folders[L"C:\\PF\\SearchEye SE Tools"] = {L"keep.txt"};
    return machine;
}

// Runs all steps that the start button switches on, in one pass over one machine, so each step
// sees what the earlier ones left. The folder, for instance, can only go because the file step has
// emptied it.
TEST(Steps, BuiltInRecipeRemovesEveryTraceAndKeepsEveryNeighbour) {
    TRecordingHost host(kBuiltIn);
    TRecordingSystem system = PlantedMachine();
    TStepContext context{host, system};
    EXPECT_TRUE(RunRemovalSteps(context, kStartButtonSwitches));
    // The recovery step announces itself although the recipe has no section for it, so a step's
    // message does not depend on its having entries. Under these switches no message of the
    // services step is expected.
    EXPECT_EQ(host.Log, (Lines{kRunStartMessage, kStepMessageProcesses, kStepMessageBrowserHelperObjects,
                               kStepMessageStartupEntries, kStepMessageUninstallEntries, kStepMessageRegistryKeys,
                               kStepMessageFiles, kStepMessageFolders, kStepMessageRegistryRecovery,
                               kRunCompleteMessage}));
    // Traces come in the order of the steps, then of the recipe's entries, then of the roots or of
    // the files found. The pattern *.* gives one trace per file and none for the pattern itself.
    // No process name contains "searcheye se.dll", so that entry is reported as absent.
    EXPECT_EQ(host.TraceLines(),
              (Lines{
                  L"process SearchEye SE.exe present removed",
                  L"process searcheye se.dll absent",
                  L"component C:\\PF\\SearchEye SE\\searcheye se.dll present removed",
                  L"run-value " + kCu + kRun + L" [SearchEye SE] present removed",
                  L"run-value " + kLm + kRun + L" [SearchEye SE] present removed",
                  L"uninstall-entry " + kCu + kUninstall + L"\\SearchEye SE present removed",
                  L"uninstall-entry " + kLm + kUninstall + L"\\SearchEye SE present removed",
                  L"key " + kCu + L"SOFTWARE\\SearchEye SE present removed",
                  L"key " + kCu + kCv + L"Ext\\Settings\\" + kClsid + L" present removed",
                  L"key " + kCu + kCv + L"Ext\\Stats\\" + kClsid + L" present removed",
                  L"key " + kLm + kCv + L"Explorer\\Browser Helper Objects\\" + kClsid + L" present removed",
                  L"key " + kLm + kCv + L"App Management\\ARPCache\\SearchEye SE present removed",
                  L"file C:\\PF\\SearchEye SE\\SearchEye SE.exe present removed",
                  L"file C:\\PF\\SearchEye SE\\searcheye se.dll present removed",
                  L"file C:\\PF\\SearchEye SE\\readme.txt present removed",
                  L"folder C:\\PF\\SearchEye SE present removed",
              }));
    // The neighbours.
    EXPECT_EQ(system.Processes.size(), 2u);
    for (const std::wstring& root : {kCu, kLm}) {
        EXPECT_TRUE(system.Values.count(root + kRun + L"|SearchEye SE Updater"));
        EXPECT_TRUE(system.Keys.count(root + kUninstall + L"\\SearchEye SE 2"));
    }
    EXPECT_TRUE(system.Keys.count(kCu + L"SOFTWARE\\SearchEye"));
    // The subkey has no entry of its own in the recipe and no trace of its own; it goes as part of
    // the tree of SOFTWARE\SearchEye SE.
    EXPECT_FALSE(system.Keys.count(kCu + L"SOFTWARE\\SearchEye SE\\A\\B"));
    // This asks with count because operator[] would add the folder as an empty entry by being
    // asked for it.
    EXPECT_EQ(system.Folders.count(L"C:\\PF\\SearchEye SE"), 0u);
    EXPECT_EQ(system.Folders[L"C:\\PF\\SearchEye SE Tools"], Lines{L"keep.txt"});
}

// The preview walks the same recipe on the same machine as the removal test, so its traces can be
// set against that test's: the same sixteen, each without an outcome.
TEST(Steps, PreviewReportsWhatIsThereAndChangesNothing) {
    TRecordingHost host(kBuiltIn);
    TRecordingSystem system = PlantedMachine();
    // A full copy taken before the run. Comparing keys, values and folders with it catches a
    // change even if the machine had recorded no call for it.
    const TRecordingSystem before = system;
    TStepContext context{host, system, TRunMode::Preview};
    TStepSwitches all;
    // Here every step is switched on, beyond what the start button runs, so that no step is left
    // out of the check that a preview changes nothing.
    all.fill(true);
    EXPECT_TRUE(RunRemovalSteps(context, all));
    // Looking is allowed, changing is not: "list" covers both the process snapshot and the folder
    // listings, "query" the lookups that stand in for deletions.
    for (const std::wstring& call : system.Calls)
        EXPECT_TRUE(call.starts_with(L"expand ") || call.starts_with(L"list") || call.starts_with(L"query"))
            << "a preview changed something: " << call;
    EXPECT_EQ(system.Keys, before.Keys);
    EXPECT_EQ(system.Values, before.Values);
    EXPECT_EQ(system.Folders, before.Folders);
    size_t present = 0;
    for (const TTrace& trace : host.Traces) {
        EXPECT_EQ(trace.Outcome, TTraceOutcome::None);
        // Present counts as 1 or 0, so the sum is the number of traces that were found on the
        // machine.
        present += trace.Present;
    }
    // Every trace of the removal's, and the absent library process.
    EXPECT_EQ(present, 15u);
    EXPECT_EQ(host.Traces.size(), 16u);
    // A key is counted with its tree.
    auto found = std::find_if(host.Traces.begin(), host.Traces.end(), [&](const TTrace& trace) {
        return trace.Name == kCu + L"SOFTWARE\\SearchEye SE";
    });
    // This has to be an ASSERT, since the lines below read through the iterator and the end
    // iterator must not be dereferenced.
    ASSERT_NE(found, host.Traces.end());
    EXPECT_EQ(found->SubkeyCount, 1u);
    // A process id belongs to process traces; a key's trace leaves it unset.
    EXPECT_EQ(found->ProcessId, std::nullopt);
}

TEST(Steps, ProcessesEveryMatchAsWrittenEndedAndLookedForAgain) {
    TRecordingHost host(
        L"[PROCESS]\na=notepad\nb=NOTEPAD\nc=%TEMP% tool\nd=otepad.e\ne=\nf=notepad\n");
    TRecordingSystem system;
    system.Processes = {{1, L"cmd.exe"}, {2, L"NOTEPAD.EXE"}, {3, L"notepad.exe"}, {5, L"%TEMP% tool.exe"},
                        {6, L"Notepad.exe"}};
    system.Unkillable = {6};
    RunStep(KillProcesses, host, system);
    EXPECT_EQ(host.Log, Lines{kStepMessageProcesses});
    // Every process the text is in, a placeholder matched as written, then a
    // pause for a watchdog and a fresh look; a process that refused is not asked again, by this entry or
    // the next; an entry that finds nothing needs no fresh look; the walk ends
    // at the empty value.
    EXPECT_EQ(system.Calls, (Lines{L"list processes", L"end NOTEPAD.EXE 2", L"end notepad.exe 3",
                                   L"end Notepad.exe 6", L"pause 500", L"list processes", L"end %TEMP% tool.exe 5",
                                   L"pause 500", L"list processes"}));
    EXPECT_EQ(host.TraceLines(), (Lines{L"process NOTEPAD.EXE present removed", L"process notepad.exe present removed",
                                        L"process Notepad.exe present failed (Access denied)",
                                        L"process NOTEPAD absent", L"process %TEMP% tool.exe present removed",
                                        L"process otepad.e absent"}));
    EXPECT_EQ(host.Traces[1].ProcessId, 3u);
    EXPECT_EQ(system.Processes, (std::vector<TProcessEntry>{{1, L"cmd.exe"}, {6, L"Notepad.exe"}}));

    // Only a refusal: nothing can have come back, so no pause and no look again.
    TRecordingHost refused(L"[PROCESS]\na=tool\n");
    TRecordingSystem stubborn;
    stubborn.Processes = {{8, L"tool.exe"}};
    stubborn.Unkillable = {8};
    RunStep(KillProcesses, refused, stubborn);
    EXPECT_EQ(stubborn.Calls, (Lines{L"list processes", L"end tool.exe 8"}));
    EXPECT_EQ(refused.TraceLines(), Lines{L"process tool.exe present failed (Access denied)"});

    // A preview shows every match once, with its id, over one look.
    TRecordingHost preview(L"[PROCESS]\na=notepad\nb=NOTEPAD.EXE\nc=tool\n");
    TRecordingSystem looked;
    looked.Processes = {{2, L"NOTEPAD.EXE"}, {3, L"notepad.exe"}};
    RunStep(KillProcesses, preview, looked, TRunMode::Preview);
    EXPECT_EQ(looked.Calls, Lines{L"list processes"});
    EXPECT_EQ(preview.TraceLines(), (Lines{L"process NOTEPAD.EXE present", L"process notepad.exe present",
                                           L"process NOTEPAD.EXE absent", L"process tool absent"}));
}

TEST(Steps, ProcessesThatRestartEachOtherEndedWithinFiveRoundsOrReported) {
    struct Case {
        const char* Name;
        int Restarts;
        size_t Ended;
        bool Survivor;
    };
    // A pair that restarts its partner twice is gone after the third round; one
    // that never stops comes back after every one of the five.
    const Case cases[] = {{"bounded pair", 2, 6, false}, {"endless pair", 1000, 10, true}};
    for (const Case& c : cases) {
        TRecordingHost host(L"[PROCESS]\na=pxpair\n");
        TRecordingSystem system;
        system.Processes = {{7, L"pxpair a.exe"}, {8, L"pxpair b.exe"}, {9, L"other.exe"}};
        system.Restarts = {{L"pxpair a.exe", c.Restarts}, {L"pxpair b.exe", c.Restarts}};
        RunStep(KillProcesses, host, system);
        Lines expected;
        for (size_t i = 0; i < c.Ended; ++i)
            expected.push_back(std::wstring(L"process pxpair ") + (i % 2 ? L"b" : L"a") + L".exe present removed");
        if (c.Survivor)
            for (const wchar_t* name : {L"a", L"b"})
                expected.push_back(std::wstring(L"process pxpair ") + name +
                                   L".exe present failed (still running after 5 rounds of ending every matching "
                                   L"process (restarted each time?))");
        EXPECT_EQ(host.TraceLines(), expected) << c.Name;
        EXPECT_EQ(std::count(system.Calls.begin(), system.Calls.end(), L"list processes"),
                  c.Survivor ? 6 : 4) << c.Name;
        EXPECT_EQ(system.Processes.size(), c.Survivor ? 3u : 1u) << c.Name;
        // Each copy is reported with its own id.
        std::set<std::uint32_t> ids;
        for (const TTrace& trace : host.Traces) ids.insert(trace.ProcessId.value_or(0));
        EXPECT_EQ(ids.size(), host.Traces.size()) << c.Name;
    }
    // A close in a pause ends the step there.
    TRecordingHost stopping(L"[PROCESS]\na=pxpair\nb=other\n");
    TRecordingSystem closing;
    closing.Processes = {{7, L"pxpair a.exe"}, {9, L"other.exe"}};
    closing.PauseCutShort = true;
    RunStep(KillProcesses, stopping, closing);
    EXPECT_EQ(closing.Calls, (Lines{L"list processes", L"end pxpair a.exe 7", L"pause 500"}));
}

// Each service goes through stop, pause and delete before the next one is begun. A failure adds
// the failed message once and leaves the remaining services alone, unlike the process step, which
// goes on after a failure.
TEST(Steps, ServicesStopPauseDeleteInOrderAndTheFirstFailureEndsTheWalk) {
    const std::wstring failed = kServiceFailedMessage;
    struct Case {
        const char* Name;
        // These hold service names after expansion, so the recipe's second service is listed as
        // C:\Temp\B and not as %TEMP%\B.
        std::set<std::wstring> FailStop, FailDelete;
        bool PauseCutShort;
        Lines Actions, Log;
    };
    const Case cases[] = {
        {"every service handled",
         {},
         {},
         false,
         {L"stop Svc A", L"pause 2000", L"delete Svc A", L"stop C:\\Temp\\B", L"pause 2000", L"delete C:\\Temp\\B"},
         {kStepMessageServices}},
        {"stop fails", {L"Svc A"}, {}, false, {L"stop Svc A"}, {kStepMessageServices, failed}},
        {"delete fails",
         {},
         {L"Svc A"},
         false,
         {L"stop Svc A", L"pause 2000", L"delete Svc A"},
         {kStepMessageServices, failed}},
        {"a later stop fails",
         {L"C:\\Temp\\B"},
         {},
         false,
         {L"stop Svc A", L"pause 2000", L"delete Svc A", L"stop C:\\Temp\\B"},
         {kStepMessageServices, failed}},
        // Closed during the pause: the service may still be stopping, so it is
        // not deleted, and nothing after it is touched.
        {"pause cut short", {}, {}, true, {L"stop Svc A", L"pause 2000"}, {kStepMessageServices}},
    };
    for (const Case& c : cases) {
        // The empty item3 ends the walk, so the service C appears in none of the expected actions,
        // not even when all the others are handled.
        TRecordingHost host(L"[SERVICE]\nitem1=Svc A\nitem2=%TEMP%\\B\nitem3=\nitem4=C\n");
        TRecordingSystem system;
        // Only the first service exists. The second is stopped, paused for and deleted all the
        // same, and its being absent does not count as a failure.
        system.Services = {L"Svc A"};
        system.FailStop = c.FailStop;
        system.FailDelete = c.FailDelete;
        // A pause that is cut short ends the walk like a failure does, but without the failed
        // message, since nothing went wrong.
        system.PauseCutShort = c.PauseCutShort;
        RunStep(RemoveServices, host, system);
        EXPECT_EQ(Actions(system), c.Actions) << c.Name;
        EXPECT_EQ(host.Log, c.Log) << c.Name;
    }
    // The last run looks at the traces instead of the calls: the same three operations give
    // "removed" for the service that exists and "absent" for the one that does not.
    TRecordingHost host(L"[SERVICE]\nitem1=Svc A\nitem2=%TEMP%\\B\n");
    TRecordingSystem system;
    system.Services = {L"Svc A"};
    RunStep(RemoveServices, host, system);
    EXPECT_EQ(host.TraceLines(), (Lines{L"service Svc A present removed", L"service C:\\Temp\\B absent"}));
}

// Of five libraries only the first is unregistered. The second is absent, the third is there but
// no COM server, and the last two have no absolute path, %FOO% being a placeholder nobody expands.
TEST(Steps, ComponentsExpandedAndOnlyRegistrableLibrariesHandedOn) {
    TRecordingHost host(
        L"[BHO]\na=%PROGRAM_FILES%\\X Y\\x.dll\nb=C:\\missing.dll\nc=C:\\text.dll\nd=%FOO%\\z.dll\ne=bare.dll\n");
    TRecordingSystem system;
    system.Components[L"C:\\PF\\X Y\\x.dll"] = TComServerCheck::ComServer;
    system.Components[L"C:\\text.dll"] = TComServerCheck::NotComServer;
    // A library named without its folder would be looked for through the search
    // path: it is never handed to the tool, even when such a file is there.
    system.Components[L"bare.dll"] = TComServerCheck::ComServer;
    system.Components[L"%FOO%\\z.dll"] = TComServerCheck::ComServer;
    RunStep(RemoveBHOs, host, system);
    // The full list of calls is compared here, expansions included, to show that every entry is
    // expanded while a single one leads to an unregister call.
    EXPECT_EQ(system.Calls, (Lines{L"expand %PROGRAM_FILES%\\X Y\\x.dll", L"unregister C:\\PF\\X Y\\x.dll",
                                   L"expand C:\\missing.dll", L"expand C:\\text.dll", L"expand %FOO%\\z.dll",
                                   L"expand bare.dll"}));
    const Lines traces = host.TraceLines();
    // The size is asserted first, because the lines below index into the traces.
    ASSERT_EQ(traces.size(), 5u);
    EXPECT_EQ(traces[1], L"component C:\\missing.dll absent");
    EXPECT_TRUE(traces[2].starts_with(L"component C:\\text.dll present refused")) << traces[2];
    EXPECT_TRUE(traces[3].starts_with(L"component %FOO%\\z.dll present refused (the path is not absolute")) << traces[3];
    EXPECT_TRUE(traces[4].starts_with(L"component bare.dll present refused (the path is not absolute")) << traces[4];

    // A failure raised while one library is handled is the host's to show; the
    // next library still follows.
    TRecordingHost raising(L"[BHO]\na=C:\\a.dll\nb=C:\\b.dll\n");
    TRecordingSystem failing;
    failing.Components[L"C:\\a.dll"] = failing.Components[L"C:\\b.dll"] = TComServerCheck::ComServer;
    failing.UnregisterRaises = true;
    RunStep(RemoveBHOs, raising, failing);
    // Both libraries reach the host as failures, so the first did not end the walk, and the step's
    // log gains no failure message from either.
    EXPECT_EQ(raising.ComServerFailures, (Lines{L"C:\\a.dll", L"C:\\b.dll"}));
    EXPECT_EQ(raising.Log, Lines{kStepMessageBrowserHelperObjects});
}

TEST(Steps, StartupAndUninstallEntriesFromBothRootsByNameAndValueAsWritten) {
    TRecordingHost startup(L"[STARTRUN]\nName With Blanks=%PROGRAM_FILES%\\x.exe\nEnded=\nNever=x\n");
    TRecordingSystem system;
    // The value is planted under one root only. The step still asks both, the current user first,
    // and reports an absent and a removed trace for the same name.
    system.Values[kLm + kRun + L"|Name With Blanks"] = L"x";
    RunStep(RemoveStartupEntries, startup, system);
    // Only the name counts; the value marks the end; no placeholder is expanded.
    EXPECT_EQ(system.Calls, (Lines{L"delete value " + kCu + kRun + L" | Name With Blanks",
                                   L"delete value " + kLm + kRun + L" | Name With Blanks"}));
    EXPECT_EQ(startup.TraceLines(), (Lines{L"run-value " + kCu + kRun + L" [Name With Blanks] absent",
                                           L"run-value " + kLm + kRun + L" [Name With Blanks] present removed"}));

    // A name beginning with a backslash would name a key from the root: not one
    // of the program list's.
    TRecordingHost uninstall(L"[UNINSTALL]\na=%TEMP% Entry\nb=\\Software\n");
    TRecordingSystem keys;
    // Software exists under both roots, so if the entry "\Software" were followed to the root, a
    // key would vanish and the size checked below would drop under 2.
    keys.Keys = {kCu + L"Software", kLm + L"Software"};
    RunStep(RemoveUninstallEntries, uninstall, keys);
    // A key is handed over in three parts: the root, the parent path with its closing backslash,
    // and the entry's text as the subkey. The refused entry b leads to no such call.
    EXPECT_EQ(keys.Calls, (Lines{L"delete key HKEY_CURRENT_USER | " + kUninstall + L"\\ | %TEMP% Entry",
                                 L"delete key HKEY_LOCAL_MACHINE | " + kUninstall + L"\\ | %TEMP% Entry"}));
    EXPECT_EQ(keys.Keys.size(), 2u);
    const Lines uninstallTraces = uninstall.TraceLines();
    // Two entries under two roots make four traces, and index 2 is the first one of entry b.
    ASSERT_EQ(uninstallTraces.size(), 4u);
    EXPECT_TRUE(uninstallTraces[2].starts_with(L"uninstall-entry HKEY_CURRENT_USER\\Software present refused"))
        << uninstallTraces[2];
}

// The user's program-list entry is the user's to break: a system that raises
// while it is deleted fails that trace alone, and the machine's entry, and the
// entries after it, are still removed.
TEST(Steps, RaiseOnTheUsersUninstallEntryStillRemovesTheMachines) {
    TRecordingHost host(L"[UNINSTALL]\nitem1=Target\nitem2=Second\n");
    TRecordingSystem system;
    for (const std::wstring& root : {kCu, kLm}) {
        system.Keys.insert(root + kUninstall);
        for (const wchar_t* name : {L"Target", L"Second"}) system.Keys.insert(root + kUninstall + L"\\" + name);
    }
    system.Raising = {L"delete key HKEY_CURRENT_USER | " + kUninstall + L"\\ | Target"};
    RunStep(RemoveUninstallEntries, host, system);
    EXPECT_EQ(system.Keys, (std::set<std::wstring>{kCu + kUninstall, kCu + kUninstall + L"\\Target", kLm + kUninstall}));
    EXPECT_EQ(host.TraceLines(),
              (Lines{L"uninstall-entry " + kCu + kUninstall + L"\\Target present failed (unexpected failure)",
                     L"uninstall-entry " + kLm + kUninstall + L"\\Target present removed",
                     L"uninstall-entry " + kCu + kUninstall + L"\\Second present removed",
                     L"uninstall-entry " + kLm + kUninstall + L"\\Second present removed"}));

    // The machine's entry holds no such promise: its raise leaves the step.
    TRecordingHost machineHost(L"[UNINSTALL]\nitem1=Target\n");
    TRecordingSystem machine;
    machine.Keys = {kLm + kUninstall, kLm + kUninstall + L"\\Target"};
    machine.Raising = {L"delete key HKEY_LOCAL_MACHINE"};
    EXPECT_THROW(RunStep(RemoveUninstallEntries, machineHost, machine), std::runtime_error);
}

// The key to delete is the name followed by the value, unless the name already ends in the value
// with the same letters. Then that ending is cut off first, so "Software\Vendor\Tool=Tool" becomes
// the parent "Software\Vendor\" and the subkey "Tool".
TEST(Steps, RegistryKeysTrimmedOnlyWhereTheNameSpellsOutTheKeyAndEachSectionWalked) {
    TRecordingHost host(
        L"[HKEY_CURRENT_USER]\nA\\B\\C=B\nSoftware\\Foo=foo\nSoftware\\Vendor\\Tool=Tool\nSame=Same\n"
        L"Software=\\Rooted\\Key\nStop=\nNever=reached\n[HKEY_LOCAL_MACHINE]\nSoftware\\X=Y\n");
    TRecordingSystem system;
    RunStep(RemoveRegistryKeys, host, system);
    EXPECT_EQ(host.Log, Lines{kStepMessageRegistryKeys});
    // A\B\C stays whole because B is not at its end, and Software\Foo because "foo" differs in
    // case. "Same=Same" is cut to an empty parent, which puts the key directly below the root. The
    // machine holds no keys, and the calls are made regardless.
    EXPECT_EQ(system.Calls, (Lines{
                                L"delete key HKEY_CURRENT_USER | A\\B\\C | B",
                                L"delete key HKEY_CURRENT_USER | Software\\Foo | foo",
                                L"delete key HKEY_CURRENT_USER | Software\\Vendor\\ | Tool",
                                L"delete key HKEY_CURRENT_USER |  | Same",
                                L"delete key HKEY_CURRENT_USER | Software | \\Rooted\\Key",
                                // An empty value ends only the walk of its own section.
                                L"delete key HKEY_LOCAL_MACHINE | Software\\X | Y",
                            }));
    // The traces name the key as it results from both parts. A separator is put in where the
    // parent has none, and a value with a leading backslash counts from the root, so
    // "Software=\Rooted\Key" is reported as Rooted\Key and Software drops out.
    EXPECT_EQ(host.Traces[0].Name, kCu + L"A\\B\\C\\B");
    EXPECT_EQ(host.Traces[2].Name, kCu + L"Software\\Vendor\\Tool");
    EXPECT_EQ(host.Traces[3].Name, kCu + L"Same");
    EXPECT_EQ(host.Traces[4].Name, kCu + L"Rooted\\Key");
}

// The file walk ends at the empty g, so h is not listed, yet the folder walk still runs.
// C:setup.log has a drive but no backslash after it, which on Windows means the drive's current
// folder, so it is refused like a plain relative path.
TEST(Steps, FilesBeforeFoldersEachWalkOnItsOwnAndNothingThroughARelativePathOrALink) {
    TRecordingHost host(
        L"[FILE]\na=%PROGRAM_FILES%\\T\\*.*\nb=%FOO%\\x.txt\nc=setup.log\nd=C:setup.log\ne=%PROGRAM_FILES%\\L\\*\n"
        L"f=%PROGRAM_FILES%\\T\\none.*\ng=\nh=C:\\never\\*\n"
        L"[PATH]\na=%PROGRAM_FILES%\\T\nb=%PROGRAM_FILES%\\T\\Sub\nc=%PROGRAM_FILES%\\T\nd=%FOO%\\F\n");
    TRecordingSystem system;
    system.Folders[L"C:\\PF\\T"] = {L"a.txt", L"b.dat"};
    // Sub is a folder of its own within T. While it exists T counts as not empty, even after T's
    // two files are gone.
    system.Folders[L"C:\\PF\\T\\Sub"] = {};
    system.Folders[L"C:\\PF\\L"] = {L"precious.doc"};
    system.LinkedFolders = {L"C:\\PF\\L"};
    RunStep(RemoveFilesAndFolders, host, system);
    EXPECT_EQ(host.Log, (Lines{kStepMessageFiles, kStepMessageFolders}));
    // The refused entries b, c and d leave no action at all. L is listed, but being a link it
    // yields no file to remove, and none.* is listed and matches nothing.
    EXPECT_EQ(Actions(system), (Lines{
                                   L"list C:\\PF\\T | *.*",
                                   L"remove file C:\\PF\\T\\a.txt",
                                   L"remove file C:\\PF\\T\\b.dat",
                                   L"list C:\\PF\\L | *",
                                   L"list C:\\PF\\T | none.*",
                                   // A parent before its own child stays; after it, it goes.
                                   L"remove folder C:\\PF\\T",
                                   L"remove folder C:\\PF\\T\\Sub",
                                   L"remove folder C:\\PF\\T",
                               }));
    // The first two traces are the files a.txt and b.dat, so the refusals start at index 2. From 7
    // on come the folders, beginning with the failed first attempt on T.
    const Lines traces = host.TraceLines();
    EXPECT_TRUE(traces[2].starts_with(L"file %FOO%\\x.txt present refused")) << traces[2];
    EXPECT_TRUE(traces[3].starts_with(L"file setup.log present refused")) << traces[3];
    EXPECT_TRUE(traces[4].starts_with(L"file C:setup.log present refused")) << traces[4];
    EXPECT_EQ(traces[5], L"file C:\\PF\\L\\* present refused (a link)");
    EXPECT_EQ(traces[6], L"file C:\\PF\\T\\none.* absent");
    EXPECT_EQ(traces[7], L"folder C:\\PF\\T present failed (The directory is not empty.)");
    EXPECT_TRUE(traces.back().starts_with(L"folder %FOO%\\F present refused")) << traces.back();
    // The file behind the link has to be still there: removing through a link would delete
    // something outside the folder the recipe names.
    EXPECT_EQ(system.Folders[L"C:\\PF\\L"], Lines{L"precious.doc"});
}

TEST(Steps, UserFolderTheSystemRefusesRefusesItsTracesAsWrittenAndNothingIsAskedThere) {
    const std::wstring why = L"%APPDATA% is \"\\\\?\\UNC\\h\\s\" in the user's hive";
    TRecordingHost host(L"[BHO]\na=%APPDATA%\\T\\t.dll\n[FILE]\na=%APPDATA%\\T\\*.*\nb=%TEMP%\\T\\*.log\n"
                        L"c=%PROGRAM_FILES%\\T\\*.*\n[PATH]\na=%APPDATA%\\T\nb=%PROGRAM_FILES%\\T\n");
    for (TRunMode mode : {TRunMode::Preview, TRunMode::Remove}) {
        const bool preview = mode == TRunMode::Preview;
        TRecordingSystem system;
        system.Components[L"C:\\Users\\u\\AppData\\T\\t.dll"] = TComServerCheck::ComServer;
        system.Folders[L"C:\\Users\\u\\AppData\\T"] = {L"a.txt"};
        system.Folders[L"C:\\Temp\\T"] = {L"c.log"};
        system.Folders[L"C:\\PF\\T"] = {};
        system.RefusedFolders[L"%APPDATA%"] = why;
        host.Traces.clear();
        RunStep(RemoveBHOs, host, system, mode);
        RunStep(RemoveFilesAndFolders, host, system, mode);
        // Present, never absent: nobody looked.
        EXPECT_EQ(host.TraceLines(),
                  (Lines{L"component %APPDATA%\\T\\t.dll present refused (" + why + L")",
                         L"file %APPDATA%\\T\\*.* present refused (" + why + L")",
                         preview ? L"file C:\\Temp\\T\\c.log present" : L"file C:\\Temp\\T\\c.log present removed",
                         L"file C:\\PF\\T\\*.* absent",
                         L"folder %APPDATA%\\T present refused (" + why + L")",
                         preview ? L"folder C:\\PF\\T present" : L"folder C:\\PF\\T present removed"}));
        for (const std::wstring& call : system.Calls)
            EXPECT_TRUE(call.find(L"APPDATA") == std::wstring::npos && call.find(L"AppData") == std::wstring::npos)
                << call;
        EXPECT_EQ(system.Folders[L"C:\\Users\\u\\AppData\\T"], Lines{L"a.txt"});
        EXPECT_EQ(system.Components.size(), 1u);
    }
}

// Wine lets an administrator through every file's security, so what access
// denied leads to is shown here: never absent, and only the recipe's own file
// or folder is taken over, never a folder above it, and never in a preview.
TEST(Steps, AccessDeniedIsAFailureAndOnlyTheRecipesOwnFileOrFolderIsTakenOver) {
    const std::wstring taken =
        L" (its security kept the Administrators out: they were made its owner and granted the right to delete it)";
    struct Case {
        const char* Name;
        TRunMode Mode;
        bool TakeOwnershipFails;
        Lines Actions, Traces;
    };
    const Case cases[] = {
        {"remove",
         TRunMode::Remove,
         false,
         {L"list C:\\PF\\Locked | *.*", L"list C:\\PF\\T | *.*", L"remove file C:\\PF\\T\\denied.txt",
          L"take over file C:\\PF\\T\\denied.txt", L"remove file C:\\PF\\T\\denied.txt",
          L"remove file C:\\PF\\T\\plain.txt", L"remove folder C:\\PF\\T", L"take over folder C:\\PF\\T",
          L"remove folder C:\\PF\\T", L"remove folder C:\\PF\\Locked"},
         {L"file C:\\PF\\Locked\\*.* present failed (Access is denied.)",
          L"file C:\\PF\\T\\denied.txt present removed" + taken, L"file C:\\PF\\T\\plain.txt present removed",
          L"folder C:\\PF\\T present removed" + taken,
          L"folder C:\\PF\\Locked present failed (The directory is not empty.)"}},
        {"taking over fails",
         TRunMode::Remove,
         true,
         {L"list C:\\PF\\Locked | *.*", L"list C:\\PF\\T | *.*", L"remove file C:\\PF\\T\\denied.txt",
          L"take over file C:\\PF\\T\\denied.txt", L"remove file C:\\PF\\T\\plain.txt",
          L"remove folder C:\\PF\\T", L"take over folder C:\\PF\\T", L"remove folder C:\\PF\\Locked"},
         {L"file C:\\PF\\Locked\\*.* present failed (Access is denied.)",
          L"file C:\\PF\\T\\denied.txt present failed (Access is denied.; it could not be taken over: A required "
          L"privilege is not held by the client.)",
          L"file C:\\PF\\T\\plain.txt present removed",
          L"folder C:\\PF\\T present failed (Access is denied.; it could not be taken over: A required privilege is "
          L"not held by the client.)",
          L"folder C:\\PF\\Locked present failed (The directory is not empty.)"}},
        {"preview",
         TRunMode::Preview,
         false,
         {L"list C:\\PF\\Locked | *.*", L"list C:\\PF\\T | *.*"},
         {L"file C:\\PF\\Locked\\*.* present failed (Access is denied.)", L"file C:\\PF\\T\\denied.txt present",
          L"file C:\\PF\\T\\plain.txt present", L"folder C:\\PF\\T present",
          L"folder C:\\PF\\Locked present failed (Access is denied.)"}},
    };
    for (const Case& c : cases) {
        TRecordingHost host(L"[FILE]\na=C:\\PF\\Locked\\*.*\nb=C:\\PF\\T\\*.*\n[PATH]\na=C:\\PF\\T\nb=C:\\PF\\Locked\n");
        TRecordingSystem system;
        system.Folders[L"C:\\PF\\T"] = {L"denied.txt", L"plain.txt"};
        system.Folders[L"C:\\PF\\Locked"] = {L"inside.txt"};
        system.UnreadableFolders = {L"C:\\PF\\Locked"};
        system.DeniedItems = {L"C:\\PF\\T\\denied.txt", L"C:\\PF\\T"};
        system.TakeOwnershipFails = c.TakeOwnershipFails;
        RunStep(RemoveFilesAndFolders, host, system, c.Mode);
        EXPECT_EQ(Actions(system), c.Actions) << c.Name;
        EXPECT_EQ(host.TraceLines(), c.Traces) << c.Name;
        EXPECT_EQ(system.Folders[L"C:\\PF\\Locked"], Lines{L"inside.txt"}) << c.Name;
    }
}

// The fields, separated by "|=|", are root, key, value name and data. Entry b has a single field
// and is skipped. The root has to match in case as well, so c falls back to the current user.
// Entry d has no name and no data, and both are taken as empty.
TEST(Steps, RecoveryWritesWhatItsFieldsSayAndAFailureLeavesTheStep) {
    TRecordingHost host(
        L"[REGISTRY_RECOVERY]\na=HKEY_LOCAL_MACHINE|=|Software\\P|=|Start|=|about:blank\nb=one field\n"
        L"c=hkey_local_machine|=|Software\\Q|=|V|=|\nd=HKEY_CLASSES_ROOT|=|K\n");
    TRecordingSystem system;
    RunStep(RestoreRegistryValues, host, system);
    EXPECT_EQ(system.Calls, (Lines{L"restore HKEY_LOCAL_MACHINE\\Software\\P | Start = about:blank",
                                   L"restore HKEY_CURRENT_USER\\Software\\Q | V = ",
                                   L"restore HKEY_CLASSES_ROOT\\K |  = "}));
    EXPECT_EQ(host.TraceLines()[0], L"recovery HKEY_LOCAL_MACHINE\\Software\\P [Start] present restored");

    TRecordingHost failing(L"[REGISTRY_RECOVERY]\na=X|=|K|=|V|=|D\nb=X|=|L|=|V|=|D\n");
    TRecordingSystem refusing;
    // The failed write leaves the step and ends the whole run: it returns false, and its reason is
    // appended to the last log line.
    refusing.RecoveryFails = true;
    TStepContext context{failing, refusing};
    EXPECT_FALSE(RunRemovalSteps(context, kStartButtonSwitches));
    EXPECT_EQ(failing.Log.back(), std::wstring(kRunFailedMessage) + L"cannot write");
    // The single action is the write for entry a, so b was not tried. It also shows that the
    // earlier steps did nothing for their missing sections, not even take a process snapshot.
    EXPECT_EQ(Actions(refusing).size(), 1u);
}

TEST(Steps, NoFurtherEntryOnceTheRunIsStopping) {
    TRecordingHost host(L"[STARTRUN]\nA=1\nB=2\n[HKEY_CURRENT_USER]\nK=V\n");
    TRecordingSystem system;
    // The stop is requested while the startup step reads its section, after it has begun but
    // before it handles an entry. Neither A nor the registry keys of the later step may then lead
    // to a call.
    host.OnRead = [&](std::wstring_view section) {
        if (section == L"STARTRUN") host.StopRequested = true;
    };
    TStepContext context{host, system};
    EXPECT_FALSE(RunRemovalSteps(context, kStartButtonSwitches));
    EXPECT_TRUE(system.Calls.empty());
    EXPECT_EQ(host.Log.back(), std::wstring(kRunFailedMessage) + kRunStoppedReason);
}

// Every section with entries of the machine's and of the user's, as the
// recording machine expands them (%PROGRAM_FILES%, %APPDATA%, %TEMP%; the other
// placeholders stay and are refused as not absolute, in their own scope).
constexpr wchar_t kBothScopes[] =
    L"[PROCESS]\nitem1=target.exe\n[SERVICE]\nitem1=TargetService\n"
    L"[BHO]\nitem1=%PROGRAM_FILES%\\T\\t.dll\nitem2=%APPDATA%\\T\\t.dll\n"
    L"[STARTRUN]\nTarget=x\n[UNINSTALL]\nitem1=Target\n"
    L"[HKEY_CURRENT_USER]\nSoftware=Target\n[HKEY_LOCAL_MACHINE]\nSoftware=Target\n"
    L"[FILE]\nitem1=%PROGRAM_FILES%\\T\\*.*\nitem2=%APPDATA%\\T\\*.*\nitem3=%TEMP%\\T\\*.log\n"
    L"item4=%LOCAL_APPDATA%\\T\\a.txt\nitem5=%COMMON_APPDATA%\\T\\a.txt\nitem6=%appdata%\\T\\a.txt\n"
    L"item7=%PROGRAM_FILES%\\%PROFILE%\\a.txt\n"
    L"[PATH]\nitem1=%PROGRAM_FILES%\\T\nitem2=%APPDATA%\\T\nitem3=%DESKTOP%\\T\nitem4=%STARTMENU%\\T\n"
    L"item5=%PROGRAMS%\\T\n"
    L"[REGISTRY_RECOVERY]\nitem1=HKEY_CURRENT_USER|=|Software\\R|=|Home|=|x\n"
    L"item2=HKEY_LOCAL_MACHINE|=|Software\\R|=|Home|=|x\nitem3=HKEY_CLASSES_ROOT|=|R|=|Home|=|x\n"
    L"item4=HKCU|=|Software\\R|=|Other|=|y\n";

// Each kind of trace that can belong to either side is planted on both, so that a run in the wrong
// scope would find something to report and to remove.
TRecordingSystem BothScopesMachine() {
    TRecordingSystem machine;
    machine.Processes = {{5, L"target.exe"}};
    machine.Services = {L"TargetService"};
    machine.Components[L"C:\\PF\\T\\t.dll"] = TComServerCheck::ComServer;
    machine.Components[L"C:\\Users\\u\\AppData\\T\\t.dll"] = TComServerCheck::ComServer;
    for (const std::wstring& root : {kCu, kLm}) {
        machine.Values[root + kRun + L"|Target"] = L"x";
        machine.Keys.insert(root + L"Software");
        machine.Keys.insert(root + L"Software\\Target");
        machine.Keys.insert(root + kUninstall);
        machine.Keys.insert(root + kUninstall + L"\\Target");
    }
    machine.Folders[L"C:\\PF\\T"] = {L"a.txt", L"t.dll"};
    machine.Folders[L"C:\\Users\\u\\AppData\\T"] = {L"b.txt"};
    // Only c.log fits the recipe's *.log, so keep.txt must not turn up in the traces of any scope.
    machine.Folders[L"C:\\Temp\\T"] = {L"c.log", L"keep.txt"};
    return machine;
}

// A trace once, as "kind name [value]": the same in every scope.
std::multiset<std::wstring> TraceIds(const std::vector<TTrace>& traces) {
    // A multiset ignores the order but keeps duplicates, so a trace reported twice makes the
    // comparison fail. Presence and outcome are left out, which lets a preview and a removal be
    // held against the same expectation.
    std::multiset<std::wstring> ids;
    for (const TTrace& trace : traces)
        ids.insert(std::wstring(TraceKindId(trace.Kind)) + L" " + trace.Name +
                   (trace.Value.empty() ? L"" : L" [" + trace.Value + L"]"));
    return ids;
}

TEST(Steps, EveryTraceIsEitherTheMachinesOrTheUsersAndTogetherTheyAreEverything) {
    const std::multiset<std::wstring> user = {
        L"component C:\\Users\\u\\AppData\\T\\t.dll",
        L"run-value " + kCu + kRun + L" [Target]",
        L"uninstall-entry " + kCu + kUninstall + L"\\Target",
        L"key " + kCu + L"Software\\Target",
        L"file C:\\Users\\u\\AppData\\T\\b.txt",
        L"file C:\\Temp\\T\\c.log",
        L"file %LOCAL_APPDATA%\\T\\a.txt",
        L"file C:\\PF\\%PROFILE%\\a.txt",
        L"folder C:\\Users\\u\\AppData\\T",
        L"folder %DESKTOP%\\T",
        L"folder %STARTMENU%\\T",
        L"folder %PROGRAMS%\\T",
        L"recovery " + kCu + L"Software\\R [Home]",
        // A root that is none of the three falls back to the current user.
        L"recovery " + kCu + L"Software\\R [Other]",
    };
    const std::multiset<std::wstring> machine = {
        L"process target.exe",
        L"service TargetService",
        L"component C:\\PF\\T\\t.dll",
        L"run-value " + kLm + kRun + L" [Target]",
        L"uninstall-entry " + kLm + kUninstall + L"\\Target",
        L"key " + kLm + L"Software\\Target",
        L"file C:\\PF\\T\\a.txt",
        L"file C:\\PF\\T\\t.dll",
        L"file %COMMON_APPDATA%\\T\\a.txt",
        // Not a placeholder in this letter case: the text as written, nobody's folder.
        L"file %appdata%\\T\\a.txt",
        L"folder C:\\PF\\T",
        L"recovery " + kLm + L"Software\\R [Home]",
        L"recovery HKEY_CLASSES_ROOT\\R [Home]",
    };
    std::multiset<std::wstring> everything = user;
    everything.insert(machine.begin(), machine.end());
    // A user without a hive: the same, less all that is in the registry.
    std::multiset<std::wstring> userFolders;
    for (const std::wstring& id : user)
        if (id.find(L"HKEY_") == std::wstring::npos) userFolders.insert(id);
    TStepSwitches all;
    all.fill(true);
    for (TRunMode mode : {TRunMode::Preview, TRunMode::Remove}) {
        const char* modeName = mode == TRunMode::Preview ? "preview" : "remove";
        using TScopeCase = std::pair<TTraceScope, const std::multiset<std::wstring>*>;
        for (auto [scope, expected] : {TScopeCase{TTraceScope::Everything, &everything},
                                       TScopeCase{TTraceScope::MachineOnly, &machine},
                                       TScopeCase{TTraceScope::UserOnly, &user},
                                       TScopeCase{TTraceScope::UserFoldersOnly, &userFolders}}) {
            TRecordingHost host(kBothScopes);
            TRecordingSystem system = BothScopesMachine();
            TStepContext context{host, system, mode, scope};
            EXPECT_TRUE(RunRemovalSteps(context, all)) << modeName;
            const std::multiset<std::wstring> ids = TraceIds(host.Traces);
            EXPECT_EQ(ids, *expected) << modeName << " in scope " << static_cast<int>(scope);
            if (scope == TTraceScope::Everything || scope == TTraceScope::MachineOnly) continue;
            // Another user's library is never run with the machine's rights.
            for (const TTrace& trace : host.Traces) {
                if (trace.Kind != TTraceKind::Component) continue;
                EXPECT_EQ(trace.Outcome, TTraceOutcome::Refused) << modeName << ": " << trace.Name;
            }
            // A user's part of the run touches nothing of the machine's.
            for (const std::wstring& call : Actions(system))
                EXPECT_TRUE(call.find(L"HKEY_LOCAL_MACHINE") == std::wstring::npos && !call.starts_with(L"unregister") &&
                            call.find(L"C:\\PF\\T") == std::wstring::npos && !call.starts_with(L"stop") &&
                            !call.starts_with(L"end") && !call.starts_with(L"list processes") &&
                            (scope != TTraceScope::UserFoldersOnly ||
                             (call.find(L"HKEY_") == std::wstring::npos && !call.starts_with(L"restore"))))
                    << modeName << ": " << call;
        }
    }
}

// The machine's Run value, Uninstall entry and key of a registry section in
// each of HKEY_LOCAL_MACHINE's views: found and removed in whichever view holds
// them, one absent trace where neither does, one trace for a key both views
// share, and a key that denies access failed rather than absent. The user's
// traces have one view whatever the machine has.
TEST(Steps, MachineTracesInEachRegistryViewOnceAndAccessDeniedNeverAbsent) {
    const std::wstring uninstallKey = kLm + kUninstall, sectionKey = kLm + L"Software\\V";
    const std::wstring run = L"run-value " + kLm + kRun + L" [T]", entry = L"uninstall-entry " + uninstallKey + L"\\T",
                       key = L"key " + sectionKey + L"\\T";
    constexpr wchar_t kDenied[] = L"Access is denied.";
    // The three traces and their parent keys, in the 32-bit (Keys) or the 64-bit view.
    auto plant = [&](TRecordingSystem& machine, bool in32, bool in64) {
        for (auto [keys, values, planted] : {std::tuple{&machine.Keys, &machine.Values, in32},
                                             std::tuple{&machine.Keys64, &machine.Values64, in64}}) {
            for (const std::wstring& parent : {kLm + kRun, uninstallKey, sectionKey}) keys->insert(parent);
            if (!planted) continue;
            (*values)[kLm + kRun + L"|T"] = L"x";
            keys->insert(uninstallKey + L"\\T");
            keys->insert(sectionKey + L"\\T");
        }
    };
    auto each = [&](const std::wstring& tail) { return Lines{run + tail, entry + tail, key + tail}; };
    auto both = [&](const std::wstring& tail32, const std::wstring& tail64) {
        return Lines{run + tail32, run + tail64, entry + tail32, entry + tail64, key + tail32, key + tail64};
    };
    struct TCase {
        const char* Name;
        std::function<void(TRecordingSystem&)> Plant;
        Lines Preview, Remove, After;  // the machine's traces: a look, a removal, a look afterwards
    };
    const TCase cases[] = {
        {"64-bit view only", [&](TRecordingSystem& m) { plant(m, false, true); }, each(L" (64) present"),
         each(L" (64) present removed"), each(L" absent")},
        {"both views", [&](TRecordingSystem& m) { plant(m, true, true); }, both(L" (32) present", L" (64) present"),
         both(L" (32) present removed", L" (64) present removed"), each(L" absent")},
        {"neither view", [&](TRecordingSystem& m) { plant(m, false, false); }, each(L" absent"), each(L" absent"),
         each(L" absent")},
        {"one key both views share",
         [&](TRecordingSystem& m) {
             plant(m, true, false);
             m.Shared = {kLm + kRun, uninstallKey, sectionKey};
         },
         each(L" (32) present"), each(L" (32) present removed"), each(L" absent")},
        {"the 64-bit view denies access",
         [&](TRecordingSystem& m) {
             plant(m, true, true);
             // The Run key holding the value, and the target's own keys.
             for (const std::wstring& denied : {kLm + kRun, uninstallKey + L"\\T", sectionKey + L"\\T"})
                 m.Denied[L"64|" + denied] = kDenied;
         },
         both(L" (32) present", L" (64) present failed (Access is denied.)"),
         both(L" (32) present removed", L" (64) present failed (Access is denied.)"),
         each(L" (64) present failed (Access is denied.)")},
        {"a missing parent key in the 64-bit view",
         [&](TRecordingSystem& m) {
             plant(m, true, false);
             m.Keys64.clear();
         },
         each(L" (32) present"), each(L" (32) present removed"), each(L" absent")},
    };
    const TStepFunction steps[] = {RemoveStartupEntries, RemoveUninstallEntries, RemoveRegistryKeys};
    // The machine's traces of the three steps in one mode.
    auto machineTraces = [&](TRecordingSystem& system, TRunMode mode) {
        TRecordingHost host(L"[STARTRUN]\nT=x\n[UNINSTALL]\nitem1=T\n[HKEY_LOCAL_MACHINE]\nSoftware\\V=T\n");
        for (TStepFunction step : steps) {
            TStepContext context{host, system, mode, TTraceScope::Everything};
            step(context);
        }
        Lines lines;
        for (const std::wstring& line : host.TraceLines())
            if (line.find(L"HKEY_CURRENT_USER") == std::wstring::npos) lines.push_back(line);
        return lines;
    };
    for (const TCase& c : cases) {
        TRecordingSystem system;
        system.Views = {TRegistryView::Bits32, TRegistryView::Bits64};
        c.Plant(system);
        EXPECT_EQ(machineTraces(system, TRunMode::Preview), c.Preview) << c.Name;
        EXPECT_EQ(machineTraces(system, TRunMode::Remove), c.Remove) << c.Name;
        EXPECT_EQ(machineTraces(system, TRunMode::Preview), c.After) << c.Name;
    }

    // The user's traces are looked for in their one view; so are the machine's
    // on a Windows with one view.
    TRecordingSystem single;
    single.Values[kCu + kRun + L"|T"] = single.Values[kLm + kRun + L"|T"] = L"x";
    for (const auto& views : {std::vector{TRegistryView::Default}, {TRegistryView::Bits32, TRegistryView::Bits64}}) {
        TRecordingSystem system = single;
        system.Views = views;
        TRecordingHost host(L"[STARTRUN]\nT=x\n");
        RunStep(RemoveStartupEntries, host, system);
        const std::wstring machine = views.size() > 1 ? L" (32)" : L"";
        EXPECT_EQ(host.TraceLines(), (Lines{L"run-value " + kCu + kRun + L" [T] present removed",
                                            L"run-value " + kLm + kRun + L" [T]" + machine + L" present removed"}));
    }
}

}  // namespace
}  // namespace purgex::test
