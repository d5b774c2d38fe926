#include "core/AccessRules.h"

#include "core/TextRules.h"

namespace purgex {

namespace {

using namespace access;

constexpr std::uint32_t kOwnRights = kDelete | kWriteDac | kWriteOwner;

// The rights by their names, for the reason a refusal gives.
std::wstring RightNames(std::uint32_t rights, TGuardedRole role) {
    const bool folder = role == TGuardedRole::HoldingFolder || role == TGuardedRole::FolderAbove;
    const std::pair<std::uint32_t, const wchar_t*> names[] = {
        {kWriteData, folder ? L"add files" : L"write"},
        {kAppendData, folder ? L"add folders" : L"append"},
        {kDeleteChild, L"delete what it holds"},
        {kDelete, L"delete or rename it"},
        {kWriteDac, L"change its permissions"},
        {kWriteOwner, L"take ownership"},
    };
    std::wstring text;
    for (const auto& [bit, name] : names)
        if (rights & bit) text += (text.empty() ? L"" : L", ") + std::wstring(name);
    return text;
}

std::wstring Who(std::wstring_view sid) {
    constexpr std::pair<std::wstring_view, std::wstring_view> known[] = {
        {L"S-1-1-0", L"Everyone"},
        {L"S-1-5-11", L"Authenticated Users"},
        {L"S-1-5-32-545", L"Users"},
        {L"S-1-5-4", L"INTERACTIVE"},
        {L"S-1-3-0", L"CREATOR OWNER"},
        {L"S-1-3-4", L"OWNER RIGHTS"},
    };
    if (sid.empty()) return L"an account this entry does not name plainly";
    for (auto [knownSid, name] : known)
        if (sid == knownSid) return std::wstring(name) + L" (" + std::wstring(sid) + L")";
    return L"the account " + std::wstring(sid);
}

std::wstring_view WithoutLongPrefix(std::wstring_view path) {
    if (path.starts_with(L"\\\\?\\") || path.starts_with(L"\\??\\")) path.remove_prefix(4);
    while (!path.empty() && path.back() == L'\\') path.remove_suffix(1);
    return path;
}

}  // namespace

std::uint32_t GuardedRights(TGuardedRole role) {
    switch (role) {
    case TGuardedRole::HoldingFolder: return kWriteData | kAppendData | kDeleteChild | kOwnRights;
    case TGuardedRole::FolderAbove: return kDeleteChild | kOwnRights;
    case TGuardedRole::Item: return kOwnRights;
    case TGuardedRole::WrittenFile: return kWriteData | kAppendData | kOwnRights;
    }
    return kFileAllAccess;
}

std::uint32_t MapGenericFileRights(std::uint32_t mask) {
    std::uint32_t rights = mask & ~(kGenericAll | kGenericWrite | kGenericRead | kGenericExecute | kMaximumAllowed);
    if (mask & (kGenericAll | kMaximumAllowed)) rights |= kFileAllAccess;
    if (mask & kGenericWrite) rights |= kFileGenericWrite;
    if (mask & kGenericRead) rights |= kFileGenericRead;
    if (mask & kGenericExecute) rights |= kFileGenericExecute;
    return rights;
}

bool IsAdministrativeSid(std::wstring_view sid) {
    return sid == kSystemSid || sid == kAdministratorsSid || sid == kTrustedInstallerSid;
}

std::optional<std::wstring> WhyOthersMayChange(const TObjectSecurity& security, TGuardedRole role) {
    if (!IsAdministrativeSid(security.OwnerSid))
        return L"it is owned by " + (security.OwnerSid.empty() ? std::wstring(L"nobody") : Who(security.OwnerSid)) +
               L", who may change its permissions";
    if (security.NullDacl) return std::wstring(L"it has no access list, so everyone may change it");
    const std::uint32_t guarded = GuardedRights(role);
    for (const TAccessEntry& entry : security.Entries) {
        if (!entry.Allow || (entry.Flags & kInheritOnly) || IsAdministrativeSid(entry.Sid)) continue;
        if (const std::uint32_t granted = MapGenericFileRights(entry.Mask) & guarded)
            return Who(entry.Sid) + L" may " + RightNames(granted, role);
    }
    return std::nullopt;
}

bool IsSameOrBelow(std::wstring_view path, std::wstring_view folder) {
    path = WithoutLongPrefix(path);
    folder = WithoutLongPrefix(folder);
    if (folder.empty() || path.size() < folder.size()) return false;
    if (!EqualsAsciiNoCase(path.substr(0, folder.size()), folder)) return false;
    return path.size() == folder.size() || path[folder.size()] == L'\\';
}

}  // namespace purgex
