// The text rules of the registry, file and folder removal: cutting a recovery
// value into its fields, splitting a file path into folder and mask, trimming a
// registry key path, choosing a recovery entry's root key.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace purgex {

// Replaces the contents of `list` with the fields of `text` cut at `delimiter`
// (exact comparison), in order. A text holding k non-overlapping delimiters read
// from the left gives k + 1 fields; empty fields stay and nothing is trimmed.
// A text whose end starts a delimiter that runs into the end ("a|=" at "|=|")
// gives an empty last field in place of that end. An empty delimiter gives the
// text as its one field.
void SplitString(std::vector<std::wstring>& list, std::wstring_view text, std::wstring_view delimiter);

inline constexpr wchar_t kRecoveryDelimiter[] = L"|=|";

// Where the startup and uninstall steps look, below the current user and the
// machine. The Uninstall key's path ends in a backslash: the key below it is
// named by the entry.
inline constexpr wchar_t kRunKeyPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kUninstallKeyPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// A file path cut into the folder it names and the file name or mask after it.
struct TFolderAndMask {
    std::wstring Folder;
    std::wstring Mask;
};

// The folder is `path` up to its last backslash or colon, without that backslash
// unless it is the first character or follows a colon or another backslash
// (C:\Dir\a.log → C:\Dir, C:\a.log → C:\, C:a.log → C:, \a.log → \, a.log → "");
// the mask is what follows, empty when `path` ends in a backslash.
TFolderAndMask SplitFolderAndMask(std::wstring_view path);

// The folder as the start of a listing pattern: with a backslash appended unless
// it ends in one. An empty folder becomes "\", the root of the current drive.
std::wstring FolderWithBackslash(std::wstring_view folder);

// The key path to open before deleting `subkey` below it. A key path that spells
// out the whole key, that is equals `subkey` or ends with a backslash followed by
// it (exact, case-sensitive), loses the subkey and keeps the backslash before it;
// any other key path is used unchanged, so a subkey text that merely occurs
// inside the key path never redirects the deletion to a key nobody named.
std::wstring TrimKeyPath(std::wstring_view keyPath, std::wstring_view subkey);

// A path that names no drive, or only a drive without its root, would be read
// against the current folder: only "X:\..." and "\\?\..." are absolute.
bool IsAbsolutePath(std::wstring_view path);

enum class TRootKey { ClassesRoot, CurrentUser, LocalMachine };

// The root key's full name: "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER" or
// "HKEY_LOCAL_MACHINE".
std::wstring_view RootKeyName(TRootKey root) noexcept;

// "HKEY_CLASSES_ROOT", "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER", exactly as
// written; any other text selects the current user.
TRootKey RecoveryRootKey(std::wstring_view name);

// What one value of the recovery section asks for.
struct TRecoveryEntry {
    TRootKey Root = TRootKey::CurrentUser;
    std::wstring KeyPath;
    // Written only when the value name is not empty. A value name without a data
    // field writes an empty string, as a data field left empty does.
    bool WritesValue = false;
    std::wstring ValueName;
    std::wstring Data;
};

// Nothing when the value has fewer than two fields; fields after the fourth are
// ignored.
std::optional<TRecoveryEntry> ParseRecoveryEntry(std::wstring_view value);

}  // namespace purgex
