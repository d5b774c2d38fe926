// Purgex's start-up and memory: the time from process start to the main window
// shown with its information labels filled and then painted, the peak working
// set then and after a whole removal run (Start pressed, the completion line
// written), and the same start-up time for two references: a program that only
// shows a window with a label, as the system's share, and one that makes
// Purgex's own window and controls and does nothing else.
//
// A window counts as painted once it is visible, its labels show their text and
// neither it nor any of its visible controls has anything left to paint: the
// labels are filled while the window is being shown, before its first paint.
//
// Output: tab-separated lines
//   startup  program  run  ms_to_painted  peak_kb_shown  peak_kb_after_run  run_ms  ms_to_filled
//   size     Purgex.exe  bytes
//   affinity  MASK      the processors of this process, and of Purgex.exe once
// A field that could not be measured is "-".
#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <string>

#include "app/ControlIds.h"
#include "PurgexDriver.h"
#include "core/RemovalRun.h"

namespace {

using namespace purgex;
using namespace purgex::test;

constexpr int kRuns = 7;
constexpr DWORD kTimeoutMs = 60000;

double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 / static_cast<double>(frequency);
}

LARGE_INTEGER Now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now;
}

// Polls every millisecond: the driver's own waits poll every 20, too coarse here.
template <typename TCondition>
bool PollUntil(TCondition&& condition, DWORD timeoutMs = kTimeoutMs) {
    DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(1);
    }
    return true;
}

// The visible top-level window of the class whose children `ids` all show text.
HWND FilledWindow(DWORD processId, const wchar_t* className, std::initializer_list<int> ids) {
    for (HWND window : TopLevelWindows(processId, className)) {
        if (!IsWindowVisible(window)) continue;
        bool filled = true;
        for (int id : ids) {
            HWND child = FindControl(window, id);
            filled = filled && child && GetWindowTextLengthW(child) > 0;
        }
        if (filled) return window;
    }
    return nullptr;
}

BOOL CALLBACK FindUnpaintedChild(HWND child, LPARAM unpainted) {
    if (IsWindowVisible(child) && GetUpdateRect(child, nullptr, FALSE)) {
        *reinterpret_cast<bool*>(unpainted) = true;
        return FALSE;
    }
    return TRUE;
}

// Nothing of the window or its visible controls waits to be painted.
bool Painted(HWND window) {
    if (GetUpdateRect(window, nullptr, FALSE)) return false;
    bool unpainted = false;
    EnumChildWindows(window, FindUnpaintedChild, reinterpret_cast<LPARAM>(&unpainted));
    return !unpainted;
}

// The filled window, the time it was first seen filled and the time it was
// first seen painted after that.
struct TShown {
    HWND Window = nullptr;
    std::string FilledMs = "-";
    std::string PaintedMs = "-";
};

std::string Kilobytes(HANDLE process) {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(process, &counters, sizeof counters)) return "-";
    return std::to_string(counters.PeakWorkingSetSize / 1024);
}

std::string Fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// The processors `process` may run on: the benchmark pins them all to one.
void ReportAffinity(HANDLE process) {
    DWORD_PTR mask = 0, system = 0;
    if (GetProcessAffinityMask(process, &mask, &system))
        std::printf("affinity\t0x%llx\n", static_cast<unsigned long long>(mask));
}

template <typename TFind>
TShown WaitUntilPainted(const LARGE_INTEGER& start, TFind&& findFilled) {
    TShown shown;
    if (!PollUntil([&] { return (shown.Window = findFilled()) != nullptr; })) return shown;
    shown.FilledMs = Fixed(Milliseconds(start, Now()));
    if (PollUntil([&] { return Painted(shown.Window); })) shown.PaintedMs = Fixed(Milliseconds(start, Now()));
    return shown;
}

void Report(const char* program, int run, const TShown& shown, const std::string& shownKb,
            const std::string& afterRunKb, const std::string& runMs) {
    std::printf("startup\t%s\t%d\t%s\t%s\t%s\t%s\t%s\n", program, run, shown.PaintedMs.c_str(), shownKb.c_str(),
                afterRunKb.c_str(), runMs.c_str(), shown.FilledMs.c_str());
    std::fflush(stdout);
}

