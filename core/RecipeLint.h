// The recipe checks. A recipe is the one input of an elevated program that
// deletes, and its reading rules make silent mistakes easy: a mask that empties
// a system folder, a key path that names a whole root key, entries that the walk
// never reaches. Each rule finds one such mistake and says where it stands; an
// error keeps the recipe out of a build, a warning is only shown.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/LintRules.h"
#include "core/RecipeReader.h"

namespace purgex {

struct TLintFinding {
    std::string_view RuleId;
    TLintSeverity Severity = TLintSeverity::Warning;
    size_t Line = 0;        // 1-based, of the recipe file as the reader cuts it into lines
    std::wstring Section;   // as its header writes it; empty before the first header
    std::wstring Entry;     // the entry's name; empty for a finding about a section or a line
    std::wstring Message;   // "[SECTION] entry: " and the rule's message
    bool Allowed = false;   // an error the author accepts knowingly: shown, but it blocks nothing
};

// Checks the recipe's bytes, as a build takes them. The findings come in the
// order of their lines.
std::vector<TLintFinding> LintRecipe(std::string_view bytes, const TDecoder& decode);

}  // namespace purgex
