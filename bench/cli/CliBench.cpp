// PurgexCli's own cost: `check` and `plan --json` against a console program
// that only returns, each started the same way (no console, as an agent starts
// it, the output into a file), the three in turn; and `remove` on the planted
// target against the batch an administrator would write (remove-searcheye.cmd,
// started through cmd), the two in turn, each checked to have removed every
// trace and kept every neighbour.
//
// Output: tab-separated lines
//   cli     what  run  ms         what: noop, check, plan-json, remove, batch
//   result  what  run  right|WRONG: what is left or gone wrongly
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "PurgexDriver.h"
#include "SearchEyeTraces.h"
#include "TestProcesses.h"

namespace {

using namespace purgex;
using namespace purgex::test;

constexpr int kStartRuns = 11;
constexpr int kRemoveRuns = 5;

double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// Runs `program` with `arguments` detached, its output into a scratch file, and
// gives the milliseconds from its start to its end; a negative figure when it
// could not run or did not end within a minute.
double TimedRun(const std::wstring& program, const std::wstring& arguments) {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    const std::wstring outFile = std::wstring(folder) + L"purgex-bench-cli.txt";
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    TUniqueFile out(CreateFileW(outFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, 0,
                                nullptr));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = startup.hStdError = out.Get();
    std::wstring commandLine = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    PROCESS_INFORMATION started = {};
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
                        nullptr, &startup, &started))
        return -1;
    TUniqueKernelHandle process(started.hProcess), thread(started.hThread);
    if (WaitForSingleObject(process.Get(), 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.Get(), 1);
        return -1;
    }
    QueryPerformanceCounter(&end);
    out.Reset();
    DeleteFileW(outFile.c_str());
    return Milliseconds(start, end);
}

void Report(const char* what, int run, double ms) {
    if (ms < 0)
        std::printf("cli\t%s\t%d\t-\n", what, run);
    else
        std::printf("cli\t%s\t%d\t%.1f\n", what, run, ms);
    std::fflush(stdout);
}

std::wstring Beside(const wchar_t* name) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\') + 1) + name;
}

std::wstring SystemTool(const wchar_t* name) {
    wchar_t folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder) + L"\\" + name;
}

// What is wrong after a removal: a trace left, a neighbour gone; empty when right.
std::wstring WhatIsWrong(const TSearchEyeTraces& t) {
    std::wstring wrong;
    auto note = [&wrong](const std::wstring& what) { wrong += (wrong.empty() ? L"" : L"; ") + what; };
    if (!ProcessesNamed(L"SearchEye SE.exe").empty()) note(L"left: the running program");
    for (const std::wstring& file : t.Files)
        if (FileExists(file)) note(L"left: " + file);
    if (GetFileAttributesW(t.Folder.c_str()) != INVALID_FILE_ATTRIBUTES) note(L"left: " + t.Folder);
    for (const auto* list : {&t.Keys, &t.Values, &t.DllKeys})
        for (const TRegistryTrace& trace : *list)
            if (RegistryTraceExists(trace)) note(L"left: " + trace.Key + L" " + trace.Value);
    for (const auto* list : {&t.NeighbourKeys, &t.NeighbourValues})
        for (const TRegistryTrace& trace : *list)
            if (!RegistryTraceExists(trace)) note(L"gone: " + trace.Key + L" " + trace.Value);
    for (const std::wstring& file : t.NeighbourFiles)
        if (!FileExists(file)) note(L"gone: " + file);
    return wrong;
}

// Plants the target with its program running, runs the remover and checks the machine.
void MeasureRemoval(const char* what, int run, const std::wstring& program, const std::wstring& arguments) {
    const TSearchEyeTraces t = SearchEyeTraces();
    if (RunFixture(L"InstallSearchEye.exe") != 0) {
        std::printf("result\t%s\t%d\tWRONG: the installer failed\n", what, run);
        return;
    }
    TSleeper target(t.Folder + L"\\", L"SearchEye SE.exe");
    WaitUntil([] { return !ProcessesNamed(L"SearchEye SE.exe").empty(); }, 5000);
    const double ms = TimedRun(program, arguments);
    Report(what, run, ms);
    const std::wstring wrong = WhatIsWrong(t);
    std::printf("result\t%s\t%d\t%ls\n", what, run, wrong.empty() ? L"right" : (L"WRONG: " + wrong).c_str());
    std::fflush(stdout);
    RunFixture(L"InstallSearchEye.exe", L"/wipe");
}

}  // namespace

int main() {
    const std::wstring noop = Beside(L"bench_noop_console.exe");
    const std::wstring cli = PathFromEnvironment("PURGEX_CLI_EXE");
    // The first starts of a prefix start the system's services; not counted.
    TimedRun(noop, L"");
    TimedRun(cli, L"check");
    for (int run = 1; run <= kStartRuns; ++run) {
        Report("noop", run, TimedRun(noop, L""));
        Report("check", run, TimedRun(cli, L"check"));
        Report("plan-json", run, TimedRun(cli, L"plan --json"));
    }
    const std::wstring batch = L"" PURGEX_BATCH_FILE;
    std::wstring batchPath = L"Z:" + batch;
    for (wchar_t& c : batchPath)
        if (c == L'/') c = L'\\';
    // Like for like: the batch keeps nothing, so neither does the remover here
    // (what its backup adds is measured on its own).
    for (int run = 1; run <= kRemoveRuns; ++run) {
        // In turn, the one that goes first changing each round.
        if (run % 2) {
            MeasureRemoval("remove", run, cli, L"remove --no-backup");
            MeasureRemoval("batch", run, SystemTool(L"cmd.exe"), L"/c \"" + batchPath + L"\"");
        } else {
            MeasureRemoval("batch", run, SystemTool(L"cmd.exe"), L"/c \"" + batchPath + L"\"");
            MeasureRemoval("remove", run, cli, L"remove --no-backup");
        }
    }
    return 0;
}
