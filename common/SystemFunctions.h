// Small pieces of the system that several operations need: a function looked
// up where the program runs, comparing paths as the file system does, and
// enabling a privilege of this process.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace purgex {

// The function `name` of `module`, typed; null when the module or the function
// is missing. Functions newer than Windows XP are looked up this way, never
// imported: an image that imports one does not load there at all.
template <typename TFunction>
TFunction LookUpFunction(HMODULE module, const char* name) noexcept {
    FARPROC found = module ? GetProcAddress(module, name) : nullptr;
    return reinterpret_cast<TFunction>(reinterpret_cast<void (*)()>(found));
}

// The same in a module the process has loaded already (kernel32, ntdll, user32);
// it is not loaded here.
template <typename TFunction>
TFunction LookUpFunction(const wchar_t* loadedModule, const char* name) noexcept {
    return LookUpFunction<TFunction>(GetModuleHandleW(loadedModule), name);
}

// A letter in upper case as the system compares names: ntdll's upper-case
// table (RtlUpcaseUnicodeChar, there since Windows NT), which the object
// manager, the registry and the file systems fold names by. One character for
// one, whatever the user's language: "ß" stays, the Turkish dotless i is
// no "I" unless the table says so. Through ntdll, which every process has
// loaded, and not user32's CharUpperBuffW: a console program that imports
// user32 loads the window system at its start. CompareStringOrdinal, which
// ignores case the same way, came with Vista.
wchar_t UpperCaseAsSystem(wchar_t letter) noexcept;
void UpperCaseAsSystem(std::wstring& text) noexcept;

// The Windows error code that a native call's NTSTATUS stands for, by ntdll's
// RtlNtStatusToDosError (there since Windows NT): ERROR_SUCCESS for success,
// ERROR_GEN_FAILURE should ntdll lack it.
DWORD ErrorOfNtStatus(LONG status) noexcept;

// Two paths that differ only in letter case, by the table above.
bool SamePathNoCase(std::wstring_view a, std::wstring_view b) noexcept;
// The same file's path: letter case aside, and the dots and blanks that end a
// name, which the system leaves out of the path it reports ("name." is "name").
bool SamePath(std::wstring_view a, std::wstring_view b) noexcept;

// Enables the named privileges (SE_..._NAME) in this process's token; every one
// is tried. ERROR_SUCCESS when all are enabled; the system's code when the token
// cannot be opened; ERROR_PRIVILEGE_NOT_HELD when one of them cannot be enabled.
// An elevated administrator holds the backup, restore and ownership privileges
// disabled until a program enables them.
DWORD EnablePrivileges(std::initializer_list<const wchar_t*> names);

}  // namespace purgex
