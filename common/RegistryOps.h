// The registry handle and the registry operations behind the removal system:
// values and key trees looked up and deleted, recovery values written.
//
// A tree is deleted without ever entering a registry link: every key is opened
// as itself (REG_OPTION_OPEN_LINK), and a link is deleted as the link, so that
// a link planted below a target's key never leads the deletion to another
// program's keys. Names are handled with their counted length, so a name that
// holds a NUL character names that key and no other.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/RemovalRules.h"
#include "core/RemovalSystem.h"
#include "core/Trace.h"
#include "common/UniqueHandle.h"

namespace purgex {

// The recovery step writes where 64-bit programs read their settings.
inline constexpr REGSAM kRecoveryAccess = KEY_READ | KEY_WRITE | KEY_WOW64_64KEY;
static_assert(kRecoveryAccess == 0x2011F);

// The registry's own limit of nested keys: no walk goes deeper.
inline constexpr int kRegistryDepthLimit = 512;

// A root key, an access mask and at most one open key, which the handle owns.
//
// Key paths: a path that begins with a backslash is taken from the root key
// (without that backslash); any other path from the open key, or from the root
// key when none is open. One trailing backslash names the same key as none; an
// empty path names the key it is taken from. The handle works in the default
// registry view unless its access mask carries a view flag (KEY_WOW64_64KEY).
// No operation shows a message; only CreateKey and WriteString raise.
class TRegistryHandle {
public:
    explicit TRegistryHandle(REGSAM access = KEY_ALL_ACCESS) noexcept : Access(access) {}
    TRegistryHandle(const TRegistryHandle&) = delete;
    TRegistryHandle& operator=(const TRegistryHandle&) = delete;

    HKEY RootKey() const noexcept { return Root; }
    // A different root key closes the open key.
    void SetRootKey(HKEY rootKey) noexcept;
    HKEY CurrentKey() const noexcept { return Current.Get(); }

    // Opens `path` with the handle's access; with `canCreate` (and a path that is
    // not empty) creates it and the missing keys along it. On success the key
    // becomes the open key; on failure the open key stays as it was.
    bool OpenKey(std::wstring_view path, bool canCreate) { return OpenKeyStatus(path, canCreate) == ERROR_SUCCESS; }
    // The same, with the system's code.
    LSTATUS OpenKeyStatus(std::wstring_view path, bool canCreate);
    // Creates `path` and the missing keys above it with full access in the
    // default view and closes it again; the open key does not change. Raises
    // TPurgexError when the key cannot be created.
    void CreateKey(std::wstring_view path);
    // Deletes the key with every key below it, the subkeys of each key first.
    // Subkeys that cannot be opened stay, and so then does the key. A path that
    // names the key it is taken from deletes nothing: a stray backslash must not
    // empty a whole root key.
    // What it came to: removed, absent, failed with the system's
    // reason, or refused with Purgex's. A key of the tree that denies access (the
    // key itself or one below it, never one above) is taken over first: the
    // Administrators become its owner and get full access to it, with
    // SeTakeOwnershipPrivilege and SeRestorePrivilege enabled; a removal after
    // that says so in its reason.
    TOutcome DeleteKeyOutcome(std::wstring_view path);
    // Whether `path` opens for reading; the open key does not change.
    bool KeyExists(std::wstring_view path) const;
    // The key and how many keys and values its tree holds, links counted as keys
    // and not entered; with the registry's own name of the key, or the reason it
    // cannot be opened when that is not "not there".
    TKeyInfo QueryKeyTree(std::wstring_view path) const;
    // Values of the open key; false when no key is open.
    bool ValueExists(std::wstring_view name) const;
    bool DeleteValue(std::wstring_view name) { return DeleteValueStatus(name) == ERROR_SUCCESS; }
    LSTATUS DeleteValueStatus(std::wstring_view name);
    // A string value of the open key; nothing when it cannot be read as one.
    std::optional<std::wstring> ReadString(std::wstring_view name) const;
    // Writes `text` as a string value (REG_SZ, with its terminating zero) into
    // the open key. Raises TPurgexError when it cannot.
    void WriteString(std::wstring_view name, std::wstring_view text);
    void CloseKey() noexcept { Current.Reset(); }

private:
    struct TKeyPlace {
        HKEY Base;
        std::wstring Path;
    };
    TKeyPlace Place(std::wstring_view path) const;
    REGSAM View() const noexcept { return Access & KEY_WOW64_RES; }

