#include "common/DllSearch.h"

#include <windows.h>

namespace purgex {

namespace {

// Both are looked up at run time: Windows XP has neither, and an image that
// imports one of them does not load there at all.
template <typename TFunction>
TFunction KernelFunction(const char* name) noexcept {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    FARPROC function = kernel ? GetProcAddress(kernel, name) : nullptr;
    return reinterpret_cast<TFunction>(reinterpret_cast<void (*)()>(function));
}

}  // namespace

TDllSearch RestrictDllSearchToSystemFolder() noexcept {
    using TSetDefaultDllDirectories = BOOL(WINAPI*)(DWORD);
    using TSetDllDirectory = BOOL(WINAPI*)(LPCWSTR);
    if (auto setDefault = KernelFunction<TSetDefaultDllDirectories>("SetDefaultDllDirectories");
        setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32))
        return TDllSearch::SystemFolderOnly;
    if (auto setDirectory = KernelFunction<TSetDllDirectory>("SetDllDirectoryW"); setDirectory && setDirectory(L""))
        return TDllSearch::NotInCurrentFolder;
    return TDllSearch::Unchanged;
}

}  // namespace purgex
