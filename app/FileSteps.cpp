// The file and folder step.
#include "CommonUnit.h"
#include "RemoveApp.h"

namespace purgex {

void TfRemoveApp::RemoveFilesAndFolders() {
    // Every file first, so that a folder emptied by the files can go too.
    AddStatus(kStepMessageFiles);
    WalkSection(L"FILE", [](const std::wstring&, const std::wstring& value) {
        DeleteFilesByPath(ExpandFolderPlaceholders(value));
        return true;
    });
    AddStatus(kStepMessageFolders);
    WalkSection(L"PATH", [](const std::wstring&, const std::wstring& value) {
        RemoveFolder(ExpandFolderPlaceholders(value));
        return true;
    });
}

}  // namespace purgex
