// Keeping each trace before the steps remove it: every kind's record, the blobs
// of file contents, the backup folder and its manifest.
#include "cli/Backup.h"

#include <shlobj.h>

#include <algorithm>
#include <map>
#include <set>

#include "cli/BackupRecords.h"
#include "cli/FileStreams.h"
#include "cli/Sha256.h"
#include "cli/ConsoleOutput.h"
#include "common/CommonUnit.h"
#include "common/Encoding.h"
#include "common/FileOps.h"
#include "common/FolderSecurity.h"
#include "common/RegistryOps.h"
#include "common/ShellLibraries.h"
#include "common/SystemFunctions.h"
#include "common/TaskScheduler.h"
#include "core/TextRules.h"

namespace purgex {

// ---------------------------------------------------------------- shared records

std::string JsonText(std::wstring_view text) { return ToUtf8(text); }

// Takes the UTF-8 text back to UTF-16 in two calls, the first only to learn the length. Anything
// that is not a string, and an empty string, gives an empty result before the calls, since
// MultiByteToWideChar fails on a length of zero.
std::wstring WideFromJson(const TBackupJson& text) {
    if (!text.IsString()) return {};
    const std::string utf8 = text.TextOr();
    if (utf8.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

namespace {

// Walks the UTF-16 units and steps over each proper pair. D83D followed by DE00 is a pair and
// passes; D83D at the end of the name, or DE00 with no high unit before it, gives true. Registry
// names may hold such units, and UTF-8 has no form for them.
bool HoldsLoneSurrogate(std::wstring_view name) {
    for (size_t i = 0; i < name.size(); ++i) {
        const wchar_t unit = name[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF)
            ++i;
        else if (unit >= 0xD800 && unit <= 0xDFFF)
            return true;
    }
    return false;
}

}  // namespace

// The readable UTF-8 field is written for each name. The second field, with its "Utf16" suffix,
// appears only where UTF-8 would lose something, and RegistryNameOf prefers it.
void PutRegistryName(TBackupJson& record, const std::string& field, std::wstring_view name) {
    record[field] = JsonText(name);
    if (!HoldsLoneSurrogate(name)) return;
    // Each unit goes in low byte first, so the single unit D800 becomes the bytes 00 and D8.
    // RegistryNameOf puts them together in the same order; the two have to change together.
    std::string units;
    for (const wchar_t unit : name) {
        units += static_cast<char>(unit & 0xFF);
        units += static_cast<char>(unit >> 8 & 0xFF);
    }
    record[field + "Utf16"] = HexText(units);
}

// The inverse of PutRegistryName. The exact units win when they are there and decode to an even
// number of bytes; otherwise the readable field is used, which is enough for a name without lone
// surrogates.
std::wstring RegistryNameOf(const TBackupJson& record, const std::string& field) {
    if (const TBackupJson* exact = record.Find(field + "Utf16")) {
        const std::optional<std::string> units = HexBytes(exact->TextOr());
        if (units && units->size() % 2 == 0) {
            std::wstring name(units->size() / 2, L'\0');
            // The casts to unsigned char keep a byte such as D8 from being sign-extended, which
            // would set the upper bits of the unit.
            for (size_t i = 0; i < name.size(); ++i)
                name[i] = static_cast<wchar_t>(static_cast<unsigned char>((*units)[2 * i]) |
                                               static_cast<unsigned char>((*units)[2 * i + 1]) << 8);
            return name;
        }
    }
    return WideFromJson(record.Member(field));
}

// The view as the manifest holds it: the number 32 or 64, or null for the default view. ViewAccess
// reads it back.
TBackupJson ViewJson(TRegistryView view) {
    switch (view) {
    case TRegistryView::Bits32: return 32;
    case TRegistryView::Bits64: return 64;
    case TRegistryView::Default: break;
    }
    return nullptr;
}

// Anything other than 32 or 64, null included, adds no view flag, so the key is opened in the
// process's default view.
REGSAM ViewAccess(const TBackupJson& view) {
    if (view.Unsigned() == 32u) return KEY_WOW64_32KEY;
    if (view.Unsigned() == 64u) return KEY_WOW64_64KEY;
    return 0;
}

// A number beyond 32 bits is turned away instead of being cut down: 4294967296 gives nothing,
// where a plain cast would give 0. A field that is no unsigned number gives nothing as well.
std::optional<unsigned long> DwordField(const TBackupJson& record, std::string_view field) {
    const std::optional<std::uint64_t> number = record.Member(field).Unsigned();
    if (!number || *number > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<unsigned long>(*number);
}

// The high half is widened before the shift; shifted as a DWORD it would have no room for the
// upper 32 bits. High 1 and low 5 give 4294967301, and NumberFileTime splits that back into 5 and
// 1.
unsigned long long FileTimeNumber(const FILETIME& time) {
    return static_cast<unsigned long long>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

// FILETIME has its low half first, hence the order of the two initialisers.
FILETIME NumberFileTime(unsigned long long number) {
    return {static_cast<DWORD>(number), static_cast<DWORD>(number >> 32)};
}

// Asks only for the value's type, with no buffer for its data. The key has to be opened with
// REG_OPTION_OPEN_LINK: without it Windows follows the link, and the handle is that of the target,
// which has no such value.
bool IsRegistryLink(HKEY key) {
    DWORD type = REG_NONE;
    return RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
           type == REG_LINK;
}

// The target's length comes from the size the registry reports, as link data carries no
// terminating NUL. There is room for 1023 characters; a longer target makes the query fail and
// gives an empty string.
std::wstring RegistryLinkTarget(HKEY key) {
    wchar_t target[1024] = {};
    DWORD size = sizeof target - sizeof(wchar_t);
    DWORD type = REG_NONE;
    if (RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, &type, reinterpret_cast<BYTE*>(target), &size) !=
        ERROR_SUCCESS)
        return {};
    return std::wstring(target, size / sizeof(wchar_t));
}

namespace {

// Pads with zeros on the left and never cuts: 7 at width 4 gives 0007, while 12345 at width 4
// stays 12345.
std::wstring Digits(std::uint64_t number, size_t width) {
    std::wstring digits = DecimalText(static_cast<unsigned long>(number));
    return std::wstring(digits.size() < width ? width - digits.size() : 0, L'0') + digits;
}

}  // namespace

// 256 blobs a folder: under Wine, making a file of a new name looks through its
// whole folder for the name, which over one folder of 10,000 blobs costs more
// than reading the files they keep.
std::wstring BlobFolderName(std::uint64_t blob) { return L"b" + Digits(blob / 256, 4); }

// Blob 300 lies at b0001\000300.bin, as 300 / 256 is 1. The file carries the whole number and not
// its place in the folder, so the name alone identifies the blob.
std::wstring BlobName(std::uint64_t blob) { return BlobFolderName(blob) + L"\\" + Digits(blob, 6) + L".bin"; }

namespace {

// A bound on what one key tree or one file may hold in a backup: the manifest
// lives in memory until it is written.
constexpr size_t kTreeKeyLimit = 200000;
// 1 GiB, or 1073741824 bytes. KeepItem holds a file's content and all its named streams in memory
// together, and measures their sum against this.
constexpr unsigned long long kFileSizeLimit = 1ULL << 30;

std::wstring Reason(DWORD error) { return SystemErrorText(error); }

}  // namespace

// The first call is expected to fail for want of a buffer; it is made for the size it leaves
// behind. An empty result means the descriptor could not be read, and the caller stores that empty
// text as it is.
std::string FileSecurityHex(HANDLE file) {
    DWORD size = 0;
    GetKernelObjectSecurity(file, KeptSecurityInformation(), nullptr, 0, &size);
    if (!size) return {};
    std::string bytes(size, '\0');
    if (!GetKernelObjectSecurity(file, KeptSecurityInformation(), bytes.data(), size, &size)) return {};
    return HexText(bytes);
}

// ---------------------------------------------------------------- the folder

std::wstring DefaultBackupRoot() {
    // ProgramData, "All Users\Application Data" on XP: the machine's own data.
    const std::wstring folder = ShellSpecialFolder(CSIDL_COMMON_APPDATA);
    // An empty root is passed on as empty, so that CreateInDefaultPlace can tell the user why,
    // instead of a path that starts at "\Purgex".
    if (folder.empty()) return {};
    return folder + L"\\Purgex\\Backups";
}

namespace {

using TGenRandom = BOOLEAN(WINAPI*)(PVOID, ULONG);

// The function is looked up once and kept in the static. False means either that it could not be
// found or that it gave no bytes; Create treats that as a failure, because its key comes from
// here.
bool RandomBytes(void* buffer, ULONG size) {
    // RtlGenRandom, advapi32's SystemFunction036 since XP.
    static const auto generate = LookUpFunction<TGenRandom>(L"advapi32.dll", "SystemFunction036");
    return generate && generate(buffer, size);
}

// Keeps the parts of a backup's name at a fixed width, so that names sort by time: 7 gives 07 and
// 12 stays 12.
std::wstring TwoDigits(WORD value) { return (value < 10 ? L"0" : L"") + DecimalText(value); }

}  // namespace

// The time is UTC, as the Z says, so a change of the local clock's zone does not disturb the
// order. The third of April at 07:09:02 gives a name with 0403T070902Z- in it, then eight hex
// digits from four random bytes that tell apart two backups made in the same second.
std::wstring NewBackupName() {
    SYSTEMTIME now;
    GetSystemTime(&now);
    unsigned char id[4] = {};
    RandomBytes(id, sizeof id);
    return DecimalText(now.wYear) + TwoDigits(now.wMonth) + TwoDigits(now.wDay) + L"T" + TwoDigits(now.wHour) +
           TwoDigits(now.wMinute) + TwoDigits(now.wSecond) + L"Z-" +
           WideText(HexText(std::string_view(reinterpret_cast<const char*>(id), sizeof id)));
}

namespace {

// The entries "." and ".." are in a listing of an empty folder too, so they do not count.
bool FolderIsEmpty(const std::wstring& folder) {
    for (const TFolderEntry& entry : ListFolder(LongPath(folder) + L"\\*"))
        if (entry.Name != L"." && entry.Name != L"..") return false;
    return true;
}

// Writes a new file of the backup folder: made here, never one that was there.
bool WriteNewFile(const std::wstring& path, std::string_view bytes, std::wstring& why) {
    // CREATE_NEW makes the call fail when the name is taken, which is what keeps an earlier file
    // from being overwritten. Share mode 0 lets nobody else open the file while it is being
    // written.
    TUniqueFile file(CreateFileW(LongPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) {
        why = Reason(GetLastError());
        return false;
    }
    // Writes at most 16 MiB a call: 40 MiB go out as 16, 16 and 8. Empty content skips the loop
    // and leaves an empty file, which is a success.
    for (size_t done = 0; done < bytes.size();) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 24));
        DWORD written = 0;
        // A call that succeeds but writes nothing also ends the loop, which would otherwise go
        // round for ever without moving on.
        if (!WriteFile(file.Get(), bytes.data() + done, chunk, &written, nullptr) || !written) {
            why = Reason(GetLastError());
            return false;
        }
        done += written;
    }
    return true;
}

}  // namespace

// The tests come before anything is made: an absolute path, no link on the way, and then either no
// folder at all or an empty one. On each failure the result is null and `why` holds the text for
// the user.
std::unique_ptr<TBackupStore> TBackupStore::Create(const std::wstring& folder, std::wstring& why) {
    const std::wstring full = FullPath(folder);
    if (full.empty()) {
        why = L"not an absolute path";
        return nullptr;
    }
    // A link on the way would put the backup somewhere other than the path the user was told.
    if (std::optional<std::wstring> link = LinkOnTheWay(full)) {
        why = *link;
        return nullptr;
    }
    const DWORD attributes = GetFileAttributesW(LongPath(full).c_str());
    // No attributes means that nothing is there yet, which is the usual case; MakeAdminOnlyFolder
    // then deals with the path.
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            why = L"a file of that name is there";
            return nullptr;
        }
        if (!FolderIsEmpty(full)) {
            why = L"the folder is not empty: a backup is kept only in a new or empty folder";
            return nullptr;
        }
    }
    // This has to succeed before any blob is written: the blob folders made later take their
    // access from this folder.
    if (std::optional<std::wstring> problem = MakeAdminOnlyFolder(full)) {
        why = *problem;
        return nullptr;
    }
    std::unique_ptr<TBackupStore> store(new TBackupStore);
    store->Impl = std::make_unique<TBackupState>();
    store->Impl->Folder = full;
    // One key for the whole store. StoreBlob hands it to PackContent with each blob, and Finish
    // writes it into the manifest, so blobs and manifest belong together.
    if (!RandomBytes(store->Impl->Key.data(), static_cast<ULONG>(store->Impl->Key.size()))) {
        why = L"no random key can be had from the system";
        return nullptr;
    }
    return store;
}

