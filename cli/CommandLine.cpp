// A grammar of four commands and a handful of options is read here by hand:
// a parsing library would bring the standard library's streams and locales
// into a static 32-bit image that is copied to every managed machine, several
// times the size of everything else PurgexCli holds.
#include "cli/CommandLine.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <optional>

#include "core/LintReport.h"

namespace purgex {

namespace {

constexpr char kProgramName[] = "PurgexCli";

enum TOptionId {
    kRecipe, kAllow, kJson, kAllUsers, kLog, kServices, kQuiet, kEncoding, kBackup, kNoBackup, kPurgeOlderThan,
    kOptionCount
};

// ValueName drives both the help and the parser: an empty one means the option refuses a value,
// any other means it must have one, and the text names the missing value in messages.
struct TOptionSpec {
    TOptionId Id;
    std::string_view Name;
    std::string_view ValueName;  // empty for a switch
    std::string_view Help;
};

constexpr TOptionSpec kOptions[] = {
    {kRecipe, "--recipe", "FILE", "read this recipe file (INI text in code page 949) instead of the built-in recipe"},
    {kAllow, "--allow", "ID[,ID...]",
     "run the --recipe file although the recipe checks find errors of these rules (the ids in brackets that lint "
     "prints), accepted knowingly; any other error refuses the run"},
    {kJson, "--json", "", "print the same report as one JSON document"},
    {kAllUsers, "--all-users", "",
     "the machine's traces once, then every user profile's HKEY_CURRENT_USER and user folders in turn (for a run "
     "as SYSTEM)"},
    {kLog, "--log", "FILE",
     "also add the text report to the end of this file, as UTF-8, under a line with the time (UTC), the computer, "
     "the command line and the version; its folder must be one that only SYSTEM and the Administrators may write "
     "(a missing one is made so), and a link there is refused"},
    {kServices, "--services", "", "also stop and delete the services the recipe names"},
    {kQuiet, "--quiet", "",
     "print only the report's summary line (a log file still gets the whole report, and the JSON is not changed)"},
    {kEncoding, "--encoding", "utf-8|oem|ansi",
     "the text's encoding when the output goes to a pipe or a file: UTF-8 (the default), or the system's OEM or "
     "ANSI code page; a console shows every character whatever is given, and a log file is always UTF-8"},
    {kBackup, "--backup", "DIR",
     "keep the backup of every trace in this folder (new or empty) instead of %ProgramData%\\Purgex\\Backups\\<time>-<id>; "
     "it is made for SYSTEM and the Administrators only, and a link or a folder others may write is refused"},
    {kNoBackup, "--no-backup", "", "keep no backup: what is removed cannot be restored"},
    {kPurgeOlderThan, "--purge-older-than", "DAYS", "delete the backups older than this many days and say which"},
};
static_assert(std::size(kOptions) == kOptionCount);

// What an exit code means for one command.
struct TExitCodeSpec {
    int Code;
    std::string_view Meaning;
};

struct TCommandSpec {
    TCommand Command;
    std::string_view Name;
    std::string_view Help;
    std::initializer_list<TOptionId> Options;
    std::initializer_list<TExitCodeSpec> ExitCodes;
};

constexpr TExitCodeSpec kUnusableExit = {
    2, "the command line or the recipe is unusable (the message says what and where), or the recipe checks find an "
       "error in the --recipe file that --allow does not accept"};

const TCommandSpec kCommands[] = {
    {TCommand::Plan, "plan",
     "list every trace the recipe names as this machine has it now, step by step; changes nothing",
     {kRecipe, kAllow, kJson, kAllUsers, kQuiet, kEncoding},
     {{0, "every trace could be looked at"},
      {1, "the look did not complete, a user was skipped, or a trace was refused or could not be looked at"},
      kUnusableExit}},
    {TCommand::Check, "check",
     "exit 1 when any trace of the target is present, 0 when none is; one summary line, or the plan's JSON with "
     "--json",
     {kRecipe, kAllow, kJson, kAllUsers, kQuiet, kEncoding},
     {{0, "no trace of the target is present"},
      {1, "some trace is present (also when all of it goes at the next restart: the line says so), or the look "
          "did not complete"},
      kUnusableExit}},
    {TCommand::Remove, "remove",
     "remove the target as the Start button of Purgex.exe does, report every trace, then look again",
     {kRecipe, kAllow, kJson, kAllUsers, kLog, kServices, kQuiet, kEncoding, kBackup, kNoBackup},
     {{0, "nothing of the target remains (removed, or it was not there)"},
      {1, "something remains, a removal failed (a trace that cannot be backed up is not removed), or the run did "
          "not complete"},
      kUnusableExit,
      {3010, "what remains is removed at the next restart"}}},
    {TCommand::Lint, "lint", "check the recipe for what would delete too much or do less",
     {kRecipe, kAllow, kJson, kEncoding},
     {{0, "no error (warnings may stand)"}, {1, "the recipe checks find an error"}, kUnusableExit}},
    {TCommand::Restore, "restore",
     "put back everything a removal kept in the backup folder BACKUP (restore BACKUP), in the reverse order of the "
     "removal; what exists again is left as it is",
     {kJson, kEncoding},
     {{0, "everything is back, or was there already"},
      {1, "something could not be restored (the report says what and why)"},
      {2, "BACKUP is not a usable backup (missing, not PurgexCli's, or its manifest is damaged), or the command "
          "line is unusable"}}},
    {TCommand::Backups, "backups",
     "list the backups in %ProgramData%\\Purgex\\Backups (time, computer, recipe, items, bytes)",
     {kJson, kEncoding, kPurgeOlderThan},
     {{0, "listed (and purged as asked)"}, {1, "a backup could not be read or deleted"}, kUnusableExit}},
};

constexpr std::string_view kDescription =
    "Removes the program that its recipe describes, without a window: for scripts, deployment and\n"
    "management tools that run it as SYSTEM and read its exit code and its output.\n";
constexpr std::string_view kExitCodes =
    "Exit codes:\n"
    "  0     nothing of the target remains (removed, or it was not there)\n"
    "  1     something remains, a removal failed, or the run did not complete;\n"
    "        check: some trace of the target is present\n"
    "  2     the command line or the recipe is unusable (the message says what and where), or the\n"
    "        recipe checks find an error in the --recipe file that --allow does not accept\n"
    "  3010  remove: what remains is removed at the next restart\n";
constexpr std::string_view kLetterCase =
    "Commands and option names may be written in any letter case (REMOVE --ALL-USERS); file names,\n"
    "rule ids and the other values are taken as written.\n";

// Help texts start in column 24, or two spaces after a longer left part. "--recipe FILE" makes a
// row of 15 characters, which is padded to 24.
void AddRow(std::string& text, std::string_view left, std::string_view help) {
    std::string row = "  " + std::string(left);
    row.resize(std::max<size_t>(row.size() + 2, 24), ' ');
    text += row + std::string(help) + "\n";
}

std::string OptionLeft(const TOptionSpec& option) {
    std::string left(option.Name);
    if (!option.ValueName.empty()) left.append(" ").append(option.ValueName);
    return left;
}

std::string ProgramHelp() {
    std::string text = "Usage: " + std::string(kProgramName) + " COMMAND [OPTIONS]\n\n" + std::string(kDescription);
    text += "\nCommands:\n";
    for (const TCommandSpec& command : kCommands) AddRow(text, command.Name, command.Help);
    text += "\nOptions (\"" + std::string(kProgramName) + " COMMAND --help\" says which command takes which):\n";
    for (const TOptionSpec& option : kOptions) AddRow(text, OptionLeft(option), option.Help);
    AddRow(text, "-h, --help, /?, -?", "print this help and exit");
    AddRow(text, "help [COMMAND]", "the same, or the help of one command");
    AddRow(text, "--version", "print the version and exit");
    return text + "\n" + std::string(kLetterCase) + "\n" + std::string(kExitCodes);
}

std::string CommandHelp(const TCommandSpec& command) {
    std::string text = "Usage: " + std::string(kProgramName) + " " + std::string(command.Name) + " [OPTIONS]\n\n" +
                       std::string(command.Help) + "\n\nOptions:\n";
    for (TOptionId id : command.Options) AddRow(text, OptionLeft(kOptions[id]), kOptions[id].Help);
    AddRow(text, "-h, --help, /?, -?", "print this help and exit");
    text += "\nExit codes:\n";
    for (const TExitCodeSpec& exit : command.ExitCodes) {
        std::string code = "  " + std::to_string(exit.Code);
        code.resize(8, ' ');
        text += code + std::string(exit.Meaning) + "\n";
    }
    return text;
}

TParsedCommandLine Unusable(std::string problem) { return {TParsedCommandLine::Unusable, {}, std::move(problem)}; }

// a to z only: a command line is UTF-8 here, and no other letter names anything.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// The spellings of Windows tools as well as of GNU ones.
bool IsHelp(std::string_view argument) {
    return SameWord(argument, "--help") || SameWord(argument, "-h") || argument == "/?" || argument == "-?";
}

const TCommandSpec* FindCommand(std::string_view name) {
    const auto command = std::find_if(std::begin(kCommands), std::end(kCommands),
                                      [&](const TCommandSpec& spec) { return SameWord(spec.Name, name); });
    return command == std::end(kCommands) ? nullptr : &*command;
}

std::optional<TTextEncoding> EncodingNamed(std::string_view name) {
    if (SameWord(name, "utf-8") || SameWord(name, "utf8")) return TTextEncoding::Utf8;
    if (SameWord(name, "oem")) return TTextEncoding::Oem;
    if (SameWord(name, "ansi")) return TTextEncoding::Ansi;
    return std::nullopt;
}

std::string CommandList() { return "plan, check, remove, lint, restore and backups"; }

// "a,b" as {"a", "b"}; an empty id stays, to be refused as no rule's.
std::vector<std::string> SplitIds(std::string_view text) {
    std::vector<std::string> ids;
    for (size_t start = 0;;) {
        const size_t comma = text.find(',', start);
        ids.emplace_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return ids;
        start = comma + 1;
    }
}

}  // namespace

TParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments, std::string_view version) {
    if (arguments.empty()) return Unusable("a command is required: " + CommandList());
    const std::string& first = arguments.front();
    if (IsHelp(first)) return {TParsedCommandLine::Help, {}, ProgramHelp()};
    if (SameWord(first, "help")) {
        if (arguments.size() == 1) return {TParsedCommandLine::Help, {}, ProgramHelp()};
        if (arguments.size() > 2) return Unusable("help takes one command at most");
        if (const TCommandSpec* command = FindCommand(arguments[1]))
            return {TParsedCommandLine::Help, {}, CommandHelp(*command)};
        return Unusable("\"" + arguments[1] + "\" is no command; the commands are " + CommandList());
    }
    if (SameWord(first, "--version"))
        return {TParsedCommandLine::Version, {}, std::string(kProgramName).append(" ").append(version)};
    const TCommandSpec* command = FindCommand(first);
    if (!command) {
        if (first.starts_with("-"))
            return Unusable("a command comes first: " + CommandList() + ", not \"" + first + "\"");
        return Unusable("\"" + first + "\" is no command; the commands are " + CommandList());
    }

    TParsedCommandLine parsed;
    parsed.Options.Command = command->Command;
    bool given[kOptionCount] = {};
    const std::string commandName(command->Name);
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (IsHelp(argument)) return {TParsedCommandLine::Help, {}, CommandHelp(*command)};
        if (!argument.starts_with("--") && command->Command == TCommand::Restore &&
            parsed.Options.RestoreFolder.empty()) {
            parsed.Options.RestoreFolder = argument;
            continue;
        }
        if (!argument.starts_with("--"))
            return Unusable(commandName + " takes no argument \"" + argument + "\" (options begin with --)");
        const size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const auto option = std::find_if(command->Options.begin(), command->Options.end(),
                                         [&](TOptionId id) { return SameWord(kOptions[id].Name, name); });
        if (option == command->Options.end()) return Unusable(commandName + " takes no option " + name);
        const TOptionSpec& spec = kOptions[*option];
        if (given[spec.Id]) return Unusable(std::string(spec.Name) + " is given twice");
        given[spec.Id] = true;
        std::string value;
        if (spec.ValueName.empty()) {
            if (equals != std::string::npos) return Unusable(std::string(spec.Name) + " takes no value");
        } else if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size() && !arguments[i + 1].starts_with("--")) {
            value = arguments[++i];
        } else {
            return Unusable(std::string(spec.Name) + " needs a " + std::string(spec.ValueName));
        }
        if (!spec.ValueName.empty() && value.empty())
            return Unusable(std::string(spec.Name) + " needs a " + std::string(spec.ValueName) + ", not an empty text");
        switch (spec.Id) {
        case kRecipe: parsed.Options.RecipeFile = value; break;
        case kAllow: {
            parsed.Options.Allow = SplitIds(value);
            const std::vector<std::string> unknown = UnknownLintRuleIds(parsed.Options.Allow);
            if (!unknown.empty())
                return Unusable("--allow: no recipe check has the id \"" + unknown.front() +
                                "\" (the ids are those in brackets that the lint command prints)");
            break;
        }
        case kJson: parsed.Options.Json = true; break;
        case kAllUsers: parsed.Options.AllUsers = true; break;
        case kLog: parsed.Options.LogFile = value; break;
        case kServices: parsed.Options.Services = true; break;
        case kQuiet: parsed.Options.Quiet = true; break;
        case kEncoding:
            if (const std::optional<TTextEncoding> encoding = EncodingNamed(value))
                parsed.Options.Encoding = *encoding;
            else
                return Unusable("--encoding takes utf-8, oem or ansi, not \"" + value + "\"");
            break;
        case kBackup: parsed.Options.BackupFolder = value; break;
        case kNoBackup: parsed.Options.NoBackup = true; break;
        case kPurgeOlderThan: {
            const bool digits = value.size() <= 5 && std::all_of(value.begin(), value.end(), [](char c) {
                return c >= '0' && c <= '9';
            });
            if (!digits) return Unusable("--purge-older-than takes a number of days, not \"" + value + "\"");
            parsed.Options.PurgeOlderThanDays = 0;
            for (char digit : value) parsed.Options.PurgeOlderThanDays = parsed.Options.PurgeOlderThanDays * 10 + (digit - '0');
            break;
        }
        case kOptionCount: break;
        }
    }
    if (given[kBackup] && given[kNoBackup]) return Unusable("--backup and --no-backup exclude each other");
    if (parsed.Options.Command == TCommand::Restore && parsed.Options.RestoreFolder.empty())
        return Unusable("restore needs the backup folder to put back: restore BACKUP");
    // The built-in recipe was checked when the program was built, and no error passed.
    if (given[kAllow] && parsed.Options.RecipeFile.empty() && parsed.Options.Command != TCommand::Lint)
        return Unusable(commandName + " takes --allow only with --recipe: the built-in recipe was checked when the "
                                      "program was built");
    return parsed;
}

}  // namespace purgex
