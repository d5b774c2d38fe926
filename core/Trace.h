// What the removal touches, one trace at a time: its kind, its full name as the
// user reads it, whether it was there, and what handling it came to. Every step
// reports each trace to its host as it handles it; the window keeps its fixed
// log lines, the console prints every trace.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace purgex {

enum class TRemovalStep : unsigned char {
    Processes,
    Services,
    BrowserHelperObjects,
    StartupEntries,
    UninstallEntries,
    RegistryKeys,
    FilesAndFolders,
    Trees,
    Tasks,
    Shortcuts,
    RegistryRecovery,
};

enum class TTraceKind : unsigned char {
    Process,
    Service,
    Component,
    RunValue,
    UninstallEntry,
    Key,
    Value,
    File,
    Folder,
    Recovery,
    Tree,      // a folder removed with everything below it
    Task,      // a scheduled task
    Shortcut,  // a shortcut (.lnk) to the target
};

enum class TTraceOutcome : unsigned char {
    None,       // looked at only: a preview changes nothing
    Removed,
    Absent,     // nothing was there
    Failed,     // the system refused; the reason is its own text
    Refused,    // Purgex would not touch it; the reason says why
    Scheduled,  // in use: removed when the machine restarts
    Restored,   // a recovery value written
};

// Where a registry operation looks under HKEY_LOCAL_MACHINE: 64-bit Windows
// keeps a 32-bit and a 64-bit view of most of its keys.
enum class TRegistryView : unsigned char { Default, Bits32, Bits64 };

// What one system operation on one trace came to.
struct TOutcome {
    TTraceOutcome Outcome = TTraceOutcome::None;
    std::wstring Reason;
    // The system's error code behind a failure, where the step decides by it
    // (access denied); 0 otherwise.
    std::uint32_t Error = 0;

    static TOutcome Removed() { return {TTraceOutcome::Removed, {}}; }
    static TOutcome Absent() { return {TTraceOutcome::Absent, {}}; }
    static TOutcome Failed(std::wstring reason, std::uint32_t error = 0) {
        return {TTraceOutcome::Failed, std::move(reason), error};
    }
    static TOutcome Refused(std::wstring reason) { return {TTraceOutcome::Refused, std::move(reason)}; }
    static TOutcome Scheduled() { return {TTraceOutcome::Scheduled, {}}; }
    bool Is(TTraceOutcome outcome) const noexcept { return Outcome == outcome; }
};

struct TTrace {
    TRemovalStep Step = TRemovalStep::Processes;
    TTraceKind Kind = TTraceKind::Process;
    // Registry keys with the full root name ("HKEY_CURRENT_USER\Software\X"),
    // files and folders with the expanded path, processes by executable name.
    std::wstring Name;
    // The value's name, for Run values and recovery values.
    std::wstring Value;
    // Whether it was there when the step came to it.
    bool Present = false;
    TTraceOutcome Outcome = TTraceOutcome::None;
    std::wstring Reason;
    // What a preview adds, where the kind has it.
    std::optional<std::uint32_t> ProcessId;
    std::optional<std::uint32_t> SubkeyCount;  // keys below a key, at every depth
    std::optional<std::uint32_t> ValueCount;   // values of a key and of every key below it
    std::optional<std::uint32_t> Attributes;   // a file's attributes as the system lists them
    std::optional<std::wstring> Data;          // a recovery value's data as it stands now
    std::optional<std::uint32_t> FileCount;    // a tree's files, at every depth
    std::optional<std::uint32_t> FolderCount;  // a tree's folders below it, at every depth
    // What a shortcut starts, or the programs of a task's actions.
    std::vector<std::wstring> Targets;
    // 32 or 64: the registry view a machine key or value was found in, where the
    // machine has two.
    std::optional<std::uint32_t> View;
};

// The words the console and its JSON use.
std::wstring_view StepId(TRemovalStep step);
std::wstring_view TraceKindId(TTraceKind kind);
std::wstring_view TraceOutcomeId(TTraceOutcome outcome);

// Something of the target is still there after this outcome: the removal of
// this trace did not happen (or happens only at the next restart).
bool LeavesTrace(TTraceOutcome outcome);

// A recovery value is written rather than removed: it is never a trace of the
// target that remains.
bool IsTargetTrace(TTraceKind kind);

}  // namespace purgex
