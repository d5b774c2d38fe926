/*
 * Opens, reads, writes and deletes registry keys and values, and deletes or counts whole key trees
 * without entering links below them. TRegistryHandle resolves a path against its current key or
 * its root and works on the result; most of the free functions set a root, open a key and run one
 * operation on it. Tree work uses native calls looked up in ntdll, which take names by counted
 * length, so that a name holding a null character can be reached too. Those calls must be found
 * before a tree is walked, which the handle's methods check.
 */
#include "common/RegistryOps.h"

#include <winternl.h>

#include <vector>

#include "common/Encoding.h"
#include "core/PurgexError.h"

namespace purgex {

namespace {

// The native registry calls that take a name with its counted length, and the
// one that deletes the very key a handle holds. ntdll has them on every
// Windows version; they are looked up, not imported.
struct TNativeRegistry {
    using TNtOpenKey = LONG(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES);
    using TNtEnumerateKey = LONG(NTAPI*)(HANDLE, ULONG, ULONG, PVOID, ULONG, PULONG);
    using TNtDeleteKey = LONG(NTAPI*)(HANDLE);
    using TRtlNtStatusToDosError = ULONG(NTAPI*)(LONG);

    TNtOpenKey OpenKey = nullptr;
    TNtEnumerateKey EnumerateKey = nullptr;
    TNtDeleteKey DeleteKey = nullptr;
    TRtlNtStatusToDosError ToDosError = nullptr;

