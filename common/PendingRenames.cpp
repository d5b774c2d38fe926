#include "common/PendingRenames.h"

#include <windows.h>

#include "common/SystemFunctions.h"
#include "common/UniqueHandle.h"
#include "core/PendingDeletions.h"

namespace purgex {

namespace {

constexpr wchar_t kSessionManagerKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr wchar_t kPendingRenamesValue[] = L"PendingFileRenameOperations";
// A list far beyond what any machine holds is not read: the value is the
// system's, but a bound keeps a broken one from taking the run's memory.
constexpr DWORD kMostBytes = 16u << 20;

}  // namespace

std::vector<std::wstring> ReadPathsDeletedAtRestart() {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return {};
    const TUniqueKey key(opened);
    std::wstring data;
    DWORD type = 0, size = 0;
    // The list may grow between the two calls: asked again until it fits.
    for (int tries = 0; tries < 4; ++tries) {
        LSTATUS status = RegQueryValueExW(key.Get(), kPendingRenamesValue, nullptr, &type, nullptr, &size);
        if (status != ERROR_SUCCESS || type != REG_MULTI_SZ || size > kMostBytes) return {};
        data.assign(size / sizeof(wchar_t) + 1, L'\0');
        DWORD got = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        status = RegQueryValueExW(key.Get(), kPendingRenamesValue, nullptr, &type,
                                  reinterpret_cast<BYTE*>(data.data()), &got);
        if (status == ERROR_MORE_DATA) continue;
        if (status != ERROR_SUCCESS || type != REG_MULTI_SZ) return {};
        data.resize(got / sizeof(wchar_t));
        return PathsDeletedAtRestart(data);
    }
    return {};
}

std::optional<size_t> LastDeletionAt(const std::wstring& path, const std::vector<std::wstring>& deleted) {
    const std::wstring plain = WithoutLongPrefix(path);
    for (size_t i = deleted.size(); i-- > 0;)
        if (SamePathNoCase(deleted[i], plain)) return i;
    return std::nullopt;
}

bool IsDeletedAtRestart(const std::wstring& path, const std::vector<std::wstring>& deleted) {
    return LastDeletionAt(path, deleted).has_value();
}

}  // namespace purgex
