#include "core/RemovalRules.h"

namespace purgex {

void SplitString(std::vector<std::wstring>& list, std::wstring_view text, std::wstring_view delimiter) {
    list.clear();
    // An empty delimiter occurs everywhere and would never use up the text.
    if (delimiter.empty()) {
        list.emplace_back(text);
        return;
    }
    // One delimiter appended closes the last field, so every field ends at a
    // delimiter; what is left after the last one found is the appended one's
    // tail, which starts no field of its own.
    const std::wstring whole = std::wstring(text) + std::wstring(delimiter);
    std::wstring_view rest = whole;
    while (!rest.empty()) {
        const size_t at = rest.find(delimiter);
        if (at == std::wstring_view::npos) {
            list.emplace_back();
            return;
        }
        list.emplace_back(rest.substr(0, at));
        rest.remove_prefix(at + delimiter.size());
    }
}

TFolderAndMask SplitFolderAndMask(std::wstring_view path) {
    const size_t last = path.find_last_of(L"\\:");
    if (last == std::wstring_view::npos) return {L"", std::wstring(path)};
    std::wstring_view folder = path.substr(0, last + 1);
    // The backslash of a root ("\", "C:\") or of a doubled backslash stays.
    if (folder.back() == L'\\' && folder.size() > 1 && folder[folder.size() - 2] != L':' &&
        folder[folder.size() - 2] != L'\\')
        folder.remove_suffix(1);
    return {std::wstring(folder), std::wstring(path.substr(last + 1))};
}

std::wstring FolderWithBackslash(std::wstring_view folder) {
    std::wstring result(folder);
    if (result.empty() || result.back() != L'\\') result += L'\\';
    return result;
}

std::wstring TrimKeyPath(std::wstring_view keyPath, std::wstring_view subkey) {
    if (keyPath == subkey) return {};
    if (keyPath.size() > subkey.size() && keyPath.ends_with(subkey) &&
        keyPath[keyPath.size() - subkey.size() - 1] == L'\\')
        return std::wstring(keyPath.substr(0, keyPath.size() - subkey.size()));
    return std::wstring(keyPath);
}

std::wstring_view RootKeyName(TRootKey root) noexcept {
    switch (root) {
    case TRootKey::ClassesRoot: return L"HKEY_CLASSES_ROOT";
    case TRootKey::LocalMachine: return L"HKEY_LOCAL_MACHINE";
    case TRootKey::CurrentUser: break;
    }
    return L"HKEY_CURRENT_USER";
}

TRootKey RecoveryRootKey(std::wstring_view name) {
    if (name == L"HKEY_CLASSES_ROOT") return TRootKey::ClassesRoot;
    if (name == L"HKEY_LOCAL_MACHINE") return TRootKey::LocalMachine;
    return TRootKey::CurrentUser;
}

std::optional<TRecoveryEntry> ParseRecoveryEntry(std::wstring_view value) {
    std::vector<std::wstring> fields;
    SplitString(fields, value, kRecoveryDelimiter);
    if (fields.size() < 2) return std::nullopt;
    TRecoveryEntry entry;
    entry.Root = RecoveryRootKey(fields[0]);
    entry.KeyPath = fields[1];
    if (fields.size() > 2 && !fields[2].empty()) {
        entry.WritesValue = true;
        entry.ValueName = fields[2];
        if (fields.size() > 3) entry.Data = fields[3];
    }
    return entry;
}

bool IsAbsolutePath(std::wstring_view path) {
    if (path.starts_with(L"\\\\?\\")) return path.size() > 4;
    const bool letter = path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
    return letter && path[1] == L':' && path[2] == L'\\';
}

}  // namespace purgex
