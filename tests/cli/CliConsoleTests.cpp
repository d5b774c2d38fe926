// PurgexCli at a console: the text reaches it as wide characters, so Hangul shows
// whatever the console's code page, and Ctrl+C stops a run in one of its waits,
// which then says it did not complete and exits 1.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <array>
#include <string>

#include "CliDriver.h"
#include "TestProcesses.h"

namespace purgex::test {
namespace {

// This test program's own console, shared with the PurgexCli it starts, made
// afresh and given up again at the end.
class CliAtAConsole : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Console.Made()) << "no console: " << Console.Failure(); }

    // The console's text, one row a line, blanks at the ends of rows dropped.
    static std::vector<std::wstring> ConsoleRows() {
        HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
        CONSOLE_SCREEN_BUFFER_INFO info = {};
        std::vector<std::wstring> rows;
        if (!GetConsoleScreenBufferInfo(console, &info)) return rows;
        for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
            std::wstring row(static_cast<size_t>(info.dwSize.X), L' ');
            DWORD read = 0;
            ReadConsoleOutputCharacterW(console, row.data(), static_cast<DWORD>(row.size()), {0, y}, &read);
            row.resize(read);
            while (!row.empty() && row.back() == L' ') row.pop_back();
            rows.push_back(row);
        }
        return rows;
    }

    TOwnConsole Console;
};

TEST_F(CliAtAConsole, TextShowsInTheConsoleAsWideCharacters) {
    const TCliRun check = RunCli(L"check", AtSharedConsole());
    ASSERT_NE(check.ExitCode, 0xFFFFFFFFu);
    const std::vector<std::wstring> rows = ConsoleRows();
    std::wstring shown;
    for (const std::wstring& row : rows) shown += row + L"\n";
    EXPECT_NE(std::find(rows.begin(), rows.end(), L"서치아이(SearchEye) SE: 0 traces present"), rows.end())
        << Utf8(shown);
}

// The text and the JSON say it alike: a fleet tool reads the same cut-short run
// from either.
TEST_F(CliAtAConsole, CtrlCEndsTheWaitAndTheRunSaysItDidNotComplete) {
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "--json" : "text");
        // A library whose unregistration holds regsvr32 until the test lets it go,
        // and a file the run would come to after it.
        const std::wstring folder = ScratchFolder(L"purgexcli-stop");
        ASSERT_TRUE(CopyFileW(FixturePath(L"searcheye se.dll").c_str(), (folder + L"stop.dll").c_str(), FALSE));
        ASSERT_TRUE(WriteTextFile(folder + L"after.txt", "x"));
        ASSERT_TRUE(WriteTextFile(folder + L"stop.ini", "[APPTYPE]\r\ntitle=Stop\r\n"
                                                        "[BHO]\r\nitem1=%TEMP%\\purgexcli-stop\\stop.dll\r\n"
                                                        "[FILE]\r\nitem1=%TEMP%\\purgexcli-stop\\after.txt\r\n"));
        const std::wstring hold = L"PurgexCliStopHold" + std::to_wstring(GetCurrentProcessId()) + (json ? L"j" : L"t");
        TUniqueKernelHandle released(CreateEventW(nullptr, TRUE, FALSE, hold.c_str()));
        TUniqueKernelHandle entered(CreateEventW(nullptr, TRUE, FALSE, (hold + L".entered").c_str()));
        ASSERT_TRUE(released && entered);

        TCliProcess remove(L"remove " + std::wstring(json ? L"--json " : L"") + L"--recipe \"" + folder + L"stop.ini\"",
                           AtSharedConsole(TCliOutput::Pipes, {L"PURGEX_COM_HOLD=" + hold}));
        ASSERT_TRUE(remove.Started());
        const bool held = WaitForSingleObject(entered.Get(), 60 * 1000) == WAIT_OBJECT_0;
        EXPECT_TRUE(held) << "regsvr32 never reached the library's unregistration";
        if (held) {
            EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
        }
        const DWORD start = GetTickCount();
        const TCliRun run = remove.Finish();
        const DWORD took = GetTickCount() - start;
        SetEvent(released.Get());

        EXPECT_EQ(run.ExitCode, 1u) << run.Out << run.Err;
        EXPECT_LT(took, 30u * 1000) << "the stop did not end the wait";
        // No later step started.
        EXPECT_TRUE(FileExists(folder + L"after.txt"));
        if (json) {
            const TJson report = run.Json();
            ASSERT_FALSE(report.is_discarded()) << run.Out;
            EXPECT_EQ(report["summary"]["complete"], false);
            EXPECT_FALSE(Text(report["summary"]["failure"]).empty()) << run.Out;
            EXPECT_EQ(report["summary"]["failed"], 1);
            EXPECT_EQ(report["summary"]["checked"], false);
            EXPECT_EQ(report["summary"]["exitCode"], 1);
            ASSERT_EQ(report["traces"].size(), 1u) << run.Out;
            EXPECT_EQ(report["traces"][0]["outcome"], "failed");
            EXPECT_EQ(Text(report["traces"][0]["name"]), folder + L"stop.dll");
        } else {
            const std::vector<std::wstring> lines = run.OutLines();
            EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                                   [](const std::wstring& line) { return line.starts_with(L"run: did not complete: "); }),
                      lines.end())
                << run.Out;
            EXPECT_NE(run.OutText().find(L"  failed     component " + folder + L"stop.dll: "), std::wstring::npos)
                << run.Out;
            EXPECT_EQ(lines.back(),
                      L"Stop: 0 removed, 0 absent, 1 failed, 0 refused, 0 scheduled; the run did not complete "
                      L"(exit code 1)");
        }
        WaitUntil([&] { return DeleteFileW((folder + L"stop.dll").c_str()) != FALSE; }, 20000);
        WipeFolder(folder.substr(0, folder.size() - 1));
    }
}

}  // namespace
}  // namespace purgex::test
