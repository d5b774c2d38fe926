// What every section read must keep, whatever the recipe holds: the limits of
// the profile reader's buffers, and entries the removal steps can use as they
// stand. Shared by the reader's fuzz targets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzDecoder.h"
#include "core/RecipeReader.h"
#include "core/TextRules.h"

namespace purgex::fuzz {

// The bytes a text takes in code page 949: one for ASCII, two for every other
// character.
inline size_t Cp949Bytes(std::wstring_view text) {
    size_t bytes = 0;
    for (wchar_t c : text) bytes += static_cast<unsigned>(c) < 0x80 ? 1 : 2;
    return bytes;
}

inline bool HoldsLineBreakOrNul(std::wstring_view text) {
    return text.find_first_of(std::wstring_view(L"\r\n\0", 3)) != text.npos;
}

inline bool HasOuterBlank(std::wstring_view text) {
    return !text.empty() && (IsBlank(text.front()) || IsBlank(text.back()));
}

struct TReadLine {
    std::wstring Name;
    std::wstring Value;
    bool operator==(const TReadLine&) const = default;
};

// A section read as the steps take it: each name with the value looked up by it.
inline std::vector<TReadLine> LinesOf(const TEntryList& list) {
    std::vector<TReadLine> lines;
    for (size_t i = 0; i < list.Count(); ++i) {
        const std::wstring& name = list.Names(i);
        lines.push_back({name, list.Values(name)});
        PURGEX_FUZZ_CHECK(list.Values(AsciiUpper(name)) == lines.back().Value);
    }
    return lines;
}

inline std::vector<TReadLine> Read(std::string_view recipe, std::wstring_view section) {
    TEntryList list;
    list.Add(L"stale", L"entry");  // a read empties the list first
    ReadSectionValues(recipe, section, Cp949Decoder(), list);
    return LinesOf(list);
}

// The same read through the index of the sections, as the program reads its
// held working copy: the section's range alone, which must lie in the text.
inline std::vector<TReadLine> ReadIndexed(std::string_view recipe, const TRecipeIndex& index,
                                          std::wstring_view section) {
    TEntryList list;
    list.Add(L"stale", L"entry");
    size_t asked = 0;
    ReadSectionValues(
        index, section,
        [&](TByteRange range) -> std::optional<std::string> {
            ++asked;
            PURGEX_FUZZ_CHECK(range.Offset <= recipe.size() && range.Size <= recipe.size() - range.Offset);
            return std::string(recipe.substr(range.Offset, range.Size));
        },
        Cp949Decoder(), list);
    PURGEX_FUZZ_CHECK(asked <= 1);
    return LinesOf(list);
}

// `validText`: the recipe is code page 949 text throughout, as the build makes
// sure of for every recipe it builds in.
inline void CheckSectionRead(const std::vector<TReadLine>& lines, bool validText) {
    // The names as the profile reader hands them over, each with its NUL, and
    // one more NUL, fit its buffer; so each name takes at least two bytes of it.
    PURGEX_FUZZ_CHECK(lines.size() <= (kSectionNamesBufferBytes - 1) / 2);
    size_t nameBytes = 1;
    for (const TReadLine& line : lines) nameBytes += Cp949Bytes(line.Name) + 1;
    PURGEX_FUZZ_CHECK(nameBytes <= kSectionNamesBufferBytes);
    // Only a list that fills the buffer can end in a name cut short, which may
    // then end in a blank.
    const bool mayBeCut = nameBytes == kSectionNamesBufferBytes;
    for (size_t i = 0; i < lines.size(); ++i) {
        const TReadLine& line = lines[i];
        PURGEX_FUZZ_CHECK(line.Name.find(L'=') == std::wstring::npos);
        PURGEX_FUZZ_CHECK(!HoldsLineBreakOrNul(line.Name) && !HoldsLineBreakOrNul(line.Value));
        PURGEX_FUZZ_CHECK(Cp949Bytes(line.Value) <= kValueBufferBytes - 1);
        if (!validText) continue;
        // Bytes that are no text lose what cannot be decoded, blanks next to it
        // may then stand at an edge, and a name may come out empty; from text,
        // the steps get names and values as written, and never an empty name,
        // which they would take for a key's default value or a key path's root.
        PURGEX_FUZZ_CHECK(!line.Name.empty());
        PURGEX_FUZZ_CHECK(!HasOuterBlank(line.Name) || (mayBeCut && i + 1 == lines.size()));
        PURGEX_FUZZ_CHECK(line.Value.empty() || !IsBlank(line.Value.front()));
    }
}

}  // namespace purgex::fuzz
