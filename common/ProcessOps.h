// Finding and ending processes by executable name, and the timed wait that
// keeps the program's windows alive.
#pragma once

#include <windows.h>

#include <string>

namespace purgex {

// The id of the first running process, in the system's listing order, whose
// executable file name contains `exeName` with the letters a to z compared
// without regard to case; -1 when none does. An empty text matches nothing.
int FindProcessId(const std::wstring& exeName);

// Ends the process FindProcessId finds, with exit code 0: at most one per call.
// Reports nothing; a process that cannot be opened or ended is left running.
void KillProcess(const std::wstring& exeName);

// Hands one waiting message of `window` on to it, if there is one.
void ProcessWindowMessage(HWND window);

// Waits `milliseconds` by a monotonic clock, so that setting the system clock
// does not change it. Meanwhile the waiting messages are handled: with a
// window, that window's; without one, every message of the thread. Between
// messages the thread sleeps. Returns at once for a length of zero or less, and
// early when the application is terminating.
void DelayWithMessages(HWND window, int milliseconds);

// What ended a sleep of the GUI thread.
enum class TWakeReason { Object, Message, Timeout };

// Sleeps until `object` (when given) is signalled, a message arrives, or
// `timeoutMs` has passed. With `anyWaitingInput`, a message already waiting in
// the queue wakes it too; without, only one that arrives during the sleep or
// since the queue was last looked at. A failed wait counts as the object
// signalled, so that no waiter spins on it.
TWakeReason SleepUntilMessage(HANDLE object, DWORD timeoutMs, bool anyWaitingInput);

}  // namespace purgex
