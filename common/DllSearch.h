// Where the system looks for the libraries this program loads. Purgex runs
// elevated, often from a downloads folder, where anyone may have put a library
// named like a system one.
#pragma once

namespace purgex {

enum class TDllSearch {
    SystemFolderOnly,      // only the system folder, for every later load
    NotInCurrentFolder,    // the system without SetDefaultDllDirectories: the current folder left out
    Unchanged,             // neither call exists or works: the system's default order
};

// Limits every later library load of this process to the system folder, where
// the system allows it, and otherwise leaves at least the current folder out.
// Call it first thing in a program's entry: it cannot reach the program's own
// imports, which the loader has resolved before the entry runs (they are all
// system libraries).
TDllSearch RestrictDllSearchToSystemFolder() noexcept;

}  // namespace purgex
