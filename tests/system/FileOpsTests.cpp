// Listing, deleting by folder and mask, and removing folders, through the
// removal system and the operations behind it, against the prefix's real files. Each test works in its own scratch folder, wiped first.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/FileOps.h"
#include "common/WindowsSystem.h"
#include "core/RemovalRules.h"
#include "HostLinks.h"
#include "PurgexDriver.h"
#include "TestProcesses.h"

namespace purgex::test {
namespace {

std::wstring Text(const TOutcome& outcome) {
    std::wstring text(TraceOutcomeId(outcome.Outcome));
    if (!outcome.Reason.empty()) text += L" (" + outcome.Reason + L")";
    return text;
}

// CREATE_NEW fails if the file is already there, so a leftover shows as a failure. The byte can be
// written even to a read-only file, because the attribute does not bind the handle that created
// it. The fatal assertion needs a void function and leaves only this helper; the calling test goes
// on.
void MakeFile(const std::wstring& path, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    TUniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr));
    ASSERT_TRUE(file) << "cannot make " << path;
    DWORD written = 0;
    WriteFile(file.Get(), "x", 1, &written, nullptr);
}

void MakeFolder(const std::wstring& path) { ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)); }

// As the files step deletes one entry: the files the listing gives, each that
// it does not refuse, through the removal system.
void DeleteListed(TWindowsSystem& system, const std::wstring& folder, const std::wstring& mask) {
    for (const TFileMatch& file : system.ListFiles(folder, mask).Files)
        if (!file.Refusal) system.RemoveFile(file.Path);
}

// The same for an entry written as one path, its last part the mask.
void DeleteListed(TWindowsSystem& system, const std::wstring& path) {
    const TFolderAndMask split = SplitFolderAndMask(path);
    DeleteListed(system, split.Folder, split.Mask);
}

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
    TWindowsSystem System{TWindowsSystemOptions{}};
};

