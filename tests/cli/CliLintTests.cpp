// PurgexCli lint gives the recipe checks' one report, the same text that
// purgex-lint and the build give, and exit code 1 only when an error stands.
#include <gtest/gtest.h>

#include <string>

#include "CliDriver.h"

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
    EXPECT_EQ(report["file"], "lint-findings.ini");
    EXPECT_GT(report["errors"].get<int>(), 0);

    // The built-in recipe has warnings only; a recipe that is not code page 949
    // is a finding here, not a refusal.
    const TCliRun builtIn = RunCli(L"lint");
    EXPECT_EQ(builtIn.ExitCode, 0u) << builtIn.Out;
    EXPECT_EQ(builtIn.OutText().find(L": error: "), std::wstring::npos) << builtIn.Out;
    EXPECT_EQ(builtIn.OutText().find(L"built-in recipe:"), 0u) << builtIn.Out;
    const TCliRun invalid = RunCli(L"lint --recipe invalid-cp949.ini", inVariants);
    EXPECT_EQ(invalid.ExitCode, 1u);
    EXPECT_NE(invalid.OutText().find(L"invalid-cp949.ini:2: error: [not-cp949]"), std::wstring::npos) << invalid.Out;
}

}  // namespace
}  // namespace purgex::test
