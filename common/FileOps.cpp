#include "FileOps.h"

#include "RemovalRules.h"
#include "UniqueHandle.h"

namespace purgex {

std::vector<TFolderEntry> ListFolder(const std::wstring& pattern) {
    std::vector<TFolderEntry> entries;
    WIN32_FIND_DATAW found;
    TUniqueFind find(FindFirstFileW(pattern.c_str(), &found));
    if (!find) return entries;
    do entries.push_back({found.cFileName, found.dwFileAttributes});
    while (FindNextFileW(find.Get(), &found));
    return entries;
}

bool RemoveFile(const std::wstring& path) { return DeleteFileW(path.c_str()) != FALSE; }

bool RemoveFolder(const std::wstring& path) { return RemoveDirectoryW(path.c_str()) != FALSE; }

void DeleteFilesByMask(std::wstring_view folder, std::wstring_view mask) {
    const std::wstring prefix = FolderWithBackslash(folder);
    for (const TFolderEntry& entry : ListFolder(prefix + std::wstring(mask))) {
        // Folders, "." and ".." among them, are never deleted here.
        if (entry.Attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        RemoveFile(prefix + entry.Name);
    }
}

void DeleteFilesByPath(std::wstring_view path) {
    TFolderAndMask split = SplitFolderAndMask(path);
    DeleteFilesByMask(split.Folder, split.Mask);
}

}  // namespace purgex
