#include "core/SectionRules.h"

#include "core/TextRules.h"

namespace purgex {

namespace {

wchar_t Folded(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

std::wstring_view WithoutTrailingSeparators(std::wstring_view path) {
    while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/')) path.remove_suffix(1);
    return path;
}

}  // namespace

bool MatchesWildcards(std::wstring_view name, std::wstring_view pattern) {
    // The greedy match with one remembered star: each star takes as little as
    // it can, and the last one takes one character more when what follows fails.
    size_t n = 0, p = 0;
    size_t starAt = std::wstring_view::npos, nameAtStar = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == L'*') {
            starAt = p++;
            nameAtStar = n;
        } else if (p < pattern.size() && (pattern[p] == L'?' || Folded(pattern[p]) == Folded(name[n]))) {
            ++p;
            ++n;
        } else if (starAt != std::wstring_view::npos) {
            p = starAt + 1;
            n = ++nameAtStar;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') ++p;
    return p == pattern.size();
}

bool HoldsWildcards(std::wstring_view text) { return text.find_first_of(L"*?") != std::wstring_view::npos; }

TTreePattern SplitTreePattern(std::wstring_view path) {
    path = WithoutTrailingSeparators(path);
    const size_t last = path.find_last_of(L"\\/");
    if (last == std::wstring_view::npos) return {{}, std::wstring(path)};
    std::wstring_view parent = path.substr(0, last);
    // "C:\Name": the parent is the drive's root, with its backslash.
    if (parent.size() == 2 && parent[1] == L':') parent = path.substr(0, last + 1);
    return {std::wstring(parent), std::wstring(path.substr(last + 1))};
}

bool IsPathInside(std::wstring_view path, std::wstring_view folder) {
    path = WithoutTrailingSeparators(path);
    folder = WithoutTrailingSeparators(folder);
    if (folder.empty() || path.size() < folder.size()) return false;
    for (size_t i = 0; i < folder.size(); ++i) {
        wchar_t a = path[i] == L'/' ? L'\\' : path[i], b = folder[i] == L'/' ? L'\\' : folder[i];
        if (Folded(a) != Folded(b)) return false;
    }
    if (path.size() == folder.size()) return true;
    const wchar_t next = path[folder.size()];
    return next == L'\\' || next == L'/' || folder.back() == L'\\';
}

bool IsShortcutName(std::wstring_view name) {
    return name.size() > 4 && EqualsAsciiNoCase(name.substr(name.size() - 4), L".lnk");
}

TTaskPath ParseTaskPath(std::wstring_view text) {
    TTaskPath task;
    std::wstring_view path = TrimBlanks(text);
    task.Folder = !path.empty() && path.back() == L'\\';
    while (!path.empty() && path.back() == L'\\') path.remove_suffix(1);
    while (!path.empty() && path.front() == L'\\') path.remove_prefix(1);
    if (path.empty()) return task;
    task.Empty = false;
    task.Path = L"\\" + std::wstring(path);
    return task;
}

}  // namespace purgex
