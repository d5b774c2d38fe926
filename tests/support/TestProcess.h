// Starting a program and wiping a scratch folder, for the test programs and the
// fixtures alike: one way to do each, so that they cannot drift apart.
#pragma once

#include <windows.h>

#include <string>

#include "common/UniqueHandle.h"

namespace purgex::test {

struct TStartOptions {
    // What follows the quoted program on its command line.
    std::wstring Arguments;
    // A CREATE_UNICODE_ENVIRONMENT block; the caller's own when null.
    const wchar_t* Environment = nullptr;
    DWORD Flags = 0;
    bool InheritHandles = false;
    STARTUPINFOW* Startup = nullptr;
    const wchar_t* CurrentFolder = nullptr;
    // A Unix program (Wine starts those as they are): the command line is the
    // arguments alone, the program named in them.
    bool Unix = false;
};

struct TStartedProcess {
    // Null for a Unix program, whose handle tells nothing of its end.
    TUniqueKernelHandle Process;
    DWORD Id = 0;
    bool Started = false;
    explicit operator bool() const { return Started; }
};

// Starts `program` (its full path; the command line begins with it, quoted).
// Nothing when it cannot be started.
inline TStartedProcess StartProcess(const std::wstring& program, const TStartOptions& options = {}) {
    std::wstring commandLine = options.Unix ? options.Arguments : L"\"" + program + L"\" " + options.Arguments;
    STARTUPINFOW ownStartup = {};
    ownStartup.cb = sizeof ownStartup;
    PROCESS_INFORMATION started = {};
    TStartedProcess process;
    if (!CreateProcessW(options.Unix ? nullptr : program.c_str(), commandLine.data(), nullptr, nullptr,
                        options.InheritHandles, options.Flags, const_cast<wchar_t*>(options.Environment),
                        options.CurrentFolder, options.Startup ? options.Startup : &ownStartup, &started))
        return process;
    // Wine runs a Unix program outside its own processes and fills in no
    // handles for it: what PROCESS_INFORMATION holds then is whatever was on
    // its stack, now and then a handle of this program's own. Closing that
    // closed, once, the handle behind HKEY_USERS, and every hive loaded after
    // it failed to load (6).
    if (options.Unix) {
        process.Started = true;
        return process;
    }
    if (started.hThread) CloseHandle(started.hThread);
    process.Process.Reset(started.hProcess);
    process.Id = started.dwProcessId;
    process.Started = true;
    return process;
}

// Runs `program` to its end: its exit code, or -1 when it did not start or did
// not end within `timeoutMs`.
inline int RunToExit(const std::wstring& program, const TStartOptions& options = {}, DWORD timeoutMs = 120 * 1000) {
    TStartedProcess started = StartProcess(program, options);
    if (!started.Process || WaitForSingleObject(started.Process.Get(), timeoutMs) != WAIT_OBJECT_0) return -1;
    DWORD exitCode = 0;
    GetExitCodeProcess(started.Process.Get(), &exitCode);
    return static_cast<int>(exitCode);
}

// Ends a process of the test's that is still running, and waits for its end.
inline void EndIfRunning(const TUniqueKernelHandle& process, UINT exitCode = 1) {
    if (!process || WaitForSingleObject(process.Get(), 0) != WAIT_TIMEOUT) return;
    TerminateProcess(process.Get(), exitCode);
    WaitForSingleObject(process.Get(), 5000);
}

// Deletes a folder with everything in it, read-only files included. A folder
// that is a link is removed as the link and never entered.
inline void WipeFolder(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    TUniqueFind find(FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (find) {
        do {
            const std::wstring name = found.cFileName, path = folder + L"\\" + name;
            if (name == L"." || name == L"..") continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                    RemoveDirectoryW(path.c_str());
                else
                    WipeFolder(path);
                continue;
            }
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(path.c_str());
        } while (FindNextFileW(find.Get(), &found));
    }
    find.Reset();
    RemoveDirectoryW(folder.c_str());
}

}  // namespace purgex::test
