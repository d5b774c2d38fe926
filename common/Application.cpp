#include "Application.h"

namespace purgex {

TApplication& TApplication::Instance() {
    static TApplication application;
    return application;
}

void TApplication::Dispatch(MSG& message) {
    for (const TMessageFilter& filter : Filters)
        if (filter(message)) return;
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
