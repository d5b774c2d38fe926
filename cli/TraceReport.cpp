// Portable: built natively too, where its rules are tested under the sanitizers.
#include "cli/TraceReport.h"

#include <algorithm>
#include <cstdint>
#include "core/JsonDocument.h"
#include "core/LintReport.h"
#include "core/TextRules.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace purgex {

namespace {

// A file's attribute bits as the system numbers them.
constexpr std::uint32_t kAttributeReadOnly = 0x1, kAttributeHidden = 0x2, kAttributeSystem = 0x4;
#ifdef _WIN32
// The bits are spelled out above so that the file also builds without windows.h; on Windows the
// build stops here if they differ from the system's.
static_assert(kAttributeReadOnly == FILE_ATTRIBUTE_READONLY && kAttributeHidden == FILE_ATTRIBUTE_HIDDEN &&
              kAttributeSystem == FILE_ATTRIBUTE_SYSTEM);
#endif

using TJson = TJsonValue;

std::wstring Count(size_t count, std::wstring_view one, std::wstring_view many) {
    return DecimalText(static_cast<unsigned long>(count)) + L" " + std::wstring(PluralWord(count, one, many));
}

// Decides both the bracketed value name in the text and the "value" field in the JSON. For these
// kinds the JSON gives the field even when the name is empty, while the text leaves an empty name
// out.
bool HasValueName(TTraceKind kind) {
    return kind == TTraceKind::RunValue || kind == TTraceKind::Value || kind == TTraceKind::Recovery;
}

// The order of the tests is the order of the words in the text and in the JSON: 0x3 gives
// "hidden", then "read-only". Other bits are passed over, so a file with only the archive bit
// gives an empty list.
std::vector<std::wstring_view> AttributeWords(std::uint32_t attributes) {
    std::vector<std::wstring_view> words;
    if (attributes & kAttributeHidden) words.push_back(L"hidden");
    if (attributes & kAttributeSystem) words.push_back(L"system");
    if (attributes & kAttributeReadOnly) words.push_back(L"read-only");
    return words;
}

// A preview shows an outcome only where it refused a trace or could not look at it.
bool ShowsOutcome(const TTrace& trace, TRunMode mode) {
    return trace.Outcome != TTraceOutcome::None &&
           (mode == TRunMode::Remove || trace.Outcome == TTraceOutcome::Refused ||
            trace.Outcome == TTraceOutcome::Failed);
}

// The word a trace's line begins with.
std::wstring_view StateWord(const TTrace& trace, TRunMode mode) {
    // Where the outcome is not shown, the word falls back to what the look found, so in a preview
    // a trace begins with "present" or "absent" unless it was refused or failed.
    if (ShowsOutcome(trace, mode)) return TraceOutcomeId(trace.Outcome);
    return trace.Present ? L"present" : L"absent";
}

// Fills the word up to 11 columns so that what follows lines up, and leaves at least one blank:
// "present" has 7 letters and gets four blanks, while a word of 11 letters grows to 12.
std::wstring PaddedWord(std::wstring_view word) {
    std::wstring padded(word);
    padded.resize(std::max<size_t>(padded.size() + 1, 11), L' ');
    return padded;
}

// The kind, the name, and the value name where the kind has one.
std::wstring TraceWhat(const TTrace& trace) {
    std::wstring text = std::wstring(TraceKindId(trace.Kind)) + L" " + trace.Name;
    if (HasValueName(trace.Kind) && !trace.Value.empty()) text += L" [" + trace.Value + L"]";
    if (trace.View) text += L" (" + DecimalText(*trace.View) + L"-bit view)";
    return text;
}

// Each part appears only where the trace carries its data, and each brings its own leading blank,
// so the parts can be appended in a row whichever of them are missing.
std::wstring TraceDetails(const TTrace& trace) {
    std::wstring details;
    if (trace.ProcessId) details += L" (process " + DecimalText(*trace.ProcessId) + L")";
    // Shown only for a present trace that has both counts, since they share one pair of
    // parentheses. TraceJson writes each count on its own, present or not.
    if (trace.Present && trace.SubkeyCount && trace.ValueCount)
        details += L" (" + Count(*trace.SubkeyCount, L"subkey", L"subkeys") + L", " +
                   Count(*trace.ValueCount, L"value", L"values") + L")";
    if (trace.Attributes) {
        std::wstring words;
        for (std::wstring_view word : AttributeWords(*trace.Attributes))
            words += (words.empty() ? L"" : L", ") + std::wstring(word);
        // A file with none of the three bits gets no empty parentheses here; the JSON gives it an
        // empty array instead.
        if (!words.empty()) details += L" (" + words + L")";
    }
    if (trace.Present && trace.FileCount && trace.FolderCount)
        details += L" (" + Count(*trace.FileCount, L"file", L"files") + L", " +
                   Count(*trace.FolderCount, L"folder", L"folders") + L" below it)";
    // What a shortcut starts, what a task's actions run.
    if (!trace.Targets.empty()) {
        std::wstring targets;
        for (const std::wstring& target : trace.Targets) targets += (targets.empty() ? L"" : L", ") + target;
        details += (trace.Kind == TTraceKind::Task ? L" (runs " : L" (to ") + targets + L")";
    }
    // Only a recovery value without an outcome shows its data; once it has one, the word at the
    // start of the line tells what became of it. Empty data shows as = "" and so stays distinct
    // from "(not set)".
    if (trace.Kind == TTraceKind::Recovery && trace.Outcome == TTraceOutcome::None)
        details += trace.Data ? L" = \"" + *trace.Data + L"\"" : std::wstring(L" (not set)");
    return details;
}

std::wstring OutcomeTail(const TTrace& trace) {
    // Settled before the reasons are looked at: a scheduled trace gets this fixed text even if it
    // carries a reason, which then appears only in the JSON.
    if (trace.Outcome == TTraceOutcome::Scheduled) return L": removed at the next restart";
    // A removal carries a reason only where it had to do more first (a key taken over).
    if ((trace.Outcome == TTraceOutcome::Failed || trace.Outcome == TTraceOutcome::Refused ||
         trace.Outcome == TTraceOutcome::Removed) &&
        !trace.Reason.empty())
        return L": " + trace.Reason;
    return {};
}

// Keeps the summary lines from beginning with a bare colon when the recipe has no title. The JSON
// does not use this and gives the empty title as it is.
std::wstring TitleOf(const TRecipeInfo& recipe) {
    return recipe.Title.empty() ? std::wstring(L"the recipe's target") : recipe.Title;
}

// Compares the trace with the entries one by one through `samePath` instead of looking its name
// up, so that the caller's rule decides when two spellings mean the same path. Kinds other than
// files and folders are turned away before any comparison.
bool IsScheduled(const TTrace& trace, const std::set<std::wstring>& scheduled, const TSamePath& samePath) {
    if (trace.Kind != TTraceKind::File && trace.Kind != TTraceKind::Folder) return false;
    for (const std::wstring& path : scheduled)
        if (samePath(path, trace.Name)) return true;
    return false;
}

std::string Json(std::wstring_view text) { return ToUtf8(text); }

// Optional data that the trace does not carry leaves its field out instead of writing null, so a
// reader has to test whether a field is there. The same function serves the traces of a plan,
// those of a removal and the list of what remains.
TJson TraceJson(const TTrace& trace, TRunMode mode) {
    TJson json;
    json["step"] = Json(StepId(trace.Step));
    json["kind"] = Json(TraceKindId(trace.Kind));
    json["name"] = Json(trace.Name);
    if (HasValueName(trace.Kind)) json["value"] = Json(trace.Value);
    json["state"] = trace.Present ? "present" : "absent";
    if (ShowsOutcome(trace, mode)) json["outcome"] = Json(TraceOutcomeId(trace.Outcome));
    if (!trace.Reason.empty()) json["reason"] = Json(trace.Reason);
    if (trace.ProcessId) json["processId"] = *trace.ProcessId;
    if (trace.SubkeyCount) json["subkeyCount"] = *trace.SubkeyCount;
    if (trace.ValueCount) json["valueCount"] = *trace.ValueCount;
    if (trace.View) json["view"] = *trace.View;
    if (trace.Attributes) {
        TJson words = TJson::Array();
        for (std::wstring_view word : AttributeWords(*trace.Attributes)) words.PushBack(Json(word));
        json["attributes"] = std::move(words);
    }
    if (trace.FileCount) json["fileCount"] = *trace.FileCount;
    if (trace.FolderCount) json["folderCount"] = *trace.FolderCount;
    if (!trace.Targets.empty()) {
        TJson targets = TJson::Array();
        for (const std::wstring& target : trace.Targets) targets.PushBack(Json(target));
        json["targets"] = std::move(targets);
    }
    // The one field here that can be null: in a preview a recovery value has "data" in either
    // case, null meaning not set. A removal's document leaves it out.
    if (trace.Kind == TTraceKind::Recovery && mode == TRunMode::Preview)
        json["data"] = trace.Data ? TJson(Json(*trace.Data)) : TJson(nullptr);
    return json;
}

TJson RecipeJson(const TRecipeInfo& recipe) {
    TJson json;
    json["file"] = recipe.File.empty() ? TJson(nullptr) : TJson(Json(recipe.File));
    json["title"] = Json(recipe.Title);
    json["category"] = Json(recipe.Category);
    json["sha256"] = recipe.Sha256;
    return json;
}


// An empty Skipped means that the user was handled; otherwise it holds the reason. "handled"
// therefore tells a reader which fields follow: "loggedOn" and "withoutHive" when true, "reason"
// alone when false.
TJson UserJson(const TUserPart& user) {
    TJson json;
    json["sid"] = Json(user.Sid);
    json["profile"] = user.Profile.empty() ? TJson(nullptr) : TJson(Json(user.Profile));
    json["handled"] = user.Skipped.empty();
    if (user.Skipped.empty()) {
        json["loggedOn"] = user.LoggedOn;
        json["withoutHive"] = user.WithoutHive;
    } else
        json["reason"] = Json(user.Skipped);
    return json;
}

// Whose a trace is, where a run covers every user: null for the machine's.
TJson OwnerJson(std::wstring_view sid) { return sid.empty() ? TJson(nullptr) : TJson(Json(sid)); }

// Looks the name up exactly, unlike IsScheduled, so the set has to spell a path just as the trace
// does. An absent trace does not qualify, which keeps the scheduled traces of a plan a part of the
// present ones.
bool GoesAtRestart(const TTrace& trace, const std::set<std::wstring>& scheduledAtRestart) {
    return trace.Present && (trace.Kind == TTraceKind::File || trace.Kind == TTraceKind::Folder) &&
           scheduledAtRestart.contains(trace.Name);
}

// `scheduledAtRestart`: a look's present files and folders that the next restart deletes.
void AddTraces(TJson& list, const std::vector<TTrace>& traces, TRunMode mode, bool allUsers, std::wstring_view sid,
               const std::set<std::wstring>& scheduledAtRestart) {
    for (const TTrace& trace : traces) {
        TJson json = TraceJson(trace, mode);
        // Written only when true, so here a missing field means that no deletion at restart is
        // known. The list of what remains after a removal writes it either way.
        if (GoesAtRestart(trace, scheduledAtRestart)) json["scheduled"] = true;
        if (allUsers) json["user"] = OwnerJson(sid);
        list.PushBack(std::move(json));
    }
}

// "recipe", then with every user "users", then "traces": the machine's, then each user's.
template <typename TResult>
void AddRunJson(TJson& json, const TResult& result, TRunMode mode) {
    if (result.AllUsers) {
        // Skipped users are listed as well: their reason stands here, and the traces further down
        // could not tell it.
        json["users"] = TJson::Array();
        for (const TUserPart& user : result.Users) json["users"].PushBack(UserJson(user));
    }
    std::set<std::wstring> scheduledAtRestart;
    // Settled at compile time for each result type. A type without this member leaves the set
    // empty, and then no trace is marked. The test has to stay inside a template, where a missing
    // member makes it false instead of an error.
    if constexpr (requires { result.ScheduledAtRestart; }) scheduledAtRestart = result.ScheduledAtRestart;
    json["traces"] = TJson::Array();
    AddTraces(json["traces"], result.Traces, mode, result.AllUsers, L"", scheduledAtRestart);
    for (const TUserPart& user : result.Users)
        AddTraces(json["traces"], user.Traces, mode, result.AllUsers, user.Sid, scheduledAtRestart);
}

// Empty unless the run covered every user, so the summary line of a plain run says nothing about
// users. With 3 handled and 1 skipped it gives "; users: 3 handled, 1 skipped".
std::wstring UsersTail(bool allUsers, size_t handled, size_t skipped, std::wstring_view handledWord) {
    if (!allUsers) return {};
    std::wstring tail = L"; users: " + DecimalText(static_cast<unsigned long>(handled)) + L" " +
                        std::wstring(handledWord);
    if (skipped) tail += L", " + DecimalText(static_cast<unsigned long>(skipped)) + L" skipped";
    return tail;
}

std::string Dump(const TJson& json) {
    // Names come from the machine: whatever they hold, the document stays valid.
    // ASCII, since PowerShell and Ansible decode a pipe with the console's code
    // page unless told otherwise: a \u escape reads the same under all of them.
    return json.Dump(true) + "\n";
}

}  // namespace

