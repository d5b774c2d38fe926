// The console program's own rules, case by case: the exit code a removal ends
// with, what makes a recipe file unusable, said with where it stands, and when
// a run warns that HKEY_CURRENT_USER is no real user's.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "cli/CliCommands.h"
#include "cli/RecipeSource.h"
#include "cli/TraceReport.h"

namespace purgex {
namespace {

TTrace Handled(TTraceKind kind, std::wstring name, TTraceOutcome outcome) {
    TTrace trace;
    trace.Kind = kind;
    trace.Name = std::move(name);
    trace.Outcome = outcome;
    trace.Present = outcome != TTraceOutcome::Absent;
    return trace;
}

TTrace Found(TTraceKind kind, std::wstring name, bool present = true) {
    TTrace trace;
    trace.Kind = kind;
    trace.Name = std::move(name);
    trace.Present = present;
    return trace;
}

constexpr wchar_t kFile[] = L"C:\\Program Files (x86)\\T\\a.txt";
constexpr wchar_t kFolder[] = L"C:\\Program Files (x86)\\T";
constexpr wchar_t kKey[] = L"HKEY_CURRENT_USER\\Software\\T";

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

TEST(RemovalExitCode, IsZeroOnlyWhenNothingRemainsAndRestartOnlyWhenAllThatRemainsIsScheduled) {
    using K = TTraceKind;
    using O = TTraceOutcome;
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
        result.Complete = c.Complete;
        result.Checked = c.Checked;
        result.Traces = c.Traces;
        result.After = c.After;
        result.Scheduled = c.Scheduled;
        const TRemovalSummary summary = SummariseRemoval(result);
        EXPECT_EQ(summary.ExitCode, c.ExitCode) << c.Name;
        EXPECT_EQ(summary.Remaining.size(), c.Remaining) << c.Name;
    }
}

// A trace the look could not read (access denied) and the view a machine trace
// was found in, as the text lines, the JSON and the exit codes show them.
TEST(DeniedLookAndView, AreShownAndADeniedLookNeverPassesForAbsent) {
    TTrace denied = Found(TTraceKind::Key, L"HKEY_LOCAL_MACHINE\\Software\\T");
    denied.Step = TRemovalStep::RegistryKeys;
    denied.Outcome = TTraceOutcome::Failed;
    denied.Reason = L"Access is denied.";
    denied.View = 64;
    TTrace absent = Found(TTraceKind::Key, L"HKEY_LOCAL_MACHINE\\Software\\U", false);
    absent.Step = TRemovalStep::RegistryKeys;

    EXPECT_EQ(TraceLine(denied, TRunMode::Preview),
              L"  failed     key HKEY_LOCAL_MACHINE\\Software\\T (64-bit view): Access is denied.");
    TPlanResult plan;
    plan.Complete = true;
    plan.Traces = {denied, absent};
    const TPlanSummary summary = SummarisePlan(plan);
    EXPECT_EQ(summary.ExitCode, kExitRemains);
    EXPECT_EQ(summary.Present, 1u);
    EXPECT_EQ(summary.Failed, 1u);
    EXPECT_EQ(PlanSummaryLine({}, summary), L"the recipe's target: 1 trace present, 1 absent, 1 could not be looked at");
    const nlohmann::json json = nlohmann::json::parse(PlanJson({}, plan, summary));
    EXPECT_EQ(json["traces"][0]["view"], 64);
    EXPECT_EQ(json["traces"][0]["outcome"], "failed");
    EXPECT_EQ(json["traces"][0]["state"], "present");
    EXPECT_FALSE(json["traces"][1].contains("view"));
    EXPECT_EQ(json["summary"]["failed"], 1);
    plan.Traces = {absent};
    EXPECT_EQ(SummarisePlan(plan).ExitCode, kExitClean);

    // A removal whose look afterwards is denied has not shown that nothing remains.
    TTrace removed = Handled(TTraceKind::Key, L"HKEY_LOCAL_MACHINE\\Software\\T", TTraceOutcome::Removed);
    removed.Reason = L"taken over first";
    removed.View = 32;
    EXPECT_EQ(TraceLine(removed, TRunMode::Remove),
              L"  removed    key HKEY_LOCAL_MACHINE\\Software\\T (32-bit view): taken over first");
    TRemovalResult removal;
    removal.Complete = removal.Checked = true;
    removal.Traces = {removed};
    removal.After = {denied};
    const TRemovalSummary after = SummariseRemoval(removal);
    EXPECT_EQ(after.ExitCode, kExitRemains);
    ASSERT_EQ(after.Remaining.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(RemovalJson({}, removal, after))["summary"]["remaining"][0]["view"], 64);
}

TUserPart User(std::wstring sid, std::vector<TTrace> traces, std::vector<TTrace> after, std::wstring skipped = L"") {
    TUserPart user;
    user.Sid = std::move(sid);
    user.Profile = L"C:\\Users\\" + user.Sid;
    user.Skipped = std::move(skipped);
    user.Traces = std::move(traces);
    user.After = std::move(after);
    return user;
}

struct TUsersCase {
    const char* Name;
    std::vector<TUserPart> Users;
    std::set<std::wstring> Scheduled;
    int ExitCode;
    std::vector<std::wstring> RemainingUsers;  // whose each remaining trace is, in order
};

TEST(RemovalExitCode, CountsEveryUsersPartAndASkippedUserLeavesItAtOne) {
    using K = TTraceKind;
    using O = TTraceOutcome;
    constexpr wchar_t kUserKey[] = L"HKEY_USERS\\S-1-5-21-1-1-1-1001\\Software\\T";
    constexpr wchar_t kUserFile[] = L"C:\\Users\\b\\AppData\\Roaming\\T\\a.txt";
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
        result.Complete = result.Checked = result.AllUsers = true;
        result.Traces = {Handled(K::File, kFile, O::Removed)};
        result.After = {Found(K::File, kFile, false)};
        result.Users = c.Users;
        result.Scheduled = c.Scheduled;
        const TRemovalSummary summary = SummariseRemoval(result);
        EXPECT_EQ(summary.ExitCode, c.ExitCode) << c.Name;
        std::vector<std::wstring> owners;
        for (const TRemaining& remaining : summary.Remaining) owners.push_back(remaining.User);
        EXPECT_EQ(owners, c.RemainingUsers) << c.Name;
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
        look.Complete = look.AllUsers = true;
        look.Traces = {Found(K::File, kFile)};
        look.Users = c.Users;
        const TPlanSummary plan = SummarisePlan(look);
        bool failed = false;
        for (const TUserPart& user : c.Users)
            for (const TTrace& trace : user.Traces) failed |= trace.Outcome == O::Failed;
        EXPECT_EQ(plan.ExitCode, handled == c.Users.size() && !failed ? 0 : 1) << c.Name;
        size_t present = 1;
        for (const TUserPart& user : c.Users)
            for (const TTrace& trace : user.Traces) present += trace.Present;
        EXPECT_EQ(plan.Present, present) << c.Name;
    }
}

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
        look.Complete = look.AllUsers = true;
        look.Traces = c.Machine;
        look.Users = {User(L"S-1-5-21-1-1-1-1001", c.User, {})};
        const TPlanSummary plan = SummarisePlan(look);
        EXPECT_EQ(plan.ExitCode, c.ExitCode) << c.Name;
        EXPECT_EQ(plan.Refused, c.Refused) << c.Name;
        const std::wstring line = PlanSummaryLine({}, plan);
        EXPECT_EQ(line.find(L" refused") != std::wstring::npos, c.Refused > 0) << c.Name;
    }
}

