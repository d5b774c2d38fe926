// The removal run: the Start button, the driver and the section walk.
#include "PurgexError.h"
#include "RemoveApp.h"

namespace purgex {

void TfRemoveApp::btnStartClick() {}

void TfRemoveApp::WalkSection(std::wstring_view section, const TEntryAction& action) {
    if (!RecipeIni) throw TPurgexError(L"No removal recipe is open");
    TEntryList list;
    RecipeIni->ReadSectionValues(section, list);
    WalkEntries(list, action);
}

}  // namespace purgex
