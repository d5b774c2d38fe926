// Shortcuts (.lnk), read through the shell's own shortcut interface, never by
// parsing the file.
#pragma once

#include <string>

#include "core/RemovalSystem.h"

namespace purgex {

// What the shortcut `path` starts: its target's path with the environment
// variables it was written with expanded. Failure when it cannot be read as a
// shortcut or has no file as its target.
TShortcutTarget ReadShortcutFile(const std::wstring& path);

}  // namespace purgex
