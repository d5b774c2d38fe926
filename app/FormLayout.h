// A window's layout as data: one table of controls, created and scaled from
// 96 dpi to the monitor's by one function, and laid out again when the window
// moves to a monitor of another scale.
#pragma once

#include <windows.h>

#include <span>
#include <vector>

#include "common/UniqueHandle.h"

namespace purgex {

enum class TControlKind {
    Panel,       // raised frame holding labels
    Label,       // fixed size, left-aligned, cut off at its right edge
    RightLabel,  // fixed size, right-aligned
    CentredLabel,
    Button,
    GroupBox,
    Memo,        // multi-line, editable, wrapping, no scroll bars; Tab moves on
    Picture,     // drawn by its window (WM_DRAWITEM), a bitmap stretched to the control
};

struct TFontSpec {
    const wchar_t* Face;
    int Height;  // character height in pixels at 96 dpi
    bool Bold;
};

struct TControlSpec {
    TControlKind Kind;
    int Id;
    int ParentId;  // 0: the window itself
    int Left, Top, Width, Height;
    const wchar_t* Caption;
    const TFontSpec* Font = nullptr;  // nullptr: the window's font
};

inline constexpr int kDesignDpi = 96;

// The dots per inch that `window` is shown at: its monitor's where the system
// knows per-monitor scales (Windows 10 1607 and later), the system's
// otherwise; with no window, the system's. 96 where nothing can say.
int WindowDpi(HWND window);
int ScaleForDpi(int value, int dpi);
// AdjustWindowRectEx at `dpi`, where the system can size frames for a given
// scale; at the system's otherwise.
void AdjustWindowRectForDpi(RECT& bounds, DWORD style, DWORD exStyle, int dpi);

// Creates the fonts of a form and every control of its table, in table order,
// which is also the tab order of those that take the focus.
class TFormLayout {
public:
    // `controls` and `formFont` must outlive the layout (tables of constants).
    void Create(HWND form, std::span<const TControlSpec> controls, const TFontSpec& formFont, int dpi);
    // Fonts and every control anew at `dpi`; the form itself is left where it is.
    void Rescale(int dpi);
    HWND Control(int id) const;
    int Dpi() const { return LayoutDpi; }

private:
    struct TPlaced {
        const TControlSpec* Spec;
        HWND Window;
    };
    // The form's font first, then one for every control with its own, in table order.
    std::vector<TUniqueGdiObject> MakeFonts() const;
    void ApplyFonts(const std::vector<TUniqueGdiObject>& fonts, bool redraw) const;

    HWND Form = nullptr;
    const TFontSpec* FormFontSpec = nullptr;
    int LayoutDpi = kDesignDpi;
    std::vector<TPlaced> Controls;
    std::vector<TUniqueGdiObject> Fonts;
};

// Registers the raised panel class once.
void RegisterPanelClass(HINSTANCE instance);

}  // namespace purgex
