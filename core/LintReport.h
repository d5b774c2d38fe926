// The recipe checks' report, the same for every front end that runs them: the
// build, purgex-lint and PurgexCli lint print one text for one recipe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/JsonDocument.h"
#include "core/RecipeLint.h"

namespace purgex {

// Marks the findings whose rule the author accepts knowingly.
void AllowLintFindings(std::vector<TLintFinding>& findings, const std::vector<std::string>& allowIds);

// The ids among `ids` that no rule has.
std::vector<std::string> UnknownLintRuleIds(const std::vector<std::string>& ids);

// One line per finding, in the compilers' form that editors understand,
// "FILE:LINE: error|warning: [rule-id] message", UTF-8. An allowed error is
// shown as a warning ending in "(allowed)".
std::string FormatLintText(std::string_view displayName, const std::vector<TLintFinding>& findings);

// The same as one JSON document:
// {"file", "errors", "warnings", "findings": [{"line", "severity", "rule",
//  "section", "entry", "message", "allowed"}]}; "errors" counts only the errors
// that are not allowed.
std::string FormatLintJson(std::string_view displayName, const std::vector<TLintFinding>& findings);
TJsonValue LintFindingsJson(std::string_view displayName, const std::vector<TLintFinding>& findings);

// 1 when an error that is not allowed stands, else 0.
int LintExitCode(const std::vector<TLintFinding>& findings);

// Checks the recipe and writes the report into `out`. Gives the exit code: 1
// when an error that is not allowed stands, else 0.
int RunLint(std::string_view displayName, std::string_view bytes, const TDecoder& decode,
            const std::vector<std::string>& allowIds, bool json, std::string& out);

// The rule table: one line per rule, "id  severity  summary".
std::string FormatLintRules();

}  // namespace purgex
