#include "common/SystemFunctions.h"

#include "common/UniqueHandle.h"

namespace purgex {

namespace {

using TRtlUpcaseUnicodeChar = WCHAR(NTAPI*)(WCHAR);
using TRtlNtStatusToDosError = ULONG(NTAPI*)(LONG);

}  // namespace

wchar_t UpperCaseAsSystem(wchar_t letter) noexcept {
    static const auto upcase = LookUpFunction<TRtlUpcaseUnicodeChar>(L"ntdll.dll", "RtlUpcaseUnicodeChar");
    if (upcase) return upcase(letter);
    // Never so on Windows NT; a to z at least.
    return letter >= L'a' && letter <= L'z' ? static_cast<wchar_t>(letter - L'a' + L'A') : letter;
}

DWORD ErrorOfNtStatus(LONG status) noexcept {
    static const auto toDosError = LookUpFunction<TRtlNtStatusToDosError>(L"ntdll.dll", "RtlNtStatusToDosError");
    if (status == 0) return ERROR_SUCCESS;
    return toDosError ? toDosError(status) : ERROR_GEN_FAILURE;
}

void UpperCaseAsSystem(std::wstring& text) noexcept {
    for (wchar_t& letter : text) letter = UpperCaseAsSystem(letter);
}

bool SamePathNoCase(std::wstring_view a, std::wstring_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && UpperCaseAsSystem(a[i]) != UpperCaseAsSystem(b[i])) return false;
    return true;
}

bool SamePath(std::wstring_view a, std::wstring_view b) noexcept {
    for (std::wstring_view* path : {&a, &b})
        while (!path->empty() && (path->back() == L'.' || path->back() == L' ')) path->remove_suffix(1);
    return SamePathNoCase(a, b);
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
