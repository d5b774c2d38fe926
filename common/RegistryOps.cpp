#include "common/RegistryOps.h"

#include <winternl.h>

#include <aclapi.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/Encoding.h"
#include "common/GetWinVersionInfo.h"
#include "common/SystemFunctions.h"
#include "core/PurgexError.h"

namespace purgex {

namespace {

// The native registry calls that take a name with its counted length, and the
// one that deletes the very key a handle holds. ntdll has them on every
// Windows version; they are looked up, not imported.
struct TNativeRegistry {
    using TNtOpenKey = LONG(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES);
    using TNtOpenKeyEx = LONG(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, ULONG);
    using TNtEnumerateKey = LONG(NTAPI*)(HANDLE, ULONG, ULONG, PVOID, ULONG, PULONG);
    using TNtDeleteKey = LONG(NTAPI*)(HANDLE);
    using TNtQueryKey = LONG(NTAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);
    using TNtCreateKey = LONG(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, ULONG, PUNICODE_STRING, ULONG, PULONG);
    using TNtSetValueKey = LONG(NTAPI*)(HANDLE, PUNICODE_STRING, ULONG, ULONG, PVOID, ULONG);

    TNtOpenKey OpenKey = nullptr;
    TNtEnumerateKey EnumerateKey = nullptr;
    TNtDeleteKey DeleteKey = nullptr;
    TNtQueryKey QueryKey = nullptr;  // only names a key; a look goes on without it
    TNtOpenKeyEx OpenKeyEx = nullptr;  // Windows 7 on: opens with the backup privilege's access
    TNtCreateKey CreateKey = nullptr;  // a backup's restore alone makes keys by their counted names
    TNtSetValueKey SetValueKey = nullptr;

