// The About window: the picture, the maker's title line and home page address,
// and the hidden developer credit.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "core/CreditSequence.h"
#include "app/FormLayout.h"
#include "app/FormWindow.h"
#include "common/UniqueHandle.h"

namespace purgex {

inline constexpr wchar_t kAboutPictureResource[] = L"AboutPicture";

class TfrmAbout : public TFormWindow {
public:
    TfrmAbout();

    static void RegisterWindowClass(HINSTANCE instance);
    // Creates the window hidden, owned by `owner` (the main window), which it is
    // later shown over.
    HWND Create(HINSTANCE instance, HWND owner);
    // The same, done by the first ShowModal: the start need not wait for a
    // window that most runs never show.
    void CreateWhenFirstShown(HINSTANCE instance, HWND owner);

    // Shows the window centred over its owner, which is disabled meanwhile, and
    // returns once the window is closed (hidden) or the application quits.
    void ShowModal();
    // Takes the owner's scale, and its place over the owner when shown: the
    // owner has moved to a monitor of another scale.
    void FollowOwner();

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void WindowDestroyed() override;
    void CreateControls();
    void TakeOwnerScale();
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

    HWND Owner = nullptr;
    HINSTANCE PendingInstance = nullptr;  // set until the window is made for its first showing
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
