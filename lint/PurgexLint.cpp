// purgex-lint: the recipe checks on Linux, so that a recipe's author checks a
// recipe without Windows or Wine. The build runs it on every recipe it builds in.
#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>
#include <sstream>

#include "lint/IconvText.h"
#include "core/LintReport.h"

namespace {

// Kept apart from 1, so that a calling build can tell a recipe with errors from a check that never
// ran.
constexpr int kExitUsage = 2;

// An empty result marks the first id, which gets no separator: "a" and "b" give "a, b".
std::string Joined(const std::vector<std::string>& ids) {
    std::string joined;
    for (const std::string& id : ids) joined += (joined.empty() ? "" : ", ") + id;
    return joined;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Checks a Purgex removal recipe (INI text in code page 949) for what would delete too much "
                 "and for what silently does less than it says.\n"
                 "Exit code: 1 when an error that is not allowed stands, 0 otherwise, 2 when the command "
                 "cannot run.",
                 "purgex-lint"};
    std::string file;
    bool json = false;
    bool rules = false;
    std::vector<std::string> allow;
    // Not marked as required, since --rules runs without a recipe; the check for an empty name
    // comes after that branch.
    app.add_option("FILE", file, "the recipe to check");
    app.add_flag("--json", json, "print the findings as one JSON document");
    // One argument for each --allow, split at commas: in "--allow a,b r.ini" the recipe's name is
    // not taken as a third id.
    app.add_option("--allow", allow, "rule ids whose errors the author accepts knowingly (comma-separated)")
        ->delimiter(',')
        ->allow_extra_args(false);
    app.add_flag("--rules", rules, "print the rule table and exit");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Asking for help also arrives as a ParseError, with status 0; CLI11's own codes for real
        // errors all become 2.
        const int status = app.exit(error);
        return status == 0 ? 0 : kExitUsage;
    }

    if (rules) {
        std::cout << purgex::FormatLintRules();
        return 0;
    }
    if (file.empty()) {
        std::cerr << "purgex-lint: no recipe given\n" << app.help();
        return kExitUsage;
    }
    // A misspelled id stops the run before the recipe is read, rather than allowing nothing
    // unnoticed.
    if (auto unknown = purgex::UnknownLintRuleIds(allow); !unknown.empty()) {
        std::cerr << "purgex-lint: no rule has the id " << Joined(unknown) << "; purgex-lint --rules lists them\n";
        return kExitUsage;
    }
    std::ifstream input(file, std::ios::binary);
    std::ostringstream bytes;
    // The copy fails too when it moves no bytes, so an empty file also ends here with 2.
    if (!input.is_open() || !(bytes << input.rdbuf())) {
        std::cerr << "purgex-lint: cannot read " << file << "\n";
        return kExitUsage;
    }
    std::string report;
    const int status = purgex::RunLint(file, bytes.str(), purgex::IconvCp949Decoder(), allow, json, report);
    std::cout << report << std::flush;
    return status;
}
