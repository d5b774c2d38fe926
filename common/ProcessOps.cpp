#include "common/ProcessOps.h"

#include <tlhelp32.h>

#include <chrono>

#include "common/Application.h"
#include "common/SystemFunctions.h"
#include "common/Encoding.h"
#include "common/SteadyClock.h"
#include "core/TextRules.h"
#include "common/UniqueHandle.h"

namespace purgex {

bool TWaitOptions::Stopped() const {
    return (Pump && Pump->Terminated()) || (Control && Control->StopRequested());
}

std::vector<TProcessEntry> ListRunningProcesses() {
    std::vector<TProcessEntry> processes;
    TUniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return processes;
    const DWORD self = GetCurrentProcessId();
    PROCESSENTRY32W entry = {};
    // Process32FirstW fails unless the structure's size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL fetched = Process32FirstW(snapshot.Get(), &entry); fetched;
         fetched = Process32NextW(snapshot.Get(), &entry)) {
        // Forces a terminator, so that building the name's string cannot run past the array.
        entry.szExeFile[MAX_PATH - 1] = L'\0';
        if (entry.th32ProcessID != self) processes.push_back({entry.th32ProcessID, entry.szExeFile});
    }
    return processes;
}

namespace {

// Whether the ended process is gone within `waitMs`. With a pump the program's
// windows go on handling their messages meanwhile.
bool WaitForProcessEnd(HANDLE process, DWORD waitMs, const TWaitOptions& wait) {
    if (!wait.Pump) return WaitForSingleObject(process, waitMs) != WAIT_TIMEOUT;
    const TSteadyClock::time_point deadline = TSteadyClock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (WaitForSingleObject(process, 0) != WAIT_TIMEOUT) return true;
        const TSteadyClock::time_point now = TSteadyClock::now();
        if (now >= deadline) return false;
        const DWORD left = static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
        if (SleepUntilMessage(process, left, true) == TWakeReason::Message) wait.Pump->ProcessMessages();
    }
}

}  // namespace

TOutcome EndProcessById(DWORD processId, DWORD waitMs, const TWaitOptions& wait) {
    TUniqueKernelHandle process(OpenProcess(MAXIMUM_ALLOWED, FALSE, processId));
    if (!process) {
        const DWORD error = GetLastError();
        return error == ERROR_INVALID_PARAMETER ? TOutcome::Absent() : TOutcome::Failed(SystemErrorText(error));
    }
    if (!TerminateProcess(process.Get(), 0)) {
        const DWORD error = GetLastError();
        DWORD code = 0;
        if (GetExitCodeProcess(process.Get(), &code) && code != STILL_ACTIVE) return TOutcome::Absent();
        return TOutcome::Failed(SystemErrorText(error));
    }
    if (waitMs > 0 && !WaitForProcessEnd(process.Get(), waitMs, wait))
        return TOutcome::Failed(L"the process is still running");
    return TOutcome::Removed();
}

namespace {

// The window system's message functions, from user32 where the process has
// loaded it, and not imported: the console program has no window and no
// message to wait for, and an import would load the window system at each of
// its starts (a large part of its start-up under Wine). A process that shows a
// window has user32 loaded before its first wait.
struct TMessageFunctions {
    decltype(&PeekMessageW) Peek = nullptr;
    decltype(&TranslateMessage) Translate = nullptr;
    decltype(&DispatchMessageW) Dispatch = nullptr;
    decltype(&MsgWaitForMultipleObjectsEx) Wait = nullptr;
};

// Null without user32, or with one that lacks them.
const TMessageFunctions* MessageFunctions() noexcept {
    static const TMessageFunctions functions = [] {
        HMODULE user32 = GetModuleHandleW(L"user32.dll");
        TMessageFunctions found;
        found.Peek = LookUpFunction<decltype(&PeekMessageW)>(user32, "PeekMessageW");
        found.Translate = LookUpFunction<decltype(&TranslateMessage)>(user32, "TranslateMessage");
        found.Dispatch = LookUpFunction<decltype(&DispatchMessageW)>(user32, "DispatchMessageW");
        found.Wait = LookUpFunction<decltype(&MsgWaitForMultipleObjectsEx)>(user32, "MsgWaitForMultipleObjectsEx");
        return found;
    }();
    const bool all = functions.Peek && functions.Translate && functions.Dispatch && functions.Wait;
    return all ? &functions : nullptr;
}

// One message of `window`, handed on; false when it had none waiting.
bool TakeWindowMessage(HWND window) {
    const TMessageFunctions* messages = MessageFunctions();
    MSG message;
    if (!messages || !messages->Peek(&message, window, 0, 0, PM_REMOVE)) return false;
    messages->Translate(&message);
    messages->Dispatch(&message);
    return true;
}

}  // namespace

void ProcessWindowMessage(HWND window) { TakeWindowMessage(window); }

TWakeReason SleepUntilMessage(HANDLE object, DWORD timeoutMs, bool anyWaitingInput) {
    const DWORD count = object ? 1 : 0;
    const TMessageFunctions* messages = MessageFunctions();
    if (!messages) {
        // Without the window system no message can come: the object alone, or the time.
        if (!object) {
            Sleep(timeoutMs);
            return TWakeReason::Timeout;
        }
        return WaitForSingleObject(object, timeoutMs) == WAIT_TIMEOUT ? TWakeReason::Timeout : TWakeReason::Object;
    }
    const DWORD result = messages->Wait(count, object ? &object : nullptr, timeoutMs, QS_ALLINPUT,
                                        anyWaitingInput ? MWMO_INPUTAVAILABLE : 0);
    if (result == WAIT_TIMEOUT) return TWakeReason::Timeout;
    if (result == WAIT_OBJECT_0 + count) return TWakeReason::Message;
    return TWakeReason::Object;
}

bool DelayWithMessages(HWND window, int milliseconds, const TWaitOptions& wait) {
    using Clock = TSteadyClock;
    if (milliseconds <= 0) return true;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    // Without messages to wake it, a sleep is kept short enough to notice a stop
    // request from another thread (a console's Ctrl+C).
    constexpr DWORD kStopCheckMs = 100;
    for (;;) {
        if (Clock::now() >= deadline) return true;
        if (window) {
            while (TakeWindowMessage(window)) {
            }
        } else if (wait.Pump) {
            wait.Pump->ProcessMessages();
        }
        if (wait.Stopped()) return false;
        // Read again because the handlers above may have used up time; the length left stays above
        // zero.
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return true;
        // Rounded up, so that the last sleep does not end just short of the deadline.
        DWORD left = static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
        if (!window && !wait.Pump) {
            // With a control and 250 ms left, this sleeps about 100, 100 and 50 ms, with a stop
            // check between.
            Sleep(wait.Control && left > kStopCheckMs ? kStopCheckMs : left);
            continue;
        }
        // The window's own messages were all taken; other windows' messages stay
        // queued, so only new input may wake the sleep, or it would never sleep.
        SleepUntilMessage(nullptr, left, window == nullptr);
    }
}

}  // namespace purgex
