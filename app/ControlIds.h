// Window class names and control identifiers of Purgex's windows, shared with the
// tests that drive the real windows.
#pragma once

namespace purgex {

inline constexpr wchar_t kMainWindowClass[] = L"TfRemoveApp";
inline constexpr wchar_t kAboutWindowClass[] = L"TfrmAbout";
inline constexpr wchar_t kPanelClass[] = L"TPanel";
inline constexpr wchar_t kMainWindowCaption[] = L"Purgex";

enum TMainControlId : int {
    idPanel1 = 100,
    idLabel3,
    idLabel4,
    idLabel1,
    idLblCategory,
    idLabel2,
    idLblName,
    idBtnStart,
    idGroupBox1,
    idMmStatus,
    idBtnAbout,
    idBtnHome,
    idBtnClose,
};

enum TAboutControlId : int {
    idImage1 = 200,
    idAboutLabel1,
    idAboutLabel2,
};

}  // namespace purgex
