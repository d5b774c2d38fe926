#include "common/ShellLibraries.h"

#include <shellapi.h>
#include <shlobj.h>

#include "common/SystemFunctions.h"

namespace purgex {

namespace {

HMODULE Shell32() noexcept {
    static HMODULE module = LoadSystemLibrary(L"shell32.dll");
    return module;
}

}  // namespace

HMODULE LoadSystemLibrary(const wchar_t* fileName) noexcept {
    // The flag came with SetDefaultDllDirectories (Windows 8, or 7 with its
    // update); where AddDllDirectory is missing, the flag is refused.
    if (LookUpFunction<FARPROC>(L"kernel32.dll", "AddDllDirectory"))
        return LoadLibraryExW(fileName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    wchar_t folder[MAX_PATH + 1] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH) return nullptr;
    std::wstring path(folder, length);
    if (path.back() != L'\\') path += L'\\';
    path += fileName;
    return LoadLibraryW(path.c_str());
}

bool InitializeComForShell() noexcept {
    using TCoInitializeEx = HRESULT(WINAPI*)(LPVOID, DWORD);
    static HMODULE ole32 = LoadSystemLibrary(L"ole32.dll");
    const auto initialize = LookUpFunction<TCoInitializeEx>(ole32, "CoInitializeEx");
    return initialize && SUCCEEDED(initialize(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
}

std::wstring ShellSpecialFolder(int csidl) {
    using TSHGetSpecialFolderPathW = BOOL(WINAPI*)(HWND, LPWSTR, int, BOOL);
    const auto getFolder = LookUpFunction<TSHGetSpecialFolderPathW>(Shell32(), "SHGetSpecialFolderPathW");
    wchar_t path[MAX_PATH + 4] = {};
    if (!getFolder || !getFolder(nullptr, path, csidl, FALSE)) return {};
    return path;
}

void ShellOpen(HWND owner, const wchar_t* file) noexcept {
    using TShellExecuteW = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
    const auto execute = LookUpFunction<TShellExecuteW>(Shell32(), "ShellExecuteW");
    if (!execute) return;
    InitializeComForShell();
    execute(owner, L"open", file, nullptr, nullptr, SW_SHOWNORMAL);
}

bool ShellExecuteLate(SHELLEXECUTEINFOW& start) noexcept {
    using TShellExecuteExW = BOOL(WINAPI*)(SHELLEXECUTEINFOW*);
    const auto execute = LookUpFunction<TShellExecuteExW>(Shell32(), "ShellExecuteExW");
    if (!execute) return false;
    InitializeComForShell();
    return execute(&start) != FALSE;
}

}  // namespace purgex
