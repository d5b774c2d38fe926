// PurgexCli's command line: one command, then its options, GNU style
// ("--recipe FILE" or "--recipe=FILE"). A table says which command takes which
// option and which exit codes it gives; the help is made from the same table.
// Commands and option names are read in any letter case, as Windows tools read
// theirs; values (file names, rule ids) are kept as written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace purgex {

enum class TCommand { Plan, Check, Remove, Lint, Restore, Backups };

// How text reaches a pipe or a file: UTF-8, or the system's OEM or ANSI code
// page. A console is written in Unicode whatever is chosen.
enum class TTextEncoding { Utf8, Oem, Ansi };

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
    bool Quiet = false;  // the text report's summary line alone on the standard output
    TTextEncoding Encoding = TTextEncoding::Utf8;
    // remove: where the backup goes (empty: the default place), or none at all.
    std::string BackupFolder{};
    bool NoBackup = false;
    // restore: the backup folder to put back.
    std::string RestoreFolder{};
    // backups: delete those older than this many days (none: only list them).
    int PurgeOlderThanDays = -1;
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
