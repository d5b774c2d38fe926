// The component, startup-entry and uninstall-entry steps.
#include "CommonUnit.h"
#include "RemoveApp.h"

namespace purgex {

void TfRemoveApp::RemoveBHOs() {
    AddStatus(kStepMessageBrowserHelperObjects);
    // Each library takes its own registration away, one after the other: the
    // next tool starts only when the one before has ended.
    WalkSection(L"BHO", [](const std::wstring&, const std::wstring& value) {
        RegisterServerDll(ExpandFolderPlaceholders(value), false);
        return true;
    });
}

void TfRemoveApp::RemoveStartupEntries() {
    AddStatus(kStepMessageStartupEntries);
    // The entry's name is the Run value's name; its value only marks the end.
    WalkSection(L"STARTRUN", [](const std::wstring& name, const std::wstring&) {
        RemoveRunEntry(name);
        return true;
    });
}

void TfRemoveApp::RemoveUninstallEntries() {
    AddStatus(kStepMessageUninstallEntries);
    // The subkey's name as written: program-list names hold no folders.
    WalkSection(L"UNINSTALL", [](const std::wstring&, const std::wstring& value) {
        RemoveUninstallEntry(value);
        return true;
    });
}

}  // namespace purgex
