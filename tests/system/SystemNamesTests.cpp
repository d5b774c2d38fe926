// How the program compares the system's names and finds the machine's folders
// without the shell, against the prefix's real files, registry and shell.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "common/CommonUnit.h"
#include "common/ShellLibraries.h"
#include "common/SystemFunctions.h"
#include "common/UniqueHandle.h"
#include "core/FolderPlaceholders.h"

namespace purgex::test {
namespace {

const std::wstring kScratchFolder = L"C:\\purgex-tests\\SystemNames";
const std::wstring kScratchKey = L"Software\\PurgexTests\\SystemNames";

bool CharUpperSame(std::wstring a, std::wstring b) {
    CharUpperBuffW(a.data(), static_cast<DWORD>(a.size()));
    CharUpperBuffW(b.data(), static_cast<DWORD>(b.size()));
    return a == b;
}

// Whether the file system takes `b` for the file made as `a`.
bool FileSystemSame(const std::wstring& a, const std::wstring& b) {
    const std::wstring made = L"\\\\?\\" + kScratchFolder + L"\\" + a;
    TUniqueFile file(CreateFileW(made.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    EXPECT_TRUE(file) << "cannot make the file of the case";
    file.Reset();
    const bool same = GetFileAttributesW((L"\\\\?\\" + kScratchFolder + L"\\" + b).c_str()) != INVALID_FILE_ATTRIBUTES;
    DeleteFileW(made.c_str());
    return same;
}

// Whether the registry takes `b` for the key made as `a`.
bool RegistrySame(const std::wstring& a, const std::wstring& b) {
    HKEY raw = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (kScratchKey + L"\\" + a).c_str(), 0, nullptr, 0, KEY_READ, nullptr,
                              &raw, nullptr),
              ERROR_SUCCESS);
    TUniqueKey made(raw);
    raw = nullptr;
    const bool same = RegOpenKeyExW(HKEY_CURRENT_USER, (kScratchKey + L"\\" + b).c_str(), 0, KEY_READ, &raw) ==
                      ERROR_SUCCESS;
    TUniqueKey opened(raw);
    RegDeleteKeyW(HKEY_CURRENT_USER, (kScratchKey + L"\\" + a).c_str());
    return same;
}

class SystemNames : public ::testing::Test {
protected:
    void SetUp() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, kScratchKey.c_str());
        CreateDirectoryW(L"C:\\purgex-tests", nullptr);
        RemoveDirectoryW(kScratchFolder.c_str());
        ASSERT_TRUE(CreateDirectoryW(kScratchFolder.c_str(), nullptr));
    }
    void TearDown() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, kScratchKey.c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, kScratchKey.c_str());
        RemoveDirectoryW(kScratchFolder.c_str());
    }
};

