// Hostile recipes built into Purgex and run end to end through the real window:
// values of 3,000 bytes, 100,000 entries, names with "=" and blanks, lone CR and
// lone LF line ends, sections twice, placeholders in the wrong case, folders and
// registry paths that do not exist. Each case plants what its recipe names and,
// beside it, canaries that a wrong cut, trim, placeholder expansion or
// folder-and-mask split would hit; runs the removal once; and compares a
// snapshot of the whole drive and of the registry's software keys before and
// after, so that exactly what the recipe names is gone and nothing else.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "MachineSnapshot.h"

namespace purgex::test {
namespace {

const std::wstring kKey = L"Software\\PurgexHostile";
const std::wstring kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::wstring kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const HKEY kRoots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};

// Every case works below this folder, and below kKey in the registry.
std::wstring Scratch() { return TempFolder() + L"purgex-hostile"; }

std::wstring ProgramFiles() {
    wchar_t folder[MAX_PATH] = {};
    SHGetSpecialFolderPathW(nullptr, folder, CSIDL_PROGRAM_FILES, FALSE);
    return folder;
}


// Values or subkeys of `key` whose names hold "PurgexHostile".
void WipeNamed(HKEY root, const std::wstring& key, bool values) {
    TUniqueKey handle;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_ALL_ACCESS, handle.Put()) != ERROR_SUCCESS) return;
    std::vector<std::wstring> names;
    std::vector<wchar_t> name(16384);
    for (DWORD index = 0;; ++index) {
        DWORD length = static_cast<DWORD>(name.size());
        LSTATUS status = values ? RegEnumValueW(handle.Get(), index, name.data(), &length, nullptr, nullptr, nullptr,
                                                nullptr)
                                : RegEnumKeyExW(handle.Get(), index, name.data(), &length, nullptr, nullptr, nullptr,
                                                nullptr);
        if (status != ERROR_SUCCESS) break;
        std::wstring text(name.data(), length);
        if (text.find(L"PurgexHostile") != std::wstring::npos) names.push_back(text);
    }
    for (const std::wstring& text : names)
        values ? RegDeleteValueW(handle.Get(), text.c_str()) : RegDeleteTreeW(handle.Get(), text.c_str());
}

void WipeEverything() {
    WipeFolder(Scratch());
    WipeFolder(ProgramFiles() + L"\\purgex-hostile-case");
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey.c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey.c_str());  // this program's own view: the 32-bit one
    TUniqueKey software;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, software.Put()) ==
        ERROR_SUCCESS)
        RegDeleteTreeW(software.Get(), L"PurgexHostile");
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kKey.c_str());
    for (HKEY root : kRoots) {
        WipeNamed(root, kRunKey, true);
        WipeNamed(root, kUninstallKey, false);
    }
}

enum TFate { kKept, kGone };

// Plants a case's traces and canaries, and notes those that the recipe names
// and the run must delete: each with everything below it.
class TPlanting {
public:
    void Folder(const std::wstring& path, TFate fate = kKept) {
        for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
            CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
        CreateDirectoryW(path.c_str(), nullptr);
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) ADD_FAILURE() << "cannot make " << path;
        Note(TMachineSnapshot::FileEntry(path), fate);
    }
    void File(const std::wstring& path, TFate fate = kKept) {
        const size_t slash = path.find_last_of(L'\\');
        Folder(path.substr(0, slash));
        TUniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        DWORD written = 0;
        if (!file || !WriteFile(file.Get(), "hostile", 7, &written, nullptr)) ADD_FAILURE() << "cannot write " << path;
        Note(TMachineSnapshot::FileEntry(path), fate);
    }
    // Machine keys in the 32-bit view, where the 32-bit Purgex deletes them.
    void Key(HKEY root, const std::wstring& path, TFate fate = kKept) {
        TUniqueKey key;
        if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Put(), nullptr) !=
            ERROR_SUCCESS)
            ADD_FAILURE() << "cannot make " << path;
        Note(TMachineSnapshot::KeyEntry(root, path), fate);
    }
    void Value(HKEY root, const std::wstring& key, const std::wstring& name, TFate fate = kKept) {
        TUniqueKey handle;
        const wchar_t data[] = L"C:\\hostile.exe";
        if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, handle.Put(), nullptr) !=
                ERROR_SUCCESS ||
            RegSetValueExW(handle.Get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data), sizeof data) !=
                ERROR_SUCCESS)
            ADD_FAILURE() << "cannot write " << key << L" [" << name << L"]";
        Note(TMachineSnapshot::ValueEntry(root, key, name), fate);
    }
    void RunValue(HKEY root, const std::wstring& name, TFate fate = kKept) { Value(root, kRunKey, name, fate); }

    std::set<std::wstring> Gone;
    // Purgex's temporary folder, with its trailing backslash, when it is not
    // this program's own.
    std::wstring PurgexTemp;

