// The forms' base in this test's own process, on real windows: a failure of
// any kind inside a handler ends in the error box and goes no further, and
// what a form hooked into the application goes with its window.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/Application.h"
#include "app/FormWindow.h"
#include "PurgexDriver.h"
#include "core/PurgexError.h"

namespace purgex::test {
namespace {

constexpr wchar_t kTestFormClass[] = L"PurgexTestForm";
constexpr TFontSpec kTestFont = {L"Tahoma", 12, false};
constexpr TControlSpec kTestControls[] = {
    {TControlKind::Button, 300, 0, 8, 8, 75, 25, L"One"},
    {TControlKind::Memo, 301, 0, 8, 40, 200, 60, L""},
};
constexpr TFormDesign kTestDesign = {
    kTestFormClass, L"Test form", WS_OVERLAPPEDWINDOW, 0, 10, 10, 300, 200, false, kTestControls, &kTestFont, false,
};

// A message for the thread, which every filter is handed.
void PostToThread(UINT message) { PostThreadMessageW(GetCurrentThreadId(), message, 0, 0); }

// Never shown: it must not take the foreground from anything.
class TTestForm : public TFormWindow {
public:
    TTestForm() : TFormWindow(kTestDesign) {
        static const bool registered = [] {
            RegisterFormClass(GetModuleHandleW(nullptr), {kTestFormClass, nullptr, 0});
            return true;
        }();
        (void)registered;
        CreateForm(GetModuleHandleW(nullptr), nullptr);
    }
    // What WM_APP does.
    std::function<void()> OnApp;
    // A filter that counts the messages it sees and runs `then` on each.
    void AddCountingFilter(std::function<void(const MSG&)> then = {}) {
        AddMessageFilter([this, then](MSG& message) {
            ++FilterCalls;
            if (then) then(message);
            return false;
        });
    }
    int FilterCalls = 0;
    int Destroyed = 0;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_APP) {
            if (OnApp) OnApp();
            return 1;
        }
        return TFormWindow::HandleMessage(message, wParam, lParam);
    }
    void WindowDestroyed() override { ++Destroyed; }
};

// Answers the first message box of this process that shows: its text.
std::wstring AnswerTheBox() {
    std::wstring text;
    WaitUntil(
        [&] {
            for (HWND box : TopLevelWindows(GetCurrentProcessId(), L"#32770")) {
                if (!IsWindowVisible(box)) continue;
                text = MessageBoxText(box);
                PressOk(box);
                return true;
            }
            return false;
        },
        10000);
    return text;
}

TEST(FormWindow, NoFailureLeavesTheWindowProcedure) {
    struct Case {
        const char* Name;
        std::function<void()> Fail;
        std::wstring Shown;
    };
    const Case cases[] = {
        {"the program's failure", [] { throw TPurgexError(L"Cannot go on"); }, L"Cannot go on."},
        {"a library's failure", [] { throw std::runtime_error("bad"); }, L"Unexpected failure."},
        {"anything else", [] { throw 42; }, L"Unexpected failure."},
    };
    TTestForm form;
    ASSERT_TRUE(form.Handle());
    for (const Case& failure : cases) {
        form.OnApp = failure.Fail;
        std::wstring shown;
        std::thread answer([&] { shown = AnswerTheBox(); });
        const LRESULT result = SendMessageW(form.Handle(), WM_APP, 0, 0);
        answer.join();
        EXPECT_EQ(result, 0) << failure.Name;
        EXPECT_EQ(shown, failure.Shown) << failure.Name;
        // The window goes on handling messages.
        form.OnApp = nullptr;
        EXPECT_EQ(SendMessageW(form.Handle(), WM_APP, 0, 0), 1) << failure.Name;
    }
}

TEST(FormWindow, FiltersGoWithTheWindow) {
    TTestForm form, other;
    form.AddCountingFilter();
    other.AddCountingFilter();
    PostToThread(WM_APP + 2);
    TApplication::Instance().ProcessMessages();
    EXPECT_EQ(form.FilterCalls, 1);
    EXPECT_EQ(other.FilterCalls, 1);

    HWND window = form.Handle();
    ASSERT_TRUE(DestroyWindow(window));
    EXPECT_EQ(form.Destroyed, 1);
    EXPECT_FALSE(form.Handle());
    PostToThread(WM_APP + 2);
    TApplication::Instance().ProcessMessages();
    EXPECT_EQ(form.FilterCalls, 1) << "the destroyed window's filter still runs";
    EXPECT_EQ(other.FilterCalls, 2);
}

TEST(FormWindow, AFilterMayDestroyWindowsWhileTheMessageIsFiltered) {
    // The first filter destroys both windows on the message it is handed: the
    // second window's filter, removed meanwhile, is not called for it.
    TTestForm first, second;
    first.AddCountingFilter([&](const MSG& message) {
        if (message.message != WM_APP + 1) return;
        DestroyWindow(first.Handle());
        DestroyWindow(second.Handle());
    });
    second.AddCountingFilter();
    TTestForm third;
    third.AddCountingFilter();
    PostToThread(WM_APP + 1);
    TApplication::Instance().ProcessMessages();
    EXPECT_EQ(first.FilterCalls, 1);
    EXPECT_EQ(second.FilterCalls, 0);
    EXPECT_EQ(third.FilterCalls, 1) << "a filter after the removed ones is still called";
    EXPECT_EQ(first.Destroyed + second.Destroyed, 2);
}

TEST(FormWindow, ObjectGoneBeforeItsWindowTakesTheWindowWithIt) {
    HWND window = nullptr;
    {
        TTestForm form;
        window = form.Handle();
        ASSERT_TRUE(IsWindow(window));
    }
    EXPECT_FALSE(IsWindow(window));
}

}  // namespace
}  // namespace purgex::test
