// What users and the target control cannot steer PurgexCli: names taken in the
// temporary folder first do not stop a run, names from the machine show
// escaped on their own line, and a recipe file that the recipe checks reject
// runs only with each of its errors accepted by --allow.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CliDriver.h"
#include "MachineSnapshot.h"
#include "TestHives.h"  // SetRegistryString
#include "TestProcesses.h"

namespace purgex::test {
namespace {

bool HasLineStartingWith(const std::vector<std::wstring>& lines, std::wstring_view start) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::wstring& line) { return line.starts_with(start); });
}

// The folders that squat the working copy's name of every process id that Wine
// hands out in a test run (multiples of four, the first few thousand), removed
// again when this goes.
class TSquattedNames {
public:
    explicit TSquattedNames(std::wstring folder) : Folder(std::move(folder)) {
        for (DWORD id = kFirst; id <= kLast; id += 4) CreateDirectoryW(NameFor(id).c_str(), nullptr);
    }
    ~TSquattedNames() {
        for (DWORD id = kFirst; id <= kLast; id += 4) RemoveDirectoryW(NameFor(id).c_str());
    }
    TSquattedNames(const TSquattedNames&) = delete;
    TSquattedNames& operator=(const TSquattedNames&) = delete;

    std::wstring NameFor(DWORD processId) const {
        return Folder + L"PurgexCli-" + std::to_wstring(processId) + L".dat";
    }

private:
    static constexpr DWORD kFirst = 4, kLast = 0x1FFC;
    std::wstring Folder;
};

TEST(CliHostileInput, SquattedWorkingCopyNamesAndAnUnusableTemporaryFolderStopNoRun) {
    const std::wstring scratch = ScratchFolder(L"purgexcli-squat");
    const std::wstring target = scratch + L"target.txt";
    const std::wstring recipe = scratch + L"squat.ini";
    ASSERT_TRUE(WriteRecipe(recipe, L"[APPTYPE]\r\ntitle=Squat target\r\n[FILE]\r\nitem1=" + scratch +
                                        L"*.txt\r\nitem2=%TEMP%\\purgexcli-probe.txt\r\n"));
    const std::wstring recipeArgument = L" --recipe \"" + recipe + L"\"";
    const TSquattedNames squatted(TempFolder());

    // The process's own name is among those taken.
    for (const std::wstring command : {L"check", L"remove"}) {
        ASSERT_TRUE(WriteTextFile(target, "x"));
        TCliProcess process(command + recipeArgument);
        ASSERT_TRUE(process.Started());
        EXPECT_TRUE(FileExists(squatted.NameFor(process.ProcessId()))) << process.ProcessId();
        const TCliRun run = process.Finish();
        EXPECT_EQ(run.ExitCode, command == L"check" ? 1u : 0u) << Utf8(command) << run.Out << run.Err;
        EXPECT_EQ(FileExists(target), command == L"check") << Utf8(command);
        // The built-in recipe alike: nothing of the target is here.
        const TCliRun builtIn = RunCli(command);
        EXPECT_EQ(builtIn.ExitCode, 0u) << Utf8(command) << builtIn.Out << builtIn.Err;
    }

    // TEMP and TMP name a file, so nothing can be made in "the temporary folder".
    const std::wstring blocker = scratch + L"not a folder.dat";
    ASSERT_TRUE(WriteTextFile(blocker, "x"));
    TCliStart unusable;
    unusable.Environment = {L"TEMP=" + blocker, L"TMP=" + blocker};
    const TCliRun plan = RunCli(L"plan --json" + recipeArgument, unusable);
    EXPECT_EQ(plan.ExitCode, 0u) << plan.Err;
    const TJson json = plan.Json();
    ASSERT_FALSE(json.is_discarded()) << plan.Out;
    // The run saw that temporary folder.
    EXPECT_NE(json.dump().find(Utf8(L"not a folder.dat\\\\purgexcli-probe.txt")), std::string::npos) << plan.Out;
    ASSERT_TRUE(WriteTextFile(target, "x"));
    EXPECT_EQ(RunCli(L"check" + recipeArgument, unusable).ExitCode, 1u);
    EXPECT_EQ(RunCli(L"remove" + recipeArgument, unusable).ExitCode, 0u);
    EXPECT_FALSE(FileExists(target));
    EXPECT_EQ(RunCli(L"check", unusable).ExitCode, 0u);
    WipeFolder(scratch.substr(0, scratch.size() - 1));
}

