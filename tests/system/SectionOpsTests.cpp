// The operations behind the folder tree, shortcut and task steps against the
// prefix's real files, the shell's shortcut interface and Wine's Task
// Scheduler: what a folder holds and a link in it, a shortcut's target, and a
// task registered, found, read, deleted and registered again. Each test works
// in its own scratch folder or under task names of its own, removed first.
#include <gtest/gtest.h>

#include <windows.h>
// The 1.0 scheduler's ids, for planting a task through it.
#include <initguid.h>
#include <mstask.h>

#include <algorithm>
#include <string>

#include "common/Shortcuts.h"
#include "common/SystemFunctions.h"
#include "common/TaskScheduler.h"
#include "common/TreeOps.h"
#include "HostLinks.h"
#include "PurgexDriver.h"
#include "SectionTraces.h"
#include "TestProcesses.h"

namespace purgex::test {
namespace {

class SectionOps : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = std::string("purgex-sections-") + test->name();
        Root = TempFolder() + std::wstring(name.begin(), name.end());
        RemoveUnixLink(Root + L"\\tree\\jump");
        WipeFolder(Root);
        ASSERT_TRUE(CreateDirectoryW(Root.c_str(), nullptr));
    }
    void TearDown() override {
        RemoveUnixLink(Root + L"\\tree\\jump");
        WipeFolder(Root);
    }
    std::wstring Root;
};

TEST_F(SectionOps, FolderItemsAreListedWithTheirLinksAndALinkIsNeverRemovedThroughIt) {
    ASSERT_TRUE(CreateDirectoryW((Root + L"\\tree").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((Root + L"\\tree\\sub").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((Root + L"\\neighbour").c_str(), nullptr));
    ASSERT_TRUE(WriteTextFile(Root + L"\\tree\\a.txt", "x"));
    ASSERT_TRUE(WriteTextFile(Root + L"\\neighbour\\keep.txt", "x"));
    ASSERT_TRUE(PlantUnixLink(Root + L"\\tree\\jump", Root + L"\\neighbour"));

    const TFolderItems tree = ListFolderItemsOf(Root + L"\\tree", 100);
    ASSERT_TRUE(tree.Exists);
    EXPECT_FALSE(tree.Refusal || tree.Failure);
    std::vector<std::wstring> names;
    for (const TFolderItem& item : tree.Items) {
        names.push_back(item.Name);
        if (item.Name == L"jump") {
            EXPECT_TRUE(item.IsLink() && item.IsFolder());
        } else if (item.Name == L"sub") {
            EXPECT_TRUE(item.IsFolder() && !item.IsLink());
        } else if (item.Name == L"a.txt") {
            EXPECT_FALSE(item.IsFolder() || item.IsLink());
        }
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"a.txt", L"jump", L"sub"}));
    // The bound: one more than the limit shows that there is more.
    EXPECT_EQ(ListFolderItemsOf(Root + L"\\tree", 1).Items.size(), 2u);

    // Never entered: through the link, the listing is refused.
    const TFolderItems through = ListFolderItemsOf(Root + L"\\tree\\jump", 100);
    EXPECT_TRUE(through.Refusal);
    EXPECT_TRUE(through.Items.empty());
    const TFolderItems missing = ListFolderItemsOf(Root + L"\\no such folder", 100);
    EXPECT_FALSE(missing.Exists || missing.Refusal || missing.Failure);
    EXPECT_TRUE(ListFolderItemsOf(L"tree", 100).Refusal);

    // Wine opens a Unix link only as the folder it points to: the link stays,
    // and so does everything it points to.
    const TOutcome link = RemoveFolderLinkOutcome(Root + L"\\tree\\jump");
    EXPECT_TRUE(link.Is(TTraceOutcome::Refused) || link.Is(TTraceOutcome::Removed)) << link.Reason;
    EXPECT_TRUE(FileExists(Root + L"\\neighbour\\keep.txt"));
    EXPECT_TRUE(RemoveFolderLinkOutcome(Root + L"\\tree\\sub").Is(TTraceOutcome::Refused));
    EXPECT_TRUE(FileExists(Root + L"\\tree\\sub"));
    EXPECT_TRUE(RemoveFolderLinkOutcome(Root + L"\\tree\\gone").Is(TTraceOutcome::Absent));
}

