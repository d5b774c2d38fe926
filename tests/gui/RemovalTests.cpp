// The whole removal, pressed in the real window: with the built-in recipe on a
// prefix where SearchEye SE was installed, and with recipes that show how the
// steps walk their sections.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "../fixtures/removal/SearchEyeTraces.h"
#include "app/ControlIds.h"
#include "PurgexDriver.h"
#include "SectionTraces.h"

namespace purgex::test {
namespace {

using Lines = std::vector<std::wstring>;

// The whole log of a run, in step order. Tests compare it as a vector, so a missing, extra or
// swapped line fails. Two places depend on its end: PressStartAndWait takes the last entry as the
// sign of completion, and the SectionSteps test inserts its lines before the last two.
const Lines kTenLines = {
    L"프로그램 제거를 시작합니다.",
    L"실행중인 프로세스를 종료합니다.",
    L"BHO 등록정보를 제거합니다.",
    L"시작 프로그램 정보를 제거합니다.",
    L"제어판 프로그램 추가/삭제에서 설치정보를 제거합니다.",
    L"레지스트리 정보를 제거합니다.",
    L"파일을 제거합니다.",
    L"폴더를 제거합니다.",
    L"레지스트리 정보를 복구합니다.",
    L"프로그램 제거가 완료되었습니다.",
};
// Matched with starts_with only, so whatever text follows the colon does not matter.
constexpr wchar_t kRunFailedPrefix[] = L"프로그램 제거를 완료하지 못했습니다: ";


// Presses Start and waits for the run's last line; the log's lines.
Lines PressStartAndWait(TPurgexProcess& purgex) {
    // Without the log control the result is an empty list, which fails the caller's comparison at
    // once instead of after the full wait.
    HWND log = purgex.Control(idMmStatus);
    if (!log) return {};
    Click(purgex.Control(idBtnStart));
    // The result of the wait is not looked at: after two minutes without a last line, the log is
    // returned as it stands and the caller's comparison shows how far the run came.
    WaitUntil(
        [&] {
            Lines lines = LogLines(log);
            // The size check comes first because back() on an empty list is undefined; it also
            // keeps a lone line from ending the wait.
            return lines.size() > 1 && (lines.back() == kTenLines.back() || lines.back().starts_with(kRunFailedPrefix));
        },
        120 * 1000);
    return LogLines(log);
}

// True if one line has `event` as its whole first field, up to the tab, and holds `part` anywhere.
// The match starts at the line's beginning, so "register" does not find a line that begins with
// "unregister". An empty `part` is found in every line, which leaves only the event to decide.
bool HasLineWith(const std::string& text, const std::string& event, const std::string& part) {
    size_t start = 0;
    while (start < text.size()) {
        // A last line without a newline is still examined, through the npos branch; after a
        // closing newline, start equals the size and the loop ends.
        size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.starts_with(event + "\t") && line.find(part) != std::string::npos) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

std::wstring Describe(const TRegistryTrace& trace) { return trace.Key + L" [" + trace.Value + L"]"; }

class SearchEyeRemoval : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no removal is pressed on a
    // half-planted prefix; TearDown still runs and wipes.
    void SetUp() override { ASSERT_EQ(RunFixture(L"InstallSearchEye.exe"), 0); }
    void TearDown() override { EXPECT_EQ(RunFixture(L"InstallSearchEye.exe", L"/wipe"), 0); }
};

// Checks the planted traces, presses Start, then goes through the same lists again expecting them
// gone, and through the neighbours expecting them whole. Start is pressed twice in one window and
// the log must equal the ten lines both times, so a second run may not append to the first one's
// log.
TEST_F(SearchEyeRemoval, StartRemovesEveryTraceAndLeavesTheNeighbours) {
    const TSearchEyeTraces t = SearchEyeTraces();
    // What the installer planted, checked here so that "gone" below means
    // something.
    for (const auto& list : {t.Keys, t.Values, t.DllKeys})
        for (const TRegistryTrace& trace : list) ASSERT_TRUE(RegistryTraceExists(trace)) << Describe(trace);
    // A key with a subkey below it cannot go by a plain key deletion, so the removal has to take
    // the whole tree.
    for (const TRegistryTrace& trace : t.Keys) ASSERT_TRUE(RegistryTraceExists({trace.Root, DeepSubkey(trace.Key), L""}));
    for (const std::wstring& file : t.Files) ASSERT_TRUE(FileExists(file)) << file;
    ASSERT_NE(GetFileAttributesW((t.Folder + L"\\update.sys").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);

    // Deleted before the start, so that an unregister event from an earlier run cannot satisfy the
    // check below.
    const std::wstring comLog = TempFolder() + L"purgex-removal-com.log";
    DeleteFileW(comLog.c_str());
    TPurgexProcess purgex(PurgexPath(), {L"PURGEX_COM_LOG=" + comLog});
    ASSERT_TRUE(purgex.WaitForMainWindow());
    EXPECT_EQ(PressStartAndWait(purgex), kTenLines);

    for (const auto& list : {t.Keys, t.Values, t.DllKeys})
        for (const TRegistryTrace& trace : list) EXPECT_FALSE(RegistryTraceExists(trace)) << Describe(trace);
    for (const std::wstring& file : t.Files) EXPECT_FALSE(FileExists(file)) << file;
    EXPECT_FALSE(FileExists(t.Folder));
    // The class key is in no section of the recipe: only the library's own
    // unregistration, run by regsvr32 in unregister mode, takes it away.
    std::string events;
    ASSERT_TRUE(ReadFileBytes(comLog, events));
    EXPECT_TRUE(HasLineWith(events, "unregister", "regsvr32")) << events;
    // The empty part makes this fail on any "register" event at all, whichever process it names.
    EXPECT_FALSE(HasLineWith(events, "register", "")) << events;

    for (const auto& list : {t.NeighbourKeys, t.NeighbourValues})
        for (const TRegistryTrace& trace : list) EXPECT_TRUE(RegistryTraceExists(trace)) << Describe(trace);
    // The subkeys are checked as well, since a neighbour could lose its content and still exist.
    for (const TRegistryTrace& trace : t.NeighbourKeys)
        EXPECT_TRUE(RegistryTraceExists({trace.Root, DeepSubkey(trace.Key), L""})) << Describe(trace);
    for (const std::wstring& file : t.NeighbourFiles) EXPECT_TRUE(FileExists(file)) << file;

    // A second press finds nothing left and writes the same lines again.
    EXPECT_EQ(PressStartAndWait(purgex), kTenLines);
    for (const TRegistryTrace& trace : t.NeighbourValues) EXPECT_TRUE(RegistryTraceExists(trace)) << Describe(trace);
    DeleteFileW(comLog.c_str());
}

// Scratch keys and folders of the walk variants.
const std::wstring kWalkKey = L"Software\\PurgexWalk";
const std::wstring kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// The registry does not expand placeholders, so the key's name really holds "%TEMP%". A removal
// that expanded the name would look for another key and leave this one.
const std::wstring kWalkUninstall = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\PurgexWalk %TEMP%";

// Without a third field a key means the 32-bit view. The view matters under HKLM\Software, where
// each view has its own tree; a check of the 64-bit one must say so.
struct TKey {
    HKEY Root;
    std::wstring Path;
    REGSAM View = KEY_WOW64_32KEY;
};

bool KeyExists(const TKey& key) {
    TUniqueKey handle;
    return RegOpenKeyExW(key.Root, key.Path.c_str(), 0, KEY_READ | key.View, handle.Put()) == ERROR_SUCCESS;
}
// Missing parent keys are made too, so one call plants a whole path. A failed assertion leaves
// only this helper: the test goes on, marked as failed.
void MakeKey(const TKey& key) {
    TUniqueKey handle;
    ASSERT_EQ(RegCreateKeyExW(key.Root, key.Path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | key.View, nullptr,
                              handle.Put(), nullptr),
              ERROR_SUCCESS);
}
// The first call takes no view and works in the process's own. For the named view the key is
// opened, emptied through its handle, closed, and then deleted, because RegDeleteKeyExW refuses a
// key that still has subkeys. A key that is not there is passed over.
void WipeKey(const TKey& key) {
    RegDeleteTreeW(key.Root, key.Path.c_str());
    TUniqueKey handle;
    if (RegOpenKeyExW(key.Root, key.Path.c_str(), 0, KEY_ALL_ACCESS | key.View, handle.Put()) == ERROR_SUCCESS) {
        RegDeleteTreeW(handle.Get(), nullptr);
        handle.Reset();
        RegDeleteKeyExW(key.Root, key.Path.c_str(), key.View, 0);
    }
}
std::wstring ReadString(const TKey& key, const std::wstring& name) {
    TUniqueKey handle;
    wchar_t data[256] = {};
    // Keeps the last character of the zeroed buffer out of reach, so data stored without a NUL
    // still ends. That leaves room for 255 characters; a longer value fails the query and reads as
    // "(none)", like a missing one.
    DWORD size = sizeof data - sizeof(wchar_t);
    if (RegOpenKeyExW(key.Root, key.Path.c_str(), 0, KEY_READ | key.View, handle.Put()) != ERROR_SUCCESS ||
        RegQueryValueExW(handle.Get(), name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size) !=
            ERROR_SUCCESS)
        return L"(none)";
    return data;
}
void SetRunValue(HKEY root, const std::wstring& name) {
    TUniqueKey handle;
    ASSERT_EQ(RegCreateKeyExW(root, kRunKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, handle.Put(), nullptr),
              ERROR_SUCCESS);
    const wchar_t data[] = L"C:\\x.exe";
    // sizeof counts the closing NUL, which REG_SZ data should include: 8 characters and the NUL
    // make 18 bytes.
    ASSERT_EQ(RegSetValueExW(handle.Get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data), sizeof data),
              ERROR_SUCCESS);
}
void DeleteRunValue(HKEY root, const std::wstring& name) {
    TUniqueKey handle;
    if (RegOpenKeyExW(root, kRunKey.c_str(), 0, KEY_SET_VALUE, handle.Put()) == ERROR_SUCCESS)
        RegDeleteValueW(handle.Get(), name.c_str());
}

void MakeFile(const std::wstring& path) {
    // CREATE_NEW fails on a file that already exists, so a leftover shows up here instead of
    // passing as freshly planted.
    TUniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(file) << path;
}

class StepWalks : public ::testing::Test {
protected:
    // Wiped before as well as after, so that what an interrupted run left behind cannot decide a
    // check.
    void SetUp() override { Wipe(); }
    void TearDown() override { Wipe(); }
    void Wipe() {
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            for (const wchar_t* name : {L"PurgexWalk First", L"PurgexWalk Ends", L"PurgexWalk Later"})
                DeleteRunValue(root, name);
            WipeKey({root, kWalkUninstall});
            // Both views, because the recovery step writes to the 64-bit one while the planted
            // keys lie in the 32-bit one.
            for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) WipeKey({root, kWalkKey, view});
        }
        WipeFolder(Walk);
        // A wipe that did not work would spoil the later checks; called from SetUp, a fatal
        // failure here stops the test before its body.
        ASSERT_FALSE(FileExists(Walk));
        ASSERT_FALSE(KeyExists({HKEY_LOCAL_MACHINE, kWalkKey, KEY_WOW64_64KEY}));
    }
    const std::wstring Walk = TempFolder() + L"purgex-walk";
};

