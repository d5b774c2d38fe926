#include "core/RecipeReader.h"

#include <algorithm>

#include "core/RecipeLines.h"
#include "core/TextRules.h"

namespace purgex {

namespace {

struct TRawEntry {
    std::string_view NameBytes;
    std::string_view ValueBytes;
};

std::vector<TRawEntry> FindSectionEntries(std::string_view recipe, std::wstring_view section,
                                          const TDecoder& decode) {
    std::vector<TRawEntry> entries;
    bool inSection = false;
    ForEachRecipeLine(recipe, [&](std::string_view text) {
        const TRecipeLine line = ReadRecipeLine(text);
        if (line.Kind == TRecipeLineKind::SectionHeader) {
            if (inSection) return false;  // only the first section of the name counts
            inSection = EqualsAsciiNoCase(DecodeRecipeText(decode, line.Section), section);
        } else if (inSection && line.Kind == TRecipeLineKind::Entry) {
            entries.push_back({line.Name, line.Value});
        }
        return true;
    });
    return entries;
}

}  // namespace

std::vector<std::string_view> SplitRecipeLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    ForEachRecipeLine(bytes, [&](std::string_view line) {
        lines.push_back(line);
        return true;
    });
    return lines;
}

std::string MakeWorkingCopy(std::string_view resource) {
    std::string copy;
    copy.reserve(resource.size() + 2);
    for (std::string_view line : SplitRecipeLines(resource)) {
        copy.append(line);
        copy.append("\r\n");
    }
    return copy;
}

void TEntryList::Clear() {
    Entries.clear();
    FirstByName.clear();
}

void TEntryList::Add(std::wstring name, std::wstring value) {
    FirstByName.try_emplace(AsciiUpper(name), Entries.size());
    Entries.push_back({std::move(name), std::move(value)});
}

const std::wstring& TEntryList::Values(std::wstring_view name) const {
    static const std::wstring kEmpty;
    auto found = FirstByName.find(AsciiUpper(name));
    return found == FirstByName.end() ? kEmpty : Entries[found->second].Value;
}

namespace {

// The entry list of a section's entries under the profile reader's limits.
void FillEntryList(const std::vector<TRawEntry>& entries, const TDecoder& decode, TEntryList& list) {
    // The names as the profile reader hands them over: each followed by a NUL and
    // the list by one more. A list that does not fit is cut to the buffer less its
    // two closing NULs; a name across that edge is cut there.
    // Only the names handed over are decoded and looked up: of a big section,
    // the first that fit in the profile reader's buffer.
    size_t whole = 0;
    size_t listBytes = 1;
    for (const TRawEntry& entry : entries) listBytes += entry.NameBytes.size() + 1;
    std::wstring cut;
    if (listBytes <= kSectionNamesBufferBytes) {
        whole = entries.size();
    } else {
        size_t room = kSectionNamesBufferBytes - 2;
        for (const TRawEntry& entry : entries) {
            if (entry.NameBytes.size() + 1 <= room) {
                ++whole;
                room -= entry.NameBytes.size() + 1;
                continue;
            }
            if (room > 0) cut = DecodeRecipeText(decode, entry.NameBytes.substr(0, room));
            break;
        }
    }
    auto valueOf = [&](const TRawEntry& entry) {
        std::string_view bytes = entry.ValueBytes;
        return DecodeRecipeText(decode, bytes.substr(0, std::min(bytes.size(), kValueBufferBytes - 1)));
    };
    // A whole name's first entry comes at or before its own place.
    std::unordered_map<std::wstring, size_t> firstByName;
    for (size_t i = 0; i < whole; ++i) {
        std::wstring name = DecodeRecipeText(decode, entries[i].NameBytes);
        auto [first, added] = firstByName.try_emplace(AsciiUpper(name), i);
        list.Add(std::move(name), valueOf(entries[first->second]));
    }
    // The cut-off name may be that of any entry of the section.
    if (!cut.empty()) {
        std::wstring value;
        for (const TRawEntry& entry : entries)
            if (EqualsAsciiNoCase(DecodeRecipeText(decode, entry.NameBytes), cut)) {
                value = valueOf(entry);
                break;
            }
        list.Add(std::move(cut), std::move(value));
    }
}

// The section name a header stands for, as the index keeps it.
std::wstring SectionKey(const TDecoder& decode, std::string_view nameBytes) {
    return AsciiUpper(DecodeRecipeText(decode, nameBytes));
}

}  // namespace

void ReadSectionValues(std::string_view recipe, std::wstring_view section, const TDecoder& decode,
                       TEntryList& list) {
    list.Clear();
    FillEntryList(FindSectionEntries(recipe, section, decode), decode, list);
}

TRecipeIndex::TRecipeIndex(std::string_view recipe, const TDecoder& decode) {
    // A section's lines begin at the line after its header: the header's own
    // line end may be one byte or two, which the line walk knows.
    TByteRange* open = nullptr;
    bool opening = false;
    ForEachRecipeLine(recipe, [&](std::string_view text) {
        const size_t at = static_cast<size_t>(text.data() - recipe.data());
        if (opening) open->Offset = at, opening = false;
        const TRecipeLine line = ReadRecipeLine(text);
        if (line.Kind == TRecipeLineKind::SectionHeader) {
            if (open) open->Size = at - open->Offset;
            auto [place, added] = Sections.try_emplace(SectionKey(decode, line.Section), TByteRange{});
            open = added ? &place->second : nullptr;
            opening = added;
        }
        return true;
    });
    if (open) {
        const size_t end = std::min(recipe.size(), recipe.find('\0'));
        if (opening) open->Offset = end;
        open->Size = end - open->Offset;
    }
}

std::optional<TByteRange> TRecipeIndex::Find(std::wstring_view section) const {
    auto found = Sections.find(AsciiUpper(section));
    if (found == Sections.end()) return std::nullopt;
    return found->second;
}

void ReadSectionValues(const TRecipeIndex& index, std::wstring_view section, const TRangeReader& readRange,
                       const TDecoder& decode, TEntryList& list) {
    list.Clear();
    std::optional<TByteRange> range = index.Find(section);
    if (!range) return;
    std::optional<std::string> bytes = readRange(*range);
    if (!bytes) return;
    std::vector<TRawEntry> entries;
    ForEachRecipeLine(*bytes, [&](std::string_view text) {
        const TRecipeLine line = ReadRecipeLine(text);
        if (line.Kind == TRecipeLineKind::SectionHeader) return false;
        if (line.Kind == TRecipeLineKind::Entry) entries.push_back({line.Name, line.Value});
        return true;
    });
    FillEntryList(entries, decode, list);
}

}  // namespace purgex