private:
    void Note(const std::wstring& entry, TFate fate) {
        if (fate == kGone) Gone.insert(entry);
    }
};

std::wstring ReadString(HKEY root, const std::wstring& key, const std::wstring& name, REGSAM view = 0) {
    TUniqueKey handle;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | view, handle.Put()) != ERROR_SUCCESS) return L"(no key)";
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(handle.Get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return L"(no value)";
    std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
    RegQueryValueExW(handle.Get(), name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &size);
    data.resize(wcsnlen(data.c_str(), data.size()));
    return data;
}

// Texts of thousands of characters are told apart by their length and their
// first difference rather than printed whole.
::testing::AssertionResult SameText(const std::wstring& actual, const std::wstring& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    auto around = [at](const std::wstring& text) { return text.substr(at < 20 ? 0 : at - 20, 60); };
    return ::testing::AssertionFailure() << actual.size() << " characters where " << expected.size()
                                         << " were expected, the first difference at " << at << ": \"" << around(actual)
                                         << "\" where \"" << around(expected) << "\" was expected";
}

bool KeyExists(HKEY root, const std::wstring& key, REGSAM view = 0) {
    TUniqueKey handle;
    return RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | view, handle.Put()) == ERROR_SUCCESS;
}

std::string SourceRecipe(const char* name) {
    std::string bytes;
    ReadFileBytes(FromUnixPath(std::string(PURGEX_SOURCE_DIR) + "/tests/fixtures/hostile/" + name), bytes);
    return bytes;
}

