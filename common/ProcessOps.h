// Finding and ending processes by executable name, and the timed wait that
// keeps the program's windows alive.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "core/RemovalSystem.h"
#include "core/RunControl.h"
#include "core/Trace.h"

namespace purgex {

class TMessagePump;

// What a wait keeps going and what may end it early.
struct TWaitOptions {
    // Handles the thread's messages while it waits; without one the thread only
    // sleeps (a console program has no windows to keep alive).
    TMessagePump* Pump = nullptr;
    // A stop request ends the wait.
    const TRunControl* Control = nullptr;
    // Owns whatever the system shows on the program's behalf.
    HWND Owner = nullptr;

    bool Stopped() const;
};

// The waits of the window program: its application handles the messages, and
// only a quit request ends a wait early.
TWaitOptions ApplicationWait();

// The running processes, in the system's listing order, without this program's
// own process: a name that holds a recipe's text must not end Purgex itself.
std::vector<TProcessEntry> ListRunningProcesses();

// Ends the process with exit code 0; with `waitMs`, waits that long for it to
// be gone (handling the pump's messages meanwhile, when `wait` has one). Absent
// when it ended before it could be opened.
TOutcome EndProcessById(DWORD processId, DWORD waitMs = 0, const TWaitOptions& wait = {});

// Hands one waiting message of `window` on to it, if there is one.
void ProcessWindowMessage(HWND window);

// Waits `milliseconds` by a monotonic clock, so that setting the system clock
// does not change it. Meanwhile the waiting messages are handled: with a
// window, that window's; without one, every message of the thread (through the
// pump). Between messages the thread sleeps. Returns at once for a length of
// zero or less. False when a quit request or a stop request cut it short.
bool DelayWithMessages(HWND window, int milliseconds, const TWaitOptions& wait);
inline void DelayWithMessages(HWND window, int milliseconds) { DelayWithMessages(window, milliseconds, ApplicationWait()); }

// What ended a sleep of the GUI thread.
enum class TWakeReason { Object, Message, Timeout };

// Sleeps until `object` (when given) is signalled, a message arrives, or
// `timeoutMs` has passed. With `anyWaitingInput`, a message already waiting in
// the queue wakes it too; without, only one that arrives during the sleep or
// since the queue was last looked at. A failed wait counts as the object
// signalled, so that no waiter spins on it.
TWakeReason SleepUntilMessage(HANDLE object, DWORD timeoutMs, bool anyWaitingInput);

}  // namespace purgex
