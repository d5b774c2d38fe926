// Putting a backup back: every item in the reverse order of the removal, never
// over what exists again, never through a link, each file checked against its
// SHA-256 before it is written. Also the list of backups and their purge.
#include "cli/Backup.h"

#include <algorithm>
#include <map>
#include <set>

#include "cli/BackupRecords.h"
#include "cli/FileStreams.h"
#include "cli/ConsoleOutput.h"
#include "cli/Sha256.h"
#include "common/CommonUnit.h"
#include "common/Encoding.h"
#include "common/FileOps.h"
#include "common/RegistryOps.h"
#include "common/SystemFunctions.h"
#include "common/TaskScheduler.h"
#include "common/UserProfiles.h"
#include "core/PendingDeletions.h"
#include "core/TextRules.h"

namespace purgex {

namespace {

// A manifest far beyond what a removal writes is no manifest of ours.
constexpr unsigned long long kManifestLimit = 1ULL << 30;

std::wstring Reason(DWORD error) { return SystemErrorText(error); }

// A file of the backup folder, read as itself.
std::optional<std::string> ReadWholeFile(const std::wstring& path, unsigned long long limit, std::wstring& why) {
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link as the link itself instead of following it, and
    // sharing for reading only keeps writers out while the bytes are read.
    TUniqueFile file(CreateFileW(LongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        why = Reason(GetLastError());
        return std::nullopt;
    }
    LARGE_INTEGER size = {};
    // The size is held against the limit before any memory is taken for it, so an oversized file
    // costs nothing but this call.
    if (!GetFileSizeEx(file.Get(), &size) || static_cast<unsigned long long>(size.QuadPart) > limit) {
        why = L"larger than it can be";
        return std::nullopt;
    }
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD read = 0;
        // Read in pieces of at most 1 << 24 bytes (16 MiB), since ReadFile counts in a DWORD and
        // may give less than asked. Reading 0 bytes before the end means the file got shorter; it
        // counts as a failure, as the loop would otherwise never end. An empty file skips the loop
        // and gives an empty string.
        if (!ReadFile(file.Get(), bytes.data() + done, static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 24)),
                      &read, nullptr) ||
            !read) {
            why = Reason(GetLastError());
            return std::nullopt;
        }
        done += read;
    }
    return bytes;
}

// A manifest that passed all of ReadManifest's checks, with the mask key already turned from hex
// into the bytes UnpackContent takes.
struct TManifest {
    TBackupJson Json;
    TMaskKey Key{};
};

// The backup's manifest, when the folder holds one of ours, whole.
std::optional<TManifest> ReadManifest(const std::wstring& folder, std::wstring& why) {
    // The folder's own path is checked first: through a link, both the manifest and its digest
    // could come from somewhere else and still agree with each other.
    if (std::optional<std::wstring> link = LinkOnTheWay(folder)) {
        why = *link;
        return std::nullopt;
    }
    std::wstring problem;
    const std::optional<std::string> text = ReadWholeFile(folder + L"\\" + kManifestName, kManifestLimit, problem);
    if (!text) {
        why = L"no manifest.json to be read: " + problem;
        return std::nullopt;
    }
    // A SHA-256 in hex is 64 characters, so 256 bytes leave ample room for line ends.
    const std::optional<std::string> digest = ReadWholeFile(folder + L"\\" + kManifestDigestName, 256, problem);
    if (!digest) {
        why = L"no manifest.sha256 to be read: " + problem;
        return std::nullopt;
    }
    std::string expected = *digest;
    // Only line ends and spaces at the end are dropped; anything else that differs, even a space
    // in front, makes the comparison below fail.
    while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r' || expected.back() == ' '))
        expected.pop_back();
    // Compared over the raw bytes and before parsing, so a damaged manifest is reported as damaged
    // and not as bad JSON.
    if (expected != Sha256Hex(*text)) {
        why = L"the manifest is damaged or was edited: its SHA-256 is not the one manifest.sha256 gives";
        return std::nullopt;
    }
    TManifest manifest;
    std::string unread;
    std::optional<TBackupJson> read = TBackupJson::Parse(*text, unread);
    if (!read) {
        why = L"not a backup of PurgexCli: its manifest is no JSON that this program reads (" + WideText(unread) + L")";
        return std::nullopt;
    }
    manifest.Json = std::move(*read);
    const TBackupJson& json = manifest.Json;
    const TBackupJson& backup = json.Member("backup");
    // The tool's name, the format number and the items array must all fit. The format must be
    // equal to kBackupFormat, so both an older and a newer manifest are turned down rather than
    // half understood.
    const bool ours = json.Member("tool").Member("name").TextOr() == "PurgexCli" && backup.IsObject() &&
                      backup.Member("format").Unsigned() == std::uint64_t{kBackupFormat} &&
                      backup.Member("items").IsArray();
    std::optional<std::string> key;
    // The key is looked at only once the manifest is known to be ours. It must come to exactly 32
    // bytes, that is 64 hex digits, or the copy below would not fill the array properly.
    if (ours) key = HexBytes(backup.Member("maskKey").TextOr());
    if (!ours || !key || key->size() != manifest.Key.size()) {
        why = L"not a backup of PurgexCli (or of another format)";
        return std::nullopt;
    }
    std::copy(key->begin(), key->end(), manifest.Key.begin());
    return manifest;
}

// A registry value as the manifest keeps it, from an item that kept one.
TBackupJson KeptValue(const TBackupJson& item) {
    // An item keeps the value's name under "value", while WriteValues looks for "name": this turns
    // the one layout into the other.
    return TBackupJson::Object({{"name", item.Member("value")}, {"type", item.Member("type")}, {"data", item.Member("data")}});
}

std::string Text(const TBackupJson& item, const char* field) { return item.Member(field).TextOr(); }

// A missing number reads as 0. Where 0 would be taken for a real setting, as with a value's type
// or a service's start type, DwordField is used instead, because it tells missing from zero.
unsigned long long Number(const TBackupJson& item, const char* field) { return item.Member(field).UnsignedOr(0); }

// What an item whose record lacks what this program writes comes to.
constexpr wchar_t kNotOurRecord[] = L"the backup's record of it is not what this program writes";

// Self-relative security descriptor bytes from the manifest; nothing when there is none.
std::optional<std::string> Security(const TBackupJson& record) {
    std::optional<std::string> bytes = HexBytes(Text(record, "security"));
    if (!bytes || bytes->empty() || !IsValidSecurityDescriptor(bytes->data())) return std::nullopt;
    return bytes;
}

// Puts the items of one manifest back. Most of the work is done item by item, but folder times,
// attributes and security, and the pending deletions, wait in the fields at the end until every
// item has been tried. It is made for a single Run.
class TRestorer {
public:
    TRestorer(std::wstring folder, TManifest manifest) : Folder(std::move(folder)), Manifest(std::move(manifest)) {}

