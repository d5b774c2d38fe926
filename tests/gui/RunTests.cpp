// The removal run through the real window: the process step on real processes,
// the failure line, and what Start and a close do while the run waits for a
// tool (regsvr32 held inside the target library's unregistration).
#include <gtest/gtest.h>

#include <shlobj.h>

#include "app/ControlIds.h"
#include "common/ProcessOps.h"
#include "PurgexDriver.h"
#include "core/RemovalRun.h"
#include "TestProcesses.h"

namespace purgex::test {
namespace {

using Lines = std::vector<std::wstring>;

const Lines kTenLines = {
    kRunStartMessage,           kStepMessageProcesses,        kStepMessageBrowserHelperObjects,
    kStepMessageStartupEntries, kStepMessageUninstallEntries, kStepMessageRegistryKeys,
    kStepMessageFiles,          kStepMessageFolders,          kStepMessageRegistryRecovery,
    kRunCompleteMessage,
};

bool RunHasEnded(const Lines& lines) {
    return lines.size() > 1 && (lines.back() == kRunCompleteMessage || lines.back().starts_with(kRunFailedMessage));
}

// Presses Start and waits for the run's last line; the log's lines.
Lines PressStartAndWait(TPurgexProcess& purgex) {
    HWND log = purgex.Control(idMmStatus);
    Click(purgex.Control(idBtnStart));
    WaitUntil([&] { return RunHasEnded(LogLines(log)); }, 60 * 1000);
    return LogLines(log);
}

TEST(Run, ProcessStepEndsEveryCopyAndTheOnesAWatchdogStartsAgain) {
    // The built-in recipe names "searcheye se.exe" and then "searcheye se.dll".
    const std::wstring folder = ScratchFolder(L"purgex-run-processes");
    const std::wstring guarded = ScratchFolder(L"purgex-run-processes-guarded");
    TSleeper first(folder, L"SearchEye SE.exe"), second(folder, L"SearchEye SE.exe");
    TSleeper other(folder, L"Other Sleeper.exe");
    // A watchdog that is not the target's by its name starts the target's
    // program again twice: the third copy is the last.
    TWatchdog watchdog(guarded, L"PxGuard.exe", L"SearchEye SE.exe", 2);
    ASSERT_TRUE(first.Started() && second.Started() && other.Started() && watchdog.Started());
    ASSERT_TRUE(WaitUntil([] { return ProcessesNamed(L"SearchEye SE.exe").size() == 3; }, 5000));

    TPurgexProcess purgex;
    ASSERT_TRUE(purgex.WaitForMainWindow());
    EXPECT_EQ(PressStartAndWait(purgex), kTenLines);
    EXPECT_TRUE(first.Ended() && second.Ended());
    EXPECT_TRUE(ProcessesNamed(L"SearchEye SE.exe").empty());
    EXPECT_TRUE(other.Running());
    EXPECT_TRUE(watchdog.Running());
}

TEST(Run, ProcessValuesAreMatchedAsWrittenUpToTheFirstEmptyOne) {
    const std::wstring folder = ScratchFolder(L"purgex-run-process-walk");
    TSleeper one(folder, L"PxWalk One.exe"), placeholder(folder, L"a %TEMP% PxWalk.exe");
    TSleeper three(folder, L"PxWalk Three.exe");
    ASSERT_TRUE(one.Started() && placeholder.Started() && three.Started());

    TPurgexProcess purgex(VariantPath(L"PurgexProcessWalk"));
    ASSERT_TRUE(purgex.WaitForMainWindow());
    EXPECT_EQ(PressStartAndWait(purgex), kTenLines);
    EXPECT_TRUE(one.Ended());
    EXPECT_TRUE(placeholder.Ended());
    EXPECT_TRUE(three.Running());  // after the empty value
}

TEST(Run, WithoutARecipeTheRunEndsWithTheFailureLine) {
    const std::wstring missing = L"C:\\purgex-no-such-folder";
    TPurgexProcess purgex(PurgexPath(), {L"TMP=" + missing, L"TEMP=" + missing});
    HWND box = purgex.WaitForMessageBox();
    ASSERT_TRUE(box);
    PressOk(box);
    ASSERT_TRUE(purgex.WaitForMainWindow());
    EXPECT_EQ(PressStartAndWait(purgex), (Lines{kRunStartMessage, kStepMessageProcesses,
                                                std::wstring(kRunFailedMessage) + L"No removal recipe is open"}));
    Click(purgex.Control(idBtnClose));
    EXPECT_TRUE(purgex.WaitForExit());
}

// The target's library where the built-in recipe looks for it, whose
// unregistration waits inside regsvr32 until the test lets it go on.
class HeldTool : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t programFiles[MAX_PATH] = {};
        ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, programFiles)));
        Folder = std::wstring(programFiles) + L"\\SearchEye SE";
        CreateDirectoryW(Folder.c_str(), nullptr);
        ASSERT_TRUE(CopyFileW(FixturePath(L"searcheye se.dll").c_str(), (Folder + L"\\searcheye se.dll").c_str(),
                              FALSE));
        Hold.Reset(CreateEventW(nullptr, TRUE, FALSE, kHoldName));
        Entered.Reset(CreateEventW(nullptr, TRUE, FALSE, (std::wstring(kHoldName) + L".entered").c_str()));
        ASSERT_TRUE(Hold && Entered);
    }
    void TearDown() override {
        SetEvent(Hold.Get());
        WaitUntil([] { return FindProcessId(L"regsvr32.exe") == -1; }, 10000);
        DeleteFileW((Folder + L"\\searcheye se.dll").c_str());
        RemoveDirectoryW(Folder.c_str());
    }

    // Starts Purgex, presses Start and waits until the run waits for the tool.
    bool StartAndWaitForTheTool(TPurgexProcess& purgex) {
        if (!purgex.WaitForMainWindow()) return false;
        Click(purgex.Control(idBtnStart));
        return WaitForSingleObject(Entered.Get(), 30000) == WAIT_OBJECT_0;
    }

    static constexpr wchar_t kHoldName[] = L"PurgexRunTestsHold";
    std::vector<std::wstring> Environment() const { return {std::wstring(L"PURGEX_COM_HOLD=") + kHoldName}; }
    std::wstring Folder;
    TUniqueKernelHandle Hold, Entered;
};

