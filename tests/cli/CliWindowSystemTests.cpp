// A console program that starts like one: PurgexCli's check and plan make no
// window and no COM apartment, so that under Wine no desktop process is started
// for them (and on Windows the window system is not brought up). The watch is
// shown able to see one: COM, initialised in this program, starts it.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <tlhelp32.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "CliDriver.h"
#include "TestProcesses.h"

namespace purgex::test {
namespace {

// Wine's desktop process is explorer.exe; a console test program starts none.
bool DesktopRunning() { return !ProcessesNamed(L"explorer.exe").empty(); }

// Runs PurgexCli as an agent does, with no console, its output into a file; the
// output's size, or -1 when it did not run to its end. Not through the
// driver: that brings the desktop up first, on purpose, for its pipes' sake.
long long RunWithoutWindowSystem(const std::wstring& arguments) {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    const std::wstring outFile = std::wstring(folder) + L"purgex-window-system.txt";
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    TUniqueFile out(CreateFileW(outFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, 0,
                                nullptr));
    if (!out) return -1;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = out.Get();
    std::wstring commandLine = L"\"" + CliPath() + L"\" " + arguments;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(CliPath().c_str(), commandLine.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
                        nullptr, &startup, &started))
        return -1;
    TUniqueKernelHandle process(started.hProcess), thread(started.hThread);
    if (WaitForSingleObject(process.Get(), 60 * 1000) != WAIT_OBJECT_0) return -1;
    LARGE_INTEGER size = {};
    GetFileSizeEx(out.Get(), &size);
    out.Reset();
    DeleteFileW(outFile.c_str());
    return size.QuadPart;
}

// Watches, while `run` runs, whether a desktop process appears at any moment.
template <typename TRun>
bool DesktopSeenDuring(TRun run) {
    std::atomic<bool> done = false, seen = false;
    std::thread watcher([&] {
        while (!done) {
            if (DesktopRunning()) seen = true;
            Sleep(2);
        }
    });
    run();
    // The desktop lives as long as a process uses it: a last look after the run.
    if (DesktopRunning()) seen = true;
    done = true;
    watcher.join();
    return seen;
}

TEST(CliWindowSystem, CheckAndPlanStartNoDesktopWhereNoneRunsAndComWould) {
    // An earlier program's desktop ends once its last window has gone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (DesktopRunning() && std::chrono::steady_clock::now() < deadline) Sleep(100);
    ASSERT_FALSE(DesktopRunning()) << "a desktop process still runs: this test cannot show anything";

    for (const wchar_t* command : {L"check", L"plan --json"}) {
        long long written = -1;
        EXPECT_FALSE(DesktopSeenDuring([&] { written = RunWithoutWindowSystem(command); })) << command;
        EXPECT_GT(written, 0) << command << ": did not run, or wrote nothing";
    }

    // The control: what PurgexCli did at its start before, in this program.
    EXPECT_TRUE(DesktopSeenDuring([] {
        if (SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) CoUninitialize();
    }));
}

}  // namespace
}  // namespace purgex::test
