// PurgexCli with a recipe file instead of the built-in recipe: its Korean texts
// and names come through, the file's path may hold Hangul and blanks, what the
// recipe does not name stays and keeps its folder (so remove says something
// remains), and the service step runs only with --services.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>

#include "CliDriver.h"
#include "TestProcesses.h"

namespace purgex::test {
namespace {

// Returns the first trace whose kind and full name both match, letter case included, or null. The
// pointer leads into the caller's document, so it holds only while that document lives unchanged.
// The name is read only once the kind matches.
const TJson* FindTrace(const TJson& traces, const char* kind, const std::wstring& name) {
    for (const TJson& trace : traces)
        if (trace.value("kind", "") == kind && Text(trace["name"]) == name) return &trace;
    return nullptr;
}

// The recipe in the first test spells this key out by hand, so a change here must be made there
// too.
constexpr wchar_t kScratchKey[] = L"Software\\PurgexCli 시험";

// Any failure to open counts as absent, not only a key that was not found.
bool ScratchKeyExists() {
    TUniqueKey key;
    return RegOpenKeyExW(HKEY_CURRENT_USER, kScratchKey, 0, KEY_READ, key.Put()) == ERROR_SUCCESS;
}

class CliRecipeFile : public ::testing::Test {
protected:
    void SetUp() override {
        // An aborted run may have left its key and folder behind. The folder must go first,
        // because CreateDirectoryW fails on one that exists; the key is usually absent, so that
        // result is ignored.
        RegDeleteTreeW(HKEY_CURRENT_USER, kScratchKey);
        WipeFolder(Folder);
        ASSERT_TRUE(CreateDirectoryW(Folder.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(Targets.c_str(), nullptr));
        // The recipe lies beside the target folder, not in it, so it is never among the files the
        // run looks at.
        Recipe = Folder + L"\\시험 recipe.ini";
    }
    void TearDown() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, kScratchKey);
        WipeFolder(Folder);
    }

    // The recipe names this folder as %TEMP%\purgexcli-recipe, so both spellings must agree. It is
    // declared before Targets, which is built from it.
    const std::wstring Folder = TempFolder() + L"purgexcli-recipe";
    const std::wstring Targets = Folder + L"\\대상";
    std::wstring Recipe;
};

TEST_F(CliRecipeFile, IsReadInsteadOfTheBuiltInRecipeAndWhatItDoesNotNameStays) {
    TUniqueKey key;
    // RegCreateKeyExW makes the missing parents as well, so this one call plants the scratch key
    // with exactly one subkey, the count that plan must give below.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (std::wstring(kScratchKey) + L"\\하위").c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, key.Put(), nullptr),
              ERROR_SUCCESS);
    // No handle into the tree stays open while the program deletes it.
    key.Reset();
    ASSERT_TRUE(WriteTextFile(Targets + L"\\보고서.txt", "x"));
    // The mask *.txt does not match this file, so the folder cannot become empty and its removal
    // has to fail.
    ASSERT_TRUE(WriteTextFile(Targets + L"\\keep.log", "x"));
    ASSERT_TRUE(WriteRecipe(Recipe, L"[APPTYPE]\r\ncategory=시험용\r\ntitle=시험 대상\r\n"
                                    L"[HKEY_CURRENT_USER]\r\nSoftware=PurgexCli 시험\r\n"
                                    L"[FILE]\r\nitem1=%TEMP%\\purgexcli-recipe\\대상\\*.txt\r\n"
                                    L"[PATH]\r\nitem1=%TEMP%\\purgexcli-recipe\\대상\r\n"));
    const std::wstring recipe = L"--recipe \"" + Recipe + L"\"";

    const TCliRun plan = RunCli(L"plan --json " + recipe);
    EXPECT_EQ(plan.ExitCode, 0u) << plan.Err;
    const TJson json = plan.Json();
    ASSERT_FALSE(json.is_discarded()) << plan.Out;
    EXPECT_EQ(Text(json["recipe"]["file"]), Recipe);
    EXPECT_EQ(Text(json["recipe"]["title"]), L"시험 대상");
    EXPECT_EQ(Text(json["recipe"]["category"]), L"시험용");
    // The three are the key, with its subkey counted inside it, the one .txt file and the folder;
    // keep.log is not listed.
    ASSERT_EQ(json["traces"].size(), 3u) << json["traces"].dump(1);  // nothing of the built-in recipe
    const TJson* keyTrace = FindTrace(json["traces"], "key", L"HKEY_CURRENT_USER\\Software\\PurgexCli 시험");
    ASSERT_TRUE(keyTrace);
    EXPECT_EQ((*keyTrace)["state"], "present");
    EXPECT_EQ((*keyTrace)["subkeyCount"], 1);
    ASSERT_TRUE(FindTrace(json["traces"], "file", Targets + L"\\보고서.txt"));
    ASSERT_TRUE(FindTrace(json["traces"], "folder", Targets));

    const TCliRun check = RunCli(L"check " + recipe);
    EXPECT_EQ(check.ExitCode, 1u);
    // Still three after plan, which therefore took nothing away.
    EXPECT_EQ(check.OutLines(), std::vector<std::wstring>{L"시험 대상: 3 traces present"});