// The working copy that a recipe must give: its lines, cut at CR LF, at a lone
// CR and at a lone LF, each followed by CR LF; a line end at the very end adds
// no empty line.
std::string WithCrLf(const std::string& recipe, size_t& lines) {
    std::string copy;
    lines = 0;
    for (size_t at = 0; at < recipe.size();) {
        const size_t end = recipe.find_first_of("\r\n", at);
        copy += recipe.substr(at, end == std::string::npos ? std::string::npos : end - at) + "\r\n";
        ++lines;
        if (end == std::string::npos) break;
        at = end + (recipe.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return copy;
}

// --- the cases ----------------------------------------------------------------

// Run value names: one of 3,000 characters, and its first 2,047.
const std::wstring kLongRunName = L"PurgexHostile Long " + std::wstring(3000 - 19, L'n');
// The recovery value's fields before its data, 58 bytes: the data keeps the
// 2,047 - 58 = 1,989 bytes left, 994 whole characters of two bytes and the lead
// byte of the 995th, which is dropped.
constexpr size_t kLongDataCharacters = (2047 - 58) / 2;

void PlantLongValues(TPlanting& p) {
    // The whole file value names every file of "long", its first 2,047 bytes a
    // file of a name too long to exist; the same for the folder value and
    // "long\empty".
    const std::wstring folder = Scratch() + L"\\long";
    p.File(folder + L"\\canary.txt");
    p.File(folder + L"\\keep.log");
    p.Folder(folder + L"\\empty");
    for (HKEY root : kRoots) {
        p.RunValue(root, kLongRunName, kGone);
        p.RunValue(root, kLongRunName.substr(0, 2047));
    }
    p.Key(HKEY_CURRENT_USER, kKey + L"\\Long\\Sub");
}

void CheckLongValues() {
    EXPECT_TRUE(SameText(ReadString(HKEY_CURRENT_USER, kKey + L"\\Long", L"Data1"),
                         std::wstring(kLongDataCharacters, L'가')));
}

// Seven-byte names, each with its NUL, fill the 16,384-byte name list less its
// two closing NULs after 2,047 entries; six bytes are left for the 2,048th name.
constexpr int kManyWalked = 2047;

std::wstring ManyFile(int index) {
    wchar_t name[16];
    swprintf(name, 16, L"e%06d.txt", index);
    return Scratch() + L"\\many\\" + name;
}

void PlantManyEntries(TPlanting& p) {
    for (int index = 1; index <= kManyWalked + 3; ++index) p.File(ManyFile(index), index <= kManyWalked ? kGone : kKept);
    p.File(ManyFile(50000));
    p.File(ManyFile(100000));
    // The cut name "e00204" reads the value of the entry of that name, last in
    // the section, and the walk ends there.
    p.File(Scratch() + L"\\many\\cut.txt", kGone);
    p.File(Scratch() + L"\\many\\other.txt");
    // The folder section after the large one is still found.
    p.Folder(Scratch() + L"\\many\\gone", kGone);
}

void PlantNames(TPlanting& p) {
    const std::wstring uninstall = kUninstallKey + L"\\";
    for (HKEY root : kRoots) {
        p.RunValue(root, L"PurgexHostile Blank", kGone);
        // As the line has it, blanks and all, and as a trim of the line alone
        // would leave it.
        p.RunValue(root, L"  PurgexHostile Blank  ");
        p.RunValue(root, L"PurgexHostile Blank  ");
        p.RunValue(root, L"PurgexHostile  Two  Blanks", kGone);
        p.RunValue(root, L"PurgexHostile Two Blanks");
        p.RunValue(root, L"PurgexHostile Eq", kGone);  // the name ends at the first "="
        p.RunValue(root, L"PurgexHostile Eq=Name");
        p.RunValue(root, L"PurgexHostile 한글 값", kGone);
        p.Key(root, uninstall + L"PurgexHostile Blank Entry", kGone);
        p.Key(root, uninstall + L"PurgexHostile Blank Entry\\Deep");
        p.Key(root, uninstall + L"  PurgexHostile Blank Entry  ");
        p.Key(root, uninstall + L"  PurgexHostile Blank Entry");
        p.Key(root, uninstall + L"PurgexHostile=Eq", kGone);  // a value keeps its "="
        p.Key(root, uninstall + L"PurgexHostile");
    }
    p.Key(HKEY_CURRENT_USER, kKey + L"\\Blank Key\\Sub Key", kGone);
    p.Key(HKEY_CURRENT_USER, kKey + L"\\Blank Key\\Sub Key\\Deep");
    p.Key(HKEY_CURRENT_USER, kKey + L"\\Blank Key\\  Sub Key ");
    p.Key(HKEY_CURRENT_USER, kKey + L"\\Blank Key\\Sub");
    p.Key(HKEY_CURRENT_USER, kKey + L"\\Blank Key\\Key");
    // The name spells out the whole key: it is cut back to its parent.
    p.Key(HKEY_CURRENT_USER, kKey + L"\\Trim\\Sub Key", kGone);
    p.Key(HKEY_CURRENT_USER, kKey + L"\\Trim\\Other");
    p.Key(HKEY_LOCAL_MACHINE, kKey + L"\\Eq\\Key=Sub", kGone);
    p.Key(HKEY_LOCAL_MACHINE, kKey + L"\\Eq\\Key");
    p.Key(HKEY_LOCAL_MACHINE, kKey + L"\\Eq=Key\\Sub");  // where a split at the last "=" leads
    const std::wstring names = Scratch() + L"\\names\\";
    p.File(names + L"a=b.txt", kGone);
    p.File(names + L"b.txt");
    p.File(names + L"a");
    p.File(names + L" lead blank.txt", kGone);  // blanks inside the value stay
    p.File(names + L"lead blank.txt");
    p.File(names + L"two  blanks.txt", kGone);
    p.File(names + L"two blanks.txt");
    p.File(names + L"이름 파일.txt", kGone);
    p.Folder(names + L"empty folder", kGone);
    p.Folder(names + L"empty");
}

void PlantLines(TPlanting& p) {
    const std::wstring lines = Scratch() + L"\\lines\\";
    p.File(lines + L"first.txt", kGone);
    p.File(lines + L"second.txt", kGone);
    p.File(lines + L"keep.txt");
    p.Folder(lines + L"empty", kGone);
    for (HKEY root : kRoots) {
        p.RunValue(root, L"PurgexHostile Lines", kGone);
        p.RunValue(root, L"PurgexHostile Lines 2");
    }
    p.Key(HKEY_CURRENT_USER, kKey + L"\\Lines", kGone);
    p.Key(HKEY_CURRENT_USER, kKey + L"\\Lines\\Deep");
    p.Key(HKEY_CURRENT_USER, kKey + L"\\Lines2");
}

void PlantSectionsTwice(TPlanting& p) {
    const std::wstring twice = Scratch() + L"\\twice\\";
    p.File(twice + L"first.txt", kGone);
    p.File(twice + L"repeated.txt");  // its name's first value is first.txt
    p.File(twice + L"upper.txt");
    p.File(twice + L"second.txt", kGone);
    p.File(twice + L"later.txt");  // named only in a later section of the name
    p.File(twice + L"last.txt");
    p.Folder(twice + L"empty one", kGone);
    p.Folder(twice + L"empty two");
    p.Key(HKEY_CURRENT_USER, kKey + L"\\Twice\\First", kGone);
    p.Key(HKEY_CURRENT_USER, kKey + L"\\Twice\\Second");
}

// Purgex's own temporary folder for this case: its path holds placeholders.
std::wstring PlaceholderTemp() { return Scratch() + L"\\tmp %APPDATA% %TEMP%"; }

void PlantWrongCase(TPlanting& p) {
    p.Folder(PlaceholderTemp());
    p.PurgexTemp = PlaceholderTemp() + L"\\";
    // Taken as written, they are relative to the current folder: a path that is
    // not absolute deletes nothing there.
    const std::wstring current = Scratch() + L"\\cwd\\";
    p.File(current + L"%temp%\\purgex-hostile\\case\\lower.txt");
    p.File(current + L"%temp%\\purgex-hostile\\case\\keep.txt");
    p.Folder(current + L"%temp%\\purgex-hostile\\case\\empty");
    p.File(current + L"%Program_Files%\\purgex-hostile-case\\a.txt");
    p.File(current + L"%Program_Files%\\purgex-hostile-case\\b.log");
    p.File(current + L"%TEMP\\purgex-hostile\\case\\half.txt");
    p.File(current + L"%FOO%\\purgex-hostile\\case\\foo.txt");
    // Where placeholders read without regard to case would lead.
    p.File(PlaceholderTemp() + L"\\purgex-hostile\\case\\lower.txt");
    p.Folder(PlaceholderTemp() + L"\\purgex-hostile\\case\\empty");
    p.File(ProgramFiles() + L"\\purgex-hostile-case\\a.txt");
    // The temporary folder's path is put in once; its own "%APPDATA%" and
    // "%TEMP%" are not replaced again.
    p.File(PlaceholderTemp() + L"\\inserted.txt", kGone);
    // The trimming test is case-sensitive: "SUB" does not end in "sub", so the
    // key path is opened as it is and only its subkey goes.
    p.Key(HKEY_CURRENT_USER, kKey + L"\\Case\\SUB\\sub", kGone);
    p.Key(HKEY_CURRENT_USER, kKey + L"\\Case\\SUB\\keep");
}

void CheckWrongCase() {
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kKey + L"\\WrongCase", L"Name"), L"Data");
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kKey + L"\\WrongCase", L"Other"), L"Data2");
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kKey, KEY_WOW64_64KEY));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kKey, KEY_WOW64_32KEY));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kKey));
}

