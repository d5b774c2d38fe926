#include "common/CommonUnit.h"

#include <windows.h>
#include <shlobj.h>

#include "common/ShellLibraries.h"
#include "core/FolderPlaceholders.h"

namespace purgex {

// The portable rules name the system's folder numbers themselves.
static_assert(kFolderDesktop == CSIDL_DESKTOP && kFolderPrograms == CSIDL_PROGRAMS &&
              kFolderStartMenu == CSIDL_STARTMENU && kFolderAppData == CSIDL_APPDATA &&
              kFolderLocalAppData == CSIDL_LOCAL_APPDATA && kFolderCommonAppData == CSIDL_COMMON_APPDATA &&
              kFolderWindows == CSIDL_WINDOWS && kFolderSystem == CSIDL_SYSTEM &&
              kFolderProgramFiles == CSIDL_PROGRAM_FILES && kFolderProfile == CSIDL_PROFILE &&
              kFolderSystemX86 == CSIDL_SYSTEMX86 && kFolderProgramFilesX86 == CSIDL_PROGRAM_FILESX86);

std::wstring GetSpecialFolder(int csidl) {
    return ShellSpecialFolder(csidl);
}

std::wstring GetTempFolder() {
    wchar_t path[1024] = {};
    DWORD length = GetTempPathW(static_cast<DWORD>(std::size(path)), path);
    if (length == 0 || length >= std::size(path)) return {};
    return std::wstring(path, length);
}

std::wstring ExpandFolderPlaceholders(const std::wstring& text) {
    return purgex::ExpandFolderPlaceholders(text, [](int csidl) {
        return csidl == kFolderTemp ? GetTempFolder() : GetSpecialFolder(csidl);
    });
}

}  // namespace purgex
