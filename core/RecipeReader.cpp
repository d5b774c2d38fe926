#include "RecipeReader.h"

#include <algorithm>

#include "TextRules.h"

namespace purgex {

namespace {

// Hands each line to `f` in order until it returns false; the line rules of
// SplitRecipeLines. A section read stops at the end of its section.
template <typename F>
void ForEachRecipeLine(std::string_view bytes, F&& f) {
    if (size_t nul = bytes.find('\0'); nul != std::string_view::npos) bytes = bytes.substr(0, nul);
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = start;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
        if (end == bytes.size()) {
            f(bytes.substr(start));
            return;
        }
        if (!f(bytes.substr(start, end - start))) return;
        start = end + (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1);
    }
}

bool IsBlankByte(char c) { return c == ' ' || c == '\t'; }

// Blanks, '[', ']', ';' and '=' are never the second byte of a code page 949
// character, so the recipe's structure can be read on its bytes.
std::string_view TrimBlankBytes(std::string_view text) {
    while (!text.empty() && IsBlankByte(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlankByte(text.back())) text.remove_suffix(1);
    return text;
}

// Decodes bytes that a limit may have cut in the middle of a double-byte
// character: the dangling first byte is dropped.
std::wstring DecodeCut(const TDecoder& decode, std::string_view bytes) {
    if (auto text = decode(bytes)) return *std::move(text);
    if (!bytes.empty())
        if (auto text = decode(bytes.substr(0, bytes.size() - 1))) return *std::move(text);
    return {};
}

struct TRawEntry {
    std::string_view NameBytes;
    std::string_view ValueBytes;
};

// True when `line` is a section header, with the bytes between its brackets.
bool IsSectionHeader(std::string_view line, std::string_view& nameBytes) {
    line = TrimBlankBytes(line);
    if (line.empty() || line.front() != '[') return false;
    size_t close = line.find(']');
    if (close == std::string_view::npos) return false;
    nameBytes = TrimBlankBytes(line.substr(1, close - 1));
    return true;
}

// The section name a header stands for, as both the scan and the index compare it.
std::wstring SectionKey(const TDecoder& decode, std::string_view nameBytes) {
    return AsciiUpper(DecodeCut(decode, nameBytes));
}

// One line of a section that is not its header.
void TakeEntryLine(std::string_view line, std::vector<TRawEntry>& entries) {
    line = TrimBlankBytes(line);
    if (line.empty() || line.front() == ';') return;
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) return;
    std::string_view name = TrimBlankBytes(line.substr(0, equals));
    if (!name.empty()) entries.push_back({name, TrimBlankBytes(line.substr(equals + 1))});
}

// The whole text from its start: the entries of the first section of the name.
std::vector<TRawEntry> FindSectionEntries(std::string_view recipe, std::wstring_view section,
                                          const TDecoder& decode) {
    std::vector<TRawEntry> entries;
    bool inSection = false;
    const std::wstring wanted = AsciiUpper(section);
    ForEachRecipeLine(recipe, [&](std::string_view line) {
        std::string_view nameBytes;
        if (IsSectionHeader(line, nameBytes)) {
            if (inSection) return false;  // only the first section of the name counts
            inSection = SectionKey(decode, nameBytes) == wanted;
            return true;
        }
        if (inSection) TakeEntryLine(line, entries);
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
            if (room > 0) cut = DecodeCut(decode, entry.NameBytes.substr(0, room));
            break;
        }
    }
    auto valueOf = [&](const TRawEntry& entry) {
        std::string_view bytes = entry.ValueBytes;
        return DecodeCut(decode, bytes.substr(0, std::min(bytes.size(), kValueBufferBytes - 1)));
    };
    // A whole name's first entry comes at or before its own place.
    std::unordered_map<std::wstring, size_t> firstByName;
    for (size_t i = 0; i < whole; ++i) {
        std::wstring name = DecodeCut(decode, entries[i].NameBytes);
        auto [first, added] = firstByName.try_emplace(AsciiUpper(name), i);
        list.Add(std::move(name), valueOf(entries[first->second]));
    }
    // The cut-off name may be that of any entry of the section.
    if (!cut.empty()) {
        std::wstring value;
        for (const TRawEntry& entry : entries)
            if (EqualsAsciiNoCase(DecodeCut(decode, entry.NameBytes), cut)) {
                value = valueOf(entry);
                break;
            }
        list.Add(std::move(cut), std::move(value));
    }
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
    ForEachRecipeLine(recipe, [&](std::string_view line) {
        const size_t at = static_cast<size_t>(line.data() - recipe.data());
        if (opening) open->Offset = at, opening = false;
        std::string_view nameBytes;
        if (IsSectionHeader(line, nameBytes)) {
            if (open) open->Size = at - open->Offset;
            auto [place, added] = Sections.try_emplace(SectionKey(decode, nameBytes), TByteRange{});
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
    ForEachRecipeLine(*bytes, [&](std::string_view line) {
        std::string_view nameBytes;
        if (IsSectionHeader(line, nameBytes)) return false;
        TakeEntryLine(line, entries);
        return true;
    });
    FillEntryList(entries, decode, list);
}

}  // namespace purgex
