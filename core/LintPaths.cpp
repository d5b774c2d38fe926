#include "core/LintPaths.h"

#include "core/FolderPlaceholders.h"
#include "core/SectionRules.h"

#include <algorithm>

#include "core/FolderPlaceholders.h"
#include "core/LintTables.h"
#include "core/RemovalRules.h"
#include "core/TextRules.h"

namespace purgex::lint {

// What each placeholder's folder is, for the messages.
static std::wstring_view PlaceholderKind(std::wstring_view placeholder) {
    if (placeholder == L"%WINDOWS%" || placeholder == L"%SYSTEM%" || placeholder == L"%SYSTEMX86%")
        return L"a system folder";
    if (placeholder == L"%PROGRAM_FILES%" || placeholder == L"%PROGRAM_FILESX86%" ||
        placeholder == L"%COMMON_APPDATA%" || placeholder == L"%TEMP%")
        return L"a shared folder";
    return L"a user folder";
}

std::wstring Decimal(size_t number) {
    std::wstring text = DecimalText(number);
    for (size_t at = text.size(); at > 3; at -= 3) text.insert(at - 3, L",");
    return text;
}

std::wstring Counted(size_t number, std::wstring_view one, std::wstring_view many) {
    return Decimal(number) + L" " + std::wstring(PluralWord(number, one, many));
}

std::wstring Entries(size_t number) { return Counted(number, L"entry", L"entries"); }

// A recipe text as a message shows it: quoted, and cut when long.
std::wstring Shown(std::wstring_view text) {
    constexpr size_t kShownChars = 80;
    if (text.size() <= kShownChars) return L"\"" + std::wstring(text) + L"\"";
    return L"\"" + std::wstring(text.substr(0, kShownChars)) + L"...\"";
}

bool IsWhiteSpace(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\v' || c == L'\f' || c == L'\r' || c == L'\n' || c == 0x00A0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// A name that is nothing once blanks of any kind and backslashes are trimmed.
bool IsEmptyName(std::wstring_view name) {
    return std::all_of(name.begin(), name.end(), [](wchar_t c) { return IsWhiteSpace(c) || c == L'\\'; });
}

std::wstring Join(const std::vector<std::wstring>& parts, size_t from) {
    std::wstring joined;
    for (size_t i = from; i < parts.size(); ++i) {
        if (i > from) joined += L'\\';
        joined += parts[i];
    }
    return joined;
}

std::vector<std::wstring> SplitParts(std::wstring_view path, std::wstring_view separators) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of(separators, start);
        if (end == std::wstring_view::npos) end = path.size();
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// ---------------------------------------------------------------------------
// Placeholders.

static const TFolderPlaceholder* PlaceholderAt(std::wstring_view text, size_t at) {
    for (const TFolderPlaceholder& placeholder : kFolderPlaceholders)
        if (text.substr(at).starts_with(placeholder.Text)) return &placeholder;
    return nullptr;
}

static bool IsNameChar(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'_';
}

// Texts between percent signs that look like placeholders but are none of the
// thirteen as written.
std::vector<TPlaceholderFault> FindPlaceholderFaults(std::wstring_view text) {
    std::vector<TPlaceholderFault> faults;
    for (size_t at = text.find(L'%'); at != std::wstring_view::npos; at = text.find(L'%', at)) {
        if (const TFolderPlaceholder* placeholder = PlaceholderAt(text, at)) {
            at += placeholder->Text.size();
            continue;
        }
        size_t end = at + 1;
        while (end < text.size() && IsNameChar(text[end])) ++end;
        if (end == at + 1) {
            ++at;
            continue;
        }
        const std::wstring_view name = text.substr(at + 1, end - at - 1);
        const TFolderPlaceholder* sameName = nullptr;
        for (const TFolderPlaceholder& placeholder : kFolderPlaceholders)
            if (EqualsAsciiNoCase(placeholder.Text.substr(1, placeholder.Text.size() - 2), name)) sameName = &placeholder;
        if (end < text.size() && text[end] == L'%') {
            std::wstring written(text.substr(at, end - at + 1));
            if (sameName)
                faults.push_back({written, L"is written in other letter case than " + std::wstring(sameName->Text)});
            else
                faults.push_back({written, L"is not one of the thirteen folder placeholders"});
            at = end + 1;
        } else {
            if (sameName)
                faults.push_back({std::wstring(text.substr(at, end - at)), L"lacks its closing \"%\""});
            at = end;
        }
    }
    return faults;
}

// The first text of the form %NAME% or one of the thirteen.
std::optional<std::wstring> FindPlaceholderLike(std::wstring_view text) {
    for (size_t at = text.find(L'%'); at != std::wstring_view::npos; at = text.find(L'%', at + 1)) {
        size_t end = at + 1;
        while (end < text.size() && IsNameChar(text[end])) ++end;
        if (end > at + 1 && end < text.size() && text[end] == L'%') return std::wstring(text.substr(at, end - at + 1));
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Folders, as written.

static bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// Windows drops trailing dots and blanks from each part of a path.
static std::wstring WithoutTrailingDots(std::wstring part) {
    while (!part.empty() && (part.back() == L'.' || part.back() == L' ')) part.pop_back();
    return part;
}

static bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

TFolderClass ClassifyFolder(std::wstring_view folder) {
    // "\\?\C:\x" and "\\?\UNC\server\share\x" name what "C:\x" and "\\server\share\x" name.
    std::wstring text(folder);
    if (text.starts_with(L"\\\\?\\") || text.starts_with(L"\\\\.\\")) {
        text.erase(0, 4);
        if (text.size() >= 4 && EqualsAsciiNoCase(std::wstring_view(text).substr(0, 4), L"UNC\\"))
            text.replace(0, 3, L"\\");
    }
    std::wstring_view rest = text;
    std::wstring base;      // the placeholder the folder starts with
    std::wstring rootWhat;  // or the root it starts with
    if (rest.size() >= 2 && IsSeparator(rest[0]) && IsSeparator(rest[1])) {
        // Past the server's and the share's names.
        size_t at = 2;
        for (int name = 0; name < 2; ++name) {
            while (at < rest.size() && IsSeparator(rest[at])) ++at;
            while (at < rest.size() && !IsSeparator(rest[at])) ++at;
        }
        rootWhat = L"the root folder of a share";
        rest.remove_prefix(at);
    } else if (const TFolderPlaceholder* placeholder = PlaceholderAt(rest, 0);
               placeholder && (rest.size() == placeholder->Text.size() || IsSeparator(rest[placeholder->Text.size()]))) {
        base = placeholder->Text;
        rest.remove_prefix(placeholder->Text.size());
    } else if (rest.size() >= 2 && IsDriveLetter(rest[0]) && rest[1] == L':') {
        if (rest.size() > 2 && !IsSeparator(rest[2]))
            return {TFolderKind::Relative, L""};  // "C:dir" lies below drive C's current folder
        rootWhat = L"the root folder of drive " + std::wstring(rest.substr(0, 2));
        rest.remove_prefix(2);
    } else if (!rest.empty() && IsSeparator(rest[0])) {
        rootWhat = L"the root folder of the current drive";
    } else {
        return {TFolderKind::Relative, L""};
    }

    std::vector<std::wstring> parts;
    bool above = false;
    for (const std::wstring& written : SplitParts(rest, L"\\/")) {
        if (written == L"..") {
            if (parts.empty())
                above = true;
            else
                parts.pop_back();
            continue;
        }
        std::wstring part = WithoutTrailingDots(written);
        if (!part.empty()) parts.push_back(AsciiUpper(part));
    }
    if (!base.empty()) {
        if (above && parts.empty()) return {TFolderKind::Shared, L"a folder above " + base};
        if (parts.empty() && !above) return {TFolderKind::Shared, base + L" itself, " + std::wstring(PlaceholderKind(base))};
        if (above) return {TFolderKind::Shared, L"a folder beside " + base};
    } else if (parts.empty()) {
        return {TFolderKind::Root, rootWhat};
    }
    // A shared folder below a placeholder or a root.
    for (const TSharedFolder& shared : kSharedFolders) {
        if (!EqualsAscii(base, shared.Base)) continue;
        std::vector<std::wstring> below = SplitParts(FromAscii(shared.Below), L"\\");
        if (below.size() != parts.size()) continue;
        bool same = true;
        for (size_t i = 0; i < parts.size() && same; ++i) same = below[i] == L"*" || below[i] == parts[i];
        if (same)
            return {TFolderKind::Shared,
                    std::wstring(folder) + L", a folder that Windows, its programs or its user keep"};
    }
    return {TFolderKind::Other, L""};
}

std::optional<std::wstring> SharedFolderMatching(std::wstring_view tree) {
    const TFolderClass itself = ClassifyFolder(tree);
    if (itself.Kind == TFolderKind::Shared || itself.Kind == TFolderKind::Root) return L"is " + itself.What;
    const TTreePattern pattern = SplitTreePattern(tree);
    if (!HoldsWildcards(pattern.Leaf)) return std::nullopt;
    const std::wstring parent = FolderWithBackslash(pattern.Parent);
    // Each folder a placeholder stands for, and each shared folder's last
    // part, in the pattern's place.
    std::vector<std::wstring> names;
    for (const TFolderPlaceholder& placeholder : kFolderPlaceholders) names.emplace_back(placeholder.Text);
    for (const TSharedFolder& shared : kSharedFolders) {
        const std::string_view below = shared.Below;
        names.push_back(FromAscii(below.substr(below.find_last_of('\\') == std::string_view::npos
                                                   ? 0
                                                   : below.find_last_of('\\') + 1)));
    }
    for (const std::wstring& candidate : names) {
        if (candidate == L"*" || !MatchesWildcards(candidate, pattern.Leaf)) continue;
        const TFolderClass matched = ClassifyFolder(parent + candidate);
        if (matched.Kind == TFolderKind::Shared || matched.Kind == TFolderKind::Root)
            return L"matches " + matched.What;
    }
    return std::nullopt;
}

// The file and folder steps take only absolute paths: "X:\\..." and "\\\\?\\...", or
// what a placeholder at the start expands to.
bool IsAbsoluteOnceExpanded(std::wstring_view path) { return PlaceholderAt(path, 0) || IsAbsolutePath(path); }



static bool IsWildcard(wchar_t c) { return kWildcards.find(c) != std::wstring_view::npos; }

// A mask that leaves hardly any file of a folder out: wildcards with fewer than
// three other characters, a short extension not counted ("*", "*.*", "*.dll",
// "a?.exe", "<.<").
bool IsBroadMask(std::wstring_view mask) {
    if (mask.find_first_of(kWildcards) == std::wstring_view::npos) return false;
    std::wstring_view name = mask;
    if (size_t dot = name.find_last_of(L".\""); dot != std::wstring_view::npos && name.size() - dot - 1 <= 4)
        name = name.substr(0, dot);
    const size_t literal = static_cast<size_t>(std::count_if(name.begin(), name.end(), [](wchar_t c) {
        return !IsWildcard(c) && c != L'.' && !IsWhiteSpace(c);
    }));
    return literal < 3;
}

// The first part of a path written as an 8.3 short name ("PROGRA~1"): a "~"
// followed by a digit. The checks cannot know which long name it stands for.
std::optional<std::wstring> ShortNamePart(std::wstring_view path) {
    for (const std::wstring& part : SplitParts(path, L"\\/")) {
        for (size_t at = part.find(L'~'); at != std::wstring::npos; at = part.find(L'~', at + 1))
            if (at + 1 < part.size() && part[at + 1] >= L'0' && part[at + 1] <= L'9') return part;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Registry keys.

TKeyName KeyName(std::vector<std::wstring> parts) {
    TKeyName key;
    key.Parts = std::move(parts);
    for (const std::wstring& part : key.Parts) key.Folded.push_back(AsciiUpper(part));
    return key;
}

std::wstring ShownKey(TRootKey root, const TKeyName& key) {
    std::wstring text(RootKeyName(root));
    if (!key.Parts.empty()) text += L"\\" + Join(key.Parts);
    return text;
}

// The key that a registry-key entry deletes: its key path trimmed where it spells
// out the subkey, then the subkey below it, or below the root key when the
// subkey begins with a backslash. Empty parts name no key of their own.
TKeyName DeletedKey(std::wstring_view keyPath, std::wstring_view subkey) {
    std::vector<std::wstring> parts;
    if (!subkey.starts_with(L'\\')) parts = SplitParts(TrimKeyPath(keyPath, subkey), L"\\");
    for (std::wstring& part : SplitParts(subkey, L"\\")) parts.push_back(std::move(part));
    return KeyName(std::move(parts));
}

static bool IsControlSet(std::wstring_view part) {
    return part.size() == 13 && part.starts_with(L"CONTROLSET") &&
           std::all_of(part.begin() + 10, part.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// Why deleting the key would take what is not the target's; nothing when the
// key may go.
std::optional<std::wstring> WhyKeyTooBroad(const TKeyName& key) {
    std::vector<std::wstring> parts = key.Folded;
    if (parts.size() >= 2 && parts[0] == L"SOFTWARE" && parts[1] == L"WOW6432NODE") parts.erase(parts.begin() + 1);
    if (parts.size() >= 3 && parts[0] == L"SOFTWARE" && parts[1] == L"CLASSES" && parts[2] == L"WOW6432NODE")
        parts.erase(parts.begin() + 2);
    if (parts.size() >= 2 && parts[0] == L"SYSTEM" && IsControlSet(parts[1])) parts[1] = L"CURRENTCONTROLSET";
    if (parts.empty()) return L"the whole root key";
    if (parts.size() == 1) return L"a key directly below the root key";
    const std::wstring joined = Join(parts);
    for (std::string_view shared : kSharedKeys)
        if (EqualsAscii(joined, shared)) return L"a key that Windows and other programs share";
    if (parts.size() == 4 && joined.starts_with(L"SYSTEM\\CURRENTCONTROLSET\\SERVICES\\"))
        for (std::string_view service : kSystemServices)
            if (EqualsAsciiNoCase(parts[3], service)) return L"the key of a service of Windows itself";
    return std::nullopt;
}

static bool IsRedirectedClassKey(std::wstring_view folded) {
    return std::any_of(std::begin(kRedirectedClassKeys), std::end(kRedirectedClassKeys),
                       [&](std::string_view key) { return EqualsAscii(folded, key); });
}

// Whether 64-bit Windows shows a 32-bit program another key than a 64-bit one
// under this name.
bool IsRedirected(TRootKey root, const TKeyName& key) {
    const std::vector<std::wstring>& parts = key.Folded;
    switch (root) {
    case TRootKey::ClassesRoot:
        return !parts.empty() && IsRedirectedClassKey(parts[0]);
    case TRootKey::CurrentUser:
        return parts.size() >= 3 && parts[0] == L"SOFTWARE" && parts[1] == L"CLASSES" && IsRedirectedClassKey(parts[2]);
    case TRootKey::LocalMachine:
        break;
    }
    if (parts.size() < 2 || parts[0] != L"SOFTWARE" || parts[1] == L"WOW6432NODE") return false;
    if (parts[1] == L"CLASSES") return parts.size() >= 3 && IsRedirectedClassKey(parts[2]);
    const std::wstring joined = Join(parts);
    for (std::string_view shared : kKeysSharedByBothViews)
        if (const std::wstring key = FromAscii(shared); joined == key || joined.starts_with(key + L"\\"))
            return false;
    return true;
}

}  // namespace purgex::lint
