// The system functions that not every Windows the program runs on has. The
// programs load on Windows XP SP3, so nothing that came later is imported:
// it is looked up at run time, with a fallback where the system lacks it.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>

namespace purgex {

// The function `name` of `module`, a library the process has loaded already
// (the lookup never loads one); null when either is missing.
FARPROC FindLoadedFunction(const wchar_t* module, const char* name) noexcept;

template <typename TFunction>
TFunction* FindSystemFunction(const wchar_t* module, const char* name) noexcept {
    // Through the one function type that may be cast to any other.
    return reinterpret_cast<TFunction*>(reinterpret_cast<void (*)()>(FindLoadedFunction(module, name)));
}

using TRegDeleteKeyExW = LSTATUS WINAPI(HKEY, LPCWSTR, REGSAM, DWORD);

// Deletes the key `path` below `base`; a key that has subkeys is not deleted.
// `view` is KEY_WOW64_64KEY, KEY_WOW64_32KEY or 0 for the process's own view.
// Where the system lacks RegDeleteKeyExW (32-bit Windows XP, which has a
// single view) the key goes from the one view there is; a view asked for in a
// 32-bit process on 64-bit Windows without it is refused with
// ERROR_NOT_SUPPORTED rather than deleted in the wrong view.
LSTATUS DeleteRegistryKey(HKEY base, const wchar_t* path, REGSAM view);
// The same with the system's RegDeleteKeyExW given; null: the system lacks it.
LSTATUS DeleteRegistryKey(TRegDeleteKeyExW* deleteKeyEx, HKEY base, const wchar_t* path, REGSAM view);

// The performance counter's reading `count` at `frequency` counts a second, as
// time since the counter's start; exact for any count and for frequencies up
// to 9 GHz.
constexpr std::chrono::nanoseconds CounterToDuration(std::int64_t count, std::int64_t frequency) {
    constexpr std::int64_t kNanoseconds = 1'000'000'000;
    return std::chrono::nanoseconds(count / frequency * kNanoseconds + count % frequency * kNanoseconds / frequency);
}

// A steady clock on every Windows the program runs on, the performance counter.
// (The runtime of the shipped programs has no monotonic clock: its
// std::chrono::steady_clock follows the wall clock, which the user or a time
// service may set back or forth.)
struct TSteadyClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<TSteadyClock>;
    static constexpr bool is_steady = true;
    static time_point now() noexcept;
};

}  // namespace purgex
