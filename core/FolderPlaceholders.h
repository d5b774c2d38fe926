// Folder placeholders in recipe paths: "%PROGRAM_FILES%\SearchEye SE" stands for
// the program-files folder of the machine at hand.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace purgex {

struct TFolderPlaceholder {
    std::wstring_view Text;
    int Csidl;     // the system's folder number; -1 for the temporary folder
    bool PerUser;  // a folder of the user's own, not of the machine
};

// In the order in which they are replaced. None occurs inside another.
inline constexpr TFolderPlaceholder kFolderPlaceholders[] = {
    {L"%APPDATA%", 26, true},          {L"%LOCAL_APPDATA%", 28, true}, {L"%COMMON_APPDATA%", 35, false},
    {L"%STARTMENU%", 11, true},        {L"%PROGRAMS%", 2, true},       {L"%PROGRAM_FILES%", 38, false},
    {L"%PROGRAM_FILESX86%", 42, false}, {L"%WINDOWS%", 36, false},     {L"%SYSTEM%", 37, false},
    {L"%SYSTEMX86%", 41, false},       {L"%PROFILE%", 40, true},       {L"%DESKTOP%", 0, true},
    {L"%TEMP%", -1, true},
};

// Gives the folder of a CSIDL number, or of -1 for the temporary folder as the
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