    static const TNativeRegistry& Get() {
        static const TNativeRegistry native = [] {
            TNativeRegistry n;
            // ntdll is loaded in every Windows process, so a handle without a reference of its own
            // is enough.
            if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
                n.OpenKey = reinterpret_cast<TNtOpenKey>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtOpenKey")));
                n.EnumerateKey = reinterpret_cast<TNtEnumerateKey>(
                    reinterpret_cast<void*>(GetProcAddress(ntdll, "NtEnumerateKey")));
                n.DeleteKey =
                    reinterpret_cast<TNtDeleteKey>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtDeleteKey")));
                n.ToDosError = reinterpret_cast<TRtlNtStatusToDosError>(
                    reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlNtStatusToDosError")));
            }
            return n;
        }();
        return native;
    }
    // Status and the tree functions call through these pointers without testing them, so this must
    // have returned true first.
    bool Ready() const noexcept { return OpenKey && EnumerateKey && DeleteKey && ToDosError; }
    // Turns a native status into a Win32 code, so that callers can compare it with
    // ERROR_FILE_NOT_FOUND and ReasonOf can find its text.
    LSTATUS Status(LONG ntStatus) const noexcept {
        return ntStatus == 0 ? ERROR_SUCCESS : static_cast<LSTATUS>(ToDosError(ntStatus));
    }
};

// Overflow means that the fixed part fitted but the name did not; too small means that not even
// the fixed part did. Both come with the size needed.
constexpr LONG kStatusBufferOverflow = static_cast<LONG>(0x80000005L);
constexpr LONG kStatusBufferTooSmall = static_cast<LONG>(0xC0000023L);
constexpr LONG kStatusNoMoreEntries = static_cast<LONG>(0x8000001AL);
constexpr ULONG kKeyBasicInformation = 0;

// The layout the system fills in for information class 0. `Name` is the start of a run of
// NameLength bytes without a terminator, so it must be read by that length.
struct TKeyBasicInformation {
    LARGE_INTEGER LastWriteTime;
    ULONG TitleIndex;
    ULONG NameLength;  // in bytes
    WCHAR Name[1];
};

std::wstring ReasonOf(LSTATUS status) { return SystemErrorText(static_cast<unsigned long>(status)); }

// Every subkey name of `key`, each with its counted length, read before
// anything below is deleted so that the enumeration never runs over a changing
// list. False when the names cannot be read.
bool SubkeyNames(HKEY key, std::vector<std::wstring>& names, LSTATUS& status) {
    const TNativeRegistry& native = TNativeRegistry::Get();
    // Room for 512 characters, while the registry limits a key name to 255, so growing the buffer
    // is the rare case.
    std::vector<unsigned char> buffer(sizeof(TKeyBasicInformation) + 512 * sizeof(wchar_t));
    for (ULONG index = 0;; ++index) {
        ULONG needed = 0;
        LONG result = native.EnumerateKey(key, index, kKeyBasicInformation, buffer.data(),
                                          static_cast<ULONG>(buffer.size()), &needed);
        // One retry with the size the system asked for; if that fails too, the status is handled
        // below like any other error.
        if ((result == kStatusBufferOverflow || result == kStatusBufferTooSmall) && needed > buffer.size()) {
            buffer.resize(needed);
            result = native.EnumerateKey(key, index, kKeyBasicInformation, buffer.data(),
                                         static_cast<ULONG>(buffer.size()), &needed);
        }
        // The end of the list is the one successful way out; a key without subkeys gets here at
        // index 0 with `names` untouched.
        if (result == kStatusNoMoreEntries) return true;
        // The names read so far stay in `names`, and both callers go on to work through them.
        if (result != 0) {
            status = native.Status(result);
            return false;
        }
        const auto* info = reinterpret_cast<const TKeyBasicInformation*>(buffer.data());
        // The length is in bytes: 10 makes a name of 5 characters. Building by length keeps a null
        // character inside the name.
        names.emplace_back(info->Name, info->NameLength / sizeof(wchar_t));
    }
}

// Opens the subkey `name` of `parent` as itself: a link is opened, not followed.
LSTATUS OpenChildAsItself(HKEY parent, const std::wstring& name, REGSAM access, TUniqueKey& child) {
    const TNativeRegistry& native = TNativeRegistry::Get();
    UNICODE_STRING counted;
    counted.Buffer = const_cast<wchar_t*>(name.data());
    // Counted in bytes without the terminator. A full 255-character key name makes 510, well
    // within a USHORT.
    counted.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    counted.MaximumLength = counted.Length;
    OBJECT_ATTRIBUTES attributes;
    // `parent` is the starting point, so `name` is relative to it. Without OBJ_OPENLINK a link
    // would be followed, and the deletion would reach keys outside the tree.
    InitializeObjectAttributes(&attributes, &counted, OBJ_CASE_INSENSITIVE | OBJ_OPENLINK, parent, nullptr);
    HANDLE opened = nullptr;
    const LSTATUS status = native.Status(native.OpenKey(&opened, access, &attributes));
    if (status == ERROR_SUCCESS) child.Reset(static_cast<HKEY>(opened));
    return status;
}

// The key must have been opened as itself; had a link been followed, this would look at the values
// of its target.
bool IsLink(HKEY key) {
    DWORD type = REG_NONE;
    return RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
           type == REG_LINK;
}

// What one deletion carries down the tree: the access, view included, with which the subkeys are
// opened, and the first failure. Later failures often just follow from the first, as when a parent
// cannot go because a subkey stayed, so the first is the one worth reporting.
struct TTreeDeletion {
    REGSAM Access;
    std::wstring FirstFailure;
    void Fail(std::wstring reason) {
        if (FirstFailure.empty()) FirstFailure = std::move(reason);
    }
};

// Deletes the key that `key` holds: a link as the link; any other key after
// every key below it, depth first, never deeper than the registry allows.
bool DeleteOpenTree(HKEY key, int depth, TTreeDeletion& deletion) {
    const TNativeRegistry& native = TNativeRegistry::Get();
    // A link skips the walk and goes straight to its own deletion below.
    if (!IsLink(key)) {
        std::vector<std::wstring> names;
        LSTATUS status = ERROR_SUCCESS;
        // Noted without stopping: the names that could be read are still worked through, and the
        // key's own deletion is still tried.
        if (!SubkeyNames(key, names, status)) deletion.Fail(L"its subkeys cannot be read: " + ReasonOf(status));
        for (const std::wstring& name : names) {
            TUniqueKey child;
            status = OpenChildAsItself(key, name, deletion.Access, child);
            if (status == ERROR_FILE_NOT_FOUND) continue;  // gone meanwhile
            if (status != ERROR_SUCCESS) {
                // Its subkeys cannot be reached; the key itself may still go.
                if (OpenChildAsItself(key, name, DELETE | (deletion.Access & KEY_WOW64_RES), child) != ERROR_SUCCESS ||
                    native.DeleteKey(child.Get()) != 0)
                    deletion.Fail(L"a subkey cannot be opened: " + ReasonOf(status));
                continue;
            }
            // The top key has depth 0, so a child that would stand at kRegistryDepthLimit is not
            // entered. This bounds the recursion and the handles held open along it.
            if (depth + 1 >= kRegistryDepthLimit) {
                deletion.Fail(L"its keys are nested deeper than the registry allows");
                continue;
            }
            // The result is not needed here: a failure is already noted in `deletion`, and a
            // subkey that stays makes the deletion of this key fail.
            DeleteOpenTree(child.Get(), depth + 1, deletion);
        }
    }
    // This call alone decides the result. The system refuses to delete a key that still has
    // subkeys, so success means that nothing is left below, even if a failure was noted on the
    // way.
    const LSTATUS status = native.Status(native.DeleteKey(key));
    if (status != ERROR_SUCCESS) deletion.Fail(ReasonOf(status));
    return status == ERROR_SUCCESS;
}

// Totals of a tree. `Keys` leaves out the top key, while `Values` includes the values of the top
// key.
struct TTreeCount {
    REGSAM Access;
    std::uint32_t Keys = 0;
    std::uint32_t Values = 0;
};

// Adds up the tree below an open key. A key with 2 values and two subkeys holding 1 and 0 values
// gives 2 keys and 3 values. A link is counted with its own values but not entered.
void CountOpenTree(HKEY key, int depth, TTreeCount& count) {
    DWORD values = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                         nullptr) == ERROR_SUCCESS)
        count.Values += values;
    if (IsLink(key) || depth + 1 >= kRegistryDepthLimit) return;
    std::vector<std::wstring> names;
    LSTATUS status = ERROR_SUCCESS;
    // The result is ignored, since the counts are a best effort: after a failed read, the names
    // already found are still counted.
    SubkeyNames(key, names, status);
    for (const std::wstring& name : names) {
        // Counted before it is opened, so a subkey that denies access still counts as a key,
        // though its values and subkeys are missing from the totals.
        ++count.Keys;
        TUniqueKey child;
        if (OpenChildAsItself(key, name, count.Access, child) == ERROR_SUCCESS) CountOpenTree(child.Get(), depth + 1, count);
    }
}

}  // namespace

