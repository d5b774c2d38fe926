// The registry-key and registry-recovery steps.
#include "CommonUnit.h"
#include "RemoveApp.h"

namespace purgex {

void TfRemoveApp::RemoveRegistryKeys() {
    AddStatus(kStepMessageRegistryKeys);
    // Each section names keys below its own root key; an empty value ends only
    // the walk of its section.
    const std::pair<const wchar_t*, HKEY> sections[] = {
        {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
        {L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    };
    for (auto [section, root] : sections)
        WalkSection(section, [root](const std::wstring& keyPath, const std::wstring& subkey) {
            RemoveRegistryKey(root, keyPath, subkey);
            return true;
        });
}

void TfRemoveApp::RestoreRegistryValues() {
    AddStatus(kStepMessageRegistryRecovery);
    // A key that can be neither opened nor created, and a value that cannot be
    // written, raise: the run ends there.
    WalkSection(L"REGISTRY_RECOVERY", [](const std::wstring&, const std::wstring& value) {
        RestoreRegistryValue(value);
        return true;
    });
}

}  // namespace purgex
