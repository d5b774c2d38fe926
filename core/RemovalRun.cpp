#include "core/RemovalRun.h"

#include <exception>

#include "core/PurgexError.h"

namespace purgex {

void WalkEntries(const TEntryList& list, const TEntryAction& action) {
    const size_t count = list.Count();
    for (size_t i = 0; i < count; ++i) {
        const std::wstring& name = list.Names(i);
        const std::wstring& value = list.Values(name);
        if (value.empty() || !action(name, value)) return;
    }
}

void WalkSection(TStepContext& context, std::wstring_view section, const TEntryAction& action) {
    TEntryList list;
    context.Host.ReadSection(section, list);
    // Once the run is stopping, no further entry is started either.
    WalkEntries(list, [&](const std::wstring& name, const std::wstring& value) {
        return !context.Host.Stopping() && action(name, value);
    });
}

void TRemovalHost::AnnounceStep(TRemovalStep step, size_t part) {
    if (const wchar_t* message = StepInfo(step).Messages[part]) AddStatus(message);
}

void TRemovalHost::RunStep(TRemovalStep step, TStepContext& context) { StepInfo(step).Run(context); }

namespace {

// Whether the walk of one of the step's sections would reach an entry.
bool NamesAnything(TRemovalHost& host, const TStepInfo& info) {
    for (std::wstring_view section : info.Sections) {
        if (section.empty()) continue;
        TEntryList list;
        host.ReadSection(section, list);
        bool any = false;
        WalkEntries(list, [&](const std::wstring&, const std::wstring&) { return !(any = true); });
        if (any) return true;
    }
    return false;
}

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

bool RunRemovalSteps(TStepContext& context, const TStepSwitches& switches) {
    TRemovalHost& host = context.Host;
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
            if (kRemovalSteps[i].OnlyWhenNamed && !NamesAnything(host, kRemovalSteps[i])) continue;
            host.AnnounceStep(kRemovalSteps[i].Step, 0);
            host.RunStep(kRemovalSteps[i].Step, context);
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
    return failure.empty();
}

std::wstring KeyTraceName(std::wstring_view rootName, std::wstring_view keyPath, std::wstring_view subkey) {
    std::wstring name(rootName);
    auto append = [&name](std::wstring_view part) {
        while (!part.empty() && part.front() == L'\\') part.remove_prefix(1);
        while (!part.empty() && part.back() == L'\\') part.remove_suffix(1);
        if (part.empty()) return;
        name += L'\\';
        name.append(part);
    };
    // A subkey that begins with a backslash is taken from the root key.
    if (subkey.empty() || subkey.front() != L'\\') append(keyPath);
    append(subkey);
    return name;
}

}  // namespace purgex
