#include "RemovalRun.h"

#include <exception>

#include "PurgexError.h"

namespace purgex {

void WalkEntries(const TEntryList& list, const TEntryAction& action) {
    const size_t count = list.Count();
    for (size_t i = 0; i < count; ++i) {
        const std::wstring& name = list.Names(i);
        const std::wstring& value = list.Values(name);
        if (value.empty() || !action(name, value)) return;
    }
}

namespace {

// A standard failure's text is narrow and of no known code page: only its
// ASCII characters are shown.
std::wstring NarrowFailureText(const char* text) {
    std::wstring result;
    for (const char* c = text; c && *c; ++c) {
        unsigned char byte = static_cast<unsigned char>(*c);
        result += byte >= 0x20 && byte < 0x7F ? static_cast<wchar_t>(byte) : L'?';
    }
    return result.empty() ? std::wstring(kRunUnexpectedFailure) : result;
}

}  // namespace

void RunRemovalSteps(TRemovalHost& host, const TStepSwitches& switches) {
    host.ClearStatus();
    host.AddStatus(kRunStartMessage);
    std::wstring failure;
    try {
        for (size_t i = 0; i < kRemovalStepCount; ++i) {
            if (!switches[i]) continue;
            if (host.Stopping()) {
                failure = kRunStoppedReason;
                break;
            }
            host.RunStep(kRemovalStepOrder[i]);
        }
        // A step cut short by the close has not done all of its work.
        if (failure.empty() && host.Stopping()) failure = kRunStoppedReason;
    } catch (const TPurgexError& error) {
        failure = error.Message().empty() ? std::wstring(kRunUnexpectedFailure) : error.Message();
    } catch (const std::exception& error) {
        failure = NarrowFailureText(error.what());
    }
    // Reporting a run that a failure ended as complete would tell the user the
    // machine is clean when it is not.
    if (failure.empty())
        host.AddStatus(kRunCompleteMessage);
    else
        host.AddStatus(std::wstring(kRunFailedMessage) + failure);
}

bool RemoveServiceEntry(const std::wstring& value, TServiceOperations& operations) {
    const std::wstring serviceName = operations.ExpandFolderPlaceholders(value);
    if (!operations.StopService(serviceName)) {
        operations.AddStatus(kServiceFailedMessage);
        return false;
    }
    operations.Pause(kServicePauseMilliseconds);
    if (!operations.DeleteService(serviceName)) {
        operations.AddStatus(kServiceFailedMessage);
        return false;
    }
    return true;
}

}  // namespace purgex
