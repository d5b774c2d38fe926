// What every step does with the traces it handles, for the steps kept in files
// of their own (trees, tasks, shortcuts): defined in RemovalSteps.cpp.
#pragma once

#include <functional>
#include <string>

#include "core/RemovalRun.h"

namespace purgex::steps {

// Whether the run's scope takes a trace that is a user's own (`perUser`) or
// the machine's.
bool InScope(const TStepContext& context, bool perUser);
TTrace NewTrace(TRemovalStep step, TTraceKind kind, std::wstring name, std::wstring value);
// A handled trace: it was there unless the system found nothing.
void Report(TStepContext& context, TTrace trace, const TOutcome& outcome);
// A trace looked at: in a preview, or one that a removal finds is not there.
void ReportState(TStepContext& context, TTrace trace, bool present);
// Reports the value refused, and says so, when the user's folder it names may
// not be used.
bool RefusedForItsFolder(TStepContext& context, TRemovalStep step, TTraceKind kind, const std::wstring& value);
// Removes a file or a folder of the target's own, taking it over first where
// its security keeps the Administrators out.
TOutcome RemoveOwnItem(TStepContext& context, const std::wstring& path, TTraceKind kind);
// Keeps the trace in the backup first, when one is kept, and removes it only
// once it is kept: what cannot be put back stays where it is.
TOutcome RemoveKept(TStepContext& context, TFunctionRef<TOutcome(TTraceBackup&)> keep,
                    TFunctionRef<TOutcome()> remove);
// RemoveOwnItem for a file or folder kept in the backup first.
TOutcome RemoveOwnItemKept(TStepContext& context, const std::wstring& path, TTraceKind kind);

}  // namespace purgex::steps
