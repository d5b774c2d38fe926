// What the console program says about a run: one line per trace, the summary,
// the same as one JSON document, and the exit code that management tools read.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "RemovalRun.h"
#include "Trace.h"

namespace purgex {

// Exit codes. kExitRestart is the code the deployment tools read as "done once
// the machine restarts".
inline constexpr int kExitClean = 0;
inline constexpr int kExitRemains = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitRestart = 3010;

struct TRecipeInfo {
    std::wstring File;  // empty for the built-in recipe
    std::wstring Title;
    std::wstring Category;
};

// "processes", "files", ...: the heading of a step's traces.
std::wstring StepHeading(TRemovalStep step);
// One trace, indented under its step: its state in a preview, its outcome in a
// removal, then its kind, its name and what the preview adds.
std::wstring TraceLine(const TTrace& trace, TRunMode mode);

struct TPlanSummary {
    bool Complete = false;
    std::wstring Failure;  // why the run did not complete
    size_t Present = 0;    // traces of the target found on the machine
    size_t Absent = 0;
    size_t Recovery = 0;   // recovery values looked at
};
TPlanSummary SummarisePlan(const std::vector<TTrace>& traces, bool complete, std::wstring failure);
// "<title>: 18 traces present": the check's single line.
std::wstring PresentLine(const TRecipeInfo& recipe, size_t present);
std::wstring PlanSummaryLine(const TRecipeInfo& recipe, const TPlanSummary& summary);

struct TRemovalResult {
    bool Complete = false;
    std::wstring Failure;
    std::vector<TTrace> Traces;  // as the removal handled them
    bool Checked = false;        // whether the machine was looked at again afterwards
    std::vector<TTrace> After;   // what that look found
    std::set<std::wstring> Scheduled;  // paths the removal scheduled for the next restart
};

struct TRemaining {
    TTrace Trace;
    bool Scheduled = false;  // goes at the next restart
};

struct TRemovalSummary {
    bool Complete = false;
    std::wstring Failure;
    size_t Removed = 0, Absent = 0, Failed = 0, Refused = 0, Scheduled = 0, Restored = 0;
    // The target's traces still present when the machine was looked at again.
    std::vector<TRemaining> Remaining;
    int ExitCode = kExitRemains;
};
// 0 when nothing of the target remains; 3010 when all that remains goes at the
// next restart; 1 when anything else remains, a trace's removal failed or was
// refused, or the run or the look afterwards did not complete.
TRemovalSummary SummariseRemoval(const TRemovalResult& result);
std::wstring RemovalSummaryLine(const TRecipeInfo& recipe, const TRemovalSummary& summary);
// The lines after the traces: how the run ended and what the look afterwards found.
std::vector<std::wstring> RemovalEndLines(const TRemovalSummary& summary);

// {"command", "recipe": {"file", "title", "category"}, "traces": [...], "summary": {...}}
std::string PlanJson(const TRecipeInfo& recipe, const std::vector<TTrace>& traces, const TPlanSummary& summary);
std::string RemovalJson(const TRecipeInfo& recipe, const TRemovalResult& result, const TRemovalSummary& summary);

}  // namespace purgex
