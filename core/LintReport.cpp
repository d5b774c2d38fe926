#include "core/LintReport.h"

#include <algorithm>

#include "core/TextRules.h"

namespace purgex {

namespace {

// The one test of what fails a run; whatever does not pass it, an allowed error included, is
// counted as a warning.
bool Blocks(const TLintFinding& finding) { return finding.Severity == TLintSeverity::Error && !finding.Allowed; }

std::string_view SeverityWord(TLintSeverity severity) {
    return severity == TLintSeverity::Error ? "error" : "warning";
}

}  // namespace

// Sets the mark on every finding, so a second call with another list also clears earlier marks. An
// id that no rule has simply matches nothing here.
void AllowLintFindings(std::vector<TLintFinding>& findings, const std::vector<std::string>& allowIds) {
    for (TLintFinding& finding : findings)
        finding.Allowed = std::find(allowIds.begin(), allowIds.end(), finding.RuleId) != allowIds.end();
}

std::vector<std::string> UnknownLintRuleIds(const std::vector<std::string>& ids) {
    std::vector<std::string> unknown;
    for (const std::string& id : ids)
        if (!FindLintRule(id)) unknown.push_back(id);
    return unknown;
}

std::string FormatLintText(std::string_view displayName, const std::vector<TLintFinding>& findings) {
    std::string text;
    for (const TLintFinding& finding : findings) {
        text.append(displayName);
        text += ':';
        text += std::to_string(finding.Line);
        text += ": ";
        text += Blocks(finding) ? "error" : "warning";
        text += ": [";
        text += finding.RuleId;
        text += "] ";
        text += ToUtf8(finding.Message);
        if (finding.Allowed && finding.Severity == TLintSeverity::Error) text += " (allowed)";
        text += '\n';
    }
    return text;
}

TJsonValue LintFindingsJson(std::string_view displayName, const std::vector<TLintFinding>& findings) {
    TJsonValue document;
    document["file"] = displayName;
    document["errors"] = std::count_if(findings.begin(), findings.end(), Blocks);
    document["warnings"] = std::count_if(findings.begin(), findings.end(),
                                         [](const TLintFinding& finding) { return !Blocks(finding); });
    TJsonValue& list = document["findings"] = TJsonValue::Array();
    for (const TLintFinding& finding : findings) {
        TJsonValue item;
        item["line"] = finding.Line;
        item["severity"] = SeverityWord(finding.Severity);
        item["rule"] = finding.RuleId;
        item["section"] = ToUtf8(finding.Section);
        item["entry"] = ToUtf8(finding.Entry);
        item["message"] = ToUtf8(finding.Message);
        item["allowed"] = finding.Allowed;
        list.PushBack(std::move(item));
    }
    return document;
}

std::string FormatLintJson(std::string_view displayName, const std::vector<TLintFinding>& findings) {
    // A display name need not be UTF-8; what is not comes out replaced.
    return LintFindingsJson(displayName, findings).Dump(false) + "\n";
}

int LintExitCode(const std::vector<TLintFinding>& findings) {
    return std::any_of(findings.begin(), findings.end(), Blocks) ? 1 : 0;
}

int RunLint(std::string_view displayName, std::string_view bytes, const TDecoder& decode,
            const std::vector<std::string>& allowIds, bool json, std::string& out) {
    std::vector<TLintFinding> findings = LintRecipe(bytes, decode);
    AllowLintFindings(findings, allowIds);
    out = json ? FormatLintJson(displayName, findings) : FormatLintText(displayName, findings);
    return LintExitCode(findings);
}

std::string FormatLintRules() {
    size_t width = 0;
    for (const TLintRuleInfo& rule : kLintRules) width = std::max(width, rule.Id.size());
    std::string text;
    for (const TLintRuleInfo& rule : kLintRules) {
        text.append(rule.Id);
        text.append(width + 2 - rule.Id.size(), ' ');
        text.append(SeverityWord(rule.Severity));
        text.append(rule.Severity == TLintSeverity::Error ? "    " : "  ");
        text += rule.Summary;
        text += '\n';
    }
    return text;
}

}  // namespace purgex
