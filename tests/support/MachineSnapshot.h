// What a removal may not touch: a snapshot of every file and folder of drive C:
// and of every registry key and value under HKCU\Software and HKLM\Software (in
// both views, their class registrations left out: regsvr32 owns those), taken
// before and after a run, and compared with what the run was meant to delete.
// Also the run itself, pressed in the real window and waited for.
//
// The snapshot walks what a hostile test plants without going astray: a linked
// folder or registry key is an entry of its own and never entered, a key name
// that holds NUL characters is an entry (each NUL written as kNulMark) that is
// not entered either, and no walk goes deeper than the registry's own limit.
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/ControlIds.h"
#include "PurgexDriver.h"
#include "core/RemovalRun.h"
#include "common/UniqueHandle.h"

namespace purgex::test {

using TLines = std::vector<std::wstring>;

// The ten lines of a run with the Start button's steps.
inline const TLines kTenLines = {
    kRunStartMessage,           kStepMessageProcesses,        kStepMessageBrowserHelperObjects,
    kStepMessageStartupEntries, kStepMessageUninstallEntries, kStepMessageRegistryKeys,
    kStepMessageFiles,          kStepMessageFolders,          kStepMessageRegistryRecovery,
    kRunCompleteMessage,
};

// Presses Start and waits for the run's last line, the completion line or the
// guard's failure line; the log's lines.
inline TLines PressStartAndWait(TPurgexProcess& purgex, DWORD timeoutMs = 120 * 1000) {
    HWND log = purgex.Control(idMmStatus);
    if (!log) return {};
    // Emptied first, so that an earlier run's last line does not count.
    DWORD_PTR result = 0;
    SendMessageTimeoutW(log, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""), SMTO_ABORTIFHUNG, 5000, &result);
    Click(purgex.Control(idBtnStart));
    WaitUntil(
        [&] {
            TLines lines = LogLines(log);
            return lines.size() > 1 &&
                   (lines.back() == kRunCompleteMessage || lines.back().starts_with(kRunFailedMessage));
        },
        timeoutMs);
    return LogLines(log);
}

// How a NUL character of a key or value name shows in an entry.
inline constexpr wchar_t kNulMark[] = L"<NUL>";

inline std::wstring Printable(std::wstring_view name) {
    std::wstring text;
    for (wchar_t c : name) c == L'\0' ? text += kNulMark : text += c;
    return text;
}