void PlantMissing(TPlanting& p) {
    const std::wstring present = Scratch() + L"\\present\\";
    // A folder's name where a file's belongs, or a trailing backslash, names no
    // file; a mask names only the files of its own folder.
    p.File(present + L"sub\\keep.txt");
    p.File(present + L"sub\\x.log", kGone);
    p.File(present + L"x.log");
    p.File(present + L"keep.txt");
    for (const wchar_t* key : {L"\\Present1", L"\\Present2", L"\\Present3", L"\\Present4", L"\\Present5"})
        p.Key(HKEY_CURRENT_USER, kKey + key + L"\\keep");
    // "..\Canary" below Present3 is a key name, never a way up.
    p.Key(HKEY_CURRENT_USER, kKey + L"\\Canary");
}

void CheckMissing() {
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kKey + L"\\Missing\\Created\\Deep", L"Name"), L"Data");
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kKey + L"\\Missing\\Deeper"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kKey + L"\\Missing\\Rooted"));
    EXPECT_FALSE(FileExists(Scratch() + L"\\missing"));
}

struct THostileCase {
    const char* Name;
    const wchar_t* Variant;
    std::wstring Category, Title;  // the information labels
    void (*Plant)(TPlanting&);
    void (*Check)();  // what else the run must have done
    const char* LineEnds;        // the committed recipe whose working copy is checked
    size_t WorkingCopyLines;
};

