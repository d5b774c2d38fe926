// The main window by keyboard alone, with real key input: Tab and Shift+Tab
// walk btnAbout, btnHome, btnClose, mmStatus, btnStart and round again, the
// log keeps its arrows, selection and Enter, Enter presses the focused button,
// and the focus comes back to where it was after the About window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ControlIds.h"
#include "PurgexDriver.h"
#include "core/RemovalRun.h"

namespace purgex::test {
namespace {

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override {
        Main = Purgex.WaitForMainWindow();
        ASSERT_TRUE(Main);
        Settle(Main);
        SetForegroundWindow(Main);
        ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == Main; }, 5000));
        Settle(Main);
    }
    void TearDown() override {
        if (Purgex.WaitForExit(0)) return;
        PostMessageW(Main, WM_CLOSE, 0, 0);
        EXPECT_TRUE(Purgex.WaitForExit());
    }

    HWND Control(int id) { return Purgex.Control(id); }
    HWND Focused() { return FocusedWindow(Main); }
    // Presses the key and waits for `expected` to have the focus; whoever has it then.
    HWND PressAndWaitForFocus(WORD key, std::initializer_list<WORD> held, HWND expected) {
        PressKey(key, held);
        WaitUntil([&] { return Focused() == expected; }, 3000);
        return Focused();
    }
    // The log's selection as (start, end).
    std::pair<int, int> Selection() {
        DWORD_PTR packed = 0;
        SendMessageTimeoutW(Control(idMmStatus), EM_GETSEL, 0, 0, SMTO_ABORTIFHUNG, 5000, &packed);
        return {LOWORD(packed), HIWORD(packed)};
    }
    std::pair<int, int> PressAndWaitForSelection(WORD key, std::initializer_list<WORD> held,
                                                 std::pair<int, int> expected) {
        PressKey(key, held);
        WaitUntil([&] { return Selection() == expected; }, 3000);
        return Selection();
    }
    void TabIntoTheLog() {
        ASSERT_TRUE(WaitUntil([&] { return Focused() == Control(idBtnAbout); }, 3000));
        for (int id : {idBtnHome, idBtnClose, idMmStatus}) ASSERT_EQ(PressAndWaitForFocus(VK_TAB, {}, Control(id)), Control(id));
    }
    HWND AboutWindow() {
        std::vector<HWND> windows = TopLevelWindows(Purgex.Id(), kAboutWindowClass);
        return windows.size() == 1 ? windows.front() : nullptr;
    }

    TPurgexProcess Purgex;
    HWND Main = nullptr;
};

TEST_F(Keyboard, TabAndShiftTabWalkEveryControlAndRoundAgain) {
    const int order[] = {idBtnAbout, idBtnHome, idBtnClose, idMmStatus, idBtnStart};
    constexpr int kCount = static_cast<int>(std::size(order));
    ASSERT_TRUE(WaitUntil([&] { return Focused() == Control(idBtnAbout); }, 3000))
        << "the first control of the tab order has the focus when the window is shown";
    for (int step = 1; step <= 2 * kCount; ++step) {
        HWND expected = Control(order[step % kCount]);
        EXPECT_EQ(PressAndWaitForFocus(VK_TAB, {}, expected), expected) << "Tab " << step;
    }
    for (int step = 1; step <= 2 * kCount; ++step) {
        HWND expected = Control(order[(kCount - step % kCount) % kCount]);
        EXPECT_EQ(PressAndWaitForFocus(VK_TAB, {VK_SHIFT}, expected), expected) << "Shift+Tab " << step;
    }
    // Tab went past the log, never into its text.
    EXPECT_EQ(WindowText(Control(idMmStatus)), L"");
}

