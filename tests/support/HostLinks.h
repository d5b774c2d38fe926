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

// The Unix path of `path` of this prefix's drive C:, through Wine's own
// mapping, whether or not it exists yet; empty unless it lies below WINEPREFIX,
// so that nothing is ever planted or removed outside the prefix.
inline std::string UnixPathOf(const std::wstring& path) {
    using TUnixFileName = char*(CDECL*)(LPCWSTR);
    auto unixFileName = reinterpret_cast<TUnixFileName>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    const char* prefix = std::getenv("WINEPREFIX");
    const size_t slash = path.find_last_of(L'\\');
    if (!unixFileName || !prefix || !*prefix || slash == std::wstring::npos) return {};
    char* unixName = unixFileName(path.substr(0, slash).c_str());
    if (!unixName) return {};
    std::string unixPath = unixName;
    HeapFree(GetProcessHeap(), 0, unixName);
    while (unixPath.size() > 1 && unixPath.back() == '/') unixPath.pop_back();
    unixPath += '/';
    for (wchar_t c : std::wstring_view(path).substr(slash + 1)) unixPath += c < 0x80 ? static_cast<char>(c) : '?';
    std::string root = prefix;
    if (!root.ends_with('/')) root += '/';
    if (!unixPath.starts_with(root) || unixPath.find('\'') != std::string::npos ||
        unixPath.find("/../") != std::string::npos)
        return {};
    return unixPath;
}

// Runs `script` with the host's /bin/sh (Wine starts Unix programs too) and
// waits for it; its exit status, or -1 when it did not run or did not end.
inline int RunOnHost(const std::string& script) {
    const std::wstring marker = TempFolder() + L"purgex-host-links.status";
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
