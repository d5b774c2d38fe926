// What the next restart deletes: the system keeps a list of pending renames as
// pairs of texts, the path and its new name, and a pair whose new name is empty
// is a deletion. The paths are in the system's own form, "\??\C:\x".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/FunctionRef.h"

namespace purgex {

// The paths that the pairs in `multiString` (the value's texts, each ended by a
// NUL, as the registry holds them) delete, in their Win32 form ("C:\x"): the
// "\??\" before each path left out. A pair that renames is no deletion, and a
// path left without its pair at the end is none either.
std::vector<std::wstring> PathsDeletedAtRestart(std::wstring_view multiString);

// The same list without the deletions of the paths `drops` says yes to (each
// in its Win32 form); renames and every other pair stay as they were, each
// text ended by its NUL and the list by one more. Empty when no pair is left.
std::wstring WithoutDeletions(std::wstring_view multiString, TFunctionRef<bool(const std::wstring&)> drops);

// The path without the prefix that keeps the system from rewriting it: "\\?\C:\x"
// and "\??\C:\x" as "C:\x", "\\?\UNC\host\share" as "\\host\share".
std::wstring WithoutLongPrefix(std::wstring_view path);

}  // namespace purgex
