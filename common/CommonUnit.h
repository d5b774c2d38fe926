// The system operations that the removal steps call. They take texts and
// report by their result; none shows a message unless it says so.
#pragma once

#include <string>

#include "common/CommandRunner.h"  // running sc and regsvr32 hidden, services, COM servers
#include "common/FileOps.h"        // files and folders
#include "common/ProcessOps.h"     // finding and ending processes, the timed wait
#include "common/RegistryOps.h"    // the registry handle, Run values, Uninstall entries

namespace purgex {

// The folder of a CSIDL number, without a trailing backslash; empty when the
// system cannot report it. The folder is never created.
std::wstring GetSpecialFolder(int csidl);

// The temporary folder as the system reports it, with its trailing backslash.
std::wstring GetTempFolder();

// Replaces the thirteen folder placeholders with this machine's folders.
std::wstring ExpandFolderPlaceholders(const std::wstring& text);

}  // namespace purgex
