// The About window of the real program: shown modally over the main window,
// closed by a click on its picture, the home page opened through the system's
// handler for web addresses, and the developer credit typed on the keyboard.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/ControlIds.h"
#include "HostLinks.h"
#include "PurgexDriver.h"

namespace purgex::test {
namespace {

constexpr wchar_t kHomePage[] = L"https://www.example.com/";
constexpr wchar_t kCreditText[] = L"\uAC1C\uBC1C\uC790 : Orvanek";  // 개발자 : Orvanek

int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}
int Scaled(int value) { return MulDiv(value, ScreenDpi(), 96); }

RECT ClientRectOf(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Real mouse input: the pointer moves onto the middle of `control` and clicks.
void ClickWithMouse(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    const POINT middle = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    SetCursorPos(middle.x, middle.y);
    ASSERT_TRUE(WaitUntil([&] {
        POINT at;
        return GetCursorPos(&at) && at.x == middle.x && at.y == middle.y;
    })) << "the pointer did not move";
    INPUT clicks[2] = {};
    clicks[0].type = clicks[1].type = INPUT_MOUSE;
    clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, clicks, sizeof(INPUT));
}

// Real key-downs and key-ups for each letter, to whichever window has the focus.
void TypeLetters(const char* letters) {
    std::vector<INPUT> keys;
    for (const char* c = letters; *c; ++c) {
        for (bool up : {false, true}) {
            INPUT key = {};
            key.type = INPUT_KEYBOARD;
            key.ki.wVk = static_cast<WORD>(*c);
            key.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key.ki.wVk, MAPVK_VK_TO_VSC));
            key.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
            keys.push_back(key);
        }
    }
    SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT));
}

// Runs xdotool (a Unix program, which Wine starts as it is) and waits for it.
// Runs xdotool to its end: Wine gives no handle of a Unix program to wait on,
// and keys of two runs that overlap would reach the X server in either order.
void Xdotool(const std::wstring& arguments) {
    const std::string line(arguments.begin(), arguments.end());
    ASSERT_EQ(RunOnHost("/usr/bin/xdotool " + line), 0) << line;
}

WORD VirtualKey(std::wstring_view xName) {
    if (xName == L"ctrl") return VK_CONTROL;
    if (xName == L"alt") return VK_MENU;
    return VK_SHIFT;
}

// Modifier keys held in the X server itself, as a user holds them: unlike
// SendInput's, they stay held while the focus moves between windows.
class THeldModifiers {
public:
    // The program whose message loop reads the key events.
    static inline HWND ProgramWindow = nullptr;

    explicit THeldModifiers(const wchar_t* keys) : Keys(keys) { Press(Keys); }
    ~THeldModifiers() { Release(L"shift alt ctrl"); }
    static void Press(const std::wstring& keys) { Change(L"keydown", keys, true); }
    static void Release(const std::wstring& keys) { Change(L"keyup", keys, false); }

private:
    static void Change(const wchar_t* verb, const std::wstring& keys, bool down) {
        std::wstring arguments;
        std::vector<WORD> virtualKeys;
        size_t start = 0;
        while (start < keys.size()) {
            size_t end = keys.find(L' ', start);
            if (end == std::wstring::npos) end = keys.size();
            arguments += std::wstring(verb) + L" " + keys.substr(start, end - start) + L" ";
            virtualKeys.push_back(VirtualKey(std::wstring_view(keys).substr(start, end - start)));
            start = end + 1;
        }
        Xdotool(arguments);
        // The keys reach the program's queue once its X11 driver reads the
        // events, and the desktop's key state changes as they are queued. Under
        // load the driver may read them late, so the program is made to go
        // round its message loop, which reads them, until the keys show; only
        // then may letters follow through SendInput, or they would come first.
        const bool seen = WaitUntil(
            [&] {
                if (ProgramWindow) Settle(ProgramWindow, 0);
                for (WORD key : virtualKeys)
                    if (((GetAsyncKeyState(key) & 0x8000) != 0) != down) return false;
                return true;
            },
            kKeysSeenMs);
        if (!seen) {
            std::fprintf(stderr, "note: %ls not seen %s after %lu ms; pausing\n", keys.c_str(),
                         down ? "pressed" : "released", static_cast<unsigned long>(kKeysSeenMs));
            Sleep(kKeysPauseMs);
        }
    }
    static constexpr DWORD kKeysSeenMs = 10000;
    static constexpr DWORD kKeysPauseMs = 1000;
    std::wstring Keys;
};

