// Links planted from the host side, as a user of the machine would plant them:
// Wine shows a Unix symlink to a folder as a linked folder, and one to a file
// as a plain file that stands for what it points to.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "PurgexDriver.h"

namespace purgex::test {

// The Unix path of `folder` of this prefix's drive C:, through Wine's own
// mapping, with `name` added as written (Unix names may hold backslashes),
// whether or not it exists yet; empty unless it lies below WINEPREFIX, so that
// nothing is ever planted or removed outside the prefix.
inline std::string UnixPathInPrefix(const std::wstring& folder, std::wstring_view name = {}) {
    using TUnixFileName = char*(CDECL*)(LPCWSTR);
    auto unixFileName = reinterpret_cast<TUnixFileName>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    const char* prefix = std::getenv("WINEPREFIX");
    if (!unixFileName || !prefix || !*prefix) return {};
    char* unixName = unixFileName(folder.c_str());
    if (!unixName) return {};
    std::string path = unixName;
    HeapFree(GetProcessHeap(), 0, unixName);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (!name.empty()) {
        path += '/';
        for (wchar_t c : name) path += c < 0x80 ? static_cast<char>(c) : '?';
    }
    std::string root = prefix;
    if (!root.ends_with('/')) root += '/';
    if (!path.starts_with(root) || path.find('\'') != std::string::npos || path.find("/../") != std::string::npos ||
        path.ends_with("/.."))
        return {};
    return path;
}

// The same for a path of the drive: its folder mapped, its last name as written.
inline std::string UnixPathOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L'\\');
    if (slash == std::wstring::npos) return {};
    return UnixPathInPrefix(path.substr(0, slash), std::wstring_view(path).substr(slash + 1));
}

// Runs `script` with the host's /bin/sh (Wine starts Unix programs too) and
// waits for it; its exit status, or -1 when it did not run or did not end.
inline int RunOnHost(const std::string& script) {
    const std::wstring marker =
        TempFolder() + L"purgex-host-" + std::to_wstring(GetCurrentProcessId()) + L".status";
    const std::string markerPath = UnixPathOf(marker);
    if (markerPath.empty() || script.find('"') != std::string::npos) return -1;
    DeleteFileW(marker.c_str());
    const std::string line = "/bin/sh -c \"" + script + "; echo $? > '" + markerPath + "'\"";
    TStartOptions options;
    options.Arguments.assign(line.begin(), line.end());
    options.Unix = true;
    if (!StartProcess(L"", options)) return -1;
    // The handle of a Unix process tells nothing of its end: the marker does.
    std::string status;
    if (!WaitUntil([&] { return ReadFileBytes(marker, status) && status.ends_with("\n"); })) return -1;
    DeleteFileW(marker.c_str());
    return std::atoi(status.c_str());
}

// A Unix symlink at `path` to `target`; false when it could not be made.
inline bool PlantUnixLink(const std::wstring& path, const std::wstring& target) {
    const std::string link = UnixPathOf(path), to = UnixPathOf(target);
    return !link.empty() && !to.empty() && RunOnHost("ln -s '" + to + "' '" + link + "'") == 0;
}

// Takes the link at `path` away as the link, before a test wipes its folder:
// Win32 would delete what a file link points to and cannot remove a folder link.
inline void RemoveUnixLink(const std::wstring& path) {
    const std::string link = UnixPathOf(path);
    if (!link.empty()) RunOnHost("[ ! -L '" + link + "' ] || rm -f '" + link + "'");
}

}  // namespace purgex::test
