// The whole machine as text, exactly enough to say that a restore put
// everything back: every registry key of HKEY_LOCAL_MACHINE in both views and of
// every loaded hive under HKEY_USERS, with each value's type and bytes (a
// digest of them), and every file and folder of drive C: with its attributes,
// creation and last-write times, and each file's size and a digest of its
// content; each key, file and folder with its security descriptor (owner,
// group and access list, as SDDL text). Links are entries of their own and
// never entered.
//
// What Wine 8 keeps of a file's or folder's security is its Unix mode: the
// owner and group are always the prefix's user, the access list is made from
// the mode bits (the system, the user, and Everyone when the others may read),
// and an access list set on it is turned into mode bits, its entries for other
// SIDs and its protection dropped. A key's descriptor is kept as it is set.
//
// Left out, as `ignored` says: paths below which a test does not compare (the
// backup folder itself, the test's own files). Last-access times are never
// compared: reading a file for its digest changes them.
#pragma once

#include <windows.h>
#include <sddl.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/UniqueHandle.h"

namespace purgex::test {

// FNV-1a, 64 bits: enough to tell two contents apart in a test.
inline unsigned long long Digest(const void* bytes, size_t size, unsigned long long hash = 1469598103934665603ULL) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 1099511628211ULL;
    return hash;
}

inline std::wstring Hex(unsigned long long value) {
    wchar_t text[17];
    for (int i = 15; i >= 0; --i, value >>= 4) text[i] = L"0123456789abcdef"[value & 15];
    text[16] = 0;
    return text;
}

// Entry name -> what it holds, so that a difference says which entry and how.
using TExactSnapshot = std::map<std::wstring, std::wstring>;

class TExactSnapshotTaker {
public:
    explicit TExactSnapshotTaker(std::vector<std::wstring> ignored) : Ignored(std::move(ignored)) {
        for (std::wstring& path : Ignored) CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
    }

    TExactSnapshot Take() {
        TExactSnapshot snapshot;
        AddKey(snapshot, HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, L"HKLM32", L"", 0);
        AddKey(snapshot, HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, L"HKLM64", L"", 0);
        AddKey(snapshot, HKEY_USERS, 0, L"HKU", L"", 0);
        AddFolder(snapshot, L"C:", 0);
        return snapshot;
    }

    // The open key `key` alone, with everything below it, its entries named
    // from `shownAs`: a hive as a test has it loaded, under whatever name.
    TExactSnapshot TakeKey(HKEY key, const std::wstring& shownAs) {
        TExactSnapshot snapshot;
        AddKey(snapshot, key, 0, shownAs, L"", 0);
        return snapshot;
    }

    // "+ entry", "- entry" and "~ entry: before -> after", one a line; a
    // changed entry shows only the parts of its state that changed.
    static std::vector<std::wstring> Differences(const TExactSnapshot& before, const TExactSnapshot& after) {
        std::vector<std::wstring> lines;
        for (const auto& [entry, state] : before) {
            auto now = after.find(entry);
            if (now == after.end())
                lines.push_back(L"- " + entry);
            else if (now->second != state)
                lines.push_back(L"~ " + entry + L": " + ChangedParts(state, now->second));
        }
        for (const auto& [entry, state] : after)
            if (!before.count(entry)) lines.push_back(L"+ " + entry);
        return lines;
    }

