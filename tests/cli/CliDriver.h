// Runs the real PurgexCli.exe from a Windows test program as the tools do: its
// exit code as the system gives it (all 32 bits: 3010 stays 3010), its output
// from a pipe or a file, its JSON parsed.
#pragma once

#include <windows.h>

#include <nlohmann/json.hpp>

#include <string>
#include <thread>
#include <vector>

#include "PurgexDriver.h"
#include "UniqueHandle.h"

namespace purgex::test {

using TJson = nlohmann::json;

inline std::wstring CliPath() { return PathFromEnvironment("PURGEX_CLI_EXE"); }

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

// Lines without their line ends.
inline std::vector<std::wstring> Lines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    for (size_t end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start - (end > start && text[end - 1] == L'\r' ? 1 : 0)));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

struct TCliRun {
    DWORD ExitCode = 0xFFFFFFFF;  // as GetExitCodeProcess gives it; all ones when it did not run or end
    std::string Out, Err;         // the bytes written to the standard output and error

    std::wstring OutText() const { return Wide(Out); }
    std::wstring ErrText() const { return Wide(Err); }
    std::vector<std::wstring> OutLines() const { return Lines(OutText()); }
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
        std::wstring commandLine = L"\"" + CliPath() + L"\" " + arguments;
        PROCESS_INFORMATION started = {};
        if (!CreateProcessW(CliPath().c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags,
                            environment.empty() ? nullptr : environment.data(),
                            start.WorkingFolder.empty() ? nullptr : start.WorkingFolder.c_str(), &startup, &started))
            return;
        Process.Reset(started.hProcess);
        TUniqueKernelHandle thread(started.hThread);
        Id = started.dwProcessId;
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
        return Result;
    }

private:
    static void ReadAll(HANDLE pipe, std::string* bytes) {
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes->append(buffer, read);
    }
    void Join() {
        if (OutReader.joinable()) OutReader.join();
        if (ErrReader.joinable()) ErrReader.join();
    }

    TUniqueKernelHandle Process;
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

// The JSON's texts as the program's wide texts.
inline std::wstring Text(const TJson& value) { return value.is_string() ? Wide(value.get<std::string>()) : L""; }

}  // namespace purgex::test
