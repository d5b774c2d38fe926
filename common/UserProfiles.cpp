/*
 * Lists the machine's user profiles, opens a user's registry hive, and works out that user's
 * folders from it. ListUserProfiles gives the SID and folder that TUserHive::Open needs; Open
 * takes the hive the system has loaded or loads NTUSER.DAT under a temporary key, which the
 * destructor unloads. TUserSystem then reads folder paths from the hive and expands them for that
 * user instead of the caller. A folder that is refused is never put in place of its placeholder.
 */
#include "common/UserProfiles.h"

#include <sddl.h>

#include <algorithm>
#include <atomic>

#include "common/CommonUnit.h"
#include "common/Encoding.h"
#include "common/GetWinVersionInfo.h"
#include "core/FolderPlaceholders.h"
#include "common/RegistryOps.h"
#include "common/SystemFunctions.h"
#include "core/TextRules.h"

namespace purgex {

namespace {

// The first call gives the size with the closing null, the second fills the buffer: "C:" needs 3,
// and the resize brings it back to 2. Should the environment grow between the calls, `length`
// exceeds `needed` and the result is empty, not cut off.
std::wstring ExpandEnvironment(const std::wstring& text) {
    DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (needed == 0) return {};
    std::wstring expanded(needed, L'\0');
    DWORD length = ExpandEnvironmentStringsW(text.c_str(), expanded.data(), needed);
    if (length == 0 || length > needed) return {};
    expanded.resize(length - 1);
    return expanded;
}

// The names a user's folder may be written with that mean the same for every
// user of the machine; any other (%APPDATA%, %TEMP%, ...) would be the caller's.
bool IsMachineVariable(std::wstring_view name) {
    for (std::wstring_view machine : {L"SYSTEMDRIVE", L"SYSTEMROOT", L"WINDIR", L"PROGRAMDATA", L"ALLUSERSPROFILE"})
        if (EqualsAsciiNoCase(name, machine)) return true;
    return false;
}

// A folder as a user's hive writes it ("%USERPROFILE%\AppData\Roaming"), for
// the user whose profile is `profile`; empty when it names something of the
// caller's.
std::wstring ExpandForUser(std::wstring_view text, const std::wstring& profile) {
    // With the profile "C:\Users\A", "%USERPROFILE%\Desktop" takes the profile for the name, then
    // the rest as it stands, and gives "C:\Users\A\Desktop". What is put in is not searched for
    // variables again.
    std::wstring result;
    for (size_t at = 0; at < text.size();) {
        const size_t open = text.find(L'%', at);
        if (open == std::wstring_view::npos) {
            result.append(text.substr(at));
            break;
        }
        const size_t close = text.find(L'%', open + 1);
        // A percent sign without a partner makes the text unreadable as a path, and empty is the
        // answer for that.
        if (close == std::wstring_view::npos) return {};
        result.append(text.substr(at, open - at));
        const std::wstring_view name = text.substr(open + 1, close - open - 1);
        if (EqualsAsciiNoCase(name, L"USERPROFILE"))
            result += profile;
        else if (IsMachineVariable(name))
            result += ExpandEnvironment(L"%" + std::wstring(name) + L"%");
        else
            return {};
        at = close + 1;
    }
    return result;
}

// Nothing is returned when the key cannot be opened, so a caller can go on to another place, as
// UserFolder does.
std::optional<std::wstring> ReadValue(HKEY root, const wchar_t* keyPath, const wchar_t* name) {
    TRegistryHandle registry(KEY_READ);
    registry.SetRootKey(root);
    if (!registry.OpenKey(keyPath, false)) return std::nullopt;
    return registry.ReadString(name);
}

constexpr wchar_t kUserShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr wchar_t kShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The value names under the two keys above. Null means that a folder has none there; the temporary
// folder is one such, and UserFolder reads it from the Environment key.
const wchar_t* ShellFolderName(int csidl) {
    switch (csidl) {
    case kFolderAppData: return L"AppData";
    case kFolderLocalAppData: return L"Local AppData";
    case kFolderStartMenu: return L"Start Menu";
    case kFolderPrograms: return L"Programs";
    case kFolderDesktop: return L"Desktop";
    }
    return nullptr;
}

// Network, removable and unknown drives all give false. GetDriveTypeW wants the root with its
// backslash, "C:\".
bool IsFixedDrive(wchar_t drive) {
    const wchar_t root[] = {drive, L':', L'\\', L'\0'};
    return GetDriveTypeW(root) == DRIVE_FIXED;
}

// A file that stands where the folder should be counts as Missing. `why` is written only for
// Unknown, when the system could not say whether the folder is there.
TFolderState FolderState(const std::wstring& folder, std::wstring& why) {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return attributes & FILE_ATTRIBUTE_DIRECTORY ? TFolderState::Exists : TFolderState::Missing;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return TFolderState::Missing;
    why = SystemErrorText(error);
    return TFolderState::Unknown;
}

// Ten digits are as many as the largest 32-bit part of a SID has, 4294967295. An empty text is no
// number, so two dashes in a row make a SID invalid.
bool IsDecimal(std::wstring_view text) {
    return !text.empty() && text.size() <= 10 &&
           std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// Loading and unloading a hive needs both; an elevated administrator holds them
// disabled.
bool EnableHivePrivileges(std::wstring& why) {
    // Both are asked for in one call, and `why` is set only when that fails.
    const DWORD status = EnablePrivileges({SE_RESTORE_NAME, SE_BACKUP_NAME});
    if (status == ERROR_SUCCESS) return true;
    why = status == ERROR_PRIVILEGE_NOT_HELD
              ? L"the privileges to load a hive (SeRestorePrivilege, SeBackupPrivilege) cannot be enabled"
              : SystemErrorText(status);
    return false;
}

}  // namespace

// A machine's own and its domain's users are S-1-5-21-...; the users who sign in
// with a cloud directory account, as on machines that Intune manages, S-1-12-1-...
bool IsUserSid(std::wstring_view sid) {
    // Both prefixes are nine characters long, and every part after them must be decimal. Thus
    // S-1-5-21-1-2-3-1001 passes, while S-1-5-18 fails at the prefix and a key such as
    // S-1-5-21-1-2-3-1001_Classes fails at its last part.
    std::wstring_view rest;
    if (sid.starts_with(L"S-1-5-21-"))
        rest = sid.substr(9);
    else if (sid.starts_with(L"S-1-12-1-"))
        rest = sid.substr(9);
    else
        return false;
    // The loop checks each part that a dash follows and cuts it off; the last part has no dash and
    // is checked after the loop.
    for (size_t dash; (dash = rest.find(L'-')) != std::wstring_view::npos; rest.remove_prefix(dash + 1))
        if (!IsDecimal(rest.substr(0, dash))) return false;
    return IsDecimal(rest);
}

std::vector<TUserProfile> ListUserProfiles() {
    std::vector<TUserProfile> profiles;
    TUniqueKey list;
    // The flag makes a 32-bit process read the 64-bit registry view too, where the system keeps
    // the list.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProfileListKeyPath, 0, KEY_READ | KEY_WOW64_64KEY, list.Put()) !=
        ERROR_SUCCESS)
        return profiles;
    // A key's name has at most 255 characters, so it fits with its closing null.
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        // RegEnumKeyExW overwrites the length with that of the name it found, so it has to be set
        // anew on each round.
        DWORD length = static_cast<DWORD>(std::size(name));
        if (RegEnumKeyExW(list.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        const std::wstring sid(name, length);
        if (!IsUserSid(sid)) continue;
        TRegistryHandle registry(KEY_READ | KEY_WOW64_64KEY);
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        std::optional<std::wstring> path;
        if (registry.OpenKey(std::wstring(kProfileListKeyPath) + L"\\" + sid, false))
            path = registry.ReadString(L"ProfileImagePath");
        // A user whose folder is not recorded is listed all the same, with an empty path: Open can
        // still find the hive if the user is logged on.
        profiles.push_back({sid, path ? ExpandEnvironment(*path) : std::wstring()});
    }
    return profiles;
}

std::wstring CurrentAccountSid() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
    TUniqueKernelHandle token(raw);
    DWORD size = 0;
    // This call is expected to fail; it only reports the size that the buffer needs.
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size)) return {};
    wchar_t* text = nullptr;
    // The SID lies inside `buffer`, which therefore must stay until the text is made.
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return {};
    // The text is freed on leaving, after the returned string has been copied from it.
    TUniqueLocalMemory held(text);
    return text;
}

