// Whether only the machine's administrators may write in a folder or swap out a
// file or folder: what PurgexCli asks before it writes its log in a folder, and
// before it leaves a file to the restart to delete. Run as SYSTEM, a folder that
// an ordinary user may write in, or a folder above it that the user may rename,
// lets that user steer the write or the deletion to another file.
//
// Every folder from the drive's root down is opened as itself and checked as
// the deletes check them (no link on the way); its owner and its access list are
// read from that handle and judged by core/AccessRules.h. The account this
// program runs as counts with SYSTEM and the Administrators: what it owns, it
// could change itself anyway.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "common/UniqueHandle.h"
#include "core/AccessRules.h"

namespace purgex {

// The owner and the entries of the access list of an open file or folder (the
// handle needs READ_CONTROL); nothing, and the system's code in `error`, when
// they cannot be read.
std::optional<TObjectSecurity> ReadObjectSecurity(HANDLE object, DWORD& error);

// Why someone else than the administrators (and this program's own account)
// may change `security`'s object as `role` guards against; nothing when nobody may.
std::optional<std::wstring> WhyOthersMayChangeObject(const TObjectSecurity& security, TGuardedRole role);

// Why `path` (an existing file or folder, as `role` says) cannot be trusted to
// stay what it is: it, or a folder above it, is a link or may be changed by
// someone else than the administrators (the folder holding a file as a
// holding folder, the folders above as such). Nothing when it can. A path
// that is not absolute or not on a drive letter is never trusted.
std::optional<std::wstring> WhyNotAdminOnly(const std::wstring& path, TGuardedRole role);

// Makes `folder` and the folders above it that are missing, each with an access
// list of its own for SYSTEM and the Administrators alone (full control,
// handed down to what it holds; owner the Administrators), then checks the whole
// path as WhyNotAdminOnly does: a folder somebody made first, even a moment
// before, is judged as it is. Nothing when the folder is ready to be written in;
// else why not.
std::optional<std::wstring> MakeAdminOnlyFolder(const std::wstring& folder);

// Opens the file `path` to add to its end, making it when it is missing: in a
// folder that only the administrators may write in (made so, with the folders
// above it, when missing), the file itself as itself, never through a link,
// a plain file with no other name that nobody else may write, delete or
// rename. Nothing is written or truncated on the way. No handle, and why in
// `why`, when any of it does not hold.
TUniqueFile OpenFileToAppend(const std::wstring& path, std::wstring& why);

// The folders that belong to the machine's users whatever their access lists
// say: the folder of every user profile the system lists, and the folder
// profiles are made in (ProfilesDirectory), from the 64-bit registry view.
std::vector<std::wstring> UserProfileFolders();

// Why `path` may not be left to the restart to delete: it lies in a user's
// profile, or a user could swap it or a folder on its path out meanwhile (a
// folder is checked as one holding files). Nothing when the restart may delete it.
std::optional<std::wstring> WhyNotForTheRestart(const std::wstring& path, bool isFolder);

}  // namespace purgex
