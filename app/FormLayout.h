// A window's layout as data: one table of controls, created and scaled from
// 96 dpi to the monitor's by one function.
#pragma once

#include <windows.h>

#include <map>
#include <span>
#include <vector>

#include "UniqueHandle.h"

namespace purgex {

enum class TControlKind {
    Panel,       // raised frame holding labels
    Label,       // fixed size, left-aligned, cut off at its right edge
    RightLabel,  // fixed size, right-aligned
    CentredLabel,
    Button,
    GroupBox,
    Memo,        // multi-line, editable, wrapping, no scroll bars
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

// The monitor's dots per inch for `window` (96 where the system cannot say).
int WindowDpi(HWND window);
int ScaleForDpi(int value, int dpi);

// Creates the fonts of a form and every control of its table, in table order,
// which is also the tab order of those that take the focus.
class TFormLayout {
public:
    void Create(HWND form, std::span<const TControlSpec> controls, const TFontSpec& formFont);
    HWND Control(int id) const;
    int Dpi() const { return FormDpi; }
    HFONT FormFont() const { return static_cast<HFONT>(Fonts.empty() ? nullptr : Fonts.front().Get()); }

private:
    HFONT MakeFont(const TFontSpec& font);

    int FormDpi = 96;
    std::vector<TUniqueGdiObject> Fonts;
    std::map<int, HWND> Controls;
};

// Registers the raised panel class once.
void RegisterPanelClass(HINSTANCE instance);

}  // namespace purgex
