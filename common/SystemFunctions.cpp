#include "SystemFunctions.h"

namespace purgex {

FARPROC FindLoadedFunction(const wchar_t* module, const char* name) noexcept {
    HMODULE loaded = GetModuleHandleW(module);
    return loaded ? GetProcAddress(loaded, name) : nullptr;
}

namespace {

// True in a 32-bit process on 64-bit Windows. Systems before XP SP2 lack the
// question; none of them is 64-bit.
bool RunsUnderWow64() {
    using TIsWow64Process = BOOL WINAPI(HANDLE, PBOOL);
    static TIsWow64Process* const isWow64Process =
        FindSystemFunction<TIsWow64Process>(L"kernel32.dll", "IsWow64Process");
    BOOL wow64 = FALSE;
    return isWow64Process && isWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

}  // namespace

LSTATUS DeleteRegistryKey(TRegDeleteKeyExW* deleteKeyEx, HKEY base, const wchar_t* path, REGSAM view) {
    view &= KEY_WOW64_RES;
    if (deleteKeyEx) return deleteKeyEx(base, path, view, 0);
    if (view && RunsUnderWow64()) return ERROR_NOT_SUPPORTED;
    return RegDeleteKeyW(base, path);
}

LSTATUS DeleteRegistryKey(HKEY base, const wchar_t* path, REGSAM view) {
    static TRegDeleteKeyExW* const deleteKeyEx =
        FindSystemFunction<TRegDeleteKeyExW>(L"advapi32.dll", "RegDeleteKeyExW");
    return DeleteRegistryKey(deleteKeyEx, base, path, view);
}

TSteadyClock::time_point TSteadyClock::now() noexcept {
    // Fixed at boot; Windows XP and later always answer.
    static const std::int64_t frequency = [] {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return value.QuadPart;
    }();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return time_point(CounterToDuration(count.QuadPart, frequency));
}

}  // namespace purgex
