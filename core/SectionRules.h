// The rules of the folder tree, shortcut and scheduled task sections that are
// text alone: how a tree's pattern is matched, when a path lies inside a
// folder, and what a task's path names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace purgex {

// How deep a tree's walk goes below the tree's own folder, and how many files
// and folders it looks at in one tree, before it stops and reports what stays.
inline constexpr size_t kTreeDepthLimit = 64;
inline constexpr size_t kTreeItemLimit = 100000;

// Whether `name` matches `pattern`: "*" any run of characters, "?" any one,
// letters a to z compared without regard to case, everything else exactly.
// Only the long name is matched, never the 8.3 short name the system also
// matches a listing against ("*.tmp" finding "long.tmpx"). Linear in the
// lengths times each other at worst.
bool MatchesWildcards(std::wstring_view name, std::wstring_view pattern);
bool HoldsWildcards(std::wstring_view text);

// A tree's folder cut into its parent and its last component, which may hold
// wildcards matched against the parent's folders. Trailing backslashes are
// left out; Parent is empty when the path has no component below its root.
struct TTreePattern {
    std::wstring Parent;
    std::wstring Leaf;
};
TTreePattern SplitTreePattern(std::wstring_view path);

// Whether `path` is `folder` or lies below it, on whole components: letters
// a to z compared without regard to case, "/" taken for "\" and a trailing
// backslash of either ignored. "C:\A B2\x.exe" is not inside "C:\A B".
bool IsPathInside(std::wstring_view path, std::wstring_view folder);

// A file name ending in ".lnk", in any letter case.
bool IsShortcutName(std::wstring_view name);

// A task's path as the scheduler takes it: "\Name", "\Folder\Name", or a
// folder of tasks ending in "\" ("\Folder\"). Empty: "" or "\" alone, which
// would be every task of the machine.
struct TTaskPath {
    std::wstring Path;  // with the leading backslash, without a trailing one
    bool Folder = false;
    bool Empty = true;
};
TTaskPath ParseTaskPath(std::wstring_view text);

}  // namespace purgex
