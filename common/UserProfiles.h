// Every user of the machine: the profiles the system lists, each user's hive
// (the one already loaded for a user who is logged on, or the profile's
// NTUSER.DAT loaded under a temporary name for one who is not, always unloaded
// again), and the machine as the removal steps see it for that user.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/UniqueHandle.h"
#include "common/WindowsSystem.h"
#include "core/FolderPlaceholders.h"
#include "core/UserFolders.h"

namespace purgex {

inline constexpr wchar_t kProfileListKeyPath[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

struct TUserProfile {
    std::wstring Sid;
    std::wstring ProfilePath;  // ProfileImagePath, its environment names expanded
};

// The profiles of ordinary users (S-1-5-21-..., and S-1-12-1-... for accounts of
// a cloud directory), in the order the system lists them; the service
// accounts' profiles, and entries named anything but a plain SID (the
// "<SID>.bak" the system leaves of a profile it had to make again), are left out.
std::vector<TUserProfile> ListUserProfiles();

// Whether `sid` is an ordinary user's SID, and nothing more: S-1-5-21-... or
// S-1-12-1-..., each part after it a number.
bool IsUserSid(std::wstring_view sid);

// The account this program runs as, as a SID text; empty when it cannot be read.
std::wstring CurrentAccountSid();

// One user's hive, open for the removal. A hive this object loaded is unloaded
// when it goes, whatever happened meanwhile. A profile whose NTUSER.DAT does not
// exist has no hive: nothing of that user's is in the registry, and the user's
// folders are the profile's defaults.
class TUserHive {
public:
    // Opens the hive of `profile`: the one at HKEY_USERS\<SID> when the user is
    // logged on, else the profile's NTUSER.DAT loaded under a temporary name,
    // or none when that file does not exist. Nothing, and the reason in `why`,
    // when the hive cannot be had: a file that is there but will not load.
    // `openLoaded` opens a hive once it is loaded (RegOpenKeyExW with full
    // access when null): the tests stand in a refusal there, which the system
    // cannot be made to give for real.
    using TOpenLoadedHive = LSTATUS (*)(HKEY users, const wchar_t* name, HKEY* key);
    static std::unique_ptr<TUserHive> Open(const TUserProfile& profile, std::wstring& why,
                                           TOpenLoadedHive openLoaded = nullptr);
    ~TUserHive();
    TUserHive(const TUserHive&) = delete;
    TUserHive& operator=(const TUserHive&) = delete;

    // Null when the profile has no hive.
    HKEY Root() const { return Key.Get(); }
    bool HasHive() const { return Key.Get() != nullptr; }
    const TUserProfile& Profile() const { return User; }
    // Loaded by this object, under this name below HKEY_USERS; empty when the
    // user's own hive was open already.
    const std::wstring& TemporaryName() const { return Temporary; }

private:
    TUserHive() = default;
    TUserProfile User;
    TUniqueKey Key;
    std::wstring Temporary;
};

// The machine for one user's traces: HKEY_CURRENT_USER is that user's hive, named
// HKEY_USERS\<SID>, and the user's folders are read from that hive, with
// %USERPROFILE% standing for the profile's own folder, never the caller's; a
// folder the hive does not name is the profile's default. The user wrote the
// hive: a folder of it is used only as UserFolderRefusal allows, and one refused
// expands to nothing. Machine folders are the machine's.
class TUserSystem : public TWindowsSystem {
public:
    TUserSystem(const TUserHive& hive, TWindowsSystemOptions options) : TWindowsSystem(options), Hive(hive) {}

    std::wstring ExpandFolderPlaceholders(const std::wstring& text) override;
    std::optional<std::wstring> FolderRefusal(const std::wstring& text) override;
    std::wstring RootName(TRootKey root) override;

    // The folder of a per-user CSIDL number (or -1, the temporary folder) as this
    // user's hive writes it, expanded for this user, and the profile's default.
    TUserFolder UserFolder(int csidl) const;

protected:
    HKEY UserRoot() const override { return Hive.Root(); }

private:
    const std::optional<std::wstring>& Refusal(const TFolderPlaceholder& placeholder);

    const TUserHive& Hive;
    // Each per-user folder's answer, asked once for the part of the run.
    std::map<int, std::optional<std::wstring>> Refusals;
};

}  // namespace purgex
