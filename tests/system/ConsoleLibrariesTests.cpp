// What the console program's work loads: the machine's folders and the waits
// without the window system or the shell, which under Wine cost a large part of
// a short run's start. This program imports neither (its one test sees to it),
// so whatever loads them here, the operations did.
#include <gtest/gtest.h>

#include <windows.h>

#include "common/CommonUnit.h"
#include "common/ProcessOps.h"
#include "common/SystemFunctions.h"

namespace purgex::test {
namespace {

bool Loaded(const wchar_t* library) { return GetModuleHandleW(library) != nullptr; }

TEST(ConsoleLibraries, MachineFoldersAndWaitsLoadNeitherTheShellNorTheWindowSystem) {
    ASSERT_FALSE(Loaded(L"user32.dll")) << "the test program imports the window system itself";
    ASSERT_FALSE(Loaded(L"shell32.dll")) << "the test program imports the shell itself";
    for (const wchar_t* text : {L"%PROGRAM_FILES%\\SearchEye SE", L"%PROGRAM_FILESX86%\\X", L"%WINDOWS%\\X",
                                L"%SYSTEM%\\X", L"%SYSTEMX86%\\X", L"%TEMP%\\X"}) {
        const std::wstring expanded = ExpandFolderPlaceholders(text);
        EXPECT_EQ(expanded.find(L'%'), std::wstring::npos) << expanded;
    }
    // The pause between the steps, and the wait for a process, as PurgexCli waits.
    EXPECT_TRUE(DelayWithMessages(nullptr, 20, TWaitOptions{}));
    EXPECT_EQ(SleepUntilMessage(GetCurrentProcess(), 20, true), TWakeReason::Timeout);
    EXPECT_FALSE(Loaded(L"user32.dll"));
    EXPECT_FALSE(Loaded(L"shell32.dll"));
    // A folder of the user's is the shell's still: it is loaded then, which
    // shows that this test sees a library loaded late, and from the system
    // folder, never from beside the program or along the search path.
    EXPECT_EQ(ExpandFolderPlaceholders(L"%APPDATA%\\X").find(L'%'), std::wstring::npos);
    ASSERT_TRUE(Loaded(L"shell32.dll"));
    wchar_t system[MAX_PATH] = {}, shell[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    GetModuleFileNameW(GetModuleHandleW(L"shell32.dll"), shell, MAX_PATH);
    EXPECT_TRUE(SamePathNoCase(shell, std::wstring(system) + L"\\shell32.dll")) << shell;
}

}  // namespace
}  // namespace purgex::test