TEST_F(SectionOps, ShortcutTargetsAreReadThroughTheShell) {
    const std::wstring target = L"C:\\Program Files\\SearchEye SE\\SearchEye SE.exe";
    ASSERT_TRUE(MakeShortcut(Root + L"\\SearchEye SE.lnk", target));
    const TShortcutTarget read = ReadShortcutFile(Root + L"\\SearchEye SE.lnk");
    EXPECT_FALSE(read.Failure) << *read.Failure;
    ASSERT_FALSE(read.Targets.empty());
    EXPECT_TRUE(SamePathNoCase(read.Targets[0], target)) << read.Targets[0];

    // A shortcut written with a variable ("%SystemRoot%\\notepad.exe") is read
    // expanded on Windows; Wine's shell stores such a path as a relative one,
    // so it is not planted here.
    ASSERT_TRUE(WriteTextFile(Root + L"\\fake.lnk", "not a shortcut"));
    EXPECT_TRUE(ReadShortcutFile(Root + L"\\fake.lnk").Failure);
    EXPECT_TRUE(ReadShortcutFile(Root + L"\\missing.lnk").Failure);
}

std::string Utf8Of(const std::wstring& text) {
    std::string bytes(text.size() * 3, '\0');
    bytes.resize(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                         bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                                         nullptr)));
    return bytes;
}

constexpr wchar_t kTask[] = L"\\Purgex Test Task";
constexpr wchar_t kNeighbour[] = L"\\Purgex Test Task 2";
constexpr wchar_t kFolderTask[] = L"\\Purgex Test\\Daily";

void RemoveTestTasks() {
    for (const wchar_t* task : {kTask, kNeighbour, kFolderTask}) DeleteScheduledTask(task);
    DeleteScheduledTaskFolder(L"\\Purgex Test\\");
}

TEST(TaskScheduler, RegisteredFoundReadDeletedAndNeverRegisteredOverATask) {
    RemoveTestTasks();
    ASSERT_TRUE(MakeTask(kTask, L"C:\\Program Files\\SearchEye SE\\update.exe"));
    ASSERT_TRUE(MakeTask(kNeighbour, L"C:\\Program Files\\Other\\update.exe"));

    const TTaskLookup found = FindScheduledTasks(kTask);
    EXPECT_FALSE(found.Failure);
    ASSERT_EQ(found.Tasks.size(), 1u);
    EXPECT_EQ(found.Tasks[0].Path, kTask);
    std::wstring why;
    const std::optional<std::wstring> xml = ReadTaskDefinition(kTask, why);
    ASSERT_TRUE(xml) << why;
    EXPECT_NE(xml->find(L"<Task"), std::wstring::npos);
    // TASK_CREATE: what exists is never replaced.
    EXPECT_TRUE(RegisterTaskDefinition(kTask, *xml).Is(TTraceOutcome::Failed));

    EXPECT_TRUE(DeleteScheduledTask(kTask).Is(TTraceOutcome::Removed));
    EXPECT_FALSE(TaskExists(kTask));
    EXPECT_TRUE(TaskExists(kNeighbour));
    EXPECT_TRUE(DeleteScheduledTask(kTask).Is(TTraceOutcome::Absent));
    EXPECT_TRUE(FindScheduledTasks(L"\\No Such Task").Tasks.empty());
    EXPECT_FALSE(FindScheduledTasks(L"\\No Such Task").Failure);

    // Its definition registered again gives the task back.
    EXPECT_TRUE(RegisterTaskDefinition(kTask, *xml).Is(TTraceOutcome::Removed));
    EXPECT_TRUE(TaskExists(kTask));
    RemoveTestTasks();
    EXPECT_FALSE(TaskExists(kNeighbour));
}

