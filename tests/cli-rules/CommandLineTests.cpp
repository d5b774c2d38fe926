// PurgexCli's command line as the parser reads it: the options each command
// takes, the help made from the same table, and every command line it cannot
// use refused with what is wrong. That such a refusal ends the program with exit
// code 2 before anything is touched is shown by running it, in tests/cli.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CommandLine.h"

namespace purgex {
namespace {

using TArguments = std::vector<std::string>;

std::string Shown(const TArguments& arguments) {
    std::string text;
    for (const std::string& argument : arguments) text += (text.empty() ? "" : " ") + argument;
    return "\"" + text + "\"";
}

TEST(CommandLine, ReadsEachCommandsOptionsInEitherForm) {
    struct TCase {
        TArguments Arguments;
        TCliOptions Options;
    };
    const std::vector<TCase> cases = {
        {{"plan"}, {TCommand::Plan, "", false, "", false, false, {}}},
        {{"check", "--all-users"}, {TCommand::Check, "", false, "", false, true, {}}},
        {{"check", "--json"}, {TCommand::Check, "", true, "", false, false, {}}},
        {{"plan", "--recipe", "a b.ini", "--json"}, {TCommand::Plan, "a b.ini", true, "", false, false, {}}},
        {{"lint", "--recipe=x=y.ini", "--allow=broad-mask,key-too-broad"},
         {TCommand::Lint, "x=y.ini", false, "", false, false, {"broad-mask", "key-too-broad"}}},
        {{"remove", "--log", "C:\\L\\r.log", "--services", "--all-users", "--json"},
         {TCommand::Remove, "", true, "C:\\L\\r.log", true, true, {}}},
        // The built-in recipe was checked when the program was built: lint alone takes --allow without --recipe.
        {{"lint", "--allow", "broad-mask"}, {TCommand::Lint, "", false, "", false, false, {"broad-mask"}}},
        // Commands and option names in any letter case; the values as written.
        {{"REMOVE", "--ALL-USERS", "--Log", "C:\\Logs\\Run.LOG", "--Quiet"},
         {TCommand::Remove, "", false, "C:\\Logs\\Run.LOG", false, true, {}, true}},
        {{"Check", "--RECIPE=A B.Ini", "--Allow=broad-mask"},
         {TCommand::Check, "A B.Ini", false, "", false, false, {"broad-mask"}}},
        {{"plan", "--encoding", "oem", "--quiet"},
         {TCommand::Plan, "", false, "", false, false, {}, true, TTextEncoding::Oem}},
        {{"lint", "--Encoding=ANSI"}, {TCommand::Lint, "", false, "", false, false, {}, false, TTextEncoding::Ansi}},
        {{"remove", "--encoding=UTF-8"}, {TCommand::Remove, "", false, "", false, false, {}, false, TTextEncoding::Utf8}},
    };
    for (const TCase& c : cases) {
        const TParsedCommandLine parsed = ParseCommandLine(c.Arguments, "1.0.0");
        ASSERT_EQ(parsed.Kind, TParsedCommandLine::Run) << Shown(c.Arguments) << ": " << parsed.Text;
        const TCliOptions& options = parsed.Options;
        EXPECT_EQ(options.Command, c.Options.Command) << Shown(c.Arguments);
        EXPECT_EQ(options.RecipeFile, c.Options.RecipeFile) << Shown(c.Arguments);
        EXPECT_EQ(options.Json, c.Options.Json) << Shown(c.Arguments);
        EXPECT_EQ(options.LogFile, c.Options.LogFile) << Shown(c.Arguments);
        EXPECT_EQ(options.Services, c.Options.Services) << Shown(c.Arguments);
        EXPECT_EQ(options.AllUsers, c.Options.AllUsers) << Shown(c.Arguments);
        EXPECT_EQ(options.Allow, c.Options.Allow) << Shown(c.Arguments);
        EXPECT_EQ(options.Quiet, c.Options.Quiet) << Shown(c.Arguments);
        EXPECT_EQ(options.Encoding, c.Options.Encoding) << Shown(c.Arguments);
    }
}

TEST(CommandLine, ReadsTheBackupOptionsAndTheBackupCommands) {
    const TParsedCommandLine kept = ParseCommandLine({"remove", "--backup", "D:\\Keep here"}, "1.0.0");
    ASSERT_EQ(kept.Kind, TParsedCommandLine::Run) << kept.Text;
    EXPECT_EQ(kept.Options.BackupFolder, "D:\\Keep here");
    EXPECT_FALSE(kept.Options.NoBackup);
    const TParsedCommandLine none = ParseCommandLine({"REMOVE", "--No-Backup"}, "1.0.0");
    ASSERT_EQ(none.Kind, TParsedCommandLine::Run) << none.Text;
    EXPECT_TRUE(none.Options.NoBackup);
    const TParsedCommandLine restore = ParseCommandLine({"restore", "C:\\B\\x", "--json"}, "1.0.0");
    ASSERT_EQ(restore.Kind, TParsedCommandLine::Run) << restore.Text;
    EXPECT_EQ(restore.Options.Command, TCommand::Restore);
    EXPECT_EQ(restore.Options.RestoreFolder, "C:\\B\\x");
    EXPECT_TRUE(restore.Options.Json);
    const TParsedCommandLine purge = ParseCommandLine({"backups", "--purge-older-than=90"}, "1.0.0");
    ASSERT_EQ(purge.Kind, TParsedCommandLine::Run) << purge.Text;
    EXPECT_EQ(purge.Options.Command, TCommand::Backups);
    EXPECT_EQ(purge.Options.PurgeOlderThanDays, 90);
    EXPECT_EQ(ParseCommandLine({"backups"}, "1.0.0").Options.PurgeOlderThanDays, -1);

    const std::pair<TArguments, std::string> refused[] = {
        {{"remove", "--backup", "D:\\B", "--no-backup"}, "--backup and --no-backup exclude each other"},
        {{"restore"}, "restore needs the backup folder to put back: restore BACKUP"},
        {{"restore", "a", "b"}, "restore takes no argument \"b\" (options begin with --)"},
        {{"backups", "--purge-older-than", "-3"}, "--purge-older-than takes a number of days, not \"-3\""},
        {{"backups", "--purge-older-than", "ten"}, "--purge-older-than takes a number of days, not \"ten\""},
        {{"plan", "--no-backup"}, "plan takes no option --no-backup"},
        {{"restore", "x", "--backup", "y"}, "restore takes no option --backup"},
    };
    for (const auto& [arguments, problem] : refused) {
        const TParsedCommandLine parsed = ParseCommandLine(arguments, "1.0.0");
        EXPECT_EQ(parsed.Kind, TParsedCommandLine::Unusable) << Shown(arguments);
        EXPECT_EQ(parsed.Text, problem) << Shown(arguments);
    }
    const TParsedCommandLine help = ParseCommandLine({"help", "restore"}, "1.0.0");
    for (const char* text : {"Usage: PurgexCli restore", "\n  0     everything is back", "\n  2     BACKUP"})
        EXPECT_NE(help.Text.find(text), std::string::npos) << text;
}

TEST(CommandLine, HelpAndVersionSayWhatThereIs) {
    struct TCase {
        TArguments Arguments;
        TParsedCommandLine::TKind Kind;
        std::vector<std::string> Shows;     // texts the help holds
        std::vector<std::string> Lacks;     // options another command takes
    };
    const std::vector<TCase> cases = {
        {{"--help"}, TParsedCommandLine::Help, {"plan", "check", "remove", "lint", "3010", "Exit codes"}, {}},
        {{"-h"}, TParsedCommandLine::Help, {"Usage: PurgexCli COMMAND"}, {}},
        {{"remove", "--help"},
         TParsedCommandLine::Help,
         {"Usage: PurgexCli remove", "--recipe FILE", "--allow ID[,ID...]", "--json", "--log FILE", "--services",
          "--all-users"},
         {}},
        {{"check", "--recipe", "a.ini", "-h"}, TParsedCommandLine::Help, {"--recipe FILE", "--all-users", "--json"},
         {"--log", "--services"}},
        {{"plan", "--help"}, TParsedCommandLine::Help, {"--all-users", "--json"}, {"--log", "--services"}},
        {{"lint", "--help"}, TParsedCommandLine::Help, {"--recipe FILE", "--json"}, {"--all-users", "--log"}},
        // The help is asked before anything after it is judged.
        {{"plan", "--help", "--bogus"}, TParsedCommandLine::Help, {"Usage: PurgexCli plan"}, {}},
        // The spellings of Windows tools, and help as a command.
        {{"/?"}, TParsedCommandLine::Help, {"Usage: PurgexCli COMMAND", "3010", "/?, -?", "help [COMMAND]"}, {}},
        {{"-?"}, TParsedCommandLine::Help, {"Usage: PurgexCli COMMAND", "any letter case"}, {}},
        {{"--HELP"}, TParsedCommandLine::Help, {"Usage: PurgexCli COMMAND"}, {}},
        {{"help"}, TParsedCommandLine::Help, {"Usage: PurgexCli COMMAND"}, {}},
        {{"HELP", "Remove"}, TParsedCommandLine::Help, {"Usage: PurgexCli remove", "--log FILE", "\n  3010  "}, {}},
        {{"remove", "/?"}, TParsedCommandLine::Help, {"Usage: PurgexCli remove"}, {}},
        {{"CHECK", "-?"}, TParsedCommandLine::Help, {"Usage: PurgexCli check"}, {}},
        // A command's help gives only the exit codes that command can end with.
        {{"check", "--help"},
         TParsedCommandLine::Help,
         {"Exit codes:\n  0     no trace", "\n  1     some trace is present", "\n  2     "},
         {"3010", "--log"}},
        {{"lint", "--help"}, TParsedCommandLine::Help, {"\n  0  ", "\n  1  ", "\n  2  ", "--encoding"},
         {"3010", "--quiet"}},
        {{"plan", "--help"}, TParsedCommandLine::Help, {"\n  0  ", "\n  1  ", "\n  2  ", "--quiet"}, {"3010"}},
    };
    for (const TCase& c : cases) {
        const TParsedCommandLine parsed = ParseCommandLine(c.Arguments, "1.0.0");
        EXPECT_EQ(parsed.Kind, c.Kind) << Shown(c.Arguments) << ": " << parsed.Text;
        for (const std::string& text : c.Shows)
            EXPECT_NE(parsed.Text.find(text), std::string::npos) << Shown(c.Arguments) << ": " << text;
        for (const std::string& text : c.Lacks)
            EXPECT_EQ(parsed.Text.find(text), std::string::npos) << Shown(c.Arguments) << ": " << text;
    }
    const TParsedCommandLine version = ParseCommandLine({"--version"}, "7.8.9");
    EXPECT_EQ(version.Kind, TParsedCommandLine::Version);
    EXPECT_EQ(version.Text, "PurgexCli 7.8.9");
}

TEST(CommandLine, RefusesWhatItCannotUseAndSaysWhat) {
    struct TCase {
        TArguments Arguments;
        std::string Problem;
    };
    const std::vector<TCase> cases = {
        {{}, "a command is required: plan, check, remove, lint, restore and backups"},
        {{"frobnicate"}, "\"frobnicate\" is no command; the commands are plan, check, remove, lint, restore and backups"},
        {{"--json", "plan"}, "a command comes first: plan, check, remove, lint, restore and backups, not \"--json\""},
        {{"plan", "--bogus"}, "plan takes no option --bogus"},
        {{"check", "--log", "r.log"}, "check takes no option --log"},
        {{"lint", "--services"}, "lint takes no option --services"},
        {{"plan", "--recipe"}, "--recipe needs a FILE"},
        {{"plan", "--recipe", "--json"}, "--recipe needs a FILE"},
        {{"plan", "--recipe="}, "--recipe needs a FILE, not an empty text"},
        {{"plan", "--recipe", ""}, "--recipe needs a FILE, not an empty text"},
        {{"plan", "--json=yes"}, "--json takes no value"},
        {{"remove", "--json", "--json"}, "--json is given twice"},
        {{"check", "--recipe", "a.ini", "--recipe", "b.ini"}, "--recipe is given twice"},
        {{"check", "--recipe=a.ini", "--recipe", "a.ini"}, "--recipe is given twice"},
        {{"plan", "extra"}, "plan takes no argument \"extra\" (options begin with --)"},
        {{"plan", "-json"}, "plan takes no argument \"-json\" (options begin with --)"},
        {{"remove", "--recipe", "a.ini", "--allow", "broad-mask,no-such-rule"},
         "--allow: no recipe check has the id \"no-such-rule\" (the ids are those in brackets that the lint command "
         "prints)"},
        {{"check", "--recipe", "a.ini", "--allow=key-too-broad,"},
         "--allow: no recipe check has the id \"\" (the ids are those in brackets that the lint command prints)"},
        {{"remove", "--allow", "broad-mask"},
         "remove takes --allow only with --recipe: the built-in recipe was checked when the program was built"},
        {{"plan", "--encoding", "latin1"}, "--encoding takes utf-8, oem or ansi, not \"latin1\""},
        {{"plan", "--encoding"}, "--encoding needs a utf-8|oem|ansi"},
        {{"lint", "--quiet"}, "lint takes no option --quiet"},
        {{"help", "frob"}, "\"frob\" is no command; the commands are plan, check, remove, lint, restore and backups"},
        {{"help", "plan", "check"}, "help takes one command at most"},
        // The same option in two letter cases is the same option twice.
        {{"REMOVE", "--JSON", "--json"}, "--json is given twice"},
        // Only a to z fold: a look-alike letter is another name.
        {{"plan", "--J\xC5\xBFON"}, "plan takes no option --J\xC5\xBFON"},
        {{"PLAN", "/json"}, "plan takes no argument \"/json\" (options begin with --)"},
    };
    for (const TCase& c : cases) {
        const TParsedCommandLine parsed = ParseCommandLine(c.Arguments, "1.0.0");
        EXPECT_EQ(parsed.Kind, TParsedCommandLine::Unusable) << Shown(c.Arguments);
        EXPECT_EQ(parsed.Text, c.Problem) << Shown(c.Arguments);
    }
}

}  // namespace
}  // namespace purgex
