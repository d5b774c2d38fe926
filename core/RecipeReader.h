// The removal recipe: INI text in code page 949, cut into lines, written out as
// the working copy and read a section at a time.
//
// The reader follows the profile reader's rules that the removal relies on:
// sections are found by name with the letters a to z folded, entries come in file
// order, a value is looked up by the first entry of its name, blanks around names
// and values are dropped, a section's names must fit in 16,384 bytes (each with
// its NUL, plus one NUL) and a value is cut to 2,047 bytes.
//
// Where the profile reader's behaviour is open, this reader decides: a line whose
// first non-blank character is ';' is a comment, a line without '=' or with an
// empty name is no entry, text before the first section header belongs to no
// section, quotation marks are kept as written, and only the first section of a
// name counts.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace purgex {

inline constexpr size_t kSectionNamesBufferBytes = 16384;
inline constexpr size_t kValueBufferBytes = 2048;

// Turns code page 949 bytes into Unicode; nothing when the bytes are not valid
// code page 949 text.
using TDecoder = std::function<std::optional<std::wstring>(std::string_view)>;

// A line ends at CR LF, at a lone CR or at a lone LF; a NUL byte ends the text; a
// line end at the very end of the text adds no empty line.
std::vector<std::string_view> SplitRecipeLines(std::string_view bytes);

// The working copy's bytes: every line of `resource` followed by CR LF.
std::string MakeWorkingCopy(std::string_view resource);

struct TEntry {
    std::wstring Name;
    std::wstring Value;
};

// What a section read gives: one entry per name, in file order.
class TEntryList {
public:
    void Clear();
    void Add(std::wstring name, std::wstring value);
    size_t Count() const { return Entries.size(); }
    const std::wstring& Names(size_t index) const { return Entries.at(index).Name; }
    // The value of the first entry whose name equals `name` (a to z folded), or an
    // empty text.
    const std::wstring& Values(std::wstring_view name) const;

private:
    std::vector<TEntry> Entries;
    std::unordered_map<std::wstring, size_t> FirstByName;
};

// Empties `list` and fills it with the entries of `section` in `recipe`. A
// missing section gives an empty list.
void ReadSectionValues(std::string_view recipe, std::wstring_view section, const TDecoder& decode,
                       TEntryList& list);

struct TByteRange {
    size_t Offset = 0;
    size_t Size = 0;
};

// Where each section's lines lie in a recipe: from the line after its header to
// the next header line, or to the end of the text. Built once over a text that
// does not change, it lets a read of one section take that section's bytes
// alone instead of the whole text up to it. Only the first section of a name
// is indexed, as only the first counts.
class TRecipeIndex {
public:
    TRecipeIndex() = default;
    TRecipeIndex(std::string_view recipe, const TDecoder& decode);

    // The lines of the first section named `section` (a to z folded); nothing
    // when the recipe has no such section.
    std::optional<TByteRange> Find(std::wstring_view section) const;
    size_t Count() const { return Sections.size(); }

private:
    std::unordered_map<std::wstring, TByteRange> Sections;
};

// The bytes of a range of the recipe, as the index gave it; nothing when they
// cannot be read whole.
using TRangeReader = std::function<std::optional<std::string>(TByteRange)>;

// Empties `list` and fills it with the entries of `section`, found through
// `index` and read by `readRange`, which is asked for that section's bytes
// alone. Gives what ReadSectionValues gives over the whole text. A header line
// among the bytes read ends the section there, so bytes that are no longer
// those indexed never read into another section; a range that cannot be read
// reads as an empty section.
void ReadSectionValues(const TRecipeIndex& index, std::wstring_view section, const TRangeReader& readRange,
                       const TDecoder& decode, TEntryList& list);

}  // namespace purgex