// The head every document begins with, in the same order.
TJson EnvelopeJson(const TReportStamp& stamp, const TRecipeInfo& recipe) {
    TJson json;
    json["schemaVersion"] = kReportSchemaVersion;
    json["tool"]["name"] = "PurgexCli";
    json["tool"]["version"] = stamp.ToolVersion;
    json["command"] = stamp.Command;
    json["computer"] = Json(stamp.Computer);
    json["startedAt"] = stamp.StartedAt;
    json["endedAt"] = stamp.EndedAt;
    json["recipe"] = RecipeJson(recipe);
    return json;
}

// Takes over a part's failure, if it has one, with `whose` directly before the reason: the
// caller's text has to bring its own separator. A complete part changes nothing, and an earlier
// failure is kept.
void TRunOutcome::Add(const TRunOutcome& part, std::wstring_view whose) {
    if (!part.Complete) Fail(std::wstring(whose) + part.Failure);
}

void TRunOutcome::Fail(std::wstring_view why) {
    // Tested before the flag is cleared, so that the first failure keeps its reason and later ones
    // do not replace it. With the two lines swapped, no reason would ever be stored.
    if (Complete) Failure = why;
    Complete = false;
}

// Only writes the numbers down: it checks no ranges and converts no time zone, so the caller has
// to pass UTC for the closing Z to be true.
std::string UtcTimeText(int year, int month, int day, int hour, int minute, int second) {
    // By hand: printf would bring its whole engine into the console program.
    std::string text;
    auto add = [&text](int number, int width, char after) {
        std::string digits;
        // The digits come out last one first, hence the insertion at the front. Testing for empty
        // digits gives 0 its one digit, and a negative number is written as 0.
        for (unsigned rest = static_cast<unsigned>(number < 0 ? 0 : number); rest || digits.empty(); rest /= 10)
            digits.insert(digits.begin(), static_cast<char>('0' + rest % 10));
        // A month of 7 has one digit for a width of 2, so one zero goes before it: "07". The test
        // also keeps the unsigned subtraction from wrapping when a number is longer than its
        // width; such a number is written in full.
        if (digits.size() < static_cast<size_t>(width)) text.append(width - digits.size(), '0');
        text += digits;
        if (after) text += after;
    };
    add(year, 4, '-');
    add(month, 2, '-');
    add(day, 2, 'T');
    add(hour, 2, ':');
    add(minute, 2, ':');
    add(second, 2, 'Z');
    return text;
}

