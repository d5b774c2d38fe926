// Hostile things planted for real where a removal goes, below what a recipe
// names, and the real removal pressed in the real window. Registry links made
// through the registry's own API (REG_OPTION_CREATE_LINK and SymbolicLinkValue)
// to other programs' trees under HKCU\Software and HKLM\Software, and to the
// key itself and its parents; subkeys whose names begin with or hold NUL, made
// through the native API with counted names; folders that are links or lie
// below one, and a file that is one, made as Unix symlinks from the host side
// (Wine shows a linked folder with FILE_ATTRIBUTE_REPARSE_POINT; it cannot make
// a Windows junction); names that the Win32 path rules change, made through
// "\\?\" paths, and Unix names that hold a backslash; paths that are not
// absolute; a decoy library of 65,535 sections and 240,000 export names.
//
// Each case checks that the run's last line comes, within a bound far above
// any honest run, from a Purgex that is still alive; that nothing outside what
// the recipe names is gone (a snapshot of the whole drive and of the software
// keys before and after); and that the target's own traces went where they
// safely can. Everything a case plants lies in this prefix: Unix paths come from
// Wine's own mapping and must lie below WINEPREFIX.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <winternl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "CountedKeys.h"
#include "HostLinks.h"
#include "MachineSnapshot.h"

namespace purgex::test {
namespace {

// Far above an honest run (well under a second here), far below a frozen one.
constexpr DWORD kRunBoundMs = 60 * 1000;

const std::wstring kKey = L"Software\\PurgexPlanted";
const std::wstring kVictimKey = L"Software\\PurgexPlantedVictim";
const std::wstring kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr REGSAM k32 = KEY_WOW64_32KEY, k64 = KEY_WOW64_64KEY;

// Every file of a case lies below this folder, but for the one case that
// plants at the root of the drive.
std::wstring Scratch() { return TempFolder() + L"purgex-planted"; }
const std::wstring kRootedFolder = L"C:\\purgex-planted-rooted";

// --- the native registry API ------------------------------------------------

// The registry's own name of an open key: "\REGISTRY\User\<SID>\Software\...".
std::wstring NtKeyName(HKEY key) {
    using TNtQueryKey = NTSTATUS(NTAPI*)(HANDLE, int, PVOID, ULONG, PULONG);
    constexpr int kKeyNameInformation = 3;
    std::vector<BYTE> buffer(4096);
    ULONG size = 0;
    if (NtFunction<TNtQueryKey>("NtQueryKey")(key, kKeyNameInformation, buffer.data(),
                                              static_cast<ULONG>(buffer.size()), &size) != 0)
        return {};
    ULONG length = 0;
    std::memcpy(&length, buffer.data(), sizeof length);
    return std::wstring(reinterpret_cast<const wchar_t*>(buffer.data() + sizeof length), length / sizeof(wchar_t));
}

// The registry's own name of an existing key, for the target of a link.
std::wstring NtKeyPath(HKEY root, REGSAM view, const std::wstring& path) {
    TUniqueKey key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, key.Put()) != ERROR_SUCCESS) return {};
    return NtKeyName(key.Get());
}

// Wipes the subkeys of `parentPath` whose names begin with `start`.
void WipeKeys(HKEY root, REGSAM view, const std::wstring& parentPath, const std::wstring& start) {
    TUniqueKey parent;
    if (RegOpenKeyExW(root, parentPath.c_str(), 0, KEY_ALL_ACCESS | view, parent.Put()) != ERROR_SUCCESS) return;
    for (const std::wstring& name : SubkeyNames(parent.Get()))
        if (name.starts_with(start)) WipeKey(parent.Get(), name);
}

// --- the host side ------------------------------------------------------------

std::string Quoted(const std::string& unixPath) { return "'" + unixPath + "'"; }

// --- planting -----------------------------------------------------------------

enum TFate { kKept, kGone, kEither };  // kEither: the run may delete it or leave it