class About : public ::testing::Test {
protected:
    void SetUp() override {
        Main = Purgex.WaitForMainWindow();
        THeldModifiers::ProgramWindow = Main;
        ASSERT_TRUE(Main);
    }
    void TearDown() override {
        if (Purgex.WaitForExit(0)) return;
        PostMessageW(Main, WM_CLOSE, 0, 0);
        EXPECT_TRUE(Purgex.WaitForExit());
    }

    // The About window, shown or not; it exists from start-up on.
    HWND AboutWindow() {
        std::vector<HWND> windows = TopLevelWindows(Purgex.Id(), kAboutWindowClass);
        return windows.size() == 1 ? windows.front() : nullptr;
    }
    // Waits until the program's thread is free again and has handled the input
    // sent so far: without a window manager, Wine's X11 driver may hold it for
    // a while as a window is shown or hidden, and input sent meanwhile would
    // only be seen afterwards.
    void Settle() { test::Settle(Main); }
    bool AboutShown() {
        HWND about = AboutWindow();
        return about && IsWindowVisible(about);
    }
    // Presses the About button and waits until the window shows and takes the keyboard.
    HWND ShowAbout() {
        Click(Purgex.Control(idBtnAbout));
        if (!WaitUntil([&] { return AboutShown(); })) return nullptr;
        Settle();
        HWND about = AboutWindow();
        SetForegroundWindow(about);
        WaitUntil([&] { return GetForegroundWindow() == about; }, 3000);
        Settle();
        return about;
    }
    HWND AboutControl(int id) { return GetDlgItem(AboutWindow(), id); }

    // The credit box if it shows within `timeoutMs`; null otherwise.
    HWND CreditBox(DWORD timeoutMs) { return Purgex.WaitForMessageBox(timeoutMs); }
    // Expects the credit box, checks it and closes it.
    void ExpectCreditBox(const char* when) {
        HWND box = CreditBox(5000);
        ASSERT_TRUE(box) << when;
        EXPECT_EQ(MessageBoxText(box), kCreditText) << when;
        EXPECT_EQ(WindowText(box), L"Purgex") << when;
        EXPECT_EQ(GetWindow(box, GW_OWNER), AboutWindow()) << when;
        PressOk(box);
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); })) << when;
        // The About window has the keyboard again.
        WaitUntil([&] { return GetForegroundWindow() == AboutWindow(); }, 3000);
        Settle();
    }
    // Once the letters typed so far are handled, no box was made for them: the
    // box is made while a key-down is handled, and shown only later.
    void ExpectNoCreditBox(const char* when) {
        Settle();
        const std::vector<HWND> boxes = TopLevelWindows(Purgex.Id(), L"#32770");
        EXPECT_TRUE(boxes.empty()) << when << ": " << (boxes.empty() ? L"" : MessageBoxText(boxes.front()));
        if (!boxes.empty() && CreditBox(5000)) PressOk(boxes.front());
    }

    TPurgexProcess Purgex;
    HWND Main = nullptr;
};

TEST_F(About, ButtonShowsTheWindowCentredOverTheDisabledMainWindow) {
    // Not made at start-up, which need not wait for it: made when first shown,
    // owned by the main window, and kept hidden between showings.
    EXPECT_FALSE(AboutWindow());
    HWND about = ShowAbout();
    ASSERT_TRUE(about);
    EXPECT_EQ(GetWindow(about, GW_OWNER), Main);
    EXPECT_EQ(WindowText(about), L"About");
    EXPECT_FALSE(IsWindowEnabled(Main));
    RECT client, outer, main;
    GetClientRect(about, &client);
    EXPECT_EQ(client.right, Scaled(225));
    EXPECT_EQ(client.bottom, Scaled(196));
    GetWindowRect(about, &outer);
    GetWindowRect(Main, &main);
    EXPECT_NEAR((outer.left + outer.right) / 2, (main.left + main.right) / 2, 1);
    EXPECT_NEAR((outer.top + outer.bottom) / 2, (main.top + main.bottom) / 2, 1);
    // A dialog border: no sizing frame, no minimise or maximise button.
    const LONG_PTR style = GetWindowLongPtrW(about, GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
    EXPECT_TRUE(GetWindowLongPtrW(about, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);

    struct Place {
        int Id;
        int Left, Top, Width, Height;
        const wchar_t* Text;
    };
    const Place places[] = {
        {idImage1, 24, 32, 180, 130, L""},
        {idAboutLabel1, 24, 168, 177, 16, kHomePage},
        {idAboutLabel2, 16, 8, 193, 17, L"Tarnwell Tarnkit"},
    };
    for (const Place& place : places) {
        HWND control = AboutControl(place.Id);
        ASSERT_TRUE(control) << place.Id;
        RECT r = ClientRectOf(control);
        EXPECT_EQ(r.left, Scaled(place.Left)) << place.Id;
        EXPECT_EQ(r.top, Scaled(place.Top)) << place.Id;
        EXPECT_EQ(r.right - r.left, Scaled(place.Width)) << place.Id;
        EXPECT_EQ(r.bottom - r.top, Scaled(place.Height)) << place.Id;
        EXPECT_EQ(WindowText(control), place.Text) << place.Id;
    }
}

TEST_F(About, PictureClickHidesTheWindowAndTheButtonShowsItAgain) {
    HWND about = ShowAbout();
    ASSERT_TRUE(about);
    // The title line and the white ground do nothing, once the click is handled.
    ClickWithMouse(AboutControl(idAboutLabel2));
    Settle();
    EXPECT_TRUE(IsWindowVisible(about));

    ClickWithMouse(AboutControl(idImage1));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(about); }));
    EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(Main) != FALSE; }));
    EXPECT_EQ(AboutWindow(), about) << "hidden, not destroyed";

    ASSERT_EQ(ShowAbout(), about);
    EXPECT_FALSE(IsWindowEnabled(Main));
    // The title bar's close button hides it too.
    PostMessageW(about, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(about); }));
    EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(Main) != FALSE; }));
    EXPECT_EQ(AboutWindow(), about);
    ASSERT_EQ(ShowAbout(), about);
}

