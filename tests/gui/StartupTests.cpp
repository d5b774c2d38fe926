// Start-up and close of the real program: the working copy, the information
// labels, the error box when the temporary folder cannot be written.
#include <gtest/gtest.h>

#include "app/ControlIds.h"
#include "PurgexDriver.h"
#include "core/RecipeReader.h"

namespace purgex::test {
namespace {

// The tests share this one fixed path with the running program, so they must not run side by side.
std::wstring WorkingCopyPath() { return TempFolder() + L"win.dat"; }

// Reads from the source tree at the path compiled in as PURGEX_SOURCE_DIR, so the tests need that
// tree when they run, not only when they are built.
std::string SourceFile(const char* relative) {
    std::string bytes;
    ReadFileBytes(FromUnixPath(std::string(PURGEX_SOURCE_DIR) + "/" + relative), bytes);
    return bytes;
}

// Starts each test without a working copy, so a file found later comes from the program under test
// or from the test itself.
class Startup : public ::testing::Test {
protected:
    void SetUp() override { DeleteFileW(WorkingCopyPath().c_str()); }
};

TEST_F(Startup, ShowsTheTargetAndItsFixedCaptions) {
    TPurgexProcess purgex;
    ASSERT_TRUE(purgex.WaitForMainWindow());
    EXPECT_EQ(WindowText(purgex.WaitForMainWindow()), L"Purgex");
    const std::pair<int, const wchar_t*> captions[] = {
        {idLblCategory, L"검색도우미"},
        {idLblName, L"서치아이(SearchEye) SE"},
        {idLabel3, L"프로그램 : "},
        {idLabel4, L"악성코드, 애드웨어 제거"},
        {idLabel1, L"분 류 : "},
        {idLabel2, L"프로그램 : "},
        {idBtnStart, L"시작"},
        {idGroupBox1, L"진행상황"},
        {idMmStatus, L""},
        {idBtnAbout, L"About"},
        {idBtnHome, L"홈페이지"},
        {idBtnClose, L"종료"},
    };
    // The log has to be empty here because Start has not been pressed yet.
    for (auto [id, caption] : captions) EXPECT_EQ(WindowText(purgex.Control(id)), caption) << id;
    // The nesting matters to the layout test too, which measures each control from its own parent.
    EXPECT_EQ(GetParent(purgex.Control(idMmStatus)), purgex.Control(idGroupBox1));
    EXPECT_EQ(GetParent(purgex.Control(idLblName)), purgex.Control(idPanel1));
}

TEST_F(Startup, LayoutFollowsTheDesignAt96Dpi) {
    TPurgexProcess purgex;
    HWND window = purgex.WaitForMainWindow();
    ASSERT_TRUE(window);
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // MulDiv rounds to the nearest whole number, where plain integer division would cut off. At
    // 120 dpi a width of 75 is 93.75 and becomes 94; a height of 25 is 31.25 and becomes 31.
    auto scaled = [dpi](int v) { return MulDiv(v, dpi, 96); };
    RECT outer;
    GetWindowRect(window, &outer);
    // The design size is that of the whole window with frame and title bar, hence GetWindowRect
    // and not the client area.
    EXPECT_EQ(outer.right - outer.left, scaled(507));
    EXPECT_EQ(outer.bottom - outer.top, scaled(448));
    // Design units at 96 dpi, with Left and Top counted from the parent's client area.
    struct Place {
        int Id;
        int Left, Top, Width, Height;
    };
    const Place places[] = {
        {idPanel1, 16, 16, 457, 73},    {idLblCategory, 80, 30, 361, 14}, {idBtnStart, 392, 96, 75, 25},
        {idGroupBox1, 16, 128, 457, 233}, {idMmStatus, 16, 24, 409, 185}, {idBtnClose, 392, 368, 75, 25},
    };
    for (const Place& place : places) {
        HWND control = purgex.Control(place.Id);
        RECT r;
        GetWindowRect(control, &r);
        // Treats the rectangle as two points, its top left and bottom right corners, and moves
        // them from screen to parent coordinates. Width and height stay the same.
        MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, scaled(place.Left)) << place.Id;
        EXPECT_EQ(r.top, scaled(place.Top)) << place.Id;
        EXPECT_EQ(r.right - r.left, scaled(place.Width)) << place.Id;
        EXPECT_EQ(r.bottom - r.top, scaled(place.Height)) << place.Id;
    }
    // Tab order: btnAbout, btnHome, btnClose, mmStatus, btnStart.
    const int order[] = {idBtnAbout, idBtnHome, idBtnClose, idMmStatus, idBtnStart, idBtnAbout};
    // The first button stands at the end of the list again, so the five checks also cover the step
    // from the last control back to the first.
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        EXPECT_EQ(GetNextDlgTabItem(window, purgex.Control(order[i]), FALSE), purgex.Control(order[i + 1]))
            << "after " << order[i];
}

// Both ways of closing the window remove the working copy.
class StartupAndClose : public Startup, public ::testing::WithParamInterface<const char*> {};

// Runs once for each way of closing. The stale file makes sure that the content found afterwards
// was written by this start.
TEST_P(StartupAndClose, WorkingCopyLivesAsLongAsTheWindow) {
    // A stale file of that name is replaced.
    HANDLE stale = CreateFileW(WorkingCopyPath().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(stale, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(stale, "stale", 5, &written, nullptr);
    // The handle shares nothing, so the program could not replace the file while it is open.
    CloseHandle(stale);

    TPurgexProcess purgex;
    HWND window = purgex.WaitForMainWindow();
    ASSERT_TRUE(window);
    std::string copy;
    ASSERT_TRUE(ReadFileBytes(WorkingCopyPath(), copy));
    // The number pins the result by itself. The next check makes its expected bytes with the
    // program's own MakeWorkingCopy, so an error in that function would pass there. A change to
    // the built-in recipe has to update both uses of 921.
    EXPECT_EQ(copy.size(), 921u);
    EXPECT_EQ(copy, MakeWorkingCopy(SourceFile("app/recipe/SearchEyeSE.ini")));

    if (std::string_view(GetParam()) == "exit button")
        Click(purgex.Control(idBtnClose));
    else
        PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(purgex.WaitForExit());
    EXPECT_FALSE(FileExists(WorkingCopyPath()));
}

// GoogleTest allows only letters, digits and underscores in these names, so the first letter picks
// a name without the space.
INSTANTIATE_TEST_SUITE_P(Close, StartupAndClose, ::testing::Values("exit button", "title bar"),
                         [](const auto& info) { return std::string(info.param[0] == 'e' ? "ExitButton" : "TitleBar"); });

TEST_F(Startup, WorkingCopyIsHeldAgainstRewritingAndRemoval) {
    TPurgexProcess purgex;
    ASSERT_TRUE(purgex.WaitForMainWindow());
    const std::wstring path = WorkingCopyPath();
    // The writer offers every kind of sharing, so a refusal can only come from how the program
    // itself holds the file.
    HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    EXPECT_FALSE(DeleteFileW(path.c_str()));
    EXPECT_FALSE(MoveFileW(path.c_str(), (path + L".moved").c_str()));
    // Reading stays possible while the program holds the file, and the size shows that the three
    // attempts changed nothing.
    std::string copy;
    ASSERT_TRUE(ReadFileBytes(path, copy));
    EXPECT_EQ(copy.size(), 921u);
}

TEST_F(Startup, WorkingCopyGoesWhenTheProgramDies) {
    TPurgexProcess purgex;
    ASSERT_TRUE(purgex.WaitForMainWindow());
    ASSERT_TRUE(FileExists(WorkingCopyPath()));
    // TerminateProcess gives the program no chance to run its own closing code, so the removal
    // must not depend on that code.
    TerminateProcess(purgex.Handle(), 1);
    ASSERT_TRUE(purgex.WaitForExit());
    EXPECT_TRUE(WaitUntil([] { return !FileExists(WorkingCopyPath()); }, 5000));
}

TEST_F(Startup, UnwritableTempFolderShowsTheErrorBoxFirst) {
    const std::wstring missing = L"C:\\purgex-no-such-folder";
    // Windows looks at TMP before TEMP when it picks the temporary folder, so both point to the
    // missing one.
    TPurgexProcess purgex(PurgexPath(), {L"TMP=" + missing, L"TEMP=" + missing});
    HWND box = purgex.WaitForMessageBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(WindowText(box), L"Purgex");
    const std::wstring text = MessageBoxText(box);
    const std::wstring expected = L"Cannot create file \"" + missing + L"\\win.dat\". ";
    // Only the fixed beginning is compared. The reason after it may depend on the system's
    // language, so just its closing full stop is checked.
    EXPECT_EQ(text.substr(0, expected.size()), expected) << text;
    EXPECT_EQ(text.back(), L'.');
    // The main window may already exist behind the box but must not be visible yet. The empty()
    // test comes first because front() needs an element.
    EXPECT_TRUE(TopLevelWindows(purgex.Id(), kMainWindowClass).empty() ||
                !IsWindowVisible(TopLevelWindows(purgex.Id(), kMainWindowClass).front()));

    PressOk(box);
    ASSERT_TRUE(purgex.WaitForMainWindow());
    // With no recipe open, the labels show placeholder captions, the trailing space included.
    EXPECT_EQ(WindowText(purgex.Control(idLblCategory)), L"검색도우미, 애드웨어 ");
    EXPECT_EQ(WindowText(purgex.Control(idLblName)), L"(프로그램 이름)");
    Click(purgex.Control(idBtnClose));
    EXPECT_TRUE(purgex.WaitForExit());
}

TEST_F(Startup, AnotherRecipeShowsItsOwnTarget) {
    // Built from a recipe with lone LF line ends, a section header in small
    // letters, two "category" entries and no "title".
    TPurgexProcess purgex(VariantPath(L"PurgexOtherTarget"));
    ASSERT_TRUE(purgex.WaitForMainWindow());
    EXPECT_EQ(WindowText(purgex.Control(idLblCategory)), L"광고 프로그램");
    // A recipe that opens but has no title gives an empty label, not the placeholder seen when no
    // recipe is open.
    EXPECT_EQ(WindowText(purgex.Control(idLblName)), L"");
    std::string copy;
    ASSERT_TRUE(ReadFileBytes(WorkingCopyPath(), copy));
    EXPECT_EQ(copy, MakeWorkingCopy(SourceFile("tests/fixtures/variants/other-target.ini")));
    // The first LF must belong to a CRLF pair: in "[a]\r\n" the LF is at 4 and the pair at 3. A
    // copy with no line end fails too, because npos + 1 wraps to 0.
    EXPECT_EQ(copy.find('\n'), copy.find("\r\n") + 1);
    Click(purgex.Control(idBtnClose));
    EXPECT_TRUE(purgex.WaitForExit());
}

}  // namespace
}  // namespace purgex::test
