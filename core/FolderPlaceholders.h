// Folder placeholders in recipe paths: "%PROGRAM_FILES%\SearchEye SE" stands for
// the program-files folder of the machine at hand.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace purgex {

// The system's folder numbers: the CSIDL_ values of <shlobj.h>, which this
// portable layer does not include (common/CommonUnit.cpp checks them against
// it), and the temporary folder, which has none.
inline constexpr int kFolderDesktop = 0;           // CSIDL_DESKTOP
inline constexpr int kFolderPrograms = 2;          // CSIDL_PROGRAMS
inline constexpr int kFolderStartMenu = 11;        // CSIDL_STARTMENU
inline constexpr int kFolderAppData = 26;          // CSIDL_APPDATA
inline constexpr int kFolderLocalAppData = 28;     // CSIDL_LOCAL_APPDATA
inline constexpr int kFolderCommonAppData = 35;    // CSIDL_COMMON_APPDATA
inline constexpr int kFolderWindows = 36;          // CSIDL_WINDOWS
inline constexpr int kFolderSystem = 37;           // CSIDL_SYSTEM
inline constexpr int kFolderProgramFiles = 38;     // CSIDL_PROGRAM_FILES
inline constexpr int kFolderProfile = 40;          // CSIDL_PROFILE
inline constexpr int kFolderSystemX86 = 41;        // CSIDL_SYSTEMX86
inline constexpr int kFolderProgramFilesX86 = 42;  // CSIDL_PROGRAM_FILESX86
inline constexpr int kFolderTemp = -1;

struct TFolderPlaceholder {
    std::wstring_view Text;
    int Csidl;     // the system's folder number; kFolderTemp for the temporary folder
    bool PerUser;  // a folder of the user's own, not of the machine
};

// In the order in which they are replaced. None occurs inside another.
inline constexpr TFolderPlaceholder kFolderPlaceholders[] = {
    {L"%APPDATA%", kFolderAppData, true},
    {L"%LOCAL_APPDATA%", kFolderLocalAppData, true},
    {L"%COMMON_APPDATA%", kFolderCommonAppData, false},
    {L"%STARTMENU%", kFolderStartMenu, true},
    {L"%PROGRAMS%", kFolderPrograms, true},
    {L"%PROGRAM_FILES%", kFolderProgramFiles, false},
    {L"%PROGRAM_FILESX86%", kFolderProgramFilesX86, false},
    {L"%WINDOWS%", kFolderWindows, false},
    {L"%SYSTEM%", kFolderSystem, false},
    {L"%SYSTEMX86%", kFolderSystemX86, false},
    {L"%PROFILE%", kFolderProfile, true},
    {L"%DESKTOP%", kFolderDesktop, true},
    {L"%TEMP%", kFolderTemp, true},
};

// Gives the folder of a CSIDL number, or of kFolderTemp for the temporary folder as the
// system reports it (with its trailing backslash). An empty text means the
// system could not say.
using TFolderLookup = std::function<std::wstring(int csidl)>;

// Replaces every placeholder, in table order, each on the result of the one
// before; a folder is asked for only when its placeholder occurs. The temporary
// folder loses its trailing backslash. A placeholder whose folder the system
// cannot report stays as written, so the path names no real folder rather than
// a wrong one.
std::wstring ExpandFolderPlaceholders(std::wstring_view text, const TFolderLookup& lookup);

// Whether `text` names a folder of the user's own through one of its placeholders.
bool UsesPerUserPlaceholder(std::wstring_view text);

}  // namespace purgex
