/*
 * Judges whether a user's folder may be used, and words the reason when it may not.
 * UserFolderRefusal first classifies the path by its text, then asks the caller's callbacks about
 * the drive and last about the folder itself, stopping at the first refusal. So the callbacks see
 * only paths that begin with a drive, with or without the "\\?\" prefix. No state is kept between
 * calls.
 */
#include "core/UserFolders.h"

#include "core/FolderPlaceholders.h"
#include "core/TextRules.h"

namespace purgex {

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

wchar_t UpperLetter(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// C0 and C1 controls, DEL, and a half of a surrogate pair without its other half:
// none names a folder anybody made on purpose, and none shows as itself.
bool HoldsControl(std::wstring_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned long>(text[i]);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
        if (c >= 0xD800 && c <= 0xDBFF) {
            // Tested before the next unit is read, so a text that ends in a first half is not read
            // past its end.
            if (i + 1 == text.size()) return true;
            const auto next = static_cast<unsigned long>(text[i + 1]);
            if (next < 0xDC00 || next > 0xDFFF) return true;
            // Steps over the second half, which the branch below would otherwise take for a lone
            // one.
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return true;
        }
    }
    return false;
}

// After the drive: a colon would name a stream, the rest are wildcards and
// characters the file systems refuse.
bool HoldsNonNameCharacter(std::wstring_view rest, bool slashIsName) {
    // After "\\?\" a slash is part of a name, elsewhere it separates: "C:\a/b" passes,
    // "\\?\C:\a/b" does not.
    for (wchar_t c : rest)
        if (c == L':' || c == L'*' || c == L'?' || c == L'"' || c == L'<' || c == L'>' || c == L'|' ||
            (slashIsName && c == L'/'))
            return true;
    return false;
}

bool StartsWithDrive(std::wstring_view path) {
    // The backslash is required: "C:" and "C:x" depend on the drive's current folder.
    return path.size() >= 3 && IsLetter(path[0]) && path[1] == L':' && path[2] == L'\\';
}

TFolderPathClass DriveFolder(std::wstring_view path, bool literal) {
    // Needs a path that passed StartsWithDrive; the search begins after the drive's own colon,
    // which would otherwise refuse every path.
    if (HoldsNonNameCharacter(path.substr(2), literal)) return {TFolderPathKind::NotAName, 0};
    return {TFolderPathKind::Drive, UpperLetter(path[0])};
}

// "C:\a\\" becomes "C:\a", while "C:\" keeps its backslash. The result serves only for comparing.
std::wstring_view WithoutTrailingBackslashes(std::wstring_view path) {
    while (path.size() > 3 && path.back() == L'\\') path.remove_suffix(1);
    return path;
}

bool SameFolder(std::wstring_view a, std::wstring_view b) {
    // An empty path equals nothing, not even another empty one, so an empty default never excuses
    // a folder that does not exist.
    return !a.empty() && !b.empty() && EqualsAsciiNoCase(WithoutTrailingBackslashes(a), WithoutTrailingBackslashes(b));
}

std::wstring_view KindText(TFolderPathKind kind) {
    switch (kind) {
    case TFolderPathKind::Drive: return L"";
    case TFolderPathKind::NotAbsolute: return L"not an absolute path";
    case TFolderPathKind::Network: return L"a network path, not a folder on a local fixed drive";
    case TFolderPathKind::Device: return L"a device path, not a folder on a local fixed drive";
    case TFolderPathKind::Control: return L"it holds control characters";
    case TFolderPathKind::NotAName: return L"it holds characters that no folder name holds";
    }
    return L"?";
}

}  // namespace

