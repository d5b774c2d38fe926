// The waits once the application is terminating: the program was closed during
// a run. Its own program, since the application stays terminating from then on.
#include <gtest/gtest.h>

#include <chrono>

#include "common/Application.h"
#include "common/CommandRunner.h"
#include "common/ProcessOps.h"
#include "TestProcesses.h"

namespace purgex::test {
namespace {

using Clock = std::chrono::steady_clock;

void CALLBACK TerminateFromTimer(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    TApplication::Instance().Terminate();
}

TEST(Termination, EndsTheWaitsAndLeavesTheToolRunning) {
    const std::wstring folder = ScratchFolder(L"purgex-termination");
    const std::wstring program = folder + L"PxLongTool.exe";
    ASSERT_TRUE(CopyFileW(FixturePath(L"PurgexSleeper.exe").c_str(), program.c_str(), FALSE));
    ASSERT_FALSE(TApplication::Instance().Terminated());

    // As a close does from a handler that runs during the wait.
    SetTimer(nullptr, 0, 500, TerminateFromTimer);
    const Clock::time_point start = Clock::now();
    EXPECT_TRUE(RunHiddenAndWait(program, L"60000"));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
    EXPECT_TRUE(TApplication::Instance().Terminated());
    const int tool = FindProcessId(L"PxLongTool.exe");
    EXPECT_NE(tool, -1);
    if (tool != -1) EndProcessById(static_cast<DWORD>(tool));

    const Clock::time_point pause = Clock::now();
    DelayWithMessages(nullptr, 60000);
    EXPECT_LT(Clock::now() - pause, std::chrono::seconds(30));

    // A quit request taken by a wait is handed on to the main loop.
    PostQuitMessage(7);
    DelayWithMessages(nullptr, 60000);
    MSG quit;
    ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(quit.wParam, 7u);
}

}  // namespace
}  // namespace purgex::test
