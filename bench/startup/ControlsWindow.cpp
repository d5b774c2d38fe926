// The second reference for the start-up benchmark: Purgex's own main window,
// the same design, controls, font, icon and manifest, made through the same
// form code with the common controls loaded the same way, and nothing else: no
// recipe, no About window, no COM. What Purgex takes beyond this is the work of
// its start that is not making and painting its window.
#include <windows.h>
#include <commctrl.h>

#include "app/FormWindow.h"
#include "app/RemoveApp.h"
#include "common/Application.h"
#include "common/DllSearch.h"
#include "common/SystemFunctions.h"

namespace purgex {
namespace {

class TfControlsWindow : public TFormWindow {
public:
    TfControlsWindow() : TFormWindow(MainFormDesign()) {}
    static void RegisterWindowClass(HINSTANCE instance) {
        RegisterFormClass(instance, {MainFormDesign().ClassName, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), 1});
        RegisterPanelClass(instance);
    }
    HWND Create(HINSTANCE instance) { return CreateForm(instance, nullptr); }

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_DESTROY) {
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcW(Handle(), message, wParam, lParam);
    }
};

}  // namespace
}  // namespace purgex

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    using namespace purgex;
    RestrictDllSearchToSystemFolder();
    using TInitCommonControlsEx = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    if (const auto initialize =
            LookUpFunction<TInitCommonControlsEx>(LoadLibraryW(L"comctl32.dll"), "InitCommonControlsEx")) {
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
        initialize(&controls);
    }
    TfControlsWindow::RegisterWindowClass(instance);
    TfControlsWindow window;
    HWND handle = window.Create(instance);
    if (!handle) return 1;
    TApplication::Instance().SetMainWindow(handle);
    ShowWindow(handle, showCommand);
    UpdateWindow(handle);
    return TApplication::Instance().Run();
}