// There are three good results: the hive the system has loaded, one loaded here from its file, and
// an object without a key for a user who has no hive file. Null, with `why`, means that the hive
// could not be reached, so a caller must not take it for "nothing there".
std::unique_ptr<TUserHive> TUserHive::Open(const TUserProfile& profile, std::wstring& why,
                                           TOpenLoadedHive openLoaded) {
    std::unique_ptr<TUserHive> hive(new TUserHive());
    hive->User = profile;
    // A user who is logged on: the system has the hive loaded already.
    if (RegOpenKeyExW(HKEY_USERS, profile.Sid.c_str(), 0, KEY_ALL_ACCESS, hive->Key.Put()) == ERROR_SUCCESS)
        return hive;
    if (profile.ProfilePath.empty() || !IsAbsolutePath(profile.ProfilePath)) {
        why = L"the profile has no folder";
        return nullptr;
    }
    const std::wstring file = profile.ProfilePath + L"\\NTUSER.DAT";
    if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // No file, no hive: nothing of this user's is in the registry.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return hive;
        why = L"its hive \"" + file + L"\" cannot be looked at: " + SystemErrorText(error);
        return nullptr;
    }
    // Needed only for loading from the file, so a hive that is loaded already opens without them.
    if (!EnableHivePrivileges(why)) return nullptr;
    static std::atomic<unsigned> counter{0};
    // The process id and a counter keep the name apart from those of other running copies and of
    // earlier calls, as in Purgex-1234-1- followed by the SID. The counter is atomic, so threads
    // do not get the same number.
    const std::wstring name =
        L"Purgex-" + DecimalText(GetCurrentProcessId()) + L"-" + DecimalText(++counter) + L"-" + profile.Sid;
    if (LSTATUS status = RegLoadKeyW(HKEY_USERS, name.c_str(), file.c_str()); status != ERROR_SUCCESS) {
        // Wine keeps a key of that name after a file it could not load; the
        // name is this run's own, so whatever stands there is unloaded.
        RegUnLoadKeyW(HKEY_USERS, name.c_str());
        why = L"its hive \"" + file + L"\" cannot be loaded: " + SystemErrorText(static_cast<unsigned long>(status));
        return nullptr;
    }
    // Set after the load has succeeded and before the key is opened: the destructor then unloads
    // only what was loaded here, and does so even if the opening fails.
    hive->Temporary = name;
    const LSTATUS status = openLoaded ? openLoaded(HKEY_USERS, name.c_str(), hive->Key.Put())
                                      : RegOpenKeyExW(HKEY_USERS, name.c_str(), 0, KEY_ALL_ACCESS, hive->Key.Put());
    if (status != ERROR_SUCCESS) {
        why = L"its hive \"" + file + L"\" cannot be opened: " + SystemErrorText(static_cast<unsigned long>(status));
        return nullptr;  // the destructor unloads it
    }
    return hive;
}