const THostileCase kHostileCases[] = {
    // 3,000 bytes: the title label and every value get their first 2,047
    // bytes, a cut through a character drops its lead byte; a name is not cut.
    {"LongValues", L"PurgexHostileLongValue", L"Long values", std::wstring(2046 / 2, L'가'), PlantLongValues,
     CheckLongValues, nullptr, 0},
    {"ManyEntries", L"PurgexHostileManyEntries", L"Many entries", L"100,000", PlantManyEntries, nullptr, nullptr, 0},
    {"NamesWithEqualsAndBlanks", L"PurgexHostileNames", L"이름과 공백", L"값=등호 포함", PlantNames, nullptr, nullptr, 0},
    {"LoneCr", L"PurgexHostileLoneCr", L"줄 끝", L"CR만", PlantLines, nullptr, "lone-cr.ini", 13},
    // With an empty line, and a line end after the last line.
    {"LoneLf", L"PurgexHostileLoneLf", L"줄 끝", L"LF만", PlantLines, nullptr, "lone-lf.ini", 14},
    // CR LF, CR, LF, LF CR and CR CR LF (an empty line each), a CR at the end.
    {"MixedLineEnds", L"PurgexHostileMixedEnds", L"줄 끝", L"섞인 줄 끝", PlantLines, nullptr, "mixed-ends.ini", 17},
    {"SectionsTwice", L"PurgexHostileSectionsTwice", L"처음 분류", L"처음 제목", PlantSectionsTwice, nullptr, nullptr,
     0},
    {"PlaceholdersInTheWrongCase", L"PurgexHostileWrongCase", L"대소문자", L"자리표시", PlantWrongCase,
     CheckWrongCase, nullptr, 0},
    {"MissingFoldersAndKeys", L"PurgexHostileMissing", L"없는 경로", L"없는 폴더와 레지스트리", PlantMissing,
     CheckMissing, nullptr, 0},
};

