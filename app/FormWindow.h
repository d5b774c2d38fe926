// The one window procedure of the program's forms and the error box that it
// shows for a failure escaping a handler.
#pragma once

#include <windows.h>

#include <exception>
#include <string>

#include "PurgexError.h"

namespace purgex {

// The error box for a failure raised while a window is created or handles a
// message: the message followed by a full stop, captioned with the
// application's title.
void ShowErrorBox(HWND owner, const std::wstring& message);

// Binds the form object at WM_NCCREATE (from lpCreateParams, storing the handle
// in its Window member), unbinds it at WM_NCDESTROY after telling it through
// WindowDestroyed(), and hands every other message to its HandleMessage. No
// exception leaves the procedure. A form grants it friendship.
template <typename TForm>
LRESULT CALLBACK FormWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* form = static_cast<TForm*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->Window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        form->Window = nullptr;
        form->WindowDestroyed();
        return DefWindowProcW(window, message, wParam, lParam);
    }
    try {
        return form->HandleMessage(message, wParam, lParam);
    } catch (const TPurgexError& error) {
        ShowErrorBox(window, error.Message());
    } catch (const std::exception&) {
        ShowErrorBox(window, L"Unexpected failure");
    }
    return 0;
}

}  // namespace purgex
