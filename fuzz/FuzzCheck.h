// An invariant that every input must keep. A broken one aborts, which the
// fuzzer reports as a crash with the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace purgex::fuzz {
[[noreturn]] inline void InvariantBroken(const char* what, const char* file, int line) {
    std::fprintf(stderr, "invariant broken: %s (%s:%d)\n", what, file, line);
    std::abort();
}
}  // namespace purgex::fuzz

#define PURGEX_FUZZ_CHECK(condition) \
    ((condition) ? (void)0 : purgex::fuzz::InvariantBroken(#condition, __FILE__, __LINE__))