struct TRecipeBytesCase {
    const char* Name;
    std::string Bytes;
    std::optional<std::wstring> Problem;  // nothing: usable
};

TEST(RecipeBytes, AreRefusedUnlessCodePage949WithoutNulOrByteOrderMarkAndSayWhere) {
    using namespace std::string_literals;
    const std::vector<TRecipeBytesCase> cases = {
        {"ASCII", "[PROCESS]\r\nitem1=x.exe", std::nullopt},
        {"Korean in code page 949", "[APPTYPE]\r\ntitle=\xBC\xAD\xC4\xA1\xBE\xC6\xC0\xCC\r\n", std::nullopt},
        {"empty", "", L"the file is empty: it names nothing to remove"},
        {"a UTF-8 byte-order mark", "\xEF\xBB\xBF[PROCESS]\r\n",
         L"the file begins with a UTF-8 byte-order mark: a recipe is code page 949 text"},
        {"NUL first", "\0[A]"s, L"the file holds a NUL byte at byte offset 0 (line 1): the reader would stop there"},
        {"NUL beginning the second line", "[A]\r\n\0x=1"s,
         L"the file holds a NUL byte at byte offset 5 (line 2): the reader would stop there"},
        {"NUL within the third line, lone line ends", "[A]\rx=1\ny=\0"s,
         L"the file holds a NUL byte at byte offset 10 (line 3): the reader would stop there"},
        {"UTF-8 Korean", "[A]\r\nx=1\r\ntitle=\xEC\x84\x9C\r\n",
         L"line 3 is not code page 949 text: byte 0xEC at column 7 (byte offset 16)"},
        {"a lead byte at the end of a line", "[A]\nx=\xB0\n",
         L"line 2 is not code page 949 text: byte 0xB0 at column 3 (byte offset 6)"},
        {"0xFF after a valid pair", "x=\xB0\xA1\xFF",
         L"line 1 is not code page 949 text: byte 0xFF at column 5 (byte offset 4)"},
    };
    for (const TRecipeBytesCase& c : cases) EXPECT_EQ(RecipeBytesProblem(c.Bytes), c.Problem) << c.Name;
}