// Tries the default place, and at most once more after setting a folder aside. `folder` is filled
// even when the result is null; `setAside` is filled only when something was really moved.
std::unique_ptr<TBackupStore> TBackupStore::CreateInDefaultPlace(std::wstring& folder, std::wstring& why,
                                                                std::wstring& setAside) {
    const std::wstring root = DefaultBackupRoot();
    if (root.empty()) {
        why = L"the system names no folder for the machine's data (ProgramData)";
        return nullptr;
    }
    folder = root + L"\\" + NewBackupName();
    if (std::unique_ptr<TBackupStore> store = Create(folder, why)) return store;
    // %ProgramData%\Purgex made first by an ordinary user, or opened to others
    // since, would keep every removal from keeping its backup, and so from
    // removing anything, for good. It is set aside under a name of its own,
    // with all it holds, as it is (nothing of it is read, run or deleted), and
    // the folder is made afresh for the administrators alone.
    const std::wstring purgex = root.substr(0, root.rfind(L'\\'));
    // With no Purgex folder there, nothing stands in the way that could be moved, so the first
    // failure stands and `why` still holds its reason. The same goes for a folder that is found to
    // be the administrators' alone.
    if (GetFileAttributesW(LongPath(purgex).c_str()) == INVALID_FILE_ATTRIBUTES) return nullptr;
    const std::optional<std::wstring> squatted = WhyNotAdminOnly(purgex, TGuardedRole::FolderAbove);
    if (!squatted) return nullptr;
    // The new name ends in a fresh backup name, so that setting aside a second time does not run
    // into the folder set aside before.
    const std::wstring aside = purgex + L".set-aside-" + NewBackupName();
    // With no flags this is a plain rename: it replaces nothing that has the new name and copies
    // nothing to another volume. The failure is added to `why`, which still holds the reason the
    // first Create gave.
    if (!MoveFileExW(LongPath(purgex).c_str(), LongPath(aside).c_str(), 0)) {
        why += L"; it is not the administrators' alone (" + *squatted + L") and could not be set aside: " +
               Reason(GetLastError());
        return nullptr;
    }
    setAside = aside + L" (" + *squatted + L")";
    // The same `folder` as in the first try, now below a Purgex folder that has to be made anew. A
    // second failure is final.
    return Create(folder, why);
}

