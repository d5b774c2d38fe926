#include "core/TextRules.h"

#include <iterator>

namespace purgex {

namespace {
wchar_t UpperAscii(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - (L'a' - L'A')) : c; }
}  // namespace

std::wstring AsciiUpper(std::wstring_view text) {
    std::wstring result(text);
    for (wchar_t& c : result) c = UpperAscii(c);
    return result;
}

bool EqualsAsciiNoCase(std::wstring_view a, std::wstring_view b) {
    // Folding maps one character to one character, so texts of different length can't be equal.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    return true;
}

bool ContainsAsciiNoCase(std::wstring_view text, std::wstring_view part) {
    // find would report an empty part at position 0, so this case needs its own answer.
    if (part.empty()) return false;
    return AsciiUpper(text).find(AsciiUpper(part)) != std::wstring::npos;
}

std::wstring FromAscii(std::string_view ascii) { return std::wstring(ascii.begin(), ascii.end()); }

bool EqualsAscii(std::wstring_view text, std::string_view ascii) {
    if (text.size() != ascii.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] != static_cast<unsigned char>(ascii[i])) return false;
    return true;
}

bool EqualsAsciiNoCase(std::wstring_view text, std::string_view ascii) {
    if (text.size() != ascii.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (UpperAscii(text[i]) != UpperAscii(static_cast<unsigned char>(ascii[i]))) return false;
    return true;
}

std::wstring ReplaceAll(std::wstring_view text, std::wstring_view what, std::wstring_view with) {
    // An empty `what` would match at `from` without moving it on, and the loop would never end.
    if (what.empty()) return std::wstring(text);
    std::wstring result;
    size_t from = 0;
    for (size_t at; (at = text.find(what, from)) != std::wstring_view::npos; from = at + what.size()) {
        result.append(text.substr(from, at - from));
        result.append(with);
    }
    result.append(text.substr(from));
    return result;
}

std::wstring DecimalText(unsigned long long value) {
    // Filled from the end, lowest digit first; a 64-bit value needs at most 20 places. The do loop
    // runs once even for 0, giving "0".
    wchar_t digits[24];
    size_t at = std::size(digits);
    do digits[--at] = static_cast<wchar_t>(L'0' + value % 10);
    while ((value /= 10) != 0);
    return std::wstring(digits + at, std::size(digits) - at);
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

std::wstring_view TrimBlanks(std::wstring_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::string ToUtf8(std::wstring_view text) {
    std::string utf8;
    utf8.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = static_cast<char32_t>(text[i]);
        if constexpr (sizeof(wchar_t) == 2) {
            c &= 0xFFFF;
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
                const char32_t low = static_cast<char32_t>(text[i + 1]) & 0xFFFF;
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
        }
        // Pairs are already joined above for UTF-16, so a surrogate still here has no partner.
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // U+AC00 becomes EA B0 80.
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (c >> 18));
            utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

namespace {

bool IsUpperHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'); }

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Whether `text` from `at` holds `letter` and then `digits` upper-case hex digits.
bool ReadsAsEscape(std::wstring_view text, size_t at, wchar_t letter, size_t digits) {
    if (at >= text.size() || text[at] != letter || text.size() - at - 1 < digits) return false;
    for (size_t i = 1; i <= digits; ++i)
        if (!IsUpperHexDigit(text[at + i])) return false;
    return true;
}

void AppendEscape(std::wstring& out, wchar_t letter, unsigned long code, int digits) {
    constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    out += L'\\';
    out += letter;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kDigits[(code >> shift) & 15];
}

}  // namespace

std::wstring EscapeForTextOutput(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        const unsigned long code = static_cast<unsigned long>(c);
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
            AppendEscape(out, L'x', code, 2);
        } else if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            out += c;
            out += text[++i];
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            AppendEscape(out, L'u', code, 4);
        } else if (c == L'\\' && (ReadsAsEscape(text, i + 1, L'x', 2) || ReadsAsEscape(text, i + 1, L'u', 4))) {
            // The characters after it are ordinary ones and stay as they are.
            AppendEscape(out, L'x', code, 2);
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace purgex
