// Reading a library file's headers and export names as plain bytes, so that
// the program can tell whether a file is a COM server without loading it: a
// loaded library runs its own start-up code in the loading process.
#pragma once

#include <string_view>

namespace purgex {

// True when `file` holds a 32-bit x86 DLL (PE32, the DLL flag set) whose export
// table names `exportName` exactly. Any header, table or name that does not
// lie wholly inside the file gives false.
bool IsDllExporting(std::string_view file, std::string_view exportName);

}  // namespace purgex
