// The scheduled task step: each [TASK] value a task's path ("\Name",
// "\Folder\Name") or a folder of tasks ("\Folder\"), deleted through the
// scheduler's own interface. The scheduler's tasks are the machine's.
#include "core/SectionRules.h"
#include "core/StepTraces.h"

namespace purgex {

using namespace steps;

namespace {

constexpr TRemovalStep kStep = TRemovalStep::Tasks;

constexpr wchar_t kTaskEmptyReason[] =
    L"an empty path or the scheduler's root folder: that would be every task of the machine";

}  // namespace

void RemoveTasks(TStepContext& context) {
    // The value is a task's path, used as written: no folder placeholder is
    // expanded in it.
    WalkSection(context, StepInfo(kStep).Sections[0], [&](const std::wstring&, const std::wstring& value) {
        if (!InScope(context, false)) return true;
        const TTaskPath task = ParseTaskPath(value);
        if (task.Empty) {
            Report(context, NewTrace(kStep, TTraceKind::Task, value, {}), TOutcome::Refused(kTaskEmptyReason));
            return true;
        }
        const std::wstring asked = task.Folder ? task.Path + L"\\" : task.Path;
        const TTrace base = NewTrace(kStep, TTraceKind::Task, asked, {});
        const TTaskLookup lookup = context.System.FindTasks(asked);
        if (lookup.Failure) {
            Report(context, base, TOutcome::Failed(*lookup.Failure));
            return true;
        }
        for (const TTaskEntry& entry : lookup.Tasks) {
            if (context.Host.Stopping()) return false;
            TTrace trace = NewTrace(kStep, TTraceKind::Task, entry.Path, {});
            trace.Targets = entry.Programs;
            if (context.Preview())
                ReportState(context, trace, true);
            else
                Report(context, trace,
                       RemoveKept(
                           context, [&](TTraceBackup& backup) { return backup.KeepTask(entry.Path); },
                           [&] { return context.System.DeleteTask(entry.Path); }));
        }
        // The folder goes once its tasks have gone.
        if (task.Folder && lookup.FolderExists) {
            if (context.Preview())
                ReportState(context, base, true);
            else
                Report(context, base, context.System.DeleteTaskFolder(asked));
        } else if (lookup.Tasks.empty()) {
            ReportState(context, base, false);
        }
        return true;
    });
}

}  // namespace purgex
