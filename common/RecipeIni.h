// The open removal recipe: the working copy, held open from its creation until
// the program is done with it, so that no other process can rewrite or remove
// it while this elevated program reads what to delete, or the same bytes held in
// the program's own memory; and the recipe built into the program.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "core/RecipeReader.h"
#include "common/UniqueHandle.h"

namespace purgex {

inline constexpr wchar_t kRecipeResourceName[] = L"ResData";
inline constexpr wchar_t kWorkingCopyName[] = L"win.dat";

class TRecipeIni {
public:
    // Indexes the sections of the held file once: no other process can change
    // it, so where each section lies stays true while the handle is held.
    TRecipeIni(TUniqueFile file, std::wstring fileName);

    // The recipe `bytes` held in this program's memory, indexed and read by the
    // same rules as a held file: nothing on disk that another process could
    // occupy, read or change. `name` says where the bytes came from.
    static TRecipeIni InMemory(std::string bytes, std::wstring name);

    // Empties `list` and fills it with the section's entries, read from the held
    // file: its own bytes only, and every time. Reading never fails: what cannot
    // be read reads as an empty section.
    void ReadSectionValues(std::wstring_view section, TEntryList& list) const;

    const std::wstring& Path() const { return FileName; }

private:
    TRecipeIni(std::string bytes, std::wstring name);

    // Up to `size` bytes at `offset`; fewer where the file ends or a read fails.
    std::string ReadBytes(size_t offset, size_t size) const;

    TUniqueFile File;
    std::wstring FileName;
    std::string Held;  // the bytes held in memory; empty for a file
    TRecipeIndex Index;
};

// Creates `path` anew and exclusively, after removing any file or link of that
// name, opened so that other processes may read it but neither write nor delete
// it, and so that the system removes it when the handle closes, also if the
// program dies. Writes `bytes` into it. Raises TPurgexError with the message to
// show when it cannot.
TUniqueFile CreateHeldWorkingCopy(const std::wstring& path, std::string_view bytes);

// The bytes of the recipe built into `module` (the RCDATA resource "ResData",
// Korean first). Raises TPurgexError "Resource ResData not found".
std::string_view LoadRecipeResource(HMODULE module);

// Writes the recipe's working copy `workingCopy` (its lines, each followed by
// CR LF) and opens it. Raises TPurgexError with the message to show.
TRecipeIni OpenRecipe(std::string_view recipe, const std::wstring& workingCopy);

// The same working copy's bytes, held in memory instead of a file: reads give
// what the file would give. Never fails.
TRecipeIni OpenRecipeInMemory(std::string_view recipe, std::wstring name);

}  // namespace purgex
