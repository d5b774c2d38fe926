// The main window: the recipe preparation, the information labels, the status
// log and the removal run with its steps.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "common/Application.h"  // ApplicationTitle
#include "app/FormLayout.h"
#include "app/FormWindow.h"
#include "common/RecipeIni.h"
#include "core/RemovalRun.h"
#include "core/RunControl.h"

namespace purgex {

inline constexpr wchar_t kHomePageAddress[] = L"https://www.example.com/";

// The main window's design: its size, its controls and its font. The
// start-up benchmark's baseline makes the same window from it.
const TFormDesign& MainFormDesign();

class TfRemoveApp : public TFormWindow {
public:
    TfRemoveApp();

    static void RegisterWindowClass(HINSTANCE instance);
    // Creates the window; its creation prepares the recipe.
    HWND Create(HINSTANCE instance);

    // Appends `text` as one new last line of the status log.
    void AddStatus(std::wstring_view text);
    void ClearStatus();

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DpiChanged() override;
    void CreateControls();
    void Close();

    // Event handlers.
    void FormCreate();
    void FormClose();
    void btnStartClick();
    void btnAboutClick();
    void btnHomeClick();
    void btnCloseClick();

    void PrepareRecipe();
    void ExtractRecipe();
    void ShowRecipeInfo();

    // The removal run (RemoveAppRun.cpp). The switches, in order: processes,
    // services, browser helper objects, startup entries, uninstall entries,
    // registry keys, files and folders, folder trees, scheduled tasks,
    // shortcuts, registry recovery.
    void RunRemoval(bool processes, bool services, bool browserHelperObjects, bool startupEntries,
                    bool uninstallEntries, bool registryKeys, bool filesAndFolders, bool trees, bool tasks,
                    bool shortcuts, bool registryRecovery);

    // The removal steps, each the portable step run against the run's context:
    // this window as its host and this machine as its system.
    void KillProcesses(TStepContext& run);
    void RemoveServices(TStepContext& run);
    void RemoveBHOs(TStepContext& run);
    void RemoveStartupEntries(TStepContext& run);
    void RemoveUninstallEntries(TStepContext& run);
    void RemoveRegistryKeys(TStepContext& run);
    void RemoveFilesAndFolders(TStepContext& run);
    void RemoveTrees(TStepContext& run);
    void RemoveTasks(TStepContext& run);
    void RemoveShortcuts(TStepContext& run);
    void RestoreRegistryValues(TStepContext& run);

    HWND btnAbout = nullptr, btnHome = nullptr, btnClose = nullptr;
    HWND GroupBox1 = nullptr, Panel1 = nullptr, mmStatus = nullptr;
    HWND lblCategory = nullptr, Label1 = nullptr, btnStart = nullptr;
    HWND Label2 = nullptr, lblName = nullptr, Label3 = nullptr, Label4 = nullptr;
    std::wstring TempDir;
    // The open recipe; absent when preparing it failed.
    std::unique_ptr<TRecipeIni> RecipeIni;
    // A run is in progress: its waits let the window's handlers run, and those
    // must neither start another run nor release what the run reads.
    bool RunInProgress = false;
    // Asked to stop when the window is closed during a run.
    TRunControl RunControl;
    // The window was closed during a run: it closes once the run has returned.
    bool CloseAfterRun = false;

    friend class TWindowHost;
};


}  // namespace purgex
