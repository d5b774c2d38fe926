// Runs the real PurgexCli.exe from a Windows test program as the tools do: its
// exit code as the system gives it (all 32 bits: 3010 stays 3010), its output
// from a pipe or a file, its JSON parsed.
#pragma once

#include <windows.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PurgexDriver.h"
#include "TestProcesses.h"  // TextLines
#include "common/UniqueHandle.h"

namespace purgex::test {

using TJson = nlohmann::json;

inline std::wstring CliPath() { return PathFromEnvironment("PURGEX_CLI_EXE"); }

// Where every JSON document PurgexCli gives a test is kept (PURGEX_REPORTS_DIR,
// a folder of the build tree), for tools/check-reports.py to hold against the
// schema once the console tests are done. Nothing when it is not set.
inline std::wstring ReportsFolder() { return PathFromEnvironment("PURGEX_REPORTS_DIR"); }

inline std::string Utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    std::string bytes(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr,
                                                              nullptr)),
                      '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                        nullptr);
    return bytes;
}

inline std::wstring Wide(std::string_view bytes) {
    if (bytes.empty()) return {};
    const int length = static_cast<int>(bytes.size());
    std::wstring text(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, text.data(), static_cast<int>(text.size()));
    return text;
}

struct TCliRun {
    DWORD ExitCode = 0xFFFFFFFF;  // as GetExitCodeProcess gives it; all ones when it did not run or end
    std::string Out, Err;         // the bytes written to the standard output and error

    std::wstring OutText() const { return Wide(Out); }
    std::wstring ErrText() const { return Wide(Err); }
    std::vector<std::wstring> OutLines() const { return TextLines(OutText()); }
    // The standard output as one JSON document; a discarded value when it is none.
    TJson Json() const { return TJson::parse(Out, nullptr, false); }
};

enum class TCliOutput {
    Pipes,    // read as it comes, as a script reads it
    Files,    // redirected to files
    Console,  // not redirected: whatever console it has shows it
};

enum class TCliConsole {
    Hidden,  // a console of its own without a window
    None,    // no console at all, as a service or a management agent starts it
    Shared,  // this program's console: its keys and its Ctrl+C reach both
};

struct TCliStart {
    TCliOutput Output = TCliOutput::Pipes;
    TCliConsole Console = TCliConsole::Hidden;
    // NAME=VALUE texts added to this process's environment.
    std::vector<std::wstring> Environment;
    // Its current folder; this program's when empty.
    std::wstring WorkingFolder;
    DWORD TimeoutMs = 180 * 1000;
};

// As an agent or a service starts it: no console, the output into files.
inline TCliStart WithoutConsole() {
    TCliStart start;
    start.Output = TCliOutput::Files;
    start.Console = TCliConsole::None;
    return start;
}

// At this program's console; its output there too unless `output` says otherwise.
inline TCliStart AtSharedConsole(TCliOutput output = TCliOutput::Console, std::vector<std::wstring> environment = {}) {
    TCliStart start;
    start.Output = output;
    start.Console = TCliConsole::Shared;
    start.Environment = std::move(environment);
    return start;
}

