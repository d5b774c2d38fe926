// Drives the real Purgex.exe from a Windows test program: starts it, finds its
// windows and controls, reads their texts, presses buttons, answers boxes.
#pragma once

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "TestProcess.h"  // StartProcess, RunToExit, WipeFolder
#include "common/UniqueHandle.h"

namespace purgex::test {

// "/a/b c" → "Z:\a\b c": Wine maps the Unix root to drive Z.
std::wstring FromUnixPath(std::string_view unixPath);
// A Unix path handed over in the environment, as a Windows path; empty if unset.
std::wstring PathFromEnvironment(const char* name);
// The program under test (PURGEX_EXE), or a variant built with another recipe
// (PURGEX_VARIANTS_DIR\name.exe).
std::wstring PurgexPath();
std::wstring VariantPath(const std::wstring& name);

// The temporary folder, as Purgex sees it when started from this process.
std::wstring TempFolder();
// A file's bytes, read alongside whoever holds it open; nothing if it cannot be read.
bool ReadFileBytes(const std::wstring& path, std::string& bytes);
bool FileExists(const std::wstring& path);

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = 10000);

// Runs a fixture program (PURGEX_FIXTURES_DIR\name) to its end: its exit code,
// or -1 if it did not start or did not end within two minutes.
int RunFixture(const std::wstring& name, const std::wstring& arguments = L"");

std::wstring WindowText(HWND window);
// The lines of a multi-line edit, the empty piece after its last line end left out.
std::vector<std::wstring> LogLines(HWND memo);
// A control of `window` or of one of its descendants, by identifier; null if none.
HWND FindControl(HWND window, int id);
// Presses a button without waiting for its handler, which may show a box.
void Click(HWND button);
// Real key input (SendInput) to whichever window has the keyboard: `key`
// pressed and released while each of `held` (VK_SHIFT, VK_CONTROL) is held.
void PressKey(WORD key, std::initializer_list<WORD> held = {});
// The window that has the keyboard focus in `window`'s thread; null if none.
HWND FocusedWindow(HWND window);
// Waits until `window`'s thread has handled what was sent, posted and input to
// it so far, when that is fewer than `queued` messages: the thread takes a sent
// message at its next look for one, after dispatching the message its previous
// look found, so each round trip in a row sees one more queued message through.
// A thread held by the system (Wine's X11 driver, as a window is shown or
// hidden) answers once it is free again.
inline constexpr int kSettleQueued = 64;  // more than any test queues at once: five letters are fifteen
void Settle(HWND window, int queued = kSettleQueued);

class TPurgexProcess {
public:
    // `environment`: NAME=VALUE texts that replace or add to this process's own.
    explicit TPurgexProcess(const std::wstring& exePath = PurgexPath(),
                            const std::vector<std::wstring>& environment = {});
    ~TPurgexProcess();
    TPurgexProcess(const TPurgexProcess&) = delete;
    TPurgexProcess& operator=(const TPurgexProcess&) = delete;

    bool Started() const { return static_cast<bool>(Process); }
    DWORD Id() const { return ProcessId; }
    HANDLE Handle() const { return Process.Get(); }

    // The main window once it is shown; null if it does not show in time.
    HWND WaitForMainWindow(DWORD timeoutMs = 15000);
    // A control of the main window (or one of its panels), by identifier.
    HWND Control(int id);
    // A message box of the process; null if none shows in time.
    HWND WaitForMessageBox(DWORD timeoutMs = 10000);
    bool WaitForExit(DWORD timeoutMs = 15000);

private:
    TUniqueKernelHandle Process;
    DWORD ProcessId = 0;
    HWND MainWindow = nullptr;
};

// Top-level windows of a process with the given class (all when null).
std::vector<HWND> TopLevelWindows(DWORD processId, const wchar_t* className);
// A message box's text and its OK button.
std::wstring MessageBoxText(HWND box);
void PressOk(HWND box);

}  // namespace purgex::test
