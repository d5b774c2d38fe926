// The removal run: the Start button, the driver and the section walk.
#include "Application.h"
#include "PurgexError.h"
#include "RemoveApp.h"
#include "UniqueHandle.h"

namespace purgex {

void TfRemoveApp::btnStartClick() { RunRemoval(true, false, true, true, true, true, true, true); }

void TfRemoveApp::RunRemoval(bool processes, bool services, bool browserHelperObjects, bool startupEntries,
                             bool uninstallEntries, bool registryKeys, bool filesAndFolders,
                             bool registryRecovery) {
    // A press of Start during one of the run's waits: the run in progress goes on.
    if (RunInProgress) return;

    // The window's side of the run: its log, its steps, and the close.
    class TWindowHost : public TRemovalHost {
    public:
        explicit TWindowHost(TfRemoveApp& form) : Form(form) {}
        void ClearStatus() override { Form.ClearStatus(); }
        void AddStatus(std::wstring_view line) override { Form.AddStatus(line); }
        bool Stopping() const override { return TApplication::Instance().Terminated(); }
        void RunStep(TRemovalStep step) override {
            switch (step) {
            case TRemovalStep::Processes: Form.KillProcesses(); break;
            case TRemovalStep::Services: Form.RemoveServices(); break;
            case TRemovalStep::BrowserHelperObjects: Form.RemoveBHOs(); break;
            case TRemovalStep::StartupEntries: Form.RemoveStartupEntries(); break;
            case TRemovalStep::UninstallEntries: Form.RemoveUninstallEntries(); break;
            case TRemovalStep::RegistryKeys: Form.RemoveRegistryKeys(); break;
            case TRemovalStep::FilesAndFolders: Form.RemoveFilesAndFolders(); break;
            case TRemovalStep::RegistryRecovery: Form.RestoreRegistryValues(); break;
            }
        }

    private:
        TfRemoveApp& Form;
    };

    {
        RunInProgress = true;
        TScopeExit runEnded([this] { RunInProgress = false; });
        TWindowHost host(*this);
        RunRemovalSteps(host, {processes, services, browserHelperObjects, startupEntries, uninstallEntries,
                               registryKeys, filesAndFolders, registryRecovery});
    }
    if (CloseAfterRun) Close();
}

void TfRemoveApp::WalkSection(std::wstring_view section, const TEntryAction& action) {
    if (!RecipeIni) throw TPurgexError(L"No removal recipe is open");
    TEntryList list;
    RecipeIni->ReadSectionValues(section, list);
    // Once the program is closing, no further entry is started either.
    WalkEntries(list, [&action](const std::wstring& name, const std::wstring& value) {
        return !TApplication::Instance().Terminated() && action(name, value);
    });
}

}  // namespace purgex
