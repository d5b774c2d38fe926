// The removal run: its texts, the table of its steps, the section walk that
// every step shares, the host that a front end implements, and the driver with
// its step order, start and end lines and failure guard.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "core/FunctionRef.h"
#include "core/RecipeReader.h"
#include "core/RemovalSystem.h"
#include "core/TraceBackup.h"
#include "core/Trace.h"

namespace purgex {

// Run messages.
inline constexpr wchar_t kRunStartMessage[] = L"프로그램 제거를 시작합니다.";
inline constexpr wchar_t kRunCompleteMessage[] = L"프로그램 제거가 완료되었습니다.";
// Followed by the failure's message when the run's guard ended the run.
inline constexpr wchar_t kRunFailedMessage[] = L"프로그램 제거를 완료하지 못했습니다: ";
// The failure's message when the run ended because the program is closing.
inline constexpr wchar_t kRunStoppedReason[] = L"the program is closing";
// The failure's message for a failure that carries no text of its own.
inline constexpr wchar_t kRunUnexpectedFailure[] = L"unexpected failure";

// Step messages: the table below gives each step its own, and the run writes
// them through the host.
inline constexpr wchar_t kStepMessageProcesses[] = L"실행중인 프로세스를 종료합니다.";
inline constexpr wchar_t kStepMessageServices[] = L"윈도우즈 서비스를 제거합니다.";
inline constexpr wchar_t kStepMessageBrowserHelperObjects[] = L"BHO 등록정보를 제거합니다.";
inline constexpr wchar_t kStepMessageStartupEntries[] = L"시작 프로그램 정보를 제거합니다.";
inline constexpr wchar_t kStepMessageUninstallEntries[] = L"제어판 프로그램 추가/삭제에서 설치정보를 제거합니다.";
inline constexpr wchar_t kStepMessageRegistryKeys[] = L"레지스트리 정보를 제거합니다.";
inline constexpr wchar_t kStepMessageFiles[] = L"파일을 제거합니다.";
inline constexpr wchar_t kStepMessageFolders[] = L"폴더를 제거합니다.";
inline constexpr wchar_t kStepMessageTrees[] = L"폴더 트리를 제거합니다.";
inline constexpr wchar_t kStepMessageTasks[] = L"예약된 작업을 제거합니다.";
inline constexpr wchar_t kStepMessageShortcuts[] = L"바로가기를 제거합니다.";
inline constexpr wchar_t kStepMessageRegistryRecovery[] = L"레지스트리 정보를 복구합니다.";
inline constexpr wchar_t kStepMessageFolderRestore[] = L"폴더를 복구합니다.";  // no step writes it yet

// The only failure line a step writes.
inline constexpr wchar_t kServiceFailedMessage[] = L"서비스 중지에 실패하였습니다.";

// The pause between stopping a service and deleting it.
inline constexpr int kServicePauseMilliseconds = 2000;

// A step's action for one entry: the entry's name and value, as read. It
// returns false to end the walk early.
using TEntryAction = TFunctionRef<bool(const std::wstring& name, const std::wstring& value)>;

// Walks the entries of a section read, in order: each name's value is looked up
// by name (a name given twice gets its first value twice), and the first empty
// value ends the walk.
void WalkEntries(const TEntryList& list, const TEntryAction& action);

// Remove changes the machine; Preview only looks, and reports each trace as the
// machine has it now.
enum class TRunMode : unsigned char { Remove, Preview };

// Which traces a run handles: all of them, or, when every user of the machine is
// handled in turn, the machine's once and each user's apart. A user's traces are
// those under HKEY_CURRENT_USER and those whose path begins in a user's folder;
// a user without a hive has only the latter.
enum class TTraceScope : unsigned char { Everything, MachineOnly, UserOnly, UserFoldersOnly };

class TRemovalHost;

// What a step runs against.
struct TStepContext {
    TRemovalHost& Host;
    TRemovalSystem& System;
    TRunMode Mode = TRunMode::Remove;
    TTraceScope Scope = TTraceScope::Everything;
    // Where each trace is kept before a removal removes it; null when no backup
    // is kept (the window, a preview, --no-backup).
    TTraceBackup* Backup = nullptr;

