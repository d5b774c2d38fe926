/*
 * Lists what lies directly in a folder and removes a folder link without touching what it points
 * to. Both functions first make the path absolute, then refuse it when LinkOnTheWay reports a
 * link, and only then ask the file system, through the long form of the path. Absence is kept
 * apart from refusal and from failure throughout. The removal works on an open handle that is
 * checked to be the link's own before anything is deleted.
 */
#include "common/TreeOps.h"

#include "common/Encoding.h"
#include "common/FileOps.h"
#include "common/SystemFunctions.h"
#include "common/UniqueHandle.h"
#include "core/RemovalRules.h"

namespace purgex {

namespace {

// Either the last name or a folder on the way to it is missing; both mean that nothing is there.
bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

using TSetFileInformationByHandle = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);

}  // namespace

TFolderItems ListFolderItemsOf(const std::wstring& folder, size_t limit) {
    TFolderItems listing;
    const std::wstring full = FullPath(folder);
    if (full.empty()) {
        listing.Refusal = L"\"" + folder + L"\" is not an absolute path";
        return listing;
    }
    // The whole path is checked here, the folder itself included. RemoveFolderLinkOutcome checks
    // only the parent, since its last name is meant to be a link.
    if (std::optional<std::wstring> link = LinkOnTheWay(full)) {
        listing.Refusal = std::move(link);
        return listing;
    }
    const DWORD attributes = GetFileAttributesW(LongPath(full).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // A name that cannot exist, or a path that runs through a file, also counts as "not
        // there": Exists stays false and no Failure is set.
        if (!IsMissing(error) && error != ERROR_INVALID_NAME && error != ERROR_DIRECTORY)
            listing.Failure = L"\"" + full + L"\" cannot be looked at: " + SystemErrorText(error);
        return listing;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return listing;
    listing.Exists = true;
    WIN32_FIND_DATAW found;
    TUniqueFind find(FindFirstFileW((LongPath(FolderWithBackslash(full)) + L"*").c_str(), &found));
    if (!find) {
        const DWORD error = GetLastError();
        // A folder without even "." and "..", such as an empty drive's root, answers "file not
        // found". It exists and is empty, which is no failure.
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_NO_MORE_FILES)
            listing.Failure = L"\"" + full + L"\" cannot be listed: " + SystemErrorText(error);
        return listing;
    }
    do {
        const std::wstring_view name = found.cFileName;
        // In a do-while loop `continue` goes to the condition, so the search still moves on to the
        // next entry.
        if (name == L"." || name == L"..") continue;
        // The limit is tested after an entry is added: with a limit of 2 and five entries, the
        // loop stops at three. More items than the limit therefore tell the caller that the folder
        // holds more than that.
        listing.Items.push_back({found.cFileName, found.dwFileAttributes});
    } while (listing.Items.size() <= limit && FindNextFileW(find.Get(), &found));
    return listing;
}

TOutcome RemoveFolderLinkOutcome(const std::wstring& path) {
    const std::wstring full = FullPath(path);
    if (full.empty()) return TOutcome::Refused(L"\"" + path + L"\" is not an absolute path");
    const size_t slash = full.rfind(L'\\');
    if (slash == std::wstring::npos || slash < 3) return TOutcome::Refused(L"a drive's root is no link to remove");
    if (std::optional<std::wstring> link = LinkOnTheWay(full.substr(0, slash))) return TOutcome::Refused(*link);
    const std::wstring target = LongPath(full);
    // For a link these are the link's own attributes, not those of its target.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (IsMissing(error)) return TOutcome::Absent();
        // Denied access is marked with its own code, so that the caller can tell it from other
        // failures.
        return TOutcome::Failed(SystemErrorText(error), error == ERROR_ACCESS_DENIED ? kAccessDeniedError : 0);
    }
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return TOutcome::Refused(L"not a link");
    // The reparse flag opens the link instead of following it, and the backup flag is needed to
    // open a folder at all. DELETE is the right that the disposition below requires.
    TUniqueFile link(CreateFileW(target.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!link) {
        const DWORD error = GetLastError();
        return TOutcome::Failed(SystemErrorText(error), error == ERROR_ACCESS_DENIED ? kAccessDeniedError : 0);
    }
    // The handle must be the link's own: one that stands for what the link
    // points to would delete that.
    BY_HANDLE_FILE_INFORMATION information = {};
    // Two signs must agree: the handle has the reparse attribute, and its final path is the one
    // asked for. Where no final path can be had, the attribute alone decides.
    const std::wstring final = FinalPath(link.Get());
    if (!GetFileInformationByHandle(link.Get(), &information) ||
        !(information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || (!final.empty() && !SamePath(final, target)))
        return TOutcome::Refused(L"the system opens only what the link points to, not the link itself: it stays");
    // Looked up at run time and once, because Windows XP's kernel32 lacks the function and a
    // direct import would keep the program from starting there.
    static const auto setInformation =
        LookUpFunction<TSetFileInformationByHandle>(L"kernel32.dll", "SetFileInformationByHandle");
    BOOL done;
    if (setInformation) {
        // This only marks the link for deletion; it goes when the handle is closed, as the
        // function returns.
        FILE_DISPOSITION_INFO disposition = {TRUE};
        done = setInformation(link.Get(), FileDispositionInfo, &disposition, sizeof disposition);
    } else {
        // XP: a junction's folder is empty, and removing it removes the junction.
        done = RemoveDirectoryW(target.c_str());
    }
    if (!done) return TOutcome::Failed(SystemErrorText(GetLastError()));
    return TOutcome::Removed();
}

}  // namespace purgex
