#include "RegistryOps.h"

#include <vector>

#include "Encoding.h"
#include "PurgexError.h"
#include "SystemFunctions.h"

namespace purgex {

namespace {

// Key names are at most 255 characters.
constexpr DWORD kKeyNameChars = 256;

std::vector<std::wstring> SubkeyNames(HKEY key) {
    std::vector<std::wstring> names;
    wchar_t name[kKeyNameChars + 1];
    for (DWORD index = 0;; ++index) {
        DWORD length = kKeyNameChars + 1;
        if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

// Every key below `path` first, then the key itself. The names are taken before
// anything is deleted, so the enumeration never runs over a changing list.
bool DeleteKeyTree(HKEY base, const std::wstring& path, REGSAM access) {
    TUniqueKey key;
    if (RegOpenKeyExW(base, path.c_str(), 0, access, key.Put()) == ERROR_SUCCESS)
        for (const std::wstring& name : SubkeyNames(key.Get())) DeleteKeyTree(key.Get(), name, access);
    return DeleteRegistryKey(base, path.c_str(), access & KEY_WOW64_RES) == ERROR_SUCCESS;
}

}  // namespace

void TRegistryHandle::SetRootKey(HKEY rootKey) noexcept {
    if (rootKey == Root) return;
    Root = rootKey;
    CloseKey();
}

TRegistryHandle::TKeyPlace TRegistryHandle::Place(std::wstring_view path) const {
    HKEY base = Current ? Current.Get() : Root;
    if (!path.empty() && path.front() == L'\\') {
        base = Root;
        path.remove_prefix(1);
    }
    if (!path.empty() && path.back() == L'\\') path.remove_suffix(1);
    return {base, std::wstring(path)};
}

bool TRegistryHandle::OpenKey(std::wstring_view path, bool canCreate) {
    TKeyPlace place = Place(path);
    TUniqueKey key;
    LSTATUS status;
    if (!canCreate || place.Path.empty())
        status = RegOpenKeyExW(place.Base, place.Path.c_str(), 0, Access, key.Put());
    else
        status = RegCreateKeyExW(place.Base, place.Path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, Access, nullptr,
                                 key.Put(), nullptr);
    if (status != ERROR_SUCCESS) return false;
    Current = std::move(key);
    return true;
}

void TRegistryHandle::CreateKey(std::wstring_view path) {
    TKeyPlace place = Place(path);
    TUniqueKey key;
    LSTATUS status = RegCreateKeyExW(place.Base, place.Path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_ALL_ACCESS, nullptr, key.Put(), nullptr);
    if (status != ERROR_SUCCESS)
        throw TPurgexError(L"Cannot create the registry key \"" + std::wstring(path) + L"\": " +
                           SystemErrorText(static_cast<unsigned long>(status)));
}

bool TRegistryHandle::DeleteKey(std::wstring_view path) {
    TKeyPlace place = Place(path);
    if (place.Path.empty()) return false;
    return DeleteKeyTree(place.Base, place.Path, Access);
}

bool TRegistryHandle::KeyExists(std::wstring_view path) const {
    TKeyPlace place = Place(path);
    TUniqueKey key;
    return RegOpenKeyExW(place.Base, place.Path.c_str(), 0, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | READ_CONTROL | View(),
                         key.Put()) == ERROR_SUCCESS;
}

bool TRegistryHandle::ValueExists(std::wstring_view name) const {
    if (!Current) return false;
    return RegQueryValueExW(Current.Get(), std::wstring(name).c_str(), nullptr, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
}

bool TRegistryHandle::DeleteValue(std::wstring_view name) {
    if (!Current) return false;
    return RegDeleteValueW(Current.Get(), std::wstring(name).c_str()) == ERROR_SUCCESS;
}

void TRegistryHandle::WriteString(std::wstring_view name, std::wstring_view text) {
    const std::wstring data(text);
    const DWORD bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
    LSTATUS status = Current ? RegSetValueExW(Current.Get(), std::wstring(name).c_str(), 0, REG_SZ,
                                              reinterpret_cast<const BYTE*>(data.c_str()), bytes)
                             : ERROR_INVALID_HANDLE;
    if (status != ERROR_SUCCESS)
        throw TPurgexError(L"Cannot write the registry value \"" + std::wstring(name) + L"\": " +
                           SystemErrorText(static_cast<unsigned long>(status)));
}

HKEY RootKeyHandle(TRootKey root) noexcept {
    switch (root) {
    case TRootKey::ClassesRoot: return HKEY_CLASSES_ROOT;
    case TRootKey::LocalMachine: return HKEY_LOCAL_MACHINE;
    case TRootKey::CurrentUser: break;
    }
    return HKEY_CURRENT_USER;
}

void RemoveRunEntry(std::wstring_view valueName) {
    TRegistryHandle registry;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        registry.SetRootKey(root);
        if (registry.OpenKey(kRunKeyPath, false) && registry.ValueExists(valueName)) registry.DeleteValue(valueName);
        registry.CloseKey();
    }
}

namespace {

void RemoveUninstallSubkey(TRegistryHandle& registry, std::wstring_view keyName) {
    if (registry.OpenKey(kUninstallKeyPath, false) && registry.KeyExists(keyName)) registry.DeleteKey(keyName);
    registry.CloseKey();
}

}  // namespace

void RemoveUninstallEntry(std::wstring_view keyName) {
    TRegistryHandle registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    try {
        RemoveUninstallSubkey(registry, keyName);
    } catch (...) {
        // Whatever went wrong with the user's entry, the machine's is still removed.
        registry.CloseKey();
    }
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    RemoveUninstallSubkey(registry, keyName);
}

void RemoveRegistryKey(HKEY rootKey, std::wstring_view keyPath, std::wstring_view subkey) {
    TRegistryHandle registry;
    registry.SetRootKey(rootKey);
    if (registry.OpenKey(TrimKeyPath(keyPath, subkey), false)) registry.DeleteKey(subkey);
}

void RestoreRegistryValue(std::wstring_view value) {
    std::optional<TRecoveryEntry> entry = ParseRecoveryEntry(value);
    if (!entry) return;
    const HKEY root = RootKeyHandle(entry->Root);
    TRegistryHandle registry(kRecoveryAccess);
    registry.SetRootKey(root);
    // Where the key cannot be opened in the 64-bit view it is created in the
    // default view, and the value goes into the key so created.
    TRegistryHandle created;
    TRegistryHandle* target = &registry;
    if (!registry.OpenKey(entry->KeyPath, true)) {
        created.SetRootKey(root);
        created.CreateKey(entry->KeyPath);
        created.OpenKey(entry->KeyPath, false);
        target = &created;
    }
    if (entry->WritesValue) target->WriteString(entry->ValueName, entry->Data);
}

}  // namespace purgex