// Machine-wide texts compare without regard to case, as Windows names do.
inline std::wstring Folded(std::wstring text) {
    if (!text.empty()) CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// Entries: "C:\folder\file" for files and folders; "HKCU\key", "HKLM32\key",
// "HKLM64\key" for keys, and the key, a tab and the name for a value.
class TMachineSnapshot {
public:
    static TMachineSnapshot Take() {
        TMachineSnapshot snapshot;
        snapshot.AddFolder(L"C:", 0);
        snapshot.AddKey(HKEY_CURRENT_USER, 0, L"HKCU", L"Software", 0);
        snapshot.AddKey(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, L"HKLM32", L"Software", 0);
        snapshot.AddKey(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, L"HKLM64", L"Software", 0);
        return snapshot;
    }

    // The registry's own limit of nesting.
    static constexpr int kMaxDepth = 512;

    static std::wstring FileEntry(const std::wstring& path) { return Folded(path); }
    static std::wstring KeyEntry(HKEY root, const std::wstring& key, REGSAM view = KEY_WOW64_32KEY) {
        const wchar_t* name = root == HKEY_CURRENT_USER ? L"HKCU" : view == KEY_WOW64_64KEY ? L"HKLM64" : L"HKLM32";
        return Folded(std::wstring(name) + L"\\" + key);
    }
    static std::wstring ValueEntry(HKEY root, const std::wstring& key, const std::wstring& value,
                                   REGSAM view = KEY_WOW64_32KEY) {
        return KeyEntry(root, key, view) + L"\t" + Folded(value);
    }

    bool Has(const std::wstring& entry) const { return Entries.count(entry) != 0; }
    size_t Size() const { return Entries.size(); }

    // What this snapshot holds and `later` lacks.
    std::set<std::wstring> Lost(const TMachineSnapshot& later) const {
        std::set<std::wstring> lost;
        for (const std::wstring& entry : Entries)
            if (!later.Has(entry)) lost.insert(entry);
        return lost;
    }
    // The entries at or below any of `roots`: a folder's contents, a key's
    // subkeys and values.
    std::set<std::wstring> Below(const std::set<std::wstring>& roots) const {
        std::set<std::wstring> found;
        for (const std::wstring& entry : Entries)
            for (const std::wstring& root : roots)
                if (entry == root || (entry.size() > root.size() && entry.starts_with(root) &&
                                      (entry[root.size()] == L'\\' || entry[root.size()] == L'\t')))
                    found.insert(entry);
        return found;
    }

private:
    void AddFolder(const std::wstring& folder, int depth) {
        if (depth > kMaxDepth) return;
        WIN32_FIND_DATAW found;
        TUniqueFind find(FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                          nullptr, 0));
        if (!find) return;
        std::vector<std::wstring> folders;
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            Entries.insert(Folded(path));
            // Links lead out of the drive (to the Unix home folder).
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                folders.push_back(path);
        } while (FindNextFileW(find.Get(), &found));
        find.Reset();
        for (const std::wstring& path : folders) AddFolder(path, depth + 1);
    }

    void AddKey(HKEY root, REGSAM view, const std::wstring& rootName, const std::wstring& path, int depth) {
        TUniqueKey key;
        // Opened as the link itself where it is one.
        if (RegOpenKeyExW(root, path.c_str(), REG_OPTION_OPEN_LINK, KEY_READ | view, key.Put()) != ERROR_SUCCESS)
            return;
        const std::wstring entry = Folded(rootName + L"\\" + path);
        Entries.insert(entry);
        DWORD type = 0;
        if (RegQueryValueExW(key.Get(), L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
            type == REG_LINK)
            return;
        if (depth >= kMaxDepth) return;
        std::vector<wchar_t> name(16384);
        for (DWORD index = 0;; ++index) {
            DWORD length = static_cast<DWORD>(name.size());
            if (RegEnumValueW(key.Get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            Entries.insert(entry + L"\t" + Folded(Printable({name.data(), length})));
        }
        std::vector<std::wstring> subkeys;
        for (DWORD index = 0;; ++index) {
            DWORD length = static_cast<DWORD>(name.size());
            if (RegEnumKeyExW(key.Get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            subkeys.emplace_back(name.data(), length);
        }
        key.Reset();
        for (const std::wstring& subkey : subkeys) {
            const std::wstring below = path + L"\\" + subkey;
            // A name with NUL characters cannot be opened by its text.
            if (subkey.find(L'\0') != std::wstring::npos) {
                Entries.insert(Folded(rootName + L"\\" + path + L"\\" + Printable(subkey)));
                continue;
            }
            // The class registrations are many thousands of keys that only a
            // library's own registration writes; the 64-bit view's window on the
            // 32-bit one is the other snapshot.
            if (root == HKEY_LOCAL_MACHINE &&
                (lstrcmpiW(below.c_str(), L"Software\\Classes") == 0 ||
                 lstrcmpiW(below.c_str(), L"Software\\Wow6432Node") == 0))
                continue;
            AddKey(root, view, rootName, below, depth + 1);
        }
    }

    std::set<std::wstring> Entries;
};

// Text for a failure message: one entry a line.
inline std::wstring Listed(const std::set<std::wstring>& entries) {
    std::wstring text;
    for (const std::wstring& entry : entries) text += L"\n  " + entry;
    return text.empty() ? L" (none)" : text;
}

}  // namespace purgex::test
