// The recipe checks on any bytes: they end, each finding names a rule of the
// table with that rule's severity and points at a line of the recipe, a finding
// about an entry points at that entry's own line, and the text and JSON reports
// hold the findings one for one.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzDecoder.h"
#include "core/LintReport.h"
#include "core/RecipeLines.h"
#include "core/RecipeLint.h"
#include "core/TextRules.h"

using namespace purgex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const TDecoder& decode = fuzz::Cp949Decoder();
    const std::vector<std::string_view> lines = SplitRecipeLines(bytes);
    const std::vector<TLintFinding> findings = LintRecipe(bytes, decode);

    std::vector<std::string> errorIds;
    for (size_t i = 0; i < findings.size(); ++i) {
        const TLintFinding& finding = findings[i];
        const TLintRuleInfo* rule = FindLintRule(finding.RuleId);
        PURGEX_FUZZ_CHECK(rule && rule->Severity == finding.Severity);
        PURGEX_FUZZ_CHECK(!finding.Allowed);
        PURGEX_FUZZ_CHECK(i == 0 || findings[i - 1].Line <= finding.Line);
        // A NUL byte stands at most on the line after the last.
        PURGEX_FUZZ_CHECK(finding.Line >= 1 && finding.Line <= lines.size() + 1);
        PURGEX_FUZZ_CHECK(!finding.Message.empty());
        if (!finding.Section.empty())
            PURGEX_FUZZ_CHECK(finding.Message.starts_with(L"[" + finding.Section + L"]"));
        if (!finding.Entry.empty()) {
            // The entry's own line, whose name is the entry's, or begins with it
            // where the names limit cut it short.
            PURGEX_FUZZ_CHECK(finding.Line <= lines.size());
            const TRecipeLine line = ReadRecipeLine(lines[finding.Line - 1]);
            PURGEX_FUZZ_CHECK(line.Kind == TRecipeLineKind::Entry);
            PURGEX_FUZZ_CHECK(DecodeRecipeText(decode, line.Name).starts_with(finding.Entry));
        }
        if (finding.Severity == TLintSeverity::Error) errorIds.emplace_back(finding.RuleId);
    }

    // The reports of these findings; RunLint only adds the exit code to them.
    const std::string text = FormatLintText("r.ini", findings);
    size_t textLines = 0;
    for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        PURGEX_FUZZ_CHECK(textLines < findings.size());
        PURGEX_FUZZ_CHECK(text.compare(at, 6, "r.ini:") == 0);
        PURGEX_FUZZ_CHECK(std::stoul(text.substr(at + 6)) == findings[textLines].Line);
        ++textLines;
    }
    PURGEX_FUZZ_CHECK(textLines == findings.size());

    // Every error allowed, none is left, and the JSON holds them all.
    std::vector<TLintFinding> allowed = findings;
    AllowLintFindings(allowed, errorIds);
    const nlohmann::json document = nlohmann::json::parse(FormatLintJson("r.ini", allowed));
    PURGEX_FUZZ_CHECK(document["findings"].size() == findings.size());
    PURGEX_FUZZ_CHECK(document["errors"] == 0);
    PURGEX_FUZZ_CHECK(document["warnings"] == findings.size());
    return 0;
}
