// The system's list of what the next restart deletes, read from the registry
// (HKLM\SYSTEM\CurrentControlSet\Control\Session Manager, PendingFileRenameOperations).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace purgex {

// The paths the next restart deletes, in Win32 form ("C:\x"); none when the
// list is missing or cannot be read.
std::vector<std::wstring> ReadPathsDeletedAtRestart();

// Whether `path` (plain or in "\\?\" form) is among `deleted`, letter case aside
// as the file system compares names.
bool IsDeletedAtRestart(const std::wstring& path, const std::vector<std::wstring>& deleted);
// Where in `deleted` the last deletion of `path` stands; nothing when it is not there.
std::optional<size_t> LastDeletionAt(const std::wstring& path, const std::vector<std::wstring>& deleted);

}  // namespace purgex
