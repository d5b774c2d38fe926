// How much processor the waits take: for each wait, this process's CPU time
// (user + kernel, GetProcessTimes) against the wall time it lasted, by the
// monotonic clock. The continuous poll that the waits replaced is measured the
// same way for comparison.
//
//   bench_waits <sleeper.exe> [rounds]
//
// The sleeper (the tests' PurgexSleeper.exe) stands for a tool that runs for
// three seconds.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <string>

#include "Application.h"
#include "CommandRunner.h"
#include "ProcessOps.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuMilliseconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto ticks = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) / 10000.0;
}

void Measure(const wchar_t* name, int rounds, const std::function<void()>& wait) {
    for (int round = 1; round <= rounds; ++round) {
        const double cpuBefore = CpuMilliseconds();
        const Clock::time_point start = Clock::now();
        wait();
        const double wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const double cpu = CpuMilliseconds() - cpuBefore;
        std::wprintf(L"%-34ls round %d: wall %7.1f ms, cpu %7.1f ms, %5.1f%% of one processor\n", name, round, wall,
                     cpu, wall > 0 ? 100.0 * cpu / wall : 0.0);
    }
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
    return 0;
}