    bool Preview() const noexcept { return Mode == TRunMode::Preview; }
};

using TStepFunction = void (*)(TStepContext& context);

// The steps. Each walks the sections its row of the table names and
// reports every trace it handles; the driver has announced it already.
void KillProcesses(TStepContext& context);
void RemoveServices(TStepContext& context);
void RemoveBHOs(TStepContext& context);
void RemoveStartupEntries(TStepContext& context);
void RemoveUninstallEntries(TStepContext& context);
void RemoveRegistryKeys(TStepContext& context);
void RemoveFilesAndFolders(TStepContext& context);
void RemoveTrees(TStepContext& context);
void RemoveTasks(TStepContext& context);
void RemoveShortcuts(TStepContext& context);
void RestoreRegistryValues(TStepContext& context);

struct TStepInfo {
    TRemovalStep Step;
    // The sections the step walks, in order; the second is empty when there is one.
    std::array<std::wstring_view, 2> Sections;
    // The log's lines for the step: the first as it starts, the second (the file
    // step's folders) as its second section's walk starts; null when there is none.
    std::array<const wchar_t*, 2> Messages;
    bool StartButton;  // whether the Start button runs it
    TStepFunction Run;
    // A step that runs, and says so in the log, only when the recipe names
    // something in its section: a recipe without it keeps the log it had.
    bool OnlyWhenNamed = false;
};

// The steps in the order in which a run calls them: the one place of what a step
// reads and says. A new section is a row here (or a section of a row), a step
// function that walks it and, where it needs one, an operation of the system;
// the recipe checks know the section from this row.
inline constexpr TStepInfo kRemovalSteps[] = {
    {TRemovalStep::Processes, {L"PROCESS", L""}, {kStepMessageProcesses, nullptr}, true, KillProcesses},
    {TRemovalStep::Services, {L"SERVICE", L""}, {kStepMessageServices, nullptr}, false, RemoveServices},
    {TRemovalStep::BrowserHelperObjects, {L"BHO", L""}, {kStepMessageBrowserHelperObjects, nullptr}, true,
     RemoveBHOs},
    {TRemovalStep::StartupEntries, {L"STARTRUN", L""}, {kStepMessageStartupEntries, nullptr}, true,
     RemoveStartupEntries},
    {TRemovalStep::UninstallEntries, {L"UNINSTALL", L""}, {kStepMessageUninstallEntries, nullptr}, true,
     RemoveUninstallEntries},
    {TRemovalStep::RegistryKeys, {L"HKEY_CURRENT_USER", L"HKEY_LOCAL_MACHINE"}, {kStepMessageRegistryKeys, nullptr},
     true, RemoveRegistryKeys},
    {TRemovalStep::FilesAndFolders, {L"FILE", L"PATH"}, {kStepMessageFiles, kStepMessageFolders}, true,
     RemoveFilesAndFolders},
    {TRemovalStep::Trees, {L"TREE", L""}, {kStepMessageTrees, nullptr}, true, RemoveTrees, true},
    {TRemovalStep::Tasks, {L"TASK", L""}, {kStepMessageTasks, nullptr}, true, RemoveTasks, true},
    {TRemovalStep::Shortcuts, {L"SHORTCUT", L""}, {kStepMessageShortcuts, nullptr}, true, RemoveShortcuts, true},
    {TRemovalStep::RegistryRecovery, {L"REGISTRY_RECOVERY", L""}, {kStepMessageRegistryRecovery, nullptr}, true,
     RestoreRegistryValues},
};
inline constexpr size_t kRemovalStepCount = std::size(kRemovalSteps);

constexpr const TStepInfo& StepInfo(TRemovalStep step) { return kRemovalSteps[static_cast<size_t>(step)]; }

// The table is indexed by step: each row stands at its own step's place.
static_assert([] {
    for (size_t i = 0; i < kRemovalStepCount; ++i)
        if (static_cast<size_t>(kRemovalSteps[i].Step) != i) return false;
    return true;
}());

inline constexpr std::array<TRemovalStep, kRemovalStepCount> kRemovalStepOrder = [] {
    std::array<TRemovalStep, kRemovalStepCount> order{};
    for (size_t i = 0; i < kRemovalStepCount; ++i) order[i] = kRemovalSteps[i].Step;
    return order;
}();

// One switch per step, in run order: a step runs when its switch is on.
using TStepSwitches = std::array<bool, kRemovalStepCount>;
// What the Start button runs: every step but the service step.
inline constexpr TStepSwitches kStartButtonSwitches = [] {
    TStepSwitches switches{};
    for (size_t i = 0; i < kRemovalStepCount; ++i) switches[i] = kRemovalSteps[i].StartButton;
    return switches;
}();

// What a run needs from its front end: the status log, whether it is to stop,
// the recipe's sections, and where each trace's outcome goes.
class TRemovalHost {
public:
    virtual ~TRemovalHost() = default;
    virtual void ClearStatus() = 0;
    virtual void AddStatus(std::wstring_view line) = 0;
    // True once no further step or entry may start.
    virtual bool Stopping() const = 0;
    // Empties `list` and fills it with the section's entries, read afresh. Raises
    // TPurgexError when no recipe is open.
    virtual void ReadSection(std::wstring_view section, TEntryList& list) = 0;
    // A failure was raised while a library's registration was being taken away;
    // the step goes on with its next entry.
    virtual void ReportComServerFailure(const std::wstring& dllPath) = 0;
    // Every trace a step handles, as it is handled.
    virtual void ReportTrace(const TTrace& trace) = 0;
    // Says that a step begins (`part` 0) or that the second half of a step with
    // two messages begins (`part` 1). The window writes the table's message line,
    // which is what this does; the console writes its heading instead.
    virtual void AnnounceStep(TRemovalStep step, size_t part);
    // Runs one step: the table's step function unless the front end routes it
    // through operations of its own. A failure leaving it ends the run.
    virtual void RunStep(TRemovalStep step, TStepContext& context);
};

// Empties the log, writes the start line and announces and runs the enabled
// steps in order; a step that runs only when named is passed over, unannounced,
// when the walks of its sections would reach no entry.
// It ends with the completion line when every enabled step has run to its end;
// when a step raised a failure, or the host stopped the run, no later step runs
// and the last line is kRunFailedMessage followed by the failure's message.
// Nothing leaves this function but what the host's log functions raise. True
// when the run came to its completion line.
bool RunRemovalSteps(TStepContext& context, const TStepSwitches& switches);

// Reads a section afresh through the host and walks it; once the host is
// stopping, no further entry is started.
void WalkSection(TStepContext& context, std::wstring_view section, const TEntryAction& action);

// The full name of the key `subkey` below `keyPath` as the user reads it.
std::wstring KeyTraceName(std::wstring_view rootName, std::wstring_view keyPath, std::wstring_view subkey);

}  // namespace purgex
