#include "ProcessOps.h"

#include <tlhelp32.h>

#include <chrono>

#include "Application.h"
#include "SystemFunctions.h"
#include "TextRules.h"
#include "UniqueHandle.h"

namespace purgex {

int FindProcessId(const std::wstring& exeName) {
    if (exeName.empty()) return -1;
    TUniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return -1;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL fetched = Process32FirstW(snapshot.Get(), &entry); fetched;
         fetched = Process32NextW(snapshot.Get(), &entry)) {
        entry.szExeFile[MAX_PATH - 1] = L'\0';
        if (ContainsAsciiNoCase(entry.szExeFile, exeName)) return static_cast<int>(entry.th32ProcessID);
    }
    return -1;
}

void KillProcess(const std::wstring& exeName) {
    const int id = FindProcessId(exeName);
    if (id == -1) return;
    TUniqueKernelHandle process(OpenProcess(MAXIMUM_ALLOWED, FALSE, static_cast<DWORD>(id)));
    if (process) TerminateProcess(process.Get(), 0);
}

namespace {

// One message of `window`, handed on; false when it had none waiting.
bool TakeWindowMessage(HWND window) {
    MSG message;
    if (!PeekMessageW(&message, window, 0, 0, PM_REMOVE)) return false;
    TranslateMessage(&message);
    DispatchMessageW(&message);
    return true;
}

}  // namespace

void ProcessWindowMessage(HWND window) { TakeWindowMessage(window); }

TWakeReason SleepUntilMessage(HANDLE object, DWORD timeoutMs, bool anyWaitingInput) {
    const DWORD count = object ? 1 : 0;
    const DWORD result = MsgWaitForMultipleObjectsEx(count, object ? &object : nullptr, timeoutMs, QS_ALLINPUT,
                                                     anyWaitingInput ? MWMO_INPUTAVAILABLE : 0);
    if (result == WAIT_TIMEOUT) return TWakeReason::Timeout;
    if (result == WAIT_OBJECT_0 + count) return TWakeReason::Message;
    return TWakeReason::Object;
}

void DelayWithMessages(HWND window, int milliseconds) {
    using Clock = TSteadyClock;
    if (milliseconds <= 0) return;
    TApplication& application = TApplication::Instance();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (Clock::now() >= deadline) return;
        if (window) {
            while (TakeWindowMessage(window)) {
            }
        } else {
            application.ProcessMessages();
        }
        if (application.Terminated()) return;
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return;
        // Rounded up, so that the last sleep does not end just short of the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        // The window's own messages were all taken; other windows' messages stay
        // queued, so only new input may wake the sleep, or it would never sleep.
        SleepUntilMessage(nullptr, static_cast<DWORD>(left.count()), window == nullptr);
    }
}

}  // namespace purgex
