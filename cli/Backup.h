// PurgexCli's backups: the folder a removal keeps every trace in before it
// removes it, the restore that puts a whole run back, and the list of backups.
//
// A backup folder holds manifest.json (the report's envelope, then every item
// in the order of the removal, each with its kind's record), manifest.sha256
// (the manifest's digest, so that a damaged or edited manifest is known) and
// one blob per file: its content deflated and masked (cli/BackupCodec.h), so
// that no file of the backup holds the target's bytes. The folder is made for
// SYSTEM and the Administrators only, and refused as the log's folder is when
// it is a link or others may write in it.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/TraceReport.h"
#include "core/TraceBackup.h"

namespace purgex {

inline constexpr wchar_t kManifestName[] = L"manifest.json";
inline constexpr wchar_t kManifestDigestName[] = L"manifest.sha256";

// %ProgramData%\Purgex\Backups, where a removal keeps its backup unless told
// otherwise and where `backups` looks.
std::wstring DefaultBackupRoot();
// A new backup's name there: <UTC yyyyMMddTHHmmssZ>-<8 random hex digits>.
std::wstring NewBackupName();

struct TBackupState;

// One backup being written. Items are added as the steps keep them; the manifest
// is written by Finish at the end of the run.
class TBackupStore {
public:
    // Makes `folder` (it must not exist or must be empty) for SYSTEM and the
    // Administrators only. Nothing, and why, when it cannot be used.
    static std::unique_ptr<TBackupStore> Create(const std::wstring& folder, std::wstring& why);
    // A new backup in the default place (its name in `folder`). A
    // %ProgramData%\Purgex that others may change is set aside first, renamed
    // with all it holds; `setAside` then says where to and why.
    static std::unique_ptr<TBackupStore> CreateInDefaultPlace(std::wstring& folder, std::wstring& why,
                                                              std::wstring& setAside);
    ~TBackupStore();
    TBackupStore(const TBackupStore&) = delete;
    TBackupStore& operator=(const TBackupStore&) = delete;

    const std::wstring& Folder() const;
    size_t ItemCount() const;
    unsigned long long ByteCount() const;
    // Writes manifest.json, the remove's JSON report (`report`) with the
    // backup's items under "backup", and manifest.sha256; false, and why, when
    // it cannot. Once only.
    bool Finish(const std::string& report, std::wstring& why);

    TBackupState& State() { return *Impl; }

private:
    TBackupStore() = default;
    std::unique_ptr<TBackupState> Impl;
};

// What the steps keep for one part of a run: HKEY_CURRENT_USER is `userRoot`,
// the user whose SID is `userSid` (the account's own for a run without
// --all-users); in a user's part (`userPart`) the files are that user's too.
std::unique_ptr<TTraceBackup> NewPartBackup(TBackupStore& store, HKEY userRoot, const std::wstring& userSid,
                                           bool userPart);

// What `restore` and `backups` come to; exit codes as the commands' help says.
struct TRestoreItem {
    std::string Kind;
    std::wstring Name;
    std::wstring Value;
    std::optional<unsigned> View;
    std::wstring User;
    std::string Outcome;  // restored, exists, failed, refused, skipped
    std::wstring Reason;
};
struct TRestoreResult {
    TRecipeInfo Recipe;   // the recipe of the removal the backup is of
    std::wstring Computer;
    bool Usable = false;  // the folder is a backup of ours, its manifest whole
    std::wstring Problem;  // why not, when not
    std::vector<TRestoreItem> Items;
    int ExitCode = 2;
};
TRestoreResult RestoreBackup(const std::wstring& folder);

struct TBackupListing {
    std::wstring Folder;
    std::string CreatedAt;
    std::wstring Computer, Title;
    size_t Items = 0;
    unsigned long long Bytes = 0;
    std::wstring Problem;  // set when the folder is no usable backup
};
std::vector<TBackupListing> ListBackups(const std::wstring& root);

// Deletes the backup folder `folder`: each of its files by its exact name, then
// the folder; a link or a folder inside is refused. Nothing, or why not.
std::optional<std::wstring> DeleteBackup(const std::wstring& folder);

// The commands. `stamp` makes the JSON head for the command as it ends.
class TOutputStream;
using TStampMaker = TReportStamp (*)(std::string_view command, const std::string& startedAt);
// `programRecipe` heads a document that has no backup's recipe to give.
int RunRestoreCommand(const std::wstring& folder, bool json, TOutputStream& out, TOutputStream& err,
                      const std::string& startedAt, TStampMaker stamp, const TRecipeInfo& programRecipe);
int RunBackupsCommand(int purgeOlderThanDays, bool json, TOutputStream& out, TOutputStream& err,
                      const std::string& startedAt, TStampMaker stamp, const TRecipeInfo& programRecipe);

}  // namespace purgex
