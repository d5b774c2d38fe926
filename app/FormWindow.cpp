#include "app/FormWindow.h"

#include <exception>

#include "core/PurgexError.h"

namespace purgex {

namespace {

constexpr wchar_t kUnexpectedFailure[] = L"Unexpected failure";

// Whatever went wrong, the box is shown if it can be, and nothing leaves.
void ReportFailure(HWND window, const wchar_t* message) noexcept {
    try {
        ShowErrorBox(window, message);
    } catch (...) {
        MessageBoxW(window, kUnexpectedFailure, nullptr, MB_OK | MB_ICONSTOP);
    }
}

}  // namespace

void ShowErrorBox(HWND owner, const std::wstring& message) {
    std::wstring text = message;
    if (!text.empty() && text.back() != L'.') text += L'.';
    MessageBoxW(owner, text.c_str(), ApplicationTitle().c_str(), MB_OK | MB_ICONSTOP);
}

// The one procedure of every form: binds the object at WM_NCCREATE (from
// lpCreateParams), unbinds it at WM_NCDESTROY, hands the rest to the object.
// No exception leaves it: a failure is shown in the error box and the message
// counts as handled.
LRESULT CALLBACK FormWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    try {
        if (message == WM_NCCREATE) {
            auto* created = static_cast<TFormWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
            created->Window = window;
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
        }
        auto* form = reinterpret_cast<TFormWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!form) return DefWindowProcW(window, message, wParam, lParam);
        if (message == WM_NCDESTROY) {
            form->Unbind();
            form->WindowDestroyed();
            return DefWindowProcW(window, message, wParam, lParam);
        }
        return form->RouteMessage(message, wParam, lParam);
    } catch (const TPurgexError& error) {
        ReportFailure(window, error.Message().c_str());
    } catch (...) {
        ReportFailure(window, kUnexpectedFailure);
    }
    return 0;
}

TFormWindow::~TFormWindow() {
    // A window outliving its object must not reach it any more.
    if (!Window) return;
    HWND window = Window;
    Unbind();
    DestroyWindow(window);
}

TFormWindow* TFormWindow::FromHandle(HWND window) {
    if (!window || GetWindowLongPtrW(window, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(FormWindowProc))
        return nullptr;
    return reinterpret_cast<TFormWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void TFormWindow::RegisterFormClass(HINSTANCE instance, const TFormClass& formClass) {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = FormWindowProc;
    windowClass.hInstance = instance;
    if (formClass.IconId) {
        windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(formClass.IconId));
        windowClass.hIconSm = static_cast<HICON>(
            LoadImageW(instance, MAKEINTRESOURCEW(formClass.IconId), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                       GetSystemMetrics(SM_CYSMICON), 0));
    }
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = formClass.Background;
    windowClass.lpszClassName = formClass.ClassName;
    RegisterClassExW(&windowClass);
}

SIZE TFormWindow::DesignSize(int dpi) const {
    RECT bounds = {0, 0, ScaleForDpi(Design.Width, dpi), ScaleForDpi(Design.Height, dpi)};
    if (Design.SizeIsClient) AdjustWindowRectForDpi(bounds, Design.Style, Design.ExStyle, dpi);
    return {bounds.right - bounds.left, bounds.bottom - bounds.top};
}

HWND TFormWindow::CreateForm(HINSTANCE instance, HWND owner) {
    // Until the window exists, its monitor is unknown: the system's scale now,
    // the window's own once it is there (WM_CREATE).
    const int dpi = WindowDpi(nullptr);
    const SIZE size = DesignSize(dpi);
    CreateWindowExW(Design.ExStyle, Design.ClassName, Design.Caption, Design.Style, ScaleForDpi(Design.Left, dpi),
                    ScaleForDpi(Design.Top, dpi), size.cx, size.cy, owner, nullptr, instance, this);
    return Window;
}

void TFormWindow::AddMessageFilter(TApplication::TMessageFilter filter) {
    Filters.push_back(TApplication::Instance().AddMessageFilter(std::move(filter)));
}

void TFormWindow::Unbind() noexcept {
    for (TApplication::TFilterId id : Filters) TApplication::Instance().RemoveMessageFilter(id);
    Filters.clear();
    SetWindowLongPtrW(Window, GWLP_USERDATA, 0);
    Window = nullptr;
    SavedFocus = nullptr;
}

void TFormWindow::RescaleForDpi(int dpi, const RECT* position) {
    const bool sizeable = (Design.Style & WS_THICKFRAME) != 0;
    // A form of fixed size already laid out for that scale stays as it is and
    // where it is: placed over its owner's monitor after taking the owner's
    // scale, it is told of the scale it already has.
    if (!sizeable && dpi == Layout.Dpi()) return;
    Layout.Rescale(dpi);
    if (sizeable && position) {
        SetWindowPos(Window, nullptr, position->left, position->top, position->right - position->left,
                     position->bottom - position->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (!position) flags |= SWP_NOMOVE;
    const SIZE size = DesignSize(dpi);
    SetWindowPos(Window, nullptr, position ? position->left : 0, position ? position->top : 0, size.cx, size.cy,
                 flags);
    if (!Design.SizeIsClient) return;
    // The frame may not be the one foreseen for that scale (the system may not
    // have scaled it yet, or not at all): the client area is what must match.
    RECT client, outer;
    if (!GetClientRect(Window, &client) || !GetWindowRect(Window, &outer)) return;
    const int dx = ScaleForDpi(Design.Width, dpi) - client.right, dy = ScaleForDpi(Design.Height, dpi) - client.bottom;
    if (dx || dy)
        SetWindowPos(Window, nullptr, 0, 0, outer.right - outer.left + dx, outer.bottom - outer.top + dy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT TFormWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(Window, message, wParam, lParam);
}

LRESULT TFormWindow::RouteMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        const int dpi = WindowDpi(Window);
        Layout.Create(Window, Design.Controls, *Design.Font, dpi);
        if (dpi != WindowDpi(nullptr)) {
            const SIZE size = DesignSize(dpi);
            SetWindowPos(Window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        if (Design.DialogKeys)
            AddMessageFilter([this](MSG& queued) { return Window && IsDialogMessageW(Window, &queued); });
        break;
    }
    case WM_DPICHANGED:
        RescaleForDpi(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        DpiChanged();
        return 0;
    }
    LRESULT result = 0;
    if (Design.DialogKeys && HandleDialogKeys(message, wParam, lParam, result)) return result;
    return HandleMessage(message, wParam, lParam);
}

bool TFormWindow::HandleDialogKeys(UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
    switch (message) {
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && IsChild(Window, focus)) SavedFocus = focus;
        }
        // The system then gives the focus to the window itself (WM_SETFOCUS).
        return false;
    case WM_SETFOCUS: {
        // Back to the control that had it, else to the first in the tab order.
        HWND next = SavedFocus && IsChild(Window, SavedFocus) && IsWindowVisible(SavedFocus) &&
                            IsWindowEnabled(SavedFocus)
                        ? SavedFocus
                        : GetNextDlgTabItem(Window, nullptr, FALSE);
        if (next) SetFocus(next);
        result = 0;
        return true;
    }
    case DM_GETDEFID: {
        // The focused button is the default one, so Enter presses it.
        HWND focus = GetFocus();
        result = 0;
        if (focus && IsChild(Window, focus) &&
            (SendMessageW(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
            result = MAKELRESULT(GetDlgCtrlID(focus), DC_HASDEFID);
        return true;
    }
    }
    return false;
}

}  // namespace purgex
