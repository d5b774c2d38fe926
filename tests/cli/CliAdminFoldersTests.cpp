// PurgexCli run as SYSTEM writes its log, and leaves files to the restart, only
// where no ordinary user can steer it: a log that is a link, a log folder that
// is a link or that others may write, or a folder above it that others may
// rename, is refused before anything is removed; a missing log folder is made
// for the administrators alone and each run is added under its heading; a file
// in use goes to the restart only outside the users' profiles and where nobody
// else may swap it or its folders out. The hostile things are planted from the
// host side: Unix symlinks stand for links, and a folder open to everyone on
// the host (chmod o+w) is one Wine shows with an Everyone entry that may write.
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>

#include "CliDriver.h"
#include "HostLinks.h"
#include "MachineSnapshot.h"  // Folded
#include "TestProcesses.h"
#include "common/UserProfiles.h"

namespace purgex::test {
namespace {

constexpr wchar_t kLogFolder[] = L"C:\\ProgramData\\Purgex";

// --- the host side ------------------------------------------------------------

// Runs `script` with the host's /bin/sh on the paths given (each quoted in
// place of a "%s" in turn); true when it ran and exited 0.
bool OnHost(std::string script, std::initializer_list<std::wstring> paths) {
    for (const std::wstring& path : paths) {
        const std::string host = UnixPathOf(path);
        const size_t at = script.find("%s");
        if (host.empty() || at == std::string::npos) return false;
        script.replace(at, 2, "'" + host + "'");
    }
    return RunOnHost(script) == 0;
}

// --- reading back --------------------------------------------------------------

std::wstring SidText(PSID sid) {
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) return L"?";
    std::wstring result = text;
    LocalFree(text);
    return result;
}

// The accounts that the folder's own access list names, allow entries only.
std::set<std::wstring> AllowedAccounts(const std::wstring& folder) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::set<std::wstring> accounts;
    if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return {L"(unreadable)"};
    if (!dacl) accounts.insert(L"(no access list)");
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (GetAce(dacl, i, &ace) && static_cast<ACE_HEADER*>(ace)->AceType == ACCESS_ALLOWED_ACE_TYPE)
            accounts.insert(SidText(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart));
    }
    LocalFree(descriptor);
    return accounts;
}

const TJson* FindTrace(const TJson& traces, const char* kind, const std::wstring& name) {
    for (const TJson& trace : traces)
        if (trace.value("kind", "") == kind && Folded(Text(trace["name"])) == Folded(name)) return &trace;
    return nullptr;
}

// The recipe's text as a recipe file holds it: code page 949 (ASCII here).
std::string RecipeText(const std::wstring& fileItem, const std::wstring& folderItem) {
    return Utf8(L"[APPTYPE]\r\ntitle=Admin folders\r\n[FILE]\r\nitem1=" + fileItem + L"\r\n[PATH]\r\nitem1=" +
                folderItem + L"\r\n");
}

