// Test processes and scratch folders for the tests of the process, tool and
// COM server operations: the sleeper fixture started under a chosen file name,
// the partner fixture as a watchdog or a pair that restart each other,
// a count of the processes this test program has started, UTF-8 files, and a
// window that counts the messages and repaints that reach it.
#pragma once

#include <windows.h>
#include <tlhelp32.h>

#include <string>
#include <vector>

#include "PurgexDriver.h"
#include "common/ProcessOps.h"
#include "common/UniqueHandle.h"
#include "core/TextRules.h"

namespace purgex::test {

// A fixture program or library (PURGEX_FIXTURES_DIR\name).
inline std::wstring FixturePath(const std::wstring& name) {
    return PathFromEnvironment("PURGEX_FIXTURES_DIR") + L"\\" + name;
}

// A folder under the temporary folder, emptied of files and created afresh.
inline std::wstring ScratchFolder(const std::wstring& name) {
    const std::wstring folder = TempFolder() + name + L"\\";
    WIN32_FIND_DATAW found;
    TUniqueFind find(FindFirstFileW((folder + L"*").c_str(), &found));
    if (find) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                const std::wstring path = folder + found.cFileName;
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(find.Get(), &found));
    }
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

inline bool WriteTextFile(const std::wstring& path, const std::string& bytes) {
    TUniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    return file && WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

// A text's lines, without their line ends (LF or CR LF).
inline std::vector<std::wstring> TextLines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    for (size_t end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start - (end > start && text[end - 1] == L'\r' ? 1 : 0)));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// A UTF-8 file's lines, without their line ends; none when it cannot be read.
inline std::vector<std::wstring> ReadUtf8Lines(const std::wstring& path) {
    std::string bytes;
    if (!ReadFileBytes(path, bytes) || bytes.empty()) return {};
    std::wstring text(bytes.size(), L'\0');
    text.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()),
                                                        text.data(), static_cast<int>(text.size()))));
    return TextLines(text);
}

// The sleeper fixture, copied into `folder` as `fileName` and started with
// `parameters`; ended, if still running, when the object goes.
class TSleeper {
public:
    TSleeper(const std::wstring& folder, const std::wstring& fileName, const std::wstring& parameters = L"")
        : Path(folder + fileName) {
        // A copy already running under that name is started again as it is.
        CopyFileW(FixturePath(L"PurgexSleeper.exe").c_str(), Path.c_str(), FALSE);
        TStartedProcess started = StartProcess(Path, {parameters});
        Process = std::move(started.Process);
        ProcessId = started.Id;
    }
    ~TSleeper() { EndIfRunning(Process); }
    TSleeper(const TSleeper&) = delete;
    TSleeper& operator=(const TSleeper&) = delete;

    bool Started() const { return static_cast<bool>(Process); }
    int Id() const { return static_cast<int>(ProcessId); }
    bool Running() const { return Process && WaitForSingleObject(Process.Get(), 0) == WAIT_TIMEOUT; }
    // True once the process has ended, within the time given.
    bool Ended(DWORD timeoutMs = 5000) const {
        return Process && WaitForSingleObject(Process.Get(), timeoutMs) == WAIT_OBJECT_0;
    }
    DWORD ExitCode() const {
        DWORD code = 0;
        GetExitCodeProcess(Process.Get(), &code);
        return code;
    }
    const std::wstring& File() const { return Path; }

private:
    std::wstring Path;
    TUniqueKernelHandle Process;
    DWORD ProcessId = 0;
};

// The running processes whose file name is `exeName` (letter case aside).
inline std::vector<DWORD> ProcessesNamed(const std::wstring& exeName) {
    std::vector<DWORD> ids;
    TUniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL fetched = snapshot && Process32FirstW(snapshot.Get(), &entry); fetched;
         fetched = Process32NextW(snapshot.Get(), &entry))
        if (lstrcmpiW(entry.szExeFile, exeName.c_str()) == 0) ids.push_back(entry.th32ProcessID);
    return ids;
}

