// PurgexCli lint gives the recipe checks' one report, the same text that
// purgex-lint and the build give, and exit code 1 only when an error stands.
#include <gtest/gtest.h>

#include <string>

#include "CliDriver.h"
#include "TestProcesses.h"

namespace purgex::test {
namespace {

std::string WithoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

TEST(CliLint, ReportsTheFixturesFindingsAsPurgexLintDoesAndExitsOneOnAnError) {
    const std::wstring variants = FromUnixPath(PURGEX_SOURCE_DIR "/tests/fixtures/variants");
    std::string expected;
    ASSERT_TRUE(ReadFileBytes(variants + L"\\lint-findings.txt", expected));
    TCliStart inVariants;
    inVariants.WorkingFolder = variants;

    const TCliRun text = RunCli(L"lint --recipe lint-findings.ini", inVariants);
    EXPECT_EQ(text.ExitCode, 1u) << text.Err;
    EXPECT_EQ(WithoutCarriageReturns(text.Out), expected);

    const TCliRun json = RunCli(L"lint --json --recipe lint-findings.ini", inVariants);
    EXPECT_EQ(json.ExitCode, 1u) << json.Err;
    const TJson report = json.Json();
    ASSERT_FALSE(report.is_discarded()) << json.Out;
    EXPECT_EQ(report["recipe"]["file"], "lint-findings.ini");
    EXPECT_EQ(report["command"], "lint");
    EXPECT_GT(report["errors"].get<int>(), 0);

    // The built-in recipe passes with no finding, as the build found; a recipe
    // that is not code page 949 is a finding here, not a refusal.
    const TCliRun builtIn = RunCli(L"lint");
    EXPECT_EQ(builtIn.ExitCode, 0u) << builtIn.Out;
    EXPECT_TRUE(builtIn.Out.empty()) << builtIn.Out;
    EXPECT_TRUE(builtIn.Err.empty()) << builtIn.Err;
    const TCliRun invalid = RunCli(L"lint --recipe invalid-cp949.ini", inVariants);
    EXPECT_EQ(invalid.ExitCode, 1u);
    EXPECT_NE(invalid.OutText().find(L"invalid-cp949.ini:2: error: [not-cp949]"), std::wstring::npos) << invalid.Out;
}

// What the checks once let pass: a mask with three ordinary characters in the
// system folder, a shared folder by its short name, and the listing's own
// wildcards.
TEST(CliLint, WildcardsInSharedFoldersShortNamesAndDosWildcardsAreErrors) {
    const std::wstring scratch = ScratchFolder(L"purgexcli-lint");
    const std::wstring recipe = scratch + L"missed.ini";
    ASSERT_TRUE(WriteTextFile(recipe, "[APPTYPE]\r\ntitle=Missed\r\n[FILE]\r\nitem1=%SYSTEM%\\*l32.dll\r\n"
                                      "item2=C:\\PROGRA~1\\Common Files\\SearchEye.dll\r\n"
                                      "item3=%SYSTEM%\\<.dll\r\n[PATH]\r\nitem1=C:\\PROGRA~2\r\n"));
    const TCliRun run = RunCli(L"lint --recipe \"" + recipe + L"\"");
    EXPECT_EQ(run.ExitCode, 1u) << run.Out;
    for (const char* finding : {"missed.ini:4: error: [wildcard-in-shared-folder]", "missed.ini:5: error: [short-name-folder]",
                                "missed.ini:6: error: [broad-mask]", "missed.ini:8: error: [short-name-folder]"})
        EXPECT_NE(run.Out.find(finding), std::string::npos) << finding << " in:\n" << run.Out;
    // Accepted knowingly, they block nothing.
    EXPECT_EQ(RunCli(L"lint --allow wildcard-in-shared-folder,short-name-folder,broad-mask --recipe \"" + recipe + L"\"")
                  .ExitCode,
              0u);
    WipeFolder(scratch.substr(0, scratch.size() - 1));
}

}  // namespace
}  // namespace purgex::test
