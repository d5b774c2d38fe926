// What the steps keep of each trace before they remove it: which keeping each
// trace asks for, that it comes before the trace's removal, in every view and
// for a user's part of the run, that a trace which cannot be kept stays and is
// reported failed, and that a preview keeps nothing.
#include <gtest/gtest.h>

#include "RecordingSystem.h"
#include "core/RemovalRun.h"

namespace purgex::test {
namespace {

constexpr wchar_t kRecipe[] =
    L"[PROCESS]\nitem1=target.exe\n[SERVICE]\nitem1=TargetSvc\n[BHO]\nitem1=%PROGRAM_FILES%\\T\\t.dll\n"
    L"[STARTRUN]\nTarget=x\n[UNINSTALL]\nitem1=Target\n[HKEY_CURRENT_USER]\nSoftware=Target\n"
    L"[HKEY_LOCAL_MACHINE]\nSoftware=Target\n[FILE]\nitem1=%PROGRAM_FILES%\\T\\*.*\nitem2=%APPDATA%\\t.ini\n"
    L"[PATH]\nitem1=%PROGRAM_FILES%\\T\n"
    L"[REGISTRY_RECOVERY]\nitem1=HKEY_CURRENT_USER|=|Software\\Browser|=|Start|=|about:blank\n";

const std::wstring kCu = L"HKEY_CURRENT_USER\\", kLm = L"HKEY_LOCAL_MACHINE\\";
const std::wstring kRun = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::wstring kUninstall = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The target in both machine views and the user's keys, with one file each in
// its folder and in the user's folder.
TRecordingSystem TargetMachine() {
    TRecordingSystem machine;
    machine.Views = {TRegistryView::Bits32, TRegistryView::Bits64};
    machine.Processes = {{7, L"target.exe"}};
    machine.Services = {L"TargetSvc"};
    machine.Components[L"C:\\PF\\T\\t.dll"] = TComServerCheck::ComServer;
    for (const std::wstring& root : {kCu, kLm})
        for (const wchar_t* key : {L"Software", L"Software\\Target", L"Software\\Microsoft\\Windows\\CurrentVersion"}) {
            machine.Keys.insert(root + key);
            machine.Keys64.insert(root + key);
        }
    for (auto* keys : {&machine.Keys, &machine.Keys64})
        for (const std::wstring& root : {kCu, kLm}) {
            keys->insert(root + kUninstall);
            keys->insert(root + kUninstall + L"\\Target");
        }
    for (const std::wstring& root : {kCu, kLm}) {
        machine.Values[root + kRun + L"|Target"] = L"x";
        machine.Values64[root + kRun + L"|Target"] = L"x";
    }
    machine.Folders[L"C:\\PF\\T"] = {L"t.dll"};
    machine.Folders[L"C:\\Users\\u\\AppData"] = {L"t.ini"};
    return machine;
}

// The calls that keep or change something, in order: what the tests look at.
Lines KeepsAndChanges(const TRecordingSystem& system) {
    Lines calls;
    for (const std::wstring& call : system.Calls)
        if (!call.starts_with(L"expand ") && !call.starts_with(L"query ") && !call.starts_with(L"list ") &&
            !call.starts_with(L"pause "))
            calls.push_back(call);
    return calls;
}

void RunAll(TRecordingHost& host, TRecordingSystem& system, TTraceBackup* backup, TRunMode mode,
            TTraceScope scope = TTraceScope::Everything) {
    TStepContext context{host, system, mode, scope, backup};
    TStepSwitches every;
    every.fill(true);
    ASSERT_TRUE(RunRemovalSteps(context, every));
}

TEST(TraceBackupSteps, EveryTraceIsKeptJustBeforeItsRemovalInEveryView) {
    TRecordingHost host(kRecipe);
    TRecordingSystem system = TargetMachine();
    TRecordingBackup backup(system);
    RunAll(host, system, &backup, TRunMode::Remove);
    const std::wstring lm = L"HKEY_LOCAL_MACHINE", cu = L"HKEY_CURRENT_USER";
    EXPECT_EQ(KeepsAndChanges(system),
              (Lines{
                  // Processes are ended, never kept.
                  L"end target.exe 7",
                  L"keep service TargetSvc", L"stop TargetSvc", L"delete TargetSvc",
                  L"begin component C:\\PF\\T\\t.dll", L"unregister C:\\PF\\T\\t.dll",
                  L"end component C:\\PF\\T\\t.dll",
                  L"keep run-value " + kCu + kRun + L" | Target", L"delete value " + kCu + kRun + L" | Target",
                  L"keep run-value " + kLm + kRun + L" | Target (32)",
                  L"delete value " + kLm + kRun + L" | Target (32)",
                  L"keep run-value " + kLm + kRun + L" | Target (64)",
                  L"delete value " + kLm + kRun + L" | Target (64)",
                  L"keep uninstall-entry " + cu + L" | " + kUninstall + L"\\ | Target",
                  L"delete key " + cu + L" | " + kUninstall + L"\\ | Target",
                  L"keep uninstall-entry " + lm + L" | " + kUninstall + L"\\ | Target (32)",
                  L"delete key " + lm + L" | " + kUninstall + L"\\ | Target (32)",
                  L"keep uninstall-entry " + lm + L" | " + kUninstall + L"\\ | Target (64)",
                  L"delete key " + lm + L" | " + kUninstall + L"\\ | Target (64)",
                  L"keep key " + cu + L" | Software | Target", L"delete key " + cu + L" | Software | Target",
                  L"keep key " + lm + L" | Software | Target (32)", L"delete key " + lm + L" | Software | Target (32)",
                  L"keep key " + lm + L" | Software | Target (64)", L"delete key " + lm + L" | Software | Target (64)",
                  L"keep file C:\\PF\\T\\t.dll", L"remove file C:\\PF\\T\\t.dll",
                  L"keep file C:\\Users\\u\\AppData\\t.ini", L"remove file C:\\Users\\u\\AppData\\t.ini",
                  L"keep folder C:\\PF\\T", L"remove folder C:\\PF\\T",
                  L"keep recovery " + kCu + L"Software\\Browser | Start",
                  L"restore " + kCu + L"Software\\Browser | Start = about:blank",
              }));
}

TEST(TraceBackupSteps, AUsersPartKeepsOnlyThatUsersTraces) {
    TRecordingHost host(kRecipe);
    TRecordingSystem system = TargetMachine();
    TRecordingBackup backup(system);
    RunAll(host, system, &backup, TRunMode::Remove, TTraceScope::UserOnly);
    Lines keeps;
    for (const std::wstring& call : KeepsAndChanges(system))
        if (call.starts_with(L"keep ")) keeps.push_back(call);
    EXPECT_EQ(keeps, (Lines{
                         L"keep run-value " + kCu + kRun + L" | Target",
                         L"keep uninstall-entry HKEY_CURRENT_USER | " + kUninstall + L"\\ | Target",
                         L"keep key HKEY_CURRENT_USER | Software | Target",
                         L"keep file C:\\Users\\u\\AppData\\t.ini",
                         L"keep recovery " + kCu + L"Software\\Browser | Start",
                     }));
}

// Each kind's keeping failing in turn: that trace stays, untouched, and is
// reported failed with the backup's reason; the run goes on with the others.
TEST(TraceBackupSteps, ATraceThatCannotBeKeptStaysAndIsReportedFailed) {
    const struct {
        std::wstring failing;
        std::wstring removal;  // the removal that must not happen
        std::wstring trace;    // the trace line as reported
        size_t failures = 1;   // a file kept back keeps its folder too
    } cases[] = {
        {L"keep service", L"stop TargetSvc", L"service TargetSvc present failed"},
        {L"begin component", L"unregister C:\\PF\\T\\t.dll", L"component C:\\PF\\T\\t.dll present failed"},
        {L"keep run-value " + kLm + kRun + L" | Target (64)", L"delete value " + kLm + kRun + L" | Target (64)",
         L"run-value " + kLm + kRun + L" [Target] (64) present failed"},
        {L"keep uninstall-entry HKEY_CURRENT_USER", L"delete key HKEY_CURRENT_USER | " + kUninstall + L"\\ | Target",
         L"uninstall-entry " + kCu + kUninstall + L"\\Target present failed"},
        {L"keep key HKEY_LOCAL_MACHINE | Software | Target (32)",
         L"delete key HKEY_LOCAL_MACHINE | Software | Target (32)",
         L"key " + kLm + L"Software\\Target (32) present failed"},
        {L"keep file C:\\PF", L"remove file C:\\PF\\T\\t.dll", L"file C:\\PF\\T\\t.dll present failed", 2},
        {L"keep folder", L"remove folder C:\\PF\\T", L"folder C:\\PF\\T present failed"},
        {L"keep recovery", L"restore " + kCu + L"Software\\Browser | Start = about:blank",
         L"recovery " + kCu + L"Software\\Browser [Start] present failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        TRecordingHost host(kRecipe);
        TRecordingSystem system = TargetMachine();
        TRecordingBackup backup(system);
        backup.Failing = {c.failing};
        RunAll(host, system, &backup, TRunMode::Remove);
        const Lines calls = KeepsAndChanges(system);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), c.removal), 0);
        const Lines traces = host.TraceLines();
        EXPECT_EQ(std::count(traces.begin(), traces.end(), c.trace + L" (cannot back up: the disk is full)"), 1)
            << testing::PrintToString(traces);
        // Every other trace is still removed (but the folder of a file kept back).
        const size_t failed = std::count_if(traces.begin(), traces.end(),
                                            [](const std::wstring& line) { return line.find(L" failed") != line.npos; });
        EXPECT_EQ(failed, c.failures);
    }
}