// What the screen shows: the badge stretched over the picture control, the
// title line in green and the address in the window-text colour, on white.
TEST_F(About, ScreenShowsTheBadgeTheTitleLineAndTheAddress) {
    HWND about = ShowAbout();
    ASSERT_TRUE(about);
    HDC screen = GetDC(nullptr);
    ASSERT_TRUE(screen);
    // A point of a control, as a fraction of its width and height.
    auto at = [&](int id, double fx, double fy) {
        RECT r;
        GetWindowRect(AboutControl(id), &r);
        return GetPixel(screen, r.left + static_cast<int>((r.right - r.left) * fx),
                        r.top + static_cast<int>((r.bottom - r.top) * fy));
    };
    auto white = [](COLORREF c) { return GetRValue(c) > 230 && GetGValue(c) > 230 && GetBValue(c) > 230; };
    auto gold = [](COLORREF c) {
        return GetRValue(c) >= 190 && GetRValue(c) > GetGValue(c) && GetGValue(c) > GetBValue(c) + 50;
    };
    // Every pixel of a control's box: how many are of the title's green, how many dark.
    auto count = [&](int id, auto&& match) {
        RECT r;
        GetWindowRect(AboutControl(id), &r);
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += match(GetPixel(screen, x, y));
        return n;
    };
    auto green = [](COLORREF c) { return GetGValue(c) > 90 && GetRValue(c) < 90 && GetBValue(c) < 90; };
    auto dark = [](COLORREF c) { return GetRValue(c) < 90 && GetGValue(c) < 90 && GetBValue(c) < 90; };
    // Drawn: the badge's gold foot and the title line and the address in their colours.
    ASSERT_TRUE(WaitUntil([&] {
        return gold(at(idImage1, 128 / 256.0, 210 / 256.0)) && count(idAboutLabel2, green) > 20 &&
               count(idAboutLabel1, dark) > 20;
    })) << "the About window was not drawn";
    // Points of the 256 x 256 picture, from the picture test below.
    for (auto [x, y] : {std::pair{128, 128}, {128, 70}, {80, 112}, {2, 2}, {253, 253}, {128, 2}})
        EXPECT_TRUE(white(at(idImage1, x / 256.0, y / 256.0))) << x << "," << y;
    for (auto [x, y] : {std::pair{128, 210}, {60, 60}, {40, 128}, {216, 128}})
        EXPECT_TRUE(gold(at(idImage1, x / 256.0, y / 256.0))) << x << "," << y;
    EXPECT_GT(count(idAboutLabel2, green), 20);
    EXPECT_EQ(count(idAboutLabel2, dark), 0);
    EXPECT_GT(count(idAboutLabel1, dark), 20);
    EXPECT_EQ(count(idAboutLabel1, green), 0);
    // The ground between the controls.
    RECT client;
    GetClientRect(about, &client);
    POINT corner = {client.right - 3, client.bottom - 3};
    ClientToScreen(about, &corner);
    EXPECT_TRUE(white(GetPixel(screen, corner.x, corner.y)));
    ReleaseDC(nullptr, screen);
}

