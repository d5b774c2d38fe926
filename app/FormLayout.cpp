#include "app/FormLayout.h"

#include "app/ControlIds.h"
#include "common/SystemFunctions.h"

namespace purgex {

namespace {

struct TKindStyle {
    const wchar_t* ClassName;
    DWORD Style;
    DWORD ExStyle;
};

// Gives the window class and the styles a kind adds to the common child styles. SS_NOTIFY makes a
// static control report clicks to its parent as STN_CLICKED; without it the picture and the
// centred labels could not be clicked. WS_EX_CONTROLPARENT lets the dialog manager look for tab
// stops inside panels and group boxes.
TKindStyle StyleOf(TControlKind kind) {
    switch (kind) {
    case TControlKind::Panel: return {kPanelClass, 0, WS_EX_CONTROLPARENT};
    case TControlKind::Label: return {L"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0};
    case TControlKind::RightLabel: return {L"STATIC", SS_RIGHT | SS_NOPREFIX, 0};
    case TControlKind::CentredLabel: return {L"STATIC", SS_CENTER | SS_NOPREFIX | SS_NOTIFY, 0};
    case TControlKind::Button: return {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0};
    case TControlKind::GroupBox: return {L"BUTTON", BS_GROUPBOX, WS_EX_CONTROLPARENT};
    case TControlKind::Memo:
        return {L"EDIT", ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | ES_NOHIDESEL | WS_TABSTOP,
                WS_EX_CLIENTEDGE};
    case TControlKind::Picture: return {L"STATIC", SS_OWNERDRAW | SS_NOTIFY, 0};
    }
    return {L"STATIC", 0, 0};
}

LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT bounds;
        GetClientRect(window, &bounds);
        DrawEdge(dc, &bounds, BDR_RAISEDINNER, BF_RECT);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_CTLCOLORSTATIC:
        // The labels show the panel's face through them.
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
        // A system colour brush belongs to the system, so nobody has to delete it.
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The memo's own procedure, kept on the memo itself.
constexpr wchar_t kMemoProcProperty[] = L"PurgexMemoProc";

// A multi-line edit asks for every key (DLGC_WANTALLKEYS) and, handed Tab, only
// tells its parent to move on, which a group box ignores: Tab would never leave
// the log. Answered without the claim on Tab, the dialog manager moves the
// focus itself; Ctrl+Tab, arrows, Enter and selection stay with the memo.
LRESULT CALLBACK MemoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto original = reinterpret_cast<WNDPROC>(GetPropW(window, kMemoProcProperty));
    if (!original) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // The memo's own procedure goes back and the property comes off before the last message is
        // passed on, as a window must remove its properties before it is gone. The local copy
        // still allows the final call.
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        RemovePropW(window, kMemoProcProperty);
        return CallWindowProcW(original, window, message, wParam, lParam);
    }
    LRESULT result = CallWindowProcW(original, window, message, wParam, lParam);
    if (message == WM_GETDLGCODE) {
        const MSG* key = reinterpret_cast<const MSG*>(lParam);
        // lParam is null when the query is not about a particular key, as when a form asks for its
        // default button; the answer then stays as the memo gave it.
        if (key && key->message == WM_KEYDOWN && key->wParam == VK_TAB && GetKeyState(VK_CONTROL) >= 0)
            result &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTTAB);
    }
    return result;
}

void HandTabOn(HWND memo) {
    LONG_PTR original = GetWindowLongPtrW(memo, GWLP_WNDPROC);
    // The property is set before the procedure is swapped, because MemoProc finds the original
    // through it. If it cannot be set, the memo simply keeps its own procedure.
    if (!original || !SetPropW(memo, kMemoProcProperty, reinterpret_cast<HANDLE>(original))) return;
    SetWindowLongPtrW(memo, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MemoProc));
}

HFONT MakeFont(const TFontSpec& fontSpec, int dpi) {
    LOGFONTW font = {};
    // A negative height asks for the character height instead of the cell height. A height of 11
    // at 144 dpi is 16.5, rounded to 17, so lfHeight is -17.
    font.lfHeight = -ScaleForDpi(fontSpec.Height, dpi);
    font.lfWeight = fontSpec.Bold ? FW_BOLD : FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = DEFAULT_QUALITY;
    lstrcpynW(font.lfFaceName, fontSpec.Face, LF_FACESIZE);
    return CreateFontIndirectW(&font);
}

struct TDpiFunctions {
    UINT(WINAPI* GetDpiForWindow)(HWND);
    UINT(WINAPI* GetDpiForSystem)();
    BOOL(WINAPI* AdjustWindowRectExForDpi)(RECT*, DWORD, BOOL, DWORD, UINT);
};

const TDpiFunctions& DpiFunctions() {
    static const TDpiFunctions functions = {
        LookUpFunction<UINT(WINAPI*)(HWND)>(L"user32.dll", "GetDpiForWindow"),
        LookUpFunction<UINT(WINAPI*)()>(L"user32.dll", "GetDpiForSystem"),
        LookUpFunction<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>(L"user32.dll", "AdjustWindowRectExForDpi"),
    };
    return functions;
}

}  // namespace

