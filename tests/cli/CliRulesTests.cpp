// The console program's own rules, case by case: the exit code a removal ends
// with, and what makes a recipe file unusable, said with where it stands.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "RecipeSource.h"
#include "TraceReport.h"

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

}  // namespace
}  // namespace purgex
