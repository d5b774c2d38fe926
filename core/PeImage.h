// Reading a library file's headers and export names as plain bytes, so that
// the program can tell whether a file is a COM server without loading it: a
// loaded library runs its own start-up code in the loading process.
#pragma once

#include <cstdint>
#include <string_view>

namespace purgex {

// The most sections the system's loader accepts in an image (Windows XP's limit;
// later loaders accept more, but no real COM server comes near it).
inline constexpr uint32_t kMaxImageSections = 96;

// True when `file` holds a 32-bit x86 DLL (PE32, the DLL flag set, at most
// kMaxImageSections sections) whose export table names `exportName` exactly,
// found the way the loader's own lookup by name finds it: by halving the
// sorted table of names. Any header, table or name that does not lie wholly
// inside the file gives false. The work grows with the logarithm of the
// number of names, never with the file's size.
bool IsDllExporting(std::string_view file, std::string_view exportName);

}  // namespace purgex
