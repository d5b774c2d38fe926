// Registry keys and values by their counted names, as the native calls take
// them: a name may hold NUL characters, which the Win32 calls cannot give,
// and a key at the name that is a link is opened as the link itself.
#pragma once

#include <windows.h>
#include <winternl.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/UniqueHandle.h"

namespace purgex::test {

template <typename TFunction>
TFunction NtFunction(const char* name) {
    return reinterpret_cast<TFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

inline UNICODE_STRING CountedText(std::wstring_view name) {
    UNICODE_STRING text;
    text.Buffer = const_cast<wchar_t*>(name.data());
    text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    return text;
}

// Opens, or creates, `name` below `parent` by its counted name, NUL characters
// and all; a link as the link itself. Null when it cannot.
inline HKEY OpenByCountedName(HKEY parent, std::wstring_view name, bool create) {
    using TNtCreateKey = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, ULONG, PUNICODE_STRING, ULONG,
                                          PULONG);
    using TNtOpenKey = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES);
    UNICODE_STRING text = CountedText(name);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE | OBJ_OPENLINK, parent, nullptr);
    HANDLE key = nullptr;
    const NTSTATUS status =
        create ? NtFunction<TNtCreateKey>("NtCreateKey")(&key, KEY_ALL_ACCESS, &attributes, 0, nullptr, 0, nullptr)
               : NtFunction<TNtOpenKey>("NtOpenKey")(&key, KEY_ALL_ACCESS, &attributes);
    return status == 0 ? static_cast<HKEY>(key) : nullptr;
}

// Writes the value `name` of the open key by its counted name.
inline bool SetValueByCountedName(HKEY key, std::wstring_view name, DWORD type, const std::string& data) {
    using TNtSetValueKey = NTSTATUS(NTAPI*)(HANDLE, PUNICODE_STRING, ULONG, ULONG, PVOID, ULONG);
    UNICODE_STRING text = CountedText(name);
    return NtFunction<TNtSetValueKey>("NtSetValueKey")(key, &text, 0, type, const_cast<char*>(data.data()),
                                                       static_cast<ULONG>(data.size())) == 0;
}

inline bool IsLink(HKEY key) {
    DWORD type = 0;
    return RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
           type == REG_LINK;
}

// Subkey names as the listing counts them, NUL characters kept.
inline std::vector<std::wstring> SubkeyNames(HKEY key) {
    std::vector<std::wstring> names;
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = 256;
        if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

// Deletes `name` below `parent` with everything below it: by counted names,
// links as themselves, never through one.
inline void WipeKey(HKEY parent, std::wstring_view name, int depth = 0) {
    TUniqueKey key(OpenByCountedName(parent, name, false));
    if (!key) return;
    if (!IsLink(key.Get()) && depth < 64)
        for (const std::wstring& subkey : SubkeyNames(key.Get())) WipeKey(key.Get(), subkey, depth + 1);
    NtFunction<NTSTATUS(NTAPI*)(HANDLE)>("NtDeleteKey")(key.Get());
}

}  // namespace purgex::test
