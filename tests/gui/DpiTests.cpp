// The windows at 96, 144 and 192 dots per inch: started under each scale
// (Wine's LogPixels), and moved to a monitor of another scale (WM_DPICHANGED,
// as the system sends it to a per-monitor aware window). Every rectangle is the
// design's at 96 dpi scaled, the log's font is scaled with it, and the About
// window follows its owner.
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/ControlIds.h"
#include "PurgexDriver.h"

namespace purgex::test {
namespace {

struct TPlace {
    int Id;
    int Left, Top, Width, Height;  // at 96 dpi, in the client area of the control's parent
};

const TPlace kMainPlaces[] = {
    {idPanel1, 16, 16, 457, 73},      {idLabel3, 16, 10, 60, 14},      {idLabel4, 80, 10, 361, 14},
    {idLabel1, 16, 30, 60, 14},       {idLblCategory, 80, 30, 361, 14}, {idLabel2, 16, 50, 60, 14},
    {idLblName, 80, 50, 361, 14},     {idBtnStart, 392, 96, 75, 25},    {idGroupBox1, 16, 128, 457, 233},
    {idMmStatus, 16, 24, 409, 185},   {idBtnAbout, 232, 368, 75, 25},   {idBtnHome, 312, 368, 75, 25},
    {idBtnClose, 392, 368, 75, 25},
};
const TPlace kAboutPlaces[] = {
    {idImage1, 24, 32, 180, 130},
    {idAboutLabel1, 24, 168, 177, 16},
    {idAboutLabel2, 16, 8, 193, 17},
};
constexpr int kMainLeft = 392, kMainTop = 134, kMainWidth = 507, kMainHeight = 448;
constexpr int kAboutClientWidth = 225, kAboutClientHeight = 196;

int Scaled(int value, int dpi) { return MulDiv(value, dpi, 96); }

RECT InParent(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

std::string Describe(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

// Every control of `window` (found by identifier) where the design puts it at `dpi`.
void ExpectPlaces(HWND window, std::span<const TPlace> places, int dpi, const char* when) {
    for (const TPlace& place : places) {
        HWND control = FindControl(window, place.Id);
        ASSERT_TRUE(control) << when << ": control " << place.Id;
        const RECT expected = {Scaled(place.Left, dpi), Scaled(place.Top, dpi),
                               Scaled(place.Left, dpi) + Scaled(place.Width, dpi),
                               Scaled(place.Top, dpi) + Scaled(place.Height, dpi)};
        const RECT actual = InParent(control);
        EXPECT_TRUE(EqualRect(&actual, &expected))
            << when << ": control " << place.Id << " at " << Describe(actual) << ", expected " << Describe(expected);
    }
}

// The height of a line of the log: the second line's top, as the edit reports it.
int LogLineHeight(HWND log) {
    SendMessageW(log, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"a\r\nb"));
    DWORD_PTR first = 0, second = 0;
    SendMessageTimeoutW(log, EM_POSFROMCHAR, 0, 0, SMTO_ABORTIFHUNG, 5000, &first);
    SendMessageTimeoutW(log, EM_POSFROMCHAR, 3, 0, SMTO_ABORTIFHUNG, 5000, &second);
    SendMessageW(log, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    return static_cast<short>(HIWORD(second)) - static_cast<short>(HIWORD(first));
}

// The line height of the window's font, Tahoma 12 pixels at 96 dpi, at `dpi`.
int TahomaLineHeight(int dpi) {
    LOGFONTW spec = {};
    spec.lfHeight = -Scaled(12, dpi);
    spec.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(spec.lfFaceName, L"Tahoma", LF_FACESIZE);
    TUniqueGdiObject font(CreateFontIndirectW(&spec));
    HDC dc = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, font.Get());
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(nullptr, dc);
    return metrics.tmHeight;
}

// The system's per-user scale, which Wine reads when a program starts.
class TLogPixels {
public:
    explicit TLogPixels(int dpi) {
        RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                        nullptr, Key.Put(), nullptr);
        DWORD size = sizeof Previous;
        HadPrevious = RegQueryValueExW(Key.Get(), L"LogPixels", nullptr, nullptr,
                                       reinterpret_cast<BYTE*>(&Previous), &size) == ERROR_SUCCESS;
        Set(static_cast<DWORD>(dpi));
    }
    ~TLogPixels() {
        if (HadPrevious)
            Set(Previous);
        else
            RegDeleteValueW(Key.Get(), L"LogPixels");
    }
    TLogPixels(const TLogPixels&) = delete;
    TLogPixels& operator=(const TLogPixels&) = delete;
    bool Ok() const { return static_cast<bool>(Key); }

private:
    void Set(DWORD dpi) {
        RegSetValueExW(Key.Get(), L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
    }
    TUniqueKey Key;
    DWORD Previous = 0;
    bool HadPrevious = false;
};

class Dpi : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ASSERT_TRUE(Scale.Ok());
        Purgex = std::make_unique<TPurgexProcess>();
        Main = Purgex->WaitForMainWindow();
        ASSERT_TRUE(Main);
        Settle(Main);
    }
    void TearDown() override {
        if (Purgex && !Purgex->WaitForExit(0)) {
            if (HWND about = AboutWindow()) PostMessageW(about, WM_CLOSE, 0, 0);
            PostMessageW(Main, WM_CLOSE, 0, 0);
            EXPECT_TRUE(Purgex->WaitForExit());
        }
        Purgex.reset();
    }

