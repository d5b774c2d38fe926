// How much processor the waits take: for each wait, this process's CPU time
// (user + kernel, GetProcessTimes) against the wall time it lasted, by the
// monotonic clock. The continuous poll that the waits replaced is measured the
// same way for comparison. Then Purgex.exe itself: its CPU time over three
// seconds in which its run waits for regsvr32, held inside the target
// library's unregistration.
//
//   bench_waits <sleeper.exe> [rounds]
//
// The sleeper (the tests' PurgexSleeper.exe) stands for a tool that runs for
// three seconds. The library ("searcheye se.dll") is taken from the sleeper's
// folder, Purgex.exe from the folder above it, as the build lays them out.
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <functional>
#include <sstream>
#include <string>

#include "common/Application.h"
#include "common/CommandRunner.h"
#include "app/ControlIds.h"
#include "common/ProcessOps.h"
#include "core/RemovalRun.h"
#include "common/UniqueHandle.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuMilliseconds(HANDLE process = GetCurrentProcess()) {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(process, &created, &exited, &kernel, &user);
    auto ticks = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) / 10000.0;
}

void Report(const wchar_t* name, int round, double wall, double cpu) {
    std::wprintf(L"%-34ls round %d: wall %7.1f ms, cpu %7.1f ms, %5.1f%% of one processor\n", name, round, wall, cpu,
                 wall > 0 ? 100.0 * cpu / wall : 0.0);
    std::fflush(stdout);
}

void Measure(const wchar_t* name, int rounds, const std::function<void()>& wait) {
    for (int round = 1; round <= rounds; ++round) {
        const double cpuBefore = CpuMilliseconds();
        const Clock::time_point start = Clock::now();
        wait();
        const double wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        Report(name, round, wall, CpuMilliseconds() - cpuBefore);
    }
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (Clock::now() > end) return false;
        Sleep(20);
    }
    return true;
}

// Wine reports no other process's times through GetProcessTimes; there the
// kernel's count for the process is read from /proc, found by the program name
// that Wine gives it on the Unix side.
bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

std::string ReadWholeFile(const std::wstring& path) {
    purgex::TUniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, 0, nullptr));
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    while (file && ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
    return bytes;
}

// The Unix process whose first argument ends with `exeName`; empty if none.
std::wstring UnixProcessFolder(const std::string& exeName) {
    WIN32_FIND_DATAW found;
    purgex::TUniqueFind find(FindFirstFileW(L"Z:\\proc\\*", &found));
    if (!find) return {};
    do {
        if (found.cFileName[0] < L'0' || found.cFileName[0] > L'9') continue;
        const std::wstring folder = std::wstring(L"Z:\\proc\\") + found.cFileName;
        std::string first = ReadWholeFile(folder + L"\\cmdline");
        first = first.substr(0, first.find('\0'));
        if (first.size() >= exeName.size() &&
            _stricmp(first.c_str() + first.size() - exeName.size(), exeName.c_str()) == 0)
            return folder;
    } while (FindNextFileW(find.Get(), &found));
    return {};
}

