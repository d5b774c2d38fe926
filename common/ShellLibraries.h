// The shell and COM, loaded when first needed rather than imported. As imports
// they would be loaded with their own imports before the program's entry runs,
// ahead of the limit on where libraries are looked for, and at every start:
// yet only the home page, the tools' fallback and the user's folder
// placeholders use them (the machine's folders come from the system itself,
// common/CommonUnit.cpp), and the console program needs COM for none of its
// commands.
#pragma once

#include <windows.h>

#include <string>

namespace purgex {

// Loads a library of the system folder, and only from there: through
// LOAD_LIBRARY_SEARCH_SYSTEM32 where the system has it, else by its full path.
// Null when it cannot be loaded. It stays loaded for the life of the process.
HMODULE LoadSystemLibrary(const wchar_t* fileName) noexcept;

// CoInitializeEx for this thread, as a single-threaded apartment, as the shell
// wants for ShellExecute. It stays initialised for the thread's life. False when
// COM cannot be loaded or refuses.
bool InitializeComForShell() noexcept;

// SHGetSpecialFolderPathW without creating the folder; empty on failure.
std::wstring ShellSpecialFolder(int csidl);

// ShellExecuteW with the "open" verb, in the window's thread.
void ShellOpen(HWND owner, const wchar_t* file) noexcept;

// ShellExecuteExW; false when the shell cannot be loaded or the call fails.
bool ShellExecuteLate(SHELLEXECUTEINFOW& start) noexcept;

}  // namespace purgex