TEST(TaskScheduler, AFolderOfTasksGoesOnlyOnceItIsEmpty) {
    RemoveTestTasks();
    ASSERT_TRUE(MakeTask(kFolderTask, L"C:\\Program Files\\SearchEye SE\\daily.exe"));  // makes its folder
    const TTaskLookup folder = FindScheduledTasks(L"\\Purgex Test\\");
    EXPECT_TRUE(folder.FolderExists);
    // Its task listed, or where the scheduler cannot list a folder's tasks
    // (Wine 8) a failure: never an empty folder that holds a task.
    EXPECT_TRUE(folder.Failure || (folder.Tasks.size() == 1 && folder.Tasks[0].Path == kFolderTask))
        << (folder.Failure ? Utf8Of(*folder.Failure) : std::to_string(folder.Tasks.size()));
    EXPECT_FALSE(FindScheduledTasks(L"\\No Such Folder\\").FolderExists);
    EXPECT_TRUE(DeleteScheduledTaskFolder(L"\\Purgex Test\\").Is(TTraceOutcome::Failed));
    EXPECT_TRUE(TaskExists(kFolderTask));
    EXPECT_TRUE(DeleteScheduledTask(kFolderTask).Is(TTraceOutcome::Removed));
    EXPECT_TRUE(DeleteScheduledTaskFolder(L"\\Purgex Test\\").Is(TTraceOutcome::Removed));
    EXPECT_FALSE(FindScheduledTasks(L"\\Purgex Test\\").FolderExists);
    EXPECT_TRUE(DeleteScheduledTaskFolder(L"\\").Is(TTraceOutcome::Refused));
}

// A task made through the 1.0 interface, as an installer for Windows XP makes it.
bool MakeVersion1Task(const std::wstring& name, const std::wstring& program) {
    TComScope com;
    TComPtr<ITaskScheduler> scheduler;
    TComPtr<ITask> task;
    TComPtr<IPersistFile> file;
    return com &&
           SUCCEEDED(ComFunctions().CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                                     IID_ITaskScheduler, scheduler.PutVoid())) &&
           SUCCEEDED(scheduler->NewWorkItem(name.c_str(), CLSID_CTask, IID_ITask,
                                            reinterpret_cast<IUnknown**>(task.Put()))) &&
           SUCCEEDED(task->SetApplicationName(program.c_str())) &&
           SUCCEEDED(task->QueryInterface(IID_IPersistFile, file.PutVoid())) && SUCCEEDED(file->Save(nullptr, TRUE));
}

TEST(TaskScheduler, Version1KnowsTasksByNameAloneAndHasNoFolders) {
    constexpr TTaskInterface v1 = TTaskInterface::Version1;
    for (const wchar_t* task : {L"\\Purgex Old Task", L"\\Purgex Old Task 2"}) DeleteScheduledTask(task, v1);
    ASSERT_TRUE(MakeVersion1Task(L"Purgex Old Task", L"C:\\Program Files\\SearchEye SE\\update.exe"));
    ASSERT_TRUE(MakeVersion1Task(L"Purgex Old Task 2", L"C:\\Program Files\\Other\\update.exe"));

    const TTaskLookup found = FindScheduledTasks(L"\\Purgex Old Task", v1);
    EXPECT_FALSE(found.Failure) << Utf8Of(found.Failure.value_or(L""));
    ASSERT_EQ(found.Tasks.size(), 1u);
    EXPECT_EQ(found.Tasks[0].Path, L"\\Purgex Old Task");
    EXPECT_EQ(found.Tasks[0].Programs, std::vector<std::wstring>{L"C:\\Program Files\\SearchEye SE\\update.exe"});
    EXPECT_TRUE(FindScheduledTasks(L"\\Folder\\Purgex Old Task", v1).Tasks.empty());
    EXPECT_FALSE(FindScheduledTasks(L"\\Folder\\", v1).FolderExists);

    EXPECT_TRUE(DeleteScheduledTask(L"\\Purgex Old Task", v1).Is(TTraceOutcome::Removed));
    EXPECT_TRUE(FindScheduledTasks(L"\\Purgex Old Task", v1).Tasks.empty());
    EXPECT_TRUE(DeleteScheduledTask(L"\\Purgex Old Task", v1).Is(TTraceOutcome::Absent));
    EXPECT_EQ(FindScheduledTasks(L"\\Purgex Old Task 2", v1).Tasks.size(), 1u);
    EXPECT_TRUE(DeleteScheduledTask(L"\\Purgex Old Task 2", v1).Is(TTraceOutcome::Removed));
}

}  // namespace
}  // namespace purgex::test