void TRegistryHandle::SetRootKey(HKEY rootKey) noexcept {
    if (rootKey == Root) return;
    Root = rootKey;
    // Place prefers the current key to the root, so a key left open would keep relative paths
    // under the old root.
    CloseKey();
}

TRegistryHandle::TKeyPlace TRegistryHandle::Place(std::wstring_view path) const {
    // The base is borrowed from `Current`, so a place must be used before that key is closed or
    // replaced.
    HKEY base = Current ? Current.Get() : Root;
    if (!path.empty() && path.front() == L'\\') {
        // A leading backslash means the root even while a key is open: "\Software\X" starts there,
        // "Software\X" at the current key. One backslash is taken off each end, so "\" alone names
        // the root itself.
        base = Root;
        path.remove_prefix(1);
    }
    if (!path.empty() && path.back() == L'\\') path.remove_suffix(1);
    return {base, std::wstring(path)};
}

LSTATUS TRegistryHandle::OpenKeyStatus(std::wstring_view path, bool canCreate) {
    TKeyPlace place = Place(path);
    TUniqueKey key;
    LSTATUS status;
    // An empty path names the base, which exists already, so it is opened anew rather than
    // created.
    if (!canCreate || place.Path.empty())
        status = RegOpenKeyExW(place.Base, place.Path.c_str(), 0, Access, key.Put());
    else
        status = RegCreateKeyExW(place.Base, place.Path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, Access, nullptr,
                                 key.Put(), nullptr);
    // Replaced on success alone, for two reasons: the old key may be the base of this very open,
    // and after a failure it remains current. A caller must check the status before working on
    // values, or it would work on the previous key.
    if (status == ERROR_SUCCESS) Current = std::move(key);
    return status;
}

