// The recipe's lines as the reader takes them: where each line ends and what it
// is. The reader and the recipe checks share these rules, so that a check points
// at the very line the reader reads.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/RecipeReader.h"

namespace purgex {

// Hands each line to `f` in order until it returns false. A line ends at CR LF,
// at a lone CR or at a lone LF; a NUL byte ends the text; a line end at the very
// end of the text adds no empty line.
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

enum class TRecipeLineKind {
    Blank,
    SectionHeader,  // "[name]", blanks around the line and the name dropped
    Comment,        // first non-blank character ';'
    Entry,          // name "=" value with a name that is not empty
    Other,          // no "=", or nothing before it: no entry
};

// One line's bytes, cut where the reader cuts them, without surrounding blanks.
struct TRecipeLine {
    TRecipeLineKind Kind = TRecipeLineKind::Blank;
    std::string_view Section;  // of a header
    std::string_view Name;     // of an entry
    std::string_view Value;    // of an entry; the rest of the line after its first "="
};

// Reads the line on its bytes: blanks, '[', ']', ';' and '=' are never the second
// byte of a code page 949 character.
TRecipeLine ReadRecipeLine(std::string_view line);

// Decodes bytes that a limit may have cut in the middle of a double-byte
// character: the dangling first byte is dropped. Bytes that are no text at all
// give an empty text.
std::wstring DecodeRecipeText(const TDecoder& decode, std::string_view bytes);

}  // namespace purgex
