#include "app/RemoveApp.h"



#include <iterator>

#include "app/About.h"
#include "common/Application.h"
#include "common/CommonUnit.h"
#include "app/ControlIds.h"
#include "common/ShellLibraries.h"
#include "core/PurgexError.h"

namespace purgex {

namespace {

constexpr TFontSpec kMainFont = {L"Tahoma", 12, false};

// Positions at 96 dpi, relative to the client area of the control that holds
// them. The order is the tab order: btnAbout, btnHome, btnClose, mmStatus, btnStart.
constexpr TControlSpec kMainControls[] = {
    {TControlKind::Button, idBtnAbout, 0, 232, 368, 75, 25, L"About"},
    {TControlKind::Button, idBtnHome, 0, 312, 368, 75, 25, L"홈페이지"},
    {TControlKind::Button, idBtnClose, 0, 392, 368, 75, 25, L"종료"},
    {TControlKind::GroupBox, idGroupBox1, 0, 16, 128, 457, 233, L"진행상황"},
    {TControlKind::Memo, idMmStatus, idGroupBox1, 16, 24, 409, 185, L""},
    {TControlKind::Button, idBtnStart, 0, 392, 96, 75, 25, L"시작"},
    {TControlKind::Panel, idPanel1, 0, 16, 16, 457, 73, L""},
    {TControlKind::RightLabel, idLabel3, idPanel1, 16, 10, 60, 14, L"프로그램 : "},
    {TControlKind::Label, idLabel4, idPanel1, 80, 10, 361, 14, L"악성코드, 애드웨어 제거"},
    {TControlKind::RightLabel, idLabel1, idPanel1, 16, 30, 60, 14, L"분 류 : "},
    {TControlKind::Label, idLblCategory, idPanel1, 80, 30, 361, 14, L"검색도우미, 애드웨어 "},
    {TControlKind::RightLabel, idLabel2, idPanel1, 16, 50, 60, 14, L"프로그램 : "},
    {TControlKind::Label, idLblName, idPanel1, 80, 50, 361, 14, L"(프로그램 이름)"},
};

// At 392, 134 as designed, not centred; an outer size of 507 x 448 with the
// resizable border and the minimise and maximise buttons.
constexpr TFormDesign kMainDesign = {
    kMainWindowClass, kMainWindowCaption, WS_OVERLAPPEDWINDOW, 0, 392, 134, 507, 448, false, kMainControls,
    &kMainFont, true,
};

constexpr int kIconId = 1;

}  // namespace

const TFormDesign& MainFormDesign() { return kMainDesign; }

TfRemoveApp::TfRemoveApp() : TFormWindow(kMainDesign) {}

void TfRemoveApp::RegisterWindowClass(HINSTANCE instance) {
    RegisterFormClass(instance, {kMainWindowClass, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), kIconId});
    RegisterPanelClass(instance);
}

HWND TfRemoveApp::Create(HINSTANCE instance) { return CreateForm(instance, nullptr); }

LRESULT TfRemoveApp::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        CreateControls();
        try {
            FormCreate();
        } catch (const TPurgexError& error) {
            // The window is created all the same and the program carries on.
            ShowErrorBox(nullptr, error.Message());
        }
        return 0;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            switch (LOWORD(wParam)) {
            case idBtnStart: btnStartClick(); return 0;
            case idBtnAbout: btnAboutClick(); return 0;
            case idBtnHome: btnHomeClick(); return 0;
            case idBtnClose: btnCloseClick(); return 0;
            }
        }
        break;
    case WM_CLOSE:
        Close();
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(Window, message, wParam, lParam);
}

void TfRemoveApp::CreateControls() {
    btnAbout = Layout.Control(idBtnAbout);
    btnHome = Layout.Control(idBtnHome);
    btnClose = Layout.Control(idBtnClose);
    GroupBox1 = Layout.Control(idGroupBox1);
    Panel1 = Layout.Control(idPanel1);
    mmStatus = Layout.Control(idMmStatus);
    lblCategory = Layout.Control(idLblCategory);
    Label1 = Layout.Control(idLabel1);
    btnStart = Layout.Control(idBtnStart);
    Label2 = Layout.Control(idLabel2);
    lblName = Layout.Control(idLblName);
    Label3 = Layout.Control(idLabel3);
    Label4 = Layout.Control(idLabel4);
    SendMessageW(mmStatus, EM_SETLIMITTEXT, 0, 0);
}

void TfRemoveApp::DpiChanged() {
    if (frmAbout) frmAbout->FollowOwner();
}

void TfRemoveApp::Close() {
    if (RunInProgress) {
        // Closed during one of the run's waits: the waits end, no further step
        // starts, and the window goes when the run has returned (RunRemoval),
        // so the recipe is not released under the run that reads it.
        CloseAfterRun = true;
        RunControl.RequestStop();
        return;
    }
    FormClose();
    DestroyWindow(Window);
}

void TfRemoveApp::FormCreate() { PrepareRecipe(); }

void TfRemoveApp::PrepareRecipe() {
    TempDir = ExpandFolderPlaceholders(L"%TEMP%") + L"\\";
    ExtractRecipe();
    ShowRecipeInfo();
}

void TfRemoveApp::ExtractRecipe() {
    RecipeIni = std::make_unique<TRecipeIni>(
        OpenRecipe(LoadRecipeResource(GetModuleHandleW(nullptr)), TempDir + kWorkingCopyName));
}

void TfRemoveApp::ShowRecipeInfo() {
    TEntryList list;
    RecipeIni->ReadSectionValues(L"APPTYPE", list);
    SetWindowTextW(lblCategory, list.Values(L"category").c_str());
    SetWindowTextW(lblName, list.Values(L"title").c_str());
}

void TfRemoveApp::FormClose() {
    // The recipe is released before its file is deleted; the held file goes with
    // its handle, and whatever may stand under its name afterwards goes too.
    RecipeIni.reset();
    std::wstring workingCopy = TempDir + kWorkingCopyName;
    if (!TempDir.empty() && GetFileAttributesW(workingCopy.c_str()) != INVALID_FILE_ATTRIBUTES)
        DeleteFileW(workingCopy.c_str());
}

void TfRemoveApp::AddStatus(std::wstring_view text) {
    int length = GetWindowTextLengthW(mmStatus);
    std::wstring line;
    if (length > 0) {
        std::wstring current(static_cast<size_t>(length) + 1, L'\0');
        GetWindowTextW(mmStatus, current.data(), length + 1);
        current.resize(static_cast<size_t>(length));
        if (current.size() < 2 || current.compare(current.size() - 2, 2, L"\r\n") != 0) line = L"\r\n";
    }
    line.append(text);
    line.append(L"\r\n");
    SendMessageW(mmStatus, EM_SETSEL, static_cast<WPARAM>(length), static_cast<LPARAM>(length));
    SendMessageW(mmStatus, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
}

void TfRemoveApp::ClearStatus() { SetWindowTextW(mmStatus, L""); }

void TfRemoveApp::btnAboutClick() {
    if (frmAbout) frmAbout->ShowModal();
}

void TfRemoveApp::btnHomeClick() {
    ShellOpen(nullptr, kHomePageAddress);
}

void TfRemoveApp::btnCloseClick() { Close(); }

}  // namespace purgex