std::wstring MachineHeading() { return L"== the machine: what every user shares"; }

// The remarks are tried in order and at most one is given: a reason for skipping hides the rest,
// and a missing hive hides whether the user is logged on.
std::wstring UserHeading(const TUserPart& user) {
    std::wstring line = L"== user " + user.Sid + L", " +
                        (user.Profile.empty() ? std::wstring(L"without a profile folder") : user.Profile);
    if (!user.Skipped.empty()) return line + L": skipped: " + user.Skipped;
    if (user.WithoutHive) return line + L" (without a hive: no NTUSER.DAT, so only the profile's folders)";
    return line + (user.LoggedOn ? L" (logged on)" : L" (not logged on: the profile's hive loaded for this run)");
}

std::wstring StepHeading(TRemovalStep step) { return std::wstring(StepId(step)); }

// Only the state word depends on the mode; the name, the details and the tail go by the trace
// alone.
std::wstring TraceLine(const TTrace& trace, TRunMode mode) {
    return L"  " + PaddedWord(StateWord(trace, mode)) + TraceWhat(trace) + TraceDetails(trace) + OutcomeTail(trace);
}

// Adds the machine's traces and every user's into one set of totals. Present traces do not affect
// the exit code by themselves: a look that finds 5 present, with none refused or failed and no
// user skipped, still ends with kExitClean.
TPlanSummary SummarisePlan(const TPlanResult& result) {
    TPlanSummary summary;
    summary.Outcome = result.Outcome;
    summary.AllUsers = result.AllUsers;
    auto count = [&](const std::vector<TTrace>& traces) {
        for (const TTrace& trace : traces) {
            // Refused and Failed are counted beside the other totals, not in their place: a
            // present trace that was refused raises both Present and Refused. The totals therefore
            // need not add up to the number of traces.
            if (trace.Outcome == TTraceOutcome::Refused) ++summary.Refused;
            // A trace that is no target counts as recovery whether present or not, yet if it was
            // refused or failed it still changes the exit code.
            if (!IsTargetTrace(trace.Kind))
                ++summary.Recovery;
            else if (trace.Present) {
                ++summary.Present;
                if (GoesAtRestart(trace, result.ScheduledAtRestart)) ++summary.Scheduled;
            } else
                ++summary.Absent;
            if (trace.Outcome == TTraceOutcome::Failed) ++summary.Failed;
        }
    };
    count(result.Traces);
    for (const TUserPart& user : result.Users) {
        // The conditional picks the counter itself, and the parentheses make the increment apply
        // to the one picked.
        ++(user.Skipped.empty() ? summary.UsersHandled : summary.UsersSkipped);
        count(user.Traces);
    }
    // A user passed over, a trace refused, or one that could not be looked at
    // may hold what nobody saw.
    summary.ExitCode = summary.Outcome.Complete && !summary.UsersSkipped && !summary.Refused && !summary.Failed
                           ? kExitClean
                           : kExitRemains;
    return summary;
}

