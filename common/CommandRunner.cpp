#include "common/CommandRunner.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "common/Application.h"
#include "common/GetWinVersionInfo.h"
#include "common/ShellLibraries.h"
#include "core/PeImage.h"
#include "common/UniqueHandle.h"

namespace purgex {

std::wstring SystemToolPath(std::wstring_view fileName) {
    wchar_t folder[MAX_PATH + 1] = {};
    UINT length = GetSystemDirectoryW(folder, MAX_PATH + 1);
    // When the buffer is too small the call gives the size it needs, so a length above MAX_PATH
    // means that no path was written.
    if (length == 0 || length > MAX_PATH) return {};
    std::wstring path(folder, length);
    if (path.back() != L'\\') path += L'\\';
    return path.append(fileName);
}

namespace {

// Whether this process already holds the administrators' full rights: before
// Windows Vista any administrator does; later only an elevated token.
bool IsProcessElevated() {
    if (!IsWindowsVistaOrLater()) return true;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TUniqueKernelHandle ownedToken(token);
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    return GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
           elevation.TokenIsElevated != 0;
}

// Started directly: the shell would load COM, and in a console program the
// window system with it, only to call CreateProcess itself. Detached: a
// console tool neither writes into our console nor gets one of its own.
TUniqueKernelHandle StartDirectly(const std::wstring& fileName, const std::wstring& parameters) {
    std::wstring commandLine = L"\"" + fileName + L"\" " + parameters;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION started = {};
    // The file is named by its full path, and the command line is ours: nothing
    // is looked up along the search path.
    if (!CreateProcessW(fileName.c_str(), commandLine.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                        nullptr, &startup, &started))
        return {};
    TUniqueKernelHandle thread(started.hThread);
    return TUniqueKernelHandle(started.hProcess);
}

// Through the shell, asking for elevation: only where this process lacks it.
std::optional<TUniqueKernelHandle> StartElevatedThroughShell(const std::wstring& fileName,
                                                             const std::wstring& parameters, HWND owner) {
    SHELLEXECUTEINFOW start = {};
    start.cbSize = sizeof start;
    // No box of the system's when the tool cannot be started: the caller reports
    // that itself, and a box would hold the removal until someone answers it.
    start.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    start.hwnd = owner;
    start.lpVerb = L"runas";
    start.lpFile = fileName.c_str();
    start.lpParameters = parameters.c_str();
    start.nShow = SW_HIDE;
    if (!ShellExecuteLate(start)) return std::nullopt;
    return TUniqueKernelHandle(start.hProcess);
}

}  // namespace

bool RunHiddenAndWait(const std::wstring& fileName, const std::wstring& parameters, const TWaitOptions& wait,
                      std::optional<unsigned long>* exitCode) {
    if (exitCode) exitCode->reset();
    TUniqueKernelHandle process;
    if (IsProcessElevated()) {
        process = StartDirectly(fileName, parameters);
        if (!process) return false;
    } else {
        std::optional<TUniqueKernelHandle> started = StartElevatedThroughShell(fileName, parameters, wait.Owner);
        if (!started) return false;
        process = std::move(*started);
        if (!process) return true;
    }
    // Sleep until the tool ends or a message arrives; the messages keep the
    // window painting and answering meanwhile.
    constexpr DWORD kStopCheckMs = 100;
    bool ended = false;
    for (;;) {
        if (wait.Pump) wait.Pump->ProcessMessages();
        if (wait.Stopped()) break;
        if (wait.Pump) {
            if (SleepUntilMessage(process.Get(), INFINITE, true) == TWakeReason::Object) {
                ended = true;
                break;
            }
        } else if (WaitForSingleObject(process.Get(), wait.Control ? kStopCheckMs : INFINITE) != WAIT_TIMEOUT) {
            ended = true;
            break;
        }
    }
    DWORD code = 0;
    if (ended && exitCode && GetExitCodeProcess(process.Get(), &code) && code != STILL_ACTIVE) *exitCode = code;
    return true;
}

namespace {

// The quotes keep a name with blanks together as one argument: "stop" and My Service give stop "My
// Service".
std::wstring QuotedParameter(std::wstring_view command, const std::wstring& argument) {
    std::wstring parameters(command);
    parameters += L" \"";
    parameters += argument;
    parameters += L'"';
    return parameters;
}

// MapViewOfFile reports failure as null, not as INVALID_HANDLE_VALUE, and a view is released by
// unmapping it.
struct TViewTraits {
    using THandle = const void*;
    static THandle Invalid() noexcept { return nullptr; }
    static void Close(THandle view) noexcept { ::UnmapViewOfFile(view); }
};

// Service manager handles need CloseServiceHandle; CloseHandle does not apply to them.
struct TServiceHandleTraits {
    using THandle = SC_HANDLE;
    static THandle Invalid() noexcept { return nullptr; }
    static void Close(THandle handle) noexcept { ::CloseServiceHandle(handle); }
};

}  // namespace

bool IsComServerFile(const std::wstring& path) {
    // Read as plain bytes, mapped for reading only; the export is looked for in its tables.
    TUniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    LARGE_INTEGER size = {};
    // An empty file cannot be mapped, and the upper limit keeps the size within a 32-bit size_t
    // for the cast below.
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart == 0 || size.QuadPart > MAXDWORD) return false;
    TUniqueKernelHandle mapping(CreateFileMappingW(file.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping) return false;
    TUniqueHandle<TViewTraits> view(MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0));
    if (!view) return false;
    std::string_view bytes(static_cast<const char*>(view.Get()), static_cast<size_t>(size.QuadPart));
    return IsDllExporting(bytes, "DllRegisterServer");
}

bool StopService(const std::wstring& serviceName, const TWaitOptions& wait) {
    return RunHiddenAndWait(SystemToolPath(L"sc.exe"), QuotedParameter(L"stop", serviceName), wait);
}

bool DeleteService(const std::wstring& serviceName, const TWaitOptions& wait) {
    return RunHiddenAndWait(SystemToolPath(L"sc.exe"), QuotedParameter(L"delete", serviceName), wait);
}

// Asks for no more than the right to query the status. An open that fails for whatever reason
// gives false.
bool ServiceInstalled(const std::wstring& serviceName) {
    if (serviceName.empty()) return false;
    TUniqueHandle<TServiceHandleTraits> manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return false;
    TUniqueHandle<TServiceHandleTraits> service(
        OpenServiceW(manager.Get(), serviceName.c_str(), SERVICE_QUERY_STATUS));
    return static_cast<bool>(service);
}

std::optional<unsigned long> RegisterServerDll(const std::wstring& dllPath, bool Register, const TWaitOptions& wait) {
    // Unregistering asks for the same export: a library that cannot register
    // itself is no COM server of the kind the recipe names.
    if (!IsComServerFile(dllPath)) return std::nullopt;
    // Stays empty when the tool did not start or the wait was stopped, so the result of
    // RunHiddenAndWait need not be looked at.
    std::optional<unsigned long> exitCode;
    RunHiddenAndWait(SystemToolPath(L"regsvr32.exe"), QuotedParameter(Register ? L"/s" : L"/s /u", dllPath), wait,
                     &exitCode);
    return exitCode;
}

}  // namespace purgex
