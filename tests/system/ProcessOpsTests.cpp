// Listing and ending processes through the removal system, against real
// processes in the prefix, and the timed wait with its messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "common/ProcessOps.h"
#include "common/WindowsSystem.h"
#include "TestProcesses.h"

namespace purgex::test {
namespace {

using Clock = std::chrono::steady_clock;

// The names the system lists reach the steps' matching rule as they are: wide
// text, blanks, Hangul and accents intact, only a to z folded by the rule.
TEST(ListProcesses, NamesArriveWholeAndThisProgramIsNotAmongThem) {
    const std::wstring folder = ScratchFolder(L"purgex-find-process");
    TSleeper alpha(folder, L"PxFind Alpha.exe");
    TSleeper beta(folder, L"PXFIND BETA.EXE");
    TSleeper korean(folder, L"검색도우미px.exe");
    // In code page 949 these two differ only in a trail byte, 'a' (0x61)
    // against 'A' (0x41): upper-casing the bytes would make them equal.
    TSleeper trailByte(folder, L"갵px.exe");
    TSleeper accented(folder, L"pxcafé.exe");
    for (const TSleeper* sleeper : {&alpha, &beta, &korean, &trailByte, &accented}) ASSERT_TRUE(sleeper->Started());

    TWindowsSystem system{TWindowsSystemOptions{}};
    const std::vector<TProcessEntry> listed = system.ListProcesses();
    for (const TSleeper* sleeper : {&alpha, &beta, &korean, &trailByte, &accented}) {
        const std::wstring name = sleeper->File().substr(folder.size());
        EXPECT_EQ(std::count_if(listed.begin(), listed.end(),
                                [&](const TProcessEntry& p) {
                                    return static_cast<int>(p.Id) == sleeper->Id() && p.ExeName == name;
                                }),
                  1)
            << name;
    }
    EXPECT_TRUE(std::none_of(listed.begin(), listed.end(),
                             [](const TProcessEntry& p) { return p.Id == GetCurrentProcessId(); }));

    struct Case {
        const wchar_t* Wanted;
        int Expected;
    };
    const Case cases[] = {
        {L"pxfind alpha.exe", alpha.Id()},
        {L"PXFIND ALPHA.EXE", alpha.Id()},
        {L"nd beta.E", beta.Id()},
        {L"검색도우미PX", korean.Id()},
        {L"갵PX.EXE", trailByte.Id()},
        {L"갂px", -1},
        {L"PXCAFé", accented.Id()},
        {L"PXCAFÉ", -1},
        {L"pxfind alpha.dll", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(FindProcessId(c.Wanted), c.Expected) << c.Wanted;
}

TEST(EndProcess, EndsTheListedProcessAloneWithExitCodeZero) {
    const std::wstring folder = ScratchFolder(L"purgex-kill-process");
    TSleeper first(folder, L"PxTwin.exe");
    TSleeper second(folder, L"PxTwin.exe");
    TSleeper other(folder, L"PxOther.exe");
    ASSERT_TRUE(first.Started() && second.Started() && other.Started());

    // Two copies under one name: only the one given goes.
    TWindowsSystemOptions options;
    options.ProcessEndWaitMs = 5000;
    TWindowsSystem system(options);
    const TProcessEntry target{static_cast<std::uint32_t>(first.Id()), L"PxTwin.exe"};
    EXPECT_EQ(system.EndProcess(target).Outcome, TTraceOutcome::Removed);
    EXPECT_TRUE(first.Ended());
    EXPECT_EQ(first.ExitCode(), 0u);
    EXPECT_TRUE(second.Running() && other.Running());
    // Ended already: nothing else changes.
    system.EndProcess(target);
    EXPECT_TRUE(second.Running() && other.Running());
}

// PM_NOREMOVE leaves the message in the queue, so asking does not change what a later step sees.
// The same message as lower and upper bound keeps others from counting.
bool Queued(HWND window, UINT message) {
    MSG waiting;
    return PeekMessageW(&waiting, window, message, message, PM_NOREMOVE) != 0;
}

TEST(DelayWithMessages, LastsItsLengthWhileTheWindowPaintsAndAnswers) {
    TCountingWindow window(true);
    PostMessageW(window.Window, TCountingWindow::kPing, 0, 0);
    // Another thread asks for a repaint and sends a message halfway through;
    // the sent message returns only once this thread has handled it.
    LRESULT answered = 0;
    // The join further down relies on the delay handling messages: if this thread only slept,
    // SendMessageW would never return and the join would never end.
    std::thread other([&] {
        Sleep(300);
        InvalidateRect(window.Window, nullptr, TRUE);
        SendMessageW(window.Window, TCountingWindow::kPing, 0, 0);
        answered = 1;
    });
    const Clock::time_point start = Clock::now();
    DelayWithMessages(nullptr, 800);
    const auto waited = Clock::now() - start;
    // The thread has to be finished before answered is read, since it is a plain variable that the
    // thread writes.
    other.join();
    EXPECT_GE(waited, std::chrono::milliseconds(800));
    EXPECT_EQ(answered, 1);
    // One ping was posted before the delay and one was sent during it, 300 ms into the 800.
    EXPECT_EQ(window.Pings, 2);
    EXPECT_GE(window.Paints, 1);
}

// Zero and negative lengths return before the queue is looked at, so the posted ping is still
// waiting afterwards.
TEST(DelayWithMessages, NoLengthReturnsWithoutHandlingAMessage) {
    TCountingWindow window;
    PostMessageW(window.Window, TCountingWindow::kPing, 0, 0);
    for (int length : {0, -1, -2000}) DelayWithMessages(nullptr, length);
    EXPECT_EQ(window.Pings, 0);
    EXPECT_TRUE(Queued(window.Window, TCountingWindow::kPing));
}

TEST(DelayWithMessages, GivenAWindowHandlesOnlyThatWindowsMessages) {
    TCountingWindow mine, other;
    for (int i = 0; i < 3; ++i) PostMessageW(mine.Window, TCountingWindow::kPing, 0, 0);
    PostMessageW(other.Window, TCountingWindow::kPing, 0, 0);
    const Clock::time_point start = Clock::now();
    DelayWithMessages(mine.Window, 300);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(mine.Pings, 3);
    EXPECT_EQ(other.Pings, 0);
    // The other window's message has to be left in the queue, not taken out and dropped.
    EXPECT_TRUE(Queued(other.Window, TCountingWindow::kPing));
}

// The other window's message is posted first, so taking simply the oldest message of the thread
// would fail here. Two messages wait for the named window and each call hands on one.
TEST(ProcessWindowMessage, HandsOnOneMessageOfThatWindow) {
    TCountingWindow mine, other;
    PostMessageW(other.Window, TCountingWindow::kPing, 0, 0);
    PostMessageW(mine.Window, TCountingWindow::kPing, 0, 0);
    PostMessageW(mine.Window, TCountingWindow::kPing, 0, 0);
    ProcessWindowMessage(mine.Window);
    EXPECT_EQ(mine.Pings, 1);
    EXPECT_EQ(other.Pings, 0);
    ProcessWindowMessage(mine.Window);
    ProcessWindowMessage(mine.Window);  // none left: nothing happens
    EXPECT_EQ(mine.Pings, 2);
}

}  // namespace
}  // namespace purgex::test