void TRegistryHandle::CreateKey(std::wstring_view path) {
    TKeyPlace place = Place(path);
    TUniqueKey key;
    // No view is asked for, so the key lands in the process's default view. Its handle closes on
    // return and `Current` is unchanged; a caller that wants to write into the key must open it
    // next.
    LSTATUS status = RegCreateKeyExW(place.Base, place.Path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_ALL_ACCESS, nullptr, key.Put(), nullptr);
    if (status != ERROR_SUCCESS)
        throw TPurgexError(L"Cannot create the registry key \"" + std::wstring(path) + L"\": " + ReasonOf(status));
}

TOutcome TRegistryHandle::DeleteKeyOutcome(std::wstring_view path) {
    TKeyPlace place = Place(path);
    // With an empty path the base itself would be deleted along with its whole tree: the current
    // key or, for "\", the root.
    if (place.Path.empty()) return TOutcome::Refused(L"the path names the key it is taken from");
    const TNativeRegistry& native = TNativeRegistry::Get();
    if (!native.Ready()) return TOutcome::Failed(L"the system's registry functions cannot be found");
    // The key itself, as itself: when the target has made it a link, the link
    // goes and what it points to stays.
    TUniqueKey key;
    LSTATUS status = RegOpenKeyExW(place.Base, place.Path.c_str(), REG_OPTION_OPEN_LINK, Access, key.Put());
    if (status == ERROR_FILE_NOT_FOUND) return TOutcome::Absent();
    if (status != ERROR_SUCCESS) {
        // Without the handle's access the subkeys stay; the key itself may still go.
        TUniqueKey bare;
        // Deleting by handle needs no more than the DELETE right. This succeeds for a key without
        // subkeys; with subkeys the system refuses, and the reason reported is that of the first
        // open.
        if (RegOpenKeyExW(place.Base, place.Path.c_str(), REG_OPTION_OPEN_LINK, DELETE | View(), bare.Put()) ==
                ERROR_SUCCESS &&
            native.DeleteKey(bare.Get()) == 0)
            return TOutcome::Removed();
        return TOutcome::Failed(ReasonOf(status));
    }
    TTreeDeletion deletion{Access, {}};
    if (DeleteOpenTree(key.Get(), 0, deletion)) return TOutcome::Removed();
    return TOutcome::Failed(deletion.FirstFailure);
}

bool TRegistryHandle::KeyExists(std::wstring_view path) const {
    TKeyPlace place = Place(path);
    TUniqueKey key;
    // True means that the key opens with these read rights, so a key that denies them reads as
    // missing. A link is followed to its target here, unlike in QueryKeyTree.
    return RegOpenKeyExW(place.Base, place.Path.c_str(), 0, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | READ_CONTROL | View(),
                         key.Put()) == ERROR_SUCCESS;
}

TKeyInfo TRegistryHandle::QueryKeyTree(std::wstring_view path) const {
    TKeyPlace place = Place(path);
    TKeyInfo info;
    TUniqueKey key;
    const REGSAM access = KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | View();
    if (RegOpenKeyExW(place.Base, place.Path.c_str(), REG_OPTION_OPEN_LINK, access, key.Put()) != ERROR_SUCCESS)
        return info;
    // Set before the native calls are tested: without them the key is still reported as existing,
    // just without counts.
    info.Exists = true;
    if (!TNativeRegistry::Get().Ready()) return info;
    TTreeCount count{access};
    CountOpenTree(key.Get(), 0, count);
    info.SubkeyCount = count.Keys;
    info.ValueCount = count.Values;
    return info;
}

