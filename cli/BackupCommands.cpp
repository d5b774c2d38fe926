// The restore and backups commands: their text and JSON reports.
#include <algorithm>

#include "cli/Backup.h"
#include "cli/BackupRecords.h"
#include "cli/ConsoleOutput.h"
#include "common/FileOps.h"
#include "core/TextRules.h"

namespace purgex {

namespace {

// Pads a word to ten columns and always leaves at least one space after it: "restored" (8 letters)
// gets two spaces, "exists" four, and a word of ten letters or more still gets one, so it never
// runs into the text that follows.
std::wstring Padded(std::string_view word) {
    std::wstring padded = WideText(word);
    padded.resize(std::max<size_t>(padded.size() + 1, 10), L' ');
    return padded;
}

// Starts every JSON report here: `stamp` makes the document for the command and its start time,
// and EnvelopeJson puts the recipe to it. The caller adds its own members afterwards.
TBackupJson Head(TStampMaker stamp, std::string_view command, const std::string& startedAt,
                 const TRecipeInfo& recipe) {
    return EnvelopeJson(stamp(command, startedAt), recipe);
}

// The restore's and the backups' documents keep the manifest's layout.
std::wstring DocumentText(const TBackupJson& document) {
    return WideText(document.Dump(true, kManifestIndent) + "\n");
}

// "2027-01-02T13:45:07Z" as a FILETIME number; nothing when it is not one.
std::optional<unsigned long long> TimeNumber(const std::string& text) {
    // yyyy-MM-ddTHH:mm:ssZ, read by hand: the image imports no scanf.
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    // Reads exactly `digits` digits at `at`, and gives -1 as soon as a character is no digit, so a
    // sign or a space inside a field is refused rather than skipped. Its reads stay inside the
    // string because the length of 20 was checked first.
    auto number = [&](size_t at, size_t digits) -> int {
        int value = 0;
        for (size_t i = at; i < at + digits; ++i) {
            if (text[i] < '0' || text[i] > '9') return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    // The offsets skip the separators checked above: "2027-01-02T13:45:07Z" gives 2027, 1, 2, 13,
    // 45 and 7.
    const int parts[] = {number(0, 4), number(5, 2), number(8, 2), number(11, 2), number(14, 2), number(17, 2)};
    for (int part : parts)
        if (part < 0) return std::nullopt;
    // Zeroed, so the milliseconds are 0; the day of the week may stay unset, since the conversion
    // ignores it.
    SYSTEMTIME time = {};
    time.wYear = static_cast<WORD>(parts[0]);
    time.wMonth = static_cast<WORD>(parts[1]);
    time.wDay = static_cast<WORD>(parts[2]);
    time.wHour = static_cast<WORD>(parts[3]);
    time.wMinute = static_cast<WORD>(parts[4]);
    time.wSecond = static_cast<WORD>(parts[5]);
    FILETIME file;
    // The digits alone do not make a date: the conversion is what turns down month 13 or 30
    // February.
    if (!SystemTimeToFileTime(&time, &file)) return std::nullopt;
    return FileTimeNumber(file);
}

}  // namespace

// RestoreBackup does all the work before anything is reported; what follows only words its result,
// as JSON or as text, and returns the exit code it set. An unusable backup is told on `err` in
// both forms, so that `out` carries nothing but the document when JSON was asked for.
int RunRestoreCommand(const std::wstring& folder, bool json, TOutputStream& out, TOutputStream& err,
                      const std::string& startedAt, TStampMaker stamp, const TRecipeInfo& programRecipe) {
    const TRestoreResult result = RestoreBackup(folder);
    if (!result.Usable) {
        err.WriteLine(EscapeForTextOutput(L"PurgexCli: restore \"" + folder + L"\": " + result.Problem +
                                          L"; nothing was restored"));
        if (json) {
            // No recipe was read from an unusable backup, so the head carries the program's own;
            // the report of a usable one carries the recipe the backup was made with.
            TBackupJson document = Head(stamp, "restore", startedAt, programRecipe);
            document["backup"] = JsonText(folder);
            document["items"] = TBackupJson::Array();
            // The counts are given as 0 here too, so that a reader of the summary finds the same
            // count fields whether or not the backup was usable.
            document["summary"] = TBackupJson::Object({{"usable", false}, {"problem", JsonText(result.Problem)},
                                                       {"restored", 0}, {"exists", 0}, {"failed", 0}, {"refused", 0},
                                                       {"exitCode", result.ExitCode}});
            out.Write(DocumentText(document));
        }
        return result.ExitCode;
    }
    size_t restored = 0, exists = 0, failed = 0, refused = 0;
    for (const TRestoreItem& item : result.Items) {
        // Any outcome other than the three named ones counts as failed, so the four counts always
        // add up to the number of items.
        if (item.Outcome == "restored") ++restored;
        else if (item.Outcome == "exists") ++exists;
        else if (item.Outcome == "refused") ++refused;
        else ++failed;
    }
    if (json) {
        TBackupJson document = Head(stamp, "restore", startedAt, result.Recipe);
        document["backup"] = JsonText(folder);
        document["items"] = TBackupJson::Array();
        for (const TRestoreItem& item : result.Items) {
            TBackupJson entry;
            entry["kind"] = item.Kind;
            entry["name"] = JsonText(item.Name);
            // An empty value or reason leaves its member out, while a missing view or user is
            // written as null: a reader has to expect both forms.
            if (!item.Value.empty()) entry["value"] = JsonText(item.Value);
            entry["view"] = item.View ? TBackupJson(*item.View) : TBackupJson(nullptr);
            entry["user"] = item.User.empty() ? TBackupJson(nullptr) : TBackupJson(JsonText(item.User));
            entry["outcome"] = item.Outcome;
            if (!item.Reason.empty()) entry["reason"] = JsonText(item.Reason);
            document["items"].PushBack(std::move(entry));
        }
        document["summary"] = TBackupJson::Object({{"usable", true}, {"restored", restored}, {"exists", exists},
                                                   {"failed", failed}, {"refused", refused},
                                                   {"processes", "not restored"}, {"exitCode", result.ExitCode}});
        out.Write(DocumentText(document));
        return result.ExitCode;
    }
    out.WriteLine(EscapeForTextOutput(L"PurgexCli restore: " + folder + L", a backup of " +
                                      (result.Recipe.Title.empty() ? std::wstring(L"a removal") : result.Recipe.Title) +
                                      L" on " + result.Computer));
    for (const TRestoreItem& item : result.Items) {
        std::wstring line = L"  " + Padded(item.Outcome) + WideText(item.Kind) + L" " + item.Name;
        if (!item.Value.empty()) line += L" [" + item.Value + L"]";
        if (item.View) line += L" (" + DecimalText(*item.View) + L"-bit view)";
        if (!item.User.empty()) line += L", user " + item.User;
        if (!item.Reason.empty()) line += L": " + item.Reason;
        out.WriteLine(EscapeForTextOutput(line));
    }
    out.WriteLine(L"processes: not restored (a removal ends them; nothing starts them again)");
    out.WriteLine(L"restore: " + DecimalText(restored) + L" restored, " + DecimalText(exists) + L" there already, " +
                  DecimalText(failed) + L" failed, " + DecimalText(refused) + L" refused (exit code " +
                  DecimalText(static_cast<unsigned long>(result.ExitCode)) + L")");
    return result.ExitCode;
}

namespace {

// Deletes the files of `folder` by their names; a folder among them only where
// `blobFolders` lets it (the blobs' folders, one level down), never a link.
std::optional<std::wstring> DeleteFilesOf(const std::wstring& folder, bool blobFolders) {
    // Checked before the folder is listed, and again for each blob folder through the recursion,
    // so that nothing is deleted by way of a link. The text returned is the reason for stopping;
    // nothing returned means that all went.
    if (std::optional<std::wstring> link = LinkOnTheWay(folder)) return link;
    for (const TFolderEntry& entry : ListFolder(LongPath(folder) + L"\\*")) {
        if (entry.Name == L"." || entry.Name == L"..") continue;
        const std::wstring path = folder + L"\\" + entry.Name;
        // A blob folder is a real directory, no reparse point, whose name has five characters and
        // starts with "b", such as "b0000". The recursion passes false, so a folder inside a blob
        // folder is never entered.
        const bool blobFolder = blobFolders && (entry.Attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                                !(entry.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) && entry.Name.size() == 5 &&
                                entry.Name[0] == L'b';
        if (blobFolder) {
            if (std::optional<std::wstring> why = DeleteFilesOf(path, false)) return why;
            // Its files went in the recursion just above, which returns early on a problem, so the
            // folder is taken away only after every file in it was dealt with.
            const TOutcome removed = RemoveFolderOutcome(path);
            if (!removed.Is(TTraceOutcome::Removed)) return L"\"" + entry.Name + L"\": " + removed.Reason;
            continue;
        }
        // Any other folder or link shows that this is not purely a backup's folder, so the
        // deletion stops here. Entries listed before it are gone by then; the ones after it stay.
        if (entry.Attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            return L"\"" + path + L"\" is no file of a backup: nothing was deleted after it";
        const TOutcome removed = RemoveFileOutcome(path);
        // A file that is gone already counts as deleted, so one that vanished since the listing
        // does not stop the purge.
        if (!removed.Is(TTraceOutcome::Removed) && !removed.Is(TTraceOutcome::Absent))
            return L"\"" + entry.Name + L"\": " + removed.Reason;
    }
    return std::nullopt;
}

}  // namespace

// Empties the folder, then removes it. Nothing returned means the backup is gone; otherwise the
// text says why it stopped, and part of the backup may be deleted by then.
std::optional<std::wstring> DeleteBackup(const std::wstring& folder) {
    if (std::optional<std::wstring> why = DeleteFilesOf(folder, true)) return why;
    const TOutcome removed = RemoveFolderOutcome(folder);
    if (!removed.Is(TTraceOutcome::Removed) && !removed.Is(TTraceOutcome::Absent)) return removed.Reason;
    return std::nullopt;
}

// Lists the backups, purges those that are too old, then reports both in one go. A negative
// `purgeOlderThanDays` only lists; 0 purges every usable backup made before now. One unusable
// backup or one failed deletion makes the exit code 1 but does not stop the rest.
int RunBackupsCommand(int purgeOlderThanDays, bool json, TOutputStream& out, TOutputStream& err,
                      const std::string& startedAt, TStampMaker stamp, const TRecipeInfo& programRecipe) {
    const std::wstring root = DefaultBackupRoot();
    std::vector<TBackupListing> listings = ListBackups(root);
    // Sorted before the purge, so that the report does not depend on the order the folder was
    // listed in, and because `purged` below goes by index and needs the order to stay as it is.
    std::sort(listings.begin(), listings.end(),
              [](const TBackupListing& a, const TBackupListing& b) { return a.Folder < b.Folder; });
    FILETIME nowTime;
    GetSystemTimeAsFileTime(&nowTime);
    const unsigned long long now = FileTimeNumber(nowTime);
    // A day in FILETIME units of 100 nanoseconds: 24 * 3600 * 10,000,000 = 864,000,000,000.
    constexpr unsigned long long kDay = 24ULL * 3600 * 10000000;
    int exitCode = 0;
    // Runs beside `listings`, index for index; an empty string means no deletion was tried.
    std::vector<std::string> purged(listings.size());
    for (size_t i = 0; i < listings.size(); ++i) {
        const TBackupListing& listing = listings[i];
        // An unusable backup is reported and never purged: without a manifest that reads, its age
        // is unknown.
        if (!listing.Problem.empty()) {
            err.WriteLine(EscapeForTextOutput(L"PurgexCli: " + listing.Folder + L": " + listing.Problem));
            exitCode = 1;
            continue;
        }
        if (purgeOlderThanDays < 0) continue;
        const std::optional<unsigned long long> created = TimeNumber(listing.CreatedAt);
        // A backup whose time cannot be read, or lies in the future, is kept. The comparison with
        // `now` comes before the subtraction, which is unsigned and would wrap to a huge age. With
        // 30 days, a backup exactly 30 days old stays and one a tick older goes.
        if (!created || now < *created || now - *created <= static_cast<unsigned long long>(purgeOlderThanDays) * kDay)
            continue;
        if (std::optional<std::wstring> why = DeleteBackup(listing.Folder)) {
            err.WriteLine(EscapeForTextOutput(L"PurgexCli: " + listing.Folder + L" could not be deleted: " + *why));
            purged[i] = "failed";
            exitCode = 1;
        } else {
            purged[i] = "deleted";
        }
    }
    if (json) {
        TBackupJson document = Head(stamp, "backups", startedAt, programRecipe);
        document["root"] = JsonText(root);
        document["backups"] = TBackupJson::Array();
        size_t deleted = 0;
        for (size_t i = 0; i < listings.size(); ++i) {
            const TBackupListing& listing = listings[i];
            TBackupJson entry;
            entry["folder"] = JsonText(listing.Folder);
            entry["usable"] = listing.Problem.empty();
            if (!listing.Problem.empty()) {
                // Only the problem is given for an unusable backup, as the other fields are read
                // from a manifest.
                entry["problem"] = JsonText(listing.Problem);
            } else {
                entry["createdAt"] = listing.CreatedAt;
                entry["computer"] = JsonText(listing.Computer);
                entry["title"] = JsonText(listing.Title);
                entry["items"] = listing.Items;
                entry["bytes"] = listing.Bytes;
            }
            if (!purged[i].empty()) entry["purge"] = purged[i];
            if (purged[i] == "deleted") ++deleted;
            document["backups"].PushBack(std::move(entry));
        }
        // "backups" counts everything that was listed, so it includes the ones just deleted.
        document["summary"] =
            TBackupJson::Object({{"backups", listings.size()}, {"deleted", deleted}, {"exitCode", exitCode}});
        out.Write(DocumentText(document));
        return exitCode;
    }
    out.WriteLine(EscapeForTextOutput(L"PurgexCli backups: " + root));
    for (size_t i = 0; i < listings.size(); ++i) {
        const TBackupListing& listing = listings[i];
        std::wstring line = L"  " + listing.Folder;
        if (listing.Problem.empty())
            line += L": " + WideText(listing.CreatedAt) + L", " + listing.Computer + L", " + listing.Title + L", " +
                    DecimalText(listing.Items) + L" items, " + DecimalText(listing.Bytes) + L" bytes";
        else
            line += L": not usable: " + listing.Problem;
        if (!purged[i].empty()) line += L" (" + WideText(purged[i]) + L")";
        out.WriteLine(EscapeForTextOutput(line));
    }
    out.WriteLine(L"backups: " + DecimalText(listings.size()));
    return exitCode;
}

}  // namespace purgex
