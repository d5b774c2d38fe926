// Listing, deleting by folder and mask, and removing folders, against the
// prefix's real files. Each test works in its own scratch folder, wiped first.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/FileOps.h"
#include "PurgexDriver.h"

namespace purgex::test {
namespace {

void MakeFile(const std::wstring& path, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    TUniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr));
    ASSERT_TRUE(file) << "cannot make " << path;
    DWORD written = 0;
    WriteFile(file.Get(), "x", 1, &written, nullptr);
}

void MakeFolder(const std::wstring& path) { ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)); }

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = std::string("purgex-files-") + test->name();
        Root = TempFolder() + std::wstring(name.begin(), name.end());
        WipeFolder(Root);
        ASSERT_FALSE(FileExists(Root));
        MakeFolder(Root);
    }
    void TearDown() override { WipeFolder(Root); }
    std::wstring At(const std::wstring& relative) const { return Root + L"\\" + relative; }
    std::wstring Root;
};

TEST_F(Files, ListingShowsEveryEntryWithItsAttributes) {
    MakeFile(At(L"plain.txt"));
    MakeFile(At(L"hidden.txt"), FILE_ATTRIBUTE_HIDDEN);
    MakeFile(At(L"system.dat"), FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
    MakeFolder(At(L"sub"));
    std::vector<std::wstring> names;
    for (const TFolderEntry& entry : ListFolder(At(L"*"))) names.push_back(entry.Name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L".", L"..", L"hidden.txt", L"plain.txt", L"sub", L"system.dat"}));
    EXPECT_TRUE(ListFolder(At(L"*.none")).empty());
    EXPECT_TRUE(ListFolder(At(L"missing\\*")).empty());
}

TEST_F(Files, ListingKeepsTheFormOfTheFolderItWasGivenAndAShareStaysAShare) {
    // What the system gives back in "\\?\" form, as the caller wrote the folder.
    struct TForm {
        std::wstring Given, Long, Expected;
    };
    const TForm forms[] = {
        {L"C:\\x", L"\\\\?\\C:\\x\\Long Name", L"C:\\x\\Long Name"},
        {L"\\\\?\\C:\\x", L"\\\\?\\C:\\x\\Long Name", L"\\\\?\\C:\\x\\Long Name"},
        {L"\\\\?\\UNC\\h\\s\\x", L"\\\\?\\UNC\\h\\s\\x", L"\\\\?\\UNC\\h\\s\\x"},
        {L"\\\\h\\s\\x", L"\\\\?\\UNC\\h\\s\\x", L"\\\\h\\s\\x"},
        {L"C:\\x", L"C:\\x", L"C:\\x"},
    };
    for (const TForm& form : forms) EXPECT_EQ(InGivenForm(form.Long, form.Given), form.Expected) << form.Given;

    // For real: the files of a folder given in "\\?\" form are named in that form.
    MakeFile(At(L"a.txt"));
    for (const std::wstring& folder : {Root, L"\\\\?\\" + Root}) {
        const TFileListing listing = ListMatchingFiles(folder, L"*.txt");
        ASSERT_FALSE(listing.Refusal) << *listing.Refusal;
        ASSERT_EQ(listing.Files.size(), 1u) << folder;
        EXPECT_EQ(listing.Files[0].Path, folder + L"\\a.txt");
    }
}