// The address shows the hand cursor; the rest of the window the arrow. The
// cursors belong to the program, so only whether they differ can be told here.
TEST_F(About, AddressAloneShowsTheHandCursor) {
    ASSERT_TRUE(ShowAbout());
    auto cursorOver = [&](int id) {
        RECT r;
        GetWindowRect(AboutControl(id), &r);
        SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        Settle();
        CURSORINFO info = {};
        info.cbSize = sizeof info;
        GetCursorInfo(&info);
        return info.hCursor;
    };
    HCURSOR title = cursorOver(idAboutLabel2), address = cursorOver(idAboutLabel1), picture = cursorOver(idImage1);
    EXPECT_TRUE(title);
    EXPECT_NE(address, title);
    EXPECT_EQ(picture, title);
    EXPECT_EQ(cursorOver(idAboutLabel1), address);
}

// A quit request taken while the About window is shown still ends the program.
TEST_F(About, QuitWhileShownEndsTheProgram) {
    ASSERT_TRUE(ShowAbout());
    DWORD thread = GetWindowThreadProcessId(Main, nullptr);
    ASSERT_TRUE(PostThreadMessageW(thread, WM_QUIT, 0, 0));
    EXPECT_TRUE(Purgex.WaitForExit());
}

// The home page opens in whatever the system has registered for web addresses:
// here a stand-in browser that writes down the address it is given.
class HomePage : public About {
protected:
    static constexpr wchar_t kHandlerKey[] = L"Software\\Classes\\https\\shell\\open\\command";

    void SetUp() override {
        Record = TempFolder() + L"purgex-opened-addresses.txt";
        DeleteFileW(Record.c_str());
        // Machine-wide: Wine's HKEY_CLASSES_ROOT does not show the user's own
        // Software\Classes, so a handler registered under HKEY_CURRENT_USER is not seen.
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kHandlerKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                                  nullptr, Handler.Put(), nullptr),
                  ERROR_SUCCESS);
        wchar_t previous[1024] = {};
        DWORD size = sizeof previous - sizeof(wchar_t);
        HadPrevious = RegQueryValueExW(Handler.Get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(previous),
                                       &size) == ERROR_SUCCESS;
        Previous = previous;
        const std::wstring command = L"\"" + PathFromEnvironment("PURGEX_FIXTURES_DIR") + L"\\UrlRecorder.exe\" \"" +
                                     Record + L"\" \"%1\"";
        SetHandler(command);
        About::SetUp();
    }
    void TearDown() override {
        About::TearDown();
        if (HadPrevious)
            SetHandler(Previous);
        else
            RegDeleteValueW(Handler.Get(), nullptr);
        DeleteFileW(Record.c_str());
    }
    void SetHandler(const std::wstring& command) {
        ASSERT_EQ(RegSetValueExW(Handler.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                                 static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    // The addresses the stand-in browser was asked to open, one per start.
    std::vector<std::wstring> Opened() {
        std::string bytes;
        if (!ReadFileBytes(Record, bytes)) return {};
        std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
        std::vector<std::wstring> lines;
        for (size_t start = 0, end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }

    std::wstring Record;
    TUniqueKey Handler;
    bool HadPrevious = false;
    std::wstring Previous;
};

TEST_F(HomePage, AddressClickOpensItAndLeavesTheWindowOpen) {
    HWND about = ShowAbout();
    ASSERT_TRUE(about);
    ClickWithMouse(AboutControl(idAboutLabel1));
    ASSERT_TRUE(WaitUntil([&] { return !Opened().empty(); })) << "the address was not opened";
    EXPECT_EQ(Opened(), std::vector<std::wstring>{kHomePage});
    EXPECT_TRUE(IsWindowVisible(about));
    EXPECT_FALSE(IsWindowEnabled(Main));
}

TEST_F(HomePage, HomeButtonOpensTheAddressTheAboutWindowShows) {
    Click(Purgex.Control(idBtnHome));
    ASSERT_TRUE(WaitUntil([&] { return !Opened().empty(); })) << "the address was not opened";
    EXPECT_EQ(Opened(), std::vector<std::wstring>{kHomePage});
    EXPECT_FALSE(AboutShown());
    ASSERT_TRUE(ShowAbout());
    EXPECT_EQ(WindowText(AboutControl(idAboutLabel1)), kHomePage);
}

// The credit: Ctrl and Alt held in the X server, the letters typed through
// SendInput to the About window, which has the keyboard focus.
using Credit = About;

TEST_F(Credit, CtrlAltAndTheFiveLettersShowItEveryTime) {
    ASSERT_TRUE(ShowAbout());
    THeldModifiers held(L"ctrl alt");
    TypeLetters("QZMU");
    ExpectNoCreditBox("after four letters");
    TypeLetters("T");
    ExpectCreditBox("after the fifth letter");
    // Still held: the next five letters show it again.
    TypeLetters("QZMUT");
    ExpectCreditBox("typed again at once");
}

TEST_F(Credit, OtherModifiersNeitherCountNorDisturbARun) {
    ASSERT_TRUE(ShowAbout());
    TypeLetters("QZMUT");
    ExpectNoCreditBox("without modifiers");
    for (const wchar_t* keys : {L"ctrl", L"alt", L"ctrl alt shift"}) {
        THeldModifiers held(keys);
        TypeLetters("QZMUT");
        std::string when = "with " + std::string(keys, keys + lstrlenW(keys));
        ExpectNoCreditBox(when.c_str());
    }
    // Shift pressed, and letters typed with it, part way through a run: the run goes on.
    THeldModifiers held(L"ctrl alt");
    TypeLetters("QZ");
    THeldModifiers::Press(L"shift");
    TypeLetters("MX");
    THeldModifiers::Release(L"shift");
    ExpectNoCreditBox("with Shift part way");
    TypeLetters("MUT");
    ExpectCreditBox("the run continued after Shift");
}

TEST_F(Credit, AWrongKeyStartsAgainWithoutCountingItself) {
    ASSERT_TRUE(ShowAbout());
    THeldModifiers held(L"ctrl alt");
    TypeLetters("QZXMUT");
    ExpectNoCreditBox("a wrong letter in the middle");
    // The first letter out of turn is not the start of a new run.
    TypeLetters("QZQZMUT");
    ExpectNoCreditBox("the first letter out of turn");
    // Alt's own key-down, while Ctrl stays held, starts again too.
    TypeLetters("QZM");
    THeldModifiers::Release(L"alt");
    THeldModifiers::Press(L"alt");
    TypeLetters("UT");
    ExpectNoCreditBox("Alt pressed again");
    TypeLetters("QZMUT");
    ExpectCreditBox("from the first letter");
}

TEST_F(Credit, RunSurvivesHidingAndShowing) {
    HWND about = ShowAbout();
    ASSERT_TRUE(about);
    THeldModifiers held(L"ctrl alt");
    TypeLetters("QZ");
    ExpectNoCreditBox("after two letters");
    ClickWithMouse(AboutControl(idImage1));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(about); }));
    ASSERT_EQ(ShowAbout(), about);
    TypeLetters("MUT");
    ExpectCreditBox("the third to fifth letters after showing it again");
}

