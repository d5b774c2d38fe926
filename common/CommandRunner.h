// Running the system's tools hidden and waiting for them, and the service and
// COM server operations built on that.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/ProcessOps.h"  // TWaitOptions

namespace purgex {

// The full path of a tool in the system folder. The tools are never looked up
// through the current folder or PATH: this program runs elevated, and a tool
// found beside a downloaded copy of it would run with its rights.
std::wstring SystemToolPath(std::wstring_view fileName);

// Starts `fileName` with `parameters`, hidden: directly where this process is
// elevated already (and on Windows before Vista), else through the shell asking
// for elevation; and waits until it has ended or the wait is stopped, while the pump
// keeps the program's windows handling their messages. False when it could not
// be started (no box is shown); the tool's own exit code is not looked at, but
// handed back through `exitCode` when it ended within the wait.
bool RunHiddenAndWait(const std::wstring& fileName, const std::wstring& parameters, const TWaitOptions& wait,
                      std::optional<unsigned long>* exitCode = nullptr);
inline bool RunHiddenAndWait(const std::wstring& fileName, const std::wstring& parameters) {
    return RunHiddenAndWait(fileName, parameters, ApplicationWait());
}

// Run `sc stop "name"` and `sc delete "name"`: false only when the tool could
// not be started, so a service that is absent or already stopped gives true.
bool StopService(const std::wstring& serviceName, const TWaitOptions& wait);
bool DeleteService(const std::wstring& serviceName, const TWaitOptions& wait);
inline bool StopService(const std::wstring& serviceName) { return StopService(serviceName, ApplicationWait()); }
inline bool DeleteService(const std::wstring& serviceName) { return DeleteService(serviceName, ApplicationWait()); }

// Whether the service manager knows a service of that name.
bool ServiceInstalled(const std::wstring& serviceName);

// Whether the file is a 32-bit DLL exporting DllRegisterServer. The file is read
// as data, never loaded: loading would run its start-up code in this elevated
// process.
bool IsComServerFile(const std::wstring& path);

// Runs `regsvr32 /s "path"` (or `/s /u "path"` when `Register` is false) when
// the file is a COM server (IsComServerFile). A file that is missing, is no DLL
// or lacks the export leads to nothing at all. Nothing when no tool ran or it
// did not end within the wait, else the tool's exit code. A failure raised
// meanwhile leaves it: the caller shows "Unable to register %s".
std::optional<unsigned long> RegisterServerDll(const std::wstring& dllPath, bool Register, const TWaitOptions& wait);
inline void RegisterServerDll(const std::wstring& dllPath, bool Register) {
    RegisterServerDll(dllPath, Register, ApplicationWait());
}

}  // namespace purgex