    // Three stages whose order matters: every item, then the folders made on the way, then the
    // folders' write times and the pending deletions. The later stages undo what writing the items
    // did to the folders, so they cannot move forward.
    void Run(TRestoreResult& result) {
        // Asked for before the first item, as giving back owners and access lists depends on them.
        // The result is not looked at: without them the single steps fail or fall back on their
        // own.
        EnablePrivileges({SE_RESTORE_NAME, SE_TAKE_OWNERSHIP_NAME, SE_BACKUP_NAME});
        const TBackupJson& items = Manifest.Json.Member("backup").Member("items");
        // Backwards, because a removal empties a folder before it takes the folder: with items
        // "a.txt" then its folder, the folder is made first and the file then finds its place.
        // Counting down in the condition also copes with no items at all.
        for (size_t i = items.Size(); i-- > 0;) {
            const TBackupJson& item = items[i];
            // The item's names are filled in before it is tried, so that a failed or refused one
            // can still be told apart in the report.
            TRestoreItem restored;
            restored.Kind = Text(item, "kind");
            restored.Name = WideFromJson(item.Member("name"));
            restored.Value = WideFromJson(item.Member("value"));
            if (std::optional<unsigned long> view = DwordField(item, "view")) restored.View = static_cast<unsigned>(*view);
            restored.User = WideFromJson(item.Member("user"));
            // One item's failure is only noted and the loop goes on: each item gets exactly one
            // entry in the result, in the order it was tried.
            const TOutcomeText outcome = item.IsObject() ? RestoreItem(item) : Failed(kNotOurRecord);
            restored.Outcome = outcome.Outcome;
            restored.Reason = outcome.Reason;
            result.Items.push_back(std::move(restored));
        }
        FinishFolders(result);
        // After FinishFolders, so that for a folder that was itself made again the write time kept
        // with its files is the one that stands. Nothing here changes an outcome: a folder that
        // cannot be opened just keeps its new time.
        for (const auto& [folder, written] : FolderWritten) {
            if (LinkOnTheWay(folder)) continue;
            TUniqueFile opened(CreateFileW(LongPath(folder).c_str(), FILE_WRITE_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
            const FILETIME time = NumberFileTime(written);
            if (opened) SetFileTime(opened.Get(), nullptr, nullptr, &time);
        }
        // Last, when PendingPaths holds the path of every file and folder item.
        TakeOutOfPendingDeletions();
    }

private:
    struct TOutcomeText {
        std::string Outcome;
        std::wstring Reason;
    };
    // Of the four outcomes, "restored" and "exists" leave the exit code at 0, "failed" and
    // "refused" make it 1. "Refused" stands for something that was held back on purpose, such as a
    // write through a link or content that does not match its digest.
    static TOutcomeText Restored() { return {"restored", {}}; }
    static TOutcomeText Exists(std::wstring why = {}) { return {"exists", std::move(why)}; }
    static TOutcomeText Failed(std::wstring why) { return {"failed", std::move(why)}; }
    static TOutcomeText Refused(std::wstring why) { return {"refused", std::move(why)}; }

    // Chooses by the record's kind. A kind not listed fails for that item alone, so the others are
    // still put back.
    TOutcomeText RestoreItem(const TBackupJson& item) {
        const std::string kind = Text(item, "kind");
        if (kind == "file") return RestoreFile(item);
        if (kind == "folder") return RestoreFolder(item);
        if (kind == "key" || kind == "uninstall-entry") return RestoreKeyTree(item);
        if (kind == "run-value") return RestoreValue(item);
        if (kind == "recovery") return RestoreRecovery(item);
        if (kind == "component") return RestoreComponent(item);
        if (kind == "service") return RestoreService(item);
        if (kind == "task") return RestoreTask(item);
        return Failed(L"a kind of item this version cannot put back");
    }

    // ------------------------------------------------------------ files and folders

    // Anything at the path but "not there" counts as there: never written over.
    static bool IsThere(const std::wstring& full) {
        if (GetFileAttributesW(LongPath(full).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
        // An error such as access denied therefore counts as there, since it does not prove the
        // path free.
        const DWORD error = GetLastError();
        return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    }

    // Why nothing may be written at `full`: a folder on the way that is a link now.
    static std::optional<std::wstring> LinkOnTheWayTo(const std::wstring& full) {
        // Only the part above the last backslash is checked: for "C:\Tools\App\a.dll" that is
        // "C:\Tools\App". What stands at the path itself is IsThere's question.
        const size_t slash = full.rfind(L'\\');
        if (slash == std::wstring::npos) return std::wstring(L"not an absolute path");
        if (std::optional<std::wstring> link = LinkOnTheWay(full.substr(0, slash)))
            return *link + L": nothing is written through it";
        return std::nullopt;
    }

    // What a file or folder of the backup comes to without being written: a
    // path that is no absolute one, a link on the way, something there again,
    // or a link, which is kept by its name only. Nothing when it may be made.
    std::optional<TOutcomeText> WhyNotWritten(const TBackupJson& item, const std::wstring& full) {
        if (full.empty()) return Failed(L"not an absolute path");
        // Noted before the other checks, so that a path where something stands again is also taken
        // out of the pending deletions: otherwise the next start of Windows could delete the very
        // thing that was left alone here.
        PendingPaths.insert(full);
        if (std::optional<std::wstring> link = LinkOnTheWayTo(full)) return Refused(*link);
        if (IsThere(full)) return Exists();
        // A link that a removal took away (or left) is kept by its name only.
        if (item.Member("link").BoolOr(false)) return Failed(L"it was a link: links are not made again");
        return std::nullopt;
    }

    // Makes the folder bare and leaves the rest to FinishFolders. CreateDirectoryW makes one level
    // only, so the folder above must be there already; the reverse order of the items sees to that
    // when it was removed too.
    TOutcomeText RestoreFolder(const TBackupJson& item) {
        const std::wstring full = FullPath(WideFromJson(item.Member("name")));
        if (std::optional<TOutcomeText> kept = WhyNotWritten(item, full)) return *kept;
        if (!CreateDirectoryW(LongPath(full).c_str(), nullptr)) return Failed(Reason(GetLastError()));
        // Its times, attributes and security once what it holds is back in it:
        // every file written into it changes its times, and making it changed
        // those of the folder above it.
        FoldersToFinish.push_back(&item);
        return Restored();
    }

    // Goes through the folders in the order they were made, so a folder comes before those made
    // inside it. Each one gets its attributes, security and times, and then the folder above gets
    // its write time back, which making the inner one had changed.
    void FinishFolders(TRestoreResult& result) {
        for (const TBackupJson* item : FoldersToFinish) {
            const std::wstring full = FullPath(WideFromJson((*item).Member("name")));
            // Corrects the outcome Run already recorded, finding it by kind and by path without
            // regard to case. Called twice for one folder, it leaves the later reason standing.
            auto fail = [&](const std::wstring& why) {
                for (TRestoreItem& restored : result.Items)
                    if (restored.Kind == "folder" && SamePathNoCase(restored.Name, WideFromJson((*item).Member("name")))) {
                        restored.Outcome = "failed";
                        restored.Reason = L"made again, but " + why;
                    }
            };
            // Checked again, since time has passed and other items were written since the folder
            // was made.
            if (std::optional<std::wstring> link = LinkOnTheWay(full)) {
                fail(L"it became a link: " + *link);
                continue;
            }
            // Attributes first: a read-only folder takes its times all the same.
            if (!SetFileAttributesW(LongPath(full).c_str(), static_cast<DWORD>(Number(*item, "attributes"))))
                fail(L"its attributes could not be set: " + Reason(GetLastError()));
            {
                // Opened as a folder is (a handle opened as a possible link
                // takes no times under Wine), then held to be the folder itself.
                TUniqueFile folder(CreateFileW(LongPath(full).c_str(),
                                               FILE_WRITE_ATTRIBUTES | READ_CONTROL | WRITE_DAC | WRITE_OWNER,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
                if (!folder) {
                    fail(L"it cannot be opened to set its times: " + Reason(GetLastError()));
                    continue;
                }
                // The handle's real path is compared with the path asked for, which catches a swap
                // between the link check and the opening. An empty path means it could not be
                // told, and is let through on the strength of the check above.
                const std::wstring final = FinalPath(folder.Get());
                if (!final.empty() && !SamePath(final, LongPath(full))) {
                    fail(L"it became a link to \"" + final.substr(4) + L"\"");
                    continue;
                }
                // Security before times on the same handle: its access was granted at opening, so
                // an access list that shuts this program out does not stop the times from being
                // set.
                SetSecurity(folder.Get(), *item);
                if (!SetTimes(folder.Get(), *item)) fail(L"its times could not be set: " + Reason(GetLastError()));
            }
            // The folder above it, as it was before the folder went.
            if (item->Contains("parentWritten")) {
                const std::wstring parent = full.substr(0, full.rfind(L'\\'));
                // Opened as a folder, as above, and held to be that folder.
                TUniqueFile above(CreateFileW(LongPath(parent).c_str(), FILE_WRITE_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
                // Only the last-write time goes back; the null pointers leave creation and access
                // times as they are. This is done where it can be, and a failure is not reported.
                const FILETIME written = NumberFileTime(Number(*item, "parentWritten"));
                if (above && !LinkOnTheWay(parent) && SamePath(FinalPath(above.Get()), LongPath(parent)))
                    SetFileTime(above.Get(), nullptr, nullptr, &written);
            }
        }
    }

    // Sets all three times in one call. It has to come after the last write through the handle, or
    // that write would move them again.
    static bool SetTimes(HANDLE file, const TBackupJson& item) {
        const FILETIME created = NumberFileTime(Number(item, "created"));
        const FILETIME accessed = NumberFileTime(Number(item, "accessed"));
        const FILETIME written = NumberFileTime(Number(item, "written"));
        return SetFileTime(file, &created, &accessed, &written);
    }

    // No valid descriptor in the record counts as success: there is nothing to put back, and the
    // object keeps what it got when it was made. Neither caller treats a failure as a failed item.
    static bool SetSecurity(HANDLE file, const TBackupJson& item) {
        const std::optional<std::string> security = Security(item);
        if (!security) return true;
        auto* descriptor = const_cast<char*>(security->data());
        // The owner is given back where this program may (with the restore
        // privilege), and the label where there was one; the access list in
        // any case.
        const SECURITY_INFORMATION what = SecurityInformationToSet(descriptor);
        // Three tries, each asking for less: everything the descriptor holds, then the same
        // without the label, then the access list alone. The first that works ends the chain, so a
        // missing right costs only the part it was needed for.
        return SetKernelObjectSecurity(file, what, descriptor) ||
               SetKernelObjectSecurity(file, what & ~LABEL_SECURITY_INFORMATION, descriptor) ||
               SetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION, descriptor);
    }

    // Writes in pieces of at most 16 MiB and goes on after a partial write. A write of 0 bytes
    // counts as a failure, so the loop cannot hang; empty content succeeds without a call.
    static bool WriteWhole(HANDLE file, const std::string& content, std::wstring& why) {
        for (size_t done = 0; done < content.size();) {
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1 << 24));
            if (!WriteFile(file, content.data() + done, chunk, &written, nullptr) || !written) {
                why = Reason(GetLastError());
                return false;
            }
            done += written;
        }
        return true;
    }

    // Reads and checks the content and every stream in memory first, and only then makes the file.
    // A damaged backup therefore leaves nothing behind at the path. Streams, times, security and
    // attributes follow in that order.
    TOutcomeText RestoreFile(const TBackupJson& item) {
        const std::wstring full = FullPath(WideFromJson(item.Member("name")));
        if (std::optional<TOutcomeText> kept = WhyNotWritten(item, full)) return *kept;
        const unsigned long long size = Number(item, "size");
        std::wstring why;
        // The bound allows for data that does not shrink when packed: a file of 1,000 bytes may
        // have a blob of up to 1,000 + 500 + 65,536 = 67,036 bytes. Anything larger is turned down
        // before it is read.
        const std::optional<std::string> packed =
            ReadWholeFile(Folder + L"\\" + BlobName(Number(item, "blob")), size + size / 2 + 65536, why);
        if (!packed) return Failed(L"its content in the backup cannot be read: " + why);
        // The blob's number takes part in the masking, so the number that names the file must also
        // be the one given here. The recorded size is the most it may unpack to.
        const std::optional<std::string> content = UnpackContent(*packed, Manifest.Key, Number(item, "blob"), size);
        // The limit only stops content that is too long, so the size is compared as well, and the
        // digest then covers every byte. Content that fails any of these is never written.
        if (!content || content->size() != size || Sha256Hex(*content) != Text(item, "sha256"))
            return Refused(L"its content in the backup does not match the SHA-256 the manifest gives: not written");
        // Its named streams, each checked like the content before anything is written.
        std::vector<std::pair<std::wstring, std::string>> streams;
        if (item.Contains("streams") && item.Member("streams").IsArray())
            for (const TBackupJson& stream : item.Member("streams")) {
                const std::wstring name = WideFromJson(stream.Member("name"));
                const unsigned long long streamSize = Number(stream, "size");
                // The same bound as for the main content, worked out from the stream's own size.
                const std::optional<std::string> packedStream =
                    ReadWholeFile(Folder + L"\\" + BlobName(Number(stream, "blob")),
                                  streamSize + streamSize / 2 + 65536, why);
                if (!packedStream) return Failed(L"its stream \"" + name + L"\" in the backup cannot be read: " + why);
                std::optional<std::string> data =
                    UnpackContent(*packedStream, Manifest.Key, Number(stream, "blob"), streamSize);
                // A stream without a name is refused as well: an empty name would not name a
                // stream beside the content.
                if (name.empty() || !data || data->size() != streamSize || Sha256Hex(*data) != Text(stream, "sha256"))
                    return Refused(L"its stream \"" + name +
                                   L"\" in the backup does not match the SHA-256 the manifest gives: not written");
                streams.emplace_back(name, std::move(*data));
            }
        // CREATE_NEW fails when something has appeared since IsThere looked, so an existing file
        // is never cut short. No sharing keeps others out until the file is complete, and
        // WRITE_DAC and WRITE_OWNER are asked for now because SetSecurity works on this handle.
        TUniqueFile file(CreateFileW(LongPath(full).c_str(), GENERIC_WRITE | WRITE_DAC | WRITE_OWNER, 0, nullptr,
                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file) {
            const DWORD error = GetLastError();
            // Somebody made the file between the check and here: the same outcome as if it had
            // been there all along.
            return error == ERROR_FILE_EXISTS ? Exists() : Failed(Reason(error));
        }
        // Made where it was asked, and nowhere else: a folder swapped for a link
        // since the check above shows here.
        const std::wstring final = FinalPath(file.Get());
        // Compared before the first byte of content is written, so none of it ends up in a folder
        // that a link leads to.
        if (!final.empty() && !SamePath(final, LongPath(full))) {
            file.Reset();
            return Refused(L"the folder became a link to \"" + final.substr(4) + L"\" meanwhile");
        }
        if (!WriteWhole(file.Get(), *content, why)) return Failed(why);
        for (const auto& [name, data] : streams) {
            // Opened by way of the file's handle and not its path, so the stream belongs to the
            // very file that was just checked.
            TUniqueFile stream = OpenNamedStream(file.Get(), name, true, why);
            if (!stream || !WriteWhole(stream.Get(), data, why))
                return Failed(L"written, but its stream \"" + name + L"\" could not be: " + why);
        }
        // After the content and all the streams, as each write would set a new last-write time.
        // The security goes through the same handle, so it cannot get in the way of the writes
        // before it.
        SetTimes(file.Get(), item);
        SetSecurity(file.Get(), item);
        file.Reset();
        // Writing it changed its folder's times: they go back to what they
        // were before the removal took the first file out of it.
        if (item.Contains("folderWritten")) FolderWritten[full.substr(0, full.rfind(L'\\'))] = Number(item, "folderWritten");
        // Done by path once the handle is closed, and last, so that a read-only attribute is in
        // nobody's way. The file is complete by now, which is why a failure here is worded
        // "written, but".
        if (!SetFileAttributesW(LongPath(full).c_str(), static_cast<DWORD>(Number(item, "attributes"))))
            return Failed(L"written, but its attributes could not be set: " + Reason(GetLastError()));
        return Restored();
    }

    // A removal may have left files for Windows to delete at its next start, in the Session
    // Manager's list. The entries for this backup's paths are taken out of it, so that a restart
    // does not delete what was just put back; all other entries stay. If the list cannot be read,
    // it is left untouched.
    void TakeOutOfPendingDeletions() {
        if (PendingPaths.empty()) return;
        constexpr wchar_t sessionManager[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
        constexpr wchar_t value[] = L"PendingFileRenameOperations";
        TUniqueKey key;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, sessionManager, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, key.Put()) !=
            ERROR_SUCCESS)
            return;
        DWORD type = REG_NONE, size = 0;
        if (RegQueryValueExW(key.Get(), value, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_MULTI_SZ)
            return;
        // One unit more than the value needs: 10 bytes give room for 5 + 1 units. The real length
        // comes back in `got`, and the string is cut to it below.
        std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
        DWORD got = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        if (RegQueryValueExW(key.Get(), value, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &got) !=
            ERROR_SUCCESS)
            return;
        data.resize(got / sizeof(wchar_t));
        const std::wstring kept = WithoutDeletions(data, [&](const std::wstring& path) {
            return std::any_of(PendingPaths.begin(), PendingPaths.end(),
                               [&](const std::wstring& restored) { return SamePathNoCase(restored, path); });
        });
        // The same length means that no entry was dropped, so the value is not written at all.
        if (kept.size() == data.size()) return;
        // An empty list is removed as a value instead of being written back with nothing in it.
        if (kept.empty())
            RegDeleteValueW(key.Get(), value);
        else
            RegSetValueExW(key.Get(), value, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(kept.data()),
                           static_cast<DWORD>(kept.size() * sizeof(wchar_t)));
    }

    // ------------------------------------------------------------ the registry

    // The key that stands for the item's root: a user's hive for a user's item,
    // loaded as the removal loads it when that user is not logged on.
    HKEY RootFor(const TBackupJson& item, std::wstring& why) {
        // Gives null with the reason in `why` when there is no such root. The key returned is
        // either a predefined one or belongs to a hive held in Hives, so callers use it without
        // closing it.
        const std::string root = Text(item, "root");
        if (root == "HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
        if (root == "HKEY_CLASSES_ROOT") return HKEY_CLASSES_ROOT;
        if (root != "HKEY_CURRENT_USER") {
            why = L"no root key this program writes";
            return nullptr;
        }
        const std::wstring sid = WideFromJson(item.Member("user"));
        // An item without a user, or one of the account this program runs under, goes to the
        // current user's key; no hive has to be opened for it.
        if (sid.empty() || sid == CurrentAccountSid()) return HKEY_CURRENT_USER;
        // Each user's hive is opened once and then shared by all of that user's items.
        if (auto open = Hives.find(sid); open != Hives.end()) return open->second->Root();
        for (const TUserProfile& profile : ListUserProfiles()) {
            if (profile.Sid != sid) continue;
            std::unique_ptr<TUserHive> hive = TUserHive::Open(profile, why);
            if (!hive || !hive->HasHive()) {
                // Opening may succeed and still show no hive, without a reason; the report needs
                // one.
                if (why.empty()) why = L"the user has no hive now";
                return nullptr;
            }
            const HKEY key = hive->Root();
            // The hive is handed to the map and not dropped here, as the key just taken from it is
            // used long after this call.
            Hives[sid] = std::move(hive);
            return key;
        }
        why = L"the user " + sid + L" has no profile on this machine now";
        return nullptr;
    }

    // Splits at backslashes and passes over empty parts: "Software\\Tool\" gives "Software" and
    // "Tool". A search that finds no more is cut to the path's length, so the last part is taken
    // and the next start lies past the end.
    static std::vector<std::wstring> Parts(const std::wstring& path) {
        std::vector<std::wstring> parts;
        for (size_t start = 0; start <= path.size();) {
            const size_t end = std::min(path.find(L'\\', start), path.size());
            if (end > start) parts.push_back(path.substr(start, end - start));
            start = end + 1;
        }
        return parts;
    }

    // Opens (or, with `create`, makes) every key of `path` below `root` as
    // itself; refused when one on the way is a registry link. `made` tells
    // whether the last one was made here.
    static LSTATUS OpenWithoutLinks(HKEY root, const std::wstring& path, REGSAM view, bool create, TUniqueKey& key,
                                    bool& made, std::wstring& why) {
        made = false;
        // Opened by their C strings: a name that holds NUL would lead to the
        // key its first part names, another's.
        if (path.find(L'\0') != std::wstring::npos) {
            why = L"a key on the way has a name that holds NUL, which is not made again here";
            return ERROR_INVALID_NAME;
        }
        // Holds the handle of the key reached so far, on which `base` rests. It is replaced only
        // once the next key is open, so `base` never refers to a closed one.
        TUniqueKey current;
        HKEY base = root;
        for (const std::wstring& part : Parts(path)) {
            TUniqueKey next;
            // REG_OPTION_OPEN_LINK opens a link key as itself; without it Windows would follow the
            // link here and the check below would only see its target.
            LSTATUS status = RegOpenKeyExW(base, part.c_str(), REG_OPTION_OPEN_LINK, KEY_ALL_ACCESS | view, next.Put());
            made = false;
            // Only "not found" leads to making the key; any other error, such as a denied access,
            // is returned as it is.
            if (status == ERROR_FILE_NOT_FOUND && create) {
                DWORD disposition = 0;
                status = RegCreateKeyExW(base, part.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS | view,
                                         nullptr, next.Put(), &disposition);
                // Creating opens the key when another program made it in between, so the
                // disposition decides, and not the mere fact that we got this far.
                made = disposition == REG_CREATED_NEW_KEY;
            }
            if (status != ERROR_SUCCESS) {
                why = Reason(static_cast<DWORD>(status));
                return status;
            }
            // Checked at every level before going down another, so nothing is opened or made below
            // a link.
            if (IsRegistryLink(next.Get())) {
                why = L"the key \"" + part + L"\" on the way is a registry link now: nothing is written through it";
                return ERROR_ACCESS_DENIED;
            }
            current = std::move(next);
            base = current.Get();
        }
        // With an empty path the loop never runs, and this succeeds with an empty key.
        // RestoreKeyTree therefore asks whether its parent path is empty and uses the root itself
        // then.
        key = std::move(current);
        return ERROR_SUCCESS;
    }

    // Writes the values in order and stops at the first one it cannot write; those before it stay
    // written. Without `overwrite`, a value that is there already is passed over and counts as no
    // failure.
    static bool WriteValues(HKEY key, const TBackupJson& values, bool overwrite, std::wstring& why) {
        for (const TBackupJson& value : values) {
            const std::wstring name = RegistryNameOf(value, "name");
            // With no buffers given, the query only asks whether the value exists.
            if (!overwrite && RegQueryValueExW(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
                continue;
            const std::optional<std::string> data = HexBytes(Text(value, "data"));
            if (!data) {
                why = L"a value's bytes in the manifest are no hex";
                return false;
            }
            const std::optional<unsigned long> type = DwordField(value, "type");
            if (!type) {
                why = kNotOurRecord;
                return false;
            }
            // The name is handed over with its length, so a name that holds NUL names that value
            // and not the shorter one its first part would.
            const LSTATUS status =
                SetValueByCountedName(key, name, *type, data->data(), static_cast<DWORD>(data->size()));
            if (status != ERROR_SUCCESS) {
                why = L"the value \"" + name + L"\": " + Reason(static_cast<DWORD>(status));
                return false;
            }
        }
        return true;
    }

    // Writes the kept keys into `top`, the tree's top key (its record's path
    // empty) and below it, parents before their children. Each key below the
    // top is made new under its parent's handle by its counted name, so that
    // nothing is written through a link that appeared meanwhile and a name
    // holding NUL names that key alone. Values first and each key's security
    // last, so that a key whose access list keeps this program out is still
    // filled.
    static bool WriteTree(TUniqueKey top, REGSAM view, const TBackupJson& keys, std::wstring& why) {
        // Keeps every key's handle open until the end: children are made under their parent's
        // handle, and the security is set through them. `byPath` maps a relative path to an index
        // here, because an index stays good when the vector grows.
        std::vector<std::pair<TUniqueKey, const TBackupJson*>> written;
        std::map<std::wstring, size_t> byPath;
        for (const TBackupJson& record : keys) {
            const std::wstring relative = RegistryNameOf(record, "path");
            const bool link = record.Contains("link");
            TUniqueKey key;
            if (relative.empty()) {
                // The first record with an empty path takes the handle over, so a second one finds
                // none left.
                if (!top) {
                    why = L"the tree's top key is in the backup twice";
                    return false;
                }
                key = std::move(top);
            } else {
                // "A\B\C" splits into the parent "A\B" and the name "C"; "A" alone has the empty
                // parent path, which is the tree's top.
                const size_t slash = relative.rfind(L'\\');
                const std::wstring above = slash == std::wstring::npos ? std::wstring() : relative.substr(0, slash);
                const std::wstring name = relative.substr(slash == std::wstring::npos ? 0 : slash + 1);
                // The parent must have been written already, so the records have to come top first
                // and parents before children. A list in another order is turned down here instead
                // of having gaps filled in.
                const auto parent = byPath.find(above);
                if (parent == byPath.end() || name.empty()) {
                    why = L"\"" + relative + L"\": its parent is not in the backup before it";
                    return false;
                }
                // Every key below the top must be new: if one exists already, another program made
                // it, and the tree is not mixed with it.
                const LSTATUS status =
                    CreateNewSubkey(written[parent->second].first.Get(), name, KEY_ALL_ACCESS | view, link, key);
                if (status != ERROR_SUCCESS) {
                    why = L"\"" + relative + L"\": " +
                          (status == ERROR_ALREADY_EXISTS ? std::wstring(L"made by another meanwhile")
                                                          : Reason(static_cast<DWORD>(status)));
                    return false;
                }
            }
            if (link) {
                // A link key gets only its target and no other values. The size counts the
                // target's characters without a closing NUL, which is how a REG_LINK value is
                // stored.
                const std::wstring target = WideFromJson(record.Member("link"));
                const LSTATUS status = RegSetValueExW(key.Get(), L"SymbolicLinkValue", 0, REG_LINK,
                                                      reinterpret_cast<const BYTE*>(target.data()),
                                                      static_cast<DWORD>(target.size() * sizeof(wchar_t)));
                if (status != ERROR_SUCCESS) {
                    why = L"\"" + relative + L"\": " + Reason(static_cast<DWORD>(status));
                    return false;
                }
            } else if (!WriteValues(key.Get(), record.Member("values"), true, why)) {
                return false;
            }
            // Entered before the key is added, so the vector's size is the index it is about to
            // get.
            byPath[relative] = written.size();
            written.emplace_back(std::move(key), &record);
        }
        // From the last key to the first, so children before their parents. A key without a valid
        // descriptor keeps the security it was made with, and a failure here does not fail the
        // tree.
        for (size_t i = written.size(); i-- > 0;)
            if (std::optional<std::string> security = Security(*written[i].second))
                SetKeySecurity(written[i].first.Get(), security->data());
        return true;
    }

    // Opens or makes the way down to the parent, makes the top key new and lets WriteTree fill it.
    // If the top key exists, the whole tree is left alone: kept values are never mixed into a key
    // that somebody made since.
    TOutcomeText RestoreKeyTree(const TBackupJson& item) {
        std::wstring why;
        const HKEY root = RootFor(item, why);
        if (!root) return Failed(why);
        const REGSAM view = ViewAccess(item.Member("view"));
        const std::wstring path = WideFromJson(item.Member("path"));
        const size_t slash = path.rfind(L'\\');
        // "Software\Vendor\Tool" gives the parent "Software\Vendor"; a path without a backslash
        // gives an empty parent, and the key is then made right under the root.
        const std::wstring parent = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
        TUniqueKey above;
        bool made = false;
        if (!parent.empty() && OpenWithoutLinks(root, parent, view, true, above, made, why) != ERROR_SUCCESS)
            return Refused(why);
        // The top key made new where the checked way leads, or left as it is
        // when something stands there again.
        const TBackupJson& keys = item.Member("keys");
        // Whether a key is a link is settled when it is made, so this has to be known before
        // WriteTree runs. The first record stands for the top key.
        const bool link = !keys.Empty() && keys[size_t{0}].Contains("link");
        TUniqueKey top;
        const LSTATUS status = CreateNewSubkey(parent.empty() ? root : above.Get(),
                                               slash == std::wstring::npos ? path : path.substr(slash + 1),
                                               KEY_ALL_ACCESS | view, link, top);
        if (status == ERROR_ALREADY_EXISTS) return Exists();
        if (status != ERROR_SUCCESS) return Failed(Reason(static_cast<DWORD>(status)));
        if (!WriteTree(std::move(top), view, keys, why)) return Failed(why);
        return Restored();
    }

    // Puts a single value back, making the keys on the way where they are missing. A value of that
    // name that exists now wins, whatever it holds.
    TOutcomeText RestoreValue(const TBackupJson& item) {
        std::wstring why;
        const HKEY root = RootFor(item, why);
        if (!root) return Failed(why);
        TUniqueKey key;
        bool made = false;
        if (OpenWithoutLinks(root, WideFromJson(item.Member("path")), ViewAccess(item.Member("view")), true, key, made, why) !=
            ERROR_SUCCESS)
            return Refused(why);
        const std::wstring name = WideFromJson(item.Member("value"));
        if (RegQueryValueExW(key.Get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
            return Exists();
        TBackupJson values = TBackupJson::Array();
        values.PushBack(KeptValue(item));
        // Asked not to overwrite, so a value that appeared since the check above is left as well.
        if (!WriteValues(key.Get(), values, false, why)) return Failed(why);
        return Restored();
    }

    // The recovery wrote the recipe's string; what was there before goes back,
    // unless somebody wrote another since.
    TOutcomeText RestoreRecovery(const TBackupJson& item) {
        std::wstring why;
        const HKEY root = RootFor(item, why);
        if (!root) return Failed(why);
        const std::wstring path = WideFromJson(item.Member("path"));
        const std::wstring name = WideFromJson(item.Member("value"));
        TUniqueKey key;
        // Always the 64-bit view, the same one DeleteKeyIfEmpty uses. A key that does not exist is
        // no error: it leaves `key` empty, which skips the part about the value.
        const LSTATUS opened = RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, key.Put());
        if (opened != ERROR_SUCCESS && opened != ERROR_FILE_NOT_FOUND) return Failed(Reason(static_cast<DWORD>(opened)));
        if (item.Member("writesValue").BoolOr(false) && key) {
            const bool existed = item.Member("existed").BoolOr(false);
            const std::optional<unsigned long> keptType = DwordField(item, "type");
            // Checked before the type is used below: when the value existed, its type must be
            // known to compare it or write it again.
            if (existed && !keptType) return Failed(kNotOurRecord);
            DWORD type = REG_NONE, size = 0;
            // Asks first for the type and the size in bytes; `now` is made that long before the
            // second query fills it.
            const bool present = RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
            std::string now(size, '\0');
            if (present) RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(now.data()), &size);
            const std::wstring written = WideFromJson(item.Member("written"));
            // The bytes a REG_SZ of the written string has, its closing NUL included: "abc" comes
            // to 4 units, 8 bytes.
            const std::string writtenBytes(reinterpret_cast<const char*>(written.c_str()),
                                           (written.size() + 1) * sizeof(wchar_t));
            // The kept value is back already. `existed` is tested first, since `keptType` may be
            // empty when there was no value before.
            if (existed && present && type == *keptType && HexText(now) == Text(item, "data"))
                return Exists();
            // Only a string that is byte for byte what the recovery wrote may be replaced or
            // deleted. Anything else came from somebody since then, and returning here also leaves
            // the keys the recovery made.
            if (present && !(type == REG_SZ && now == writtenBytes))
                return Exists(L"changed since the removal wrote it: left as it is");
            // Three cases are left: the old value is written back, also when none is there now; a
            // value that only the recovery brought is deleted; and with neither there is nothing
            // to do.
            if (existed) {
                TBackupJson values = TBackupJson::Array();
                values.PushBack(KeptValue(item));
                if (!WriteValues(key.Get(), values, true, why)) return Failed(why);
            } else if (present) {
                const LSTATUS status = RegDeleteValueW(key.Get(), name.c_str());
                if (status != ERROR_SUCCESS) return Failed(Reason(static_cast<DWORD>(status)));
            }
        }
        // Closed before the deletions below, as Windows keeps a deleted key around until its last
        // handle is closed.
        key.Reset();
        // The keys the recovery made, taken away again while they hold nothing.
        if (item.Member("createdKey").IsString()) {
            const std::wstring created = WideFromJson(item.Member("createdKey"));
            std::wstring current = path;
            // From the value's key upwards to the topmost key the recovery made: with the path
            // "Software\A\B" and "Software\A" made, first "B" goes and then "A", where the equal
            // lengths end the loop. The first key that still holds something ends it too, so
            // nothing above that is touched.
            while (current.size() >= created.size()) {
                if (!DeleteKeyIfEmpty(root, current)) break;
                if (current.size() == created.size()) break;
                current = current.substr(0, current.rfind(L'\\'));
            }
        }
        return Restored();
    }

    // False when the key is missing, holds a subkey or a value, or cannot be deleted; the caller
    // stops climbing then. A link is opened as itself, so it is the link's own content that is
    // counted.
    static bool DeleteKeyIfEmpty(HKEY root, const std::wstring& path) {
        TUniqueKey key;
        if (RegOpenKeyExW(root, path.c_str(), REG_OPTION_OPEN_LINK, KEY_READ | KEY_WOW64_64KEY, key.Put()) !=
            ERROR_SUCCESS)
            return false;
        DWORD subkeys = 0, values = 0;
        if (RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                             nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
            subkeys || values)
            return false;
        key.Reset();
        using TDeleteKeyEx = LSTATUS(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);
        // RegDeleteKeyExW (XP x64 and later) reaches the 64-bit view; where it is
        // missing there is one view.
        static const auto deleteKeyEx = LookUpFunction<TDeleteKeyEx>(L"advapi32.dll", "RegDeleteKeyExW");
        // The view has to match the one the key was opened and counted in above, or another key
        // could be deleted than the one found empty.
        return deleteKeyEx ? deleteKeyEx(root, path.c_str(), KEY_WOW64_64KEY, 0) == ERROR_SUCCESS
                           : RegDeleteKeyW(root, path.c_str()) == ERROR_SUCCESS;
    }

    // The registration as the unregistration found it: the keys it took away
    // made again, the values it took away written where they are missing now.
    // Nothing of the library runs.
    TOutcomeText RestoreComponent(const TBackupJson& item) {
        bool wroteAny = false;
        std::wstring failure;
        // Only the keys made here, with their records: these get their old security back below,
        // while a key that was there already keeps its own.
        std::vector<std::pair<TUniqueKey, const TBackupJson*>> made;
        for (const TBackupJson& record : item.Member("keys")) {
            const std::wstring path = RegistryNameOf(record, "path");
            // "ROOT|view|path", as the picture of the keys names them.
            const size_t first = path.find(L'|'), second = path.find(L'|', first + 1);
            // A record without both bars names no key, and is passed over.
            if (first == std::wstring::npos || second == std::wstring::npos) continue;
            const std::wstring rootName = path.substr(0, first);
            REGSAM view = 0;
            // Reads the view as a decimal number: "256" grows from 2 to 25 to 256, which is
            // KEY_WOW64_64KEY.
            for (size_t i = first + 1; i < second; ++i)
                view = view * 10 + static_cast<REGSAM>(path[i] >= L'0' && path[i] <= L'9' ? path[i] - L'0' : 0);
            const std::wstring keyPath = path.substr(second + 1);
            const HKEY root = rootName == L"HKEY_LOCAL_MACHINE" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
            TUniqueKey key;
            bool madeHere = false;
            std::wstring why;
            if (record.Contains("link")) continue;  // links are not made again
            if (OpenWithoutLinks(root, keyPath, view, true, key, madeHere, why) != ERROR_SUCCESS) {
                // The first failure is the one reported, but the remaining keys are still tried,
                // so as much of the registration as possible comes back.
                if (failure.empty()) failure = L"\"" + keyPath + L"\": " + why;
                continue;
            }
            // Gathers the values that are not there now; those that exist keep what they hold,
            // even if it differs from the backup.
            TBackupJson missing = TBackupJson::Array();
            for (const TBackupJson& value : record.Member("values"))
                if (RegQueryValueExW(key.Get(), RegistryNameOf(value, "name").c_str(), nullptr, nullptr, nullptr,
                                     nullptr) != ERROR_SUCCESS)
                    missing.PushBack(value);
            // Making a key counts as a change even if it holds no values, so "exists" is left for
            // a registration that was complete already.
            wroteAny = wroteAny || madeHere || !missing.Empty();
            if (!WriteValues(key.Get(), missing, false, why) && failure.empty()) failure = why;
            if (madeHere) made.emplace_back(std::move(key), &record);
        }
        // Set once all keys are filled, last made first, so that an access list that shuts this
        // program out cannot block a later key below it.
        for (size_t i = made.size(); i-- > 0;)
            if (std::optional<std::string> security = Security(*made[i].second))
                SetKeySecurity(made[i].first.Get(), security->data());
        if (!failure.empty()) return Failed(failure);
        return wroteAny ? Restored() : Exists();
    }

    // For TUniqueHandle: service handles are closed with CloseServiceHandle and not CloseHandle,
    // and a failed open gives null.
    struct TServiceTraits {
        using THandle = SC_HANDLE;
        static THandle Invalid() noexcept { return nullptr; }
        static void Close(THandle h) noexcept { ::CloseServiceHandle(h); }
    };

    // Registered again from its definition, never over a task of that path.
    TOutcomeText RestoreTask(const TBackupJson& item) {
        const std::wstring path = WideFromJson(item.Member("name"));
        const TTaskLookup there = FindScheduledTasks(path);
        // A lookup that failed does not show that the path is free, so nothing is registered then.
        if (there.Failure) return Failed(*there.Failure);
        if (!there.Tasks.empty()) return Exists();
        const TOutcome registered = RegisterTaskDefinition(path, WideFromJson(item.Member("definition")));
        // The shared outcome type has no word of its own for "registered"; Removed is its success
        // here.
        if (registered.Is(TTraceOutcome::Removed)) return Restored();
        return registered.Is(TTraceOutcome::Refused) ? Refused(registered.Reason) : Failed(registered.Reason);
    }

    // Made again stopped, with its start type; its key's values as they were.
    TOutcomeText RestoreService(const TBackupJson& item) {
        const std::wstring name = WideFromJson(item.Member("name"));
        const TBackupJson& record = item.Member("service");
        const std::optional<unsigned long> serviceType = DwordField(record, "serviceType"),
                                           startType = DwordField(record, "startType"),
                                           errorControl = DwordField(record, "errorControl");
        // All three are required, because 0 is a real setting for some of them: a start type of 0
        // is a driver started at boot, so a missing field must not turn into 0.
        if (!serviceType || !startType || !errorControl) return Failed(kNotOurRecord);
        TUniqueHandle<TServiceTraits> manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE));
        if (!manager) return Failed(Reason(GetLastError()));
        // If the service cannot be opened for another reason than its absence, CreateServiceW
        // still refuses a name that is taken, so no service is ever overwritten.
        if (TUniqueHandle<TServiceTraits> there(OpenServiceW(manager.Get(), name.c_str(), SERVICE_QUERY_STATUS)); there)
            return Exists();
        auto text = [&](const char* field) { return WideFromJson(record.Member(field)); };
        std::wstring dependencies = text("dependencies");
        // The record parts the names by line feeds, Windows wants each one ended by NUL and one
        // more NUL at the end: "A\nB" becomes A, NUL, B, NUL, and c_str() adds the last one. With
        // no dependencies this is an empty list.
        std::replace(dependencies.begin(), dependencies.end(), L'\n', L'\0');
        dependencies.push_back(L'\0');
        const std::wstring binaryPath = text("binaryPath"), group = text("loadOrderGroup"), account = text("account"),
                           display = text("displayName");
        // An empty group or account is passed as null: no group, and the LocalSystem account. No
        // password is given. Nothing here starts the service.
        TUniqueHandle<TServiceTraits> service(CreateServiceW(
            manager.Get(), name.c_str(), display.c_str(), SERVICE_ALL_ACCESS, *serviceType, *startType,
            *errorControl, binaryPath.c_str(),
            group.empty() ? nullptr : group.c_str(), nullptr, dependencies.c_str(),
            account.empty() ? nullptr : account.c_str(), nullptr));
        if (!service) return Failed(Reason(GetLastError()));
        std::wstring description = text("description");
        SERVICE_DESCRIPTIONW described = {description.data()};
        // The service exists by now, so a description that cannot be set does not make it a
        // failure.
        if (!description.empty()) ChangeServiceConfig2W(service.Get(), SERVICE_CONFIG_DESCRIPTION, &described);
        service.Reset();
        std::wstring why;
        if (!record.Member("keys").Empty()) {
            // The service's key, which making the service made: filled as it was.
            TUniqueKey key;
            bool made = false;
            // Opened without making it: if the service's key is missing, that is an error.
            // WriteTree then overwrites the values CreateServiceW has just put there with the kept
            // ones, and makes the subkeys.
            if (OpenWithoutLinks(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\" + name, 0, false, key,
                                 made, why) != ERROR_SUCCESS ||
                !WriteTree(std::move(key), 0, record.Member("keys"), why))
                return Failed(L"made again, but its key could not be filled: " + why);
        }
        return Restored();
    }

    std::wstring Folder;
    TManifest Manifest;
    // Points at items inside Manifest, so Manifest must not be changed or moved while Run is at
    // work.
    std::vector<const TBackupJson*> FoldersToFinish;
    // Full paths of the file and folder items, whatever they came to, for
    // TakeOutOfPendingDeletions.
    std::set<std::wstring> PendingPaths;
    // Folder path to the last-write time it had before the removal. Every file put back into a
    // folder enters its recorded time again, and Run applies the result once.
    std::map<std::wstring, unsigned long long> FolderWritten;
    // By the user's SID. The keys RootFor gives out belong to these hives, so they stay open for
    // as long as the restorer lives.
    std::map<std::wstring, std::unique_ptr<TUserHive>> Hives;
};

}  // namespace

// Checks the backup, restores it and settles the exit code. Until `Usable` is set, nothing on the
// machine has been changed, and `Problem` says what was wrong.
TRestoreResult RestoreBackup(const std::wstring& folder) {
    TRestoreResult result;
    const std::wstring full = FullPath(folder);
    if (full.empty()) {
        result.Problem = L"not an absolute path";
        return result;
    }
    std::optional<TManifest> manifest = ReadManifest(full, result.Problem);
    if (!manifest) return result;
    result.Usable = true;
    // Refers into the manifest, which is moved into the restorer further down: all that the result
    // needs from it has to be read before that.
    const TBackupJson& json = manifest->Json;
    result.Computer = WideFromJson(json.Member("computer"));
    if (json.Member("recipe").IsObject()) {
        const TBackupJson& recipe = json.Member("recipe");
        result.Recipe.File = WideFromJson(recipe.Member("file"));
        result.Recipe.Title = WideFromJson(recipe.Member("title"));
        result.Recipe.Category = WideFromJson(recipe.Member("category"));
        result.Recipe.Sha256 = Text(recipe, "sha256");
    }
    TRestorer(full, std::move(*manifest)).Run(result);
    // "restored" and "exists" both count as well done, so a second restore of the same backup can
    // end with 0. A single failed or refused item gives 1, and a backup without items gives 0.
    const bool failed = std::any_of(result.Items.begin(), result.Items.end(), [](const TRestoreItem& item) {
        return item.Outcome != "restored" && item.Outcome != "exists";
    });
    result.ExitCode = failed ? 1 : 0;
    return result;
}

// Gives one entry for every folder directly under `root`, including those that are no usable
// backup: their `Problem` is set and the other fields are left alone. Files are passed over, and
// an empty root, or one reached through a link, gives an empty list.
std::vector<TBackupListing> ListBackups(const std::wstring& root) {
    std::vector<TBackupListing> listings;
    if (root.empty() || LinkOnTheWay(root)) return listings;
    for (const TFolderEntry& entry : ListFolder(LongPath(root) + L"\\*")) {
        if (entry.Name == L"." || entry.Name == L".." || !(entry.Attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        TBackupListing listing;
        listing.Folder = root + L"\\" + entry.Name;
        // Reported but not opened, so that listing, and a purge that goes by the list, never
        // follow a link out of the root.
        if (entry.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            listing.Problem = L"a link, not a backup";
            listings.push_back(std::move(listing));
            continue;
        }
        std::wstring why;
        // Each manifest is read whole and checked against its digest, so a listed backup has a
        // sound manifest. The blobs are not opened here: damage to them shows only when the files
        // are restored.
        const std::optional<TManifest> manifest = ReadManifest(listing.Folder, why);
        if (!manifest) {
            listing.Problem = why;
        } else {
            const TBackupJson& json = manifest->Json;
            listing.CreatedAt = Text(json, "startedAt");
            listing.Computer = WideFromJson(json.Member("computer"));
            listing.Title = WideFromJson(json.Member("recipe").Member("title"));
            listing.Items = json.Member("backup").Member("items").Size();
            listing.Bytes = json.Member("backup").Member("bytes").UnsignedOr(0);
        }
        listings.push_back(std::move(listing));
    }
    return listings;
}

}  // namespace purgex