std::wstring PresentLine(const TRecipeInfo& recipe, size_t present, size_t scheduled) {
    std::wstring line = TitleOf(recipe) + L": " + Count(present, L"trace present", L"traces present");
    // The first test keeps 0 of 0 from reading as "all removed". With 3 present and 3 scheduled
    // the remark is added; with only 2 scheduled the line stays silent about the restart.
    if (present && scheduled == present)
        line += present == 1 ? L", removed at the next restart" : L", all removed at the next restart";
    return line;
}

std::wstring PlanSummaryLine(const TRecipeInfo& recipe, const TPlanSummary& summary) {
    std::wstring line =
        PresentLine(recipe, summary.Present, summary.Scheduled) + L", " + DecimalText(summary.Absent) + L" absent";
    // The words do not change with the number, so both forms are the same. This total and the ones
    // after it are mentioned only when they are not zero, while present and absent are given in
    // any case.
    if (summary.Failed) line += L", " + Count(summary.Failed, L"could not be looked at", L"could not be looked at");
    if (summary.Recovery) line += L", " + Count(summary.Recovery, L"recovery value", L"recovery values");
    if (summary.Refused) line += L", " + DecimalText(summary.Refused) + L" refused";
    line += UsersTail(summary.AllUsers, summary.UsersHandled, summary.UsersSkipped, L"looked at");
    if (!summary.Outcome.Complete) line += L"; the look did not complete: " + summary.Outcome.Failure;
    return line;
}

