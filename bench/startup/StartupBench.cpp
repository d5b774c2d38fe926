// Purgex's start-up and memory: the time from process start to the main window
// shown with its information labels filled, the peak working set then and after
// a whole removal run (Start pressed, the completion line written), and the same
// start-up time for a program that only shows a window with a label, as the
// system's share.
//
// Output: tab-separated lines
//   startup  program  run  ms_to_window  peak_kb_shown  peak_kb_after_run  run_ms
//   size     Purgex.exe  bytes
// A field that could not be measured is "-".
#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <string>

#include "ControlIds.h"
#include "PurgexDriver.h"
#include "RemovalRun.h"

namespace {

using namespace purgex;
using namespace purgex::test;

constexpr int kRuns = 5;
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

void Report(const char* program, int run, const std::string& ms, const std::string& shownKb,
            const std::string& afterRunKb, const std::string& runMs) {
    std::printf("startup\t%s\t%d\t%s\t%s\t%s\t%s\n", program, run, ms.c_str(), shownKb.c_str(), afterRunKb.c_str(),
                runMs.c_str());
    std::fflush(stdout);
}

void MeasurePurgex(int run) {
    LARGE_INTEGER start = Now();
    TPurgexProcess purgex;
    if (!purgex.Started()) {
        Report("Purgex.exe", run, "-", "-", "-", "-");
        return;
    }
    HWND window = nullptr;
    if (!PollUntil([&] { return (window = FilledWindow(purgex.Id(), kMainWindowClass, {idLblCategory, idLblName})); })) {
        Report("Purgex.exe", run, "-", "-", "-", "-");
        return;
    }
    const std::string ms = Fixed(Milliseconds(start, Now()));
    const std::string shownKb = Kilobytes(purgex.Handle());

    // A whole run: Start, then the completion line as the log's last line.
    std::string afterRunKb = "-";
    std::string runMs = "-";
    HWND log = FindControl(window, idMmStatus);
    LARGE_INTEGER pressed = Now();
    Click(FindControl(window, idBtnStart));
    if (log && PollUntil([&] {
            std::vector<std::wstring> lines = LogLines(log);
            return !lines.empty() && lines.back() == kRunCompleteMessage;
        })) {
        runMs = Fixed(Milliseconds(pressed, Now()));
        afterRunKb = Kilobytes(purgex.Handle());
    }
    Report("Purgex.exe", run, ms, shownKb, afterRunKb, runMs);
    Click(FindControl(window, idBtnClose));
    purgex.WaitForExit(10000);
}

void MeasureEmptyWindow(int run, const std::wstring& path) {
    std::wstring commandLine = L"\"" + path + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    LARGE_INTEGER start = Now();
    if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started)) {
        Report("empty window", run, "-", "-", "-", "-");
        return;
    }
    TUniqueKernelHandle process(started.hProcess);
    TUniqueKernelHandle thread(started.hThread);
    HWND window = nullptr;
    bool shown = PollUntil([&] { return (window = FilledWindow(started.dwProcessId, L"TBenchEmptyWindow", {1})); });
    Report("empty window", run, shown ? Fixed(Milliseconds(start, Now())) : "-", Kilobytes(process.Get()), "-", "-");
    if (window) PostMessageW(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.Get(), 10000) != WAIT_OBJECT_0) TerminateProcess(process.Get(), 1);
}

std::wstring BesideThisProgram(const wchar_t* name) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\') + 1) + name;
}

}  // namespace

int main() {
    const std::wstring emptyWindow = BesideThisProgram(L"bench_empty_window.exe");
    // The first start of a prefix also starts the system's services; not counted.
    MeasureEmptyWindow(0, emptyWindow);
    for (int run = 1; run <= kRuns; ++run) MeasureEmptyWindow(run, emptyWindow);
    for (int run = 1; run <= kRuns; ++run) MeasurePurgex(run);

    WIN32_FILE_ATTRIBUTE_DATA attributes = {};
    if (GetFileAttributesExW(PurgexPath().c_str(), GetFileExInfoStandard, &attributes))
        std::printf("size\tPurgex.exe\t%lu\n", static_cast<unsigned long>(attributes.nFileSizeLow));
    return 0;
}
