// Purgex: removes the program that its built-in recipe describes.
#include <windows.h>
#include <commctrl.h>

#include "app/About.h"
#include "common/Application.h"
#include "common/DllSearch.h"
#include "common/SystemFunctions.h"
#include "app/RemoveApp.h"

namespace purgex {
TfRemoveApp* fRemoveApp = nullptr;

namespace {

// The common controls library is not one of the system's known libraries, which
// the loader always takes from the system folder: as an import it would be
// looked for in the program's folder first, with every library it imports in
// turn, before the entry could limit the search. Loaded here, after that, it is
// the version the manifest asks for, from the system's side-by-side store. It
// stays loaded for the life of the process.
void InitCommonControlsFromSystem() {
    using TInitCommonControlsEx = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    const auto initialize =
        LookUpFunction<TInitCommonControlsEx>(LoadLibraryW(L"comctl32.dll"), "InitCommonControlsEx");
    if (!initialize) return;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
    initialize(&controls);
}

}  // namespace
}  // namespace purgex

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    using namespace purgex;
    // Before anything loads a library: the program's folder may hold planted ones.
    RestrictDllSearchToSystemFolder();
    InitCommonControlsFromSystem();

    TfRemoveApp::RegisterWindowClass(instance);
    TfRemoveApp mainWindow;
    fRemoveApp = &mainWindow;
    HWND window = mainWindow.Create(instance);
    if (!window) return 1;
    TApplication::Instance().SetMainWindow(window);
    TfrmAbout::RegisterWindowClass(instance);
    TfrmAbout aboutWindow;
    frmAbout = &aboutWindow;
    aboutWindow.CreateWhenFirstShown(instance, window);
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    int exitCode = TApplication::Instance().Run();
    frmAbout = nullptr;
    fRemoveApp = nullptr;
    return exitCode;
}