// The counters come from what the run did to each trace, and Remaining from the second look made
// afterwards. The two are independent: a trace counted as removed still appears in Remaining if
// that look found it present. The exit code rests on both.
TRemovalSummary SummariseRemoval(const TRemovalResult& result, const TSamePath& samePath) {
    TRemovalSummary summary;
    summary.Outcome = result.Outcome;
    summary.AllUsers = result.AllUsers;
    summary.Backup = result.Backup;
    auto count = [&](const std::vector<TTrace>& traces) {
        for (const TTrace& trace : traces) {
            // Traces that are no targets add to Restored or to nothing, so the five counters below
            // speak of targets alone.
            if (!IsTargetTrace(trace.Kind)) {
                if (trace.Outcome == TTraceOutcome::Restored) ++summary.Restored;
                continue;
            }
            switch (trace.Outcome) {
            case TTraceOutcome::Removed: ++summary.Removed; break;
            case TTraceOutcome::Absent: ++summary.Absent; break;
            case TTraceOutcome::Failed: ++summary.Failed; break;
            case TTraceOutcome::Refused: ++summary.Refused; break;
            case TTraceOutcome::Scheduled: ++summary.Scheduled; break;
            // Neither outcome adds to a counter for a target, but the second look still lists such
            // a trace if it is present.
            case TTraceOutcome::None:
            case TTraceOutcome::Restored: break;
            }
        }
    };
    auto remaining = [&](const std::vector<TTrace>& after, const std::wstring& user) {
        // Without a second look Remaining stays empty, just as it does after one that found
        // nothing. That is why the exit code tests Checked as well.
        if (!result.Checked) return;
        for (const TTrace& trace : after)
            if (IsTargetTrace(trace.Kind) && trace.Present)
                summary.Remaining.push_back({trace, IsScheduled(trace, result.Scheduled, samePath), user});
    };
    count(result.Traces);
    remaining(result.After, L"");
    for (const TUserPart& user : result.Users) {
        if (!user.Skipped.empty()) {
            // Only the three texts are kept; the flags and lists are left blank. The values follow
            // the order of TUserPart's fields, so a change to that order has to be made here too.
            // The user then adds to no counter and to nothing in Remaining.
            summary.UsersSkipped.push_back({user.Sid, user.Profile, user.Skipped, false, false, {}, {}});
            continue;
        }
        ++summary.UsersHandled;
        count(user.Traces);
        remaining(user.After, user.Sid);
    }

    // One remaining trace that no restart will delete is enough to make this true.
    const bool remainsNow = std::any_of(summary.Remaining.begin(), summary.Remaining.end(),
                                        [](const TRemaining& remaining) { return !remaining.Scheduled; });
    // The graver result is tested first. Two remaining traces that are both scheduled give
    // kExitRestart, but if only one is, the result is kExitRemains. A failed trace gives
    // kExitRemains even when the second look found nothing left.
    if (!result.Outcome.Complete || !result.Checked || summary.Failed || summary.Refused || remainsNow ||
        !summary.UsersSkipped.empty())
        summary.ExitCode = kExitRemains;
    else if (!summary.Remaining.empty())
        summary.ExitCode = kExitRestart;
    else
        summary.ExitCode = kExitClean;
    return summary;
}

