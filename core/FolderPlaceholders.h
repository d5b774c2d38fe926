// Folder placeholders in recipe paths: "%PROGRAM_FILES%\SearchEye SE" stands for
// the program-files folder of the machine at hand.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace purgex {

struct TFolderPlaceholder {
    std::wstring_view Text;
    int Csidl;  // the system's folder number; -1 for the temporary folder
};

// In the order in which they are replaced. None occurs inside another.
inline constexpr TFolderPlaceholder kFolderPlaceholders[] = {
    {L"%APPDATA%", 26},       {L"%LOCAL_APPDATA%", 28},    {L"%COMMON_APPDATA%", 35},
    {L"%STARTMENU%", 11},     {L"%PROGRAMS%", 2},          {L"%PROGRAM_FILES%", 38},
    {L"%PROGRAM_FILESX86%", 42}, {L"%WINDOWS%", 36},       {L"%SYSTEM%", 37},
    {L"%SYSTEMX86%", 41},     {L"%PROFILE%", 40},          {L"%DESKTOP%", 0},
    {L"%TEMP%", -1},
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

}  // namespace purgex
