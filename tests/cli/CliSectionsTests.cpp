// PurgexCli with a recipe that names folder trees, scheduled tasks and
// shortcuts, on a target planted as adware leaves them: a tree of random
// folder names with a link inside it to a neighbour's folder, a task made
// through the scheduler beside a neighbour's of a similar name, and shortcuts
// on the Desktop and in the Start menu to the target and to a neighbour. plan
// lists each; remove takes the target's and leaves every neighbour's.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <map>
#include <random>
#include <string>

#include "CliDriver.h"
#include "common/SystemFunctions.h"
#include "HostLinks.h"
#include "ExactSnapshot.h"
#include "MachineSnapshot.h"
#include "SectionTraces.h"
#include "TestProcesses.h"

namespace purgex::test {
namespace {

std::wstring SpecialFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    return SHGetSpecialFolderPathW(nullptr, path, csidl, TRUE) ? std::wstring(path) : std::wstring();
}

const TJson* FindTrace(const TJson& traces, const char* kind, const std::wstring& name) {
    for (const TJson& trace : traces)
        if (trace.value("kind", "") == kind && SamePathNoCase(Text(trace["name"]), name)) return &trace;
    return nullptr;
}

std::wstring RandomName(std::mt19937& random) {
    static const wchar_t letters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    std::wstring name;
    for (int i = 0; i < 8; ++i) name += letters[random() % 36];
    return name;
}

constexpr wchar_t kTask[] = L"\\SE Sections Update";
constexpr wchar_t kNeighbourTask[] = L"\\SE Sections Updater";

class CliSections : public ::testing::Test {
protected:
    void SetUp() override {
        ProgramFiles = SpecialFolder(CSIDL_PROGRAM_FILES);
        Desktop = SpecialFolder(CSIDL_DESKTOPDIRECTORY);
        Programs = SpecialFolder(CSIDL_PROGRAMS);
        ASSERT_FALSE(ProgramFiles.empty() || Desktop.empty() || Programs.empty());
        Target = ProgramFiles + L"\\SE Sections";
        Neighbour = ProgramFiles + L"\\SE Sections Neighbour";
        Matched = ProgramFiles + L"\\SE Sections-a81f";
        Wipe();
        std::mt19937 random(std::random_device{}());
        // The target's tree, its names random as an installer that hides makes them.
        std::wstring folder = Target;
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        ASSERT_TRUE(WriteTextFile(Target + L"\\se.exe", "MZ"));
        for (int depth = 0; depth < 3; ++depth) {
            folder += L"\\" + RandomName(random);
            ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
            ASSERT_TRUE(WriteTextFile(folder + L"\\" + RandomName(random) + L".dat", "x"));
            if (depth == 0) Jump = folder + L"\\jump";
            if (depth == 1) Steal = folder + L"\\steal.dat";
        }
        ASSERT_TRUE(CreateDirectoryW(Neighbour.c_str(), nullptr));
        ASSERT_TRUE(WriteTextFile(Neighbour + L"\\keep.txt", "x"));
        ASSERT_TRUE(WriteTextFile(Neighbour + L"\\keep2.txt", "x"));
        // A link to the neighbour's folder, and one to a file of theirs, inside the tree.
        ASSERT_TRUE(PlantUnixLink(Jump, Neighbour));
        ASSERT_TRUE(PlantUnixLink(Steal, Neighbour + L"\\keep2.txt"));
        ASSERT_TRUE(CreateDirectoryW(Matched.c_str(), nullptr));
        ASSERT_TRUE(WriteTextFile(Matched + L"\\cache.bin", "x"));
        // A task of the target and a neighbour's of a similar name.
        ASSERT_TRUE(MakeTask(kTask, Target + L"\\se.exe"));
        ASSERT_TRUE(MakeTask(kNeighbourTask, Neighbour + L"\\tool.exe"));
        // Shortcuts to the target and to the neighbour, on the Desktop and in the Start menu.
        ASSERT_TRUE(MakeShortcut(Desktop + L"\\SE Sections.lnk", Target + L"\\se.exe"));
        ASSERT_TRUE(MakeShortcut(Desktop + L"\\SE Sections Tool.lnk", Neighbour + L"\\tool.exe"));
        ASSERT_TRUE(MakeShortcut(Programs + L"\\SE Sections.lnk", Target + L"\\se.exe"));
        ASSERT_TRUE(MakeShortcut(Programs + L"\\SE Sections Neighbour.lnk", Neighbour + L"\\tool.exe"));
        // On the Desktop, a link to a shortcut of the neighbour's own that starts
        // the target: the link may go, never the neighbour's file.
        ASSERT_TRUE(MakeShortcut(Neighbour + L"\\real.lnk", Target + L"\\se.exe"));
        ASSERT_TRUE(PlantUnixLink(Desktop + L"\\SE Sections Link.lnk", Neighbour + L"\\real.lnk"));
        Recipe = TempFolder() + L"purgexcli-sections.ini";
        ASSERT_TRUE(WriteRecipe(Recipe, L"[APPTYPE]\r\ncategory=시험용\r\ntitle=SE Sections\r\n"
                                        L"[TREE]\r\nitem1=%PROGRAM_FILES%\\SE Sections\r\n"
                                        L"item2=%PROGRAM_FILES%\\SE Sections-*\r\n"
                                        L"[TASK]\r\nitem1=\\SE Sections Update\r\n"
                                        L"[SHORTCUT]\r\n%DESKTOP%=%PROGRAM_FILES%\\SE Sections\r\n"
                                        L"%PROGRAMS%=%PROGRAM_FILES%\\SE Sections\r\n"));
    }
    void TearDown() override {
        Wipe();
        DeleteFileW(Recipe.c_str());
    }
    void Wipe() {
        for (const std::wstring& link : {Jump, Steal, Desktop + L"\\SE Sections Link.lnk"})
            if (!link.empty()) RemoveUnixLink(link);
        for (const std::wstring& folder : {Target, Neighbour, Matched}) WipeFolder(folder);
        for (const std::wstring& shortcut :
             {Desktop + L"\\SE Sections.lnk", Desktop + L"\\SE Sections Tool.lnk", Programs + L"\\SE Sections.lnk",
              Programs + L"\\SE Sections Neighbour.lnk"})
            DeleteFileW(shortcut.c_str());
        DeleteScheduledTask(kTask);
        DeleteScheduledTask(kNeighbourTask);
    }

