#include "cli/ConsoleHost.h"

#include "cli/TraceReport.h"

namespace purgex {

void TConsoleHost::AddStatus(std::wstring_view line) {
    // The window's fixed lines say nothing here that the traces do not; only the
    // guard's last line, with the failure that ended the run, is kept.
    constexpr std::wstring_view failed = kRunFailedMessage;
    if (line.starts_with(failed)) FailureText = line.substr(failed.size());
}

void TConsoleHost::ReadSection(std::wstring_view section, TEntryList& list) { Recipe.ReadSectionValues(section, list); }

void TConsoleHost::ReportComServerFailure(const std::wstring& dllPath) {
    if (Report) Report->Line(L"  note: unable to unregister " + dllPath);
}

void TConsoleHost::ReportTrace(const TTrace& trace) {
    Kept.push_back(trace);
    if (Report) Report->Line(TraceLine(trace, Mode));
}

void TConsoleHost::AnnounceStep(TRemovalStep step, size_t part) {
    if (Report && part == 0) Report->Line(StepHeading(step));
}

void TConsoleHost::RunStep(TRemovalStep step, TStepContext& context) {
    const size_t before = Kept.size();
    TRemovalHost::RunStep(step, context);
    if (!Report || Kept.size() != before) return;
    switch (context.Scope) {
    case TTraceScope::Everything: Report->Line(L"  (the recipe names nothing here)"); break;
    case TTraceScope::MachineOnly: Report->Line(L"  (the recipe names nothing here that is the machine's)"); break;
    case TTraceScope::UserOnly: Report->Line(L"  (the recipe names nothing here that is a user's own)"); break;
    case TTraceScope::UserFoldersOnly:
        Report->Line(L"  (the recipe names nothing here in a user's folders)");
        break;
    }
}

}  // namespace purgex