    HKEY Root = HKEY_CURRENT_USER;
    REGSAM Access;
    TUniqueKey Current;
};

HKEY RootKeyHandle(TRootKey root) noexcept;

// The flag that opens a key in the view, and the views HKEY_LOCAL_MACHINE has
// here: the 32-bit and the 64-bit one for a 32-bit program on 64-bit Windows
// (IsWow64Process), the default one elsewhere.
REGSAM ViewFlag(TRegistryView view) noexcept;
std::vector<TRegistryView> MachineRegistryViews();

// The value `valueName` of the key `keyPath` below `rootKey` (full access, in
// `view`, a KEY_WOW64_* flag or 0 for the default view): removed, absent where
// the key or the value is not there, failed with the system's reason else.
TOutcome DeleteRegistryValue(HKEY rootKey, std::wstring_view keyPath, std::wstring_view valueName, REGSAM view = 0);
// Whether the value is there; Failure when the key or the value cannot be read
// for another reason than not being there (access denied).
TKeyInfo LookUpRegistryValue(HKEY rootKey, std::wstring_view keyPath, std::wstring_view valueName, REGSAM view = 0);
bool RegistryValueExists(HKEY rootKey, std::wstring_view keyPath, std::wstring_view valueName);

// Opens `keyPath` below `rootKey` without creating it and deletes the tree
// `subkey` below it (below the root key when `subkey` begins with a backslash).
// A tree key that denies access is first taken over (DeleteKeyOutcome).
TOutcome DeleteKeyBelow(HKEY rootKey, std::wstring_view keyPath, std::wstring_view subkey, REGSAM view = 0);
// The key's tree; Failure when `keyPath` or the key cannot be opened for another
// reason than not being there.
TKeyInfo QueryKeyBelow(HKEY rootKey, std::wstring_view keyPath, std::wstring_view subkey, REGSAM view = 0);

// One value of the recovery section: makes sure of its key in the 64-bit view
// and writes its string value there (an entry without a value name only makes
// sure of the key); HKEY_CURRENT_USER is `userRoot`. Raises TPurgexError when the key can be neither opened nor created,
// or the value cannot be written.
void RestoreRegistryValue(const TRecoveryEntry& entry, HKEY userRoot = HKEY_CURRENT_USER);
// The recovery entry's value as it stands, in the 64-bit view; nothing when it
// is not there (or the entry writes no value and its key is missing).
std::optional<std::wstring> ReadRecoveryValue(const TRecoveryEntry& entry, HKEY userRoot = HKEY_CURRENT_USER);

// One key's subkeys, opened and made by their counted names (a name may hold
// NUL) and as themselves: a registry link is opened, never followed.
//
// Every subkey name of the open key, exactly as the registry holds it.
LSTATUS ListSubkeyNames(HKEY key, std::vector<std::wstring>& names);
// Opens the subkey `name` (one name, not a path) of `parent` as itself.
LSTATUS OpenSubkeyAsItself(HKEY parent, const std::wstring& name, REGSAM access, TUniqueKey& child);
// Makes the subkey `name` of `parent`, a registry link with `link`. One that
// exists already (a link included) is neither opened nor changed:
// ERROR_ALREADY_EXISTS.
LSTATUS CreateNewSubkey(HKEY parent, const std::wstring& name, REGSAM access, bool link, TUniqueKey& child);
// Opens the subkey `name` of `parent` as itself to be read whole and kept
// before it is removed, with `security` its owner, group and access list as
// they were. A key whose access list keeps the administrators out is read
// with the backup privilege where the system allows it, and otherwise, with
// `mayTakeOver` (the target's own key, which the removal takes over next),
// taken over as the removal takes it over: then `takenOver` holds it open to
// have its security put back should the backup fail.
LSTATUS OpenSubkeyToKeep(HKEY parent, const std::wstring& name, REGSAM view, bool mayTakeOver, TUniqueKey& key,
                         std::string& security, TUniqueKey& takenOver);
// What of an object's security a backup keeps: owner, group, access list and,
// from Vista on, the integrity label (a file below LocalLow has one).
SECURITY_INFORMATION KeptSecurityInformation();
// The open key's security as KeptSecurityInformation says, self-relative;
// empty when it cannot be read.
std::string KeySecurityBytes(HKEY key);
// The parts of a kept security descriptor to set again: the label only where
// it holds one (so a system without labels is not asked for it).
SECURITY_INFORMATION SecurityInformationToSet(const void* descriptor);
// Sets the kept security descriptor on the open key (which needs WRITE_DAC,
// WRITE_OWNER and the restore privilege for the owner); the label left out
// where the system takes none for keys. Whether it was set.
bool SetKeySecurity(HKEY key, const void* descriptor);
// Writes the value `name` (counted) of the open key.
LSTATUS SetValueByCountedName(HKEY key, const std::wstring& name, DWORD type, const void* data, DWORD size);

}  // namespace purgex
