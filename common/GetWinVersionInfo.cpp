#include "common/GetWinVersionInfo.h"

#include <windows.h>

namespace purgex {

bool IsWindowsVistaOrLater() {
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof version;
    // A failed call leaves the major version zero, which reads as an older system.
    GetVersionExW(&version);
    return version.dwMajorVersion > 5;
}

}  // namespace purgex
