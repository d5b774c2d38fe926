// What PurgexCli makes of its command line before it touches anything: help and
// version on the standard output with exit code 0, and a command line or recipe
// it cannot use refused with exit code 2 and a message that says what and where.
// The parser's own cases are tested natively, in tests/cli-rules.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "CliDriver.h"
#include "MachineSnapshot.h"
#include "TestProcesses.h"

namespace purgex::test {
namespace {

std::wstring SourcePath(const std::string& relative) { return FromUnixPath(PURGEX_SOURCE_DIR "/" + relative); }

struct TOutputCase {
    std::wstring Arguments;
    std::vector<std::wstring> Shows;  // texts the standard output holds
};

TEST(CliCommandLine, HelpAndVersionSayWhatThereIsAndExitZero) {
    const std::vector<TOutputCase> cases = {
        {L"--help", {L"plan", L"check", L"remove", L"lint", L"3010", L"Exit codes"}},
        {L"remove --help", {L"--recipe FILE", L"--log FILE", L"--services", L"--all-users"}},
        {L"--version", {L"PurgexCli 1.0.0\r\n"}},
    };
    for (const TOutputCase& c : cases) {
        const TCliRun run = RunCli(c.Arguments);
        EXPECT_EQ(run.ExitCode, 0u) << Utf8(c.Arguments) << run.Err;
        EXPECT_TRUE(run.Err.empty()) << Utf8(c.Arguments) << run.Err;
        for (const std::wstring& text : c.Shows)
            EXPECT_NE(run.OutText().find(text), std::wstring::npos) << Utf8(c.Arguments) << ": " << run.Out;
    }
}

struct TRefusalCase {
    std::wstring Arguments;
    std::wstring Says;  // the message on the standard error holds this
};

TEST(CliCommandLine, UnusableCommandLinesAndRecipesExitTwoWithAMessageAndTouchNothing) {
    const std::wstring scratch = ScratchFolder(L"purgexcli-refused");
    const std::wstring scratchFolder = scratch.substr(0, scratch.size() - 1);
    const std::wstring missing = scratch + L"없는 recipe.ini";
    const std::wstring bom = scratch + L"bom.ini";
    const std::wstring empty = scratch + L"empty.ini";
    ASSERT_TRUE(WriteTextFile(bom, "\xEF\xBB\xBF[PROCESS]\r\nitem1=x.exe\r\n"));
    ASSERT_TRUE(WriteTextFile(empty, ""));
    const std::wstring invalid = SourcePath("tests/fixtures/variants/invalid-cp949.ini");
    const std::wstring nul = SourcePath("tests/fixtures/variants/holds-nul.ini");
    const std::vector<TRefusalCase> cases = {
        {L"", L"PurgexCli: a command is required: plan, check, remove and lint"},
        {L"plan --bogus", L"PurgexCli: plan takes no option --bogus"},
        {L"plan --recipe=", L"PurgexCli: --recipe needs a FILE, not an empty text"},
        {L"check --recipe \"" + missing + L"\"", L"PurgexCli: --recipe \"" + missing + L"\": "},
        {L"remove --recipe \"" + invalid + L"\"",
         L"PurgexCli: --recipe \"" + invalid + L"\": line 2 is not code page 949 text: byte 0xFF at column 10 (byte "
                                               L"offset 20)"},
        {L"plan --recipe=\"" + nul + L"\"", L"\": the file holds a NUL byte at byte offset "},
        {L"check --recipe \"" + bom + L"\"", L"\": the file begins with a UTF-8 byte-order mark"},
        {L"remove --recipe \"" + empty + L"\"", L"\": the file is empty"},
        {L"remove --log \"" + scratchFolder + L"\"", L"PurgexCli: --log \"" + scratchFolder + L"\": \"" +
                                                          scratchFolder + L"\" cannot be opened: "},
        // A share's permissions are the server's: never trusted with the log.
        {L"remove --log \\\\server\\logs\\remove.log",
         L"PurgexCli: --log \"\\\\server\\logs\\remove.log\": \"\\\\server\\logs\\remove.log\" is not an absolute "
         L"path on a drive letter; nothing was removed"},
    };
    const TMachineSnapshot before = TMachineSnapshot::Take();
    for (const TRefusalCase& c : cases) {
        const TCliRun run = RunCli(c.Arguments);
        EXPECT_EQ(run.ExitCode, 2u) << Utf8(c.Arguments);
        EXPECT_TRUE(run.Out.empty()) << Utf8(c.Arguments) << ": " << run.Out;
        EXPECT_NE(run.ErrText().find(c.Says), std::wstring::npos) << Utf8(c.Arguments) << ": " << run.Err;
    }
    const TMachineSnapshot after = TMachineSnapshot::Take();
    EXPECT_TRUE(before.Lost(after).empty()) << Listed(before.Lost(after));
    EXPECT_TRUE(after.Lost(before).empty()) << Listed(after.Lost(before));
    WipeFolder(scratch.substr(0, scratch.size() - 1));
}

}  // namespace
}  // namespace purgex::test
