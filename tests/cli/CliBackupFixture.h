// The machine of the backup tests: SearchEye SE installed with its neighbours,
// a recovery value whose old data exists, the target's data files with
// contents of their own, attributes and times set; a recipe file that names it
// all; snapshots that leave out only the backups' folder and the driver's
// temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "../fixtures/removal/SearchEyeTraces.h"
#include "CliDriver.h"
#include "ExactSnapshot.h"
#include "HostLinks.h"
#include "MachineSnapshot.h"
#include "TestHives.h"
#include "TestProcesses.h"
#include "cli/Sha256.h"
#include "common/FolderSecurity.h"

namespace purgex::test {

inline constexpr wchar_t kBackupRoot[] = L"C:\\PurgexBackupTests";
inline constexpr wchar_t kRecoveryKey[] = L"Software\\Purgex Backup Test Browser";
inline constexpr wchar_t kOldStartPage[] = L"http://old.example/start";

// The built-in recipe with a recovery value: the browser's start page that
// SearchEye SE took over is set back to a blank page.
inline std::wstring RecipeWithRecovery() {
    return L"[APPTYPE]\r\ncategory=검색도우미\r\ntitle=서치아이(SearchEye) SE\r\n[PROCESS]\r\nitem1=searcheye se.exe\r\n"
           L"[BHO]\r\nitem1=%PROGRAM_FILES%\\SearchEye SE\\searcheye se.dll\r\n"
           L"[STARTRUN]\r\nSearchEye SE=%PROGRAM_FILES%\\SearchEye SE\\SearchEye SE.exe\r\n"
           L"[UNINSTALL]\r\nitem1=SearchEye SE\r\n"
           L"[HKEY_CURRENT_USER]\r\nSOFTWARE=SearchEye SE\r\n"
           L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Ext\\Settings={774A35E7-384B-4B70-A612-78B85018A812}\r\n"
           L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Ext\\Stats={774A35E7-384B-4B70-A612-78B85018A812}\r\n"
           L"[HKEY_LOCAL_MACHINE]\r\nSOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper "
           L"Objects\\{774A35E7-384B-4B70-A612-78B85018A812}={774A35E7-384B-4B70-A612-78B85018A812}\r\n"
           L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Management\\ARPCache\\SearchEye SE=SearchEye SE\r\n"
           L"[FILE]\r\nitem1=%PROGRAM_FILES%\\SearchEye SE\\*.*\r\n[PATH]\r\nitem1=%PROGRAM_FILES%\\SearchEye SE\r\n"
           L"[REGISTRY_RECOVERY]\r\nitem1=HKEY_CURRENT_USER|=|" +
           std::wstring(kRecoveryKey) + L"|=|Start Page|=|about:blank\r\n";
}

inline bool SetFileTimes(const std::wstring& path, unsigned long long created, unsigned long long written) {
    TUniqueFile file(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const FILETIME c = {static_cast<DWORD>(created), static_cast<DWORD>(created >> 32)};
    const FILETIME w = {static_cast<DWORD>(written), static_cast<DWORD>(written >> 32)};
    return file && SetFileTime(file.Get(), &c, nullptr, &w);
}

// A SID that no account of the machine has, so that its entries are the
// planted ones and nothing else's.
inline constexpr wchar_t kMadeUpSid[] = L"S-1-5-21-4242-4242-4242-1234";

inline std::vector<unsigned char> SecurityFromText(const std::wstring& sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ULONG size = 0;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, &size))
        return {};
    const auto* bytes = static_cast<const unsigned char*>(descriptor);
    std::vector<unsigned char> copy(bytes, bytes + size);
    LocalFree(descriptor);
    return copy;
}

inline constexpr SECURITY_INFORMATION kOwnerGroupAccess =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

inline bool SetKeySecurityText(HKEY root, const std::wstring& path, REGSAM view, const std::wstring& sddl) {
    std::vector<unsigned char> descriptor = SecurityFromText(sddl);
    TUniqueKey key;
    return !descriptor.empty() &&
           RegOpenKeyExW(root, path.c_str(), 0, READ_CONTROL | WRITE_DAC | WRITE_OWNER | view, key.Put()) ==
               ERROR_SUCCESS &&
           RegSetKeySecurity(key.Get(), kOwnerGroupAccess, descriptor.data()) == ERROR_SUCCESS;
}

inline bool SetFileSecurityText(const std::wstring& path, const std::wstring& sddl) {
    std::vector<unsigned char> descriptor = SecurityFromText(sddl);
    return !descriptor.empty() && SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.data());
}

