// The base of the program's forms: the window handle bound to its object by one
// window procedure, the window class, the creation from a design at the
// monitor's scale, the layout of controls, the keyboard of a dialog, the
// rescaling when the window moves to a monitor of another scale, and the
// message filters that live as long as the window.
#pragma once

#include <windows.h>

#include <span>
#include <string>
#include <vector>

#include "common/Application.h"
#include "app/FormLayout.h"

namespace purgex {

// The error box for a failure raised while a window is created or handles a
// message: the message followed by a full stop, captioned with the
// application's title.
void ShowErrorBox(HWND owner, const std::wstring& message);

// How a form looks when it is created: the values at 96 dpi.
struct TFormDesign {
    const wchar_t* ClassName;
    const wchar_t* Caption;
    DWORD Style, ExStyle;
    int Left, Top;
    // The outer size, or the client area's when SizeIsClient.
    int Width, Height;
    bool SizeIsClient;
    std::span<const TControlSpec> Controls;
    const TFontSpec* Font;
    // Tab and Shift+Tab walk the controls in table order, Enter presses the
    // focused button, and the focus is kept while the window is inactive.
    bool DialogKeys;
};

// The parts of the window class that differ between forms.
struct TFormClass {
    const wchar_t* ClassName;
    HBRUSH Background;
    int IconId;  // 0: no icon of its own
};

class TFormWindow {
public:
    TFormWindow(const TFormWindow&) = delete;
    TFormWindow& operator=(const TFormWindow&) = delete;

    HWND Handle() const { return Window; }
    // The dots per inch the form is laid out for.
    int Dpi() const { return Layout.Dpi(); }
    // The form object behind a window of the program's forms; null for any other window.
    static TFormWindow* FromHandle(HWND window);

protected:
    explicit TFormWindow(const TFormDesign& design) : Design(design) {}
    virtual ~TFormWindow();

    static void RegisterFormClass(HINSTANCE instance, const TFormClass& formClass);
    // Creates the window at the system's scale and lays it out at its own; the
    // controls exist when the form's WM_CREATE comes. Null if it cannot be made.
    HWND CreateForm(HINSTANCE instance, HWND owner);

    // The form's own messages; what it leaves goes to DefWindowProc.
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // After the form has been laid out afresh for another scale.
    virtual void DpiChanged() {}
    // The window is gone (WM_NCDESTROY); Handle() is null from here on.
    virtual void WindowDestroyed() {}

    // Sees every message of the thread before it is dispatched, until the
    // window is destroyed.
    void AddMessageFilter(TApplication::TMessageFilter filter);

    // Lays the form out at `dpi`: its fonts, its controls, and its own size
    // (a form of fixed size keeps its design size, at `position`'s top left
    // when given; a sizeable one takes `position` as it is).
    void RescaleForDpi(int dpi, const RECT* position);
    // The window's outer size for its design at `dpi`.
    SIZE DesignSize(int dpi) const;

    HWND Window = nullptr;
    TFormLayout Layout;

private:
    friend LRESULT CALLBACK FormWindowProc(HWND, UINT, WPARAM, LPARAM) noexcept;
    LRESULT RouteMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool HandleDialogKeys(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void Unbind() noexcept;

    const TFormDesign& Design;
    std::vector<TApplication::TFilterId> Filters;
    HWND SavedFocus = nullptr;  // the control that had the focus when the window went inactive
};

}  // namespace purgex