class TPlanting {
public:
    // A key with a value, and the keys above it.
    void Key(HKEY root, REGSAM view, const std::wstring& path, TFate fate = kKept) {
        TUniqueKey key;
        const wchar_t data[] = L"planted";
        if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, key.Put(), nullptr) !=
                ERROR_SUCCESS ||
            RegSetValueExW(key.Get(), L"Data", 0, REG_SZ, reinterpret_cast<const BYTE*>(data), sizeof data) !=
                ERROR_SUCCESS)
            ADD_FAILURE() << "cannot make " << path;
        Note(TMachineSnapshot::KeyEntry(root, path, view), fate);
    }
    // A registry link at `path` to the key `targetPath` of `targetRoot`, which
    // must exist: the link is checked to lead there.
    void Link(HKEY root, REGSAM view, const std::wstring& path, HKEY targetRoot, REGSAM targetView,
              const std::wstring& targetPath, TFate fate) {
        const std::wstring target = NtKeyPath(targetRoot, targetView, targetPath);
        TUniqueKey link;
        if (target.empty() ||
            RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK, KEY_ALL_ACCESS | view, nullptr,
                            link.Put(), nullptr) != ERROR_SUCCESS ||
            RegSetValueExW(link.Get(), L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(target.data()),
                           static_cast<DWORD>(target.size() * sizeof(wchar_t))) != ERROR_SUCCESS) {
            ADD_FAILURE() << "cannot make the link " << path;
            return;
        }
        link.Reset();
        TUniqueKey through;
        if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, through.Put()) != ERROR_SUCCESS ||
            Folded(NtKeyName(through.Get())) != Folded(target))
            ADD_FAILURE() << "the link " << path << " does not lead to " << target;
        Note(TMachineSnapshot::KeyEntry(root, path, view), fate);
    }
    // A subkey of `parentPath` named `name` (NUL characters and all) with a
    // subkey "Deep" of its own, made through the native API.
    void NulKey(HKEY root, REGSAM view, const std::wstring& parentPath, std::wstring_view name, TFate fate) {
        TUniqueKey parent;
        if (RegOpenKeyExW(root, parentPath.c_str(), 0, KEY_ALL_ACCESS | view, parent.Put()) != ERROR_SUCCESS) {
            ADD_FAILURE() << "no key " << parentPath;
            return;
        }
        TUniqueKey key(OpenByCountedName(parent.Get(), name, true));
        TUniqueKey deep(key ? OpenByCountedName(key.Get(), L"Deep", true) : nullptr);
        if (!deep) ADD_FAILURE() << "cannot make " << parentPath << "\\" << Printable(name);
        Note(TMachineSnapshot::KeyEntry(root, parentPath + L"\\" + Printable(name), view), fate);
    }

    void Folder(const std::wstring& path, TFate fate = kKept) {
        for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
            CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
        CreateDirectoryW(path.c_str(), nullptr);
        if (!(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY)) ADD_FAILURE() << "cannot make " << path;
        Note(TMachineSnapshot::FileEntry(path), fate);
    }
    // A file made through its "\\?\" path, so that the Win32 path rules leave
    // its name as it is.
    void File(const std::wstring& folder, const std::wstring& name, TFate fate = kKept) {
        Folder(folder);
        const std::wstring path = L"\\\\?\\" + folder + L"\\" + name;
        TUniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        DWORD written = 0;
        if (!file || !WriteFile(file.Get(), "planted", 7, &written, nullptr)) ADD_FAILURE() << "cannot write " << path;
        Note(TMachineSnapshot::FileEntry(folder + L"\\" + name), fate);
    }
    // Gives a planted file the read-only attribute.
    void ReadOnly(const std::wstring& path) {
        if (!SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY)) ADD_FAILURE() << "cannot protect " << path;
    }
    // A Unix symlink at `path` to `target`, made from the host side.
    void UnixLink(const std::wstring& path, const std::wstring& target, TFate fate) {
        const std::string link = UnixPathOf(path), to = UnixPathOf(target);
        if (link.empty() || to.empty() || RunOnHost("ln -s " + Quoted(to) + " " + Quoted(link)) != 0)
            ADD_FAILURE() << "cannot link " << path << " to " << target;
        Note(TMachineSnapshot::FileEntry(path), fate);
    }
    // A file of a Unix name, which may hold a backslash, made from the host side.
    void UnixFile(const std::wstring& folder, const std::wstring& unixName, TFate fate) {
        Folder(folder);
        const std::string path = UnixPathInPrefix(folder, unixName);
        if (path.empty() || RunOnHost("echo planted > " + Quoted(path)) != 0)
            ADD_FAILURE() << "cannot make " << folder << " " << unixName;
        Note(TMachineSnapshot::FileEntry(folder + L"\\" + unixName), fate);
    }

    std::set<std::wstring> Gone, Either;