    HWND AboutWindow() {
        std::vector<HWND> windows = TopLevelWindows(Purgex->Id(), kAboutWindowClass);
        return windows.size() == 1 ? windows.front() : nullptr;
    }
    HWND ShowAbout() {
        Click(FindControl(Main, idBtnAbout));
        // Made when first shown: looked for until it shows.
        HWND about = nullptr;
        if (!WaitUntil([&] { return (about = AboutWindow()) && IsWindowVisible(about); })) return nullptr;
        Settle(about);
        return about;
    }
    // Puts the main window at the screen's top left, where the About window
    // fits over it at every scale.
    void MoveMainToTheCorner() {
        SetWindowPos(Main, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        Settle(Main);
    }
    // As the system tells a window that it now is on a monitor of `dpi`, with
    // the rectangle it suggests, which lives in the program's own memory.
    void SendDpiChanged(HWND window, int dpi, const RECT& suggested) {
        void* remote = VirtualAllocEx(Purgex->Handle(), nullptr, sizeof suggested, MEM_COMMIT | MEM_RESERVE,
                                      PAGE_READWRITE);
        ASSERT_TRUE(remote);
        SIZE_T written = 0;
        ASSERT_TRUE(WriteProcessMemory(Purgex->Handle(), remote, &suggested, sizeof suggested, &written));
        DWORD_PTR result = 0;
        EXPECT_TRUE(SendMessageTimeoutW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(remote),
                                        SMTO_NORMAL, 10000, &result));
        VirtualFreeEx(Purgex->Handle(), remote, 0, MEM_RELEASE);
        Settle(window);
    }
    void ExpectMainAt(int dpi, const char* when) {
        ExpectPlaces(Main, kMainPlaces, dpi, when);
        EXPECT_EQ(LogLineHeight(FindControl(Main, idMmStatus)), TahomaLineHeight(dpi)) << when;
    }
    // The About window shown, laid out at `dpi` and centred over the main window.
    void ExpectAboutOverMainAt(HWND about, int dpi, const char* when) {
        ASSERT_TRUE(about) << when;
        RECT client, outer, main;
        GetClientRect(about, &client);
        EXPECT_EQ(client.right, Scaled(kAboutClientWidth, dpi)) << when;
        EXPECT_EQ(client.bottom, Scaled(kAboutClientHeight, dpi)) << when;
        ExpectPlaces(about, kAboutPlaces, dpi, when);
        GetWindowRect(about, &outer);
        GetWindowRect(Main, &main);
        EXPECT_NEAR((outer.left + outer.right) / 2, (main.left + main.right) / 2, 1) << when;
        EXPECT_NEAR((outer.top + outer.bottom) / 2, (main.top + main.bottom) / 2, 1) << when;
    }