TBackupStore::~TBackupStore() = default;
const std::wstring& TBackupStore::Folder() const { return Impl->Folder; }
size_t TBackupStore::ItemCount() const { return Impl->Items.Size(); }
unsigned long long TBackupStore::ByteCount() const { return Impl->Bytes; }

// To be called once, after the last trace is kept: the items are copied into the manifest at this
// moment, and a later one would not be in it. A second call on the same folder fails, because
// WriteNewFile does not replace the manifest.
bool TBackupStore::Finish(const std::string& report, std::wstring& why) {
    // The remove's own report, whole, with what a restore needs beside it.
    std::string problem;
    std::optional<TBackupJson> manifest = TBackupJson::Parse(report, problem);
    // The report has to be an object, since the backup's own data is added to it as one more
    // member.
    if (!manifest || !manifest->IsObject()) {
        why = L"the report is no JSON document";
        return false;
    }
    TBackupJson backup;
    backup["format"] = kBackupFormat;
    backup["folder"] = JsonText(Impl->Folder);
    backup["maskKey"] = HexText(std::string_view(reinterpret_cast<const char*>(Impl->Key.data()), Impl->Key.size()));
    backup["bytes"] = Impl->Bytes;
    backup["items"] = Impl->Items;
    (*manifest)["backup"] = std::move(backup);
    // The text is kept in a variable because the digest has to be of exactly the bytes written;
    // dumping again with another layout would give another digest.
    const std::string text = manifest->Dump(true, kManifestIndent);
    const std::wstring manifestPath = Impl->Folder + L"\\" + kManifestName;
    const std::wstring digestPath = Impl->Folder + L"\\" + kManifestDigestName;
    // The digest is written only after the whole manifest is, so a folder with a digest file has a
    // complete manifest beside it. If the manifest fails, the digest is not tried.
    return WriteNewFile(manifestPath, text, why) && WriteNewFile(digestPath, Sha256Hex(text) + "\n", why);
}

// ---------------------------------------------------------------- the records

namespace {

// What one walk of a tree gathers. ReadTree passes the same object down through all its levels, so
// the limits and the byte count hold for the tree as a whole and not for one branch.
struct TTreeRead {
    // The registry view flag, handed on to each opening of a subkey so that the whole tree is read
    // in the view its top was opened in.
    REGSAM View = 0;
    // Whether a key that shuts the administrators out may be taken over: only
    // in the target's own trees, which the removal takes over in any case.
    bool MayTakeOver = false;
    // A flat list and not a nested one: each record carries its path relative to the top, whose
    // own path is empty.
    TBackupJson Keys = TBackupJson::Array();
    // Counts the data of the values only, not names, security or the hex text they become.
    unsigned long long Bytes = 0;
    std::wstring Failure;
    // The keys that shut the administrators out and were taken over to be
    // read, with their security as it was: put back if the tree is not kept.
    std::vector<std::pair<TUniqueKey, std::string>> TakenOver;

    // Goes from the last key taken over to the first, so deeper keys get their security back
    // before those above them. The list is cleared, so a second call does nothing. A key whose
    // handle is empty is passed over.
    void PutBackTakenOver() {
        for (size_t i = TakenOver.size(); i-- > 0;)
            if (TakenOver[i].first) SetKeySecurity(TakenOver[i].first.Get(), TakenOver[i].second.data());
        TakenOver.clear();
    }
};

// Every value of the open key, with its type and bytes exactly.
bool ReadValues(HKEY key, TBackupJson& values, unsigned long long& bytes, std::wstring& failure) {
    // The largest name, in characters without its NUL, and the largest data, in bytes, at this
    // moment. They give the first size of the buffers; values may still grow before the loop gets
    // to them.
    DWORD nameMax = 0, dataMax = 0;
    LSTATUS status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &nameMax,
                                      &dataMax, nullptr, nullptr);
    if (status != ERROR_SUCCESS) {
        failure = Reason(static_cast<DWORD>(status));
        return false;
    }
    std::vector<wchar_t> name(nameMax + 2);
    std::string data(dataMax + 2, '\0');
    for (DWORD index = 0;; ++index) {
        // Both lengths are set again on each round, because RegEnumValueW overwrites them with
        // what it used.
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD dataLength = static_cast<DWORD>(data.size());
        DWORD type = REG_NONE;
        status = RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type,
                               reinterpret_cast<BYTE*>(data.data()), &dataLength);
        if (status == ERROR_MORE_DATA) {
            // Grown meanwhile: ask again with room enough.
            name.resize(name.size() * 2 + 256);
            // Doubling, or the size the call asked for if that is more, so that a value that keeps
            // growing is caught up with quickly.
            data.resize(std::max<size_t>(data.size() * 2, dataLength + 2));
            // Makes the loop's ++index come back to the same value. At index 0 the unsigned number
            // wraps to its maximum and then back to 0, which is well defined.
            --index;
            continue;
        }
        // The only way out with success: each value has been seen.
        if (status == ERROR_NO_MORE_ITEMS) return true;
        if (status != ERROR_SUCCESS) {
            failure = Reason(static_cast<DWORD>(status));
            return false;
        }
        bytes += dataLength;
        TBackupJson value = TBackupJson::Object();
        // The name is taken by its counted length, so a NUL inside it is kept. The key's default
        // value comes with an empty name.
        PutRegistryName(value, "name", std::wstring_view(name.data(), nameLength));
        value["type"] = type;
        value["data"] = HexText(std::string_view(data.data(), dataLength));
        values.PushBack(std::move(value));
    }
}

