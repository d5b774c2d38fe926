// The Windows version test that decides whether the tools are started elevated.
#pragma once

namespace purgex {

// True on Windows Vista and later (major version 6 or more). Asked afresh on
// every call; false when the system does not report its version.
bool IsWindowsVistaOrLater();

}  // namespace purgex