std::vector<std::wstring> RemovalEndLines(const TRemovalSummary& summary) {
    std::vector<std::wstring> lines;
    lines.push_back(summary.Outcome.Complete ? std::wstring(L"run: complete")
                                             : L"run: did not complete: " + summary.Outcome.Failure);
    // Tested before Remaining, so a run that broke off makes no statement about what is left.
    if (!summary.Outcome.Complete) {
        lines.push_back(L"afterwards: not looked at, since the run did not complete");
    } else if (summary.Remaining.empty()) {
        // With a skipped user the statement is narrowed, since that user's part was not looked at.
        lines.push_back(summary.UsersSkipped.empty()
                            ? std::wstring(L"afterwards: nothing of the target remains")
                            : std::wstring(L"afterwards: nothing of the target remains in what was looked at"));
    } else {
        lines.push_back(L"afterwards: " + Count(summary.Remaining.size(), L"trace remains", L"traces remain"));
        for (const TRemaining& remaining : summary.Remaining)
            lines.push_back(L"  " + PaddedWord(remaining.Scheduled ? L"scheduled" : L"remains") +
                            TraceWhat(remaining.Trace) +
                            (remaining.Scheduled ? L": removed at the next restart" : L""));
    }
    // The path stands in quotes within the command, so that it stays one argument when it holds
    // blanks.
    lines.push_back(summary.Backup.empty() ? std::wstring(L"backup: none kept")
                                           : L"backup: " + summary.Backup + L" (PurgexCli restore \"" +
                                                 summary.Backup + L"\" puts it back)");
    // Said again at the end, where a log is read first.
    for (const TUserPart& user : summary.UsersSkipped)
        lines.push_back(L"skipped: user " + user.Sid + L", " +
                        (user.Profile.empty() ? std::wstring(L"without a profile folder") : user.Profile) + L": " +
                        user.Skipped);
    return lines;
}

// Gives the five target counters even when they are zero, so the line keeps its shape from run to
// run; restored values and users are added only where there are some to tell of.
std::wstring RemovalSummaryLine(const TRecipeInfo& recipe, const TRemovalSummary& summary) {
    std::wstring line = TitleOf(recipe) + L": " + DecimalText(summary.Removed) + L" removed, " +
                        DecimalText(summary.Absent) + L" absent, " + DecimalText(summary.Failed) + L" failed, " +
                        DecimalText(summary.Refused) + L" refused, " + DecimalText(summary.Scheduled) + L" scheduled";
    if (summary.Restored) line += L", " + DecimalText(summary.Restored) + L" restored";
    line += UsersTail(summary.AllUsers, summary.UsersHandled, summary.UsersSkipped.size(), L"handled");
    line += L"; ";
    switch (summary.ExitCode) {
    case kExitClean: line += L"nothing remains"; break;
    case kExitRestart: line += L"what remains goes at the next restart"; break;
    default:
        // Several causes lead to this exit code, and only the first that fits is named: with one
        // failed trace and one skipped user, the line speaks of the trace.
        if (!summary.Outcome.Complete)
            line += L"the run did not complete";
        else if (summary.Failed || summary.Refused)
            line += L"not every trace could be removed";
        else if (!summary.UsersSkipped.empty() && summary.Remaining.empty())
            line += L"a user was skipped: what is theirs may remain";
        else
            line += L"something remains";
    }
    return line + L" (exit code " + DecimalText(static_cast<unsigned long>(summary.ExitCode)) + L")";
}