void PrintTo(const THostileCase& c, std::ostream* out) { *out << c.Name; }

class HostileRecipe : public ::testing::TestWithParam<THostileCase> {
protected:
    void SetUp() override { WipeEverything(); }
    void TearDown() override { WipeEverything(); }
};

TEST_P(HostileRecipe, RunsToItsLastLineAndDeletesOnlyWhatItNames) {
    const THostileCase& c = GetParam();
    TPlanting planting;
    c.Plant(planting);
    // Purgex runs in a scratch folder of its own, where a relative path leads.
    const std::wstring current = Scratch() + L"\\cwd";
    planting.Folder(current);
    ASSERT_FALSE(::testing::Test::HasFailure());
    const TMachineSnapshot before = TMachineSnapshot::Take();
    for (const std::wstring& entry : planting.Gone) ASSERT_TRUE(before.Has(entry)) << entry;

    std::vector<std::wstring> environment;
    const std::wstring purgexTemp = planting.PurgexTemp.empty() ? TempFolder() : planting.PurgexTemp;
    if (!planting.PurgexTemp.empty()) environment = {L"TMP=" + purgexTemp, L"TEMP=" + purgexTemp};
    wchar_t ownFolder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, ownFolder);
    ASSERT_TRUE(SetCurrentDirectoryW(current.c_str()));
    TPurgexProcess purgex(VariantPath(c.Variant), environment);
    SetCurrentDirectoryW(ownFolder);
    ASSERT_TRUE(purgex.WaitForMainWindow());
    EXPECT_TRUE(SameText(WindowText(purgex.Control(idLblCategory)), c.Category));
    EXPECT_TRUE(SameText(WindowText(purgex.Control(idLblName)), c.Title));
    const std::wstring workingCopy = purgexTemp + L"win.dat";
    std::string workingCopyBytes;
    EXPECT_TRUE(ReadFileBytes(workingCopy, workingCopyBytes)) << workingCopy;

    EXPECT_EQ(PressStartAndWait(purgex), kTenLines);
    std::vector<HWND> boxes;
    for (HWND box : TopLevelWindows(purgex.Id(), L"#32770"))
        if (IsWindowVisible(box)) boxes.push_back(box);
    EXPECT_TRUE(boxes.empty()) << MessageBoxText(boxes.front());

    const TMachineSnapshot after = TMachineSnapshot::Take();
    const std::set<std::wstring> lost = before.Lost(after), named = before.Below(planting.Gone);
    std::set<std::wstring> unnamed, left;
    for (const std::wstring& entry : lost)
        if (!named.count(entry)) unnamed.insert(entry);
    for (const std::wstring& entry : named)
        if (!lost.count(entry)) left.insert(entry);
    EXPECT_TRUE(unnamed.empty()) << "deleted, though the recipe does not name it:" << Listed(unnamed);
    EXPECT_TRUE(left.empty()) << "named by the recipe, still there:" << Listed(left);
    if (c.Check) c.Check();
    if (c.LineEnds) {
        size_t lines = 0;
        EXPECT_EQ(workingCopyBytes, WithCrLf(SourceRecipe(c.LineEnds), lines));
        EXPECT_EQ(lines, c.WorkingCopyLines);
    }

    // The window still closes as it should, and takes its working copy along.
    Click(purgex.Control(idBtnClose));
    ASSERT_TRUE(purgex.WaitForExit());
    DWORD exitCode = 1;
    GetExitCodeProcess(purgex.Handle(), &exitCode);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_FALSE(FileExists(workingCopy));
}

INSTANTIATE_TEST_SUITE_P(Recipes, HostileRecipe, ::testing::ValuesIn(kHostileCases),
                         [](const ::testing::TestParamInfo<THostileCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace purgex::test