const Lines kLinesDuringTheWait = {kRunStartMessage, kStepMessageProcesses, kStepMessageBrowserHelperObjects};

TEST_F(HeldTool, StartDuringTheWaitStartsNoSecondRun) {
    TPurgexProcess purgex(PurgexPath(), Environment());
    ASSERT_TRUE(StartAndWaitForTheTool(purgex));
    HWND log = purgex.Control(idMmStatus);
    // The window answers during the wait, and a press of Start is handled
    // (the sent click returns once the handler has run) but starts nothing.
    for (int press = 0; press < 2; ++press) {
        DWORD_PTR result = 0;
        ASSERT_TRUE(SendMessageTimeoutW(purgex.Control(idBtnStart), BM_CLICK, 0, 0, SMTO_NORMAL, 10000, &result));
        EXPECT_EQ(LogLines(log), kLinesDuringTheWait);
    }
    EXPECT_NE(FindProcessId(L"regsvr32.exe"), -1);

    SetEvent(Hold.Get());
    ASSERT_TRUE(WaitUntil([&] { return RunHasEnded(LogLines(log)); }, 30000));
    EXPECT_EQ(LogLines(log), kTenLines);
    // Once the run has returned, Start runs again (the file step has taken the
    // library away meanwhile, so nothing waits this time).
    EXPECT_EQ(PressStartAndWait(purgex), kTenLines);
}

TEST_F(HeldTool, CloseDuringTheWaitEndsTheRunAndThenTheWindow) {
    const std::wstring runKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    const std::wstring workingCopy = TempFolder() + L"win.dat";
    for (const char* how : {"title bar", "exit button"}) {
        SCOPED_TRACE(how);
        // The startup step, which comes after the tool's, would delete it.
        TUniqueKey run;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, runKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  run.Put(), nullptr),
                  ERROR_SUCCESS);
        const wchar_t data[] = L"C:\\x.exe";
        ASSERT_EQ(RegSetValueExW(run.Get(), L"SearchEye SE", 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                                 sizeof data),
                  ERROR_SUCCESS);
        ResetEvent(Entered.Get());

        TPurgexProcess purgex(PurgexPath(), Environment());
        ASSERT_TRUE(StartAndWaitForTheTool(purgex));
        if (std::string_view(how) == "title bar")
            PostMessageW(purgex.WaitForMainWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
        else
            Click(purgex.Control(idBtnClose));

        // The program ends while the tool is still held, without a crash.
        ASSERT_TRUE(purgex.WaitForExit());
        DWORD exitCode = 1;
        GetExitCodeProcess(purgex.Handle(), &exitCode);
        EXPECT_EQ(exitCode, 0u);
        EXPECT_NE(FindProcessId(L"regsvr32.exe"), -1);
        EXPECT_FALSE(FileExists(workingCopy));
        // No step after the one that waited has started.
        EXPECT_EQ(RegQueryValueExW(run.Get(), L"SearchEye SE", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
        RegDeleteValueW(run.Get(), L"SearchEye SE");

        SetEvent(Hold.Get());
        EXPECT_TRUE(WaitUntil([] { return FindProcessId(L"regsvr32.exe") == -1; }, 10000));
        ResetEvent(Hold.Get());
    }
}

}  // namespace
}  // namespace purgex::test