class CliAdminFolders : public ::testing::Test {
protected:
    void SetUp() override {
        Wipe();
        ASSERT_TRUE(CreateDirectoryW(Scratch.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(Target.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(Victims.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW((Victims + L"\\folder").c_str(), nullptr));
        ASSERT_TRUE(WriteTextFile(Victims + L"\\victim.txt", "the victim's own bytes"));
        ASSERT_TRUE(WriteTextFile(Sentinel, "target"));
        ASSERT_TRUE(WriteTextFile(Recipe, RecipeText(L"%TEMP%\\purgex-adminfolders\\target\\*.txt",
                                                     L"%TEMP%\\purgex-adminfolders\\target")));
    }
    void TearDown() override { Wipe(); }

    // Links and folders Win32 cannot take away under Wine go from the host side.
    void Wipe() {
        for (const std::wstring& folder : {std::wstring(kLogFolder), Scratch, ProgramFilesHeld, UserHeld})
            EXPECT_TRUE(OnHost("rm -rf %s", {folder})) << Utf8(folder);
    }

    TCliRun Remove(const std::wstring& log, const std::wstring& more = L"") {
        return RunCli(L"remove --recipe \"" + Recipe + L"\" --log \"" + log + L"\"" + more);
    }

    const std::wstring Scratch = TempFolder() + L"purgex-adminfolders";
    const std::wstring Recipe = Scratch + L"\\recipe.ini";
    const std::wstring Target = Scratch + L"\\target";
    const std::wstring Sentinel = Target + L"\\sentinel.txt";
    const std::wstring Victims = Scratch + L"\\victims";
    const std::wstring ProgramFilesHeld = L"C:\\Program Files (x86)\\purgex-held";
    const std::wstring UserHeld = TempFolder() + L"purgex-held";
};

TEST_F(CliAdminFolders, LogThatAUserCouldSteerIsRefusedBeforeAnythingIsRemoved) {
    const std::wstring log = std::wstring(kLogFolder) + L"\\remove.log";
    struct Case {
        const char* Name;
        std::function<bool()> Plant;
        std::wstring Log;
        std::wstring Says;
        std::wstring NotMade;  // a folder that must not come to be
    };
    const Case cases[] = {
        {"the log is a link to another file",
         [&] {
             return CreateDirectoryW(kLogFolder, nullptr) &&
                    OnHost("ln -s %s %s", {Victims + L"\\victim.txt", log});
         },
         log, L"\"" + log + L"\" is a link to \"", L""},
        {"the log's folder is a link to another folder",
         [&] { return OnHost("ln -s %s %s", {Victims + L"\\folder", kLogFolder}); }, log,
         L"\"" + std::wstring(kLogFolder) + L"\" is a link", L""},
        {"the log's folder was made by somebody who lets everyone write in it",
         [&] { return CreateDirectoryW(kLogFolder, nullptr) && OnHost("chmod 777 %s", {kLogFolder}); }, log,
         L"\"" + std::wstring(kLogFolder) + L"\" is not the administrators' alone: Everyone (S-1-1-0) may add files",
         L""},
        {"a folder above the log's may be renamed by everyone",
         [&] { return CreateDirectoryW(kLogFolder, nullptr) && OnHost("chmod 757 %s", {kLogFolder}); },
         std::wstring(kLogFolder) + L"\\runs\\remove.log",
         L"\"" + std::wstring(kLogFolder) + L"\" is not the administrators' alone: Everyone (S-1-1-0) may delete what "
                                             L"it holds, delete or rename it",
         std::wstring(kLogFolder) + L"\\runs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Wipe();
        SetUp();
        ASSERT_TRUE(c.Plant());
        const TCliRun run = Remove(c.Log);
        EXPECT_EQ(run.ExitCode, 2u) << run.Out << run.Err;
        EXPECT_TRUE(run.Out.empty()) << run.Out;
        EXPECT_NE(run.ErrText().find(c.Says), std::wstring::npos) << run.Err;
        EXPECT_NE(run.ErrText().find(L"nothing was removed"), std::wstring::npos) << run.Err;
        EXPECT_TRUE(FileExists(Sentinel)) << "removed although the log was refused";
        std::string victim;
        EXPECT_TRUE(ReadFileBytes(Victims + L"\\victim.txt", victim));
        EXPECT_EQ(victim, "the victim's own bytes");
        EXPECT_FALSE(FileExists(Victims + L"\\folder\\remove.log"));
        if (!c.NotMade.empty()) {
            EXPECT_EQ(GetFileAttributesW(c.NotMade.c_str()), INVALID_FILE_ATTRIBUTES);
        }
    }
}

TEST_F(CliAdminFolders, MissingLogFolderIsMadeForTheAdministratorsAloneAndEachRunIsAddedUnderItsHeading) {
    const std::wstring runs = std::wstring(kLogFolder) + L"\\runs";
    const std::wstring log = runs + L"\\remove.log";
    const TCliRun first = Remove(log);
    EXPECT_EQ(first.ExitCode, 0u) << first.Out << first.Err;
    EXPECT_FALSE(FileExists(Sentinel));
    const TCliRun second = Remove(log, L" --services");
    EXPECT_EQ(second.ExitCode, 0u) << second.Out << second.Err;

    // Both folders made, each with SYSTEM and the administrators alone (Wine
    // names its one administrator in their place); a folder made without an
    // access list of its own would also let everyone read.
    std::set<std::wstring> admins = {L"S-1-5-18", L"S-1-5-32-544", CurrentAccountSid()};
    for (const std::wstring& folder : {std::wstring(kLogFolder), runs}) {
        const std::set<std::wstring> accounts = AllowedAccounts(folder);
        EXPECT_TRUE(accounts.count(L"S-1-5-18")) << Utf8(folder);
        for (const std::wstring& account : accounts) EXPECT_TRUE(admins.count(account)) << Utf8(account);
    }

    // Two runs, each under its heading, each the text report as printed.
    std::string logged;
    ASSERT_TRUE(ReadFileBytes(log, logged));
    const std::wstring text = Wide(logged);
    const size_t firstHeading = text.find(L"=== ");
    const size_t secondHeading = text.find(L"\r\n=== ", firstHeading);
    ASSERT_EQ(firstHeading, 0u) << logged;
    ASSERT_NE(secondHeading, std::wstring::npos) << logged;
    EXPECT_EQ(text.find(L"\r\n=== ", secondHeading + 2), std::wstring::npos) << logged;
    const size_t firstEnd = text.find(L"\r\n") + 2, secondEnd = text.find(L"\r\n", secondHeading + 2) + 2;
    const std::wstring heading = text.substr(0, firstEnd);
    EXPECT_NE(heading.find(L" UTC, computer "), std::wstring::npos) << Utf8(heading);
    EXPECT_NE(heading.find(L", PurgexCli "), std::wstring::npos) << Utf8(heading);
    EXPECT_NE(heading.find(L"remove --recipe"), std::wstring::npos) << Utf8(heading);
    EXPECT_NE(text.substr(secondHeading, secondEnd - secondHeading).find(L"--services"), std::wstring::npos);
    EXPECT_EQ(text.substr(firstEnd, secondHeading + 2 - firstEnd), first.OutText());
    EXPECT_EQ(text.substr(secondEnd), second.OutText());
}

TEST_F(CliAdminFolders, FileInUseGoesToTheRestartOnlyWhereNoUserCanSwapItOut) {
    struct Case {
        const char* Name;
        std::wstring Folder;
        std::wstring RecipeFolder;
        bool OpenToEveryone;
        DWORD ExitCode;
        std::wstring Says;  // empty: scheduled
    };
    const Case cases[] = {
        {"in a user's profile", UserHeld, L"%TEMP%\\purgex-held", false, 1,
         L"in use, and not scheduled for the restart: it lies in \""},
        {"below Program Files", ProgramFilesHeld, L"%PROGRAM_FILES%\\purgex-held", false, 3010, L""},
        {"below Program Files, in a folder everyone may write", ProgramFilesHeld, L"%PROGRAM_FILES%\\purgex-held",
         true, 1,
         L"in use, and not scheduled for the restart: \"" + ProgramFilesHeld +
             L"\" is not the administrators' alone: Everyone (S-1-1-0) may add files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Wipe();
        SetUp();
        ASSERT_TRUE(CreateDirectoryW(c.Folder.c_str(), nullptr));
        const std::wstring held = c.Folder + L"\\held.txt";
        ASSERT_TRUE(WriteTextFile(held, "held"));
        if (c.OpenToEveryone) {
            ASSERT_TRUE(OnHost("chmod 777 %s", {c.Folder}));
        }
        ASSERT_TRUE(WriteTextFile(Recipe, RecipeText(c.RecipeFolder + L"\\held.txt", c.RecipeFolder)));

        const TRenames pendingBefore = PendingRenames();
        TUniqueFile holder(CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(holder);
        const TCliRun remove = RunCli(L"remove --json --recipe \"" + Recipe + L"\"");
        const TRenames pending = PendingRenames();
        EXPECT_TRUE(SetPendingRenames(pendingBefore));  // no restart of this prefix is to act on them
        holder.Reset();

        EXPECT_EQ(remove.ExitCode, c.ExitCode) << remove.Out << remove.Err;
        const TJson json = remove.Json();
        ASSERT_FALSE(json.is_discarded()) << remove.Out;
        const TJson* file = FindTrace(json["traces"], "file", held);
        const TJson* folder = FindTrace(json["traces"], "folder", c.Folder);
        ASSERT_TRUE(file && folder) << json["traces"].dump(1);
        EXPECT_EQ((*file)["outcome"], c.Says.empty() ? "scheduled" : "failed") << file->dump();
        EXPECT_EQ((*folder)["outcome"], c.Says.empty() ? "scheduled" : "failed") << folder->dump();
        if (!c.Says.empty()) {
            EXPECT_NE(Text((*file)["reason"]).find(c.Says), std::wstring::npos) << file->dump();
            EXPECT_EQ(pending, pendingBefore) << "scheduled all the same";
        } else {
            EXPECT_EQ(pending.size(), pendingBefore.size() + 2);
            EXPECT_EQ(Folded(pending.at(pendingBefore.size()).first), Folded(L"\\??\\" + held));
        }
    }
}

}  // namespace
}  // namespace purgex::test
