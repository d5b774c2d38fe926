// Whether a run in progress should stop: the front end that owns the run asks
// for it (the window closing, Ctrl+C at the console); the steps and the waits
// look at it.
#pragma once

#include <atomic>

namespace purgex {

class TRunControl {
public:
    // May be called from another thread (a console's Ctrl+C handler).
    void RequestStop() noexcept { Requested.store(true); }
    bool StopRequested() const noexcept { return Requested.load(); }

private:
    std::atomic<bool> Requested{false};
};

}  // namespace purgex
