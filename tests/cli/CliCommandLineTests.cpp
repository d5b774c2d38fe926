// What PurgexCli makes of its command line before it touches anything: help and
// version on the standard output with exit code 0, and a command line or recipe
// it cannot use refused with exit code 2 and a message that says what and where.
// The parser's own cases are tested natively, in tests/cli-rules.
#include <gtest/gtest.h>

#include <windows.h>

#include <cwctype>
#include <string>
#include <vector>

#include "CliDriver.h"
#include "MachineSnapshot.h"
#include "TestProcesses.h"

namespace purgex::test {
namespace {

// The source folder and the relative path are joined as string literals, so PURGEX_SOURCE_DIR must
// be a literal, and `relative` is written with forward slashes and none in front; FromUnixPath
// then turns the whole into a path for the Windows command line.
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
        // The spellings of Windows tools, also after a command, and in any letter case.
        {L"/?", {L"Usage: PurgexCli COMMAND", L"3010"}},
        {L"-?", {L"Usage: PurgexCli COMMAND"}},
        {L"help", {L"Usage: PurgexCli COMMAND"}},
        {L"help remove", {L"Usage: PurgexCli remove", L"--log FILE", L"\r\n  3010  "}},
        {L"remove /?", {L"Usage: PurgexCli remove"}},
        {L"CHECK -?", {L"Usage: PurgexCli check"}},
    };
    for (const TOutputCase& c : cases) {
        const TCliRun run = RunCli(c.Arguments);
        EXPECT_EQ(run.ExitCode, 0u) << Utf8(c.Arguments) << run.Err;
        EXPECT_TRUE(run.Err.empty()) << Utf8(c.Arguments) << run.Err;
        for (const std::wstring& text : c.Shows)
            EXPECT_NE(run.OutText().find(text), std::wstring::npos) << Utf8(c.Arguments) << ": " << run.Out;
    }
}

TEST(CliCommandLine, EachCommandsHelpGivesOnlyTheExitCodesItCanEndWith) {
    const std::vector<std::pair<std::wstring, std::vector<int>>> cases = {
        {L"check --help", {0, 1, 2}},
        {L"plan --help", {0, 1, 2}},
        {L"remove --help", {0, 1, 2, 3010}},
        {L"lint --help", {0, 1, 2}},
    };
    for (const auto& [arguments, codes] : cases) {
        const TCliRun run = RunCli(arguments);
        EXPECT_EQ(run.ExitCode, 0u) << Utf8(arguments) << run.Err;
        const std::wstring text = run.OutText();
        const size_t exitCodes = text.find(L"Exit codes:\r\n");
        ASSERT_NE(exitCodes, std::wstring::npos) << run.Out;
        std::vector<int> listed;
        for (const std::wstring& line : TextLines(text.substr(exitCodes)))
            if (line.size() > 2 && line.starts_with(L"  ") && iswdigit(line[2])) listed.push_back(std::stoi(line));
        EXPECT_EQ(listed, codes) << Utf8(arguments) << run.Out;
    }
}

// Commands and option names in any letter case run as written in lower case;
// this prefix has no target installed.
TEST(CliCommandLine, CommandsAndOptionsInAnyLetterCaseRun) {
    const TCliRun check = RunCli(L"Check");
    EXPECT_EQ(check.ExitCode, 0u) << check.Out << check.Err;
    EXPECT_NE(check.OutText().find(L": 0 traces present"), std::wstring::npos) << check.Out;
    const TCliRun remove = RunCli(L"REMOVE --JSON");
    EXPECT_EQ(remove.ExitCode, 0u) << remove.Out << remove.Err;
    EXPECT_EQ(remove.Json().value("command", ""), "remove") << remove.Out;
}

// The bytes a reader of that code page decodes back into the text.
std::string InCodePage(const std::wstring& text, UINT codePage) {
    const int length = static_cast<int>(text.size());
    std::string bytes(static_cast<size_t>(WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr,
                                                              nullptr)),
                      '\0');
    WideCharToMultiByte(codePage, 0, text.data(), length, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                        nullptr);
    return bytes;
}

// Both streams in the code page chosen; a name from the command line with a
// letter that each code page writes in its own bytes shows which one was used.
TEST(CliCommandLine, EncodingWritesTheTextInTheCodePageChosen) {
    const std::wstring recipe = ScratchFolder(L"purgexcli-encoding") + L"caf\u00E9 \uC11C\uCE58.ini";
    const std::wstring complaint = L"PurgexCli: --recipe \"" + recipe + L"\": ";
    const std::vector<std::pair<std::wstring, UINT>> cases = {
        {L"", CP_UTF8}, {L" --encoding utf-8", CP_UTF8}, {L" --encoding oem", GetOEMCP()}, {L" --ENCODING=Ansi", GetACP()}};
    for (const auto& [option, codePage] : cases) {
        const TCliRun refused = RunCli(L"check --recipe \"" + recipe + L"\"" + option);
        EXPECT_EQ(refused.ExitCode, 2u) << Utf8(option);
        EXPECT_TRUE(refused.Err.starts_with(InCodePage(complaint, codePage))) << Utf8(option) << ": " << refused.Err;
        if (codePage != CP_UTF8) {  // the case would show nothing where the bytes were UTF-8's too
            EXPECT_NE(InCodePage(complaint, codePage), InCodePage(complaint, CP_UTF8));
        }
        const TCliRun check = RunCli(L"check" + option);
        EXPECT_EQ(check.ExitCode, 0u) << Utf8(option) << check.Err;
        EXPECT_EQ(check.Out, InCodePage(L"\uC11C\uCE58\uC544\uC774(SearchEye) SE: 0 traces present\r\n", codePage))
            << Utf8(option);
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
        {L"", L"PurgexCli: a command is required: plan, check, remove, lint, restore and backups"},
        {L"plan --bogus", L"PurgexCli: plan takes no option --bogus"},
        {L"plan --recipe=", L"PurgexCli: --recipe needs a FILE, not an empty text"},
        {L"plan --encoding utf-16", L"PurgexCli: --encoding takes utf-8, oem or ansi, not \"utf-16\""},
        {L"help nothing", L"PurgexCli: \"nothing\" is no command"},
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