std::string PlanJson(const TReportStamp& stamp, const TRecipeInfo& recipe, const TPlanResult& result,
                     const TPlanSummary& summary, int exitCode) {
    TJson json = EnvelopeJson(stamp, recipe);
    AddRunJson(json, result, TRunMode::Preview);
    TJson& total = json["summary"];
    total["complete"] = summary.Outcome.Complete;
    // Present only when "complete" is false, so a reader should test "complete" before asking for
    // the reason.
    if (!summary.Outcome.Complete) total["failure"] = Json(summary.Outcome.Failure);
    total["present"] = summary.Present;
    total["absent"] = summary.Absent;
    total["recovery"] = summary.Recovery;
    total["refused"] = summary.Refused;
    total["failed"] = summary.Failed;
    if (summary.AllUsers) {
        total["usersHandled"] = summary.UsersHandled;
        total["usersSkipped"] = summary.UsersSkipped;
    }
    // Comes from the parameter, not from summary.ExitCode, so the caller decides which code the
    // document reports. RemovalJson takes the summary's own.
    total["exitCode"] = exitCode;
    return Dump(json);
}

std::string RemovalJson(const TReportStamp& stamp, const TRecipeInfo& recipe, const TRemovalResult& result,
                        const TRemovalSummary& summary) {
    TJson json = EnvelopeJson(stamp, recipe);
    AddRunJson(json, result, TRunMode::Remove);
    TJson& total = json["summary"];
    total["complete"] = summary.Outcome.Complete;
    if (!summary.Outcome.Complete) total["failure"] = Json(summary.Outcome.Failure);
    total["removed"] = summary.Removed;
    total["absent"] = summary.Absent;
    total["failed"] = summary.Failed;
    total["refused"] = summary.Refused;
    total["scheduled"] = summary.Scheduled;
    total["restored"] = summary.Restored;
    // Tells an empty "remaining" list after a look that found nothing from one that no look has
    // filled.
    total["checked"] = result.Checked;
    total["backup"] = summary.Backup.empty() ? TJson(nullptr) : TJson(Json(summary.Backup));
    if (summary.AllUsers) {
        total["usersHandled"] = summary.UsersHandled;
        // A number, as in the plan's document, though this summary keeps the skipped users
        // themselves.
        total["usersSkipped"] = summary.UsersSkipped.size();
    }
    total["remaining"] = TJson::Array();
    for (const TRemaining& remaining : summary.Remaining) {
        // These traces come from the second look, so they are written as a preview writes them:
        // the state, with an outcome only if it is refused or failed.
        TJson trace = TraceJson(remaining.Trace, TRunMode::Preview);
        // Replaces nothing from TraceJson, which does not write this field. The value was settled
        // in SummariseRemoval through `samePath`, and false is written out too.
        trace["scheduled"] = remaining.Scheduled;
        if (summary.AllUsers) trace["user"] = OwnerJson(remaining.User);
        total["remaining"].PushBack(std::move(trace));
    }
    total["exitCode"] = summary.ExitCode;
    return Dump(json);
}


std::string LintJson(const TReportStamp& stamp, const TRecipeInfo& recipe, std::string_view displayName,
                     const std::vector<TLintFinding>& findings, int exitCode) {
    TJson json = EnvelopeJson(stamp, recipe);
    TJson checks = LintFindingsJson(displayName, findings);
    // Lifts the three fields out of the lint result to the top level of the document, beside the
    // recipe. They are moved, so `checks` must not be read afterwards.
    for (const char* field : {"errors", "warnings", "findings"}) json[field] = std::move(checks[field]);
    json["summary"]["exitCode"] = exitCode;
    return Dump(json);
}

}  // namespace purgex