    // The folder keeps the file the recipe does not name, so it stays: something remains.
    const TCliRun remove = RunCli(L"remove --json " + recipe);
    EXPECT_EQ(remove.ExitCode, 1u) << remove.Out;
    EXPECT_FALSE(ScratchKeyExists());
    EXPECT_FALSE(FileExists(Targets + L"\\보고서.txt"));
    EXPECT_TRUE(FileExists(Targets + L"\\keep.log"));
    const TJson removal = remove.Json();
    ASSERT_FALSE(removal.is_discarded()) << remove.Out;
    const TJson* folder = FindTrace(removal["traces"], "folder", Targets);
    ASSERT_TRUE(folder);
    EXPECT_EQ((*folder)["outcome"], "failed");
    EXPECT_FALSE(Text((*folder)["reason"]).empty());
    ASSERT_EQ(removal["summary"]["remaining"].size(), 1u);
    EXPECT_EQ(Text(removal["summary"]["remaining"][0]["name"]), Targets);
    // Nothing waits for a restart here, so the exit code is 1 and not the 3010 of a scheduled
    // removal.
    EXPECT_EQ(removal["summary"]["remaining"][0]["scheduled"], false);
    EXPECT_EQ(removal["summary"]["exitCode"], 1);
}

// A running service of the fixture program, removed at the end whatever happened.
class TScratchService {
public:
    // Clears a leftover of the same name first, since CreateServiceW fails on a duplicate.
    // Failures are not reported here, so a test must ask Installed() before it relies on the
    // service.
    explicit TScratchService(const wchar_t* name) : Name(name) {
        Remove();
        TUniqueService manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        // The quotes keep a path with blanks in one piece when the service manager starts the
        // program.
        const std::wstring binary = L"\"" + FixturePath(L"PurgexTestService.exe") + L"\"";
        TUniqueService service(CreateServiceW(manager.Get(), Name.c_str(), Name.c_str(), SERVICE_ALL_ACCESS,
                                              SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                                              binary.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
        if (service) StartServiceW(service.Get(), 0, nullptr);
    }
    ~TScratchService() { Remove(); }
    // The destructor deletes the service by name, so a copy going out of scope would take it from
    // under the other.
    TScratchService(const TScratchService&) = delete;
    TScratchService& operator=(const TScratchService&) = delete;

    // Asks for the least rights and closes both handles before returning, because an open handle
    // would keep a deleted service listed. Any failure to open counts as not installed.
    bool Installed() const {
        TUniqueService manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
        return static_cast<bool>(TUniqueService(OpenServiceW(manager.Get(), Name.c_str(), SERVICE_QUERY_STATUS)));
    }

private:
    // Service handles are null when invalid and need CloseServiceHandle rather than CloseHandle.
    struct TServiceTraits {
        using THandle = SC_HANDLE;
        static THandle Invalid() noexcept { return nullptr; }
        static void Close(THandle handle) noexcept { CloseServiceHandle(handle); }
    };
    using TUniqueService = TUniqueHandle<TServiceTraits>;

    void Remove() {
        TUniqueService manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        TUniqueService service(OpenServiceW(manager.Get(), Name.c_str(), SERVICE_ALL_ACCESS));
        if (!service) return;
        SERVICE_STATUS status;
        // The result is ignored: the call fails on a service that is already stopped, and that one
        // is to be deleted all the same.
        ControlService(service.Get(), SERVICE_CONTROL_STOP, &status);
        DeleteService(service.Get());
        // DeleteService only marks the service; it vanishes once it has stopped and its last
        // handle is closed. Without this reset the wait below would be held up by our own handle.
        service.Reset();
        WaitUntil([&] { return !Installed(); }, 10000);
    }

    std::wstring Name;
};

TEST_F(CliRecipeFile, ServicesAreRemovedOnlyWithTheServicesOptionAndRemainOtherwise) {
    TScratchService service(L"PurgexCliService");
    ASSERT_TRUE(service.Installed());
    ASSERT_TRUE(WriteRecipe(Recipe, L"[APPTYPE]\r\ntitle=Service target\r\n[SERVICE]\r\nitem1=PurgexCliService\r\n"));
    const std::wstring recipe = L"--recipe \"" + Recipe + L"\"";

    // The Start button's steps leave the service alone; the look afterwards still finds it.
    const TCliRun without = RunCli(L"remove " + recipe);
    EXPECT_EQ(without.ExitCode, 1u) << without.Out;
    EXPECT_TRUE(service.Installed());
    const std::vector<std::wstring> lines = without.OutLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), L"  remains    service PurgexCliService"), lines.end())
        << without.Out;

    // The same recipe can run again because the first removal left the service in place.
    const TCliRun with = RunCli(L"remove --services --json " + recipe);
    EXPECT_EQ(with.ExitCode, 0u) << with.Out;
    EXPECT_FALSE(service.Installed());
    const TJson json = with.Json();
    ASSERT_FALSE(json.is_discarded()) << with.Out;
    const TJson* trace = FindTrace(json["traces"], "service", L"PurgexCliService");
    ASSERT_TRUE(trace) << with.Out;
    EXPECT_EQ((*trace)["outcome"], "removed");
    EXPECT_EQ((*trace)["step"], "services");
}

}  // namespace
}  // namespace purgex::test