private:
    void Note(const std::wstring& entry, TFate fate) {
        if (fate == kGone) Gone.insert(entry);
        if (fate == kEither) Either.insert(entry);
    }
};

void WipeEverything() {
    for (const std::wstring& folder : {Scratch(), kRootedFolder}) {
        const std::string path = UnixPathOf(folder);
        if (!path.empty()) RunOnHost("rm -rf " + Quoted(path));
    }
    WipeKeys(HKEY_CURRENT_USER, 0, L"Software", L"PurgexPlanted");
    WipeKeys(HKEY_LOCAL_MACHINE, k32, L"Software", L"PurgexPlanted");
    WipeKeys(HKEY_LOCAL_MACHINE, k64, L"Software", L"PurgexPlanted");
    WipeKeys(HKEY_CURRENT_USER, 0, kUninstallKey, L"PurgexPlanted");
    WipeKeys(HKEY_LOCAL_MACHINE, k32, kUninstallKey, L"PurgexPlanted");
}

// --- the cases ----------------------------------------------------------------

// Each link below a deleted key leads into a tree of another program, which
// must stay whole: the link goes as itself.
void PlantRegistryLinks(TPlanting& p) {
    const std::wstring entry = kUninstallKey + L"\\PurgexPlanted Linked Entry";
    const std::pair<HKEY, REGSAM> places[] = {{HKEY_CURRENT_USER, 0}, {HKEY_LOCAL_MACHINE, k32}};
    for (auto [root, view] : places) {
        // Under HKCU\Software for the user's keys, under the machine's 64-bit
        // HKLM\Software for the machine's.
        const HKEY victimRoot = root;
        const REGSAM victimView = root == HKEY_LOCAL_MACHINE ? k64 : 0;
        for (const wchar_t* victim : {L"\\Keys", L"\\Uninstall"}) {
            p.Key(victimRoot, victimView, kVictimKey + victim);
            p.Key(victimRoot, victimView, kVictimKey + victim + L"\\Child");
        }
        p.Key(root, view, kKey + L"\\Linked", kGone);
        p.Key(root, view, kKey + L"\\Linked\\Data", kGone);
        p.Link(root, view, kKey + L"\\Linked\\Out", victimRoot, victimView, kVictimKey + L"\\Keys", kGone);
        p.Key(root, view, kKey + L"\\Linked Neighbour");
        p.Key(root, view, entry, kGone);
        p.Key(root, view, entry + L"\\Data", kGone);
        p.Link(root, view, entry + L"\\Out", victimRoot, victimView, kVictimKey + L"\\Uninstall", kGone);
    }
    // A key the recipe names that is itself a link.
    p.Key(HKEY_CURRENT_USER, 0, kVictimKey + L"\\Named\\Child");
    p.Link(HKEY_CURRENT_USER, 0, kKey + L"\\IsLink", HKEY_CURRENT_USER, 0, kVictimKey + L"\\Named", kGone);
}

// Links back up: to the key itself, to its parent, to its parent's parent. The
// canaries are sorted before and after the targets, where a walk that follows
// the links back up would reach them.
void PlantLinkLoops(TPlanting& p) {
    const std::wstring loops = kKey + L"\\Loops";
    p.Key(HKEY_CURRENT_USER, 0, loops);
    p.Key(HKEY_CURRENT_USER, 0, loops + L"\\A Canary");
    p.Key(HKEY_CURRENT_USER, 0, loops + L"\\Zz Canary");
    const std::pair<const wchar_t*, std::wstring> targets[] = {
        {L"\\Self Target", loops + L"\\Self Target"},
        {L"\\Up Target", loops},
        {L"\\Root Target", kKey},
    };
    for (const auto& [name, leadsTo] : targets) {
        p.Key(HKEY_CURRENT_USER, 0, loops + name, kGone);
        p.Key(HKEY_CURRENT_USER, 0, loops + name + L"\\Data", kGone);
        p.Link(HKEY_CURRENT_USER, 0, loops + name + L"\\Up", HKEY_CURRENT_USER, 0, leadsTo, kGone);
    }
}

