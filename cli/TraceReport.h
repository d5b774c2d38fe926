// What the console program says about a run: one line per trace, the summary,
// the same as one JSON document, and the exit code that management tools read.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/JsonDocument.h"
#include "core/RecipeLint.h"
#include "core/RemovalRun.h"
#include "core/Trace.h"

namespace purgex {

// Exit codes. kExitRestart is the code the deployment tools read as "done once
// the machine restarts".
inline constexpr int kExitClean = 0;
inline constexpr int kExitRemains = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitRestart = 3010;

// How far a run, a look or one part of either got: complete, or why not.
struct TRunOutcome {
    bool Complete = false;
    std::wstring Failure;  // why it did not complete

    // Takes a part into the whole: the whole is complete only when every part
    // is, and the first failure is the one told, `whose` ("user S-1-...: ")
    // put before the part's own reason.
    void Add(const TRunOutcome& part, std::wstring_view whose = {});
    // Ends the whole as not complete, for `why` unless it had failed already.
    void Fail(std::wstring_view why);
};

struct TRecipeInfo {
    std::wstring File;  // empty for the built-in recipe
    std::wstring Title;
    std::wstring Category;
    std::string Sha256;  // of the recipe's bytes as read, 64 lower-case hex digits
};

// The version of the JSON documents' shape (cli/report.schema.json), raised on
// any change a consumer could trip over; fields may be added within a version.
inline constexpr int kReportSchemaVersion = 1;

// What heads every JSON document: which program made it, where and when.
struct TReportStamp {
    std::string Command;      // plan, check, remove, lint
    std::string ToolVersion;  // as --version prints it after the program's name
    std::wstring Computer;
    std::string StartedAt, EndedAt;  // UTC, as UtcTimeText gives them
};

// "2027-01-02T13:45:07Z".
std::string UtcTimeText(int year, int month, int day, int hour, int minute, int second);

// One user's part of a run over every user of the machine: whose it is, whether
// that user's hive could be had, and the traces handled in it.
struct TUserPart {
    std::wstring Sid;
    std::wstring Profile;  // the profile's folder
    // Why the user's hive could not be had, and so nothing of theirs was looked
    // at; empty when the user was handled.
    std::wstring Skipped;
    bool LoggedOn = false;       // the hive was loaded already, not loaded for this run
    bool WithoutHive = false;    // no NTUSER.DAT: only the user's folders were looked at
    std::vector<TTrace> Traces;  // as the run handled them
    std::vector<TTrace> After;   // remove: what the look afterwards found, the hive still loaded
};

// The headings of a run over every user: the machine's traces first, then each
// user's, each with whose they are (and why a user was skipped).
std::wstring MachineHeading();
std::wstring UserHeading(const TUserPart& user);

// "processes", "files", ...: the heading of a step's traces.
std::wstring StepHeading(TRemovalStep step);
// One trace, indented under its step: its state in a preview, its outcome in a
// removal, then its kind, its name and what the preview adds.
std::wstring TraceLine(const TTrace& trace, TRunMode mode);

// What a look at the machine found: plan and check.
struct TPlanResult {
    TRunOutcome Outcome;
    std::vector<TTrace> Traces;  // every trace; with every user, the machine's
    bool AllUsers = false;
    std::vector<TUserPart> Users;  // with every user, each user's part in turn
    // The names of the present files and folders among the traces that the
    // system will delete at the next restart (a removal scheduled them).
    std::set<std::wstring> ScheduledAtRestart;
};

struct TPlanSummary {
    TRunOutcome Outcome;
    size_t Present = 0;    // traces of the target found on the machine
    size_t Absent = 0;
    size_t Recovery = 0;   // recovery values looked at
    // Traces Purgex would not touch, among them those in a user's folder that
    // may not be used, where nobody looked: what is there is not known.
    size_t Refused = 0;
    size_t Failed = 0;     // traces that could not be looked at (access denied): counted as present too
    size_t Scheduled = 0;  // present traces that the next restart deletes
    bool AllUsers = false;
    size_t UsersHandled = 0, UsersSkipped = 0;
    // 0 when the look is complete; 1 when it did not complete, a user was
    // skipped, or a trace was refused or could not be looked at.
    int ExitCode = 1;
};
TPlanSummary SummarisePlan(const TPlanResult& result);
// "<title>: 18 traces present": the check's single line. When every present
// trace goes at the next restart (`scheduled` of them), it says so.
std::wstring PresentLine(const TRecipeInfo& recipe, size_t present, size_t scheduled = 0);
std::wstring PlanSummaryLine(const TRecipeInfo& recipe, const TPlanSummary& summary);

struct TRemovalResult {
    TRunOutcome Outcome;
    std::vector<TTrace> Traces;  // as the removal handled them; with every user, the machine's
    bool Checked = false;        // whether the machine was looked at again afterwards
    std::vector<TTrace> After;   // what that look found
    std::set<std::wstring> Scheduled;  // paths the removal scheduled for the next restart
    bool AllUsers = false;
    std::vector<TUserPart> Users;  // with every user, each user's part in turn
    // The folder that holds the backup of what was removed; empty when none was kept.
    std::wstring Backup;
};

struct TRemaining {
    TTrace Trace;
    bool Scheduled = false;  // goes at the next restart
    std::wstring User;       // the SID of the user whose trace it is; empty for the machine's
};

struct TRemovalSummary {
    TRunOutcome Outcome;
    size_t Removed = 0, Absent = 0, Failed = 0, Refused = 0, Scheduled = 0, Restored = 0;
    // The target's traces still present when the machine was looked at again.
    std::vector<TRemaining> Remaining;
    bool AllUsers = false;
    size_t UsersHandled = 0;
    // The users whose hive could not be had (none of their traces): what is
    // theirs may remain.
    std::vector<TUserPart> UsersSkipped;
    std::wstring Backup;  // as the result has it
    int ExitCode = kExitRemains;
};
// Whether two file paths name the same file, as the system compares them.
using TSamePath = std::function<bool(const std::wstring&, const std::wstring&)>;

// 0 when nothing of the target remains; 3010 when all that remains goes at the
// next restart; 1 when anything else remains, a trace's removal failed or was
// refused, a user was skipped, or the run or the look afterwards did not
// complete. `samePath` tells a remaining file or folder among the scheduled paths.
TRemovalSummary SummariseRemoval(const TRemovalResult& result, const TSamePath& samePath);
std::wstring RemovalSummaryLine(const TRecipeInfo& recipe, const TRemovalSummary& summary);
// The lines after the traces: how the run ended and what the look afterwards found.
std::vector<std::wstring> RemovalEndLines(const TRemovalSummary& summary);

// Every document: {"schemaVersion", "tool", "command", "computer", "startedAt",
// "endedAt", "recipe": {"file", "title", "category", "sha256"}, the command's
// own fields, "summary": {..., "exitCode"}}, ASCII only: every other character
// as a \u escape, so that a reader decodes it right whatever code page it
// assumes. plan and check: "traces"; with every user, each trace has "user"
// (the SID, null for the machine's) and a "users" list says whose parts there
// were and why any was skipped. `exitCode` is the command's own.
std::string PlanJson(const TReportStamp& stamp, const TRecipeInfo& recipe, const TPlanResult& result,
                     const TPlanSummary& summary, int exitCode);
std::string RemovalJson(const TReportStamp& stamp, const TRecipeInfo& recipe, const TRemovalResult& result,
                        const TRemovalSummary& summary);
// lint: "errors", "warnings" and "findings" as the recipe checks' own JSON
// gives them for the file shown as `displayName`.
std::string LintJson(const TReportStamp& stamp, const TRecipeInfo& recipe, std::string_view displayName,
                     const std::vector<TLintFinding>& findings, int exitCode);
// The head alone, as every document begins, for the restore's and the backups'
// documents to go on with.
TJsonValue EnvelopeJson(const TReportStamp& stamp, const TRecipeInfo& recipe);

}  // namespace purgex
