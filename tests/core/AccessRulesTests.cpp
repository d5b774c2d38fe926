/*
 * Checks, without touching a real file, how an owner and an access list are judged and how paths
 * are compared for containment. Small builders assemble access lists from SID strings and masks; a
 * table then passes them to WhyOthersMayChange together with the role the object plays, and
 * compares the whole sentence it returns. The same grant can be harmless in one role and reported
 * in another, so several cases differ only in role. The later tests pin two rules separately: how
 * generic rights map to file rights, and where one path counts as lying below another.
 */
#include <gtest/gtest.h>

#include "core/AccessRules.h"

namespace purgex {
namespace {

using namespace access;

// Well-known SIDs are the same on every Windows machine, so the expected sentences can give them a
// name, as in "Users (S-1-5-32-545)".
constexpr wchar_t kUsers[] = L"S-1-5-32-545";
constexpr wchar_t kEveryone[] = L"S-1-1-0";
constexpr wchar_t kAuthenticatedUsers[] = L"S-1-5-11";
constexpr wchar_t kCreatorOwner[] = L"S-1-3-0";
// An ordinary account's SID has no fixed name, so reasons call it "the account" followed by the
// SID.
constexpr wchar_t kUser[] = L"S-1-5-21-1004336348-1177238915-682003330-1001";
constexpr wchar_t kSystem[] = L"S-1-5-18";
constexpr wchar_t kAdministrators[] = L"S-1-5-32-544";

constexpr std::uint32_t kReadAndExecute = 0x001200A9;
// This mask includes delete (0x00010000) but neither change permissions (0x00040000) nor take
// ownership (0x00080000). Granted to Authenticated Users on an Item, it therefore yields only "may
// delete or rename it"; its write bits are not reported in that role.
constexpr std::uint32_t kModify = 0x001301BF;
// Object inherit (1) plus container inherit (2). Without kInheritOnly such an entry still applies
// to the folder itself as well as being handed down.
constexpr std::uint8_t kObjectAndContainerInherit = 0x03;

// With flags left at 0 the entry applies to the object itself and is not handed down.
TAccessEntry Allow(const wchar_t* sid, std::uint32_t mask, std::uint8_t flags = 0) { return {sid, mask, true, flags}; }
TAccessEntry Deny(const wchar_t* sid, std::uint32_t mask, std::uint8_t flags = 0) { return {sid, mask, false, flags}; }

// The access list a folder the program makes carries, and the one of a folder
// below Program Files on a stock machine.
const std::vector<TAccessEntry> kAdminOnly = {Allow(kSystem, kFileAllAccess, kObjectAndContainerInherit),
                                              Allow(kAdministrators, kFileAllAccess, kObjectAndContainerInherit)};
// Expected to pass as a holding folder although it names Users and CREATOR OWNER: the Users entry
// that applies here only reads and executes, and CREATOR OWNER's full control is inherit-only.
// TrustedInstaller is accepted both as owner and with full access.
std::vector<TAccessEntry> ProgramFilesFolder() {
    return {Allow(kTrustedInstallerSid.data(), kFileAllAccess),
            Allow(kTrustedInstallerSid.data(), kGenericAll, kInheritOnly | kObjectAndContainerInherit),
            Allow(kSystem, kModify),
            Allow(kSystem, kGenericAll, kInheritOnly | kObjectAndContainerInherit),
            Allow(kAdministrators, kModify),
            Allow(kUsers, kReadAndExecute),
            Allow(kUsers, kGenericRead | kGenericExecute, kInheritOnly | kObjectAndContainerInherit),
            Allow(kCreatorOwner, kGenericAll, kInheritOnly | kObjectAndContainerInherit)};
}

// Takes the list by value, so kAdminOnly stays unchanged between cases. As kAdminOnly alone gives
// no reason, any reason in such a case comes from the added entry.
std::vector<TAccessEntry> With(std::vector<TAccessEntry> entries, TAccessEntry more) {
    entries.push_back(std::move(more));
    return entries;
}

TEST(AccessRules, OnlyTheAdministratorsMayChangeAFolderOrTheReasonSaysWhoMayAndHow) {
    // Security holds the owner's SID, whether the access list is NULL, and the entries. The flag
    // matters because both kinds of list have no entries: a NULL list lets everyone in, while an
    // empty one grants nobody anything.
    struct Case {
        const char* Name;
        TObjectSecurity Security;
        TGuardedRole Role;
        const wchar_t* Reason;  // nullptr: only the administrators may change it
    };
    // The sentences fix wording and order as well as the verdict. For example, generic write for
    // Everyone on a holding folder gives "add files, add folders", while generic all on a folder
    // above leaves both out and lists deleting, permissions and ownership.
    const Case cases[] = {
        {"made by the program", {kAdministrators, false, kAdminOnly}, TGuardedRole::HoldingFolder, nullptr},
        {"owned by SYSTEM", {kSystem, false, kAdminOnly}, TGuardedRole::HoldingFolder, nullptr},
        {"below Program Files", {kTrustedInstallerSid.data(), false, ProgramFilesFolder()},
         TGuardedRole::HoldingFolder, nullptr},
        {"owned by a user", {kUser, false, kAdminOnly}, TGuardedRole::HoldingFolder,
         L"it is owned by the account S-1-5-21-1004336348-1177238915-682003330-1001, who may change its permissions"},
        {"owned by a user, even as a folder above", {kUser, false, kAdminOnly}, TGuardedRole::FolderAbove,
         L"it is owned by the account S-1-5-21-1004336348-1177238915-682003330-1001, who may change its permissions"},
        {"no owner", {L"", false, kAdminOnly}, TGuardedRole::Item,
         L"it is owned by nobody, who may change its permissions"},
        {"a NULL access list", {kAdministrators, true, {}}, TGuardedRole::Item,
         L"it has no access list, so everyone may change it"},
        {"an empty access list: the owner alone", {kAdministrators, false, {}}, TGuardedRole::HoldingFolder,
         nullptr},
        {"Users may add files",
         {kAdministrators, false, With(kAdminOnly, Allow(kUsers, kReadAndExecute | kWriteData))},
         TGuardedRole::HoldingFolder, L"Users (S-1-5-32-545) may add files"},
        {"Everyone: generic write",
         {kAdministrators, false, With(kAdminOnly, Allow(kEveryone, kGenericWrite))}, TGuardedRole::HoldingFolder,
         L"Everyone (S-1-1-0) may add files, add folders"},
        {"Everyone: generic all",
         {kAdministrators, false, With(kAdminOnly, Allow(kEveryone, kGenericAll))}, TGuardedRole::FolderAbove,
         L"Everyone (S-1-1-0) may delete what it holds, delete or rename it, change its permissions, take "
         L"ownership"},
        {"Authenticated Users: modify",
         {kAdministrators, false, With(kAdminOnly, Allow(kAuthenticatedUsers, kModify))}, TGuardedRole::Item,
         L"Authenticated Users (S-1-5-11) may delete or rename it"},
        {"a user: take ownership", {kAdministrators, false, With(kAdminOnly, Allow(kUser, kWriteOwner))},
         TGuardedRole::Item,
         L"the account S-1-5-21-1004336348-1177238915-682003330-1001 may take ownership"},
        {"maximum allowed for Users", {kAdministrators, false, With(kAdminOnly, Allow(kUsers, kMaximumAllowed))},
         TGuardedRole::Item, L"Users (S-1-5-32-545) may delete or rename it, change its permissions, take ownership"},
        {"an entry whose account cannot be read", {kAdministrators, false, With(kAdminOnly, Allow(L"", kDelete))},
         TGuardedRole::Item, L"an account this entry does not name plainly may delete or rename it"},
        {"CREATOR OWNER, applying to the folder itself",
         {kAdministrators, false, With(kAdminOnly, Allow(kCreatorOwner, kGenericAll))}, TGuardedRole::FolderAbove,
         L"CREATOR OWNER (S-1-3-0) may delete what it holds, delete or rename it, change its permissions, take "
         L"ownership"},
        // Handed down only: it does not apply to the folder.
        {"Users: full control, inherit-only",
         {kAdministrators, false, With(kAdminOnly, Allow(kUsers, kGenericAll, kInheritOnly | 0x03))},
         TGuardedRole::HoldingFolder, nullptr},
        // Denied rights are no allow; the allow after them is counted all the same.
        {"a deny alone", {kAdministrators, false, With(kAdminOnly, Deny(kEveryone, kFileAllAccess))},
         TGuardedRole::HoldingFolder, nullptr},
        {"a deny before an allow",
         {kAdministrators, false, {Deny(kUsers, kWriteData), Allow(kUsers, kWriteData), kAdminOnly[0]}},
         TGuardedRole::HoldingFolder, L"Users (S-1-5-32-545) may add files"},
        // The rights each role guards, and those it leaves.
        {"Users may add folders to a folder above",
         {kAdministrators, false, With(kAdminOnly, Allow(kUsers, kReadAndExecute | kAppendData))},
         TGuardedRole::FolderAbove, nullptr},
        {"Users may add folders to the holding folder",
         {kAdministrators, false, With(kAdminOnly, Allow(kUsers, kReadAndExecute | kAppendData))},
         TGuardedRole::HoldingFolder, L"Users (S-1-5-32-545) may add folders"},
        {"Users may delete what a folder above holds",
         {kAdministrators, false, With(kAdminOnly, Allow(kUsers, kDeleteChild))}, TGuardedRole::FolderAbove,
         L"Users (S-1-5-32-545) may delete what it holds"},
        {"Users may write a scheduled file", {kAdministrators, false, With(kAdminOnly, Allow(kUsers, kGenericWrite))},
         TGuardedRole::Item, nullptr},
        {"Users may write the log", {kAdministrators, false, With(kAdminOnly, Allow(kUsers, kGenericWrite))},
         TGuardedRole::WrittenFile, L"Users (S-1-5-32-545) may write, append"},
        {"Users may read the log", {kAdministrators, false, With(kAdminOnly, Allow(kUsers, kGenericRead))},
         TGuardedRole::WrittenFile, nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<std::wstring> reason = WhyOthersMayChange(c.Security, c.Role);
        // The placeholder makes a missing reason fail as a readable mismatch instead of
        // dereferencing an empty optional. In the other branch *reason is safe, since the message
        // is built only when the expectation fails, that is, when a reason exists.
        if (c.Reason)
            EXPECT_EQ(reason.value_or(L"(admin-only)"), c.Reason) << c.Name;
        else
            EXPECT_FALSE(reason) << c.Name << ": " << testing::PrintToString(*reason);
    }
}

TEST(AccessRules, GenericRightsMapToTheFileRights) {
    EXPECT_EQ(MapGenericFileRights(kGenericAll), kFileAllAccess);
    // Masked, because generic write also maps to rights beyond these two.
    EXPECT_EQ(MapGenericFileRights(kGenericWrite) & (kWriteData | kAppendData), kWriteData | kAppendData);
    // Generic write brings no right to delete or take over, which is why Users holding it on an
    // Item give no reason.
    EXPECT_EQ(MapGenericFileRights(kGenericWrite) & (kDelete | kWriteDac | kWriteOwner | kDeleteChild), 0u);
    // Reading and executing share no bit with what a written file guards, so readers of the log
    // are not reported.
    EXPECT_EQ(MapGenericFileRights(kGenericRead | kGenericExecute) & GuardedRights(TGuardedRole::WrittenFile), 0u);
    // Specific rights given beside a generic one must survive the mapping: delete stays, and only
    // generic read is expanded.
    EXPECT_EQ(MapGenericFileRights(kDelete | kGenericRead), kDelete | kFileGenericRead);
}

TEST(AccessRules, APathIsBelowAFolderOnlyAtANameBoundary) {
    struct Case {
        const wchar_t* Path;
        const wchar_t* Folder;
        bool Expected;
    };
    const Case cases[] = {
        {L"C:\\users\\bob\\AppData\\x.dll", L"C:\\users\\bob", true},
        {L"C:\\USERS\\BOB\\x.dll", L"c:\\users\\bob\\", true},
        {L"\\\\?\\C:\\users\\bob\\x.dll", L"C:\\users\\bob", true},
        {L"C:\\users\\bob", L"C:\\users\\bob", true},
        {L"C:\\users\\bobby\\x.dll", L"C:\\users\\bob", false},
        {L"C:\\users", L"C:\\users\\bob", false},
        {L"C:\\Program Files\\x.dll", L"C:\\users", false},
        {L"C:\\x.dll", L"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSameOrBelow(c.Path, c.Folder), c.Expected) << c.Path << L" / " << c.Folder;
}

}  // namespace
}  // namespace purgex
