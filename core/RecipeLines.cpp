/*
 * Cuts one recipe line into its kind and parts by bytes alone, as views into the caller's bytes,
 * which must outlive the result; turning such bytes into text is a separate step through the
 * decoder.
 */
#include "core/RecipeLines.h"

namespace purgex {

namespace {

bool IsBlankByte(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlankBytes(std::string_view text) {
    while (!text.empty() && IsBlankByte(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlankByte(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

TRecipeLine ReadRecipeLine(std::string_view line) {
    line = TrimBlankBytes(line);
    TRecipeLine read;
    if (line.empty()) return read;
    if (line.front() == '[') {
        // A "[" with no "]" after it makes no header and goes on to the entry rule: "[a=b" is an
        // entry named "[a".
        if (size_t close = line.find(']'); close != std::string_view::npos) {
            read.Kind = TRecipeLineKind::SectionHeader;
            read.Section = TrimBlankBytes(line.substr(1, close - 1));
            return read;
        }
    }
    if (line.front() == ';') {
        read.Kind = TRecipeLineKind::Comment;
        return read;
    }
    size_t equals = line.find('=');
    std::string_view name = equals == std::string_view::npos ? std::string_view() : TrimBlankBytes(line.substr(0, equals));
    if (name.empty()) {
        read.Kind = TRecipeLineKind::Other;
        return read;
    }
    read.Kind = TRecipeLineKind::Entry;
    read.Name = name;
    // equals + 1 is at most the line's size, so "a=" gives an empty value and no exception.
    read.Value = TrimBlankBytes(line.substr(equals + 1));
    return read;
}

std::wstring DecodeRecipeText(const TDecoder& decode, std::string_view bytes) {
    if (auto text = decode(bytes)) return *std::move(text);
    if (!bytes.empty())
        if (auto text = decode(bytes.substr(0, bytes.size() - 1))) return *std::move(text);
    return {};
}

}  // namespace purgex
