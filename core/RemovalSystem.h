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

struct TKeyInfo {
    bool Exists = false;
    std::uint32_t SubkeyCount = 0;
    std::uint32_t ValueCount = 0;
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

// The system's error code for access denied, by which a step knows that the
// owner of a file or folder keeps the Administrators out.
constexpr std::uint32_t kAccessDeniedError = 5;

class TRemovalSystem {
public:
    virtual ~TRemovalSystem() = default;

    virtual std::wstring ExpandFolderPlaceholders(const std::wstring& text) = 0;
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

    // Registry keys and values in the default view, by root, key path and name.
    virtual bool ValueExists(TRootKey root, const std::wstring& keyPath, const std::wstring& valueName) = 0;
    virtual TOutcome DeleteValue(TRootKey root, const std::wstring& keyPath, const std::wstring& valueName) = 0;
    // The key `subkey` below `keyPath` (below the root when `subkey` begins with a
    // backslash), `keyPath` opened without creating it.
    virtual TKeyInfo QueryKeyBelow(TRootKey root, const std::wstring& keyPath, const std::wstring& subkey) = 0;
    virtual TOutcome DeleteKeyBelow(TRootKey root, const std::wstring& keyPath, const std::wstring& subkey) = 0;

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
};

}  // namespace purgex