// The open key at `relative` and every key below it, parents first; a link is
// kept as the link and never entered.
bool ReadTree(HKEY key, const std::wstring& relative, const std::string& security, int depth, TTreeRead& read) {
    // Tested on entry, before the key is added: with 200000 records in the list, the next key is
    // refused. The depth limit also bounds the recursion.
    if (depth > kRegistryDepthLimit || read.Keys.Size() >= kTreeKeyLimit) {
        read.Failure = L"the tree is deeper or larger than a backup takes";
        return false;
    }
    TBackupJson record;
    PutRegistryName(record, "path", relative);
    record["security"] = HexText(security);
    // This works because the keys are opened as themselves and not through the link. A link gets
    // no "values" member, and EndComponent tells links apart by their "link" member.
    if (IsRegistryLink(key)) {
        record["link"] = JsonText(RegistryLinkTarget(key));
        read.Keys.PushBack(std::move(record));
        return true;
    }
    TBackupJson values = TBackupJson::Array();
    if (!ReadValues(key, values, read.Bytes, read.Failure)) return false;
    record["values"] = std::move(values);
    // Added before the subkeys are walked, which gives the order of parents first: whoever creates
    // the keys in list order finds each parent already there.
    read.Keys.PushBack(std::move(record));
    // By their counted names, as the removal takes them: a name that holds NUL
    // names that key and no other.
    std::vector<std::wstring> names;
    // All the names are taken before the first subkey is opened, so the list does not shift under
    // the loop. A subkey that goes away in between makes its opening fail, and the tree with it.
    if (const LSTATUS status = ListSubkeyNames(key, names); status != ERROR_SUCCESS) {
        read.Failure = Reason(static_cast<DWORD>(status));
        return false;
    }
    for (const std::wstring& name : names) {
        TUniqueKey child, takenOver;
        std::string childSecurity;
        const LSTATUS status = OpenSubkeyToKeep(key, name, read.View, read.MayTakeOver, child, childSecurity, takenOver);
        // Noted before the status is looked at: a key may have been taken over and still fail to
        // open, and its security has to be put back then too.
        if (takenOver) read.TakenOver.emplace_back(std::move(takenOver), childSecurity);
        if (status != ERROR_SUCCESS) {
            read.Failure = L"\"" + name + L"\": " + Reason(static_cast<DWORD>(status));
            return false;
        }
        // The top has an empty path, so its subkey A is recorded as "A" and not "\A", and B below
        // that as "A\B".
        if (!ReadTree(child.Get(), relative.empty() ? name : relative + L"\\" + name, childSecurity, depth + 1,
                      read))
            return false;
    }
    return true;
}

// Where the steps' DeleteKeyBelow finds `subkey` below `keyPath`: the path from
// the root (both trimmed of their backslashes as it trims them), or nothing
// when the subkey names no key of its own.
std::optional<std::wstring> KeyPathBelow(std::wstring_view keyPath, std::wstring_view subkey) {
    // Has to be read before the trimming, which takes away the very backslash it asks about.
    bool fromRoot = !subkey.empty() && subkey.front() == L'\\';
    while (!subkey.empty() && subkey.front() == L'\\') subkey.remove_prefix(1);
    while (!subkey.empty() && subkey.back() == L'\\') subkey.remove_suffix(1);
    if (subkey.empty()) return std::nullopt;
    while (!keyPath.empty() && keyPath.back() == L'\\') keyPath.remove_suffix(1);
    while (!keyPath.empty() && keyPath.front() == L'\\') keyPath.remove_prefix(1);
    if (fromRoot || keyPath.empty()) return std::wstring(subkey);
    return std::wstring(keyPath) + L"\\" + std::wstring(subkey);
}

// A whole registry tree as a map from key path to its record, for the
// component's before and after.
using TRegistryPicture = std::map<std::wstring, TBackupJson>;

// A key that is not there adds nothing and is no failure, as a machine need not have each of these
// keys. MayTakeOver stays false here: taking a picture must not change the security of keys that
// belong to others.
void PictureTree(HKEY root, const std::wstring& rootName, const std::wstring& path, REGSAM view,
                 TRegistryPicture& picture, std::wstring& failure) {
    TUniqueKey key;
    const LSTATUS status = RegOpenKeyExW(root, path.c_str(), REG_OPTION_OPEN_LINK, KEY_READ | view, key.Put());
    if (status == ERROR_FILE_NOT_FOUND) return;
    if (status != ERROR_SUCCESS) {
        failure = rootName + L"\\" + path + L": " + Reason(static_cast<DWORD>(status));
        return;
    }
    TTreeRead read;
    read.View = view;
    if (!ReadTree(key.Get(), L"", KeySecurityBytes(key.Get()), 0, read)) {
        read.PutBackTakenOver();
        failure = rootName + L"\\" + path + L": " + read.Failure;
        return;
    }
    // The view is part of the map's key, so the same path in two views gives two entries. The flag
    // 0x0100 appears as 256, for example HKEY_LOCAL_MACHINE|256|Software\Classes.
    const std::wstring prefix = rootName + L"|" + DecimalText(view) + L"|" + path;
    for (TBackupJson& record : read.Keys) {
        // The name is taken out before the record is moved into the map. RegistryNameOf gives the
        // exact units, so two names that look alike in UTF-8 stay two entries.
        const std::wstring relative = RegistryNameOf(record, "path");
        picture[relative.empty() ? prefix : prefix + L"\\" + relative] = std::move(record);
    }
}

// Keeps the traces of one part of a run, the machine's or one user's. Each Keep method builds its
// item on the side and adds it to the shared state only at its end, so a trace that fails or is
// absent leaves no item in the manifest.
class TPartBackup : public TTraceBackup {
public:
    TPartBackup(TBackupState& state, HKEY userRoot, std::wstring userSid, bool userPart)
        : State(state), UserRoot(userRoot), UserSid(std::move(userSid)), UserPart(userPart) {
        // A file whose access list shuts the administrators out is read all the
        // same (files are opened with backup semantics), as the removal takes it
        // over after: kept as it was, it comes back so.
        static const DWORD backupPrivilege = EnablePrivileges({SE_BACKUP_NAME});
        (void)backupPrivilege;
    }

    // A key or value that is not there is Absent, which is not an error; any other code, such as
    // access denied, is Failed.
    TOutcome KeepValue(TRootKey root, TRegistryView view, const std::wstring& keyPath, const std::wstring& valueName,
                       TTraceKind kind) override {
        TUniqueKey key;
        LSTATUS status = RegOpenKeyExW(Root(root), keyPath.c_str(), 0, KEY_READ | ViewFlag(view), key.Put());
        if (status == ERROR_FILE_NOT_FOUND) return TOutcome::Absent();
        if (status != ERROR_SUCCESS) return TOutcome::Failed(Reason(static_cast<DWORD>(status)));
        TBackupJson item = Item(kind, std::wstring(RootKeyName(root)) + L"\\" + keyPath, root, view);
        item["path"] = JsonText(keyPath);
        item["value"] = JsonText(valueName);
        std::string data;
        DWORD type = REG_NONE;
        if (!ReadValue(key.Get(), valueName, type, data, status)) {
            if (status == ERROR_FILE_NOT_FOUND) return TOutcome::Absent();
            return TOutcome::Failed(Reason(static_cast<DWORD>(status)));
        }
        item["type"] = type;
        item["data"] = HexText(data);
        item["size"] = data.size();
        // The count and the list change together, and only after the value has been read whole.
        State.Bytes += data.size();
        State.Items.PushBack(std::move(item));
        return Kept();
    }

