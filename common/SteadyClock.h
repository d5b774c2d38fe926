// A steady clock for the shipped programs. Their runtime (the win32-thread one)
// has no monotonic clock: its std::chrono::steady_clock follows the wall clock,
// which the user or a time service may set back or forth, and a wait measured
// with it would end early or late.
#pragma once

#include <chrono>
#include <cstdint>

namespace purgex {

// The performance counter's reading `count` at `frequency` counts a second, as
// time since the counter's start; exact for any count and for frequencies up
// to 9 GHz.
constexpr std::chrono::nanoseconds CounterToDuration(std::int64_t count, std::int64_t frequency) {
    constexpr std::int64_t kNanoseconds = 1'000'000'000;
    return std::chrono::nanoseconds(count / frequency * kNanoseconds + count % frequency * kNanoseconds / frequency);
}

// The performance counter, on every Windows the programs run on.
struct TSteadyClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<TSteadyClock>;
    static constexpr bool is_steady = true;
    static time_point now() noexcept;
};

}  // namespace purgex
