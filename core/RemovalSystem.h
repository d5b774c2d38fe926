// The machine as the removal steps see it: the operations they call, texts in
// and outcomes out, and the questions a preview asks without changing anything.
// The Windows system implements it; the steps' tests record what is asked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/RemovalRules.h"
#include "core/Trace.h"

namespace purgex {

struct TProcessEntry {
    std::uint32_t Id = 0;
    std::wstring ExeName;  // the executable's file name, as the system lists it
    bool operator==(const TProcessEntry&) const = default;
};

enum class TComServerCheck { Missing, NotComServer, ComServer };

// A registry key, or the value of a key, as a look found it.
struct TKeyInfo {
    bool Exists = false;
    std::uint32_t SubkeyCount = 0;
    std::uint32_t ValueCount = 0;
    // Set when the look itself failed for a reason other than "not there" (access
    // denied): the system's reason. Such a key may well be there.
    std::optional<std::wstring> Failure;
    // The registry's own name of the key (for a value, of the key holding it) when
    // it opened: two views that give the same name see one and the same key.
    std::wstring Identity;
};

struct TFileMatch {
    std::wstring Path;  // the folder and the name as listed
    std::uint32_t Attributes = 0;
    // Set when this file may not be handed to a delete, saying why.
    std::optional<std::wstring> Refusal;
};

// The files of a folder that a mask matches, folders left out. When Refusal is
// set the folder may not be entered (a link on the way to it) and Files is empty.
// When Failure is set the system could not list it for another reason than its
// absence (access denied), saying why: what it holds is not known.
struct TFileListing {
    std::vector<TFileMatch> Files;
    std::optional<std::wstring> Refusal;
    std::optional<std::wstring> Failure;
};

// Whether a folder is there; Failure, with the system's reason, when the system
// could not say (access denied is not absent).
struct TFolderPresence {
    bool Present = false;
    std::optional<std::wstring> Failure;
};

// One entry of a folder as a tree's walk sees it, "." and ".." left out.
struct TFolderItem {
    std::wstring Name;  // as listed
    std::uint32_t Attributes = 0;
    bool IsFolder() const noexcept { return (Attributes & 0x10) != 0; }  // FILE_ATTRIBUTE_DIRECTORY
    // A junction, a symbolic link or a mount point: removed as itself, never entered.
    bool IsLink() const noexcept { return (Attributes & 0x400) != 0; }  // FILE_ATTRIBUTE_REPARSE_POINT
};

// Everything directly in a folder. Refusal as for TFileListing (a link on the
// way, a path that is not absolute), Failure when it cannot be listed for
// another reason than its absence; Exists false when it is not there.
struct TFolderItems {
    bool Exists = false;
    std::vector<TFolderItem> Items;
    std::optional<std::wstring> Refusal;
    std::optional<std::wstring> Failure;
};

// What a shortcut starts, as its own interface reads it: the target's path as
// written with its environment variables expanded here, and the path the shell
// kept expanded when the shortcut was saved, where it differs (a user's
// "%USERPROFILE%" is not this program's). Failure when it cannot be read as a
// shortcut (then nobody can say whose it is).
struct TShortcutTarget {
    std::vector<std::wstring> Targets;
    std::optional<std::wstring> Failure;
    // The failure is access denied: the shortcut may well be the target's.
    bool Denied = false;
};

// One scheduled task as the scheduler has it.
struct TTaskEntry {
    std::wstring Path;                  // "\Folder\Name"
    std::vector<std::wstring> Programs; // its actions' programs, as registered
};

// The tasks of a path: the task itself, or for a folder ("\Folder\") the tasks
// directly in it. Failure with the scheduler's reason when it could not be
// asked (access denied is not absent); FolderExists for a folder's path.
struct TTaskLookup {
    std::vector<TTaskEntry> Tasks;
    bool FolderExists = false;
    std::optional<std::wstring> Failure;
};

// The system's error code for access denied, by which a step knows that the
// owner of a file or folder keeps the Administrators out.
constexpr std::uint32_t kAccessDeniedError = 5;

class TRemovalSystem {
public:
    virtual ~TRemovalSystem() = default;

    virtual std::wstring ExpandFolderPlaceholders(const std::wstring& text) = 0;
    // Why the user's folders that `text` names through its placeholders may not
    // be used (a user's hive that moves one to a network share, say); nothing
    // when they may. Nothing at all is done at a folder refused here. The
    // machine's own user has nothing refused.
    virtual std::optional<std::wstring> FolderRefusal(const std::wstring& text) {
        static_cast<void>(text);
        return std::nullopt;
    }
    // A root key's name as the user reads it: "HKEY_CURRENT_USER", or for another
    // user's hive "HKEY_USERS\<SID>".
    virtual std::wstring RootName(TRootKey root) = 0;