inline std::wstring StringValue(HKEY root, const std::wstring& key, const std::wstring& name) {
    wchar_t data[512] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    if (RegGetValueW(root, key.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return L"(none)";
    return data;
}

// The files of a backup folder, those of its blob folders included.
inline std::vector<std::wstring> BackupFilesIn(const std::wstring& folder);

inline std::vector<std::wstring> FilesIn(const std::wstring& folder) {
    std::vector<std::wstring> files;
    WIN32_FIND_DATAW found;
    TUniqueFind find(FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (!find) return files;
    do
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(folder + L"\\" + found.cFileName);
    while (FindNextFileW(find.Get(), &found));
    return files;
}

inline std::vector<std::wstring> BackupFilesIn(const std::wstring& folder) {
    std::vector<std::wstring> files = FilesIn(folder);
    WIN32_FIND_DATAW found;
    TUniqueFind find(FindFirstFileW((folder + L"\\b*").c_str(), &found));
    for (bool more = static_cast<bool>(find); more; more = FindNextFileW(find.Get(), &found))
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            for (const std::wstring& file : FilesIn(folder + L"\\" + found.cFileName)) files.push_back(file);
    return files;
}

inline std::map<std::string, int> Outcomes(const TJson& document) {
    std::map<std::string, int> counts;
    for (const TJson& item : document["items"]) ++counts[item.value("outcome", "?")];
    return counts;
}

inline const TJson* FindItem(const TJson& document, const char* kind, const std::wstring& name) {
    for (const TJson& item : document["items"])
        if (item.value("kind", "") == kind && Folded(Text(item["name"])) == Folded(name)) return &item;
    return nullptr;
}

inline bool WriteNewFile(const std::wstring& path, const std::string& bytes) {
    TUniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    return file && WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

class CliBackup : public ::testing::Test {
protected:
    void SetUp() override {
        WipeBackups();
        ASSERT_EQ(RunFixture(L"InstallSearchEye.exe"), 0);
        Program.emplace(T.Folder + L"\\", L"SearchEye SE.exe");
        ASSERT_TRUE(Program->Running());
        // Contents of their own, which nothing else on the machine holds, so
        // that a look for them in the backup finds them only where they are;
        // the program and its library are real images already.
        for (size_t i = 2; i < T.Files.size(); ++i) {
            std::string bytes = "MZ\x90\x00target file " + std::to_string(i) + " of the backup test: ";
            for (int k = 0; k < 3000; ++k) bytes += static_cast<char>((k * 131 + i * 7) % 251);
            TUniqueFile file(CreateFileW(T.Files[i].c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, 0, nullptr));
            DWORD written = 0;
            ASSERT_TRUE(file && WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                                          nullptr))
                << Utf8(T.Files[i]);
        }
        // Attributes and times a restore must give back as they were.
        const std::wstring readme = T.Folder + L"\\readme.txt";
        ASSERT_TRUE(SetFileTimes(readme, 125911584000000000ULL, 126227808000000000ULL));
        ASSERT_TRUE(SetFileAttributesW(readme.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
        ASSERT_TRUE(SetFileTimes(T.Folder + L"\\update.sys", 130000000000000000ULL, 131000000000000000ULL));
        ASSERT_TRUE(SetFileTimes(T.Folder, 128000000000000000ULL, 129000000000000000ULL));
        ASSERT_TRUE(SetFileAttributesW(T.Folder.c_str(), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));
        // The start page the recovery overwrites, as the user had it.
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kRecoveryKey, L"Start Page", REG_SZ, kOldStartPage,
                                  static_cast<DWORD>((wcslen(kOldStartPage) + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
        for (const std::wstring& file : T.Files) {
            std::string bytes;
            ASSERT_TRUE(ReadFileBytes(file, bytes)) << Utf8(file);
            Contents.push_back(bytes);
        }
        CreateDirectoryW(kBackupRoot, nullptr);
        Recipe = std::wstring(kBackupRoot) + L"\\recipe.ini";
        ASSERT_TRUE(WriteRecipe(Recipe, RecipeWithRecovery()));
    }
    void TearDown() override {
        Program.reset();
        RemoveUnixLink(T.Folder);
        EXPECT_EQ(RunFixture(L"InstallSearchEye.exe", L"/wipe"), 0);
        RegDeleteTreeW(HKEY_CURRENT_USER, kRecoveryKey);
        RegDeleteKeyW(HKEY_CURRENT_USER, kRecoveryKey);
        WipeBackups();
    }
    static void WipeBackups() { RunOnHost("rm -rf '" + UnixPathOf(kBackupRoot) + "'"); }

    TCliRun Remove(const std::wstring& backup, const std::wstring& more = L"") {
        return RunCli(L"remove --json --recipe \"" + Recipe + L"\" --backup \"" + backup + L"\"" + more);
    }

    // What the snapshots leave out: the folder of the backups (with the recipe
    // file), and the temporary folder where the tests' driver keeps what the
    // programs it runs print. Nothing else differs under Wine.
    TExactSnapshotTaker Snapshots{{kBackupRoot, TempFolder().substr(0, TempFolder().size() - 1)}};

    const TSearchEyeTraces T = SearchEyeTraces();
    std::optional<TSleeper> Program;
    std::vector<std::string> Contents;
    std::wstring Recipe;
};

}  // namespace purgex::test
