// The clock that the shipped programs' waits are measured with.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdint>

#include "common/SteadyClock.h"

namespace purgex::test {
namespace {

// Counter readings as seen on real machines: the 10 MHz counter of recent
// Windows, the 3.579545 MHz ACPI timer of XP's days and a 2.4 GHz processor
// counter, long after boot, where count times 10^9 no longer fits 64 bits.
TEST(SteadyClock, TurnsCounterReadingsIntoExactTimes) {
    struct TCase {
        std::int64_t Count, Frequency, Nanoseconds;
    };
    constexpr std::int64_t kYear = 365LL * 24 * 3600;
    const TCase cases[] = {
        {0, 10'000'000, 0},
        {1, 10'000'000, 100},
        {10'000'000LL * kYear * 100 + 9'999'999, 10'000'000, 1'000'000'000LL * kYear * 100 + 999'999'900},
        {3'579'545LL * kYear * 10 + 1, 3'579'545, 1'000'000'000LL * kYear * 10 + 279},
        {2'400'000'000LL * 3600 * 24 * 30 + 1'199'999'999, 2'400'000'000,
         1'000'000'000LL * 3600 * 24 * 30 + 499'999'999},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CounterToDuration(c.Count, c.Frequency).count(), c.Nanoseconds) << c.Count << " at " << c.Frequency;
}

TEST(SteadyClock, RunsForwardInStepWithTheSystem) {
    static_assert(TSteadyClock::is_steady);
    TSteadyClock::time_point last = TSteadyClock::now();
    for (int i = 0; i < 10'000; ++i) {
        const TSteadyClock::time_point now = TSteadyClock::now();
        ASSERT_GE(now, last);
        last = now;
    }
    const TSteadyClock::time_point start = TSteadyClock::now();
    const DWORD ticks = GetTickCount();
    Sleep(200);
    const auto passed = TSteadyClock::now() - start;
    const DWORD tickPassed = GetTickCount() - ticks;
    // The system's millisecond tick is coarse (up to 16 ms a step) but counts the same time.
    EXPECT_GE(passed, std::chrono::milliseconds(195));
    const double milliseconds = std::chrono::duration<double, std::milli>(passed).count();
    EXPECT_NEAR(milliseconds, tickPassed, 40.0);
}

}  // namespace
}  // namespace purgex::test