// The id of the first running process, this test program's own left out, whose
// file name holds `part` (letters a to z without regard to case); -1 when none
// does.
inline int FindProcessId(const std::wstring& part) {
    for (const TProcessEntry& process : ListRunningProcesses())
        if (ContainsAsciiNoCase(process.ExeName, part)) return static_cast<int>(process.Id);
    return -1;
}

// The partner fixture as a watchdog: copied into `folder` as `watcher` and as
// `partner`, and started as `watcher`, which starts `partner` at once and again
// each time it ends, `restarts` times. When both names are the target's, they
// are a pair that restart each other. When the object goes, the restarts stop
// and every copy of both is ended.
class TWatchdog {
public:
    TWatchdog(const std::wstring& folder, const std::wstring& watcher, const std::wstring& partner,
              unsigned restarts)
        : Watcher(watcher), Partner(partner), Stop(CreateEventW(nullptr, TRUE, FALSE, L"PurgexPartnerStop")) {
        ResetEvent(Stop.Get());
        for (const std::wstring* name : {&watcher, &partner})
            CopyFileW(FixturePath(L"PurgexPartner.exe").c_str(), (folder + *name).c_str(), FALSE);
        Process = StartProcess(folder + watcher, {std::to_wstring(restarts) + L" \"" + folder + partner + L"\""}).Process;
    }
    ~TWatchdog() {
        SetEvent(Stop.Get());
        for (int round = 0; round < 20; ++round) {
            std::vector<DWORD> left = ProcessesNamed(Watcher), partners = ProcessesNamed(Partner);
            left.insert(left.end(), partners.begin(), partners.end());
            if (left.empty()) break;
            for (DWORD id : left) {
                TUniqueKernelHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
                if (process && TerminateProcess(process.Get(), 1)) WaitForSingleObject(process.Get(), 5000);
            }
        }
    }
    TWatchdog(const TWatchdog&) = delete;
    TWatchdog& operator=(const TWatchdog&) = delete;

    bool Started() const { return static_cast<bool>(Process); }
    // Whether the first watcher, the one the test started, still runs.
    bool Running() const { return Process && WaitForSingleObject(Process.Get(), 0) == WAIT_TIMEOUT; }

private:
    std::wstring Watcher, Partner;
    TUniqueKernelHandle Stop;
    TUniqueKernelHandle Process;
};

// Counts every process this test program starts from now on, also through
// the shell: this process is put in a job, which its children join.
class TStartedProcesses {
public:
    TStartedProcesses() : Job(CreateJobObjectW(nullptr, nullptr)) {
        if (Job && !AssignProcessToJobObject(Job.Get(), GetCurrentProcess())) Job.Reset();
    }
    bool Ready() const { return static_cast<bool>(Job); }
    // This process and every one started since, ended or not.
    DWORD Total() const {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info = {};
        if (!Job || !QueryInformationJobObject(Job.Get(), JobObjectBasicAccountingInformation, &info, sizeof info,
                                               nullptr))
            return 0;
        return info.TotalProcesses;
    }

private:
    TUniqueKernelHandle Job;
};

// A window of this thread that counts what reaches it.
class TCountingWindow {
public:
    static constexpr UINT kPing = WM_APP + 1;

    explicit TCountingWindow(bool shown = false) {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"PurgexCountingWindow";
        RegisterClassW(&windowClass);
        Window = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                 nullptr, windowClass.hInstance, nullptr);
        SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        if (shown) {
            ShowWindow(Window, SW_SHOWNOACTIVATE);
            UpdateWindow(Window);
        }
        Paints = 0;
    }
    ~TCountingWindow() { DestroyWindow(Window); }

    HWND Window = nullptr;
    int Pings = 0;
    int Paints = 0;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<TCountingWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message == kPing) return ++self->Pings;
        if (self && message == WM_PAINT) {
            ++self->Paints;
            PAINTSTRUCT paint;
            BeginPaint(window, &paint);
            EndPaint(window, &paint);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
};

}  // namespace purgex::test
