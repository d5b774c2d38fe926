/*
 * Checks how %NAME% placeholders in a text are replaced by folder paths. The lookup from folder
 * number to path is an argument, so the tests pass FakeFolder, or a lambda around it, and depend
 * on no real folder of the machine. One test compares whole results; the others watch which
 * numbers are asked for and how unusual answers are handled.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/FolderPlaceholders.h"

namespace purgex {
namespace {

// Each folder is named after its number, the temporary folder as the system
// gives it, with its trailing backslash.
std::wstring FakeFolder(int csidl) { return csidl == -1 ? L"C:\\Temp\\" : L"C:\\F" + std::to_wstring(csidl); }

TEST(FolderPlaceholders, ExpandsEveryPlaceholderInTableOrder) {
    struct Case {
        const wchar_t* Text;
        const wchar_t* Expected;
    };
    // FakeFolder gives "C:\Temp\", yet "%TEMP%" must become "C:\Temp", so the closing backslash is
    // dropped. Names match in exact letter case, and unknown names and lone percent signs stay as
    // written.
    const Case cases[] = {
        {L"%TEMP%", L"C:\\Temp"},
        {L"%PROGRAM_FILES%\\SearchEye SE\\*.*", L"C:\\F38\\SearchEye SE\\*.*"},
        {L"", L""},
        {L"C:\\no placeholder", L"C:\\no placeholder"},
        {L"%APPDATA%;%APPDATA%", L"C:\\F26;C:\\F26"},
        {L"%WINDOWS%\\%TEMP%", L"C:\\F36\\C:\\Temp"},
        {L"%PROGRAM_FILES%|%PROGRAM_FILESX86%", L"C:\\F38|C:\\F42"},
        {L"%SYSTEM%|%SYSTEMX86%", L"C:\\F37|C:\\F41"},
        {L"%APPDATA%|%LOCAL_APPDATA%|%COMMON_APPDATA%", L"C:\\F26|C:\\F28|C:\\F35"},
        {L"%STARTMENU%|%PROGRAMS%|%PROFILE%|%DESKTOP%", L"C:\\F11|C:\\F2|C:\\F40|C:\\F0"},
        {L"%temp%|%Program_Files%", L"%temp%|%Program_Files%"},
        {L"%FOO%|100%|%", L"%FOO%|100%|%"},
    };
    for (const Case& c : cases) EXPECT_EQ(ExpandFolderPlaceholders(c.Text, FakeFolder), c.Expected) << c.Text;
}

TEST(FolderPlaceholders, AsksOnlyForFoldersThatOccur) {
    std::vector<int> asked;
    auto lookup = [&](int csidl) {
        asked.push_back(csidl);
        return FakeFolder(csidl);
    };
    ExpandFolderPlaceholders(L"%TEMP%\\%DESKTOP%\\%APPDATA%\\%APPDATA%", lookup);
    // The text names the temporary folder first, but it is asked for last: the order is the
    // table's. 26 comes once although %APPDATA% occurs twice.
    EXPECT_EQ(asked, (std::vector<int>{26, 0, -1}));
    asked.clear();
    ExpandFolderPlaceholders(L"plain", lookup);
    EXPECT_TRUE(asked.empty());
}

TEST(FolderPlaceholders, InsertedFolderIsNotExpandedAgainForTheSamePlaceholder) {
    // The answer contains the placeholder itself, so a search that went back over inserted text
    // would find it again without end.
    auto lookup = [](int csidl) { return csidl == 26 ? std::wstring(L"X%APPDATA%") : FakeFolder(csidl); };
    EXPECT_EQ(ExpandFolderPlaceholders(L"%APPDATA%", lookup), L"X%APPDATA%");
}

TEST(FolderPlaceholders, FolderTheSystemCannotReportLeavesThePlaceholder) {
    // "%PROGRAM_FILESX86%\Foo" must not become "\Foo", the root of the current drive.
    auto lookup = [](int csidl) { return csidl == 42 ? std::wstring() : FakeFolder(csidl); };
    EXPECT_EQ(ExpandFolderPlaceholders(L"%PROGRAM_FILESX86%\\Foo|%WINDOWS%", lookup),
              L"%PROGRAM_FILESX86%\\Foo|C:\\F36");
}

}  // namespace
}  // namespace purgex