TUserHive::~TUserHive() {
    // The key must be closed first, since a hive with an open key in it cannot be unloaded. The
    // same goes for any key a caller has opened below Root().
    Key.Reset();
    if (!Temporary.empty()) RegUnLoadKeyW(HKEY_USERS, Temporary.c_str());
}

// Gives the folder's default place, what the hive says about it, and the path that results. The
// order is: the default below the profile, the written value if there is a hive, then its
// expansion for this user.
TUserFolder TUserSystem::UserFolder(int csidl) const {
    const std::wstring& profile = Hive.Profile().ProfilePath;
    TUserFolder folder;
    const std::optional<std::wstring_view> below = DefaultUserFolder(csidl, IsWindowsVistaOrLater());
    // A folder with no known place in a profile gives an empty result, without a look at the hive.
    if (!below) return folder;
    folder.Default = below->empty() ? profile : profile + L"\\" + std::wstring(*below);
    if (Hive.HasHive()) {
        if (csidl == kFolderTemp) {
            folder.Written = ReadValue(Hive.Root(), L"Environment", L"TEMP");
        } else if (const wchar_t* name = ShellFolderName(csidl)) {
            folder.Written = ReadValue(Hive.Root(), kUserShellFolders, name);
            // The second key is asked only when the first has no value; a value found in the first
            // one wins.
            if (!folder.Written) folder.Written = ReadValue(Hive.Root(), kShellFolders, name);
        }
    }
    // A written value always beats the default, even when it cannot be expanded. The path is then
    // empty instead of the default, which would point to a place the user does not use.
    folder.Folder = folder.Written ? ExpandForUser(*folder.Written, profile) : folder.Default;
    return folder;
}