void MeasurePurgex(int run) {
    LARGE_INTEGER start = Now();
    TPurgexProcess purgex;
    if (!purgex.Started()) {
        Report("Purgex.exe", run, {}, "-", "-", "-");
        return;
    }
    const TShown shown =
        WaitUntilPainted(start, [&] { return FilledWindow(purgex.Id(), kMainWindowClass, {idLblCategory, idLblName}); });
    if (shown.PaintedMs == "-") {
        Report("Purgex.exe", run, shown, "-", "-", "-");
        return;
    }
    const std::string shownKb = Kilobytes(purgex.Handle());
    if (run == 1) ReportAffinity(purgex.Handle());

    // A whole run: Start, then the completion line as the log's last line.
    std::string afterRunKb = "-";
    std::string runMs = "-";
    HWND log = FindControl(shown.Window, idMmStatus);
    LARGE_INTEGER pressed = Now();
    Click(FindControl(shown.Window, idBtnStart));
    if (log && PollUntil([&] {
            std::vector<std::wstring> lines = LogLines(log);
            return !lines.empty() && lines.back() == kRunCompleteMessage;
        })) {
        runMs = Fixed(Milliseconds(pressed, Now()));
        afterRunKb = Kilobytes(purgex.Handle());
    }
    Report("Purgex.exe", run, shown, shownKb, afterRunKb, runMs);
    Click(FindControl(shown.Window, idBtnClose));
    purgex.WaitForExit(10000);
}

// A reference program, started and measured as Purgex is: `className` is its
// window's, `ids` the labels that must show text.
void MeasureReference(const char* name, int run, const std::wstring& path, const wchar_t* className,
                      std::initializer_list<int> ids) {
    std::wstring commandLine = L"\"" + path + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    LARGE_INTEGER start = Now();
    if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started)) {
        Report(name, run, {}, "-", "-", "-");
        return;
    }
    TUniqueKernelHandle process(started.hProcess);
    TUniqueKernelHandle thread(started.hThread);
    const TShown shown = WaitUntilPainted(start, [&] { return FilledWindow(started.dwProcessId, className, ids); });
    Report(name, run, shown, Kilobytes(process.Get()), "-", "-");
    if (shown.Window) PostMessageW(shown.Window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.Get(), 10000) != WAIT_OBJECT_0) TerminateProcess(process.Get(), 1);
}

void MeasureEmptyWindow(int run, const std::wstring& path) {
    MeasureReference("empty window", run, path, L"TBenchEmptyWindow", {1});
}

void MeasureControlsWindow(int run, const std::wstring& path) {
    MeasureReference("controls window", run, path, kMainWindowClass, {idLblCategory, idLblName});
}

std::wstring BesideThisProgram(const wchar_t* name) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\') + 1) + name;
}

}  // namespace

int main() {
    ReportAffinity(GetCurrentProcess());
    const std::wstring emptyWindow = BesideThisProgram(L"bench_empty_window.exe");
    // The first start of a prefix also starts the system's services; not counted.
    const std::wstring controlsWindow = BesideThisProgram(L"bench_controls_window.exe");
    MeasureEmptyWindow(0, emptyWindow);
    MeasureControlsWindow(0, controlsWindow);
    // The three in turn, so that a slow spell of the machine falls on all of them.
    for (int run = 1; run <= kRuns; ++run) {
        MeasureEmptyWindow(run, emptyWindow);
        MeasureControlsWindow(run, controlsWindow);
        MeasurePurgex(run);
    }

    WIN32_FILE_ATTRIBUTE_DATA attributes = {};
    if (GetFileAttributesExW(PurgexPath().c_str(), GetFileExInfoStandard, &attributes))
        std::printf("size\tPurgex.exe\t%lu\n", static_cast<unsigned long>(attributes.nFileSizeLow));
    return 0;
}
