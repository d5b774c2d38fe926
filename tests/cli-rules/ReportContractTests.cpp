// What every JSON document of PurgexCli holds in common: the head that tells a
// fleet tool which shape, which program, which machine, when and which recipe,
// the command's exit code in its summary, and nothing but ASCII.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/Sha256.h"
#include "cli/TraceReport.h"

namespace purgex {
namespace {

bool IsAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string Bytes(size_t count) {
    std::string bytes;
    for (size_t i = 0; i < count; ++i) bytes += static_cast<char>((i * 7 + 1) & 255);
    return bytes;
}

// The published vectors, and lengths on both sides of where the padding takes
// a second block (55/56) and a whole block (63/64, 119/120), checked against
// Python's hashlib.
TEST(ReportContract, Sha256GivesTheKnownDigests) {
    struct TCase {
        std::string Bytes;
        const char* Digest;
    };
    const std::vector<TCase> cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {Bytes(55), "16fa57a0a3423a715d594516339f36189d6b5f93754a9714fef202616a9fabfe"},
        {Bytes(56), "c37b44e5f1b18554b36966f4f8e08bfbf3164c4b6c10374d12d89850892073c5"},
        {Bytes(63), "bbba992d2c85af960fb2987a1fd05e0aa82a3db3c740dd8982a9e273b75e36a3"},
        {Bytes(64), "66bd4633ed6f71c4ecfa4763bf7ba1c8ec7612de9aa6c0578a7b675207c71e0b"},
        {Bytes(119), "a3ed307b730fa77c07531300c6e4a282330011d4d4caf6bb7b63ae05950f4b66"},
        {Bytes(120), "8e3b15d9fea7472655aa069620b7f8c2e55ee1499f763200a7515fe826e99d20"},
        {Bytes(1000), "095ecb62e30793ab4b954cd6a0586d0cc91f7ea5b1332694d8da780e98676d78"},
    };
    for (const TCase& c : cases) EXPECT_EQ(Sha256Hex(c.Bytes), c.Digest) << c.Bytes.size() << " bytes";
}

TEST(ReportContract, UtcTimeIsIsoWithZeroPaddingAndZ) {
    EXPECT_EQ(UtcTimeText(2027, 1, 2, 13, 45, 7), "2027-01-02T13:45:07Z");
    EXPECT_EQ(UtcTimeText(1999, 12, 31, 0, 0, 0), "1999-12-31T00:00:00Z");
}

// Every command's document begins with the same head, in the same order, and
// ends its summary with the exit code it was given; names from the machine
// (Hangul, a lone surrogate, a control character) come out as \u escapes only.
TEST(ReportContract, EveryDocumentHasTheSameHeadTheExitCodeAndIsAscii) {
    const TRecipeInfo recipe{L"", L"\uC11C\uCE58\uC544\uC774(SearchEye) SE", L"\uAC80\uC0C9", std::string(64, 'a')};
    TTrace odd;
    odd.Kind = TTraceKind::File;
    odd.Name = std::wstring(L"C:\\") + static_cast<wchar_t>(0xD800) + L"\x1B\u00E9.txt";
    odd.Present = true;
    TPlanResult plan;
    plan.Outcome.Complete = true;
    plan.Traces = {odd};
    const TPlanSummary planSummary = SummarisePlan(plan);
    TRemovalResult removal;
    removal.Outcome.Complete = true;
    removal.Checked = true;
    const TRemovalSummary removalSummary = SummariseRemoval(removal, [](auto&, auto&) { return false; });
    TLintFinding finding;
    finding.RuleId = "broad-mask";
    finding.Severity = TLintSeverity::Error;
    finding.Line = 3;
    finding.Message = L"\uC11C";
    const std::vector<TLintFinding> findings = {finding};

    struct TCase {
        std::string Command;
        std::string Document;
        int ExitCode;
    };
    auto stamp = [](const char* command) {
        return TReportStamp{command, "1.2.3", L"\uD638\uC2A4\uD2B8-01", "2027-01-02T13:45:07Z", "2027-01-02T13:45:09Z"};
    };
    const std::vector<TCase> cases = {
        {"plan", PlanJson(stamp("plan"), recipe, plan, planSummary, planSummary.ExitCode), planSummary.ExitCode},
        // check gives its own exit code, which is not plan's.
        {"check", PlanJson(stamp("check"), recipe, plan, planSummary, 1), 1},
        {"remove", RemovalJson(stamp("remove"), recipe, removal, removalSummary), removalSummary.ExitCode},
        {"lint", LintJson(stamp("lint"), recipe, "x.ini", findings, 1), 1},
    };
    const std::vector<std::string> head = {"schemaVersion", "tool",    "command", "computer",
                                           "startedAt",     "endedAt", "recipe"};
    for (const TCase& c : cases) {
        EXPECT_TRUE(IsAscii(c.Document)) << c.Command << ":\n" << c.Document;
        const nlohmann::ordered_json json = nlohmann::ordered_json::parse(c.Document);
        std::vector<std::string> keys;
        for (const auto& [key, value] : json.items()) keys.push_back(key);
        ASSERT_GE(keys.size(), head.size()) << c.Command;
        EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + head.size()), head) << c.Command;
        EXPECT_EQ(keys.back(), "summary") << c.Command;
        EXPECT_EQ(json["schemaVersion"], kReportSchemaVersion);
        EXPECT_EQ(json["tool"], (nlohmann::ordered_json{{"name", "PurgexCli"}, {"version", "1.2.3"}}));
        EXPECT_EQ(json["command"], c.Command);
        EXPECT_EQ(json["computer"], "\xED\x98\xB8\xEC\x8A\xA4\xED\x8A\xB8-01") << c.Command;
        EXPECT_EQ(json["startedAt"], "2027-01-02T13:45:07Z");
        EXPECT_EQ(json["endedAt"], "2027-01-02T13:45:09Z");
        EXPECT_EQ(json["recipe"]["file"], nullptr);
        EXPECT_EQ(json["recipe"]["title"], "\xEC\x84\x9C\xEC\xB9\x98\xEC\x95\x84\xEC\x9D\xB4(SearchEye) SE");
        EXPECT_EQ(json["recipe"]["sha256"], std::string(64, 'a'));
        EXPECT_EQ(json["summary"]["exitCode"], c.ExitCode) << c.Command;
    }
    const nlohmann::json planned = nlohmann::json::parse(cases[0].Document);
    // The lone surrogate cannot be UTF-8: it is replaced, and the rest stays exact.
    EXPECT_EQ(planned["traces"][0]["name"], "C:\\\xEF\xBF\xBD\x1B\xC3\xA9.txt") << cases[0].Document;
    const nlohmann::json linted = nlohmann::json::parse(cases[3].Document);
    EXPECT_EQ(linted["errors"], 1);
    EXPECT_EQ(linted["warnings"], 0);
    EXPECT_EQ(linted["findings"][0]["rule"], "broad-mask");
    EXPECT_EQ(linted["findings"][0]["message"], "\xEC\x84\x9C");
}

}  // namespace
}  // namespace purgex
