#include "common/CommonUnit.h"

#include <windows.h>
#include <shlobj.h>

#include "common/ShellLibraries.h"
#include "common/SystemFunctions.h"
#include "core/FolderPlaceholders.h"

namespace purgex {

// The portable rules name the system's folder numbers themselves.
static_assert(kFolderDesktop == CSIDL_DESKTOP && kFolderPrograms == CSIDL_PROGRAMS &&
              kFolderStartMenu == CSIDL_STARTMENU && kFolderAppData == CSIDL_APPDATA &&
              kFolderLocalAppData == CSIDL_LOCAL_APPDATA && kFolderCommonAppData == CSIDL_COMMON_APPDATA &&
              kFolderWindows == CSIDL_WINDOWS && kFolderSystem == CSIDL_SYSTEM &&
              kFolderProgramFiles == CSIDL_PROGRAM_FILES && kFolderProfile == CSIDL_PROFILE &&
              kFolderSystemX86 == CSIDL_SYSTEMX86 && kFolderProgramFilesX86 == CSIDL_PROGRAM_FILESX86);

namespace {

using TGetSystemWow64DirectoryW = UINT(WINAPI*)(LPWSTR, UINT);

// A folder that a kernel32 function writes into a buffer; empty on failure.
template <typename TGetFolder>
std::wstring KernelFolder(TGetFolder getFolder) {
    wchar_t folder[MAX_PATH + 1] = {};
    const UINT length = getFolder(folder, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH) return {};
    return std::wstring(folder, length);
}

// The machine's program-files folder as its own key names it, in this
// process's view, where the shell reads it too (a 32-bit program on 64-bit
// Windows is given the 32-bit folder). Only a plain local path is taken:
// a value that needs expanding is left to the shell.
std::wstring ProgramFilesFolder(const wchar_t* valueName) {
    TRegistryHandle registry(KEY_QUERY_VALUE);
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKey(L"Software\\Microsoft\\Windows\\CurrentVersion", false)) return {};
    std::wstring folder = registry.ReadString(valueName).value_or(std::wstring());
    const bool drivePath = folder.size() >= 3 && ((folder[0] | 0x20) >= L'a' && (folder[0] | 0x20) <= L'z') &&
                           folder[1] == L':' && folder[2] == L'\\';
    if (!drivePath || folder.find_first_of(L"%/") != std::wstring::npos) return {};
    return folder;
}

// The machine's own folders that the system reports without the shell: loading
// the shell loads the window system with it, which the console program needs
// for nothing else. Each comes from where the shell takes it, or from the
// system's own record of it, never from the environment or a user's hive, which
// a user could change under a program run as SYSTEM. Empty where it cannot be
// had so; the shell is asked then.
std::wstring MachineFolder(int csidl) {
    std::wstring folder;
    switch (csidl) {
    case kFolderWindows:
        // The machine's folder, also under Terminal Services, where a program
        // may be given a folder of its user's as its "Windows folder".
        folder = KernelFolder(GetSystemWindowsDirectoryW);
        break;
    case kFolderSystem: folder = KernelFolder(GetSystemDirectoryW); break;
    case kFolderSystemX86: {
        // On 32-bit Windows there is no such folder, and the call fails: the
        // shell then gives the system folder.
        const auto getWow64 =
            LookUpFunction<TGetSystemWow64DirectoryW>(L"kernel32.dll", "GetSystemWow64DirectoryW");
        if (getWow64) folder = KernelFolder(getWow64);
        break;
    }
    case kFolderProgramFiles: folder = ProgramFilesFolder(L"ProgramFilesDir"); break;
    case kFolderProgramFilesX86: folder = ProgramFilesFolder(L"ProgramFilesDir (x86)"); break;
    default: break;
    }
    // As the shell gives a folder: without a backslash at its end, but for a drive's root.
    if (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
    return folder;
}

}  // namespace

std::wstring GetSpecialFolder(int csidl) {
    std::wstring folder = MachineFolder(csidl);
    return folder.empty() ? ShellSpecialFolder(csidl) : folder;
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
