/*
 * Asks the system for its special and temporary folders and supplies them to the placeholder
 * expansion; a folder that cannot be had gives an empty text.
 */
#include "common/CommonUnit.h"

#include <windows.h>
#include <shlobj.h>

#include "core/FolderPlaceholders.h"

namespace purgex {

std::wstring GetSpecialFolder(int csidl) {
    wchar_t path[MAX_PATH + 4] = {};
    if (!SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE)) return {};
    return path;
}

std::wstring GetTempFolder() {
    wchar_t path[1024] = {};
    DWORD length = GetTempPathW(static_cast<DWORD>(std::size(path)), path);
    if (length == 0 || length >= std::size(path)) return {};
    return std::wstring(path, length);
}

std::wstring ExpandFolderPlaceholders(const std::wstring& text) {
    return purgex::ExpandFolderPlaceholders(text, [](int csidl) {
        // The expansion asks for the temporary folder with -1, since that folder has no CSIDL
        // number.
        return csidl == -1 ? GetTempFolder() : GetSpecialFolder(csidl);
    });
}

}  // namespace purgex