struct TWarningCase {
    std::wstring Sid;
    bool AllUsers;
    std::optional<std::wstring> Names;  // the account as the warning names it; nothing: no warning
};

TEST(CurrentUserWarning, IsGivenWithoutAllUsersToEveryAccountThatIsNoUserAndNamesIt) {
    const std::vector<TWarningCase> cases = {
        {L"S-1-5-18", false, L"SYSTEM (S-1-5-18)"},
        {L"S-1-5-19", false, L"LOCAL SERVICE (S-1-5-19)"},
        {L"S-1-5-20", false, L"NETWORK SERVICE (S-1-5-20)"},
        {L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", false,
         L"the account S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"},
        {L"S-1-5-21-1004336348-1177238915-682003330-512", false, std::nullopt},
        {L"S-1-5-21-0-0-0-1000", false, std::nullopt},
        {L"S-1-12-1-2863311530-1234567890-2345678901-3456789012", false, std::nullopt},
        {L"", false, L"an account that cannot be told"},
        // Every user is handled: nothing to warn of, whoever runs it.
        {L"S-1-5-18", true, std::nullopt},
        {L"", true, std::nullopt},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const TWarningCase& c = cases[i];
        const std::optional<std::wstring> warning = CurrentUserWarning(c.Sid, c.AllUsers);
        EXPECT_EQ(warning.has_value(), c.Names.has_value()) << "case " << i;
        if (!warning || !c.Names) continue;
        EXPECT_TRUE(warning->starts_with(L"this runs as " + *c.Names + L", not as a user: ")) << *c.Names;
        for (const wchar_t* says : {L"HKEY_CURRENT_USER", L"per-user traces of the machine's real users are not "
                                                          L"looked at", L"--all-users"})
            EXPECT_NE(warning->find(says), std::wstring::npos) << *c.Names << ": " << says;
    }
}

}  // namespace
}  // namespace purgex