int WindowDpi(HWND window) {
    const TDpiFunctions& system = DpiFunctions();
    UINT dpi = 0;
    // Each source is asked only while dpi is still 0, so a failed call falls through to the next
    // one as a missing function does.
    if (window && system.GetDpiForWindow) dpi = system.GetDpiForWindow(window);
    if (!dpi && system.GetDpiForSystem) dpi = system.GetDpiForSystem();
    if (!dpi) {
        HDC dc = GetDC(nullptr);
        if (dc) {
            dpi = static_cast<UINT>(GetDeviceCaps(dc, LOGPIXELSY));
            ReleaseDC(nullptr, dc);
        }
    }
    return dpi > 0 ? static_cast<int>(dpi) : kDesignDpi;
}

// MulDiv rounds to the nearest whole number and keeps a 64-bit product: 17 at 120 dpi is 21.25,
// giving 21.
int ScaleForDpi(int value, int dpi) { return MulDiv(value, dpi, kDesignDpi); }

void AdjustWindowRectForDpi(RECT& bounds, DWORD style, DWORD exStyle, int dpi) {
    const TDpiFunctions& system = DpiFunctions();
    // The rectangle goes in as the client area and comes out as the whole window. FALSE says that
    // the window has no menu bar.
    if (system.AdjustWindowRectExForDpi &&
        system.AdjustWindowRectExForDpi(&bounds, style, FALSE, exStyle, static_cast<UINT>(dpi)))
        return;
    AdjustWindowRectEx(&bounds, style, FALSE, exStyle);
}

void RegisterPanelClass(HINSTANCE instance) {
    WNDCLASSEXW panelClass = {};
    panelClass.cbSize = sizeof panelClass;
    panelClass.lpfnWndProc = PanelProc;
    panelClass.hInstance = instance;
    panelClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A class background may be a system colour index plus one in place of a brush handle.
    panelClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    panelClass.lpszClassName = kPanelClass;
    RegisterClassExW(&panelClass);
}

std::vector<TUniqueGdiObject> TFormLayout::MakeFonts() const {
    std::vector<TUniqueGdiObject> fonts;
    fonts.emplace_back(MakeFont(*FormFontSpec, LayoutDpi));
    for (const TPlaced& placed : Controls)
        if (placed.Spec->Font) fonts.emplace_back(MakeFont(*placed.Spec->Font, LayoutDpi));
    return fonts;
}

// Takes the fonts in the order MakeFonts put them in: the form's first, then one for each entry
// with its own. For the About table that is three fonts, and the picture, having none, gets the
// form's. The list must come from the same Controls, as the iterator is not checked against its
// end.
void TFormLayout::ApplyFonts(const std::vector<TUniqueGdiObject>& fonts, bool redraw) const {
    auto font = fonts.begin();
    const WPARAM formFont = reinterpret_cast<WPARAM>((font++)->Get());
    SendMessageW(Form, WM_SETFONT, formFont, redraw);
    for (const TPlaced& placed : Controls) {
        const WPARAM own = placed.Spec->Font ? reinterpret_cast<WPARAM>((font++)->Get()) : formFont;
        SendMessageW(placed.Window, WM_SETFONT, own, redraw);
    }
}

void TFormLayout::Create(HWND form, std::span<const TControlSpec> controls, const TFontSpec& formFont, int dpi) {
    Form = form;
    FormFontSpec = &formFont;
    LayoutDpi = dpi;
    Controls.clear();
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(form, GWLP_HINSTANCE));
    for (const TControlSpec& entry : controls) {
        TKindStyle kind = StyleOf(entry.Kind);
        // Control searches only what has been placed so far, so a parent must stand before its
        // children in the table.
        HWND parent = entry.ParentId ? Control(entry.ParentId) : form;
        HWND control = CreateWindowExW(kind.ExStyle, kind.ClassName, entry.Caption ? entry.Caption : L"",
                                       WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | kind.Style,
                                       ScaleForDpi(entry.Left, dpi), ScaleForDpi(entry.Top, dpi),
                                       ScaleForDpi(entry.Width, dpi), ScaleForDpi(entry.Height, dpi), parent,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(entry.Id)), instance, nullptr);
        if (control && entry.Kind == TControlKind::Memo) HandTabOn(control);
        // Recorded even if creation failed, with a null window, so that the entries still match
        // the fonts.
        Controls.push_back({&entry, control});
    }
    Fonts = MakeFonts();
    ApplyFonts(Fonts, false);
}

void TFormLayout::Rescale(int dpi) {
    if (!Form || dpi <= 0 || dpi == LayoutDpi) return;
    // Set before the fonts are made, because MakeFonts reads its scale from here.
    LayoutDpi = dpi;
    // The old fonts go only once no control uses them any more.
    std::vector<TUniqueGdiObject> fonts = MakeFonts();
    ApplyFonts(fonts, false);
    Fonts.swap(fonts);
    for (const TPlaced& placed : Controls) {
        const TControlSpec& entry = *placed.Spec;
        // Worked out from the table and not from the present size, so rounding does not build up
        // over repeated moves between monitors. Drawing is held back here and done once for the
        // whole form below.
        SetWindowPos(placed.Window, nullptr, ScaleForDpi(entry.Left, dpi), ScaleForDpi(entry.Top, dpi),
                     ScaleForDpi(entry.Width, dpi), ScaleForDpi(entry.Height, dpi),
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
    RedrawWindow(Form, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

// Gives the first entry with this id, or null if the table has none or its window could not be
// created.
HWND TFormLayout::Control(int id) const {
    for (const TPlaced& placed : Controls)
        if (placed.Spec->Id == id) return placed.Window;
    return nullptr;
}

}  // namespace purgex
