// What fleet tools hold PurgexCli's JSON to, on the real program: the head names
// the version that --version prints, check --json is plan's document under its
// own command with check's exit code, lint --json carries the findings under the
// same head, and the recipe's SHA-256 is that of the file's bytes. Every
// document any console test receives is kept for tools/check-reports.py, which
// holds them against cli/report.schema.json afterwards.
#include <gtest/gtest.h>

#include <windows.h>
#include <wincrypt.h>

#include <string>

#include "CliDriver.h"
#include "TestProcesses.h"

namespace purgex::test {
namespace {

struct TCryptProviderTraits {
    using THandle = HCRYPTPROV;
    static THandle Invalid() noexcept { return 0; }
    static void Close(THandle h) noexcept { ::CryptReleaseContext(h, 0); }
};
struct TCryptHashTraits {
    using THandle = HCRYPTHASH;
    static THandle Invalid() noexcept { return 0; }
    static void Close(THandle h) noexcept { ::CryptDestroyHash(h); }
};

// The system's SHA-256, to hold PurgexCli's own digest to.
std::string SystemSha256(const std::string& bytes) {
    TUniqueHandle<TCryptProviderTraits> provider;
    TUniqueHandle<TCryptHashTraits> hash;
    HCRYPTPROV rawProvider = 0;
    HCRYPTHASH rawHash = 0;
    if (!CryptAcquireContextW(&rawProvider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return {};
    provider.Reset(rawProvider);
    if (!CryptCreateHash(provider.Get(), CALG_SHA_256, 0, 0, &rawHash)) return {};
    hash.Reset(rawHash);
    if (!CryptHashData(hash.Get(), reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0))
        return {};
    BYTE digest[32];
    DWORD size = sizeof digest;
    if (!CryptGetHashParam(hash.Get(), HP_HASHVAL, digest, &size, 0) || size != sizeof digest) return {};
    std::string hex;
    for (BYTE byte : digest) {
        hex += "0123456789abcdef"[byte >> 4];
        hex += "0123456789abcdef"[byte & 15];
    }
    return hex;
}

TEST(CliContract, EveryCommandsDocumentNamesTheVersionTheComputerAndTheRecipeFileItRead) {
    const TCliRun version = RunCli(L"--version");
    ASSERT_EQ(version.ExitCode, 0u);
    std::string versionLine = version.Out;
    while (!versionLine.empty() && (versionLine.back() == '\n' || versionLine.back() == '\r')) versionLine.pop_back();
    ASSERT_TRUE(versionLine.starts_with("PurgexCli ")) << version.Out;
    // The check of the kept documents holds every one of them to this line.
    if (!ReportsFolder().empty()) {
        CreateDirectoryW(ReportsFolder().c_str(), nullptr);
        ASSERT_TRUE(WriteTextFile(ReportsFolder() + L"\\version.txt", versionLine));
    }

    const std::wstring scratch = ScratchFolder(L"purgexcli-contract");
    const std::wstring recipe = scratch + L"contract.ini";
    const std::string recipeBytes = "[APPTYPE]\r\ntitle=Contract\r\ncategory=test\r\n"
                                    "[FILE]\r\nitem1=%TEMP%\\purgexcli-contract\\here.txt\r\n";
    ASSERT_TRUE(WriteTextFile(recipe, recipeBytes));
    ASSERT_TRUE(WriteTextFile(scratch + L"here.txt", "x"));
    const std::string sha256 = SystemSha256(recipeBytes);
    ASSERT_EQ(sha256.size(), 64u);
    wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(GetComputerNameW(computer, &length));

    const std::wstring recipeArgument = L" --recipe \"" + recipe + L"\"";
    for (const wchar_t* command : {L"plan", L"check", L"lint"}) {
        const TCliRun run = RunCli(std::wstring(command) + L" --json" + recipeArgument);
        const TJson json = run.Json();
        ASSERT_FALSE(json.is_discarded()) << run.Out << run.Err;
        EXPECT_EQ(json["schemaVersion"], 1);
        EXPECT_EQ("PurgexCli " + json["tool"]["version"].get<std::string>(), versionLine);
        EXPECT_EQ(Text(json["command"]), command);
        EXPECT_EQ(Text(json["computer"]), std::wstring(computer, length));
        EXPECT_EQ(Text(json["recipe"]["file"]), recipe);
        EXPECT_EQ(json["recipe"]["title"], "Contract");
        EXPECT_EQ(json["recipe"]["sha256"], sha256) << Utf8(command);
        EXPECT_EQ(json["summary"]["exitCode"], run.ExitCode) << Utf8(command);
        EXPECT_LE(json["startedAt"].get<std::string>(), json["endedAt"].get<std::string>());
    }
    WipeFolder(scratch.substr(0, scratch.size() - 1));
}

// check --json gives what plan --json gives, under "check" and with check's own
// exit code: 1 while the file is there, 0 once it is gone, where plan gives 0 both times.
TEST(CliContract, CheckJsonIsThePlansDocumentWithChecksExitCode) {
    const std::wstring scratch = ScratchFolder(L"purgexcli-check-json");
    const std::wstring recipe = scratch + L"check.ini";
    ASSERT_TRUE(WriteTextFile(recipe, "[APPTYPE]\r\ntitle=Check\r\n[FILE]\r\nitem1=%TEMP%\\purgexcli-check-json\\here.txt\r\n"));
    ASSERT_TRUE(WriteTextFile(scratch + L"here.txt", "x"));
    const std::wstring recipeArgument = L" --json --recipe \"" + recipe + L"\"";
    for (const DWORD expected : {1u, 0u}) {
        const TCliRun check = RunCli(L"check" + recipeArgument);
        const TCliRun plan = RunCli(L"plan" + recipeArgument);
        EXPECT_EQ(check.ExitCode, expected) << check.Out << check.Err;
        EXPECT_EQ(plan.ExitCode, 0u) << plan.Out << plan.Err;
        TJson checked = check.Json(), planned = plan.Json();
        ASSERT_FALSE(checked.is_discarded()) << check.Out;
        ASSERT_FALSE(planned.is_discarded()) << plan.Out;
        EXPECT_EQ(checked["summary"]["exitCode"], expected);
        EXPECT_EQ(checked["summary"]["present"], expected);
        EXPECT_EQ(checked["traces"], planned["traces"]);
        for (TJson* json : {&checked, &planned})
            for (const char* changes : {"command", "startedAt", "endedAt"}) json->erase(changes);
        checked["summary"].erase("exitCode");
        planned["summary"].erase("exitCode");
        EXPECT_EQ(checked, planned);
        if (expected == 1u) {
            ASSERT_TRUE(DeleteFileW((scratch + L"here.txt").c_str()));
        }
    }
    WipeFolder(scratch.substr(0, scratch.size() - 1));
}

}  // namespace
}  // namespace purgex::test