    TOutcome KeepKeyTree(TRootKey root, TRegistryView view, const std::wstring& keyPath, const std::wstring& subkey,
                         TTraceKind kind) override {
        // A subkey that names no key of its own is Absent, the same answer as for a key that is
        // not there.
        const std::optional<std::wstring> path = KeyPathBelow(keyPath, subkey);
        if (!path) return TOutcome::Absent();
        // The key on the way is opened as the removal opens it; the tree itself as itself.
        const REGSAM access = KEY_READ | ViewFlag(view);
        TUniqueKey parent;
        // Opened only for the answer: if the key on the way is not there, the tree is Absent. The
        // handle is not used to read, as a subkey counted from the root may lie elsewhere.
        LSTATUS status = RegOpenKeyExW(Root(root), TrimmedPath(keyPath).c_str(), 0, access, parent.Put());
        if (status == ERROR_FILE_NOT_FOUND) return TOutcome::Absent();
        if (status != ERROR_SUCCESS) return TOutcome::Failed(Reason(static_cast<DWORD>(status)));
        // The tree's top below the key just above it, so that a top that shuts
        // the administrators out is read as the keys below it are.
        const size_t slash = path->rfind(L'\\');
        TUniqueKey above;
        if (slash != std::wstring::npos) {
            status = RegOpenKeyExW(Root(root), path->substr(0, slash).c_str(), 0, access, above.Put());
            if (status == ERROR_FILE_NOT_FOUND) return TOutcome::Absent();
            if (status != ERROR_SUCCESS) return TOutcome::Failed(Reason(static_cast<DWORD>(status)));
        }
        TTreeRead read;
        read.View = ViewFlag(view);
        // This is the one caller that allows taking over, so each failure after this point has to
        // go through PutBackTakenOver, or the keys would keep the changed security although
        // nothing was removed.
        read.MayTakeOver = true;
        TUniqueKey key, takenOver;
        std::string security;
        status = OpenSubkeyToKeep(slash == std::wstring::npos ? Root(root) : above.Get(),
                                  slash == std::wstring::npos ? *path : path->substr(slash + 1), read.View,
                                  read.MayTakeOver, key, security, takenOver);
        // The top is noted like the keys below it, with the security it had before, and that same
        // text goes into its record through ReadTree.
        if (takenOver) read.TakenOver.emplace_back(std::move(takenOver), security);
        if (status == ERROR_FILE_NOT_FOUND) return TOutcome::Absent();
        if (status != ERROR_SUCCESS) {
            read.PutBackTakenOver();
            return TOutcome::Failed(Reason(static_cast<DWORD>(status)));
        }
        if (!ReadTree(key.Get(), L"", security, 0, read)) {
            read.PutBackTakenOver();
            return TOutcome::Failed(read.Failure);
        }
        TBackupJson item = Item(kind, std::wstring(RootKeyName(root)) + L"\\" + *path, root, view);
        item["path"] = JsonText(*path);
        item["size"] = read.Bytes;
        item["keys"] = std::move(read.Keys);
        State.Bytes += read.Bytes;
        State.Items.PushBack(std::move(item));
        return Kept();
    }

    // Keeps what is there before the recovery writes: both the data it is about to write and the
    // data it will replace, so that a restore can compare the one and put back the other.
    TOutcome KeepRecoveryValue(const TRecoveryEntry& entry) override {
        const HKEY root = Root(entry.Root);
        // Recovery entries are looked up in the 64-bit view throughout; the item names the same
        // view as the openings below.
        TBackupJson item = Item(TTraceKind::Recovery, std::wstring(RootKeyName(entry.Root)) + L"\\" + entry.KeyPath,
                                entry.Root, TRegistryView::Bits64);
        item["path"] = JsonText(entry.KeyPath);
        item["value"] = JsonText(entry.ValueName);
        item["writesValue"] = entry.WritesValue;
        item["written"] = JsonText(entry.Data);
        // The first key on the way that the recovery would create: a restore
        // takes away what the recovery made.
        std::wstring existing;
        std::optional<std::wstring> missing;
        // Walks down from the root one part at a time. For Software\A\B with Software there and A
        // not, the walk stops with Software\A: taking away that one key also takes B below it.
        for (const std::wstring& part : PathParts(entry.KeyPath)) {
            const std::wstring next = existing.empty() ? part : existing + L"\\" + part;
            TUniqueKey key;
            const LSTATUS status = RegOpenKeyExW(root, next.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, key.Put());
            if (status == ERROR_FILE_NOT_FOUND) {
                missing = next;
                break;
            }
            if (status != ERROR_SUCCESS) return TOutcome::Failed(Reason(static_cast<DWORD>(status)));
            existing = next;
        }
        // Null says that the whole path was there already, so no key has to go on a restore.
        item["createdKey"] = missing ? TBackupJson(JsonText(*missing)) : TBackupJson(nullptr);
        // Stands unless the old value is found below. A value that is not there is a normal case
        // and still gives an item, since the restore then has to delete what was written.
        item["existed"] = false;
        item["size"] = 0;
        if (!missing && entry.WritesValue) {
            TUniqueKey key;
            RegOpenKeyExW(root, entry.KeyPath.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, key.Put());
            std::string data;
            DWORD type = REG_NONE;
            LSTATUS status = ERROR_SUCCESS;
            if (ReadValue(key.Get(), entry.ValueName, type, data, status)) {
                item["existed"] = true;
                item["type"] = type;
                item["data"] = HexText(data);
                item["size"] = data.size();
                State.Bytes += data.size();
            } else if (status != ERROR_FILE_NOT_FOUND) {
                return TOutcome::Failed(Reason(static_cast<DWORD>(status)));
            }
        }
        State.Items.PushBack(std::move(item));
        return Kept();
    }

    TOutcome KeepFile(const std::wstring& path) override { return KeepItem(path, false); }
    TOutcome KeepFolder(const std::wstring& path) override { return KeepItem(path, true); }

    // The task's definition as the scheduler gives it, registered again by a
    // restore; its XML is no file of the target's, so it is kept as text.
    TOutcome KeepTask(const std::wstring& taskPath) override {
        std::wstring why;
        const std::optional<std::wstring> xml = ReadTaskDefinition(taskPath, why);
        if (!xml) return TOutcome::Failed(why);
        TBackupJson item = Item(TTraceKind::Task, taskPath, TRootKey::LocalMachine, TRegistryView::Default);
        item["view"] = nullptr;
        item["user"] = nullptr;
        item["definition"] = JsonText(*xml);
        // The size in UTF-16 bytes, as the text is held here, and not in the UTF-8 it takes in the
        // manifest.
        item["size"] = xml->size() * sizeof(wchar_t);
        State.Bytes += xml->size() * sizeof(wchar_t);
        State.Items.PushBack(std::move(item));
        return Kept();
    }

