#include "common/DllSearch.h"

#include <windows.h>

#include "common/SystemFunctions.h"

namespace purgex {

// Both are looked up at run time: Windows XP has neither, and an image that
// imports one of them does not load there at all.
TDllSearch RestrictDllSearchToSystemFolder() noexcept {
    using TSetDefaultDllDirectories = BOOL(WINAPI*)(DWORD);
    using TSetDllDirectory = BOOL(WINAPI*)(LPCWSTR);
    if (auto setDefault = LookUpFunction<TSetDefaultDllDirectories>(L"kernel32.dll", "SetDefaultDllDirectories");
        setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32))
        return TDllSearch::SystemFolderOnly;
    if (auto setDirectory = LookUpFunction<TSetDllDirectory>(L"kernel32.dll", "SetDllDirectoryW");
        setDirectory && setDirectory(L""))
        return TDllSearch::NotInCurrentFolder;
    return TDllSearch::Unchanged;
}

}  // namespace purgex