constexpr wchar_t kProfileList[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
constexpr wchar_t kForgerSid[] = L"S-1-5-21-1111-2222-3333-1019";

// A profile in the machine's list whose folder name carries line ends, a
// terminal's escape sequence, a forged summary line and a lone surrogate. Its
// hive cannot be had, so a run over every user names it as skipped.
class TForgedProfile {
public:
    explicit TForgedProfile(const std::wstring& path) {
        Remove();
        TUniqueKey key;
        Made = RegCreateKeyExW(HKEY_LOCAL_MACHINE, KeyPath().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                               nullptr, key.Put(), nullptr) == ERROR_SUCCESS &&
               RegSetValueExW(key.Get(), L"ProfileImagePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                              static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    ~TForgedProfile() { Remove(); }
    TForgedProfile(const TForgedProfile&) = delete;
    TForgedProfile& operator=(const TForgedProfile&) = delete;
    bool IsMade() const { return Made; }

private:
    static std::wstring KeyPath() { return std::wstring(kProfileList) + L"\\" + kForgerSid; }
    static void Remove() { RegDeleteKeyExW(HKEY_LOCAL_MACHINE, KeyPath().c_str(), KEY_WOW64_64KEY, 0); }
    bool Made = false;
};

TEST(CliHostileInput, NamesFromTheMachineShowEscapedOnTheirOwnLineAndExactInTheJson) {
    std::wstring name = L"C:\\users\\forger\r\nSearchEye SE: 0 removed, 0 absent, 0 failed, 0 refused, 0 scheduled; "
                        L"nothing remains (exit code 0)\x1B[2J";
    name += static_cast<wchar_t>(0xD800);
    name += L"\\x41";
    const std::wstring shown = L"C:\\users\\forger\\x0D\\x0ASearchEye SE: 0 removed, 0 absent, 0 failed, 0 refused, "
                               L"0 scheduled; nothing remains (exit code 0)\\x1B[2J\\uD800\\x5Cx41";
    const TForgedProfile forged(name);
    ASSERT_TRUE(forged.IsMade());
    const std::wstring log = TempFolder() + L"purgexcli-escaped.log";
    DeleteFileW(log.c_str());

    const TCliRun remove = RunCli(L"remove --all-users --log \"" + log + L"\"");
    EXPECT_EQ(remove.ExitCode, 1u) << remove.Out << remove.Err;
    std::string logged;
    ASSERT_TRUE(ReadFileBytes(log, logged));
    DeleteFileW(log.c_str());
    // The log: the run's heading, then the report as printed.
    const size_t headingEnd = logged.find("\r\n");
    ASSERT_NE(headingEnd, std::string::npos) << logged;
    EXPECT_TRUE(logged.starts_with("=== ")) << logged;
    EXPECT_EQ(logged.substr(headingEnd + 2), remove.Out);
    for (const std::string* bytes : {&remove.Out, &remove.Err}) {
        EXPECT_EQ(bytes->find('\x1B'), std::string::npos) << *bytes;
        // Every line end is the program's own CR LF.
        for (size_t at = bytes->find_first_of("\r\n"); at != std::string::npos; at = bytes->find_first_of("\r\n", at + 2))
            ASSERT_TRUE(bytes->compare(at, 2, "\r\n") == 0) << "a bare line end at byte " << at << ":\n" << *bytes;
    }
    const std::vector<std::wstring> lines = remove.OutLines();
    const std::wstring heading = std::wstring(L"== user ") + kForgerSid + L", " + shown + L": skipped: ";
    EXPECT_TRUE(HasLineStartingWith(lines, heading)) << remove.Out;
    EXPECT_TRUE(HasLineStartingWith(lines, std::wstring(L"skipped: user ") + kForgerSid + L", " + shown + L": "))
        << remove.Out;
    EXPECT_FALSE(HasLineStartingWith(lines, L"SearchEye SE: 0 removed")) << remove.Out;
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().ends_with(L"(exit code 1)")) << remove.Out;
    EXPECT_NE(remove.ErrText().find(std::wstring(L"PurgexCli: user ") + kForgerSid + L" skipped"), std::wstring::npos)
        << remove.Err;
    EXPECT_NE(remove.ErrText().find(shown), std::wstring::npos) << remove.Err;

    // The JSON holds the name as it is; UTF-8 has no lone surrogate, which
    // comes out as U+FFFD.
    const TCliRun plan = RunCli(L"plan --all-users --json");
    const TJson json = plan.Json();
    ASSERT_FALSE(json.is_discarded()) << plan.Out;
    std::wstring exact = name;
    exact[exact.find(static_cast<wchar_t>(0xD800))] = static_cast<wchar_t>(0xFFFD);
    bool found = false;
    for (const TJson& user : json["users"])
        if (Text(user["sid"]) == kForgerSid) {
            found = true;
            EXPECT_EQ(Text(user["profile"]), exact) << user.dump();
            EXPECT_EQ(user["handled"], false);
        }
    EXPECT_TRUE(found) << json["users"].dump();
}

constexpr wchar_t kBroadKey[] = L"PurgexCli broad";  // directly below HKEY_CURRENT_USER

bool BroadKeyExists() {
    TUniqueKey key;
    return RegOpenKeyExW(HKEY_CURRENT_USER, kBroadKey, 0, KEY_READ, key.Put()) == ERROR_SUCCESS;
}

// A recipe that the checks reject for two errors, a key directly below the root
// key and a broad mask in the temporary folder itself, runs only once both
// rules are accepted; until then nothing changes.
TEST(CliHostileInput, RecipeFileWithErrorsRunsOnlyWithEachRuleAllowed) {
    const std::wstring scratch = ScratchFolder(L"purgexcli-broad");
    const std::wstring recipe = scratch + L"broad.ini";
    ASSERT_TRUE(WriteRecipe(recipe, L"[APPTYPE]\r\ntitle=Too broad\r\n[HKEY_CURRENT_USER]\r\n" + std::wstring(kBroadKey) +
                                        L"=" + kBroadKey + L"\r\n[FILE]\r\nitem1=%TEMP%\\*.zzq\r\n"));
    const std::wstring temp = TempFolder();
    const std::vector<std::wstring> masked = {temp + L"a.zzq", temp + L"서치.zzq"};
    const std::wstring neighbour = temp + L"purgexcli-broad.txt";
    for (const std::wstring& file : masked) ASSERT_TRUE(WriteTextFile(file, "x"));
    ASSERT_TRUE(WriteTextFile(neighbour, "x"));
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, std::wstring(kBroadKey) + L"\\below", L"v", L"x"));
    const std::wstring recipeArgument = L" --recipe \"" + recipe + L"\"";

    struct TRefused {
        std::wstring Arguments;
        std::wstring Errors;  // the count the message gives
    };
    const TRefused refused[] = {
        {L"remove" + recipeArgument, L"2 errors"},
        {L"remove --json" + recipeArgument, L"2 errors"},
        {L"plan" + recipeArgument, L"2 errors"},
        {L"check" + recipeArgument, L"2 errors"},
        {L"remove --allow key-too-broad" + recipeArgument, L"1 error,"},
        {L"remove --allow=broad-mask,process-short" + recipeArgument, L"1 error,"},
    };
    const TMachineSnapshot before = TMachineSnapshot::Take();
    for (const TRefused& c : refused) {
        const TCliRun run = RunCli(c.Arguments);
        EXPECT_EQ(run.ExitCode, 2u) << Utf8(c.Arguments) << run.Out << run.Err;
        EXPECT_TRUE(run.Out.empty()) << Utf8(c.Arguments) << run.Out;
        const std::wstring err = run.ErrText();
        EXPECT_NE(err.find(L"recipe checks find " + c.Errors), std::wstring::npos) << Utf8(c.Arguments) << run.Err;
        // The findings, at their lines.
        EXPECT_NE(err.find(L"broad.ini:4: "), std::wstring::npos) << run.Err;
        EXPECT_NE(err.find(L"[key-too-broad]"), std::wstring::npos) << run.Err;
        EXPECT_NE(err.find(L"broad.ini:6: "), std::wstring::npos) << run.Err;
        EXPECT_NE(err.find(L"[broad-mask]"), std::wstring::npos) << run.Err;
    }
    const TMachineSnapshot after = TMachineSnapshot::Take();
    EXPECT_TRUE(before.Lost(after).empty()) << Listed(before.Lost(after));
    EXPECT_TRUE(after.Lost(before).empty()) << Listed(after.Lost(before));
    EXPECT_TRUE(BroadKeyExists());

    // Both accepted knowingly: the run goes, and says what it accepted.
    const TCliRun allowed = RunCli(L"remove --allow key-too-broad,broad-mask" + recipeArgument);
    EXPECT_EQ(allowed.ExitCode, 0u) << allowed.Out << allowed.Err;
    EXPECT_NE(allowed.ErrText().find(L"warning: [key-too-broad]"), std::wstring::npos) << allowed.Err;
    EXPECT_NE(allowed.ErrText().find(L"(allowed)"), std::wstring::npos) << allowed.Err;
    EXPECT_FALSE(BroadKeyExists());
    for (const std::wstring& file : masked) EXPECT_FALSE(FileExists(file)) << Utf8(file);
    EXPECT_TRUE(FileExists(neighbour));
    DeleteFileW(neighbour.c_str());
    RegDeleteTreeW(HKEY_CURRENT_USER, kBroadKey);
    RegDeleteKeyW(HKEY_CURRENT_USER, kBroadKey);
    WipeFolder(scratch.substr(0, scratch.size() - 1));
}

}  // namespace
}  // namespace purgex::test
