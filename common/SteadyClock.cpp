#include "common/SteadyClock.h"

#include <windows.h>

namespace purgex {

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
