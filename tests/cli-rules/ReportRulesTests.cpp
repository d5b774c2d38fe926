// The console program's report rules, case by case: the exit code a removal and
// a look end with, how the parts of a run make its outcome, and what the text
// lines and the JSON show of a trace.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

#include "cli/TraceReport.h"
#include "core/TextRules.h"

namespace purgex {
namespace {

// The letters a to z alone: the system's own comparison is PurgexCli's, and
// tested with it; these cases differ only in those letters.
bool SamePath(const std::wstring& a, const std::wstring& b) { return EqualsAsciiNoCase(a, b); }

// Builds a trace as a removal leaves it, where Present follows from the outcome: everything but
// Absent counts as present, Removed included, because the trace was there when the removal came to
// it. The plan summaries further down count such traces through the same flag.
TTrace Handled(TTraceKind kind, std::wstring name, TTraceOutcome outcome) {
    TTrace trace;
    trace.Kind = kind;
    trace.Name = std::move(name);
    trace.Outcome = outcome;
    trace.Present = outcome != TTraceOutcome::Absent;
    return trace;
}

// Builds a trace as a look reports it. The outcome keeps its default, so a test that needs a
// failed look sets Outcome itself, as the denied key does.
TTrace Found(TTraceKind kind, std::wstring name, bool present = true) {
    TTrace trace;
    trace.Kind = kind;
    trace.Name = std::move(name);
    trace.Present = present;
    return trace;
}

// The file lies directly in the folder, and the key shares no text with either, so a schedule
// entry for one of them cannot match another by accident.
constexpr wchar_t kFile[] = L"C:\\Program Files (x86)\\T\\a.txt";
constexpr wchar_t kFolder[] = L"C:\\Program Files (x86)\\T";
constexpr wchar_t kKey[] = L"HKEY_CURRENT_USER\\Software\\T";

// One removal and the verdict expected of it. Traces is what the removal did, After what the look
// afterwards found, and Scheduled the names left for the restart. Remaining counts scheduled
// traces too, so it can be above zero where the exit code is 3010.
struct TVerdictCase {
    const char* Name;
    bool Complete;
    bool Checked;
    std::vector<TTrace> Traces;
    std::vector<TTrace> After;
    std::set<std::wstring> Scheduled;
    int ExitCode;
    size_t Remaining;
};

// Three verdicts are told apart: 0, 3010 when what is still there is waiting for the restart, and
// 1 for anything else. A failed or refused trace gives 1 even if After shows it gone, and so does
// a run or a look that did not complete.
TEST(RemovalExitCode, IsZeroOnlyWhenNothingRemainsAndRestartOnlyWhenAllThatRemainsIsScheduled) {
    using K = TTraceKind;
    using O = TTraceOutcome;
    // The mixed case shows the order of precedence: the file is scheduled and the key is not, so
    // two traces remain and the exit code is 1, not 3010. The key that bears a scheduled file's
    // name shows that the kind has to fit as well as the name.
    const std::vector<TVerdictCase> cases = {
        {"everything removed", true, true,
         {Handled(K::Key, kKey, O::Removed), Handled(K::File, kFile, O::Removed)},
         {Found(K::Key, kKey, false), Found(K::File, kFile, false)}, {}, 0, 0},
        {"nothing was there", true, true, {Handled(K::Key, kKey, O::Absent)}, {Found(K::Key, kKey, false)}, {}, 0, 0},
        {"a removed key is back", true, true, {Handled(K::Key, kKey, O::Removed)}, {Found(K::Key, kKey)}, {}, 1, 1},
        {"a file goes at the restart", true, true, {Handled(K::File, kFile, O::Scheduled)},
         {Found(K::File, L"c:\\PROGRAM FILES (X86)\\t\\A.TXT")}, {kFile}, 3010, 1},
        {"a file and its folder go at the restart", true, true,
         {Handled(K::File, kFile, O::Scheduled), Handled(K::Folder, kFolder, O::Scheduled)},
         {Found(K::File, kFile), Found(K::Folder, kFolder)}, {kFile, kFolder}, 3010, 2},
        {"a scheduled file beside a key that stays", true, true,
         {Handled(K::File, kFile, O::Scheduled), Handled(K::Key, kKey, O::Removed)},
         {Found(K::File, kFile), Found(K::Key, kKey)}, {kFile}, 1, 2},
        {"a key named like a scheduled path is no scheduled file", true, true, {Handled(K::Key, kFile, O::Removed)},
         {Found(K::Key, kFile)}, {kFile}, 1, 1},
        {"a scheduled file that went meanwhile", true, true, {Handled(K::File, kFile, O::Scheduled)},
         {Found(K::File, kFile, false)}, {kFile}, 0, 0},
        {"a failure, though nothing is found afterwards", true, true,
         {Handled(K::Component, L"C:\\T\\t.dll", O::Failed)}, {Found(K::Component, L"C:\\T\\t.dll", false)}, {}, 1,
         0},
        {"a refusal, though nothing is found afterwards", true, true, {Handled(K::File, kFile, O::Refused)},
         {Found(K::File, kFile, false)}, {}, 1, 0},
        {"the run did not complete", false, false, {Handled(K::Key, kKey, O::Removed)}, {}, {}, 1, 0},
        {"the look afterwards did not complete", true, false, {Handled(K::Key, kKey, O::Removed)}, {}, {}, 1, 0},
        {"a recovery value is no trace of the target", true, true,
         {Handled(K::Recovery, L"HKEY_CURRENT_USER\\Software\\R", O::Restored)},
         {Found(K::Recovery, L"HKEY_CURRENT_USER\\Software\\R")}, {}, 0, 0},
    };
    for (const TVerdictCase& c : cases) {
        TRemovalResult result;
        result.Outcome.Complete = c.Complete;
        result.Checked = c.Checked;
        result.Traces = c.Traces;
        result.After = c.After;
        result.Scheduled = c.Scheduled;
        // The comparison is passed in because the set itself orders names by exact characters.
        // With SamePath the found c:\PROGRAM FILES (X86)\t\A.TXT still matches the scheduled kFile
        // and gives 3010; an exact lookup would miss it and give 1.
        const TRemovalSummary summary = SummariseRemoval(result, SamePath);
        EXPECT_EQ(summary.ExitCode, c.ExitCode) << c.Name;
        EXPECT_EQ(summary.Remaining.size(), c.Remaining) << c.Name;
    }
}

// A trace the look could not read (access denied) and the view a machine trace
// was found in, as the text lines, the JSON and the exit codes show them.
TEST(DeniedLookAndView, AreShownAndADeniedLookNeverPassesForAbsent) {
    // Found leaves Present true, and the failed outcome is added on top. A look that was denied is
    // thus counted as present and as failed at once, which keeps it from being taken for a trace
    // that is gone.
    TTrace denied = Found(TTraceKind::Key, L"HKEY_LOCAL_MACHINE\\Software\\T");
    denied.Step = TRemovalStep::RegistryKeys;
    denied.Outcome = TTraceOutcome::Failed;
    denied.Reason = L"Access is denied.";
    denied.View = 64;
    TTrace absent = Found(TTraceKind::Key, L"HKEY_LOCAL_MACHINE\\Software\\U", false);
    absent.Step = TRemovalStep::RegistryKeys;

    // Even in preview the outcome word is "failed" and not "present". The word is padded to eleven
    // characters so that the kinds line up, the view follows the name, and the reason comes after
    // a colon.
    EXPECT_EQ(TraceLine(denied, TRunMode::Preview),
              L"  failed     key HKEY_LOCAL_MACHINE\\Software\\T (64-bit view): Access is denied.");
    TPlanResult plan;
    plan.Outcome.Complete = true;
    plan.Traces = {denied, absent};
    const TPlanSummary summary = SummarisePlan(plan);
    // The plan itself is complete, so the exit code comes from the denied trace alone.
    EXPECT_EQ(summary.ExitCode, kExitRemains);
    EXPECT_EQ(summary.Present, 1u);
    EXPECT_EQ(summary.Failed, 1u);
    // The counts overlap: two traces give 1 present, 1 absent and 1 that could not be looked at,
    // since the denied key is in the first and the last. An empty recipe has no title, and the
    // line then speaks of "the recipe's target".
    EXPECT_EQ(PlanSummaryLine({}, summary), L"the recipe's target: 1 trace present, 1 absent, 1 could not be looked at");
    const nlohmann::json json = nlohmann::json::parse(PlanJson({}, {}, plan, summary, summary.ExitCode));
    EXPECT_EQ(json["traces"][0]["view"], 64);
    EXPECT_EQ(json["traces"][0]["outcome"], "failed");
    EXPECT_EQ(json["traces"][0]["state"], "present");
    // A trace whose View was not set has no "view" key at all, so a reader of the JSON must test
    // for the key first.
    EXPECT_FALSE(json["traces"][1].contains("view"));
    EXPECT_EQ(json["summary"]["failed"], 1);
    // The same plan without the denied trace ends clean, which shows that an absent trace does not
    // raise the exit code.
    plan.Traces = {absent};
    EXPECT_EQ(SummarisePlan(plan).ExitCode, kExitClean);

    // A removal whose look afterwards is denied has not shown that nothing remains.
    TTrace removed = Handled(TTraceKind::Key, L"HKEY_LOCAL_MACHINE\\Software\\T", TTraceOutcome::Removed);
    // A reason is not kept for failures: a successful removal can carry one, and the line shows it
    // in the same place.
    removed.Reason = L"taken over first";
    removed.View = 32;
    EXPECT_EQ(TraceLine(removed, TRunMode::Remove),
              L"  removed    key HKEY_LOCAL_MACHINE\\Software\\T (32-bit view): taken over first");
    TRemovalResult removal;
    removal.Outcome.Complete = removal.Checked = true;
    removal.Traces = {removed};
    // The removal worked in the 32-bit view, while the look afterwards was denied in the 64-bit
    // one. What remains is taken from After and not from Traces, so the JSON below must say 64.
    removal.After = {denied};
    const TRemovalSummary after = SummariseRemoval(removal, SamePath);
    EXPECT_EQ(after.ExitCode, kExitRemains);
    // Ends the test here if the list has another size, because the next line reads its first
    // element.
    ASSERT_EQ(after.Remaining.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(RemovalJson({}, {}, removal, after))["summary"]["remaining"][0]["view"], 64);
}

// A tree's counts, a shortcut's target and a task's programs, in the text line
// and in the JSON, with their step and kind words.
TEST(TreeTaskAndShortcut, ShowWhatTheyHoldAndStart) {
    // The two counts differ on purpose: 12 and 1 check both the plural "files" and the singular
    // "folder" in one line.
    TTrace tree = Found(TTraceKind::Tree, kFolder);
    tree.Step = TRemovalStep::Trees;
    tree.FileCount = 12;
    tree.FolderCount = 1;
    TTrace shortcut = Found(TTraceKind::Shortcut, L"C:\\Users\\u\\Desktop\\T.lnk");
    shortcut.Step = TRemovalStep::Shortcuts;
    shortcut.Targets = {L"C:\\Program Files (x86)\\T\\t.exe"};
    TTrace task = Found(TTraceKind::Task, L"\\T Update");
    task.Step = TRemovalStep::Tasks;
    // Two programs show how several targets are joined, with a comma and a space after "runs"; the
    // shortcut's single target follows "to" instead.
    task.Targets = {L"C:\\T\\up.exe", L"C:\\T\\check.exe"};
    // An absent tree with both counts at zero must give a line without the bracketed part, not one
    // that says 0 files.
    TTrace gone = Found(TTraceKind::Tree, kFolder, false);
    gone.Step = TRemovalStep::Trees;
    gone.FileCount = gone.FolderCount = 0;

    EXPECT_EQ(TraceLine(tree, TRunMode::Preview),
              L"  present    tree C:\\Program Files (x86)\\T (12 files, 1 folder below it)");
    EXPECT_EQ(TraceLine(shortcut, TRunMode::Preview),
              L"  present    shortcut C:\\Users\\u\\Desktop\\T.lnk (to C:\\Program Files (x86)\\T\\t.exe)");
    EXPECT_EQ(TraceLine(task, TRunMode::Preview),
              L"  present    task \\T Update (runs C:\\T\\up.exe, C:\\T\\check.exe)");
    EXPECT_EQ(TraceLine(gone, TRunMode::Preview), L"  absent     tree C:\\Program Files (x86)\\T");

    TPlanResult plan;
    plan.Outcome.Complete = true;
    // The absent tree is left out, so the indexes 0, 1 and 2 below are the tree, the shortcut and
    // the task, and all three count as present.
    plan.Traces = {tree, shortcut, task};
    const TPlanSummary summary = SummarisePlan(plan);
    EXPECT_EQ(summary.Present, 3u);
    const nlohmann::json json = nlohmann::json::parse(PlanJson({}, {}, plan, summary, summary.ExitCode));
    EXPECT_EQ(json["traces"][0]["step"], "trees");
    EXPECT_EQ(json["traces"][0]["kind"], "tree");
    EXPECT_EQ(json["traces"][0]["fileCount"], 12);
    EXPECT_EQ(json["traces"][0]["folderCount"], 1);
    // Keys that do not apply to a trace are left out rather than written as null or as an empty
    // list.
    EXPECT_FALSE(json["traces"][0].contains("targets"));
    EXPECT_EQ(json["traces"][1]["step"], "shortcuts");
    EXPECT_EQ(json["traces"][1]["kind"], "shortcut");
    EXPECT_EQ(json["traces"][1]["targets"], nlohmann::json::array({"C:\\Program Files (x86)\\T\\t.exe"}));
    EXPECT_EQ(json["traces"][2]["step"], "tasks");
    EXPECT_EQ(json["traces"][2]["kind"], "task");
    EXPECT_EQ(json["traces"][2]["targets"].size(), 2u);
    EXPECT_FALSE(json["traces"][2].contains("value"));
}

// Builds one user's part of a run. A skipped text that is not empty marks the user as skipped and
// gives the reason; the tests below tell handled users from skipped ones by that alone.
TUserPart User(std::wstring sid, std::vector<TTrace> traces, std::vector<TTrace> after, std::wstring skipped = L"") {
    TUserPart user;
    user.Sid = std::move(sid);
    // Reads user.Sid and not the parameter, which has been moved from on the line before and no
    // longer holds a value to rely on.
    user.Profile = L"C:\\Users\\" + user.Sid;
    user.Skipped = std::move(skipped);
    user.Traces = std::move(traces);
    user.After = std::move(after);
    return user;
}

// One run over several users. RemainingUsers is compared in order and with duplicates, so a user
// with two remaining traces would have to be listed twice.
struct TUsersCase {
    const char* Name;
    std::vector<TUserPart> Users;
    std::set<std::wstring> Scheduled;
    int ExitCode;
    std::vector<std::wstring> RemainingUsers;  // whose each remaining trace is, in order
};

// Runs the same users first through a removal and then through a plan. The machine's own part is
// the same file in each case, removed and not found again, so differences in the verdict come from
// the users.
TEST(RemovalExitCode, CountsEveryUsersPartAndASkippedUserLeavesItAtOne) {
    using K = TTraceKind;
    using O = TTraceOutcome;
    constexpr wchar_t kUserKey[] = L"HKEY_USERS\\S-1-5-21-1-1-1-1001\\Software\\T";
    constexpr wchar_t kUserFile[] = L"C:\\Users\\b\\AppData\\Roaming\\T\\a.txt";
    // The failed removal has an empty After, so its exit code 1 can only come from the Failed
    // outcome. The scheduled file gives 3010 and is still listed under its user, as a trace that
    // waits for the restart has not gone yet.
    const std::vector<TUsersCase> cases = {
        {"every user's traces removed",
         {User(L"S-1-5-21-1-1-1-1000", {Handled(K::Key, kKey, O::Removed)}, {Found(K::Key, kKey, false)}),
          User(L"S-1-5-21-1-1-1-1001", {Handled(K::Key, kUserKey, O::Removed)}, {Found(K::Key, kUserKey, false)})},
         {}, 0, {}},
        {"a user whose hive could not be had",
         {User(L"S-1-5-21-1-1-1-1000", {Handled(K::Key, kKey, O::Removed)}, {Found(K::Key, kKey, false)}),
          User(L"S-1-5-21-1-1-1-1001", {}, {}, L"its hive cannot be found")},
         {}, 1, {}},
        {"one user's key is back",
         {User(L"S-1-5-21-1-1-1-1000", {Handled(K::Key, kKey, O::Removed)}, {Found(K::Key, kKey, false)}),
          User(L"S-1-5-21-1-1-1-1001", {Handled(K::Key, kUserKey, O::Removed)}, {Found(K::Key, kUserKey)})},
         {}, 1, {L"S-1-5-21-1-1-1-1001"}},
        {"one user's file goes at the restart",
         {User(L"S-1-5-21-1-1-1-1001", {Handled(K::File, kUserFile, O::Scheduled)}, {Found(K::File, kUserFile)})},
         {kUserFile}, 3010, {L"S-1-5-21-1-1-1-1001"}},
        {"a user's removal failed", {User(L"S-1-5-21-1-1-1-1001", {Handled(K::Key, kUserKey, O::Failed)}, {})}, {}, 1,
         {}},
    };
    for (const TUsersCase& c : cases) {
        TRemovalResult result;
        result.Outcome.Complete = result.Checked = result.AllUsers = true;
        result.Traces = {Handled(K::File, kFile, O::Removed)};
        result.After = {Found(K::File, kFile, false)};
        result.Users = c.Users;
        result.Scheduled = c.Scheduled;
        const TRemovalSummary summary = SummariseRemoval(result, SamePath);
        EXPECT_EQ(summary.ExitCode, c.ExitCode) << c.Name;
        std::vector<std::wstring> owners;
        for (const TRemaining& remaining : summary.Remaining) owners.push_back(remaining.User);
        EXPECT_EQ(owners, c.RemainingUsers) << c.Name;
        // The expected counts are worked out from the case itself; removed starts at 1 for the
        // machine's file. With the missing hive, one of two users is handled, one is skipped, and
        // removed is 1 + 1 = 2.
        size_t handled = 0, removed = 1;
        for (const TUserPart& user : c.Users) {
            handled += user.Skipped.empty();
            for (const TTrace& trace : user.Traces) removed += trace.Outcome == O::Removed;
        }
        EXPECT_EQ(summary.UsersHandled, handled) << c.Name;
        EXPECT_EQ(summary.UsersSkipped.size(), c.Users.size() - handled) << c.Name;
        EXPECT_EQ(summary.Removed, removed) << c.Name;

        // The look alone: a skipped user leaves the plan incomplete, and so does a
        // trace it could not look at (failed); every user's traces count.
        TPlanResult look;
        look.Outcome.Complete = look.AllUsers = true;
        look.Traces = {Found(K::File, kFile)};
        look.Users = c.Users;
        const TPlanSummary plan = SummarisePlan(look);
        bool failed = false;
        for (const TUserPart& user : c.Users)
            for (const TTrace& trace : user.Traces) failed |= trace.Outcome == O::Failed;
        // The plan reads Traces and takes no notice of After or Scheduled. The key that came back
        // and the file for the restart, which end the removal with 1 and 3010, therefore end the
        // plan with 0.
        EXPECT_EQ(plan.ExitCode, handled == c.Users.size() && !failed ? 0 : 1) << c.Name;
        // Starts at 1 for the machine's file. Removed, scheduled and failed traces all have
        // Present set by Handled, so two users with one removed key each make 3.
        size_t present = 1;
        for (const TUserPart& user : c.Users)
            for (const TTrace& trace : user.Traces) present += trace.Present;
        EXPECT_EQ(plan.Present, present) << c.Name;
    }
}

// A refused trace raises the plan's exit code to 1 wherever it is, while traces that are merely
// present or absent leave it at 0. Unlike a removal's exit code, a plan's 0 does not mean that
// nothing is there.
TEST(PlanExitCode, IsOneWhenATraceWasRefusedWhereverItIsForWhatIsThereIsNotKnown) {
    using K = TTraceKind;
    using O = TTraceOutcome;
    constexpr wchar_t kUserFiles[] = L"%APPDATA%\\T\\*.*";
    struct TCase {
        const char* Name;
        std::vector<TTrace> Machine;
        std::vector<TTrace> User;
        int ExitCode;
        size_t Refused;
    };
    const std::vector<TCase> cases = {
        {"present and absent", {Found(K::File, kFile), Found(K::Key, kKey, false)}, {Found(K::File, kUserFiles)}, 0,
         0},
        {"a machine's trace refused", {Handled(K::File, kFile, O::Refused)}, {}, 1, 1},
        {"a user's folder refused", {Found(K::File, kFile)},
         {Handled(K::File, kUserFiles, O::Refused), Handled(K::Folder, L"%APPDATA%\\T", O::Refused)}, 1, 2},
    };
    for (const TCase& c : cases) {
        TPlanResult look;
        look.Outcome.Complete = look.AllUsers = true;
        look.Traces = c.Machine;
        // The user is not skipped and the plan is complete, so nothing but the refusals can bring
        // the exit code to 1.
        look.Users = {User(L"S-1-5-21-1-1-1-1001", c.User, {})};
        const TPlanSummary plan = SummarisePlan(look);
        EXPECT_EQ(plan.ExitCode, c.ExitCode) << c.Name;
        EXPECT_EQ(plan.Refused, c.Refused) << c.Name;
        const std::wstring line = PlanSummaryLine({}, plan);
        // The summary line speaks of refusals only when there are some. The space before the word
        // is part of the search, so it is found as a word of its own.
        EXPECT_EQ(line.find(L" refused") != std::wstring::npos, c.Refused > 0) << c.Name;
    }
}

// Follows one outcome from its parts to everything that reports it. Add takes over a part's
// failure with the given prefix, and a failure already there is kept, so the text names the first
// thing that went wrong.
TEST(RunOutcome, IsCompleteOnlyWhenEveryPartIsAndTellsTheFirstFailure) {
    const TRunOutcome done{true, L""};
    struct TCase {
        const char* Name;
        std::vector<TRunOutcome> Parts;  // the first is the whole as it begins
        bool Stopped;                    // the run was stopped after the parts
        TRunOutcome Whole;
    };
    // In "the first failure stands" the whole begins complete, the part "one" turns it into "user
    // S: one", and the part "two" changes nothing. The machine's failure has no prefix because it
    // is in the whole from the start and is not added.
    const std::vector<TCase> cases = {
        {"every part complete", {done, done, done}, false, {true, L""}},
        {"the machine's part failed", {{false, L"access denied"}, done}, false, {false, L"access denied"}},
        {"a user's part failed", {done, done, {false, L"stopped"}}, false, {false, L"user S: stopped"}},
        {"the first failure stands", {done, {false, L"one"}, {false, L"two"}}, false, {false, L"user S: one"}},
        {"stopped between users", {done, done}, true, {false, L"stopped before every user"}},
        {"stopped after a failure", {done, {false, L"one"}}, true, {false, L"user S: one"}},
    };
    for (const TCase& c : cases) {
        TRunOutcome whole = c.Parts.front();
        for (size_t i = 1; i < c.Parts.size(); ++i) whole.Add(c.Parts[i], L"user S: ");
        // Comes after the parts, as a stop between users does. If a part has failed already, its
        // text stays and this one is dropped.
        if (c.Stopped) whole.Fail(L"stopped before every user");
        EXPECT_EQ(whole.Complete, c.Whole.Complete) << c.Name;
        EXPECT_EQ(whole.Failure, c.Whole.Failure) << c.Name;

        // The same outcome is what the summaries, the lines and the JSON tell.
        TRemovalResult removal;
        removal.Outcome = whole;
        // Without Checked a removal ends with 1 even if the run completed, so it has to follow
        // Complete here for the clean cases to reach kExitClean.
        removal.Checked = whole.Complete;
        const TRemovalSummary summary = SummariseRemoval(removal, SamePath);
        EXPECT_EQ(summary.ExitCode, whole.Complete ? kExitClean : kExitRemains) << c.Name;
        EXPECT_EQ(RemovalEndLines(summary).front(),
                  whole.Complete ? L"run: complete" : L"run: did not complete: " + whole.Failure)
            << c.Name;
        const nlohmann::json json = nlohmann::json::parse(RemovalJson({}, {}, removal, summary));
        EXPECT_EQ(json["summary"]["complete"], whole.Complete) << c.Name;
        EXPECT_EQ(json["summary"].contains("failure"), !whole.Complete) << c.Name;
        TPlanResult look;
        look.Outcome = whole;
        const std::wstring line = PlanSummaryLine({}, SummarisePlan(look));
        // For a complete run the failure text is empty, and the check is then that the line does
        // not end with the bare words about the look.
        EXPECT_EQ(line.ends_with(L"; the look did not complete: " + whole.Failure), !whole.Complete)
            << c.Name << ": " << ToUtf8(line);
    }
}

// A look after a removal that left files for the restart: the line says they
// go then only when every present trace does, and the JSON marks each one.
TEST(PlanRestart, SaysTheRestartRemovesWhatIsPresentOnlyWhenItAllGoesThen) {
    // CheckLine is the whole text of PresentLine and also the beginning of PlanSummaryLine.
    // MarkedScheduled has one entry for each trace, in the order of Traces, absent ones included.
    struct TCase {
        const char* Name;
        std::vector<TTrace> Traces;
        std::set<std::wstring> ScheduledAtRestart;
        std::wstring CheckLine;
        std::vector<bool> MarkedScheduled;  // per trace, in the JSON
    };
    const TRecipeInfo recipe{L"", L"T", L"", ""};
    const TReportStamp stamp{"plan", "1.0.0", L"PC01", "2027-01-02T13:45:07Z", "2027-01-02T13:45:08Z"};
    using K = TTraceKind;
    // The restart is mentioned only if every present trace is scheduled and there is at least one.
    // Two of two gives "all removed at the next restart", one of one drops the "all", and one of
    // two says nothing of it.
    const std::vector<TCase> cases = {
        {"file and folder both scheduled",
         {Found(K::File, kFile), Found(K::Folder, kFolder), Found(K::Key, kKey, false)},
         {kFile, kFolder},
         L"T: 2 traces present, all removed at the next restart",
         {true, true, false}},
        {"one file scheduled", {Found(K::File, kFile)}, {kFile}, L"T: 1 trace present, removed at the next restart",
         {true}},
        {"a key remains besides", {Found(K::File, kFile), Found(K::Key, kKey)}, {kFile}, L"T: 2 traces present",
         {true, false}},
        // A name in the list whose trace is gone says nothing of what is present.
        {"scheduled but absent", {Found(K::File, kFile, false), Found(K::Key, kKey)}, {kFile}, L"T: 1 trace present",
         {false, false}},
        {"nothing scheduled", {Found(K::File, kFile)}, {}, L"T: 1 trace present", {false}},
        {"nothing present", {Found(K::File, kFile, false)}, {kFile}, L"T: 0 traces present", {false}},
    };
    for (const TCase& c : cases) {
        TPlanResult plan;
        plan.Outcome.Complete = true;
        plan.Traces = c.Traces;
        plan.ScheduledAtRestart = c.ScheduledAtRestart;
        const TPlanSummary summary = SummarisePlan(plan);
        // Only the two counts decide the wording, so Scheduled must leave out absent traces. If
        // the absent file were counted, its case would come to one of one, and the line would
        // promise that the key goes at the restart.
        EXPECT_EQ(PresentLine(recipe, summary.Present, summary.Scheduled), c.CheckLine) << c.Name;
        EXPECT_TRUE(PlanSummaryLine(recipe, summary).starts_with(c.CheckLine + L", ")) << c.Name;
        const nlohmann::json json = nlohmann::json::parse(PlanJson(stamp, recipe, plan, summary, summary.ExitCode));
        // The loop below reads both lists with the same index, so a difference in length has to
        // end the test first.
        ASSERT_EQ(json["traces"].size(), c.MarkedScheduled.size()) << c.Name;
        for (size_t i = 0; i < c.MarkedScheduled.size(); ++i)
            EXPECT_EQ(json["traces"][i].value("scheduled", false), c.MarkedScheduled[i]) << c.Name << " trace " << i;
    }
}

}  // namespace
}  // namespace purgex
