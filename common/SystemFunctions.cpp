#include "common/SystemFunctions.h"

#include "common/UniqueHandle.h"

namespace purgex {

bool SamePathNoCase(std::wstring a, std::wstring b) {
    if (a.size() != b.size()) return false;
    CharUpperBuffW(a.data(), static_cast<DWORD>(a.size()));
    CharUpperBuffW(b.data(), static_cast<DWORD>(b.size()));
    return a == b;
}

bool SamePath(std::wstring a, std::wstring b) {
    for (std::wstring* path : {&a, &b})
        while (!path->empty() && (path->back() == L'.' || path->back() == L' ')) path->pop_back();
    return SamePathNoCase(std::move(a), std::move(b));
}

namespace {

bool EnablePrivilege(HANDLE token, const wchar_t* name) {
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid)) return false;
    // Success with ERROR_NOT_ALL_ASSIGNED means the token does not hold it.
    return AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) && GetLastError() == ERROR_SUCCESS;
}

}  // namespace

DWORD EnablePrivileges(std::initializer_list<const wchar_t*> names) {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw)) return GetLastError();
    TUniqueKernelHandle token(raw);
    bool all = true;
    for (const wchar_t* name : names) all = EnablePrivilege(token.Get(), name) && all;
    return all ? ERROR_SUCCESS : ERROR_PRIVILEGE_NOT_HELD;
}

}  // namespace purgex