class TCliProcess {
public:
    TCliProcess(const std::wstring& arguments, const TCliStart& start = {}) {
        // Wine starts its desktop process from the first program that needs it,
        // and that process lives on with the handles it inherited: started from
        // PurgexCli, it would hold the output pipe open, and the pipe would never
        // end. So this program starts it first, before any pipe exists.
        GetDesktopWindow();
        SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
        TUniqueFile outWrite, errWrite;
        if (start.Output == TCliOutput::Pipes) {
            for (auto [read, write] : {std::pair{&OutRead, &outWrite}, std::pair{&ErrRead, &errWrite}}) {
                HANDLE r = nullptr, w = nullptr;
                if (!CreatePipe(&r, &w, &inherited, 0)) return;
                read->Reset(r);
                write->Reset(w);
                SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
            }
        } else if (start.Output == TCliOutput::Files) {
            static int count = 0;
            const std::wstring stem = TempFolder() + L"purgexcli-output-" + std::to_wstring(GetCurrentProcessId()) +
                                      L"-" + std::to_wstring(++count);
            OutFile = stem + L".out";
            ErrFile = stem + L".err";
            outWrite.Reset(CreateFileW(OutFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, 0,
                                       nullptr));
            errWrite.Reset(CreateFileW(ErrFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, 0,
                                       nullptr));
            if (!outWrite || !errWrite) return;
        }
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        if (start.Output != TCliOutput::Console) {
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdInput = nullptr;
            startup.hStdOutput = outWrite.Get();
            startup.hStdError = errWrite.Get();
        }
        std::wstring environment;
        if (!start.Environment.empty()) {
            for (const std::wstring& entry : start.Environment) environment += entry + L'\0';
            wchar_t* own = GetEnvironmentStringsW();
            for (const wchar_t* entry = own; entry && *entry; entry += wcslen(entry) + 1)
                environment += std::wstring(entry) + L'\0';
            FreeEnvironmentStringsW(own);
            environment += L'\0';
        }
        const DWORD flags = CREATE_UNICODE_ENVIRONMENT | (start.Console == TCliConsole::None     ? DETACHED_PROCESS
                                                          : start.Console == TCliConsole::Hidden ? CREATE_NO_WINDOW
                                                                                                 : 0);
        TStartOptions options;
        options.Arguments = arguments;
        options.Environment = environment.empty() ? nullptr : environment.data();
        options.Flags = flags;
        options.InheritHandles = true;
        options.Startup = &startup;
        options.CurrentFolder = start.WorkingFolder.empty() ? nullptr : start.WorkingFolder.c_str();
        Arguments = arguments;
        TStartedProcess started = StartProcess(CliPath(), options);
        if (!started) return;
        Process = std::move(started.Process);
        Id = started.Id;
        Timeout = start.TimeoutMs;
        if (start.Output == TCliOutput::Pipes) {
            OutReader = std::thread(ReadAll, OutRead.Get(), &Result.Out);
            ErrReader = std::thread(ReadAll, ErrRead.Get(), &Result.Err);
        }
    }
    ~TCliProcess() {
        if (Process && WaitForSingleObject(Process.Get(), 0) == WAIT_TIMEOUT) TerminateProcess(Process.Get(), 99);
        Join();
        if (!OutFile.empty()) DeleteFileW(OutFile.c_str());
        if (!ErrFile.empty()) DeleteFileW(ErrFile.c_str());
    }
    TCliProcess(const TCliProcess&) = delete;
    TCliProcess& operator=(const TCliProcess&) = delete;

    bool Started() const { return static_cast<bool>(Process); }
    DWORD ProcessId() const { return Id; }

    // Waits for the end; the exit code and everything written.
    TCliRun Finish() {
        if (Process && WaitForSingleObject(Process.Get(), Timeout) == WAIT_OBJECT_0)
            GetExitCodeProcess(Process.Get(), &Result.ExitCode);
        else if (Process)
            TerminateProcess(Process.Get(), 99);
        Join();
        if (!OutFile.empty()) ReadFileBytes(OutFile, Result.Out);
        if (!ErrFile.empty()) ReadFileBytes(ErrFile, Result.Err);
        KeepReport();
        return Result;
    }

private:
    static void ReadAll(HANDLE pipe, std::string* bytes) {
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes->append(buffer, read);
    }
    // A run asked for JSON: its output as it came, and beside it how it was run
    // and how it ended, so that the check can hold the summary to the exit code.
    void KeepReport() const {
        const std::wstring folder = ReportsFolder();
        if (folder.empty() || Arguments.find(L"--json") == std::wstring::npos) return;
        CreateDirectoryW(folder.c_str(), nullptr);
        static int count = 0;
        wchar_t program[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, program, MAX_PATH);
        std::wstring stem = program;
        stem = stem.substr(stem.find_last_of(L'\\') + 1);
        stem = folder + L"\\" + stem.substr(0, stem.find_last_of(L'.')) + L"-" + std::to_wstring(GetCurrentProcessId()) +
               L"-" + std::to_wstring(++count);
        const TJson run = {{"arguments", Utf8(Arguments)}, {"exitCode", Result.ExitCode}};
        for (const auto& [path, bytes] : {std::pair{stem + L".json", Result.Out}, std::pair{stem + L".run", run.dump()}}) {
            TUniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
            DWORD written = 0;
            if (file) WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        }
    }
    void Join() {
        if (OutReader.joinable()) OutReader.join();
        if (ErrReader.joinable()) ErrReader.join();
    }

    TUniqueKernelHandle Process;
    std::wstring Arguments;
    DWORD Id = 0;
    DWORD Timeout = 0;
    TUniqueFile OutRead, ErrRead;
    std::wstring OutFile, ErrFile;
    std::thread OutReader, ErrReader;
    TCliRun Result;
};

