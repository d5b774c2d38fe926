#include "FormLayout.h"

#include "ControlIds.h"

namespace purgex {

namespace {

struct TKindStyle {
    const wchar_t* ClassName;
    DWORD Style;
    DWORD ExStyle;
};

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
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WindowDpi(HWND window) {
    HDC dc = GetDC(window);
    int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
    if (dc) ReleaseDC(window, dc);
    return dpi > 0 ? dpi : 96;
}

int ScaleForDpi(int value, int dpi) { return MulDiv(value, dpi, 96); }

void RegisterPanelClass(HINSTANCE instance) {
    WNDCLASSEXW panelClass = {};
    panelClass.cbSize = sizeof panelClass;
    panelClass.lpfnWndProc = PanelProc;
    panelClass.hInstance = instance;
    panelClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    panelClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    panelClass.lpszClassName = kPanelClass;
    RegisterClassExW(&panelClass);
}

HFONT TFormLayout::MakeFont(const TFontSpec& fontSpec) {
    LOGFONTW font = {};
    font.lfHeight = -ScaleForDpi(fontSpec.Height, FormDpi);
    font.lfWeight = fontSpec.Bold ? FW_BOLD : FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = DEFAULT_QUALITY;
    lstrcpynW(font.lfFaceName, fontSpec.Face, LF_FACESIZE);
    Fonts.emplace_back(CreateFontIndirectW(&font));
    return static_cast<HFONT>(Fonts.back().Get());
}

void TFormLayout::Create(HWND form, std::span<const TControlSpec> controls, const TFontSpec& formFont) {
    FormDpi = WindowDpi(form);
    HFONT defaultFont = MakeFont(formFont);
    SendMessageW(form, WM_SETFONT, reinterpret_cast<WPARAM>(defaultFont), FALSE);
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(form, GWLP_HINSTANCE));
    for (const TControlSpec& entry : controls) {
        TKindStyle kind = StyleOf(entry.Kind);
        HWND parent = entry.ParentId ? Control(entry.ParentId) : form;
        HWND control = CreateWindowExW(kind.ExStyle, kind.ClassName, entry.Caption ? entry.Caption : L"",
                                       WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | kind.Style,
                                       ScaleForDpi(entry.Left, FormDpi), ScaleForDpi(entry.Top, FormDpi),
                                       ScaleForDpi(entry.Width, FormDpi), ScaleForDpi(entry.Height, FormDpi),
                                       parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(entry.Id)),
                                       instance, nullptr);
        HFONT font = entry.Font ? MakeFont(*entry.Font) : defaultFont;
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        Controls[entry.Id] = control;
    }
}

HWND TFormLayout::Control(int id) const {
    auto found = Controls.find(id);
    return found == Controls.end() ? nullptr : found->second;
}

}  // namespace purgex