// Two names are the same name where the file system and the registry take
// one for the other, and only there; and the answers are those user32's
// CharUpperBuffW gave before. Each pair is asked of the system itself, and
// the cases whose answer is certain on every Windows are also held to it,
// so that a fixture that tells nothing is seen.
TEST_F(SystemNames, CompareAsTheFileSystemAndTheRegistryDo) {
    enum TSure { Same, Different, AsTheSystemSays };
    struct TCase {
        const wchar_t* A;
        const wchar_t* B;
        TSure Sure;
    };
    const TCase cases[] = {
        {L"searcheye se.dll", L"SearchEye SE.DLL", Same},
        {L"\uac00\ub098\ub2e4", L"\uac00\ub098\ub2e4", Same},              // Hangul has no case
        {L"\uac00\ub098\ub2e4", L"\uac01\ub098\ub2e4", Different},         // nor does it fold one syllable to another
        {L"caf\u00e9 \u00e0\u00ff", L"CAF\u00c9 \u00c0\u0178", Same},      // Latin-1, and y with diaeresis beyond it
        {L"\u00e6\u00f8\u00e5", L"\u00c6\u00d8\u00c5", Same},
        {L"\u03b1\u03b2\u03b3\u03c3", L"\u0391\u0392\u0393\u03a3", Same},  // Greek
        {L"\u03c2", L"\u03a3", AsTheSystemSays},                           // the final sigma
        {L"i", L"I", Same},                                                // Turkish: no language's rules
        {L"i", L"\u0130", Different},                                      // dotted capital I
        {L"\u0131", L"I", AsTheSystemSays},                                // dotless small i
        {L"\u0131", L"i", Different},
        {L"stra\u00dfe", L"STRASSE", Different},                           // sharp s: one letter for one
        {L"\u00df", L"\u1e9e", AsTheSystemSays},                           // and the capital sharp s
        {L"\uff41\uff42\uff43", L"\uff21\uff22\uff23", Same},              // full-width letters
        {L"\uff41", L"a", Different},                                      // never their narrow forms
        {L"\u0430\u0431\u0432", L"\u0410\u0411\u0412", Same},              // Cyrillic
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        const bool files = FileSystemSame(c.A, c.B);
        const bool registry = RegistrySame(c.A, c.B);
        ASSERT_EQ(files, registry) << "the file system and the registry disagree: the case says nothing";
        if (c.Sure != AsTheSystemSays) {
            ASSERT_EQ(files, c.Sure == Same) << "the system answers otherwise";
        }
        EXPECT_EQ(SamePathNoCase(c.A, c.B), files);
        EXPECT_EQ(SamePathNoCase(c.B, c.A), files);
        EXPECT_EQ(SamePathNoCase(c.A, c.B), CharUpperSame(c.A, c.B));
        std::wstring upper = c.A;
        UpperCaseAsSystem(upper);
        EXPECT_EQ(SamePathNoCase(upper, c.A), true);
        EXPECT_EQ(upper.size(), std::wstring(c.A).size());
    }
    // The trailing dots and blanks the system leaves out of a reported path.
    EXPECT_TRUE(SamePath(L"C:\\A\\\u00e9t\u00e9. ", L"c:\\a\\\u00c9T\u00c9"));
    EXPECT_FALSE(SamePath(L"C:\\A\\b.c", L"C:\\A\\bc"));
}

// The machine's own folders, now had without the shell, are the shell's
// answers; the user's folders are still the shell's.
TEST_F(SystemNames, MachineFoldersAreTheShells) {
    for (const TFolderPlaceholder& placeholder : kFolderPlaceholders) {
        if (placeholder.Csidl == kFolderTemp) continue;
        SCOPED_TRACE(testing::Message() << "placeholder " << std::string(placeholder.Text.begin(), placeholder.Text.end()));
        const std::wstring shell = ShellSpecialFolder(placeholder.Csidl);
        ASSERT_FALSE(shell.empty());
        EXPECT_EQ(GetSpecialFolder(placeholder.Csidl), shell);
    }
}

// A program run as SYSTEM is handed an environment it did not choose, and a
// user's hive is the user's: neither moves a machine folder.
TEST_F(SystemNames, MachineFoldersIgnoreTheEnvironmentAndTheUsersHive) {
    const int machine[] = {kFolderWindows, kFolderSystem, kFolderSystemX86, kFolderProgramFiles,
                           kFolderProgramFilesX86};
    std::wstring before[std::size(machine)];
    for (size_t i = 0; i < std::size(machine); ++i) before[i] = GetSpecialFolder(machine[i]);
    const wchar_t* variables[] = {L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramW6432", L"SystemRoot", L"windir",
                                  L"SystemDrive"};
    for (const wchar_t* name : variables) ASSERT_TRUE(SetEnvironmentVariableW(name, L"C:\\purgex-tests\\Hostile"));
    HKEY raw = nullptr;
    const std::wstring currentVersion = L"Software\\Microsoft\\Windows\\CurrentVersion";
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, currentVersion.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &raw,
                              nullptr),
              ERROR_SUCCESS);
    TUniqueKey user(raw);
    const wchar_t hostile[] = L"C:\\purgex-tests\\Hostile";
    for (const wchar_t* value : {L"ProgramFilesDir", L"ProgramFilesDir (x86)"})
        ASSERT_EQ(RegSetValueExW(user.Get(), value, 0, REG_SZ, reinterpret_cast<const BYTE*>(hostile), sizeof hostile),
                  ERROR_SUCCESS);
    for (size_t i = 0; i < std::size(machine); ++i) {
        EXPECT_EQ(GetSpecialFolder(machine[i]), before[i]);
        EXPECT_EQ(GetSpecialFolder(machine[i]).find(L"Hostile"), std::wstring::npos);
    }
    for (const wchar_t* value : {L"ProgramFilesDir", L"ProgramFilesDir (x86)"}) RegDeleteValueW(user.Get(), value);
}

}  // namespace
}  // namespace purgex::test