    std::wstring ProgramFiles, Desktop, Programs, Target, Neighbour, Matched, Jump, Steal, Recipe;
};

TEST_F(CliSections, PlanListsEachAndRemoveTakesTheTargetsAndKeepsTheNeighbours) {
    const std::wstring recipe = L"--recipe \"" + Recipe + L"\"";
    const TCliRun plan = RunCli(L"plan --json " + recipe);
    EXPECT_EQ(plan.ExitCode, 0u) << plan.Err;
    const TJson json = plan.Json();
    ASSERT_FALSE(json.is_discarded()) << plan.Out;
    const TJson& traces = json["traces"];
    const TJson* tree = FindTrace(traces, "tree", Target);
    ASSERT_TRUE(tree) << traces.dump(1);
    EXPECT_EQ((*tree)["step"], "trees");
    EXPECT_EQ((*tree)["state"], "present");
    // Under Wine the link to a file shows as a plain file, and is counted as one.
    const bool fileLinkShowsAsFile = !(GetFileAttributesW(Steal.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ((*tree)["fileCount"], fileLinkShowsAsFile ? 5 : 4);
    EXPECT_EQ((*tree)["folderCount"], 3);
    ASSERT_TRUE(FindTrace(traces, "folder", Jump)) << traces.dump(1);
    ASSERT_TRUE(FindTrace(traces, "tree", Matched)) << traces.dump(1);
    const TJson* task = FindTrace(traces, "task", kTask);
    ASSERT_TRUE(task) << traces.dump(1);
    EXPECT_EQ((*task)["step"], "tasks");
    EXPECT_FALSE(FindTrace(traces, "task", kNeighbourTask));
    for (const std::wstring& shortcut : {Desktop + L"\\SE Sections.lnk", Programs + L"\\SE Sections.lnk"}) {
        const TJson* found = FindTrace(traces, "shortcut", shortcut);
        ASSERT_TRUE(found) << traces.dump(1);
        ASSERT_EQ((*found)["targets"].size(), 1u);
        EXPECT_TRUE(SamePathNoCase(Text((*found)["targets"][0]), Target + L"\\se.exe"));
    }
    EXPECT_FALSE(FindTrace(traces, "shortcut", Desktop + L"\\SE Sections Tool.lnk"));
    EXPECT_FALSE(FindTrace(traces, "shortcut", Programs + L"\\SE Sections Neighbour.lnk"));

    // The text names each step and each trace.
    const TCliRun text = RunCli(L"plan " + recipe);
    for (const char* line : {"trees", "tasks", "shortcuts"})
        EXPECT_NE(text.Out.find(std::string("\n") + line + "\r\n"), std::string::npos) << line << "\n" << text.Out;

    const TMachineSnapshot before = TMachineSnapshot::Take();
    const TCliRun remove = RunCli(L"remove --json " + recipe);
    const TMachineSnapshot after = TMachineSnapshot::Take();
    const TJson removed = remove.Json();
    ASSERT_FALSE(removed.is_discarded()) << remove.Out;
    // Nothing went but the target's tree, its shortcuts and its task's own
    // entry in the scheduler's store.
    const std::set<std::wstring> targets = before.Below(
        {TMachineSnapshot::FileEntry(Target), TMachineSnapshot::FileEntry(Matched),
         TMachineSnapshot::FileEntry(Desktop + L"\\SE Sections.lnk"),
         TMachineSnapshot::FileEntry(Programs + L"\\SE Sections.lnk")});
    for (const std::wstring& entry : before.Lost(after))
        if (!targets.count(entry) && !entry.ends_with(L"\\SE SECTIONS UPDATE"))
            ADD_FAILURE() << "gone, though not the target's: " << Utf8(entry);
    // The neighbours, each through the system that keeps it.
    EXPECT_TRUE(FileExists(Neighbour + L"\\keep.txt"));
    EXPECT_TRUE(FileExists(Neighbour + L"\\keep2.txt"));
    EXPECT_TRUE(FileExists(Neighbour + L"\\real.lnk"));
    EXPECT_TRUE(TaskExists(kNeighbourTask));
    EXPECT_TRUE(FileExists(Desktop + L"\\SE Sections Tool.lnk"));
    EXPECT_TRUE(FileExists(Programs + L"\\SE Sections Neighbour.lnk"));
    // The target's.
    EXPECT_FALSE(TaskExists(kTask));
    EXPECT_FALSE(FileExists(Desktop + L"\\SE Sections.lnk"));
    EXPECT_FALSE(FileExists(Programs + L"\\SE Sections.lnk"));
    EXPECT_FALSE(FileExists(Matched));
    EXPECT_FALSE(FileExists(Target + L"\\se.exe"));
    const TJson* treeAfter = FindTrace(removed["traces"], "tree", Target);
    ASSERT_TRUE(treeAfter);
    const TJson* link = FindTrace(removed["traces"], "folder", Jump);
    ASSERT_TRUE(link);
    if ((*link)["outcome"] == "removed") {
        // Windows: the link goes as the link, and the tree with it.
        EXPECT_EQ((*treeAfter)["outcome"], "removed");
        EXPECT_FALSE(FileExists(Target));
        EXPECT_EQ(remove.ExitCode, 0u);
    } else {
        // Wine opens a Unix link only as what it points to: the link stays,
        // and so do the folders that hold it, each said; all else is gone.
        EXPECT_EQ((*link)["outcome"], "refused") << link->dump();
        EXPECT_EQ((*treeAfter)["outcome"], "failed") << treeAfter->dump();
        EXPECT_EQ(remove.ExitCode, 1u);
        // The link to the neighbour's file shows as a plain file here, which is
        // refused for standing for another file; no other file stayed.
        for (const TJson& trace : removed["traces"])
            if (trace.value("kind", "") == "file" && !SamePathNoCase(Text(trace["name"]), Steal))
                ADD_FAILURE() << "a file stayed: " << trace.dump();
        const TJson* steal = FindTrace(removed["traces"], "file", Steal);
        ASSERT_TRUE(steal);
        EXPECT_EQ((*steal)["outcome"], "refused");
        const TJson* linked = FindTrace(removed["traces"], "shortcut", Desktop + L"\\SE Sections Link.lnk");
        ASSERT_TRUE(linked) << removed["traces"].dump(1);
        EXPECT_EQ((*linked)["outcome"], "refused");
    }
}

// restore puts back what remove took of a tree, a task and the shortcuts: the
// drive and the registry as they were before (the task's definition through the
// scheduler, which writes its own store again), and a second restore finds all there.
TEST_F(CliSections, RestorePutsTheTreeTheTaskAndTheShortcutsBack) {
    const std::wstring backups = TempFolder() + L"purgexcli-sections-backups";
    RunOnHost("rm -rf '" + UnixPathOf(backups) + "'");
    ASSERT_TRUE(CreateDirectoryW(backups.c_str(), nullptr));
    const std::wstring backup = backups + L"\\one";
    TExactSnapshotTaker snapshots({TempFolder().substr(0, TempFolder().size() - 1)});
    const TExactSnapshot before = snapshots.Take();
    const TCliRun remove = RunCli(L"remove --json --backup \"" + backup + L"\" --recipe \"" + Recipe + L"\"");
    const TJson removed = remove.Json();
    ASSERT_FALSE(removed.is_discarded()) << remove.Out << remove.Err;
    EXPECT_EQ(Text(removed["summary"]["backup"]), backup);
    ASSERT_FALSE(TaskExists(kTask));
    ASSERT_FALSE(FileExists(Desktop + L"\\SE Sections.lnk"));
    ASSERT_FALSE(FileExists(Target + L"\\se.exe"));

    const TCliRun restore = RunCli(L"restore \"" + backup + L"\" --json");
    EXPECT_EQ(restore.ExitCode, 0u) << restore.Out << restore.Err;
    const TJson restored = restore.Json();
    ASSERT_FALSE(restored.is_discarded()) << restore.Out;
    std::map<std::string, int> kinds;
    for (const TJson& item : restored["items"])
        if (item.value("outcome", "") == "restored") ++kinds[item.value("kind", "")];
    EXPECT_EQ(kinds["task"], 1) << restore.Out;
    EXPECT_EQ(kinds["file"], 7) << restore.Out;  // the tree's 5 files and the 2 shortcuts
    // The matched tree and the deepest random folder at least: under Wine the
    // folders that hold the link stay (the link is not removed), on Windows
    // they come back too.
    EXPECT_GE(kinds["folder"], 2) << restore.Out;
    EXPECT_TRUE(TaskExists(kTask));
    EXPECT_TRUE(TaskExists(kNeighbourTask));
    const TExactSnapshot after = snapshots.Take();
    std::wstring differences;
    for (const std::wstring& line : TExactSnapshotTaker::Differences(before, after)) differences += L"\n  " + line;
    EXPECT_TRUE(differences.empty()) << Utf8(differences);

    const TCliRun again = RunCli(L"restore \"" + backup + L"\" --json");
    EXPECT_EQ(again.ExitCode, 0u) << again.Out << again.Err;
    const TJson twice = again.Json();
    for (const TJson& item : twice["items"]) EXPECT_EQ(item.value("outcome", ""), "exists") << item.dump();
    RunOnHost("rm -rf '" + UnixPathOf(backups) + "'");
}

}  // namespace
}  // namespace purgex::test
