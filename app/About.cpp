// The About window.
#include "app/About.h"



#include <algorithm>
#include <utility>

#include "app/AboutPicture.h"
#include "common/Application.h"
#include "app/ControlIds.h"
#include "common/ShellLibraries.h"
#include "core/PurgexError.h"
#include "app/RemoveApp.h"

namespace purgex {

TfrmAbout* frmAbout = nullptr;

namespace {

// Used by nothing visible: both labels carry their own fonts.
constexpr TFontSpec kAboutFont = {L"MS Sans Serif", 11, false};
constexpr TFontSpec kAddressFont = {L"Arial", 13, false};
constexpr TFontSpec kTitleFont = {L"Verdana", 12, true};

constexpr wchar_t kAboutCaption[] = L"About";
constexpr wchar_t kTitleLine[] = L"Tarnwell Tarnkit";

// Positions at 96 dpi, relative to the client area.
constexpr TControlSpec kAboutControls[] = {
    {TControlKind::Picture, idImage1, 0, 24, 32, 180, 130, L""},
    {TControlKind::CentredLabel, idAboutLabel1, 0, 24, 168, 177, 16, kHomePageAddress, &kAddressFont},
    {TControlKind::CentredLabel, idAboutLabel2, 0, 16, 8, 193, 17, kTitleLine, &kTitleFont},
};

// A dialog border: fixed size, a title bar with the close button only; a
// client area of 225 x 196, placed over the owner when shown.
constexpr TFormDesign kAboutDesign = {
    kAboutWindowClass, kAboutCaption, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS,
    WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE, 0, 0, 225, 196, true, kAboutControls, &kAboutFont, false,
};

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGreen = RGB(0, 128, 0);

TShiftState HeldModifiers() {
    // The state as of the key-down being handled, not as the keyboard is now.
    return {GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_MENU) < 0};
}

}  // namespace

TfrmAbout::TfrmAbout() : TFormWindow(kAboutDesign) {}

void TfrmAbout::RegisterWindowClass(HINSTANCE instance) {
    RegisterFormClass(instance, {kAboutWindowClass, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)), 0});
}

HWND TfrmAbout::Create(HINSTANCE instance, HWND owner) {
    Owner = owner;
    return CreateForm(instance, owner);
}

void TfrmAbout::WindowDestroyed() {
    // A window destroyed while shown (its owner went) ends the showing.
    ModalEnded = true;
}

LRESULT TfrmAbout::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        CreateControls();
        FormCreate();
        return 0;
    case WM_COMMAND:
        if (HIWORD(wParam) == STN_CLICKED) {
            switch (LOWORD(wParam)) {
            case idImage1: Image1Click(); return 0;
            case idAboutLabel1: Label1Click(); return 0;
            }
        }
        break;
    case WM_DRAWITEM:
        if (wParam == idImage1) {
            DrawPicture(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        }
        break;
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        if (reinterpret_cast<HWND>(lParam) == Label1) {
            // The address is drawn straight onto the window's white.
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            SetBkMode(dc, TRANSPARENT);
            return reinterpret_cast<LRESULT>(GetStockObject(HOLLOW_BRUSH));
        }
        SetTextColor(dc, reinterpret_cast<HWND>(lParam) == Label2 ? kGreen : GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, kWhite);
        return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    }
    case WM_SETCURSOR:
        if (reinterpret_cast<HWND>(wParam) == Label1 && LOWORD(lParam) == HTCLIENT) {
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        }
        break;
    case WM_CLOSE:
        Close();
        return 0;
    }
    return DefWindowProcW(Window, message, wParam, lParam);
}

void TfrmAbout::CreateControls() {
    Image1 = Layout.Control(idImage1);
    Label1 = Layout.Control(idAboutLabel1);
    Label2 = Layout.Control(idAboutLabel2);
    // A dialog's system menu: moving and closing only.
    if (HMENU menu = GetSystemMenu(Window, FALSE)) {
        for (UINT command : {SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE}) DeleteMenu(menu, command, MF_BYCOMMAND);
    }
    AddMessageFilter([this](MSG& message) { return PreviewKey(message); });
}

