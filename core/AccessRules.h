// Whether anyone but the machine's administrators may change a file or folder:
// the decision over an object's owner and its access list, kept free of the
// system so that every case is table-tested. The Windows side reads the owner
// and the entries and hands them over as SID texts and masks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace purgex {

// The access bits the decision looks at, as the system defines them for files
// and folders (a folder's "add file" is a file's "write data", and so on).
namespace access {
inline constexpr std::uint32_t kWriteData = 0x0002;       // a folder: add a file
inline constexpr std::uint32_t kAppendData = 0x0004;      // a folder: add a sub-folder
inline constexpr std::uint32_t kDeleteChild = 0x0040;     // a folder: delete or rename what it holds
inline constexpr std::uint32_t kDelete = 0x00010000;
inline constexpr std::uint32_t kWriteDac = 0x00040000;
inline constexpr std::uint32_t kWriteOwner = 0x00080000;
inline constexpr std::uint32_t kMaximumAllowed = 0x02000000;
inline constexpr std::uint32_t kGenericAll = 0x10000000;
inline constexpr std::uint32_t kGenericExecute = 0x20000000;
inline constexpr std::uint32_t kGenericWrite = 0x40000000;
inline constexpr std::uint32_t kGenericRead = 0x80000000;
// What the generic rights stand for on a file or folder.
inline constexpr std::uint32_t kFileAllAccess = 0x001F01FF;
inline constexpr std::uint32_t kFileGenericWrite = 0x00120116;
inline constexpr std::uint32_t kFileGenericRead = 0x00120089;
inline constexpr std::uint32_t kFileGenericExecute = 0x001200A0;
// An entry's flag: it is only handed down to what the folder holds.
inline constexpr std::uint8_t kInheritOnly = 0x08;
}  // namespace access

// The accounts that own the machine: SYSTEM, the Administrators group and the
// installer service. Everyone else is an ordinary user here.
inline constexpr std::wstring_view kSystemSid = L"S-1-5-18";
inline constexpr std::wstring_view kAdministratorsSid = L"S-1-5-32-544";
inline constexpr std::wstring_view kTrustedInstallerSid =
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

struct TAccessEntry {
    std::wstring Sid;  // as text; empty when the entry's kind keeps it where it cannot be read
    std::uint32_t Mask = 0;
    bool Allow = true;  // false: a deny entry
    std::uint8_t Flags = 0;
};

struct TObjectSecurity {
    std::wstring OwnerSid;
    bool NullDacl = false;  // no access list at all: everyone may do everything
    std::vector<TAccessEntry> Entries;
};

// What an object is to the one who asks, and so which rights on it matter.
enum class TGuardedRole {
    // The folder the program writes in, or that holds what it schedules: nobody
    // else may add to it, delete or rename what it holds, delete it, or change
    // its access list or owner.
    HoldingFolder,
    // A folder above that one: nobody else may delete or rename it (delete, or
    // "delete child" on what it holds), nor change its access list or owner.
    FolderAbove,
    // The item itself (a file or folder scheduled for deletion): nobody else
    // may delete or rename it, nor change its access list or owner.
    Item,
    // A file the program writes to (its log): as an item, and nobody else may
    // write to it either.
    WrittenFile,
};

// The rights of `role` that nobody but the administrators may have.
std::uint32_t GuardedRights(TGuardedRole role);

// The rights an entry's mask grants on a file or folder, the generic ones mapped.
std::uint32_t MapGenericFileRights(std::uint32_t mask);

bool IsAdministrativeSid(std::wstring_view sid);

// Why someone other than SYSTEM, the Administrators or the installer service may
// change `security`'s object in the way `role` guards against; nothing when only
// they may. An owner who is anyone else may always rewrite the access list.
// Deny entries are never counted in the object's favour: an allow for someone
// else stands whatever is denied before it, so the answer errs on the side of
// refusing. Entries handed down only (inherit-only) do not apply to the object.
std::optional<std::wstring> WhyOthersMayChange(const TObjectSecurity& security, TGuardedRole role);

// The rules for profile folders: true when `path` is `folder` or lies below it
// (letter case of a to z aside, a trailing backslash on either ignored).
bool IsSameOrBelow(std::wstring_view path, std::wstring_view folder);

}  // namespace purgex