    // Keeps two sources side by side: the configuration as the service manager gives it, and the
    // service's registry key as a tree. Only a service that does not exist is Absent.
    TOutcome KeepService(const std::wstring& serviceName) override {
        TUniqueHandle<TServiceTraits> manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
        if (!manager) return TOutcome::Failed(Reason(GetLastError()));
        TUniqueHandle<TServiceTraits> service(OpenServiceW(manager.Get(), serviceName.c_str(), SERVICE_QUERY_CONFIG));
        if (!service) {
            const DWORD error = GetLastError();
            return error == ERROR_SERVICE_DOES_NOT_EXIST ? TOutcome::Absent() : TOutcome::Failed(Reason(error));
        }
        DWORD needed = 0;
        // Asked with no buffer, to learn the size. The strings of the answer lie in the same
        // buffer behind the structure, so `buffer` has to live until the last of them is copied.
        QueryServiceConfigW(service.Get(), nullptr, 0, &needed);
        std::vector<unsigned char> buffer(needed + 16);
        auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
        if (!QueryServiceConfigW(service.Get(), config, static_cast<DWORD>(buffer.size()), &needed))
            return TOutcome::Failed(Reason(GetLastError()));
        // The service manager may leave a string pointer null, which becomes an empty text here.
        auto text = [](const wchar_t* s) { return JsonText(s ? s : L""); };
        TBackupJson item = Item(TTraceKind::Service, serviceName, TRootKey::LocalMachine, TRegistryView::Default);
        item["view"] = nullptr;
        item["user"] = nullptr;
        TBackupJson record;
        record["serviceType"] = config->dwServiceType;
        record["startType"] = config->dwStartType;
        record["errorControl"] = config->dwErrorControl;
        record["binaryPath"] = text(config->lpBinaryPathName);
        record["loadOrderGroup"] = text(config->lpLoadOrderGroup);
        std::wstring dependencies;
        // The list is a run of strings, each ended by a NUL, with one more NUL at its end. "A",
        // "B" becomes "A\nB\n"; a null pointer or an empty list gives an empty text.
        for (const wchar_t* d = config->lpDependencies; d && *d; d += wcslen(d) + 1)
            dependencies += std::wstring(d) + L'\n';
        record["dependencies"] = JsonText(dependencies);
        record["account"] = text(config->lpServiceStartName);
        record["displayName"] = text(config->lpDisplayName);
        needed = 0;
        QueryServiceConfig2W(service.Get(), SERVICE_CONFIG_DESCRIPTION, nullptr, 0, &needed);
        std::vector<unsigned char> described(needed + 16);
        auto* description = reinterpret_cast<SERVICE_DESCRIPTIONW*>(described.data());
        // A description that cannot be had becomes an empty text and does not stop the service
        // from being kept.
        record["description"] = QueryServiceConfig2W(service.Get(), SERVICE_CONFIG_DESCRIPTION, described.data(),
                                                     static_cast<DWORD>(described.size()), &needed)
                                    ? text(description->lpDescription)
                                    : "";
        // The service's key holds what the service manager does not say
        // (parameters, the failure actions): kept as a tree.
        const std::wstring keyPath = L"SYSTEM\\CurrentControlSet\\Services\\" + serviceName;
        TUniqueKey key;
        // Opened as itself, so that a key that is a link is recorded as one by ReadTree. If it
        // cannot be opened, the item holds an empty list of keys and the service manager's data
        // alone.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), REG_OPTION_OPEN_LINK, KEY_READ, key.Put()) ==
            ERROR_SUCCESS) {
            TTreeRead read;
            if (!ReadTree(key.Get(), L"", KeySecurityBytes(key.Get()), 0, read)) {
                read.PutBackTakenOver();
                return TOutcome::Failed(read.Failure);
            }
            record["keys"] = std::move(read.Keys);
        } else {
            record["keys"] = TBackupJson::Array();
        }
        item["service"] = std::move(record);
        item["size"] = 0;
        State.Items.PushBack(std::move(item));
        return Kept();
    }

    // Has to run before the library is unregistered, and EndComponent after it: the item is the
    // difference between the two pictures. Clearing first drops whatever an earlier component left
    // behind.
    TOutcome BeginComponent(const std::wstring&) override {
        Before.clear();
        std::wstring failure;
        PictureRegistration(Before, failure);
        if (!failure.empty()) return TOutcome::Failed(failure);
        return Kept();
    }

    // What the unregistration took away: each key that was there before and is
    // not now, and each value of a key that is missing or other now, as it was.
    TOutcome EndComponent(const std::wstring& dllPath) override {
        TRegistryPicture after;
        std::wstring failure;
        PictureRegistration(after, failure);
        if (!failure.empty()) return TOutcome::Failed(failure);
        TBackupJson keys = TBackupJson::Array();
        unsigned long long bytes = 0;
        // Goes over the keys from before only, so what the unregistration may have added is not
        // recorded.
        for (const auto& [path, record] : Before) {
            auto now = after.find(path);
            TBackupJson kept;
            // The path is the map's whole key with root, view flag and path, as one item holds
            // keys from several roots and views.
            PutRegistryName(kept, "path", path);
            kept["security"] = record.Member("security");
            kept["existed"] = now != after.end();
            if (record.Contains("link")) {
                // A link that is still there is left out; one that is gone is kept with its target
                // and has no values.
                if (now != after.end()) continue;
                kept["link"] = record.Member("link");
                keys.PushBack(std::move(kept));
                continue;
            }
            TBackupJson values = TBackupJson::Array();
            for (const TBackupJson& value : record.Member("values")) {
                // Becomes true only if the key is still there and its value of this name has the
                // same type and data. A value that is gone or changed stays false and is kept as
                // it was before.
                bool same = false;
                if (now != after.end())
                    for (const TBackupJson& other : now->second.Member("values"))
                        if (other.Member("name") == value.Member("name")) same = other == value;
                if (same) continue;
                // The data is hex text with two characters a byte, so eight characters count as 4
                // bytes.
                bytes += value.Member("data").TextOr().size() / 2;
                values.PushBack(value);
            }
            // A key still there with all its values unchanged has nothing to restore. One that is
            // gone is kept even without values, as its being there may be what counted.
            if (now != after.end() && values.Empty()) continue;
            kept["values"] = std::move(values);
            keys.PushBack(std::move(kept));
        }
        Before.clear();
        TBackupJson item = Item(TTraceKind::Component, dllPath, TRootKey::LocalMachine, TRegistryView::Default);
        item["view"] = nullptr;
        item["keys"] = std::move(keys);
        item["size"] = bytes;
        State.Bytes += bytes;
        State.Items.PushBack(std::move(item));
        return Kept();
    }