TEST_F(StepWalks, EachSectionIsWalkedToItsFirstEmptyValue) {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        for (const wchar_t* name : {L"PurgexWalk First", L"PurgexWalk Ends", L"PurgexWalk Later"}) SetRunValue(root, name);
    MakeKey({HKEY_CURRENT_USER, kWalkUninstall + L"\\sub"});
    MakeKey({HKEY_CURRENT_USER, kWalkKey + L"\\Keys\\AfterEnd"});
    // The "deep" subkey makes the key to be removed non-empty. A\B\B ends in the same name under
    // another parent, so it would be lost if the name were joined to the wrong key.
    MakeKey({HKEY_LOCAL_MACHINE, kWalkKey + L"\\A\\B\\C\\B\\deep"});
    MakeKey({HKEY_LOCAL_MACHINE, kWalkKey + L"\\A\\B\\B"});
    ASSERT_TRUE(CreateDirectoryW(Walk.c_str(), nullptr));
    // Parents come before their children, since CreateDirectoryW makes one level only. "parent"
    // and "later" are built alike; only the recipe's order tells them apart.
    for (const wchar_t* folder : {L"one", L"two", L"parent", L"parent\\child", L"later", L"later\\child"})
        ASSERT_TRUE(CreateDirectoryW((Walk + L"\\" + folder).c_str(), nullptr));
    for (const wchar_t* file : {L"one\\a.txt", L"one\\b.txt", L"two\\c.txt"}) MakeFile(Walk + L"\\" + file);

    TPurgexProcess purgex(VariantPath(L"PurgexStepWalks"));
    ASSERT_TRUE(purgex.WaitForMainWindow());
    EXPECT_EQ(PressStartAndWait(purgex), kTenLines);

    // Startup entries: the walk ends at the empty value.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        TKey run{root, kRunKey};
        EXPECT_EQ(ReadString(run, L"PurgexWalk First"), L"(none)");
        EXPECT_EQ(ReadString(run, L"PurgexWalk Ends"), L"C:\\x.exe");
        EXPECT_EQ(ReadString(run, L"PurgexWalk Later"), L"C:\\x.exe");
    }
    // The uninstall entry's name is used as written, placeholder and all.
    EXPECT_FALSE(KeyExists({HKEY_CURRENT_USER, kWalkUninstall}));
    // Registry keys: the user's walk ended at once, the machine's still ran,
    // and A\B\C with B named A\B\C\B.
    EXPECT_TRUE(KeyExists({HKEY_CURRENT_USER, kWalkKey + L"\\Keys\\AfterEnd"}));
    EXPECT_FALSE(KeyExists({HKEY_LOCAL_MACHINE, kWalkKey + L"\\A\\B\\C\\B"}));
    EXPECT_TRUE(KeyExists({HKEY_LOCAL_MACHINE, kWalkKey + L"\\A\\B\\C"}));
    EXPECT_TRUE(KeyExists({HKEY_LOCAL_MACHINE, kWalkKey + L"\\A\\B\\B"}));
    // Files before folders; the file walk ended at its empty value; a parent
    // listed before its sub-folder stays, one listed after goes.
    EXPECT_FALSE(FileExists(Walk + L"\\one"));
    EXPECT_TRUE(FileExists(Walk + L"\\two\\c.txt"));
    // FileExists answers for folders too. The child is gone and the parent still stands, because a
    // folder is not removed while it holds something.
    EXPECT_TRUE(FileExists(Walk + L"\\parent"));
    EXPECT_FALSE(FileExists(Walk + L"\\parent\\child"));
    EXPECT_FALSE(FileExists(Walk + L"\\later"));
    // Recovery: the 64-bit view for the machine; a value of one field is passed
    // over and the walk goes on.
    EXPECT_EQ(ReadString({HKEY_LOCAL_MACHINE, kWalkKey + L"\\Recovery", KEY_WOW64_64KEY}, L"Start Page"), L"about:blank");
    // Shows that the value went to the 64-bit view alone, not to both.
    EXPECT_FALSE(KeyExists({HKEY_LOCAL_MACHINE, kWalkKey + L"\\Recovery", KEY_WOW64_32KEY}));
    EXPECT_EQ(ReadString({HKEY_CURRENT_USER, kWalkKey + L"\\Recovery"}, L"검색 페이지"), L"about:search");
}

