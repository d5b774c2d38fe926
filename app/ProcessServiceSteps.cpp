// The process and service steps.
#include "CommonUnit.h"
#include "RemoveApp.h"

namespace purgex {

void TfRemoveApp::KillProcesses() {
    AddStatus(kStepMessageProcesses);
    // The value is a part of an executable's name, matched as written: no folder
    // placeholder is expanded in it.
    WalkSection(L"PROCESS", [](const std::wstring&, const std::wstring& value) {
        KillProcess(value);
        return true;
    });
}

void TfRemoveApp::RemoveServices() {
    // The system's operations, as the service step calls them.
    class TSystemServices : public TServiceOperations {
    public:
        explicit TSystemServices(TfRemoveApp& form) : Form(form) {}
        std::wstring ExpandFolderPlaceholders(const std::wstring& text) override {
            return purgex::ExpandFolderPlaceholders(text);
        }
        bool StopService(const std::wstring& name) override { return purgex::StopService(name); }
        void Pause(int milliseconds) override { DelayWithMessages(nullptr, milliseconds); }
        bool DeleteService(const std::wstring& name) override { return purgex::DeleteService(name); }
        void AddStatus(std::wstring_view line) override { Form.AddStatus(line); }

    private:
        TfRemoveApp& Form;
    };

    AddStatus(kStepMessageServices);
    TSystemServices services(*this);
    WalkSection(L"SERVICE", [&services](const std::wstring&, const std::wstring& value) {
        return RemoveServiceEntry(value, services);
    });
}

}  // namespace purgex