TFolderPathClass ClassifyFolderPath(std::wstring_view path) {
    // Comes first, so a share path holding a tab is reported as Control, not Network.
    if (HoldsControl(path)) return {TFolderPathKind::Control, 0};
    // The system takes a "\\?\" path as it is written: only a drive's folder
    // after it is a folder of this machine's file systems.
    if (path.starts_with(L"\\\\?\\")) {
        const std::wstring_view rest = path.substr(4);
        if (StartsWithDrive(rest)) return DriveFolder(rest, true);
        if (rest.size() >= 4 && EqualsAsciiNoCase(rest.substr(0, 4), L"UNC\\")) return {TFolderPathKind::Network, 0};
        return {TFolderPathKind::Device, 0};
    }
    // Either slash is a separator to the system: "//host/share" is a share too.
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        // "\\.\x" is a device, but "\\.x\y" is a share, as its fourth character is no separator. A
        // path of three characters is settled before path[3] is read.
        const bool device = path.size() >= 3 && (path[2] == L'.' || path[2] == L'?') &&
                            (path.size() == 3 || IsSeparator(path[3]));
        return {device ? TFolderPathKind::Device : TFolderPathKind::Network, 0};
    }
    // Only one separator leads here, so the test above does not catch it; without this line it
    // would be reported as not absolute.
    if (path.size() >= 4 && IsSeparator(path[0]) && path[1] == L'?' && path[2] == L'?' && IsSeparator(path[3]))
        return {TFolderPathKind::Device, 0};
    if (StartsWithDrive(path)) return DriveFolder(path, false);
    return {TFolderPathKind::NotAbsolute, 0};
}

std::optional<std::wstring_view> DefaultUserFolder(int csidl, bool vistaLayout) {
    // The views point at string literals, so they stay valid after the return.
    switch (csidl) {
    case kFolderProfile: return L"";
    case kFolderDesktop: return L"Desktop";
    case kFolderAppData: return vistaLayout ? L"AppData\\Roaming" : L"Application Data";
    case kFolderLocalAppData: return vistaLayout ? L"AppData\\Local" : L"Local Settings\\Application Data";
    case kFolderStartMenu: return vistaLayout ? L"AppData\\Roaming\\Microsoft\\Windows\\Start Menu" : L"Start Menu";
    case kFolderPrograms: return vistaLayout ? L"AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs" : L"Start Menu\\Programs";
    case kFolderTemp: return vistaLayout ? L"AppData\\Local\\Temp" : L"Local Settings\\Temp";
    }
    return std::nullopt;
}

std::optional<std::wstring> UserFolderRefusal(std::wstring_view placeholder, const TUserFolder& folder,
                                              const TFolderQuestions& ask) {
    // Quotes the hive's value as written, not the folder it led to, so the user can find it there.
    const std::wstring where =
        std::wstring(placeholder) + L" is \"" + (folder.Written ? *folder.Written : folder.Folder) + L"\"" +
        (folder.Written ? L" in the user's hive" : L", the profile's default");
    constexpr std::wstring_view nothingThere = L"; nothing of the user's is looked at there";
    // Must precede the classification, which would call an empty path merely not absolute.
    if (folder.Folder.empty())
        return where + L": it names a folder of another account's, not one of this user's" + std::wstring(nothingThere);
    const TFolderPathClass path = ClassifyFolderPath(folder.Folder);
    if (path.Kind != TFolderPathKind::Drive)
        return where + L": " + std::wstring(KindText(path.Kind)) + std::wstring(nothingThere);
    // Asked before State, so that no folder on a network or removable drive is ever looked up.
    if (!ask.IsFixedDrive(path.Drive))
        return where + L": drive " + std::wstring(1, path.Drive) + L": is not a fixed local drive" +
               std::wstring(nothingThere);
    std::wstring why;
    switch (ask.State(folder.Folder, why)) {
    case TFolderState::Exists: return std::nullopt;
    // Refused even for the profile's default folder; only a folder known to be missing gets the
    // comparison below.
    case TFolderState::Unknown:
        return where + L": whether it exists cannot be told (" + why + L")" + std::wstring(nothingThere);
    case TFolderState::Missing: break;
    }
    // A profile need not have every folder yet; a folder moved to where nothing
    // is says nothing about where the user's files are.
    if (SameFolder(folder.Folder, folder.Default)) return std::nullopt;
    return where + L": no such folder, and it is not the profile's default, so the user's files may be elsewhere: " +
           L"nothing under it is taken as absent";
}

}  // namespace purgex
