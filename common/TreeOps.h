// A folder tree's operations: what a folder holds, and a link in a tree
// removed as the link. Each file and each emptied folder of a tree goes through
// FileOps one at a time, so that each can be looked at before it goes.
#pragma once

#include <string>

#include "core/RemovalSystem.h"

namespace purgex {

// Everything directly in the folder, "." and ".." left out, at most `limit`
// entries; refused when it is not absolute or a link is on the way to it.
TFolderItems ListFolderItemsOf(const std::wstring& folder, size_t limit);

// Removes the link `path` (a junction, a folder's symbolic link or a mount
// point) as itself: opened as the link, never through it, and refused when the
// handle the system gives is not the link's own (under Wine a Unix link opens
// as the folder it points to, which is never removed here). Absent when nothing
// is there; refused when it is no link.
TOutcome RemoveFolderLinkOutcome(const std::wstring& path);

}  // namespace purgex