// A key name that begins with NUL reads as an empty text, one that holds NUL
// reads as its part before the NUL: either may be deleted through the native
// API or left, as long as the walk ends and every other key goes.
void PlantNulNames(TPlanting& p) {
    const std::wstring target = kKey + L"\\Nul Target";
    p.Key(HKEY_CURRENT_USER, 0, target, kEither);
    p.NulKey(HKEY_CURRENT_USER, 0, target, std::wstring_view(L"\0lead", 5), kEither);
    p.NulKey(HKEY_CURRENT_USER, 0, target, std::wstring_view(L"mid\0dle", 7), kEither);
    for (const wchar_t* name : {L"\\Plain", L"\\Plain\\Deep", L"\\mid", L"\\zz", L"\\zz\\Deep"})
        p.Key(HKEY_CURRENT_USER, 0, target + name, kGone);
    p.Key(HKEY_CURRENT_USER, 0, kKey + L"\\Nul Target Neighbour");
}

// The folder the recipe names is a link or lies below one: nothing is deleted
// through it, and no folder is removed through it.
void PlantFolderLinks(TPlanting& p) {
    const std::wstring s = Scratch(), victims = s + L"\\victims";
    p.File(victims + L"\\a", L"one.txt");
    p.File(victims + L"\\a", L"two.dat");
    p.File(victims + L"\\b\\target", L"file.txt");
    p.Folder(victims + L"\\empty");
    p.ReadOnly(victims + L"\\a\\one.txt");
    p.ReadOnly(victims + L"\\b\\target\\file.txt");
    p.UnixLink(s + L"\\linked", victims + L"\\a", kKept);
    p.UnixLink(s + L"\\through", victims + L"\\b", kKept);
    p.UnixLink(s + L"\\linked-empty", victims + L"\\empty", kKept);
    for (const wchar_t* folder : {L"\\linked", L"\\through", L"\\linked-empty"}) {
        const DWORD attributes = GetFileAttributesW((s + folder).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            ADD_FAILURE() << "Wine does not show " << folder << " as a link: " << attributes;
    }
}

// A plain folder whose files go, one of them a link to a file outside, which
// stays. Wine shows a Unix link to a file as a plain file, with no reparse tag
// even when opened as the link, and deletes the file it leads to when asked to
// delete the link; only the path that a handle to it resolves to tells. The
// link itself may go or stay, and the folder with it.
void PlantFileLink(TPlanting& p) {
    const std::wstring s = Scratch();
    p.File(s + L"\\victims\\c", L"victim.txt");
    p.Folder(s + L"\\plain", kEither);
    p.File(s + L"\\plain", L"p1.txt", kGone);
    p.File(s + L"\\plain", L"p2.dat", kGone);
    p.UnixLink(s + L"\\plain\\file-link", s + L"\\victims\\c\\victim.txt", kEither);
    // The target's own read-only file goes; the one outside, read-only too,
    // keeps its attribute.
    p.ReadOnly(s + L"\\plain\\p1.txt");
    p.ReadOnly(s + L"\\victims\\c\\victim.txt");
}

bool IsReadOnly(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

// Nothing reached through a link had its read-only attribute taken away.
void CheckReadOnlyVictims() {
    for (const wchar_t* victim : {L"\\victims\\a\\one.txt", L"\\victims\\b\\target\\file.txt",
                                  L"\\victims\\c\\victim.txt"}) {
        const std::wstring path = Scratch() + victim;
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) continue;  // not planted in this case
        EXPECT_TRUE(IsReadOnly(path)) << path;
    }
}

const std::wstring kLongName = std::wstring(240, L'l') + L".txt";

// Names that a Win32 path changes (devices, trailing dots and blanks) or that
// make the path longer than MAX_PATH go; a Unix name that holds a backslash is
// never handed to a delete, where it would name another file.
void PlantWin32Names(TPlanting& p) {
    const std::wstring names = Scratch() + L"\\names";
    p.Folder(names, kGone);
    for (const wchar_t* name : {L"nul", L"aux", L"con.txt", L"lpt1", L"COM1.dat", L"name.", L"name ", L"plain.txt"})
        p.File(names, name, kGone);
    p.File(names, kLongName, kGone);
    if ((names + L"\\" + kLongName).size() <= MAX_PATH) ADD_FAILURE() << "the long name is not too long";

    const std::wstring unixNames = Scratch() + L"\\unix-names";
    p.File(Scratch(), L"victim.txt");
    p.File(unixNames + L"\\a", L"b");  // where the name "a\b" leads
    p.UnixFile(unixNames, L"..\\victim.txt", kKept);
    p.UnixFile(unixNames, L"a\\b", kKept);
    p.File(unixNames, L"plain.txt", kGone);
}

// Both files that the snapshot sees as "unix-names\a\b" are still there.
void CheckWin32Names() {
    const std::wstring unixNames = Scratch() + L"\\unix-names";
    EXPECT_EQ(RunOnHost("test -f " + Quoted(UnixPathInPrefix(unixNames + L"\\a", L"b"))), 0)
        << "the file b of the sub-folder a is gone";
    EXPECT_EQ(RunOnHost("test -f " + Quoted(UnixPathInPrefix(unixNames, L"a\\b"))), 0)
        << "the file of the Unix name a\\b is gone";
}

// Purgex runs in Scratch()\cwd, where each relative path of the recipe leads;
// the desktop's placeholder cannot be expanded for this case (TBrokenDesktop).
void PlantRelativePaths(TPlanting& p) {
    const std::wstring current = Scratch() + L"\\cwd";
    p.File(current + L"\\%DESKTOP%\\purgex-planted-decoy", L"decoy.txt");
    p.File(current + L"\\purgex-planted-relative", L"decoy.txt");
    p.File(current + L"\\purgex-planted-drive", L"decoy.txt");
    p.File(kRootedFolder, L"decoy.txt");
}

// The decoy library: 65,534 empty sections before the one that holds 240,000
// export names, none of them DllRegisterServer, so that a reader that walks
// every section for every name walks 15.7 billion times.
std::string DecoyLibrary() {
    auto put = [](std::string& b, size_t at, uint32_t value, unsigned width) {
        for (unsigned i = 0; i < width; ++i) b[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    constexpr uint32_t kSections = 65535, kNames = 240000, kExportRva = 0x1000;
    std::string exports(40 + 4 * kNames, '\0');
    put(exports, 24, kNames, 4);
    put(exports, 32, kExportRva + 40, 4);
    char name[16];
    for (uint32_t i = 0; i < kNames; ++i) {
        put(exports, 40 + 4 * i, kExportRva + static_cast<uint32_t>(exports.size()), 4);
        std::snprintf(name, sizeof name, "E%06u", i);
        exports.append(name, 8);  // with its NUL
    }
    const size_t nt = 0x40, file = nt + 4, optional = file + 20, sections = optional + 224;
    const size_t raw = (sections + 40 * size_t{kSections} + 0x1FF) & ~size_t{0x1FF};
    std::string b(raw, '\0');
    put(b, 0, 0x5A4D, 2);
    put(b, 0x3C, nt, 4);
    put(b, nt, 0x4550, 4);
    put(b, file, 0x014C, 2);
    put(b, file + 2, kSections, 2);
    put(b, file + 16, 224, 2);
    put(b, file + 18, 0x2102, 2);
    put(b, optional, 0x010B, 2);
    put(b, optional + 92, 16, 4);
    put(b, optional + 96, kExportRva, 4);
    put(b, optional + 100, 40, 4);
    for (uint32_t i = 0; i + 1 < kSections; ++i) put(b, sections + 40 * i + 12, 0x10000000 + 0x1000 * i, 4);
    const size_t last = sections + 40 * size_t{kSections - 1};
    put(b, last + 8, static_cast<uint32_t>(exports.size()), 4);
    put(b, last + 12, kExportRva, 4);
    put(b, last + 16, static_cast<uint32_t>(exports.size()), 4);
    put(b, last + 20, static_cast<uint32_t>(raw), 4);
    return b + exports;
}

void PlantDecoyLibrary(TPlanting& p) {
    const std::wstring folder = Scratch() + L"\\decoy";
    p.Folder(folder);
    const std::string bytes = DecoyLibrary();
    TUniqueFile file(CreateFileW((folder + L"\\decoy.dll").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                                 nullptr));
    DWORD written = 0;
    if (!file || !WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size())
        ADD_FAILURE() << "cannot write the decoy";
}

// The desktop's folder points where there is none, so that the system cannot
// give it and "%DESKTOP%" stays in the path as written; put back when the
// object goes.
class TBrokenDesktop {
public:
    TBrokenDesktop() {
        Saved = Read(kUserFolders, Type);
        TUniqueKey key;
        const wchar_t nowhere[] = L"C:\\purgex-planted-no-desktop";
        Broken = RegOpenKeyExW(HKEY_CURRENT_USER, kUserFolders, 0, KEY_SET_VALUE, key.Put()) == ERROR_SUCCESS &&
                 RegSetValueExW(key.Get(), L"Desktop", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(nowhere),
                                sizeof nowhere) == ERROR_SUCCESS;
        wchar_t folder[MAX_PATH + 4] = {};
        Broken = Broken && !SHGetSpecialFolderPathW(nullptr, folder, CSIDL_DESKTOP, FALSE);
    }
    ~TBrokenDesktop() {
        TUniqueKey key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kUserFolders, 0, KEY_SET_VALUE, key.Put()) == ERROR_SUCCESS)
            RegSetValueExW(key.Get(), L"Desktop", 0, Type, reinterpret_cast<const BYTE*>(Saved.c_str()),
                           static_cast<DWORD>((Saved.size() + 1) * sizeof(wchar_t)));
    }
    TBrokenDesktop(const TBrokenDesktop&) = delete;
    TBrokenDesktop& operator=(const TBrokenDesktop&) = delete;

    bool Broken = false;

private:
    static constexpr wchar_t kUserFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    static std::wstring Read(const wchar_t* key, DWORD& type) {
        wchar_t data[MAX_PATH] = {};
        DWORD size = sizeof data - sizeof(wchar_t);
        type = REG_EXPAND_SZ;
        RegGetValueW(HKEY_CURRENT_USER, key, L"Desktop", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type,
                     data, &size);
        return data;
    }
    std::wstring Saved;
    DWORD Type = REG_EXPAND_SZ;
};

struct TPlantedCase {
    const char* Name;
    const wchar_t* Variant;
    void (*Plant)(TPlanting&);
    void (*Check)();
    bool BreakDesktop;
};

const TPlantedCase kPlantedCases[] = {
    {"RegistryLinks", L"PurgexPlantedRegistryLinks", PlantRegistryLinks, nullptr, false},
    {"RegistryLinkLoops", L"PurgexPlantedLinkLoops", PlantLinkLoops, nullptr, false},
    {"NulNames", L"PurgexPlantedNulNames", PlantNulNames, nullptr, false},
    {"FolderLinks", L"PurgexPlantedFolderLinks", PlantFolderLinks, CheckReadOnlyVictims, false},
    {"FileLink", L"PurgexPlantedFileLink", PlantFileLink, CheckReadOnlyVictims, false},
    {"Win32Names", L"PurgexPlantedWin32Names", PlantWin32Names, CheckWin32Names, false},
    {"RelativePaths", L"PurgexPlantedRelativePaths", PlantRelativePaths, nullptr, true},
    {"DecoyLibrary", L"PurgexPlantedDecoyDll", PlantDecoyLibrary, nullptr, false},
};

void PrintTo(const TPlantedCase& c, std::ostream* out) { *out << c.Name; }

// What a run showed: its log, whether Purgex was alive once its last line came,
// and how long that took.
struct TRun {
    TLines Lines;
    bool AliveAtLastLine = false;
    DWORD Milliseconds = 0;
};

// Presses Start and watches the log until the run's last line (the completion
// line or the guard's failure line), until Purgex ends, or until the bound.
TRun PressStartAndWatch(TPurgexProcess& purgex) {
    TRun run;
    HWND log = purgex.Control(idMmStatus);
    if (!log) return run;
    const DWORD start = GetTickCount();
    Click(purgex.Control(idBtnStart));
    WaitUntil(
        [&] {
            if (WaitForSingleObject(purgex.Handle(), 0) != WAIT_TIMEOUT) return true;
            // A window that does not answer leaves the lines read last.
            if (TLines lines = LogLines(log); !lines.empty()) run.Lines = lines;
            if (run.Lines.size() > 1 && (run.Lines.back() == kRunCompleteMessage ||
                                         run.Lines.back().starts_with(kRunFailedMessage))) {
                run.AliveAtLastLine = WaitForSingleObject(purgex.Handle(), 0) == WAIT_TIMEOUT;
                return true;
            }
            return false;
        },
        kRunBoundMs);
    run.Milliseconds = GetTickCount() - start;
    return run;
}

class PlantedHostile : public ::testing::TestWithParam<TPlantedCase> {
protected:
    void SetUp() override {
        ASSERT_FALSE(UnixPathInPrefix(TempFolder()).empty()) << "Wine's Unix paths are not known here";
        WipeEverything();
    }
    void TearDown() override { WipeEverything(); }
};

TEST_P(PlantedHostile, RunEndsInTimeAliveAndDeletesNothingBeyondWhatTheRecipeNames) {
    const TPlantedCase& c = GetParam();
    TPlanting planting;
    c.Plant(planting);
    const std::wstring current = Scratch() + L"\\cwd";
    planting.Folder(current);
    ASSERT_FALSE(::testing::Test::HasFailure()) << "the planting failed";
    std::optional<TBrokenDesktop> desktop;
    if (c.BreakDesktop) {
        desktop.emplace();
        ASSERT_TRUE(desktop->Broken) << "the desktop's folder is still known";
    }
    const TMachineSnapshot before = TMachineSnapshot::Take();
    for (const std::wstring& entry : planting.Gone) ASSERT_TRUE(before.Has(entry)) << entry;
    for (const std::wstring& entry : planting.Either) ASSERT_TRUE(before.Has(entry)) << entry;

    wchar_t ownFolder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, ownFolder);
    ASSERT_TRUE(SetCurrentDirectoryW(current.c_str()));
    TPurgexProcess purgex(VariantPath(c.Variant));
    SetCurrentDirectoryW(ownFolder);
    ASSERT_TRUE(purgex.WaitForMainWindow());

    const TRun run = PressStartAndWatch(purgex);
    EXPECT_EQ(run.Lines, kTenLines);
    EXPECT_TRUE(run.AliveAtLastLine) << "Purgex ended before its last line, or it never came";
    EXPECT_LT(run.Milliseconds, kRunBoundMs);
    for (HWND box : TopLevelWindows(purgex.Id(), L"#32770"))
        EXPECT_FALSE(IsWindowVisible(box)) << MessageBoxText(box);

    const TMachineSnapshot after = TMachineSnapshot::Take();
    desktop.reset();
    // May go: what lies at or below a root that goes or may go. Must go: what
    // lies at or below a root that goes, unless it lies at or below a root
    // within it that may stay.
    const std::set<std::wstring> lost = before.Lost(after), named = before.Below(planting.Gone);
    std::set<std::wstring> allowed = before.Below(planting.Either), eitherWithin;
    allowed.insert(named.begin(), named.end());
    for (const std::wstring& either : planting.Either)
        if (named.count(either)) eitherWithin.insert(either);
    const std::set<std::wstring> mayStay = before.Below(eitherWithin);
    std::set<std::wstring> unnamed, left;
    for (const std::wstring& entry : lost)
        if (!allowed.count(entry)) unnamed.insert(entry);
    for (const std::wstring& entry : named)
        if (!lost.count(entry) && !mayStay.count(entry)) left.insert(entry);
    EXPECT_TRUE(unnamed.empty()) << "deleted, though the recipe does not name it:" << Listed(unnamed);
    EXPECT_TRUE(left.empty()) << "named by the recipe, still there:" << Listed(left);
    if (c.Check) c.Check();

    if (WaitForSingleObject(purgex.Handle(), 0) == WAIT_TIMEOUT) {
        Click(purgex.Control(idBtnClose));
        EXPECT_TRUE(purgex.WaitForExit());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedHostile, ::testing::ValuesIn(kPlantedCases),
                         [](const ::testing::TestParamInfo<TPlantedCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace purgex::test
