// Purgex: removes the program that its built-in recipe describes.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include "About.h"
#include "Application.h"
#include "RemoveApp.h"

namespace purgex {
TfRemoveApp* fRemoveApp = nullptr;
}  // namespace purgex

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    using namespace purgex;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    TfRemoveApp::RegisterWindowClass(instance);
    TfRemoveApp mainWindow;
    fRemoveApp = &mainWindow;
    HWND window = mainWindow.Create(instance);
    if (!window) return 1;
    TApplication::Instance().SetMainWindow(window);
    TfrmAbout::RegisterWindowClass(instance);
    TfrmAbout aboutWindow;
    frmAbout = &aboutWindow;
    aboutWindow.Create(instance, window);
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    int exitCode = TApplication::Instance().Run();
    frmAbout = nullptr;
    fRemoveApp = nullptr;
    CoUninitialize();
    return exitCode;
}