    // One snapshot of the running processes, in the system's order, without this
    // program's own process.
    virtual std::vector<TProcessEntry> ListProcesses() = 0;
    virtual TOutcome EndProcess(const TProcessEntry& process) = 0;

    virtual bool ServiceExists(const std::wstring& serviceName) = 0;
    // False only when the service control tool could not be started.
    virtual bool StopService(const std::wstring& serviceName) = 0;
    // False when the pause was cut short because the run is to stop.
    virtual bool Pause(int milliseconds) = 0;
    virtual bool DeleteService(const std::wstring& serviceName) = 0;

    virtual TComServerCheck CheckComServer(const std::wstring& dllPath) = 0;
    // Has the library take its own registration away. May raise: the step shows
    // that through its host and goes on.
    virtual TOutcome UnregisterComServer(const std::wstring& dllPath) = 0;

    // The views of HKEY_LOCAL_MACHINE: the 32-bit and the 64-bit one on 64-bit
    // Windows, the default one alone elsewhere. The user's keys have one view.
    virtual std::vector<TRegistryView> MachineViews() = 0;

    // Registry keys and values by root, view, key path and name. Only "not
    // there" (a missing key on the way included) is absent; any other failure to
    // open or read is the system's reason.
    virtual TKeyInfo LookUpValue(TRootKey root, TRegistryView view, const std::wstring& keyPath,
                                 const std::wstring& valueName) = 0;
    virtual TOutcome DeleteValue(TRootKey root, TRegistryView view, const std::wstring& keyPath,
                                 const std::wstring& valueName) = 0;
    // The key `subkey` below `keyPath` (below the root when `subkey` begins with a
    // backslash), `keyPath` opened without creating it. A deletion that is denied
    // the key itself takes it over first (owner and access) and says so in its
    // reason; it never changes the access of a key above it.
    virtual TKeyInfo QueryKeyBelow(TRootKey root, TRegistryView view, const std::wstring& keyPath,
                                   const std::wstring& subkey) = 0;
    virtual TOutcome DeleteKeyBelow(TRootKey root, TRegistryView view, const std::wstring& keyPath,
                                    const std::wstring& subkey) = 0;

    // The recovery's value as it stands now (64-bit view); nothing when it is not there.
    virtual std::optional<std::wstring> ReadRecoveryValue(const TRecoveryEntry& entry) = 0;
    // Raises TPurgexError when the key can be neither opened nor created, or the
    // value cannot be written.
    virtual void RestoreRegistryValue(const TRecoveryEntry& entry) = 0;

    virtual TFileListing ListFiles(const std::wstring& folder, const std::wstring& mask) = 0;
    // A read-only file is removed too. Failed with Error kAccessDeniedError when
    // the file's security keeps this program out.
    virtual TOutcome RemoveFile(const std::wstring& path) = 0;
    virtual TFolderPresence FolderExists(const std::wstring& path) = 0;
    // Removes the folder only when it is empty, a read-only one too; Failed with
    // Error kAccessDeniedError as RemoveFile.
    virtual TOutcome RemoveFolder(const std::wstring& path) = 0;
    // Makes the Administrators the owner of the file or folder `path` itself,
    // never of what a link points to, and grants them the right to delete it.
    // Removed when done; Failed or Refused, saying why, with nothing changed.
    virtual TOutcome TakeOwnershipToDelete(const std::wstring& path, TTraceKind kind) = 0;

    // The folder trees: what a folder holds, and a link found in one removed as
    // the link itself, never what it points to (Refused where the system can
    // open only what it points to). A tree's files and empty folders go through
    // RemoveFile and RemoveFolder, one at a time.
    virtual TFolderItems ListFolderItems(const std::wstring& folder) = 0;
    virtual TOutcome RemoveFolderLink(const std::wstring& path) = 0;

    // The shortcut `path` read through the shell's own interface.
    virtual TShortcutTarget ReadShortcutTarget(const std::wstring& path) = 0;

    // Scheduled tasks, through the scheduler's own interface: never by their
    // files or keys. A task that is running is stopped before it is deleted.
    virtual TTaskLookup FindTasks(const std::wstring& path) = 0;
    virtual TOutcome DeleteTask(const std::wstring& path) = 0;
    // Removes an empty task folder ("\Folder\"); Failed when it holds anything.
    virtual TOutcome DeleteTaskFolder(const std::wstring& path) = 0;
};

}  // namespace purgex