inline TCliRun RunCli(const std::wstring& arguments, const TCliStart& start = {}) {
    return TCliProcess(arguments, start).Finish();
}

// A console of this test program's own, made afresh, which the PurgexCli it
// starts with AtSharedConsole shares: a Ctrl+C there reaches that program,
// while this one lets it pass. Given up again when this goes.
class TOwnConsole {
public:
    TOwnConsole()
        : Saved{GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE)} {
        FreeConsole();
        // Wine starts the console's host process for it, which now and then is
        // not ready at the first try when many programs came before.
        for (int attempt = 0; attempt < 20 && !Allocated; ++attempt) {
            Allocated = AllocConsole() != FALSE;
            if (!Allocated) {
                LastError = GetLastError();
                Sleep(250);
            }
        }
        // A handler, not the ignore flag: the programs started from here would inherit that.
        SetConsoleCtrlHandler(IgnoreControl, TRUE);
    }
    ~TOwnConsole() {
        SetConsoleCtrlHandler(IgnoreControl, FALSE);
        FreeConsole();
        SetStdHandle(STD_INPUT_HANDLE, Saved[0]);
        SetStdHandle(STD_OUTPUT_HANDLE, Saved[1]);
        SetStdHandle(STD_ERROR_HANDLE, Saved[2]);
    }
    TOwnConsole(const TOwnConsole&) = delete;
    TOwnConsole& operator=(const TOwnConsole&) = delete;

    bool Made() const { return Allocated; }
    // Why the console could not be made, when it could not.
    DWORD Failure() const { return Allocated ? 0 : LastError; }

private:
    static BOOL WINAPI IgnoreControl(DWORD) { return TRUE; }
    HANDLE Saved[3];
    bool Allocated = false;
    DWORD LastError = 0;
};

// The restart list as the system keeps it: each file with what it becomes,
// nothing for a deletion.
using TRenames = std::vector<std::pair<std::wstring, std::wstring>>;

inline constexpr wchar_t kSessionManager[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";

inline TRenames PendingRenames() {
    TUniqueKey key;
    TRenames renames;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.Put()) !=
        ERROR_SUCCESS)
        return renames;
    DWORD size = 0;
    if (RegQueryValueExW(key.Get(), L"PendingFileRenameOperations", nullptr, nullptr, nullptr, &size) !=
        ERROR_SUCCESS)
        return renames;
    std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
    RegQueryValueExW(key.Get(), L"PendingFileRenameOperations", nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()),
                     &size);
    data.resize(size / sizeof(wchar_t));
    // Texts each ending in NUL, in pairs; one more NUL ends the list.
    if (!data.empty() && data.back() == L'\0') data.pop_back();
    std::vector<std::wstring> texts;
    for (size_t start = 0; start < data.size();) {
        const size_t end = std::min(data.find(L'\0', start), data.size());
        texts.push_back(data.substr(start, end - start));
        start = end + 1;
    }
    for (size_t i = 0; i < texts.size(); i += 2)
        renames.push_back({texts[i], i + 1 < texts.size() ? texts[i + 1] : L""});
    return renames;
}

// The recipe's text as a recipe file holds it: code page 949.
inline bool WriteRecipe(const std::wstring& path, const std::wstring& text) {
    std::string bytes(text.size() * 2, '\0');
    bytes.resize(static_cast<size_t>(WideCharToMultiByte(949, 0, text.data(), static_cast<int>(text.size()),
                                                         bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                                         nullptr)));
    return !bytes.empty() && WriteTextFile(path, bytes);
}

inline bool SetPendingRenames(const TRenames& renames) {
    TUniqueKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, key.Put()) !=
        ERROR_SUCCESS)
        return false;
    if (renames.empty()) {
        const LSTATUS status = RegDeleteValueW(key.Get(), L"PendingFileRenameOperations");
        return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
    }
    std::wstring data;
    for (const auto& [from, to] : renames) data += from + L'\0' + to + L'\0';
    data += L'\0';
    return RegSetValueExW(key.Get(), L"PendingFileRenameOperations", 0, REG_MULTI_SZ,
                          reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size() * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// The JSON's texts as the program's wide texts.
inline std::wstring Text(const TJson& value) { return value.is_string() ? Wide(value.get<std::string>()) : L""; }

}  // namespace purgex::test
