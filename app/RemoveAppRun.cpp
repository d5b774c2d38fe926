// The main window's side of the removal run: the Start button, the window as
// the run's host, and the steps as the window's operations.
#include "common/Application.h"
#include "core/PurgexError.h"
#include "app/RemoveApp.h"
#include "common/UniqueHandle.h"
#include "common/WindowsSystem.h"

namespace purgex {

namespace {

constexpr DWORD kProcessEndWaitMs = 2000;

}  // namespace

// The window's log, its recipe, its close, and the box for a library that
// cannot be unregistered. The traces are the console's: the window keeps its
// fixed lines.
class TWindowHost : public TRemovalHost {
public:
    explicit TWindowHost(TfRemoveApp& form) : Form(form) {}
    void ClearStatus() override { Form.ClearStatus(); }
    void AddStatus(std::wstring_view line) override { Form.AddStatus(line); }
    bool Stopping() const override {
        return Form.RunControl.StopRequested() || TApplication::Instance().Terminated();
    }
    void ReadSection(std::wstring_view section, TEntryList& list) override {
        if (!Form.RecipeIni) throw TPurgexError(L"No removal recipe is open");
        Form.RecipeIni->ReadSectionValues(section, list);
    }
    void ReportComServerFailure(const std::wstring& dllPath) override {
        const std::wstring text = L"Unable to register " + dllPath;
        MessageBoxW(TApplication::Instance().MainWindow(), text.c_str(), ApplicationTitle().c_str(), MB_OK);
    }
    void ReportTrace(const TTrace&) override {}
    // The window's log shows each step's message as the table gives it, which is
    // what the host does by itself; the steps are the form's.
    void RunStep(TRemovalStep step, TStepContext& run) override {
        switch (step) {
        case TRemovalStep::Processes: Form.KillProcesses(run); break;
        case TRemovalStep::Services: Form.RemoveServices(run); break;
        case TRemovalStep::BrowserHelperObjects: Form.RemoveBHOs(run); break;
        case TRemovalStep::StartupEntries: Form.RemoveStartupEntries(run); break;
        case TRemovalStep::UninstallEntries: Form.RemoveUninstallEntries(run); break;
        case TRemovalStep::RegistryKeys: Form.RemoveRegistryKeys(run); break;
        case TRemovalStep::FilesAndFolders: Form.RemoveFilesAndFolders(run); break;
        case TRemovalStep::Trees: Form.RemoveTrees(run); break;
        case TRemovalStep::Tasks: Form.RemoveTasks(run); break;
        case TRemovalStep::Shortcuts: Form.RemoveShortcuts(run); break;
        case TRemovalStep::RegistryRecovery: Form.RestoreRegistryValues(run); break;
        }
    }

private:
    TfRemoveApp& Form;
};

void TfRemoveApp::btnStartClick() { RunRemoval(true, false, true, true, true, true, true, true, true, true, true); }

void TfRemoveApp::RunRemoval(bool processes, bool services, bool browserHelperObjects, bool startupEntries,
                             bool uninstallEntries, bool registryKeys, bool filesAndFolders, bool trees,
                             bool tasks, bool shortcuts, bool registryRecovery) {
    // A press of Start during one of the run's waits: the run in progress goes on.
    if (RunInProgress) return;
    {
        RunInProgress = true;
        TScopeExit runEnded([this] { RunInProgress = false; });
        TApplication& application = TApplication::Instance();
        TWindowHost host(*this);
        TWindowsSystemOptions options;
        options.Wait = {&application, &RunControl, application.MainWindow()};
        // An ended process is waited for, so that the process step's next look
        // does not find it still leaving and the file step finds its program free.
        options.ProcessEndWaitMs = kProcessEndWaitMs;
        TWindowsSystem system(options);
        TStepContext context{host, system};
        RunRemovalSteps(context, {processes, services, browserHelperObjects, startupEntries, uninstallEntries,
                                  registryKeys, filesAndFolders, trees, tasks, shortcuts, registryRecovery});
    }
    if (CloseAfterRun) Close();
}

void TfRemoveApp::KillProcesses(TStepContext& run) { purgex::KillProcesses(run); }
void TfRemoveApp::RemoveServices(TStepContext& run) { purgex::RemoveServices(run); }
void TfRemoveApp::RemoveBHOs(TStepContext& run) { purgex::RemoveBHOs(run); }
void TfRemoveApp::RemoveStartupEntries(TStepContext& run) { purgex::RemoveStartupEntries(run); }
void TfRemoveApp::RemoveUninstallEntries(TStepContext& run) { purgex::RemoveUninstallEntries(run); }
void TfRemoveApp::RemoveRegistryKeys(TStepContext& run) { purgex::RemoveRegistryKeys(run); }
void TfRemoveApp::RemoveFilesAndFolders(TStepContext& run) { purgex::RemoveFilesAndFolders(run); }
void TfRemoveApp::RemoveTrees(TStepContext& run) { purgex::RemoveTrees(run); }
void TfRemoveApp::RemoveTasks(TStepContext& run) { purgex::RemoveTasks(run); }
void TfRemoveApp::RemoveShortcuts(TStepContext& run) { purgex::RemoveShortcuts(run); }
void TfRemoveApp::RestoreRegistryValues(TStepContext& run) { purgex::RestoreRegistryValues(run); }

}  // namespace purgex
