// Every user of the machine: the profiles the system lists, each user's hive
// (the one already loaded for a user who is logged on, or the profile's
// NTUSER.DAT loaded under a temporary name for one who is not, always unloaded
// again), and the machine as the removal steps see it for that user.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/UniqueHandle.h"
#include "common/WindowsSystem.h"

namespace purgex {

inline constexpr wchar_t kProfileListKeyPath[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

struct TUserProfile {
    std::wstring Sid;
    std::wstring ProfilePath;  // ProfileImagePath, its environment names expanded
};

// The profiles of ordinary users (S-1-5-21-..., and S-1-12-1-... for accounts of
// a cloud directory), in the order the system lists them; the service
// accounts' profiles are left out.
std::vector<TUserProfile> ListUserProfiles();

// Whether `sid` is an ordinary user's: S-1-5-21-... or S-1-12-1-... .
bool IsUserSid(std::wstring_view sid);

// The account this program runs as, as a SID text; empty when it cannot be read.
std::wstring CurrentAccountSid();

// One user's hive, open for the removal. A hive this object loaded is unloaded
// when it goes, whatever happened meanwhile.
class TUserHive {
public:
    // Opens the hive of `profile`: the one at HKEY_USERS\<SID> when the user is
    // logged on, else the profile's NTUSER.DAT loaded under a temporary name.
    // Nothing, and the reason in `why`, when it cannot be had.
    static std::unique_ptr<TUserHive> Open(const TUserProfile& profile, std::wstring& why);
    ~TUserHive();
    TUserHive(const TUserHive&) = delete;
    TUserHive& operator=(const TUserHive&) = delete;

    HKEY Root() const { return Key.Get(); }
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
// %USERPROFILE% standing for the profile's own folder, never the caller's.
// Machine folders are the machine's.
class TUserSystem : public TWindowsSystem {
public:
    TUserSystem(const TUserHive& hive, TWindowsSystemOptions options) : TWindowsSystem(options), Hive(hive) {}

    std::wstring ExpandFolderPlaceholders(const std::wstring& text) override;
    std::wstring RootName(TRootKey root) override;

    // The folder of a per-user CSIDL number (or -1, the temporary folder, with a
    // trailing backslash) as this user's hive gives it; empty when it cannot.
    std::wstring UserFolder(int csidl) const;

protected:
    HKEY UserRoot() const override { return Hive.Root(); }

private:
    const TUserHive& Hive;
};

}  // namespace purgex