    static const TNativeRegistry& Get() {
        static const TNativeRegistry native = [] {
            TNativeRegistry n;
            const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
            n.OpenKey = LookUpFunction<TNtOpenKey>(ntdll, "NtOpenKey");
            n.EnumerateKey = LookUpFunction<TNtEnumerateKey>(ntdll, "NtEnumerateKey");
            n.DeleteKey = LookUpFunction<TNtDeleteKey>(ntdll, "NtDeleteKey");
            n.QueryKey = LookUpFunction<TNtQueryKey>(ntdll, "NtQueryKey");
            n.CreateKey = LookUpFunction<TNtCreateKey>(ntdll, "NtCreateKey");
            n.OpenKeyEx = LookUpFunction<TNtOpenKeyEx>(ntdll, "NtOpenKeyEx");
            n.SetValueKey = LookUpFunction<TNtSetValueKey>(ntdll, "NtSetValueKey");
            return n;
        }();
        return native;
    }
    bool Ready() const noexcept { return OpenKey && EnumerateKey && DeleteKey; }
    static LSTATUS Status(LONG ntStatus) noexcept { return static_cast<LSTATUS>(ErrorOfNtStatus(ntStatus)); }
};

constexpr LONG kStatusBufferOverflow = static_cast<LONG>(0x80000005L);
constexpr LONG kStatusBufferTooSmall = static_cast<LONG>(0xC0000023L);
constexpr LONG kStatusNoMoreEntries = static_cast<LONG>(0x8000001AL);
constexpr ULONG kKeyBasicInformation = 0;
constexpr ULONG kKeyNameInformation = 3;

// The layout the system fills in for information class 0. `Name` is the start of a run of
// NameLength bytes without a terminator, so it must be read by that length.
struct TKeyBasicInformation {
    LARGE_INTEGER LastWriteTime;
    ULONG TitleIndex;
    ULONG NameLength;  // in bytes
    WCHAR Name[1];
};

std::wstring ReasonOf(LSTATUS status) { return SystemErrorText(static_cast<unsigned long>(status)); }

// The registry's own name of an open key ("\REGISTRY\MACHINE\SOFTWARE\Wow6432Node\X"),
// which tells whether two views lead to one key; empty when it cannot be had.
std::wstring KeyIdentity(HKEY key) {
    const TNativeRegistry& native = TNativeRegistry::Get();
    if (!native.QueryKey) return {};
    std::vector<unsigned char> buffer(sizeof(ULONG) + 512 * sizeof(wchar_t));
    ULONG needed = 0;
    LONG result = native.QueryKey(key, kKeyNameInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if ((result == kStatusBufferOverflow || result == kStatusBufferTooSmall) && needed > buffer.size()) {
        buffer.resize(needed);
        result = native.QueryKey(key, kKeyNameInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    }
    if (result != 0) return {};
    ULONG bytes = 0;
    memcpy(&bytes, buffer.data(), sizeof bytes);
    bytes = std::min<ULONG>(bytes, static_cast<ULONG>(buffer.size() - sizeof(ULONG)));
    std::wstring name(bytes / sizeof(wchar_t), L'\0');
    memcpy(name.data(), buffer.data() + sizeof(ULONG), name.size() * sizeof(wchar_t));
    // Registry names compare without regard to case.
    UpperCaseAsSystem(name);
    return name;
}

// `name` with its counted length, as the native calls take it (it may hold NUL).
UNICODE_STRING CountedName(const std::wstring& name) {
    UNICODE_STRING counted;
    counted.Buffer = const_cast<wchar_t*>(name.data());
    counted.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    counted.MaximumLength = counted.Length;
    return counted;
}

// Taking a key over needs both. Once per process: they stay enabled.
bool EnableTakeOverPrivileges() {
    static const bool enabled = EnablePrivileges({SE_TAKE_OWNERSHIP_NAME, SE_RESTORE_NAME}) == ERROR_SUCCESS;
    return enabled;
}

// The Administrators group, which a key taken over is given to.
struct TAdministrators {
    alignas(SID) unsigned char Sid[SECURITY_MAX_SID_SIZE] = {};
    alignas(ACL) unsigned char Acl[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE] = {};
    bool Ready = false;

    TAdministrators() {
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        PSID sid = Sid;
        Ready = InitializeSid(sid, &nt, 2) != FALSE;
        if (!Ready) return;
        *GetSidSubAuthority(sid, 0) = SECURITY_BUILTIN_DOMAIN_RID;
        *GetSidSubAuthority(sid, 1) = DOMAIN_ALIAS_RID_ADMINS;
        PACL acl = reinterpret_cast<PACL>(Acl);
        Ready = InitializeAcl(acl, sizeof Acl, ACL_REVISION) && AddAccessAllowedAce(acl, ACL_REVISION, KEY_ALL_ACCESS, sid);
    }
};

// Makes the Administrators the owner of the key `name` below `base` (opened as
// itself, never through a link) and gives them full access to it alone; the
// keys above it keep their access. ERROR_SUCCESS when both were done.
LSTATUS OpenChildAsItself(HKEY parent, const std::wstring& name, REGSAM access, TUniqueKey& child);

LSTATUS TakeOverKey(HKEY base, const std::wstring& name, REGSAM view) {
    static const TAdministrators administrators;
    if (!administrators.Ready || !EnableTakeOverPrivileges()) return ERROR_PRIVILEGE_NOT_HELD;
    PSID owner = const_cast<unsigned char*>(administrators.Sid);
    PACL acl = reinterpret_cast<PACL>(const_cast<unsigned char*>(administrators.Acl));
    TUniqueKey key;
    // By its counted name: one that holds NUL is that key and no other.
    LSTATUS status = OpenChildAsItself(base, name, WRITE_OWNER | view, key);
    if (status != ERROR_SUCCESS) return status;
    status = static_cast<LSTATUS>(
        SetSecurityInfo(key.Get(), SE_REGISTRY_KEY, OWNER_SECURITY_INFORMATION, owner, nullptr, nullptr, nullptr));
    if (status != ERROR_SUCCESS) return status;
    // As the owner now, the key opens to change its access.
    status = OpenChildAsItself(base, name, WRITE_DAC | view, key);
    if (status != ERROR_SUCCESS) return status;
    return static_cast<LSTATUS>(SetSecurityInfo(key.Get(), SE_REGISTRY_KEY,
                                                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                                nullptr, nullptr, acl, nullptr));
}

constexpr wchar_t kTakenOverReason[] =
    L"access was denied: the Administrators were made its owner and given full access, then it was removed";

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
// A root key's predefined handle (HKEY_CURRENT_USER and its kin), which the
// native calls do not take.
bool IsPredefinedKey(HKEY key) { return (reinterpret_cast<ULONG_PTR>(key) & 0x80000000) != 0; }

LSTATUS OpenChildAsItself(HKEY parent, const std::wstring& name, REGSAM access, TUniqueKey& child) {
    if (IsPredefinedKey(parent)) {
        // Below a root: a name is a path there, and one with NUL cannot be given.
        if (name.find(L'\0') != std::wstring::npos) return ERROR_INVALID_NAME;
        return RegOpenKeyExW(parent, name.c_str(), REG_OPTION_OPEN_LINK, access, child.Put());
    }
    const TNativeRegistry& native = TNativeRegistry::Get();
    UNICODE_STRING counted = CountedName(name);
    OBJECT_ATTRIBUTES attributes;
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

struct TTreeDeletion {
    REGSAM Access;
    std::wstring FirstFailure;
    bool TookOver = false;  // a key of the tree was taken over to be deleted
    void Fail(std::wstring reason) {
        if (FirstFailure.empty()) FirstFailure = std::move(reason);
    }
};

// Deletes the key that `key` holds: a link as the link; any other key after
// every key below it, depth first, never deeper than the registry allows.
bool DeleteOpenTree(HKEY key, int depth, TTreeDeletion& deletion) {
    const TNativeRegistry& native = TNativeRegistry::Get();
    if (!IsLink(key)) {
        std::vector<std::wstring> names;
        LSTATUS status = ERROR_SUCCESS;
        if (!SubkeyNames(key, names, status)) deletion.Fail(L"its subkeys cannot be read: " + ReasonOf(status));
        for (const std::wstring& name : names) {
            TUniqueKey child;
            status = OpenChildAsItself(key, name, deletion.Access, child);
            if (status == ERROR_FILE_NOT_FOUND) continue;  // gone meanwhile
            // A key of the tree that denies us is the target's too: taken over,
            // it opens. A name holding NUL is never passed as text, which would
            // name another key.
            if (status == ERROR_ACCESS_DENIED && name.find(L'\0') == std::wstring::npos &&
                TakeOverKey(key, name, deletion.Access & KEY_WOW64_RES) == ERROR_SUCCESS &&
                OpenChildAsItself(key, name, deletion.Access, child) == ERROR_SUCCESS) {
                status = ERROR_SUCCESS;
                deletion.TookOver = true;
            }
            if (status != ERROR_SUCCESS) {
                // Its subkeys cannot be reached; the key itself may still go.
                if (OpenChildAsItself(key, name, DELETE | (deletion.Access & KEY_WOW64_RES), child) != ERROR_SUCCESS ||
                    native.DeleteKey(child.Get()) != 0)
                    deletion.Fail(L"a subkey cannot be opened: " + ReasonOf(status));
                continue;
            }
            if (depth + 1 >= kRegistryDepthLimit) {
                deletion.Fail(L"its keys are nested deeper than the registry allows");
                continue;
            }
            DeleteOpenTree(child.Get(), depth + 1, deletion);
        }
    }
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
    if (place.Path.empty()) return TOutcome::Refused(L"the path names the key it is taken from");
    const TNativeRegistry& native = TNativeRegistry::Get();
    if (!native.Ready()) return TOutcome::Failed(L"the system's registry functions cannot be found");
    // The key itself, as itself: when the target has made it a link, the link
    // goes and what it points to stays.
    TUniqueKey key;
    LSTATUS status = RegOpenKeyExW(place.Base, place.Path.c_str(), REG_OPTION_OPEN_LINK, Access, key.Put());
    if (status == ERROR_FILE_NOT_FOUND) return TOutcome::Absent();
    bool tookOver = false;
    if (status == ERROR_ACCESS_DENIED) {
        // The key itself denies us: it is the target's own, so it is taken over
        // (owner, then access) and opened again. Only this key's access changes.
        if (const LSTATUS taken = TakeOverKey(place.Base, place.Path, View()); taken != ERROR_SUCCESS)
            return TOutcome::Failed(ReasonOf(status) + L" (it could not be taken over: " + ReasonOf(taken) + L")");
        tookOver = true;
        status = RegOpenKeyExW(place.Base, place.Path.c_str(), REG_OPTION_OPEN_LINK, Access, key.Put());
    }
    if (status != ERROR_SUCCESS) {
        // Without the handle's access the subkeys stay; the key itself may still go.
        TUniqueKey bare;
        if (RegOpenKeyExW(place.Base, place.Path.c_str(), REG_OPTION_OPEN_LINK, DELETE | View(), bare.Put()) ==
                ERROR_SUCCESS &&
            native.DeleteKey(bare.Get()) == 0)
            return {TTraceOutcome::Removed, tookOver ? kTakenOverReason : L""};
        return TOutcome::Failed(ReasonOf(status));
    }
    TTreeDeletion deletion{Access, {}};
    const bool removed = DeleteOpenTree(key.Get(), 0, deletion);
    if (removed && (tookOver || deletion.TookOver)) return {TTraceOutcome::Removed, kTakenOverReason};
    if (removed) return TOutcome::Removed();
    if (tookOver) deletion.FirstFailure += L" (after it was taken over: access was denied)";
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
    const LSTATUS status = RegOpenKeyExW(place.Base, place.Path.c_str(), REG_OPTION_OPEN_LINK, access, key.Put());
    if (status != ERROR_SUCCESS) {
        if (status != ERROR_FILE_NOT_FOUND) info.Failure = ReasonOf(status);
        return info;
    }
    info.Exists = true;
    info.Identity = KeyIdentity(key.Get());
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

REGSAM ViewFlag(TRegistryView view) noexcept {
    switch (view) {
    case TRegistryView::Bits32: return KEY_WOW64_32KEY;
    case TRegistryView::Bits64: return KEY_WOW64_64KEY;
    case TRegistryView::Default: break;
    }
    return 0;
}

std::vector<TRegistryView> MachineRegistryViews() {
    // Looked up: the first Windows XP lacks it, and a Windows without it has no
    // 64-bit view.
    using TIsWow64Process = BOOL(WINAPI*)(HANDLE, PBOOL);
    const auto isWow64 = LookUpFunction<TIsWow64Process>(L"kernel32.dll", "IsWow64Process");
    BOOL wow64 = FALSE;
    if (isWow64 && isWow64(GetCurrentProcess(), &wow64) && wow64) return {TRegistryView::Bits32, TRegistryView::Bits64};
    return {TRegistryView::Default};
}

TOutcome DeleteRegistryValue(HKEY rootKey, std::wstring_view keyPath, std::wstring_view valueName, REGSAM view) {
    TRegistryHandle registry(KEY_ALL_ACCESS | view);
    registry.SetRootKey(rootKey);
    if (LSTATUS status = registry.OpenKeyStatus(keyPath, false); status != ERROR_SUCCESS) return OpenFailure(status);
    if (!registry.ValueExists(valueName)) return TOutcome::Absent();
    const LSTATUS status = registry.DeleteValueStatus(valueName);
    return status == ERROR_SUCCESS ? TOutcome::Removed() : OpenFailure(status);
}

TKeyInfo LookUpRegistryValue(HKEY rootKey, std::wstring_view keyPath, std::wstring_view valueName, REGSAM view) {
    TRegistryHandle registry(KEY_QUERY_VALUE | view);
    registry.SetRootKey(rootKey);
    TKeyInfo info;
    if (LSTATUS status = registry.OpenKeyStatus(keyPath, false); status != ERROR_SUCCESS) {
        if (status != ERROR_FILE_NOT_FOUND) info.Failure = ReasonOf(status);
        return info;
    }
    info.Identity = KeyIdentity(registry.CurrentKey());
    const LSTATUS status =
        RegQueryValueExW(registry.CurrentKey(), std::wstring(valueName).c_str(), nullptr, nullptr, nullptr, nullptr);
    info.Exists = status == ERROR_SUCCESS || status == ERROR_MORE_DATA;
    if (!info.Exists && status != ERROR_FILE_NOT_FOUND) info.Failure = ReasonOf(status);
    return info;
}

bool RegistryValueExists(HKEY rootKey, std::wstring_view keyPath, std::wstring_view valueName) {
    return LookUpRegistryValue(rootKey, keyPath, valueName).Exists;
}

TOutcome DeleteKeyBelow(HKEY rootKey, std::wstring_view keyPath, std::wstring_view subkey, REGSAM view) {
    TRegistryHandle registry(KEY_ALL_ACCESS | view);
    registry.SetRootKey(rootKey);
    if (LSTATUS status = registry.OpenKeyStatus(keyPath, false); status != ERROR_SUCCESS) return OpenFailure(status);
    return registry.DeleteKeyOutcome(subkey);
}

TKeyInfo QueryKeyBelow(HKEY rootKey, std::wstring_view keyPath, std::wstring_view subkey, REGSAM view) {
    TRegistryHandle registry(KEY_READ | view);
    registry.SetRootKey(rootKey);
    if (LSTATUS status = registry.OpenKeyStatus(keyPath, false); status != ERROR_SUCCESS) {
        TKeyInfo info;
        if (status != ERROR_FILE_NOT_FOUND) info.Failure = ReasonOf(status);
        return info;
    }
    // The same refusal as the deletion: a path naming the key it is taken from is no key of the target's.
    std::wstring_view rest = subkey;
    while (!rest.empty() && rest.front() == L'\\') rest.remove_prefix(1);
    while (!rest.empty() && rest.back() == L'\\') rest.remove_suffix(1);
    if (rest.empty()) return {};
    return registry.QueryKeyTree(subkey);
}

namespace {

HKEY RecoveryRoot(const TRecoveryEntry& entry, HKEY userRoot) {
    // `userRoot` replaces the current user's root alone; entries for the other roots are not
    // affected by it.
    return entry.Root == TRootKey::CurrentUser ? userRoot : RootKeyHandle(entry.Root);
}

}  // namespace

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

LSTATUS ListSubkeyNames(HKEY key, std::vector<std::wstring>& names) {
    names.clear();
    if (!TNativeRegistry::Get().Ready()) return ERROR_PROC_NOT_FOUND;
    LSTATUS status = ERROR_SUCCESS;
    return SubkeyNames(key, names, status) ? ERROR_SUCCESS : status;
}

LSTATUS OpenSubkeyAsItself(HKEY parent, const std::wstring& name, REGSAM access, TUniqueKey& child) {
    if (!TNativeRegistry::Get().Ready()) return ERROR_PROC_NOT_FOUND;
    return OpenChildAsItself(parent, name, access, child);
}

LSTATUS CreateNewSubkey(HKEY parent, const std::wstring& name, REGSAM access, bool link, TUniqueKey& child) {
    if (IsPredefinedKey(parent)) {
        if (name.find(L'\0') != std::wstring::npos) return ERROR_INVALID_NAME;
        // What stands at the name is opened (a link followed) only to be left alone.
        DWORD disposition = 0;
        TUniqueKey made;
        const LSTATUS status =
            RegCreateKeyExW(parent, name.c_str(), 0, nullptr, link ? REG_OPTION_CREATE_LINK : REG_OPTION_NON_VOLATILE,
                            access, nullptr, made.Put(), &disposition);
        if (status != ERROR_SUCCESS) return status;
        if (disposition != REG_CREATED_NEW_KEY) return ERROR_ALREADY_EXISTS;
        child = std::move(made);
        return ERROR_SUCCESS;
    }
    const TNativeRegistry& native = TNativeRegistry::Get();
    if (!native.Ready() || !native.CreateKey) return ERROR_PROC_NOT_FOUND;
    UNICODE_STRING counted = CountedName(name);
    OBJECT_ATTRIBUTES attributes;
    // OBJ_OPENLINK: a link standing at the name is opened as itself, and then
    // refused below, rather than followed to the key it names.
    InitializeObjectAttributes(&attributes, &counted, OBJ_CASE_INSENSITIVE | OBJ_OPENLINK, parent, nullptr);
    HANDLE made = nullptr;
    ULONG disposition = 0;
    const LSTATUS status = native.Status(native.CreateKey(&made, access, &attributes, 0, nullptr,
                                                          link ? REG_OPTION_CREATE_LINK : 0, &disposition));
    if (status != ERROR_SUCCESS) return status;
    TUniqueKey opened(static_cast<HKEY>(made));
    if (disposition != REG_CREATED_NEW_KEY) return ERROR_ALREADY_EXISTS;
    child = std::move(opened);
    return ERROR_SUCCESS;
}

LSTATUS SetValueByCountedName(HKEY key, const std::wstring& name, DWORD type, const void* data, DWORD size) {
    const TNativeRegistry& native = TNativeRegistry::Get();
    if (!native.Ready() || !native.SetValueKey) return ERROR_PROC_NOT_FOUND;
    UNICODE_STRING counted = CountedName(name);
    return native.Status(native.SetValueKey(key, &counted, 0, type, const_cast<void*>(data), size));
}

LSTATUS OpenSubkeyToKeep(HKEY parent, const std::wstring& name, REGSAM view, bool mayTakeOver, TUniqueKey& key,
                         std::string& security, TUniqueKey& takenOver) {
    const TNativeRegistry& native = TNativeRegistry::Get();
    if (!native.Ready()) return ERROR_PROC_NOT_FOUND;
    LSTATUS status = OpenChildAsItself(parent, name, KEY_READ | view, key);
    if (status == ERROR_SUCCESS) {
        security = KeySecurityBytes(key.Get());
        return status;
    }
    if (status != ERROR_ACCESS_DENIED) return status;
    // With the backup privilege, where the system lets it read past the access list.
    static const bool backupPrivilege = EnablePrivileges({SE_BACKUP_NAME}) == ERROR_SUCCESS;
    if (backupPrivilege && native.OpenKeyEx && !IsPredefinedKey(parent)) {
        UNICODE_STRING counted = CountedName(name);
        OBJECT_ATTRIBUTES attributes;
        InitializeObjectAttributes(&attributes, &counted, OBJ_CASE_INSENSITIVE | OBJ_OPENLINK, parent, nullptr);
        HANDLE opened = nullptr;
        if (native.OpenKeyEx(&opened, KEY_READ | view, &attributes, REG_OPTION_BACKUP_RESTORE) == 0) {
            key.Reset(static_cast<HKEY>(opened));
            security = KeySecurityBytes(key.Get());
            return ERROR_SUCCESS;
        }
    }
    if (!mayTakeOver) return status;
    // Its security as it is (its owner may read it), then taken over as the
    // removal would take it over, and opened again.
    TUniqueKey control;
    if (OpenChildAsItself(parent, name, READ_CONTROL | view, control) != ERROR_SUCCESS) return status;
    security = KeySecurityBytes(control.Get());
    if (security.empty()) return status;
    if (TakeOverKey(parent, name, view) != ERROR_SUCCESS) return status;
    OpenChildAsItself(parent, name, WRITE_DAC | WRITE_OWNER | view, takenOver);
    return OpenChildAsItself(parent, name, KEY_READ | view, key);
}

SECURITY_INFORMATION KeptSecurityInformation() {
    static const SECURITY_INFORMATION kept =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
        (IsWindowsVistaOrLater() ? LABEL_SECURITY_INFORMATION : 0);
    return kept;
}

SECURITY_INFORMATION SecurityInformationToSet(const void* descriptor) {
    constexpr SECURITY_INFORMATION always =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    BOOL present = FALSE, defaulted = FALSE;
    PACL sacl = nullptr;
    if (GetSecurityDescriptorSacl(const_cast<void*>(descriptor), &present, &sacl, &defaulted) && present && sacl &&
        sacl->AceCount)
        return always | LABEL_SECURITY_INFORMATION;
    return always;
}

bool SetKeySecurity(HKEY key, const void* descriptor) {
    auto* kept = const_cast<void*>(descriptor);
    const SECURITY_INFORMATION what = SecurityInformationToSet(descriptor);
    if (RegSetKeySecurity(key, what, kept) == ERROR_SUCCESS) return true;
    return (what & LABEL_SECURITY_INFORMATION) &&
           RegSetKeySecurity(key, what & ~LABEL_SECURITY_INFORMATION, kept) == ERROR_SUCCESS;
}

std::string KeySecurityBytes(HKEY key) {
    const SECURITY_INFORMATION what = KeptSecurityInformation();
    DWORD size = 0;
    if (RegGetKeySecurity(key, what, nullptr, &size) != ERROR_INSUFFICIENT_BUFFER || !size) return {};
    std::string bytes(size, '\0');
    if (RegGetKeySecurity(key, what, bytes.data(), &size) != ERROR_SUCCESS) return {};
    bytes.resize(size);
    return bytes;
}

}  // namespace purgex
