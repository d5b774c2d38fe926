#include "CommandRunner.h"

#include <windows.h>
#include <shellapi.h>

#include <exception>
#include <optional>
#include <string>

#include "Application.h"
#include "GetWinVersionInfo.h"
#include "PeImage.h"
#include "ProcessOps.h"
#include "UniqueHandle.h"

namespace purgex {

std::wstring SystemToolPath(std::wstring_view fileName) {
    wchar_t folder[MAX_PATH + 1] = {};
    UINT length = GetSystemDirectoryW(folder, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH) return {};
    std::wstring path(folder, length);
    if (path.back() != L'\\') path += L'\\';
    return path.append(fileName);
}

bool RunHiddenAndWait(const std::wstring& fileName, const std::wstring& parameters) {
    TApplication& application = TApplication::Instance();
    SHELLEXECUTEINFOW start = {};
    start.cbSize = sizeof start;
    // No box of the system's when the tool cannot be started: the caller reports
    // that itself, and a box would hold the removal until someone answers it.
    start.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    start.hwnd = application.MainWindow();
    start.lpVerb = IsWindowsVistaOrLater() ? L"runas" : nullptr;
    start.lpFile = fileName.c_str();
    start.lpParameters = parameters.c_str();
    start.nShow = SW_HIDE;
    if (!ShellExecuteExW(&start)) return false;
    TUniqueKernelHandle process(start.hProcess);
    // Sleep until the tool ends or a message arrives; the messages keep the
    // window painting and answering meanwhile.
    for (;;) {
        application.ProcessMessages();
        if (application.Terminated() || !process) break;
        if (SleepUntilMessage(process.Get(), INFINITE, true) == TWakeReason::Object) break;
    }
    return true;
}

namespace {

std::wstring QuotedParameter(std::wstring_view command, const std::wstring& argument) {
    std::wstring parameters(command);
    parameters += L" \"";
    parameters += argument;
    parameters += L'"';
    return parameters;
}

struct TViewTraits {
    using THandle = const void*;
    static THandle Invalid() noexcept { return nullptr; }
    static void Close(THandle view) noexcept { ::UnmapViewOfFile(view); }
};

// Reads the file as plain bytes, mapped for reading only, and looks for the
// export in its tables.
bool IsComServerFile(const std::wstring& path) {
    TUniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart == 0 || size.QuadPart > MAXDWORD) return false;
    TUniqueKernelHandle mapping(CreateFileMappingW(file.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping) return false;
    TUniqueHandle<TViewTraits> view(MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0));
    if (!view) return false;
    std::string_view bytes(static_cast<const char*>(view.Get()), static_cast<size_t>(size.QuadPart));
    return IsDllExporting(bytes, "DllRegisterServer");
}

}  // namespace

bool StopService(const std::wstring& serviceName) {
    return RunHiddenAndWait(SystemToolPath(L"sc.exe"), QuotedParameter(L"stop", serviceName));
}

bool DeleteService(const std::wstring& serviceName) {
    return RunHiddenAndWait(SystemToolPath(L"sc.exe"), QuotedParameter(L"delete", serviceName));
}

void RegisterServerDll(const std::wstring& dllPath, bool Register) {
    try {
        // Unregistering asks for the same export: a library that cannot register
        // itself is no COM server of the kind the recipe names.
        if (!IsComServerFile(dllPath)) return;
        RunHiddenAndWait(SystemToolPath(L"regsvr32.exe"), QuotedParameter(Register ? L"/s" : L"/s /u", dllPath));
    } catch (const std::exception&) {
        const std::wstring text = L"Unable to register " + dllPath;
        MessageBoxW(TApplication::Instance().MainWindow(), text.c_str(), ApplicationTitle().c_str(),
                    MB_OK);
    }
}

}  // namespace purgex