// User and system time from /proc/N/stat, fields 14 and 15, in clock ticks of
// 10 ms; the fields are counted after the program name's closing parenthesis.
double UnixCpuMilliseconds(const std::wstring& folder) {
    const std::string stat = ReadWholeFile(folder + L"\\stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 1));
    std::string skipped;
    for (int field = 3; field < 14; ++field) fields >> skipped;
    unsigned long long user = 0, system = 0;
    fields >> user >> system;
    return static_cast<double>(user + system) * 10.0;
}

struct TWindowSearch {
    DWORD ProcessId;
    HWND Found;
};

BOOL CALLBACK FindMainWindow(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<TWindowSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (owner != search->ProcessId || lstrcmpW(name, purgex::kMainWindowClass) != 0 || !IsWindowVisible(window))
        return TRUE;
    search->Found = window;
    return FALSE;
}

BOOL CALLBACK FindControl(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<TWindowSearch*>(data);
    if (static_cast<DWORD>(GetDlgCtrlID(window)) != search->ProcessId) return TRUE;
    search->Found = window;
    return FALSE;
}

HWND Control(HWND main, int id) {
    TWindowSearch search{static_cast<DWORD>(id), nullptr};
    EnumChildWindows(main, FindControl, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

std::wstring LastLogLine(HWND log) {
    wchar_t text[8192] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(log, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                        &copied);
    std::wstring all(text, copied);
    while (!all.empty() && (all.back() == L'\n' || all.back() == L'\r')) all.pop_back();
    const size_t end = all.find_last_of(L'\n');
    return end == std::wstring::npos ? all : all.substr(end + 1);
}

// Purgex.exe pressed to Start with the target's library in place: its run
// waits for regsvr32, which the library holds until told to go on.
void MeasurePurgex(const std::wstring& purgexPath, const std::wstring& library, int rounds) {
    const wchar_t* name = L"Purgex.exe in a tool's wait";
    wchar_t programFiles[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, programFiles))) return;
    const std::wstring folder = std::wstring(programFiles) + L"\\SearchEye SE";
    const wchar_t holdName[] = L"PurgexBenchHold";
    purgex::TUniqueKernelHandle hold(CreateEventW(nullptr, TRUE, FALSE, holdName));
    purgex::TUniqueKernelHandle entered(CreateEventW(nullptr, TRUE, FALSE, L"PurgexBenchHold.entered"));
    SetEnvironmentVariableW(L"PURGEX_COM_HOLD", holdName);

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    std::wstring commandLine = L"\"" + purgexPath + L"\"";
    if (!CreateProcessW(purgexPath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
        std::fwprintf(stderr, L"bench_waits: cannot start %ls\n", purgexPath.c_str());
        return;
    }
    purgex::TUniqueKernelHandle process(started.hProcess), thread(started.hThread);
    TWindowSearch search{started.dwProcessId, nullptr};
    WaitFor([&] { return !EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&search)) || search.Found; },
            15000);
    const std::wstring unixFolder = UnderWine() ? UnixProcessFolder("Purgex.exe") : std::wstring();
    auto purgexCpu = [&] { return UnderWine() ? UnixCpuMilliseconds(unixFolder) : CpuMilliseconds(process.Get()); };
    if (UnderWine() && unixFolder.empty()) std::fwprintf(stderr, L"bench_waits: Purgex.exe not found in /proc\n");
    HWND main = search.Found, log = main ? Control(main, purgex::idMmStatus) : nullptr;
    HWND start = main ? Control(main, purgex::idBtnStart) : nullptr;
    for (int round = 1; start && log && round <= rounds; ++round) {
        // The run's file step takes the library away: put it back each time.
        CreateDirectoryW(folder.c_str(), nullptr);
        CopyFileW(library.c_str(), (folder + L"\\searcheye se.dll").c_str(), FALSE);
        ResetEvent(hold.Get());
        ResetEvent(entered.Get());
        PostMessageW(start, BM_CLICK, 0, 0);
        if (WaitForSingleObject(entered.Get(), 30000) != WAIT_OBJECT_0) break;
        const double cpuBefore = purgexCpu();
        const Clock::time_point begin = Clock::now();
        Sleep(3000);
        const double wall = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        Report(name, round, wall, purgexCpu() - cpuBefore);
        SetEvent(hold.Get());
        WaitFor([&] { return LastLogLine(log) == purgex::kRunCompleteMessage; }, 30000);
    }
    SetEvent(hold.Get());
    if (main) PostMessageW(main, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.Get(), 15000) != WAIT_OBJECT_0) TerminateProcess(process.Get(), 1);
    SetEnvironmentVariableW(L"PURGEX_COM_HOLD", nullptr);
}

// The poll the waits used to be: handle the messages, look at the clock or the
// exit code, and again, with no sleep in between.
void PollingDelay(int milliseconds) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < end) purgex::TApplication::Instance().ProcessMessages();
}

void PollingRun(const std::wstring& program, const std::wstring& parameters) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    std::wstring commandLine = L"\"" + program + L"\" " + parameters;
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started))
        return;
    DWORD code = STILL_ACTIVE;
    do {
        purgex::TApplication::Instance().ProcessMessages();
    } while (GetExitCodeProcess(started.hProcess, &code) && code == STILL_ACTIVE);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fwprintf(stderr, L"usage: bench_waits <sleeper.exe> [rounds]\n");
        return 2;
    }
    const std::wstring sleeper = argv[1];
    const int rounds = argc > 2 ? std::max(1, static_cast<int>(std::wcstol(argv[2], nullptr, 10))) : 3;
    // A window of this thread, so that there is a queue the waits look after.
    HWND window = CreateWindowExW(0, L"STATIC", L"bench", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    purgex::TApplication::Instance().SetMainWindow(window);

    Measure(L"DelayWithMessages(2000)", rounds, [] { purgex::DelayWithMessages(nullptr, 2000); });
    Measure(L"RunHiddenAndWait(tool, 3 s)", rounds, [&] { purgex::RunHiddenAndWait(sleeper, L"3000"); });
    Measure(L"polling delay (old), 2000 ms", 1, [] { PollingDelay(2000); });
    Measure(L"polling tool wait (old), 3 s", 1, [&] { PollingRun(sleeper, L"3000"); });
    DestroyWindow(window);

    const size_t slash = sleeper.find_last_of(L"\\/");
    const std::wstring fixtures = slash == std::wstring::npos ? L"." : sleeper.substr(0, slash);
    MeasurePurgex(fixtures + L"\\..\\Purgex.exe", fixtures + L"\\searcheye se.dll", rounds);
    return 0;
}
