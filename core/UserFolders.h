// Whether a user's own folder, as that user's hive writes it, may be used by a
// run of every user: the user controls the hive, so the folder it names is
// hostile input to a program that runs as SYSTEM. Only a folder on a local fixed
// drive is used; a network or device path, a path with control characters, and
// a folder that does not exist where the hive moved it are refused, and so none
// of that user's traces below it are said to be absent.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace purgex {

// What a folder path leads to, told from its text alone.
enum class TFolderPathKind : unsigned char {
    Drive,          // "X:\..." or "\\?\X:\...": a drive's folder, local if the drive is
    NotAbsolute,    // "x", "X:x", "\x": read against some current folder
    Network,        // "\\host\share", "\\?\UNC\host\share"
    Device,         // "\\.\...", "\\?\GLOBALROOT\...", "\\?\Volume{...}", "\??\..."
    Control,        // holds a control character or a lone surrogate
    NotAName,       // holds * ? " < > | or a colon after the drive's
};

struct TFolderPathClass {
    TFolderPathKind Kind = TFolderPathKind::NotAbsolute;
    wchar_t Drive = 0;  // the drive letter, upper case, for Drive
};

TFolderPathClass ClassifyFolderPath(std::wstring_view path);

// Where a user's folder of a per-user CSIDL number (-1 the temporary folder)
// lies in a profile the system made: the part after the profile's folder
// ("AppData\Roaming"), in the layout of Windows Vista and later or of Windows
// XP: empty for 40, the profile itself; nothing for a number that has no such
// folder.
std::optional<std::wstring_view> DefaultUserFolder(int csidl, bool vistaLayout);

// One user's folder, as a run over every user has it.
struct TUserFolder {
    // The value in the user's hive, as written; nothing when the hive has none
    // (or there is no hive) and the profile's default stands.
    std::optional<std::wstring> Written;
    // The folder for that user; empty when the value names a folder of another
    // account's (%APPDATA% or %TEMP% inside it: those would be this program's).
    std::wstring Folder;
    // The profile's default location for it.
    std::wstring Default;
};

enum class TFolderState : unsigned char { Exists, Missing, Unknown };

// What only the system can tell: whether a drive is a fixed one, and whether a
// folder exists (Unknown, with the reason, when that cannot be told).
struct TFolderQuestions {
    std::function<bool(wchar_t drive)> IsFixedDrive;
    std::function<TFolderState(const std::wstring& folder, std::wstring& why)> State;
};

// Why the user's folder that `placeholder` stands for may not be used; nothing
// when it may. It may be used when it is a drive's folder, the drive a fixed
// one, and the folder exists; a folder that does not exist is used only when it
// is the profile's default location, which a user may simply not have yet: a
// folder the hive moved to where nothing is might be hiding the user's files,
// which then sit elsewhere, so nothing under it counts as absent.
std::optional<std::wstring> UserFolderRefusal(std::wstring_view placeholder, const TUserFolder& folder,
                                              const TFolderQuestions& ask);

}  // namespace purgex
