// The About window: the picture, the maker's title line and home page address,
// and the hidden developer credit.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "CreditSequence.h"
#include "FormLayout.h"
#include "FormWindow.h"
#include "UniqueHandle.h"

namespace purgex {

inline constexpr wchar_t kAboutPictureResource[] = L"AboutPicture";

class TfrmAbout {
public:
    TfrmAbout() = default;
    TfrmAbout(const TfrmAbout&) = delete;
    TfrmAbout& operator=(const TfrmAbout&) = delete;

    static void RegisterWindowClass(HINSTANCE instance);
    // Creates the window hidden, owned by `owner` (the main window), which it is
    // later shown over.
    HWND Create(HINSTANCE instance, HWND owner);
    HWND Handle() const { return Window; }

    // Shows the window centred over its owner, which is disabled meanwhile, and
    // returns once the window is closed (hidden) or the application quits.
    void ShowModal();

private:
    template <typename TForm>
    friend LRESULT CALLBACK FormWindowProc(HWND, UINT, WPARAM, LPARAM);
    void WindowDestroyed();
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void CreateControls();
    void PlaceOverOwner();
    void DrawPicture(const DRAWITEMSTRUCT& item) const;
    // Key preview: sees every key-down meant for this window or one of its
    // controls before it is dispatched, and lets it go on unchanged.
    bool PreviewKey(const MSG& message);
    // Ends the modal showing; the window is hidden, never destroyed.
    void Close();

    // Event handlers.
    void FormCreate();
    void FormKeyDown(std::uint16_t key, TShiftState shift);
    void Label1Click();
    void Image1Click();

    HWND Window = nullptr;
    HWND Owner = nullptr;
    TFormLayout Layout;
    HWND Image1 = nullptr, Label1 = nullptr, Label2 = nullptr;
    std::wstring CreditSequence;
    int CreditPos = 1;  // 1-based position in CreditSequence of the letter expected next
    TUniqueGdiObject Picture;
    bool ShowingModal = false;
    bool ModalEnded = false;
};

// The one About window, created at start-up right after the main window.
extern TfrmAbout* frmAbout;

}  // namespace purgex
