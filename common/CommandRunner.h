// Running the system's tools hidden and waiting for them, and the service and
// COM server operations built on that.
#pragma once

#include <string>
#include <string_view>

namespace purgex {

// The full path of a tool in the system folder. The tools are never looked up
// through the current folder or PATH: this program runs elevated, and a tool
// found beside a downloaded copy of it would run with its rights.
std::wstring SystemToolPath(std::wstring_view fileName);

// Starts `fileName` with `parameters`, hidden, elevated on Windows Vista and
// later, and waits until it has ended or the application is terminating, while
// the program's windows keep handling their messages. False when it could not
// be started (no box is shown); the tool's own exit code is not looked at.
bool RunHiddenAndWait(const std::wstring& fileName, const std::wstring& parameters);

// Run `sc stop "name"` and `sc delete "name"`: false only when the tool could
// not be started, so a service that is absent or already stopped gives true.
bool StopService(const std::wstring& serviceName);
bool DeleteService(const std::wstring& serviceName);

// Runs `regsvr32 /s "path"` (or `/s /u "path"` when `Register` is false) when
// the file is a 32-bit DLL exporting DllRegisterServer. The file is read as
// data, never loaded: loading would run its start-up code in this elevated
// process. A file that is missing, is no DLL or lacks the export leads to
// nothing at all; a failure raised meanwhile shows "Unable to register %s".
void RegisterServerDll(const std::wstring& dllPath, bool Register);

}  // namespace purgex
