// Starting a tool hidden and waiting for it, with the window alive meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/CommandRunner.h"
#include "common/ProcessOps.h"
#include "TestProcesses.h"

namespace purgex::test {
namespace {

using Clock = std::chrono::steady_clock;

// The probe's exit code under the Windows version Wine reports to it.
int ProbeUnder(const wchar_t* version) {
    // Wine looks these settings up by the program's file name, so the key has to carry the probe's
    // exact name. A result of -1 means the key could not be made, and differs from both answers
    // the tests expect, 0 and 1.
    const std::wstring key = L"Software\\Wine\\AppDefaults\\PurgexVersionProbe.exe";
    TUniqueKey settings;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, settings.Put(),
                        nullptr) != ERROR_SUCCESS)
        return -1;
    // The size is in bytes and counts the terminator: "vista" takes (5 + 1) * 2 = 12.
    RegSetValueExW(settings.Get(), L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                   static_cast<DWORD>((wcslen(version) + 1) * sizeof(wchar_t)));
    const int exitCode = RunToExit(FixturePath(L"PurgexVersionProbe.exe"), {}, 30000);
    // Removed once the probe has ended, so that no version setting outlasts the call.
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    return exitCode;
}

TEST(IsWindowsVistaOrLater, HoldsFromMajorVersionSix) {
    // Only the probe's own settings change: the prefix stays as it is.
    EXPECT_EQ(ProbeUnder(L"winxp"), 0);
    // Windows Server 2003 is version 5.2 and Vista is 6.0, so these two lines hold the boundary
    // from both sides.
    EXPECT_EQ(ProbeUnder(L"win2003"), 0);
    EXPECT_EQ(ProbeUnder(L"vista"), 1);
    EXPECT_EQ(ProbeUnder(L"win10"), 1);
}

TEST(SystemToolPath, IsInTheSystemFolder) {
    wchar_t folder[MAX_PATH] = {};
    ASSERT_GT(GetSystemDirectoryW(folder, MAX_PATH), 0u);
    EXPECT_EQ(SystemToolPath(L"sc.exe"), std::wstring(folder) + L"\\sc.exe");
    EXPECT_TRUE(FileExists(SystemToolPath(L"sc.exe")));
    EXPECT_TRUE(FileExists(SystemToolPath(L"regsvr32.exe")));
}

TEST(RunHiddenAndWait, StartsTheProgramHiddenWithItsParametersAndWaitsForItsEnd) {
    const std::wstring folder = ScratchFolder(L"purgex run and wait");
    const std::wstring record = folder + L"record.txt";
    const std::wstring program = folder + L"PxRunWait.exe";
    ASSERT_TRUE(CopyFileW(FixturePath(L"PurgexSleeper.exe").c_str(), program.c_str(), FALSE));
    SetEnvironmentVariableW(L"PURGEX_SLEEPER_RECORD", record.c_str());
    // The first parameter matches the 700 ms the call must last at least. The rest, with its
    // spaces and inner quotes, has to reach the program unchanged.
    const std::wstring parameters = L"700 /s \"C:\\Program Files\\two words.dll\"";

    const Clock::time_point start = Clock::now();
    EXPECT_TRUE(RunHiddenAndWait(program, parameters));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(700));
    SetEnvironmentVariableW(L"PURGEX_SLEEPER_RECORD", nullptr);
    // -1 stands for no such process: the call returned after the program's end, not merely after
    // its start.
    EXPECT_EQ(FindProcessId(L"PxRunWait.exe"), -1);
    // The record's first line is the parameter text, its second the show command the program was
    // started with; SW_HIDE is 0, so "0".
    EXPECT_EQ(ReadUtf8Lines(record), (std::vector<std::wstring>{parameters, std::to_wstring(SW_HIDE)}));
}

TEST(RunHiddenAndWait, ProgramThatCannotStartGivesFalseAndNoBox) {
    TStartedProcesses started;
    // Without a job Total() gives 0 each time, and the comparison below would hold without proving
    // anything.
    ASSERT_TRUE(started.Ready());
    const DWORD before = started.Total();
    EXPECT_FALSE(RunHiddenAndWait(SystemToolPath(L"purgex-no-such-tool.exe"), L"stop \"x\""));
    EXPECT_FALSE(RunHiddenAndWait(L"C:\\purgex-no-such-folder\\tool.exe", L""));
    EXPECT_EQ(started.Total(), before);
    EXPECT_TRUE(TopLevelWindows(GetCurrentProcessId(), L"#32770").empty());
}

TEST(RunHiddenAndWait, WindowPaintsAndAnswersDuringTheWait) {
    TCountingWindow window(true);
    const std::wstring folder = ScratchFolder(L"purgex-wait-window");
    const std::wstring program = folder + L"PxWaitWindow.exe";
    ASSERT_TRUE(CopyFileW(FixturePath(L"PurgexSleeper.exe").c_str(), program.c_str(), FALSE));
    bool answered = false;
    // The window belongs to the test's thread, so both the repaint and the ping need that thread
    // to handle messages. The 300 ms delay places them inside the 1500 ms wait.
    std::thread other([&] {
        Sleep(300);
        InvalidateRect(window.Window, nullptr, TRUE);
        DWORD_PTR result = 0;
        // The window answers a ping with its new count, so the first gives 1. The timeout turns a
        // wait that handles no messages into a failed expectation instead of a hang.
        answered = SendMessageTimeoutW(window.Window, TCountingWindow::kPing, 0, 0, SMTO_NORMAL, 5000, &result) &&
                   result == 1;
    });
    EXPECT_TRUE(RunHiddenAndWait(program, L"1500"));
    // Joined before `answered` is read, since the other thread writes it. Joining handles no
    // messages, so it cannot answer a late ping.
    other.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(window.Pings, 1);
    EXPECT_GE(window.Paints, 1);
}

}  // namespace
}  // namespace purgex::test
