#include "core/PendingDeletions.h"

namespace purgex {

std::wstring WithoutLongPrefix(std::wstring_view path) {
    for (std::wstring_view prefix : {std::wstring_view(L"\\\\?\\"), std::wstring_view(L"\\??\\")}) {
        if (!path.starts_with(prefix)) continue;
        const std::wstring_view rest = path.substr(prefix.size());
        if (rest.size() >= 4 && (rest[0] == L'U' || rest[0] == L'u') && (rest[1] == L'N' || rest[1] == L'n') &&
            (rest[2] == L'C' || rest[2] == L'c') && rest[3] == L'\\')
            return L"\\\\" + std::wstring(rest.substr(4));
        return std::wstring(rest);
    }
    return std::wstring(path);
}

namespace {

// The texts one after the other; an empty text is a deletion's new name here,
// not the end of the list, so the pairs are counted rather than stopped at the
// first empty text. The list's own end, the empty text after the last pair's
// NUL, is left out.
std::vector<std::wstring_view> PairTexts(std::wstring_view multiString) {
    std::vector<std::wstring_view> texts;
    for (size_t start = 0; start < multiString.size();) {
        size_t end = multiString.find(L'\0', start);
        if (end == std::wstring_view::npos) end = multiString.size();
        texts.push_back(multiString.substr(start, end - start));
        start = end + 1;
    }
    if (texts.size() % 2 == 1 && texts.back().empty()) texts.pop_back();
    return texts;
}

}  // namespace

std::wstring WithoutDeletions(std::wstring_view multiString, TFunctionRef<bool(const std::wstring&)> drops) {
    const std::vector<std::wstring_view> texts = PairTexts(multiString);
    std::wstring kept;
    for (size_t i = 0; i + 1 < texts.size(); i += 2) {
        if (!texts[i].empty() && texts[i + 1].empty() && drops(WithoutLongPrefix(texts[i]))) continue;
        kept.append(texts[i]).push_back(L'\0');
        kept.append(texts[i + 1]).push_back(L'\0');
    }
    if (!kept.empty()) kept.push_back(L'\0');
    return kept;
}

std::vector<std::wstring> PathsDeletedAtRestart(std::wstring_view multiString) {
    const std::vector<std::wstring_view> texts = PairTexts(multiString);
    std::vector<std::wstring> paths;
    for (size_t i = 0; i + 1 < texts.size(); i += 2)
        if (!texts[i].empty() && texts[i + 1].empty()) paths.push_back(WithoutLongPrefix(texts[i]));
    return paths;
}

}  // namespace purgex
