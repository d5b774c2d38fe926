#include "common/Application.h"

#include <algorithm>

#include "common/ProcessOps.h"

namespace purgex {

std::wstring ApplicationTitle() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name = path;
    if (size_t slash = name.find_last_of(L"\\/"); slash != std::wstring::npos) name.erase(0, slash + 1);
    // The first full stop counts, not the last: "PURGEX.v2.exe" becomes "PURGEX" here and "Purgex"
    // after the next step.
    if (size_t dot = name.find(L'.'); dot != std::wstring::npos) name.erase(dot);
    if (name.size() > 1) CharLowerBuffW(name.data() + 1, static_cast<DWORD>(name.size() - 1));
    return name;
}

// Here, beside the application, so that a program without one (the console
// program) links neither it nor its message loop.
TWaitOptions ApplicationWait() {
    TApplication& application = TApplication::Instance();
    return {&application, nullptr, application.MainWindow()};
}

TApplication& TApplication::Instance() {
    static TApplication application;
    return application;
}

TApplication::TFilterId TApplication::AddMessageFilter(TMessageFilter filter) {
    // Ids only grow and new entries go to the end, which keeps the list sorted for the binary
    // search in Dispatch.
    Filters.push_back({++LastFilterId, std::make_shared<const TMessageFilter>(std::move(filter))});
    return LastFilterId;
}

void TApplication::RemoveMessageFilter(TFilterId id) noexcept {
    std::erase_if(Filters, [id](const TFilterEntry& entry) { return entry.Id == id; });
}

void TApplication::Dispatch(MSG& message) {
    // The entries stay in the order of their ids. A filter may add or remove
    // filters, itself and the next one included, so each turn looks up the
    // next id afresh and holds the filter it calls.
    for (TFilterId last = 0;;) {
        // With filters 1, 2 and 3 and last = 1 this finds 2, or 3 if filter 1 has just removed 2.
        auto next = std::upper_bound(Filters.begin(), Filters.end(), last,
                                     [](TFilterId id, const TFilterEntry& entry) { return id < entry.Id; });
        if (next == Filters.end()) break;
        last = next->Id;
        std::shared_ptr<const TMessageFilter> filter = next->Filter;
        if ((*filter)(message)) return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

int TApplication::Run() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) Dispatch(message);
    IsTerminated = true;
    return static_cast<int>(message.wParam);
}

void TApplication::ProcessMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            IsTerminated = true;
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        Dispatch(message);
    }
}

bool TApplication::HandleMessage() {
    MSG message;
    BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
        IsTerminated = true;
        PostQuitMessage(static_cast<int>(message.wParam));
    }
    // A result of -1 is a failed call: it gives false too, but does not mark the application as
    // terminating.
    if (got <= 0) return false;
    Dispatch(message);
    return true;
}

}  // namespace purgex