TEST_F(Files, EveryFileOfTheFolderGoesButSubFoldersAndReadOnlyFilesStay) {
    MakeFile(At(L"plain.txt"));
    MakeFile(At(L"no extension"));
    MakeFile(At(L"hidden.dll"), FILE_ATTRIBUTE_HIDDEN);
    MakeFile(At(L"system.dat"), FILE_ATTRIBUTE_SYSTEM);
    MakeFile(At(L"both.sys"), FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
    MakeFile(At(L"read only.txt"), FILE_ATTRIBUTE_READONLY);
    MakeFile(At(L"한글 파일.txt"));
    MakeFolder(At(L"sub"));
    MakeFile(At(L"sub\\inner.txt"));
    MakeFolder(At(L"empty sub"));
    DeleteFilesByPath(Root + L"\\*.*");
    for (const wchar_t* gone : {L"plain.txt", L"no extension", L"hidden.dll", L"system.dat", L"both.sys", L"한글 파일.txt"})
        EXPECT_FALSE(FileExists(At(gone))) << gone;
    for (const wchar_t* kept : {L"read only.txt", L"sub", L"sub\\inner.txt", L"empty sub"})
        EXPECT_TRUE(FileExists(At(kept))) << kept;
}

TEST_F(Files, MaskPicksTheFilesItMatches) {
    for (const wchar_t* name : {L"a.log", L"b.log", L"ab.log", L"a.txt", L"keep.log.txt"}) MakeFile(At(name));
    DeleteFilesByMask(Root, L"?.log");
    EXPECT_FALSE(FileExists(At(L"a.log")));
    EXPECT_FALSE(FileExists(At(L"b.log")));
    EXPECT_TRUE(FileExists(At(L"ab.log")));
    DeleteFilesByPath(Root + L"\\a.txt");
    EXPECT_FALSE(FileExists(At(L"a.txt")));
    EXPECT_TRUE(FileExists(At(L"ab.log")));
    EXPECT_TRUE(FileExists(At(L"keep.log.txt")));
    // A folder that does not exist deletes nothing, and raises nothing.
    DeleteFilesByPath(Root + L"\\missing\\*.*");
    DeleteFilesByMask(Root + L"\\missing", L"*");
}

TEST_F(Files, PathThatNamesAFolderDeletesNothing) {
    MakeFolder(At(L"Dir"));
    MakeFile(At(L"Dir\\inside.txt"));
    MakeFile(At(L"Dir.txt"));
    // A trailing backslash leaves an empty mask.
    DeleteFilesByPath(Root + L"\\Dir\\");
    EXPECT_TRUE(FileExists(At(L"Dir\\inside.txt")));
    // Without it the folder is the mask, and a folder is never deleted.
    DeleteFilesByPath(Root + L"\\Dir");
    EXPECT_TRUE(FileExists(At(L"Dir")));
    EXPECT_TRUE(FileExists(At(L"Dir\\inside.txt")));
    EXPECT_TRUE(FileExists(At(L"Dir.txt")));
}

// A path without folder, or with a bare drive, would be read against the
// current drive's root or the current folder: it is not absolute, and deletes
// nothing anywhere.
TEST_F(Files, PathWithoutFolderOrWithABareDriveDeletesNothing) {
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    const std::wstring drive = Root.substr(0, 2);  // the temporary folder's drive
    const std::wstring inRoot = drive + L"\\purgex-files-root.log", inRoot2 = drive + L"\\purgex-files-root2.log";
    DeleteFileW(inRoot.c_str());
    DeleteFileW(inRoot2.c_str());
    MakeFile(inRoot);
    MakeFile(inRoot2);
    MakeFile(At(L"purgex-files-root.log"));
    MakeFile(At(L"purgex-files-root2.log"));
    ASSERT_TRUE(SetCurrentDirectoryW(Root.c_str()));

    for (const std::wstring& path : {std::wstring(L"purgex-files-root.log"), drive + L"purgex-files-root2.log",
                                     std::wstring(L"\\purgex-files-root.log"), std::wstring(L"*.log")})
        DeleteFilesByPath(path);
    DeleteFilesByMask(L"", L"purgex-files-root.log");
    EXPECT_FALSE(RemoveFile(L"purgex-files-root.log"));

    SetCurrentDirectoryW(previous);
    for (const std::wstring& kept : {inRoot, inRoot2, At(L"purgex-files-root.log"), At(L"purgex-files-root2.log")})
        EXPECT_TRUE(FileExists(kept)) << kept;
    DeleteFileW(inRoot.c_str());
    DeleteFileW(inRoot2.c_str());
}

TEST_F(Files, FolderGoesOnlyWhenEmpty) {
    MakeFolder(At(L"empty"));
    MakeFolder(At(L"full"));
    MakeFile(At(L"full\\file.txt"), FILE_ATTRIBUTE_HIDDEN);
    MakeFolder(At(L"parent"));
    MakeFolder(At(L"parent\\child"));
    EXPECT_TRUE(RemoveFolder(At(L"empty")));
    EXPECT_FALSE(FileExists(At(L"empty")));
    EXPECT_FALSE(RemoveFolder(At(L"full")));
    EXPECT_TRUE(FileExists(At(L"full\\file.txt")));
    EXPECT_FALSE(RemoveFolder(At(L"parent")));
    EXPECT_TRUE(FileExists(At(L"parent\\child")));
    EXPECT_FALSE(RemoveFolder(At(L"missing")));
    // A file is no folder, and a folder is no file.
    EXPECT_FALSE(RemoveFolder(At(L"full\\file.txt")));
    EXPECT_FALSE(RemoveFile(At(L"parent\\child")));
    EXPECT_TRUE(FileExists(At(L"full\\file.txt")));
    EXPECT_TRUE(FileExists(At(L"parent\\child")));
}

}  // namespace
}  // namespace purgex::test
