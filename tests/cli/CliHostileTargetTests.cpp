// PurgexCli against a target that fights back, planted for real: its files and
// folder read-only, its read-only files behind links, two copies of its program,
// a watchdog that starts it again and a pair that restart each other. remove
// takes what is the target's, through nothing that is a link, and says so in
// its exit code; check agrees afterwards.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "CliDriver.h"
#include "HostLinks.h"
#include "TestProcesses.h"

namespace purgex::test {
namespace {

// The text is written before the attributes are set, since a file that is already read-only would
// not open for writing. False means either step failed.
bool MakeFile(const std::wstring& path, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    return WriteTextFile(path, "planted") && SetFileAttributesW(path.c_str(), attributes);
}

// A missing file gives false, so a true result also proves that the file is still there.
// INVALID_FILE_ATTRIBUTES has all its bits set; without the first test a missing file would pass
// as read-only.
bool ReadOnly(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

// Gives the first trace with this kind and exactly this name, or null. The pointer leads into
// `traces`, so the caller's JSON has to outlive it.
const TJson* FindTrace(const TJson& traces, const char* kind, const std::wstring& name) {
    for (const TJson& trace : traces)
        if (trace.value("kind", "") == kind && Text(trace["name"]) == name) return &trace;
    return nullptr;
}

// Each test plants its files in the same folder, emptied before and after. The recipes spell that
// folder as %TEMP%\purgexcli-hostile, so a change to Folder must be made in them too.
class CliHostileTarget : public ::testing::Test {
protected:
    void SetUp() override {
        // What an aborted run left behind would make CreateDirectoryW fail.
        WipeFolder(Folder);
        ASSERT_FALSE(FileExists(Folder));
        ASSERT_TRUE(CreateDirectoryW(Folder.c_str(), nullptr));
    }
    void TearDown() override { WipeFolder(Folder); }

    // Writes the recipe with `sections` and gives its option.
    std::wstring Recipe(const std::wstring& sections) {
        // The recipe lies beside the target folder, not in it, so that remove leaves it for the
        // check that follows.
        const std::wstring path = Folder + L"\\recipe.ini";
        EXPECT_TRUE(WriteRecipe(path, L"[APPTYPE]\r\ncategory=test\r\ntitle=hostile\r\n" + sections));
        return L"--recipe \"" + path + L"\"";
    }
    std::wstring At(const std::wstring& relative) const { return Folder + L"\\" + relative; }

    const std::wstring Folder = TempFolder() + L"purgexcli-hostile";
};

TEST_F(CliHostileTarget, ReadOnlyFilesAndTheirFolderGoWhileAReadOnlyNeighbourKeepsItsAttribute) {
    ASSERT_TRUE(CreateDirectoryW(At(L"target").c_str(), nullptr));
    // This neighbour's name begins with the target's whole name, so a path compared by prefix
    // alone, without the separator, would take it too.
    ASSERT_TRUE(CreateDirectoryW(At(L"target tools").c_str(), nullptr));
    ASSERT_TRUE(MakeFile(At(L"target\\a.exe"), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(MakeFile(At(L"target\\b.dat"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(MakeFile(At(L"target\\c.txt")));
    ASSERT_TRUE(MakeFile(At(L"target tools\\keep.txt"), FILE_ATTRIBUTE_READONLY));
    const std::wstring recipe = Recipe(L"[FILE]\r\nitem1=%TEMP%\\purgexcli-hostile\\target\\*.*\r\n"
                                       L"[PATH]\r\nitem1=%TEMP%\\purgexcli-hostile\\target\r\n");

    const TCliRun plan = RunCli(L"plan --json " + recipe);
    const TJson planned = plan.Json();
    const TJson* listed = FindTrace(planned["traces"], "file", At(L"target\\a.exe"));
    ASSERT_TRUE(listed) << plan.Out;
    // The array must match as a whole: a.exe carries the read-only attribute and no other that the
    // plan names.
    EXPECT_EQ((*listed)["attributes"], TJson::array({"read-only"}));

    const TCliRun remove = RunCli(L"remove " + recipe);
    EXPECT_EQ(remove.ExitCode, 0u) << remove.Out;
    for (const wchar_t* gone : {L"target\\a.exe", L"target\\b.dat", L"target\\c.txt", L"target"})
        EXPECT_FALSE(FileExists(At(gone))) << gone;
    EXPECT_TRUE(ReadOnly(At(L"target tools\\keep.txt")));
    const TCliRun check = RunCli(L"check " + recipe);
    EXPECT_EQ(check.ExitCode, 0u) << check.Out;
}

// Links planted from the host side stand for a user's links to files outside
// the target: nothing is deleted through them, and what they point to keeps
// its attribute; remove says something remains.
TEST_F(CliHostileTarget, ReadOnlyFileBehindALinkIsRefusedAndKeepsItsAttribute) {
    for (const wchar_t* folder : {L"outside", L"target"})
        ASSERT_TRUE(CreateDirectoryW(At(folder).c_str(), nullptr));
    ASSERT_TRUE(MakeFile(At(L"outside\\precious.txt"), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(MakeFile(At(L"target\\own.txt"), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(PlantUnixLink(At(L"target\\link.txt"), At(L"outside\\precious.txt")));
    ASSERT_TRUE(PlantUnixLink(At(L"linked"), At(L"outside")));
    // Runs when the test body is left, also by a failed ASSERT, and so before TearDown: the links
    // are gone by the time WipeFolder goes through the folder.
    TScopeExit unlink([this] {
        RemoveUnixLink(At(L"target\\link.txt"));
        RemoveUnixLink(At(L"linked"));
    });
    // The two ways through a link: item1 meets a linked file inside a real folder, item2 has a
    // linked folder in its path.
    const std::wstring recipe = Recipe(L"[FILE]\r\nitem1=%TEMP%\\purgexcli-hostile\\target\\*.*\r\n"
                                       L"item2=%TEMP%\\purgexcli-hostile\\linked\\*.*\r\n"
                                       L"[PATH]\r\nitem1=%TEMP%\\purgexcli-hostile\\target\r\n");

    const TCliRun remove = RunCli(L"remove --json " + recipe);
    EXPECT_EQ(remove.ExitCode, 1u) << remove.Out;
    const TJson traces = remove.Json()["traces"];
    // The linked file is refused under its own name, the linked folder under the mask itself: the
    // files behind it are not listed one by one.
    for (const std::wstring& refused : {At(L"target\\link.txt"), At(L"linked\\*.*")}) {
        const TJson* trace = FindTrace(traces, "file", refused);
        ASSERT_TRUE(trace) << traces.dump(1);
        EXPECT_EQ((*trace)["outcome"], "refused") << trace->dump();
    }
    EXPECT_FALSE(FileExists(At(L"target\\own.txt")));
    EXPECT_TRUE(FileExists(At(L"outside\\precious.txt")));
    EXPECT_TRUE(ReadOnly(At(L"outside\\precious.txt")));
    // The refused link still stands in the target folder, so check finds something too.
    EXPECT_EQ(RunCli(L"check " + recipe).ExitCode, 1u);
}

TEST_F(CliHostileTarget, EveryCopyEndsAndSoDoWhatAWatchdogAndAPairStartAgain) {
    // The empty name leaves the path with a backslash at its end.
    const std::wstring folder = At(L"");
    TSleeper first(folder, L"PxTwin.exe"), second(folder, L"PxTwin.exe");
    TWatchdog guard(folder, L"PxGuard.exe", L"PxGuarded.exe", 2);
    TWatchdog pair(folder, L"PxPair A.exe", L"PxPair B.exe", 3);
    ASSERT_TRUE(first.Started() && second.Started() && guard.Started() && pair.Started());
    // The watchdogs need a moment to start their programs. Were remove to run sooner, it could
    // miss the first PxGuarded.exe and the count below would not reach 3.
    ASSERT_TRUE(WaitUntil([] { return !ProcessesNamed(L"PxGuarded.exe").empty() && !ProcessesNamed(L"PxPair B.exe").empty(); }, 5000));
    // Items are in lower case and without the extension; pxpair has to cover both PxPair A.exe and
    // PxPair B.exe.
    const std::wstring recipe = Recipe(L"[PROCESS]\r\nitem1=pxtwin\r\nitem2=pxguarded\r\nitem3=pxpair\r\n");

    const TCliRun remove = RunCli(L"remove --json " + recipe);
    EXPECT_EQ(remove.ExitCode, 0u) << remove.Out;
    int twins = 0, guarded = 0;
    const TJson removal = remove.Json();
    ASSERT_FALSE(removal.is_discarded()) << remove.Out;
    for (const TJson& trace : removal["traces"]) {
        EXPECT_EQ(trace["outcome"], "removed") << trace.dump();
        EXPECT_TRUE(trace.contains("processId")) << trace.dump();
        // A comparison adds 1 when the name matches, otherwise 0.
        twins += Text(trace["name"]) == L"PxTwin.exe";
        guarded += Text(trace["name"]) == L"PxGuarded.exe";
    }
    EXPECT_EQ(twins, 2);
    // The first copy and the two the watchdog started again.
    EXPECT_EQ(guarded, 3);
    EXPECT_TRUE(first.Ended() && second.Ended());
    for (const wchar_t* name : {L"PxTwin.exe", L"PxGuarded.exe", L"PxPair A.exe", L"PxPair B.exe"})
        EXPECT_TRUE(ProcessesNamed(name).empty()) << name;
    // PxGuard.exe is shorter than the item pxguarded and so does not match it: remove ends the
    // watchdog's program, not the watchdog.
    EXPECT_TRUE(guard.Running());
    EXPECT_EQ(RunCli(L"check " + recipe).ExitCode, 0u);
}

TEST_F(CliHostileTarget, ProgramAWatchdogKeepsStartingIsReportedStillRunning) {
    // With 1000 restarts the watchdog outlasts the five rounds after which remove gives up, where
    // the 2 of the test above ran out.
    TWatchdog guard(At(L""), L"PxGuard.exe", L"PxGuarded.exe", 1000);
    ASSERT_TRUE(guard.Started());
    ASSERT_TRUE(WaitUntil([] { return !ProcessesNamed(L"PxGuarded.exe").empty(); }, 5000));
    const TCliRun remove = RunCli(L"remove " + Recipe(L"[PROCESS]\r\nitem1=pxguarded\r\n"));
    EXPECT_EQ(remove.ExitCode, 1u) << remove.Out;
    EXPECT_NE(remove.Out.find("still running after 5 rounds"), std::string::npos) << remove.Out;
}

}  // namespace
}  // namespace purgex::test
