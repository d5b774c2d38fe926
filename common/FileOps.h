// Files and folders: listing a folder and the files a mask matches, deleting
// a listed file, removing an empty folder. Nothing here is recursive.
//
// Deleting here never goes through a link: a folder is not entered when it, or
// any folder above it, is a junction, a symbolic link or a mount point, and a
// file that is a link is deleted as the link. Files are deleted by the exact
// name the listing gave, through "\\?\" paths, so that names Win32 would
// rewrite ("nul", "name.", "name ") name themselves; a listed name holding a
// path separator is never handed to a delete. A folder that is not absolute is
// never listed: it would be read against the current folder.
#pragma once

#include <windows.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/RemovalSystem.h"
#include "core/Trace.h"
#include "common/SystemFunctions.h"

namespace purgex {

// The path as one absolute path: "." and ".." resolved, "/" made "\". Empty
// when it is not absolute.
std::wstring FullPath(std::wstring_view path);
// The path as the system takes it without rewriting its names ("\\?\" before it).
std::wstring LongPath(const std::wstring& full);
// The path the system says an open handle stands for, in "\\?\" form; empty
// where it cannot say.
std::wstring FinalPath(HANDLE file);
// Whether the system names the open handle by `path` (a "\\?\\" path): what a
// link that shows as a plain file, or a folder link on the way, gives away.
// Asked of the object manager, which is cheaper than FinalPath; nothing where
// neither can say.
std::optional<bool> HandleNamedBy(HANDLE file, const std::wstring& path);
struct TFolderEntry {
    std::wstring Name;
    DWORD Attributes;
};

// Every entry of the pattern's folder whose name matches its last part under the
// system's wildcard rules: files and folders, hidden and system ones, "." and
// "..". Nothing when the pattern matches nothing or its folder does not exist.
std::vector<TFolderEntry> ListFolder(const std::wstring& pattern);

// A path the system gave in "\\?\" form, in the form `given` was written in:
// "\\?\C:\x" as "C:\x" and "\\?\UNC\host\share" as "\\host\share" for a plain
// path; unchanged for a path that was itself given in "\\?\" form.
std::wstring InGivenForm(std::wstring_view longPath, std::wstring_view given);

// The reason not to enter `folder`: it, or a folder above it, is a link. Nothing
// when it may be entered (or does not exist).
std::optional<std::wstring> LinkOnTheWay(const std::wstring& folder);

// The files of `folder` that `mask` matches (wildcards * and ?), folders left
// out, each with its attributes; refused when `folder` is not absolute or a
// link is on the way to it.
TFileListing ListMatchingFiles(std::wstring_view folder, std::wstring_view mask);

// How a file that cannot be deleted because it is in use is handled.
enum class TInUseFiles { Leave, ScheduleAtRestart };

// Deletes the file `path` (a listed file: its folder and the name as listed),
// or the link it is, a read-only one too: its attribute is cleared through its
// own handle and put back when the deletion still fails. Absent when nothing is
// there; a folder is never deleted; Failed with Error kAccessDeniedError when
// the file's security keeps this program out.
TOutcome RemoveFileOutcome(const std::wstring& path, TInUseFiles inUse = TInUseFiles::Leave);
// Removes the folder when it is empty, a read-only one as a read-only file;
// refused when it, or a folder above it, is a link.
TOutcome RemoveFolderOutcome(const std::wstring& path);
// Schedules the folder for removal at the next restart when all it still holds
// are files already scheduled there (`scheduledFiles`, as listed): the restart
// deletes them first and then the folder. Nothing when it holds anything else,
// a link is on the way to it, or the system refuses.
std::optional<TOutcome> ScheduleFolderAfterItsFiles(const std::wstring& path,
                                                    const std::set<std::wstring>& scheduledFiles);
// Whether the folder is there; a failure, with the system's reason, when the
// system cannot say (access denied).
TFolderPresence FolderExists(const std::wstring& path);
// Makes the Administrators the owner of the file or folder itself (never through
// a link: refused when it, or a folder on the way to it, is one) and gives it an
// access list of its own that lets them delete it. Removed when done.
TOutcome TakeOwnershipToDelete(const std::wstring& path, bool folder);

}  // namespace purgex
