// Files and folders: listing a folder, deleting files by folder and mask,
// removing an empty folder. Nothing here is recursive and nothing reports a
// failure: what cannot be deleted stays.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace purgex {

struct TFolderEntry {
    std::wstring Name;
    DWORD Attributes;
};

// Every entry of the pattern's folder whose name matches its last part under the
// system's wildcard rules: files and folders, hidden and system ones, "." and
// "..". Nothing when the pattern matches nothing or its folder does not exist.
std::vector<TFolderEntry> ListFolder(const std::wstring& pattern);

// Deletes one file; never a folder.
bool RemoveFile(const std::wstring& path);
// Removes a folder only when it is empty.
bool RemoveFolder(const std::wstring& path);

// Deletes every file of `folder` whose name matches `mask` (wildcards * and ?),
// hidden and system files included. Sub-folders and their files stay, and so
// does a file whose deletion fails. An empty folder is the current drive's root.
void DeleteFilesByMask(std::wstring_view folder, std::wstring_view mask);

// Splits `path` into its folder and its last part and deletes by that mask. A
// path that ends in a backslash has an empty mask and deletes nothing.
void DeleteFilesByPath(std::wstring_view path);

}  // namespace purgex