TEST_F(Keyboard, LogKeepsArrowsSelectionAndEnter) {
    HWND log = Control(idMmStatus);
    const std::wstring text = L"first line\r\nsecond line";
    SendMessageW(log, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    TabIntoTheLog();
    SendMessageW(log, EM_SETSEL, 0, 0);

    struct Press {
        WORD Key;
        std::initializer_list<WORD> Held;
        std::pair<int, int> Selection;
    };
    const Press presses[] = {
        {VK_RIGHT, {}, {1, 1}},
        {VK_RIGHT, {}, {2, 2}},
        {VK_RIGHT, {VK_SHIFT}, {2, 3}},
        {VK_RIGHT, {VK_SHIFT}, {2, 4}},
        {VK_END, {}, {10, 10}},
        {VK_HOME, {}, {0, 0}},
        {VK_DOWN, {}, {12, 12}},
        {VK_END, {VK_SHIFT}, {12, 23}},
        {VK_HOME, {VK_CONTROL}, {0, 0}},
    };
    for (const Press& press : presses) {
        EXPECT_EQ(PressAndWaitForSelection(press.Key, press.Held, press.Selection), press.Selection)
            << "key " << press.Key;
        EXPECT_EQ(Focused(), log) << "key " << press.Key;
    }
    // Enter is the log's: a new line at the caret, and nothing pressed.
    PressKey(VK_RETURN);
    EXPECT_TRUE(WaitUntil([&] { return WindowText(log) == L"\r\n" + text; }, 3000)) << WindowText(log).size();
    EXPECT_EQ(Focused(), log);
    EXPECT_FALSE(IsWindowVisible(AboutWindow()));
    // Tab leaves the log and leaves its text as it was.
    EXPECT_EQ(PressAndWaitForFocus(VK_TAB, {}, Control(idBtnStart)), Control(idBtnStart));
    EXPECT_EQ(WindowText(log), L"\r\n" + text);
}

TEST_F(Keyboard, EnterPressesTheFocusedButton) {
    ASSERT_TRUE(WaitUntil([&] { return Focused() == Control(idBtnAbout); }, 3000));
    PressKey(VK_RETURN);
    HWND about = nullptr;  // made when first shown
    ASSERT_TRUE(WaitUntil([&] { return (about = AboutWindow()) && IsWindowVisible(about); })) << "Enter on About";
    PostMessageW(about, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(about) && IsWindowEnabled(Main); }));
    EXPECT_TRUE(WaitUntil([&] { return Focused() == Control(idBtnAbout); }, 3000));

    // 시작, one Shift+Tab away, starts the run.
    ASSERT_EQ(PressAndWaitForFocus(VK_TAB, {VK_SHIFT}, Control(idBtnStart)), Control(idBtnStart));
    PressKey(VK_RETURN);
    HWND log = Control(idMmStatus);
    ASSERT_TRUE(WaitUntil([&] { return !LogLines(log).empty() && LogLines(log).back() == kRunCompleteMessage; },
                          60 * 1000));
    EXPECT_EQ(LogLines(log).front(), kRunStartMessage);
    EXPECT_EQ(LogLines(log).size(), 10u);
    EXPECT_EQ(Focused(), Control(idBtnStart));
}

TEST_F(Keyboard, FocusComesBackAfterTheAboutWindow) {
    TabIntoTheLog();
    // Shown as its button shows it, without the button taking the focus.
    PostMessageW(Main, WM_COMMAND, MAKEWPARAM(idBtnAbout, BN_CLICKED), reinterpret_cast<LPARAM>(Control(idBtnAbout)));
    HWND about = nullptr;  // made when first shown
    ASSERT_TRUE(WaitUntil([&] { return (about = AboutWindow()) && IsWindowVisible(about); }));
    Settle(Main);
    PostMessageW(about, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(about) && IsWindowEnabled(Main); }));
    EXPECT_TRUE(WaitUntil([&] { return Focused() == Control(idMmStatus); }, 3000));
    EXPECT_EQ(PressAndWaitForFocus(VK_TAB, {}, Control(idBtnStart)), Control(idBtnStart));
}

}  // namespace
}  // namespace purgex::test