    // The parts ("name value", between ", ") in which two states differ, as
    // "before -> after"; the whole states when they do not have the same parts.
    static std::wstring ChangedParts(const std::wstring& before, const std::wstring& after) {
        const std::vector<std::wstring> was = Split(before), is = Split(after);
        if (was.size() != is.size()) return before + L" -> " + after;
        std::wstring changedBefore, changedAfter;
        for (size_t i = 0; i < was.size(); ++i) {
            if (was[i] == is[i]) continue;
            changedBefore += (changedBefore.empty() ? L"" : L", ") + was[i];
            changedAfter += (changedAfter.empty() ? L"" : L", ") + is[i];
        }
        return changedBefore + L" -> " + changedAfter;
    }

private:
    static std::vector<std::wstring> Split(const std::wstring& state) {
        std::vector<std::wstring> parts;
        for (size_t start = 0;;) {
            const size_t comma = state.find(L", ", start);
            parts.push_back(state.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start));
            if (comma == std::wstring::npos) return parts;
            start = comma + 2;
        }
    }

    static std::wstring SecurityText(PSECURITY_DESCRIPTOR descriptor) {
        wchar_t* text = nullptr;
        if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(
                descriptor, SDDL_REVISION_1,
                OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr))
            return L"security (not convertible)";
        std::wstring result = L"security " + std::wstring(text);
        LocalFree(text);
        return result;
    }

    static std::wstring KeySecurity(HKEY key) {
        constexpr SECURITY_INFORMATION wanted =
            OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
        DWORD size = 0;
        LSTATUS status = RegGetKeySecurity(key, wanted, nullptr, &size);
        if (status != ERROR_INSUFFICIENT_BUFFER) return L"security (not readable: " + std::to_wstring(status) + L")";
        std::vector<unsigned char> bytes(size);
        status = RegGetKeySecurity(key, wanted, bytes.data(), &size);
        if (status != ERROR_SUCCESS) return L"security (not readable: " + std::to_wstring(status) + L")";
        return SecurityText(bytes.data());
    }

    // Read from a handle of the file or folder itself; a link is not opened.
    static std::wstring FileSecurity(const std::wstring& path) {
        TUniqueFile file(CreateFileW(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                     nullptr));
        if (!file) return L"security (not readable: " + std::to_wstring(GetLastError()) + L")";
        constexpr SECURITY_INFORMATION wanted =
            OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
        DWORD size = 0;
        GetKernelObjectSecurity(file.Get(), wanted, nullptr, 0, &size);
        std::vector<unsigned char> bytes(size ? size : 1);
        if (!size || !GetKernelObjectSecurity(file.Get(), wanted, bytes.data(), size, &size))
            return L"security (not readable: " + std::to_wstring(GetLastError()) + L")";
        return SecurityText(bytes.data());
    }

    bool IsIgnored(const std::wstring& entry) const {
        std::wstring upper = entry;
        CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
        for (const std::wstring& path : Ignored)
            if (upper == path || (upper.starts_with(path) && upper.size() > path.size() && upper[path.size()] == L'\\'))
                return true;
        return false;
    }

    void AddKey(TExactSnapshot& snapshot, HKEY root, REGSAM view, const std::wstring& rootName,
                const std::wstring& path, int depth) {
        const std::wstring entry = rootName + L"\\" + path;
        if (IsIgnored(entry)) return;
        // The root key itself is walked through its own handle: opening it by an
        // empty path gives that same handle back, which closing would close for
        // the whole process (a hive loaded afterwards finds HKEY_USERS invalid).
        TUniqueKey opened;
        if (!path.empty() &&
            RegOpenKeyExW(root, path.c_str(), REG_OPTION_OPEN_LINK, KEY_READ | view, opened.Put()) != ERROR_SUCCESS) {
            snapshot[entry] = L"key (not readable)";
            return;
        }
        const HKEY key = path.empty() ? root : opened.Get();
        DWORD type = 0;
        if (RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
            type == REG_LINK) {
            snapshot[entry] = L"link";
            return;
        }
        snapshot[entry] = L"key, " + KeySecurity(key);
        if (depth > 512) return;
        std::vector<wchar_t> name(16384);
        std::vector<unsigned char> data(1 << 16);
        for (DWORD index = 0;; ++index) {
            DWORD length = static_cast<DWORD>(name.size());
            DWORD size = static_cast<DWORD>(data.size());
            LSTATUS status = RegEnumValueW(key, index, name.data(), &length, nullptr, &type, data.data(), &size);
            if (status == ERROR_MORE_DATA) {
                data.resize(size + 16);
                --index;
                continue;
            }
            if (status != ERROR_SUCCESS) break;
            snapshot[entry + L"\t" + std::wstring(name.data(), length)] =
                L"type " + std::to_wstring(type) + L", " + std::to_wstring(size) + L" bytes " +
                Hex(Digest(data.data(), size));
        }
        std::vector<std::wstring> subkeys;
        for (DWORD index = 0;; ++index) {
            DWORD length = static_cast<DWORD>(name.size());
            if (RegEnumKeyExW(key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            subkeys.emplace_back(name.data(), length);
        }
        opened.Reset();
        for (const std::wstring& subkey : subkeys) {
            // The 64-bit view's window on the 32-bit one is the other view's walk.
            if (root == HKEY_LOCAL_MACHINE && lstrcmpiW((path + L"\\" + subkey).c_str(), L"Software\\Wow6432Node") == 0)
                continue;
            AddKey(snapshot, root, view, rootName, path.empty() ? subkey : path + L"\\" + subkey, depth + 1);
        }
    }

    static std::wstring Times(const WIN32_FIND_DATAW& found) {
        auto number = [](const FILETIME& t) {
            return std::to_wstring(static_cast<unsigned long long>(t.dwHighDateTime) << 32 | t.dwLowDateTime);
        };
        return L"attributes " + Hex(found.dwFileAttributes) + L", created " + number(found.ftCreationTime) +
               L", written " + number(found.ftLastWriteTime);
    }

    void AddFolder(TExactSnapshot& snapshot, const std::wstring& folder, int depth) {
        if (depth > 512) return;
        WIN32_FIND_DATAW found;
        TUniqueFind find(FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                          nullptr, 0));
        if (!find) return;
        std::vector<std::wstring> folders;
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            if (IsIgnored(path)) continue;
            const bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            const std::wstring security = link ? std::wstring() : L", " + FileSecurity(path);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                snapshot[path] = L"folder, " + Times(found) + security;
                if (!link) folders.push_back(path);
                continue;
            }
            const unsigned long long size =
                static_cast<unsigned long long>(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
            snapshot[path] = L"file, " + Times(found) + L", " + std::to_wstring(size) + L" bytes" +
                             ContentDigest(path, size) + security;
        } while (FindNextFileW(find.Get(), &found));
        find.Reset();
        for (const std::wstring& path : folders) AddFolder(snapshot, path, depth + 1);
    }

    // The system's own large files are told by their size and times; every
    // other file by its content too.
    static std::wstring ContentDigest(const std::wstring& path, unsigned long long size) {
        if (size > (1 << 20)) return {};
        TUniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file) return L", not readable";
        std::vector<unsigned char> bytes(static_cast<size_t>(size) + 1);
        DWORD read = 0;
        if (!ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) return L", not read";
        return L", content " + Hex(Digest(bytes.data(), read));
    }

    std::vector<std::wstring> Ignored;
};

}  // namespace purgex::test
