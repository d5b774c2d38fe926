// PurgexCli's command line: one command, then its options, GNU style
// ("--recipe FILE" or "--recipe=FILE"). A table says which command takes which
// option; the help is made from the same table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace purgex {

enum class TCommand { Plan, Check, Remove, Lint };

struct TCliOptions {
    TCommand Command = TCommand::Plan;
    std::string RecipeFile;  // empty: the built-in recipe
    bool Json = false;
    std::string LogFile;
    bool Services = false;
    bool AllUsers = false;
    // The recipe checks' rules whose errors a --recipe file may have, accepted
    // knowingly; each is the id of a rule.
    std::vector<std::string> Allow;
};

// What the command line asks for: a run with its options, the help (of the
// program or of one command), the version, or nothing usable (Problem says why).
struct TParsedCommandLine {
    enum TKind { Run, Help, Version, Unusable } Kind = Run;
    TCliOptions Options;
    std::string Text;  // the help, the version line, or the problem
};

// `arguments` are UTF-8, the program's own name left out.
TParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments, std::string_view version);

}  // namespace purgex
