#include "TextRules.h"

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
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    return true;
}

bool ContainsAsciiNoCase(std::wstring_view text, std::wstring_view part) {
    if (part.empty()) return false;
    return AsciiUpper(text).find(AsciiUpper(part)) != std::wstring::npos;
}

std::wstring ReplaceAll(std::wstring_view text, std::wstring_view what, std::wstring_view with) {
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

}  // namespace purgex