bool TRegistryHandle::ValueExists(std::wstring_view name) const {
    if (!Current) return false;
    // No buffer is passed, as the status alone answers the question; a value of any type or size
    // counts.
    return RegQueryValueExW(Current.Get(), std::wstring(name).c_str(), nullptr, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
}

LSTATUS TRegistryHandle::DeleteValueStatus(std::wstring_view name) {
    if (!Current) return ERROR_INVALID_HANDLE;
    return RegDeleteValueW(Current.Get(), std::wstring(name).c_str());
}

std::optional<std::wstring> TRegistryHandle::ReadString(std::wstring_view name) const {
    if (!Current) return std::nullopt;
    const std::wstring valueName(name);
    DWORD type = REG_NONE, size = 0;
    // The first call asks for the size alone, the second fetches the data. If the value outgrows
    // the buffer in between, the second call fails and nothing is returned.
    if (RegQueryValueExW(Current.Get(), valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    // The extra character makes room for an odd byte count: 11 bytes give 5 + 1 characters, or 12
    // bytes. The later resize to the size actually read brings that back to 5.
    std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    if (RegQueryValueExW(Current.Get(), valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                         &size) != ERROR_SUCCESS)
        return std::nullopt;
    data.resize(size / sizeof(wchar_t));
    // A string may be stored with no terminator, one or several, so trailing nulls are stripped.
    // Other types keep their raw data: a 4-byte number comes back as two characters.
    if (type == REG_SZ || type == REG_EXPAND_SZ)
        while (!data.empty() && data.back() == L'\0') data.pop_back();
    return data;
}

void TRegistryHandle::WriteString(std::wstring_view name, std::wstring_view text) {
    const std::wstring data(text);
    // The size is in bytes and includes the terminator: "abc" takes 8.
    const DWORD bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
    LSTATUS status = Current ? RegSetValueExW(Current.Get(), std::wstring(name).c_str(), 0, REG_SZ,
                                              reinterpret_cast<const BYTE*>(data.c_str()), bytes)
                             : ERROR_INVALID_HANDLE;
    if (status != ERROR_SUCCESS)
        throw TPurgexError(L"Cannot write the registry value \"" + std::wstring(name) + L"\": " + ReasonOf(status));
}

HKEY RootKeyHandle(TRootKey root) noexcept {
    switch (root) {
    case TRootKey::ClassesRoot: return HKEY_CLASSES_ROOT;
    case TRootKey::LocalMachine: return HKEY_LOCAL_MACHINE;
    case TRootKey::CurrentUser: break;
    }
    // Reached for CurrentUser and for a number outside the enumeration.
    return HKEY_CURRENT_USER;
}

namespace {

// A key path that does not open holds nothing to delete; any other failure to
// open it is the system's.
TOutcome OpenFailure(LSTATUS status) {
    return status == ERROR_FILE_NOT_FOUND ? TOutcome::Absent() : TOutcome::Failed(ReasonOf(status));
}

}  // namespace

TOutcome DeleteRegistryValue(HKEY rootKey, std::wstring_view keyPath, std::wstring_view valueName) {
    TRegistryHandle registry;
    registry.SetRootKey(rootKey);
    if (LSTATUS status = registry.OpenKeyStatus(keyPath, false); status != ERROR_SUCCESS) return OpenFailure(status);
    if (!registry.ValueExists(valueName)) return TOutcome::Absent();
    const LSTATUS status = registry.DeleteValueStatus(valueName);
    // If the value disappears between the test and the deletion, the status is
    // ERROR_FILE_NOT_FOUND and the outcome is Absent, not a failure.
    return status == ERROR_SUCCESS ? TOutcome::Removed() : OpenFailure(status);
}

bool RegistryValueExists(HKEY rootKey, std::wstring_view keyPath, std::wstring_view valueName) {
    // Asks for no more than the right to read values, so the test also works on a key the user may
    // not change.
    TRegistryHandle registry(KEY_QUERY_VALUE);
    registry.SetRootKey(rootKey);
    return registry.OpenKey(keyPath, false) && registry.ValueExists(valueName);
}

TOutcome DeleteKeyBelow(HKEY rootKey, std::wstring_view keyPath, std::wstring_view subkey) {
    TRegistryHandle registry;
    registry.SetRootKey(rootKey);
    if (LSTATUS status = registry.OpenKeyStatus(keyPath, false); status != ERROR_SUCCESS) return OpenFailure(status);
    // The open above made `keyPath` the current key, so a relative `subkey` is taken from there.
    return registry.DeleteKeyOutcome(subkey);
}

TKeyInfo QueryKeyBelow(HKEY rootKey, std::wstring_view keyPath, std::wstring_view subkey) {
    TRegistryHandle registry(KEY_READ);
    registry.SetRootKey(rootKey);
    if (!registry.OpenKey(keyPath, false)) return {};
    // The same refusal as the deletion: a path naming the key it is taken from is no key of the target's.
    std::wstring_view rest = subkey;
    while (!rest.empty() && rest.front() == L'\\') rest.remove_prefix(1);
    while (!rest.empty() && rest.back() == L'\\') rest.remove_suffix(1);
    // `rest` serves this test alone; the query below gets `subkey` as it came, and Place does its
    // own trimming.
    if (rest.empty()) return {};
    return registry.QueryKeyTree(subkey);
}

void RemoveRunEntry(std::wstring_view valueName) {
    // The outcomes are dropped, so an entry missing under one root does not keep the other from
    // being tried.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) DeleteRegistryValue(root, kRunKeyPath, valueName);
}

void RemoveUninstallEntry(std::wstring_view keyName) {
    try {
        DeleteKeyBelow(HKEY_CURRENT_USER, kUninstallKeyPath, keyName);
    } catch (...) {
        // Whatever went wrong with the user's entry, the machine's is still removed.
    }
    // Outside the try block, so an exception from this deletion reaches the caller.
    DeleteKeyBelow(HKEY_LOCAL_MACHINE, kUninstallKeyPath, keyName);
}

void RemoveRegistryKey(HKEY rootKey, std::wstring_view keyPath, std::wstring_view subkey) {
    DeleteKeyBelow(rootKey, TrimKeyPath(keyPath, subkey), subkey);
}

namespace {

HKEY RecoveryRoot(const TRecoveryEntry& entry, HKEY userRoot) {
    // `userRoot` replaces the current user's root alone; entries for the other roots are not
    // affected by it.
    return entry.Root == TRootKey::CurrentUser ? userRoot : RootKeyHandle(entry.Root);
}

}  // namespace

void RestoreRegistryValue(std::wstring_view value) {
    // Text that does not parse as an entry is skipped without a report.
    if (std::optional<TRecoveryEntry> entry = ParseRecoveryEntry(value)) RestoreRegistryValue(*entry);
}

void RestoreRegistryValue(const TRecoveryEntry& entry, HKEY userRoot) {
    const HKEY root = RecoveryRoot(entry, userRoot);
    TRegistryHandle registry(kRecoveryAccess);
    registry.SetRootKey(root);
    // Where the key cannot be opened in the 64-bit view it is created in the
    // default view, and the value goes into the key so created.
    TRegistryHandle created;
    TRegistryHandle* target = &registry;
    if (!registry.OpenKey(entry.KeyPath, true)) {
        created.SetRootKey(root);
        created.CreateKey(entry.KeyPath);
        // Needed because CreateKey leaves no key open. If this open fails, `created` has no
        // current key and WriteString raises the error.
        created.OpenKey(entry.KeyPath, false);
        target = &created;
    }
    // For an entry without a value, having the key in place is the whole job.
    if (entry.WritesValue) target->WriteString(entry.ValueName, entry.Data);
}

std::optional<std::wstring> ReadRecoveryValue(const TRecoveryEntry& entry, HKEY userRoot) {
    TRegistryHandle registry(KEY_READ | KEY_WOW64_64KEY);
    registry.SetRootKey(RecoveryRoot(entry, userRoot));
    if (!registry.OpenKey(entry.KeyPath, false)) return std::nullopt;
    // An empty text says that the key is there and the entry has no value to read; nothing at all
    // says that the key does not open or the value cannot be read.
    if (!entry.WritesValue) return std::wstring();
    return registry.ReadString(entry.ValueName);
}

}  // namespace purgex