TEST_F(Files, ListingShowsEveryEntryWithItsAttributes) {
    MakeFile(At(L"plain.txt"));
    MakeFile(At(L"hidden.txt"), FILE_ATTRIBUTE_HIDDEN);
    MakeFile(At(L"system.dat"), FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
    MakeFolder(At(L"sub"));
    std::vector<std::wstring> names;
    // The order in which a file system lists its entries is not fixed, hence the sorting before
    // the comparison.
    for (const TFolderEntry& entry : ListFolder(At(L"*"))) names.push_back(entry.Name);
    std::sort(names.begin(), names.end());
    // The folder's own "." and ".." are part of the listing, so a caller that walks the entries
    // has to expect them.
    EXPECT_EQ(names, (std::vector<std::wstring>{L".", L"..", L"hidden.txt", L"plain.txt", L"sub", L"system.dat"}));
    // A mask without a match and a folder that does not exist look the same to the caller: an
    // empty list.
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

TEST_F(Files, EveryFileOfTheFolderGoesReadOnlyOnesTooButSubFoldersStay) {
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
    DeleteListed(System, Root + L"\\*.*");
    for (const wchar_t* gone :
         {L"plain.txt", L"no extension", L"hidden.dll", L"system.dat", L"both.sys", L"read only.txt", L"한글 파일.txt"})
        EXPECT_FALSE(FileExists(At(gone))) << gone;
    for (const wchar_t* kept : {L"sub", L"sub\\inner.txt", L"empty sub"})
        EXPECT_TRUE(FileExists(At(kept))) << kept;
}

TEST_F(Files, MaskPicksTheFilesItMatches) {
    for (const wchar_t* name : {L"a.log", L"b.log", L"ab.log", L"a.txt", L"keep.log.txt"}) MakeFile(At(name));
    DeleteListed(System, Root, L"?.log");
    EXPECT_FALSE(FileExists(At(L"a.log")));
    EXPECT_FALSE(FileExists(At(L"b.log")));
    EXPECT_TRUE(FileExists(At(L"ab.log")));
    DeleteListed(System, Root + L"\\a.txt");
    EXPECT_FALSE(FileExists(At(L"a.txt")));
    EXPECT_TRUE(FileExists(At(L"ab.log")));
    EXPECT_TRUE(FileExists(At(L"keep.log.txt")));
    // A folder that does not exist deletes nothing, and raises nothing.
    DeleteListed(System, Root + L"\\missing\\*.*");
    DeleteListed(System, Root + L"\\missing", L"*");
}

// The listing asks for no short names, yet a mask matches what the plain
// listing matches, short names included ("*.tmp" takes "long.tmpx", whose
// short name ends in ".TMP"): the file system matches, whatever is asked.
TEST_F(Files, ListingByMaskMatchesWhatThePlainListingMatches) {
    for (const wchar_t* name : {L"a.tmp", L"long.tmpx", L"long name.tmp", L"b.tm", L"\uac00\ub098.TMP", L"c.txt"})
        MakeFile(At(name));
    MakeFolder(At(L"folder.tmp"));
    for (const wchar_t* mask : {L"*.tmp", L"*.*", L"?.tm*", L"LONG~1.*", L"*~*", L"\uac00*"}) {
        SCOPED_TRACE(testing::Message() << "mask " << std::string(mask, mask + wcslen(mask)));
        std::vector<std::wstring> plain;
        for (const TFolderEntry& entry : ListFolder(L"\\\\?\\" + Root + L"\\" + mask))
            if (!(entry.Attributes & FILE_ATTRIBUTE_DIRECTORY)) plain.push_back(Root + L"\\" + entry.Name);
        std::vector<std::wstring> listed;
        for (const TFileMatch& match : ListMatchingFiles(Root, mask).Files) listed.push_back(match.Path);
        std::sort(plain.begin(), plain.end());
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, plain);
    }
    std::vector<std::wstring> tmp;
    for (const TFileMatch& match : ListMatchingFiles(Root, L"*.tmp").Files) tmp.push_back(match.Path);
    EXPECT_NE(std::find(tmp.begin(), tmp.end(), At(L"long.tmpx")), tmp.end()) << "the short name was not matched";
}

TEST_F(Files, PathThatNamesAFolderDeletesNothing) {
    MakeFolder(At(L"Dir"));
    MakeFile(At(L"Dir\\inside.txt"));
    MakeFile(At(L"Dir.txt"));
    // A trailing backslash leaves an empty mask.
    DeleteListed(System, Root + L"\\Dir\\");
    EXPECT_TRUE(FileExists(At(L"Dir\\inside.txt")));
    // Without it the folder is the mask, and a folder is never deleted.
    DeleteListed(System, Root + L"\\Dir");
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
        DeleteListed(System, path);
    DeleteListed(System, L"", L"purgex-files-root.log");
    EXPECT_EQ(System.RemoveFile(L"purgex-files-root.log").Outcome, TTraceOutcome::Refused);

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
    EXPECT_EQ(System.RemoveFolder(At(L"empty")).Outcome, TTraceOutcome::Removed);
    EXPECT_FALSE(FileExists(At(L"empty")));
    EXPECT_EQ(System.RemoveFolder(At(L"full")).Outcome, TTraceOutcome::Failed);
    EXPECT_TRUE(FileExists(At(L"full\\file.txt")));
    EXPECT_EQ(System.RemoveFolder(At(L"parent")).Outcome, TTraceOutcome::Failed);
    EXPECT_TRUE(FileExists(At(L"parent\\child")));
    EXPECT_EQ(System.RemoveFolder(At(L"missing")).Outcome, TTraceOutcome::Absent);
    // A file is no folder, and a folder is no file.
    EXPECT_EQ(System.RemoveFolder(At(L"full\\file.txt")).Outcome, TTraceOutcome::Absent);
    EXPECT_EQ(System.RemoveFile(At(L"parent\\child")).Outcome, TTraceOutcome::Refused);
    EXPECT_TRUE(FileExists(At(L"full\\file.txt")));
    EXPECT_TRUE(FileExists(At(L"parent\\child")));
}

// Only a look that could not see is a failure: one that finds nothing is
// absent, or check would never pass on a clean machine.
TEST_F(Files, LookThatFindsNothingIsNoFailure) {
    MakeFile(At(L"file.txt"));
    MakeFolder(At(L"empty"));
    const std::pair<std::wstring, std::wstring> listings[] = {
        {At(L"missing"), L"*.*"}, {At(L"empty"), L"*.*"}, {Root, L"none.*"},
        {At(L"file.txt"), L"*"},  {Root, L"a|b"},         {At(L"missing\\deeper"), L"x.txt"},
    };
    for (const auto& [folder, mask] : listings) {
        const TFileListing listing = ListMatchingFiles(folder, mask);
        EXPECT_TRUE(listing.Files.empty() && !listing.Refusal && !listing.Failure)
            << folder << " | " << mask << ": " << listing.Failure.value_or(L"");
    }
    for (const wchar_t* item : {L"missing", L"file.txt", L"missing\\deeper"}) {
        const TFolderPresence folder = FolderExists(At(item));
        EXPECT_TRUE(!folder.Present && !folder.Failure) << item;
    }
    EXPECT_TRUE(FolderExists(At(L"empty")).Present);
}

bool ReadOnly(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

void MakeReadOnly(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    ASSERT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && SetFileAttributesW(path.c_str(), attributes | FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(ReadOnly(path));
}

// Wine keeps no read-only attribute on a folder (it reads back without it), so
// only files show it here.
TEST_F(Files, ReadOnlyFilesGoAndADeletionThatStillFailsKeepsTheAttribute) {
    MakeFile(At(L"read only.txt"), FILE_ATTRIBUTE_READONLY);
    MakeFile(At(L"hidden read only.dat"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    MakeFolder(At(L"full"));
    MakeFile(At(L"full\\inner.txt"), FILE_ATTRIBUTE_READONLY);
    for (const wchar_t* file : {L"read only.txt", L"hidden read only.dat"}) {
        EXPECT_EQ(Text(RemoveFileOutcome(At(file))), L"removed") << file;
        EXPECT_FALSE(FileExists(At(file))) << file;
    }
    // A folder that is not empty stays, and so does what it holds, as it was.
    EXPECT_EQ(RemoveFolderOutcome(At(L"full")).Outcome, TTraceOutcome::Failed);
    EXPECT_TRUE(ReadOnly(At(L"full\\inner.txt")));

    // A running program's file opens for deleting and then refuses it: its
    // attribute, cleared for the deletion, is put back.
    TSleeper running(Root + L"\\", L"PxReadOnly.exe");
    ASSERT_TRUE(running.Started());
    MakeReadOnly(running.File());
    const TOutcome inUse = RemoveFileOutcome(running.File());
    EXPECT_EQ(inUse.Outcome, TTraceOutcome::Failed) << Text(inUse);
    EXPECT_TRUE(FileExists(running.File()));
    EXPECT_TRUE(ReadOnly(running.File()));
}

// Links planted from the host: to a read-only file outside the target's folder,
// and to that folder itself. Nothing is deleted through them and nothing of
// what they point to changes, its attribute included.
TEST_F(Files, ReadOnlyFileBehindALinkIsRefusedAndKeepsItsAttribute) {
    MakeFolder(At(L"outside"));
    MakeFile(At(L"outside\\precious.txt"), FILE_ATTRIBUTE_READONLY);
    MakeFolder(At(L"target"));
    ASSERT_TRUE(PlantUnixLink(At(L"target\\link.txt"), At(L"outside\\precious.txt")));
    ASSERT_TRUE(PlantUnixLink(At(L"target\\linked"), At(L"outside")));
    TScopeExit unlink([&] {
        RemoveUnixLink(At(L"target\\link.txt"));
        RemoveUnixLink(At(L"target\\linked"));
    });
    EXPECT_TRUE(ListMatchingFiles(At(L"target\\linked"), L"*").Refusal);
    for (const wchar_t* path : {L"target\\link.txt", L"target\\linked\\precious.txt"}) {
        EXPECT_EQ(RemoveFileOutcome(At(path)).Outcome, TTraceOutcome::Refused) << path;
        EXPECT_EQ(TakeOwnershipToDelete(At(path), false).Outcome, TTraceOutcome::Refused) << path;
    }
    EXPECT_EQ(RemoveFolderOutcome(At(L"target\\linked")).Outcome, TTraceOutcome::Refused);
    EXPECT_EQ(TakeOwnershipToDelete(At(L"target\\linked"), true).Outcome, TTraceOutcome::Refused);
    EXPECT_TRUE(FileExists(At(L"outside\\precious.txt")));
    EXPECT_TRUE(ReadOnly(At(L"outside\\precious.txt")));
}

// What refuses a link that shows as a plain file, and a file below a linked
// folder: the name the system holds for the opened handle, which is the file
// behind the link, not the path that was opened. Its own path names it.
TEST_F(Files, OpenedHandleIsNamedByTheFileBehindALinkNotByThePathOpened) {
    MakeFolder(At(L"outside"));
    MakeFile(At(L"outside\\precious.txt"));
    MakeFolder(At(L"target"));
    MakeFile(At(L"target\\plain.txt"));
    ASSERT_TRUE(PlantUnixLink(At(L"target\\link.txt"), At(L"outside\\precious.txt")));
    ASSERT_TRUE(PlantUnixLink(At(L"target\\linked"), At(L"outside")));
    TScopeExit unlink([&] {
        RemoveUnixLink(At(L"target\\link.txt"));
        RemoveUnixLink(At(L"target\\linked"));
    });
    struct TCase {
        const wchar_t* Opened;
        const wchar_t* Asked;
        bool Named;
    };
    const TCase cases[] = {
        {L"target\\plain.txt", L"target\\plain.txt", true},
        {L"target\\plain.txt", L"target\\PLAIN.TXT", true},  // letter case aside
        {L"target\\link.txt", L"target\\link.txt", false},
        {L"target\\link.txt", L"outside\\precious.txt", true},
        {L"target\\linked\\precious.txt", L"target\\linked\\precious.txt", false},
        {L"target\\linked", L"target\\linked", false},
    };
    for (const TCase& c : cases) {
        const std::wstring opened = LongPath(At(c.Opened));
        TUniqueFile file(CreateFileW(opened.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                     nullptr));
        ASSERT_TRUE(file) << c.Opened;
        EXPECT_EQ(HandleNamedBy(file.Get(), LongPath(At(c.Asked))), std::optional<bool>(c.Named))
            << c.Opened << " as " << c.Asked;
    }
    // The refusal names the file behind the link.
    const TOutcome refused = RemoveFileOutcome(At(L"target\\link.txt"));
    EXPECT_EQ(refused.Outcome, TTraceOutcome::Refused);
    EXPECT_NE(refused.Reason.find(At(L"outside\\precious.txt")), std::wstring::npos) << refused.Reason;
    EXPECT_TRUE(FileExists(At(L"outside\\precious.txt")));
}

// A link above the folder, not the folder itself, over plain files that are no
// links: the listing refuses the folder before any file is looked at, so that
// no guard on the files has to catch what lies behind it.
TEST_F(Files, FolderBelowALinkedFolderIsRefusedAndNothingGoesThroughIt) {
    MakeFolder(At(L"outside"));
    MakeFolder(At(L"outside\\sub"));
    MakeFile(At(L"outside\\sub\\plain.txt"));
    MakeFile(At(L"outside\\sub\\other.dat"));
    MakeFolder(At(L"target"));
    ASSERT_TRUE(PlantUnixLink(At(L"target\\linked"), At(L"outside")));
    TScopeExit unlink([&] { RemoveUnixLink(At(L"target\\linked")); });
    const std::wstring below = At(L"target\\linked\\sub");
    const DWORD attributes = GetFileAttributesW(below.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    ASSERT_EQ(attributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << "the folder itself must be no link";

    const TFileListing listing = System.ListFiles(below, L"*");
    ASSERT_TRUE(listing.Refusal.has_value());
    EXPECT_NE(listing.Refusal->find(L"linked"), std::wstring::npos) << *listing.Refusal;
    EXPECT_TRUE(listing.Files.empty());
    DeleteListed(System, below + L"\\*.*");
    EXPECT_EQ(System.RemoveFolder(below).Outcome, TTraceOutcome::Refused);
    for (const wchar_t* kept : {L"outside\\sub\\plain.txt", L"outside\\sub\\other.dat", L"outside\\sub"})
        EXPECT_TRUE(FileExists(At(kept))) << kept;
}

// Taking a file or folder over: the system takes the privileges, the handles
// and the new owner and access list, and the item then goes. Wine lets an
// administrator through any file's security and reads back an owner and an
// access list made from the Unix file's mode, whatever was set, so the denial
// and what it leads to are shown in the steps' tests.
TEST_F(Files, TakenOverItemLetsTheAdministratorsDeleteItAndGoes) {
    MakeFile(At(L"taken.txt"), FILE_ATTRIBUTE_READONLY);
    MakeFolder(At(L"taken folder"));
    EXPECT_EQ(Text(TakeOwnershipToDelete(At(L"taken.txt"), false)), L"removed");
    EXPECT_EQ(Text(TakeOwnershipToDelete(At(L"taken folder"), true)), L"removed");
    // A file is no folder, and a folder is no file.
    EXPECT_EQ(TakeOwnershipToDelete(At(L"taken.txt"), true).Outcome, TTraceOutcome::Refused);
    EXPECT_EQ(TakeOwnershipToDelete(At(L"taken folder"), false).Outcome, TTraceOutcome::Refused);
    EXPECT_EQ(Text(RemoveFileOutcome(At(L"taken.txt"))), L"removed");
    EXPECT_EQ(Text(RemoveFolderOutcome(At(L"taken folder"))), L"removed");
    EXPECT_FALSE(FileExists(At(L"taken.txt")));
    EXPECT_FALSE(FileExists(At(L"taken folder")));
}

}  // namespace
}  // namespace purgex::test
