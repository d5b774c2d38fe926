// Text rules shared by every part of the program: letter case, search and
// replacement on Unicode text. Case is folded for the letters a to z only, so a
// Korean text only ever equals itself.
#pragma once

#include <string>
#include <string_view>

namespace purgex {

// a to z become A to Z; every other character stays as it is.
std::wstring AsciiUpper(std::wstring_view text);

// Equal when the texts differ only in the case of the letters a to z.
bool EqualsAsciiNoCase(std::wstring_view a, std::wstring_view b);

// True when `part` occurs in `text`, letters a to z compared without regard to
// case. An empty `part` never occurs.
bool ContainsAsciiNoCase(std::wstring_view text, std::wstring_view part);

// Replaces every occurrence of `what` (exact comparison), searching on after each
// inserted text, so the inserted text is never searched again.
std::wstring ReplaceAll(std::wstring_view text, std::wstring_view what, std::wstring_view with);

// Whether every character is ASCII, as the program's tables and messages are:
// they are kept as narrow text and widened by FromAscii where they are used.
constexpr bool IsAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}
std::wstring FromAscii(std::string_view ascii);
// The same comparisons of a text with such an ASCII one, without widening it.
bool EqualsAscii(std::wstring_view text, std::string_view ascii);
bool EqualsAsciiNoCase(std::wstring_view text, std::string_view ascii);

// The number in decimal digits.
std::wstring DecimalText(unsigned long long value);
// The word for `count` things: `one` for exactly one, `many` for any other count.
constexpr std::wstring_view PluralWord(unsigned long long count, std::wstring_view one, std::wstring_view many) {
    return count == 1 ? one : many;
}

// Blanks as the recipe reader trims them.
bool IsBlank(wchar_t c);
std::wstring_view TrimBlanks(std::wstring_view text);

// A name from the machine as a line of text output shows it, never as what it
// would do to a terminal or to a reader of the lines: every control character
// (U+0000 to U+001F, U+007F to U+009F) becomes \xHH and every lone surrogate
// \uHHHH, with upper-case hex digits. Everything else stays as it is, valid
// surrogate pairs, Hangul and backslashes included, since paths are full of
// backslashes; only a backslash that the text after it would turn into the
// start of such an escape ("\x1B" in a name) is written \x5C. So a backslash
// followed by "x" and two upper-case hex digits, or by "u" and four, is always
// an escape, and any other backslash is itself.
std::wstring EscapeForTextOutput(std::wstring_view text);

// UTF-8 for reports and tools. wchar_t is UTF-16 on Windows and UTF-32
// elsewhere; a lone surrogate becomes U+FFFD.
std::string ToUtf8(std::wstring_view text);

}  // namespace purgex
