// What the backup's writer and its restore share: the manifest's JSON, registry
// keys opened as themselves, and the names of roots and views in the manifest.
#pragma once

#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "cli/BackupCodec.h"
#include "common/UniqueHandle.h"
#include "core/JsonDocument.h"
#include "core/Trace.h"

namespace purgex {

// The manifest is kept and read with the programs' own JSON tree: reading it
// throws nothing, and a manifest it cannot read is refused as a whole.
using TBackupJson = TJsonValue;

// The manifest's layout on disk: one space a level, ASCII with escapes.
inline constexpr size_t kManifestIndent = 1;

// The manifest's format inside the report's envelope: raised on any change a
// restore could misread.
inline constexpr int kBackupFormat = 1;

struct TBackupState {
    std::wstring Folder;
    TMaskKey Key{};
    TBackupJson Items = TBackupJson::Array();
    unsigned long long Bytes = 0;
    std::uint64_t NextBlob = 1;
    std::string CreatedAt;
    // Each folder's creation and last-write times before the removal first
    // took something out of it, which changed them; by the folder's path.
    std::map<std::wstring, std::pair<unsigned long long, unsigned long long>> FolderTimes;
};

// Wide names as UTF-8 JSON strings, and back.
std::string JsonText(std::wstring_view text);
std::wstring WideFromJson(const TBackupJson& text);

// A registry name (a key's path, a value's name) as the record's `field`; one
// that UTF-8 cannot carry (it holds a lone surrogate, which the registry takes)
// also as its UTF-16 units in hex, in `field` + "Utf16", so that it comes back
// as it was.
void PutRegistryName(TBackupJson& record, const std::string& field, std::wstring_view name);
std::wstring RegistryNameOf(const TBackupJson& record, const std::string& field);

// A number of the manifest that Windows takes as a DWORD; nothing when the
// field is missing, no number or too large for one.
std::optional<unsigned long> DwordField(const TBackupJson& record, std::string_view field);

// "32", "64" or null: the view an item was kept in.
TBackupJson ViewJson(TRegistryView view);
REGSAM ViewAccess(const TBackupJson& view);

// A FILETIME as one number, and back.
unsigned long long FileTimeNumber(const FILETIME& time);
FILETIME NumberFileTime(unsigned long long number);

// Whether the open key is a registry link (a SymbolicLinkValue of type REG_LINK).
bool IsRegistryLink(HKEY key);
std::wstring RegistryLinkTarget(HKEY key);

// The blob file's name for a blob number, "b0000\\000001.bin", in the folder
// BlobFolderName names.
std::wstring BlobName(std::uint64_t blob);
std::wstring BlobFolderName(std::uint64_t blob);

// The security descriptor of an open file (owner, group, access list) as hex;
// empty when it cannot be read.
std::string FileSecurityHex(HANDLE file);

}  // namespace purgex