TEST(TraceBackupSteps, ARegistrationWhoseDifferenceCannotBeKeptIsReportedFailedAfterTheUnregistration) {
    TRecordingHost host(L"[BHO]\nitem1=%PROGRAM_FILES%\\T\\t.dll\n");
    TRecordingSystem system = TargetMachine();
    TRecordingBackup backup(system);
    backup.Failing = {L"end component"};
    RunAll(host, system, &backup, TRunMode::Remove);
    EXPECT_EQ(KeepsAndChanges(system), (Lines{L"begin component C:\\PF\\T\\t.dll", L"unregister C:\\PF\\T\\t.dll",
                                              L"end component C:\\PF\\T\\t.dll"}));
    EXPECT_EQ(host.TraceLines(),
              (Lines{L"component C:\\PF\\T\\t.dll present failed (cannot back up: the disk is full (its registration "
                     L"was taken away))"}));
}

TEST(TraceBackupSteps, APreviewAndARemovalWithoutBackupKeepNothing) {
    for (TRunMode mode : {TRunMode::Preview, TRunMode::Remove}) {
        TRecordingHost host(kRecipe);
        TRecordingSystem system = TargetMachine();
        TRecordingBackup backup(system);
        RunAll(host, system, mode == TRunMode::Preview ? &backup : nullptr, mode);
        for (const std::wstring& call : system.Calls) {
            EXPECT_FALSE(call.starts_with(L"keep ")) << call;
            EXPECT_FALSE(call.find(L"component") != call.npos) << call;
        }
        if (mode == TRunMode::Remove) {
            EXPECT_FALSE(system.Folders.count(L"C:\\PF\\T"));
        }
    }
}

}  // namespace
}  // namespace purgex::test
