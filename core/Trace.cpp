#include "core/Trace.h"

namespace purgex {

std::wstring_view StepId(TRemovalStep step) {
    switch (step) {
    case TRemovalStep::Processes: return L"processes";
    case TRemovalStep::Services: return L"services";
    case TRemovalStep::BrowserHelperObjects: return L"components";
    case TRemovalStep::StartupEntries: return L"startup";
    case TRemovalStep::UninstallEntries: return L"uninstall";
    case TRemovalStep::RegistryKeys: return L"registry";
    case TRemovalStep::FilesAndFolders: return L"files";
    case TRemovalStep::Trees: return L"trees";
    case TRemovalStep::Tasks: return L"tasks";
    case TRemovalStep::Shortcuts: return L"shortcuts";
    case TRemovalStep::RegistryRecovery: return L"recovery";
    }
    return L"?";
}

std::wstring_view TraceKindId(TTraceKind kind) {
    switch (kind) {
    case TTraceKind::Process: return L"process";
    case TTraceKind::Service: return L"service";
    case TTraceKind::Component: return L"component";
    case TTraceKind::RunValue: return L"run-value";
    case TTraceKind::UninstallEntry: return L"uninstall-entry";
    case TTraceKind::Key: return L"key";
    case TTraceKind::Value: return L"value";
    case TTraceKind::File: return L"file";
    case TTraceKind::Folder: return L"folder";
    case TTraceKind::Recovery: return L"recovery";
    case TTraceKind::Tree: return L"tree";
    case TTraceKind::Task: return L"task";
    case TTraceKind::Shortcut: return L"shortcut";
    }
    return L"?";
}

std::wstring_view TraceOutcomeId(TTraceOutcome outcome) {
    switch (outcome) {
    // Empty for a trace only looked at, distinct from the "?" of an unknown value.
    case TTraceOutcome::None: return L"";
    case TTraceOutcome::Removed: return L"removed";
    case TTraceOutcome::Absent: return L"absent";
    case TTraceOutcome::Failed: return L"failed";
    case TTraceOutcome::Refused: return L"refused";
    case TTraceOutcome::Scheduled: return L"scheduled";
    case TTraceOutcome::Restored: return L"restored";
    }
    return L"?";
}

bool LeavesTrace(TTraceOutcome outcome) {
    // None gives false too, even for a trace a preview found present, so false alone doesn't prove
    // that it is gone.
    return outcome == TTraceOutcome::Failed || outcome == TTraceOutcome::Refused ||
           outcome == TTraceOutcome::Scheduled;
}

// A kind added later counts as a target unless it is excluded here.
bool IsTargetTrace(TTraceKind kind) { return kind != TTraceKind::Recovery; }

}  // namespace purgex