void TfrmAbout::DrawPicture(const DRAWITEMSTRUCT& item) const {
    const RECT& area = item.rcItem;
    FillRect(item.hDC, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    BITMAP bitmap = {};
    if (!Picture || !GetObjectW(Picture.Get(), sizeof bitmap, &bitmap)) return;
    HDC source = CreateCompatibleDC(item.hDC);
    if (!source) return;
    TScopeExit deleteSource([source] { DeleteDC(source); });
    HGDIOBJ previous = SelectObject(source, Picture.Get());
    TScopeExit restore([source, previous] { SelectObject(source, previous); });
    // Stretched to fill the control, aspect ratio not kept; averaged rather than
    // sampled, so the shrunk badge keeps smooth edges.
    SetStretchBltMode(item.hDC, HALFTONE);
    SetBrushOrgEx(item.hDC, 0, 0, nullptr);
    StretchBlt(item.hDC, area.left, area.top, area.right - area.left, area.bottom - area.top, source, 0, 0,
               bitmap.bmWidth, bitmap.bmHeight, SRCCOPY);
}

void TfrmAbout::TakeOwnerScale() {
    // Shown over its owner, it is seen on the owner's monitor.
    const TFormWindow* owner = TFormWindow::FromHandle(Owner);
    const int dpi = owner ? owner->Dpi() : WindowDpi(Owner);
    if (Window && dpi != Dpi()) RescaleForDpi(dpi, nullptr);
}

void TfrmAbout::FollowOwner() {
    TakeOwnerScale();
    if (Window && IsWindowVisible(Window)) PlaceOverOwner();
}

void TfrmAbout::PlaceOverOwner() {
    RECT owner, own;
    if (!Owner || !GetWindowRect(Owner, &owner) || !GetWindowRect(Window, &own)) return;
    const int width = own.right - own.left, height = own.bottom - own.top;
    int left = owner.left + (owner.right - owner.left - width) / 2;
    int top = owner.top + (owner.bottom - owner.top - height) / 2;
    // Kept on the owner's monitor, so that it can be seen and moved.
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromWindow(Owner, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const RECT& work = monitor.rcWork;
        left = std::max<int>(work.left, std::min<int>(left, work.right - width));
        top = std::max<int>(work.top, std::min<int>(top, work.bottom - height));
    }
    SetWindowPos(Window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TfrmAbout::CreateWhenFirstShown(HINSTANCE instance, HWND owner) {
    PendingInstance = instance;
    Owner = owner;
}

void TfrmAbout::ShowModal() {
    if (!Window && PendingInstance) {
        const HINSTANCE instance = std::exchange(PendingInstance, nullptr);
        Create(instance, Owner);
    }
    if (!Window || ShowingModal || IsWindowVisible(Window)) return;
    TApplication& application = TApplication::Instance();
    // Decoded when first shown rather than at start-up, which need not wait for it.
    if (!Picture)
        Picture.Reset(LoadAboutPicture(reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(Window, GWLP_HINSTANCE))));
    ShowingModal = true;
    ModalEnded = false;
    TakeOwnerScale();
    PlaceOverOwner();
    if (Owner) EnableWindow(Owner, FALSE);
    ShowWindow(Window, SW_SHOW);
    SetForegroundWindow(Window);
    while (!ModalEnded && application.HandleMessage()) {
    }
    // The owner takes the activation back before this window goes.
    if (Owner && IsWindow(Owner)) {
        EnableWindow(Owner, TRUE);
        SetActiveWindow(Owner);
    }
    if (Window) ShowWindow(Window, SW_HIDE);
    ShowingModal = false;
}

void TfrmAbout::Close() {
    if (ShowingModal)
        ModalEnded = true;
    else
        ShowWindow(Window, SW_HIDE);
}

bool TfrmAbout::PreviewKey(const MSG& message) {
    if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
    if (!Window || (message.hwnd != Window && !IsChild(Window, message.hwnd))) return false;
    FormKeyDown(static_cast<std::uint16_t>(message.wParam), HeldModifiers());
    return false;
}

void TfrmAbout::FormCreate() {
    CreditPos = 1;
    CreditSequence = kCreditSequence;
}

void TfrmAbout::FormKeyDown(std::uint16_t key, TShiftState shift) {
    TCreditStep step = CreditKeyDown(CreditSequence, CreditPos, key, shift);
    if (step.ShowCredit) MessageBoxW(Window, kCreditMessage, ApplicationTitle().c_str(), MB_OK);
    CreditPos = step.NextPos;
}

void TfrmAbout::Label1Click() {
    ShellOpen(nullptr, kHomePageAddress);
}

void TfrmAbout::Image1Click() { Close(); }

}  // namespace purgex
