// How the recipe checks read what a recipe writes: folders and masks as
// Windows would take them, registry keys as a deletion would reach them, folder
// placeholders as the expansion finds them, and recipe texts as a message
// shows them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/RemovalRules.h"

namespace purgex::lint {

// ---------------------------------------------------------------------------
// Texts.

// A count with thousands separators: "16,384".
std::wstring Decimal(size_t number);
// "1 entry", "2 entries".
std::wstring Counted(size_t number, std::wstring_view one, std::wstring_view many);
std::wstring Entries(size_t number);
// A recipe text as a message shows it: quoted, and cut when long.
std::wstring Shown(std::wstring_view text);
// Blanks of any kind, as Unicode has them.
bool IsWhiteSpace(wchar_t c);
// A name that is nothing once blanks of any kind and backslashes are trimmed.
bool IsEmptyName(std::wstring_view name);
std::wstring Join(const std::vector<std::wstring>& parts, size_t from = 0);
// The non-empty parts between any of the separators.
std::vector<std::wstring> SplitParts(std::wstring_view path, std::wstring_view separators);

// ---------------------------------------------------------------------------
// Placeholders.

struct TPlaceholderFault {
    std::wstring Text;
    std::wstring Why;
};

// Texts between percent signs that look like placeholders but are none of the
// thirteen as written.
std::vector<TPlaceholderFault> FindPlaceholderFaults(std::wstring_view text);
// The first text of the form %NAME% or one of the thirteen.
std::optional<std::wstring> FindPlaceholderLike(std::wstring_view text);

// ---------------------------------------------------------------------------
// Folders, as written.

enum class TFolderKind {
    Other,     // a folder of its own below a named place
    Relative,  // below whatever the current folder is
    Root,      // a drive's, a share's or the current drive's root
    Shared,    // a placeholder's folder itself, a folder above one, or a shared folder below one
};

struct TFolderClass {
    TFolderKind Kind = TFolderKind::Other;
    std::wstring What;  // for the messages
};

TFolderClass ClassifyFolder(std::wstring_view folder);
// What a tree's folder is when it is, or its last component's pattern matches,
// a placeholder's folder, a drive root, a folder above one or a shared folder;
// nothing when it is none of them.
std::optional<std::wstring> SharedFolderMatching(std::wstring_view tree);
// The file and folder steps take only absolute paths: "X:\\..." and "\\\\?\\...", or
// what a placeholder at the start expands to.
bool IsAbsoluteOnceExpanded(std::wstring_view path);
// What the checks say of a path that is not absolute.
inline constexpr wchar_t kNotAbsolute[] = L"Purgex refuses it and deletes nothing by it";
// The wildcards of a mask: "*" and "?", and the three that the system's file
// listing takes as wildcards too when a mask holds them ("<" for "*", ">" for
// "?", "\"" for "."), though a file name can hold none of them.
inline constexpr std::wstring_view kWildcards = L"*?<>\"";
// A mask that leaves hardly any file of a folder out: wildcards with fewer than
// three other characters, a short extension not counted ("*", "*.*", "*.dll",
// "a?.exe", "<.<").
bool IsBroadMask(std::wstring_view mask);
// The first part of a path written as an 8.3 short name ("PROGRA~1"): a "~"
// followed by a digit. The checks cannot know which long name it stands for.
std::optional<std::wstring> ShortNamePart(std::wstring_view path);

// ---------------------------------------------------------------------------
// Registry keys.

struct TKeyName {
    std::vector<std::wstring> Parts;   // as written
    std::vector<std::wstring> Folded;  // a to z folded
};

TKeyName KeyName(std::vector<std::wstring> parts);
std::wstring ShownKey(TRootKey root, const TKeyName& key);
// The key that a registry-key entry deletes: its key path trimmed where it spells
// out the subkey, then the subkey below it, or below the root key when the
// subkey begins with a backslash. Empty parts name no key of their own.
TKeyName DeletedKey(std::wstring_view keyPath, std::wstring_view subkey);
// Why deleting the key would take what is not the target's; nothing when the
// key may go.
std::optional<std::wstring> WhyKeyTooBroad(const TKeyName& key);
// Whether 64-bit Windows shows a 32-bit program another key than a 64-bit one
// under this name.
bool IsRedirected(TRootKey root, const TKeyName& key);

}  // namespace purgex::lint