    TLogPixels Scale{GetParam()};
    std::unique_ptr<TPurgexProcess> Purgex;
    HWND Main = nullptr;
};

TEST_P(Dpi, StartedAtAScaleEveryRectangleIsTheDesignsScaled) {
    const int dpi = GetParam();
    RECT outer;
    GetWindowRect(Main, &outer);
    const RECT expected = {Scaled(kMainLeft, dpi), Scaled(kMainTop, dpi), Scaled(kMainLeft, dpi) + Scaled(kMainWidth, dpi),
                           Scaled(kMainTop, dpi) + Scaled(kMainHeight, dpi)};
    EXPECT_TRUE(EqualRect(&outer, &expected)) << Describe(outer) << ", expected " << Describe(expected);
    ExpectMainAt(dpi, "main window");
    MoveMainToTheCorner();
    ExpectAboutOverMainAt(ShowAbout(), dpi, "About window");
}

// The next scale round 96 -> 144 -> 192 -> 96.
int OtherDpi(int dpi) { return dpi == 96 ? 144 : dpi == 144 ? 192 : 96; }

TEST_P(Dpi, MovedToAnotherScaleTheWindowsAreLaidOutAgain) {
    const int from = GetParam(), to = OtherDpi(from);
    // The main window to the suggested rectangle, its controls and font to the new scale.
    const RECT suggested = {10, 20, 10 + Scaled(kMainWidth, to) + 7, 20 + Scaled(kMainHeight, to) + 3};
    SendDpiChanged(Main, to, suggested);
    RECT outer;
    GetWindowRect(Main, &outer);
    EXPECT_TRUE(EqualRect(&outer, &suggested)) << Describe(outer) << ", suggested " << Describe(suggested);
    ExpectMainAt(to, "main window moved");

    // The About window, hidden meanwhile, takes its owner's scale when shown.
    MoveMainToTheCorner();
    HWND about = ShowAbout();
    ExpectAboutOverMainAt(about, to, "About window shown after its owner moved");

    // Its owner moves back while it is shown: it follows, and stays over it.
    GetWindowRect(Main, &outer);
    SendDpiChanged(Main, from,
                   {outer.left, outer.top, outer.left + Scaled(kMainWidth, from), outer.top + Scaled(kMainHeight, from)});
    ExpectMainAt(from, "main window moved back");
    ExpectAboutOverMainAt(about, from, "About window with its owner moved back");

    // Told of the scale it already has (placed over its owner on the owner's
    // monitor): it stays as it is, where it is.
    RECT before;
    GetWindowRect(about, &before);
    SendDpiChanged(about, from, {0, 0, 100, 100});
    GetWindowRect(about, &outer);
    EXPECT_TRUE(EqualRect(&outer, &before)) << Describe(outer) << ", was " << Describe(before);

    // Moved by itself to a monitor of another scale: its design size there, at
    // the suggested top left.
    const RECT aboutSuggested = {40, 50, 40 + 300, 50 + 300};
    SendDpiChanged(about, to, aboutSuggested);
    RECT client;
    GetClientRect(about, &client);
    EXPECT_EQ(client.right, Scaled(kAboutClientWidth, to));
    EXPECT_EQ(client.bottom, Scaled(kAboutClientHeight, to));
    ExpectPlaces(about, kAboutPlaces, to, "About window moved by itself");
    GetWindowRect(about, &outer);
    EXPECT_EQ(outer.left, aboutSuggested.left);
    EXPECT_EQ(outer.top, aboutSuggested.top);
}

INSTANTIATE_TEST_SUITE_P(Scales, Dpi, ::testing::Values(96, 144, 192),
                         [](const auto& info) { return "At" + std::to_string(info.param); });

}  // namespace
}  // namespace purgex::test