TEST_F(StepWalks, RecoveryValueThatCannotBeWrittenEndsTheRun) {
    TPurgexProcess purgex(VariantPath(L"PurgexRecoveryFails"));
    ASSERT_TRUE(purgex.WaitForMainWindow());
    Lines lines = PressStartAndWait(purgex);
    // Fatal, because the iterator arithmetic and back() below need a log that is not empty. The
    // failure line takes the place of the completion line, so the count stays at ten.
    ASSERT_EQ(lines.size(), kTenLines.size());
    EXPECT_EQ(Lines(lines.begin(), lines.end() - 1), Lines(kTenLines.begin(), kTenLines.end() - 1));
    EXPECT_TRUE(lines.back().starts_with(kRunFailedPrefix)) << lines.back();
    // What was written before the failing value stays, with no rollback, and what comes after it
    // is not tried.
    EXPECT_EQ(ReadString({HKEY_CURRENT_USER, kWalkKey + L"\\Before"}, L"Name"), L"before");
    EXPECT_FALSE(KeyExists({HKEY_CURRENT_USER, kWalkKey + L"\\After"}));
}

// A recipe with a folder tree, a task and a shortcut: the window's log has the
// three steps' lines after the folders and before the recovery, and each step
// removes what it names and leaves the neighbour of a similar name.
class SectionSteps : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t desktop[MAX_PATH] = {};
        // Must come before Wipe, which builds the shortcuts' paths from Desktop.
        ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, desktop, CSIDL_DESKTOPDIRECTORY, TRUE));
        Desktop = desktop;
        Wipe();
    }
    void TearDown() override { Wipe(); }
    void Wipe() {
        WipeFolder(Root);
        // Includes the neighbours that a run is meant to leave, as nothing else would remove them.
        // Results are ignored, since any of these may be absent.
        DeleteFileW((Desktop + L"\\Purgex Sections.lnk").c_str());
        DeleteFileW((Desktop + L"\\Purgex Sections Other.lnk").c_str());
        DeleteScheduledTask(L"\\Purgex Sections Update");
        DeleteScheduledTask(L"\\Purgex Sections Updater");
    }
    const std::wstring Root = TempFolder() + L"purgex-sections";
    std::wstring Desktop;
};