// Letters typed without Ctrl and Alt leave the run where it was, even across
// releasing both keys; pressing them again while the main window has the
// keyboard, with the About window hidden, goes unseen by it.
TEST_F(Credit, RunWaitsThroughLettersTypedWithoutModifiers) {
    HWND about = ShowAbout();
    ASSERT_TRUE(about);
    THeldModifiers held(L"ctrl alt");
    TypeLetters("QZ");
    THeldModifiers::Release(L"alt ctrl");
    TypeLetters("XQMUT");
    ExpectNoCreditBox("letters without modifiers");
    ClickWithMouse(AboutControl(idImage1));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(about); }));
    Settle();
    SetForegroundWindow(Main);
    WaitUntil([&] { return GetForegroundWindow() == Main; }, 3000);
    THeldModifiers::Press(L"ctrl alt");
    Settle();
    ASSERT_EQ(ShowAbout(), about);
    TypeLetters("MUT");
    ExpectCreditBox("the run went on from the third letter");
}

// Key preview: a key-down meant for a control of the window is seen by the
// window first.
TEST_F(Credit, KeysAreSeenWhileAControlHasTheFocus) {
    HWND about = ShowAbout();
    ASSERT_TRUE(about);
    HWND label = AboutControl(idAboutLabel1);
    DWORD own = GetCurrentThreadId(), theirs = GetWindowThreadProcessId(about, nullptr);
    ASSERT_TRUE(AttachThreadInput(own, theirs, TRUE));
    SetFocus(label);
    HWND focus = GetFocus();
    AttachThreadInput(own, theirs, FALSE);
    ASSERT_EQ(focus, label);
    THeldModifiers held(L"ctrl alt");
    TypeLetters("QZMUT");
    ExpectCreditBox("with the address label focused");
}

}  // namespace
}  // namespace purgex::test