// The answer for each folder is worked out once and kept, also when it is "no refusal". Later
// changes to the drive or the folder are not seen by this object.
const std::optional<std::wstring>& TUserSystem::Refusal(const TFolderPlaceholder& placeholder) {
    auto known = Refusals.find(placeholder.Csidl);
    if (known != Refusals.end()) return known->second;
    const TFolderQuestions questions{IsFixedDrive, FolderState};
    return Refusals[placeholder.Csidl] = UserFolderRefusal(placeholder.Text, UserFolder(placeholder.Csidl), questions);
}

// Gives the first refusal, in the table's order, among the per-user placeholders that the text
// contains. Placeholders for the machine's folders are not judged here.
std::optional<std::wstring> TUserSystem::FolderRefusal(const std::wstring& text) {
    for (const TFolderPlaceholder& placeholder : kFolderPlaceholders)
        if (placeholder.PerUser && text.find(placeholder.Text) != std::wstring::npos)
            if (const std::optional<std::wstring>& why = Refusal(placeholder)) return why;
    return std::nullopt;
}

std::wstring TUserSystem::ExpandFolderPlaceholders(const std::wstring& text) {
    // The namespace is written out because the member of the same name would otherwise be found
    // instead of the free function.
    return purgex::ExpandFolderPlaceholders(text, [this](int csidl) {
        for (const TFolderPlaceholder& placeholder : kFolderPlaceholders) {
            if (placeholder.Csidl != csidl || !placeholder.PerUser) continue;
            // A folder that may not be used stays a placeholder, and so names no folder.
            if (Refusal(placeholder)) return std::wstring();
            std::wstring folder = UserFolder(csidl).Folder;
            // The temporary folder is given with a closing backslash, "C:\Temp\" for "C:\Temp".
            // The test for empty comes first because back() needs at least one character.
            if (csidl == kFolderTemp && !folder.empty() && folder.back() != L'\\') folder += L'\\';
            return folder;
        }
        // Reached for folders that are not a user's own; they are the same for every user.
        return GetSpecialFolder(csidl);
    });
}

std::wstring TUserSystem::RootName(TRootKey root) {
    // The user's SID is shown even when the hive is loaded under a temporary key, so that the name
    // means something after the hive is unloaded.
    if (root == TRootKey::CurrentUser) return L"HKEY_USERS\\" + Hive.Profile().Sid;
    return TWindowsSystem::RootName(root);
}

}  // namespace purgex