private:
    // OpenSCManagerW and OpenServiceW both give null on failure, and CloseServiceHandle closes
    // both kinds, so one set of traits does for the two handles.
    struct TServiceTraits {
        using THandle = SC_HANDLE;
        static THandle Invalid() noexcept { return nullptr; }
        static void Close(THandle h) noexcept { ::CloseServiceHandle(h); }
    };

    // The current user's root is the handle given at construction and not the process's own
    // HKEY_CURRENT_USER, as the run may be for a user other than the one it runs as.
    HKEY Root(TRootKey root) const { return root == TRootKey::CurrentUser ? UserRoot : RootKeyHandle(root); }

    // Takes backslashes from the two ends only, the same trimming KeyPathBelow does, so that both
    // look at the same key.
    static std::wstring TrimmedPath(std::wstring_view path) {
        while (!path.empty() && path.back() == L'\\') path.remove_suffix(1);
        while (!path.empty() && path.front() == L'\\') path.remove_prefix(1);
        return std::wstring(path);
    }

    // Empty parts are left out: "\A\\B\" gives A and B. When no backslash is left, `end` is the
    // path's size and `start` goes one past it, which ends the loop.
    static std::vector<std::wstring> PathParts(const std::wstring& path) {
        std::vector<std::wstring> parts;
        size_t start = 0;
        while (start <= path.size()) {
            const size_t end = std::min(path.find(L'\\', start), path.size());
            if (end > start) parts.push_back(path.substr(start, end - start));
            start = end + 1;
        }
        return parts;
    }

    // Asks for the size, then for the data. `status` lets the caller tell an absent value from a
    // failure. A value that grows between the calls no longer fits and comes back as a failure,
    // not as data cut short.
    static bool ReadValue(HKEY key, const std::wstring& name, DWORD& type, std::string& data, LSTATUS& status) {
        DWORD size = 0;
        status = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
        if (status != ERROR_SUCCESS) return false;
        data.assign(size, '\0');
        status = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
        // The second call reports the bytes it really gave, which are fewer if the value shrank in
        // between.
        data.resize(size);
        return status == ERROR_SUCCESS;
    }

    // The members all kinds share, with neutral values for size and digest. The caller then
    // overwrites what its kind knows better; files and folders replace "user" and "root" as well.
    TBackupJson Item(TTraceKind kind, const std::wstring& name, TRootKey root, TRegistryView view) const {
        TBackupJson item;
        item["kind"] = JsonText(TraceKindId(kind));
        item["name"] = JsonText(name);
        item["root"] = JsonText(RootKeyName(root));
        item["view"] = ViewJson(view);
        // The user is named only for a key below the current user's root. Without a SID the member
        // is null.
        item["user"] = root == TRootKey::CurrentUser && !UserSid.empty() ? TBackupJson(JsonText(UserSid))
                                                                          : TBackupJson(nullptr);
        item["size"] = 0;
        item["sha256"] = nullptr;
        return item;
    }

    // The keys a library's registration writes: the classes of the machine in
    // both views and of the user, and the browser's helper list.
    void PictureRegistration(TRegistryPicture& picture, std::wstring& failure) {
        const std::wstring bho = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";
        for (TRegistryView view : MachineRegistryViews()) {
            PictureTree(HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE", L"Software\\Classes", ViewFlag(view), picture,
                        failure);
            PictureTree(HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE", bho, ViewFlag(view), picture, failure);
        }
        PictureTree(UserRoot, L"HKEY_CURRENT_USER", L"Software\\Classes", 0, picture, failure);
    }

    // Keeps one file or folder. All questions about times, security and content go to one open
    // handle, so they concern the same object even if the name changes hands meanwhile.
    TOutcome KeepItem(const std::wstring& path, bool folder) {
        const std::wstring full = FullPath(path);
        if (full.empty()) return TOutcome::Failed(L"not an absolute path");
        const std::wstring parent = full.substr(0, full.rfind(L'\\'));
        // Only the way to the item is tested here. The item itself may be a link; that case is
        // handled further down and kept as a link.
        if (std::optional<std::wstring> link = LinkOnTheWay(parent)) return TOutcome::Refused(*link);
        // Backup semantics are needed to open a folder at all, and the reparse flag opens a link
        // itself instead of what it points to.
        const DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN;
        TUniqueFile file(CreateFileW(LongPath(full).c_str(), GENERIC_READ | READ_CONTROL,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     flags, nullptr));
        if (!file) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return TOutcome::Absent();
            return TOutcome::Failed(Reason(error), error);
        }
        BY_HANDLE_FILE_INFORMATION information = {};
        if (!GetFileInformationByHandle(file.Get(), &information)) return TOutcome::Failed(Reason(GetLastError()));
        const bool isFolder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // A file where a folder was expected, or the other way round, is not the trace that was
        // asked for, and so counts as Absent.
        if (isFolder != folder) return TOutcome::Absent();
        TBackupJson item = Item(folder ? TTraceKind::Folder : TTraceKind::File, path, TRootKey::LocalMachine,
                                TRegistryView::Default);
        // The folder's times as they were before the first of its items went.
        std::wstring folderKey = folder ? full : parent;
        // Upper case makes paths that differ only in case share one entry of FolderTimes.
        UpperCaseAsSystem(folderKey);
        // Only the first file kept from a folder records the folder's times. Suppose the folder
        // was written at T1 and removing file a makes that T2: when file b is kept, the entry
        // still says T1.
        if (!folder && !State.FolderTimes.count(folderKey)) {
            TUniqueFile above(CreateFileW(LongPath(parent).c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                          nullptr));
            BY_HANDLE_FILE_INFORMATION folderInformation = {};
            if (above && GetFileInformationByHandle(above.Get(), &folderInformation))
                State.FolderTimes[folderKey] = {FileTimeNumber(folderInformation.ftCreationTime),
                                                FileTimeNumber(folderInformation.ftLastWriteTime)};
        }
        if (auto times = State.FolderTimes.find(folderKey); times != State.FolderTimes.end()) {
            // For a folder, the remembered times replace those just read, which the removal of its
            // files may already have changed. In the example above its item says T1 and not T2.
            if (folder) {
                information.ftCreationTime = NumberFileTime(times->second.first);
                information.ftLastWriteTime = NumberFileTime(times->second.second);
            } else {
                item["folderWritten"] = times->second.second;
            }
        }
        // In a user's part of the run every file is that user's.
        item["user"] = UserPart ? TBackupJson(JsonText(UserSid)) : TBackupJson(nullptr);
        item["root"] = nullptr;
        item["attributes"] = information.dwFileAttributes;
        item["created"] = FileTimeNumber(information.ftCreationTime);
        item["written"] = FileTimeNumber(information.ftLastWriteTime);
        item["accessed"] = FileTimeNumber(information.ftLastAccessTime);
        item["security"] = FileSecurityHex(file.Get());
        if (folder) {
            // Removing the folder changes the times of the one above it: a
            // restore that makes it again sets them back.
            TUniqueFile above(CreateFileW(LongPath(parent).c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                          nullptr));
            BY_HANDLE_FILE_INFORMATION aboveInformation = {};
            if (above && GetFileInformationByHandle(above.Get(), &aboveInformation)) {
                item["parentWritten"] = FileTimeNumber(aboveInformation.ftLastWriteTime);
                // The folder above as it was before this folder went, for its
                // files kept after it.
                std::wstring parentKey = parent;
                UpperCaseAsSystem(parentKey);
                // emplace leaves an entry that is already there as it is, so the earliest times
                // win here too.
                State.FolderTimes.emplace(parentKey,
                                          std::pair{FileTimeNumber(aboveInformation.ftCreationTime),
                                                    FileTimeNumber(aboveInformation.ftLastWriteTime)});
            }
        }
        // A link is kept as a link: its name only. The removal takes the link
        // away, never what it points to, and a restore does not make links.
        const std::wstring final = FinalPath(file.Get());
        // Besides the reparse attribute, a final path that differs from the one asked for marks
        // the item as a link. If the system gives no final path, the attribute alone decides. A
        // link's item gets no blob and no digest.
        if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
            (!final.empty() && !SamePath(final, LongPath(full)))) {
            item["link"] = true;
            State.Items.PushBack(std::move(item));
            return Kept();
        }
        if (!folder) {
            const unsigned long long size =
                static_cast<unsigned long long>(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
            // A file of exactly 1 GiB is still taken. The test comes before the content is read,
            // since the whole of it goes into memory.
            if (size > kFileSizeLimit) return TOutcome::Failed(L"larger than a backup takes (1 GiB)");
            std::string content;
            std::wstring why;
            if (!ReadWhole(file.Get(), size, content, why)) return TOutcome::Failed(why);
            // Its named streams, where the system keeps them, each a blob of its own.
            std::vector<TNamedStream> streams;
            if (!ListNamedStreams(file.Get(), streams, why)) return TOutcome::Failed(why);
            TBackupJson kept = TBackupJson::Array();
            unsigned long long total = size;
            // Content and streams are all read before the first blob is stored, so a stream that
            // cannot be read fails the file without leaving blobs behind.
            std::vector<std::pair<std::wstring, std::string>> streamContents;
            for (const TNamedStream& stream : streams) {
                const std::wstring named = L"its stream \"" + stream.Name + L"\"";
                // Compares with what is left and does not add first, so a huge stream size cannot
                // overflow. `total` never exceeds the limit, so the subtraction does not wrap. A
                // file of 700 MiB leaves 324 MiB for its streams.
                if (stream.Size > kFileSizeLimit - total) return TOutcome::Failed(L"larger than a backup takes (1 GiB)");
                total += stream.Size;
                TUniqueFile opened = OpenNamedStream(file.Get(), stream.Name, false, why);
                std::string data;
                if (!opened || !ReadWhole(opened.Get(), stream.Size, data, why))
                    return TOutcome::Failed(named + L": " + why);
                streamContents.emplace_back(stream.Name, std::move(data));
            }
            // The file's own content takes the first number and its streams the ones after it:
            // with 12 for the content, two streams get 13 and 14.
            const std::optional<std::uint64_t> blob = StoreBlob(content, why);
            if (!blob) return TOutcome::Failed(why);
            for (const auto& [name, data] : streamContents) {
                const std::optional<std::uint64_t> streamBlob = StoreBlob(data, why);
                if (!streamBlob) return TOutcome::Failed(why);
                TBackupJson record = TBackupJson::Object();
                record["name"] = JsonText(name);
                record["size"] = data.size();
                record["sha256"] = Sha256Hex(data);
                record["blob"] = *streamBlob;
                kept.PushBack(std::move(record));
                State.Bytes += data.size();
            }
            item["size"] = content.size();
            // The digest is of the content as it was read and not of the packed blob, so it can be
            // checked against the file once it is restored.
            item["sha256"] = Sha256Hex(content);
            item["blob"] = *blob;
            // The member is there only when the file has named streams.
            if (!kept.Empty()) item["streams"] = std::move(kept);
            State.Bytes += content.size();
        }
        State.Items.PushBack(std::move(item));
        return Kept();
    }

    // Exactly `size` bytes from the open file or stream; one that has grown or
    // shrunk since its size was asked is not kept.
    static bool ReadWhole(HANDLE file, unsigned long long size, std::string& content, std::wstring& why) {
        content.assign(static_cast<size_t>(size), '\0');
        size_t done = 0;
        while (done < content.size()) {
            DWORD read = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1 << 24));
            if (!ReadFile(file, content.data() + done, chunk, &read, nullptr)) {
                why = Reason(GetLastError());
                return false;
            }
            // The end of the file came early: it is shorter than it was. The comparison below then
            // fails.
            if (!read) break;
            done += read;
        }
        // One byte more is asked for to notice growth. With a size of 100, a file cut to 80 ends
        // with `done` at 80, and one grown to 101 yields this extra byte; both are refused. For an
        // empty file this is the only read.
        char more = 0;
        DWORD extra = 0;
        if (done != content.size() || (ReadFile(file, &more, 1, &extra, nullptr) && extra)) {
            why = L"the file changed while it was read";
            return false;
        }
        return true;
    }

    // Stores `content` as the backup's next blob; its number.
    std::optional<std::uint64_t> StoreBlob(const std::string& content, std::wstring& why) {
        // The number is used up even if storing fails, so no two blobs share one. Numbers that
        // divide by 256 start a folder: b0001 is made at blob 256. Blob 1 sees to b0000, and a
        // folder that is already there is no error.
        const std::uint64_t blob = State.NextBlob++;
        // Made in the backup folder, which is the administrators' alone: it
        // takes that access from there.
        if (blob == 1 || blob % 256 == 0)
            if (!CreateDirectoryW(LongPath(State.Folder + L"\\" + BlobFolderName(blob)).c_str(), nullptr) &&
                GetLastError() != ERROR_ALREADY_EXISTS) {
                why = L"the backup folder: " + Reason(GetLastError());
                return std::nullopt;
            }
        // The same number names the file, goes into PackContent with the store's key, and is
        // returned for the item's "blob" member.
        if (!WriteNewFile(State.Folder + L"\\" + BlobName(blob), PackContent(content, State.Key, blob), why)) {
            why = L"the backup folder: " + why;
            return std::nullopt;
        }
        return blob;
    }

    // Belongs to the store, which has to outlive this object. Several parts may add to it, so
    // items, byte count, folder times and blob numbers run on across them.
    TBackupState& State;
    // Borrowed: it is not closed here and has to stay open as long as this object is used.
    HKEY UserRoot;
    std::wstring UserSid;
    bool UserPart;
    // The picture from BeginComponent, held until EndComponent has compared it and cleared it.
    TRegistryPicture Before;
};

}  // namespace

// The parts of a run share one store and differ in the user's root and SID. With `userPart` set,
// files and folders are recorded as that user's; otherwise their "user" is null.
std::unique_ptr<TTraceBackup> NewPartBackup(TBackupStore& store, HKEY userRoot, const std::wstring& userSid,
                                           bool userPart) {
    return std::make_unique<TPartBackup>(store.State(), userRoot, userSid, userPart);
}

}  // namespace purgex
