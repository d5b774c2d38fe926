#include "Application.h"

#include <iterator>

namespace purgex {

std::wstring ApplicationTitle() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name = path;
    if (size_t slash = name.find_last_of(L"\\/"); slash != std::wstring::npos) name.erase(0, slash + 1);
    if (size_t dot = name.find(L'.'); dot != std::wstring::npos) name.erase(dot);
    if (name.size() > 1) CharLowerBuffW(name.data() + 1, static_cast<DWORD>(name.size() - 1));
    return name;
}

TApplication& TApplication::Instance() {
    static TApplication application;
    return application;
}

void TApplication::Dispatch(MSG& message) {
    // The next one is taken first: a filter's window may go, and its filter with it.
    for (auto filter = Filters.begin(); filter != Filters.end();) {
        auto next = std::next(filter);
        if ((*filter)(message)) return;
        filter = next;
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
    if (got <= 0) return false;
    Dispatch(message);
    return true;
}

}  // namespace purgex