TEST_F(SectionSteps, EachStepSaysItsLineInTheRunsOrderAndRemovesWhatItNames) {
    const std::wstring tree = Root + L"\\tree";
    // "tree2" begins with the name of the tree to be removed, so a comparison by prefix alone
    // would take it too. The same trap is set with "Update" and "Updater" among the tasks.
    for (const std::wstring& folder : {Root, tree, tree + L"\\x7q", tree + L"\\x7q\\k2", Root + L"\\tree2"})
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    MakeFile(tree + L"\\x7q\\k2\\a.dat");
    MakeFile(Root + L"\\tree2\\keep.dat");
    ASSERT_TRUE(MakeTask(L"\\Purgex Sections Update", tree + L"\\se.exe"));
    ASSERT_TRUE(MakeTask(L"\\Purgex Sections Updater", Root + L"\\tree2\\other.exe"));
    ASSERT_TRUE(MakeShortcut(Desktop + L"\\Purgex Sections.lnk", tree + L"\\se.exe"));
    ASSERT_TRUE(MakeShortcut(Desktop + L"\\Purgex Sections Other.lnk", Root + L"\\tree2\\other.exe"));

    TPurgexProcess purgex(VariantPath(L"PurgexSections"));
    ASSERT_TRUE(purgex.WaitForMainWindow());
    Lines expected = kTenLines;
    // Two before the end is the place of the recovery line: the new lines become the ninth to
    // eleventh of thirteen. The completion line stays last, so PressStartAndWait still recognises
    // the end.
    expected.insert(expected.end() - 2,
                    {L"폴더 트리를 제거합니다.", L"예약된 작업을 제거합니다.", L"바로가기를 제거합니다."});
    EXPECT_EQ(PressStartAndWait(purgex), expected);

    EXPECT_FALSE(FileExists(tree));
    // The file is checked rather than its folder, which proves that the content survived as well.
    EXPECT_TRUE(FileExists(Root + L"\\tree2\\keep.dat"));
    EXPECT_FALSE(TaskExists(L"\\Purgex Sections Update"));
    EXPECT_TRUE(TaskExists(L"\\Purgex Sections Updater"));
    EXPECT_FALSE(FileExists(Desktop + L"\\Purgex Sections.lnk"));
    EXPECT_TRUE(FileExists(Desktop + L"\\Purgex Sections Other.lnk"));
}

}  // namespace
}  // namespace purgex::test
