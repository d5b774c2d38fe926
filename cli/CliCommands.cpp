#include "CliCommands.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <optional>

#include "ConsoleHost.h"
#include "CommonUnit.h"
#include "Encoding.h"
#include "LintReport.h"
#include "PurgexError.h"
#include "RecipeIni.h"
#include "RecipeSource.h"
#include "RemovalRules.h"
#include "TextRules.h"
#include "TraceReport.h"
#include "WindowsSystem.h"

#ifndef PURGEX_VERSION
#error "PURGEX_VERSION must be the project's version"
#endif

namespace purgex {

namespace {

constexpr char kProgramName[] = "PurgexCli";
// How long an ended process is waited for before the steps after it look at its
// files: a program still running holds them.
constexpr DWORD kProcessEndWaitMs = 5000;

enum class TCommand { Plan, Check, Remove, Lint };

struct TCliOptions {
    TCommand Command = TCommand::Plan;
    std::string RecipeFile;  // empty: the built-in recipe
    bool Json = false;
    std::string LogFile;
    bool Services = false;
};

struct TOpenRecipe {
    TRecipeIni Ini;
    TRecipeInfo Info;
};

void Complain(const TCliStreams& streams, std::wstring_view message) {
    streams.Err.WriteLine(std::wstring(L"PurgexCli: ") + std::wstring(message));
}

constexpr char kDescription[] =
    "Removes the program that its recipe describes, without a window: for scripts, deployment and\n"
    "management tools that run it as SYSTEM and read its exit code and its output.";
constexpr char kFooter[] =
    "Exit codes:\n"
    "  0     nothing of the target remains (removed, or it was not there)\n"
    "  1     something remains, a removal failed, or the run did not complete;\n"
    "        check: some trace of the target is present\n"
    "  2     the command line or the recipe is unusable (the message says what and where)\n"
    "  3010  remove: what remains is removed at the next restart\n";

std::optional<int> ParseCommandLine(const std::vector<std::string>& arguments, const TCliStreams& streams,
                                    TCliOptions& options) {
    CLI::App app{kDescription, kProgramName};
    app.footer(kFooter);
    app.set_version_flag("--version", std::string(kProgramName) + " " + PURGEX_VERSION);
    app.require_subcommand(1, 1);
    auto recipeOption = [&](CLI::App* command) {
        command->add_option("--recipe", options.RecipeFile,
                            "read this recipe file (INI text in code page 949) instead of the built-in recipe")
            ->type_name("FILE");
    };
    auto jsonOption = [&](CLI::App* command) {
        command->add_flag("--json", options.Json, "print the same report as one JSON document");
    };

    CLI::App* plan = app.add_subcommand(
        "plan", "list every trace the recipe names as this machine has it now, step by step; changes nothing");
    recipeOption(plan);
    jsonOption(plan);
    plan->callback([&] { options.Command = TCommand::Plan; });

    CLI::App* check = app.add_subcommand(
        "check", "exit 1 when any trace of the target is present, 0 when none is; one summary line");
    recipeOption(check);
    check->callback([&] { options.Command = TCommand::Check; });

    CLI::App* remove = app.add_subcommand(
        "remove", "remove the target as the Start button of Purgex.exe does, report every trace, then look again");
    recipeOption(remove);
    jsonOption(remove);
    remove->add_option("--log", options.LogFile, "also write the text report to this file, as UTF-8")
        ->type_name("FILE");
    remove->add_flag("--services", options.Services, "also stop and delete the services the recipe names");
    remove->callback([&] { options.Command = TCommand::Remove; });

    CLI::App* lint = app.add_subcommand("lint", "check the recipe for what would delete too much or do less");
    recipeOption(lint);
    jsonOption(lint);
    lint->callback([&] { options.Command = TCommand::Lint; });

    // The parser would only say that a command is missing.
    const auto commands = app.get_subcommands([](const CLI::App*) { return true; });
    if (!arguments.empty() && !arguments.front().starts_with("-") &&
        std::none_of(commands.begin(), commands.end(),
                     [&](const CLI::App* command) { return command->get_name() == arguments.front(); })) {
        Complain(streams, L"\"" + WideText(arguments.front()) + L"\" is no command; the commands are plan, check, "
                                                                  L"remove and lint");
        streams.Err.WriteLine(L"Run \"PurgexCli --help\" for the commands and their options.");
        return kExitUsage;
    }
    // The parser takes its arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        streams.Out.Write(WideText(app.help()));
        return kExitClean;
    } catch (const CLI::CallForAllHelp&) {
        streams.Out.Write(WideText(app.help("", CLI::AppFormatMode::All)));
        return kExitClean;
    } catch (const CLI::CallForVersion& version) {
        streams.Out.WriteLine(WideText(version.what()));
        return kExitClean;
    } catch (const CLI::ParseError& error) {
        Complain(streams, WideText(error.what()));
        streams.Err.WriteLine(L"Run \"PurgexCli --help\" for the commands and their options.");
        return kExitUsage;
    }
    return std::nullopt;
}

std::wstring RecipeSourceText(const TRecipeInfo& info) {
    return info.File.empty() ? std::wstring(L"the built-in recipe") : L"the recipe " + info.File;
}

// The recipe's bytes: the built-in ones, or the file's. The recipe checks take
// them as they are; a run takes them only once they are code page 949 text.
std::optional<std::string> RecipeBytes(const TCliOptions& options, const TCliStreams& streams) {
    if (options.RecipeFile.empty()) {
        try {
            return std::string(LoadRecipeResource(GetModuleHandleW(nullptr)));
        } catch (const TPurgexError& error) {
            Complain(streams, L"the built-in recipe: " + error.Message());
            return std::nullopt;
        }
    }
    const std::wstring path = WideText(options.RecipeFile);
    std::wstring problem;
    std::optional<std::string> bytes = ReadRecipeFile(path, problem);
    if (bytes && options.Command != TCommand::Lint)
        if (std::optional<std::wstring> why = RecipeBytesProblem(*bytes)) {
            problem = *why;
            bytes.reset();
        }
    if (!bytes) Complain(streams, L"--recipe \"" + path + L"\": " + problem);
    return bytes;
}

// Opens the recipe through its held working copy, named after this process so
// that a window of Purgex, or another PurgexCli, may hold its own meanwhile.
std::optional<TOpenRecipe> OpenRecipeFor(const TCliOptions& options, const std::string& bytes,
                                         const TCliStreams& streams) {
    const std::wstring temp = ExpandFolderPlaceholders(L"%TEMP%");
    // Never a working copy in whatever folder happens to be current.
    if (!IsAbsolutePath(temp)) {
        Complain(streams, L"the temporary folder is unknown (%TEMP% gives \"" + temp + L"\"): no working copy of the "
                                                                                  L"recipe can be made");
        return std::nullopt;
    }
    const std::wstring workingCopy = temp + L"\\PurgexCli-" + DecimalText(GetCurrentProcessId()) + L".dat";
    try {
        TOpenRecipe recipe{OpenRecipe(bytes, workingCopy), {}};
        recipe.Info.File = WideText(options.RecipeFile);
        TEntryList info;
        recipe.Ini.ReadSectionValues(L"APPTYPE", info);
        recipe.Info.Title = info.Values(L"title");
        recipe.Info.Category = info.Values(L"category");
        return recipe;
    } catch (const TPurgexError& error) {
        Complain(streams, RecipeSourceText({WideText(options.RecipeFile), {}, {}}) +
                              L": the working copy cannot be made: " + error.Message());
        return std::nullopt;
    }
}

TWindowsSystemOptions SystemOptions(const TRunControl& control) {
    TWindowsSystemOptions options;
    // No window to keep alive: the waits only sleep, and the console's stop ends them.
    options.Wait = {nullptr, &control, nullptr};
    return options;
}

TStepSwitches EveryStep() {
    TStepSwitches switches;
    switches.fill(true);
    return switches;
}

std::wstring Heading(std::wstring_view command, const TRecipeInfo& info) {
    std::wstring line = L"PurgexCli " + std::wstring(command) + L": " + info.Title;
    if (!info.Category.empty()) line += L" (" + info.Category + L")";
    return line + L", " + RecipeSourceText(info);
}

int RunPlan(const TOpenRecipe& recipe, const TCliOptions& options, const TCliStreams& streams,
            const TRunControl& control) {
    TTextReport report;
    if (!options.Json) report.AddStream(&streams.Out);
    report.Line(Heading(L"plan", recipe.Info));
    TConsoleHost host(recipe.Ini, control, TRunMode::Preview, &report);
    TWindowsSystem system(SystemOptions(control));
    TStepContext context{host, system, TRunMode::Preview};
    const bool complete = RunRemovalSteps(context, EveryStep());
    const TPlanSummary summary = SummarisePlan(host.Traces(), complete, host.Failure());
    report.Line(PlanSummaryLine(recipe.Info, summary));
    if (options.Json) streams.Out.Write(WideText(PlanJson(recipe.Info, host.Traces(), summary)));
    return complete ? kExitClean : kExitRemains;
}

int RunCheck(const TOpenRecipe& recipe, const TCliStreams& streams, const TRunControl& control) {
    TConsoleHost host(recipe.Ini, control, TRunMode::Preview, nullptr);
    TWindowsSystem system(SystemOptions(control));
    TStepContext context{host, system, TRunMode::Preview};
    const bool complete = RunRemovalSteps(context, EveryStep());
    const TPlanSummary summary = SummarisePlan(host.Traces(), complete, host.Failure());
    streams.Out.WriteLine(PresentLine(recipe.Info, summary.Present));
    // A look cut short proves nothing: the target may be there.
    if (!complete) {
        Complain(streams, L"the look did not complete: " + host.Failure());
        return kExitRemains;
    }
    return summary.Present ? kExitRemains : kExitClean;
}

int RunRemove(const TOpenRecipe& recipe, const TCliOptions& options, const TCliStreams& streams,
              const TRunControl& control) {
    TUniqueFile logFile;
    std::optional<TOutputStream> log;
    if (!options.LogFile.empty()) {
        const std::wstring path = WideText(options.LogFile);
        logFile.Reset(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!logFile) {
            Complain(streams, L"--log \"" + path + L"\": " + SystemErrorText(GetLastError()));
            return kExitUsage;
        }
        log.emplace(logFile.Get());
    }
    TTextReport report;
    if (!options.Json) report.AddStream(&streams.Out);
    if (log) report.AddStream(&*log);
    report.Line(Heading(L"remove", recipe.Info));

    TWindowsSystemOptions systemOptions = SystemOptions(control);
    systemOptions.InUseFiles = TInUseFiles::ScheduleAtRestart;
    systemOptions.ProcessEndWaitMs = kProcessEndWaitMs;
    TWindowsSystem system(systemOptions);
    TConsoleHost host(recipe.Ini, control, TRunMode::Remove, &report);
    TStepContext context{host, system, TRunMode::Remove};
    TStepSwitches switches = kStartButtonSwitches;
    switches[static_cast<size_t>(TRemovalStep::Services)] = options.Services;

    TRemovalResult result;
    result.Complete = RunRemovalSteps(context, switches);
    result.Failure = host.Failure();
    result.Traces = host.Traces();
    result.Scheduled = system.ScheduledFiles();
    // What remains is what a fresh look finds, every step's traces included:
    // a service left because the service step was off still remains.
    if (result.Complete) {
        TConsoleHost after(recipe.Ini, control, TRunMode::Preview, nullptr);
        TWindowsSystem looker(SystemOptions(control));
        TStepContext look{after, looker, TRunMode::Preview};
        result.Checked = RunRemovalSteps(look, EveryStep());
        result.After = after.Traces();
    }
    const TRemovalSummary summary = SummariseRemoval(result);
    for (const std::wstring& line : RemovalEndLines(summary)) report.Line(line);
    report.Line(RemovalSummaryLine(recipe.Info, summary));
    if (options.Json) streams.Out.Write(WideText(RemovalJson(recipe.Info, result, summary)));
    return summary.ExitCode;
}

// The same report as purgex-lint and the build give; its exit code is 1 when
// an error stands, whatever the warnings.
int RunLintCommand(const std::string& bytes, const TCliOptions& options, const TCliStreams& streams) {
    const std::string name = options.RecipeFile.empty() ? std::string("built-in recipe") : options.RecipeFile;
    std::string report;
    const int exitCode = RunLint(name, bytes, DecodeRecipeText, {}, options.Json, report);
    streams.Out.Write(WideText(report));
    return exitCode;
}

}  // namespace

int RunPurgexCli(const std::vector<std::string>& arguments, const TCliStreams& streams, TRunControl& control) {
    TCliOptions options;
    if (std::optional<int> exitCode = ParseCommandLine(arguments, streams, options)) return *exitCode;
    std::optional<std::string> bytes = RecipeBytes(options, streams);
    if (!bytes) return kExitUsage;
    if (options.Command == TCommand::Lint) return RunLintCommand(*bytes, options, streams);
    std::optional<TOpenRecipe> recipe = OpenRecipeFor(options, *bytes, streams);
    if (!recipe) return kExitUsage;
    switch (options.Command) {
    case TCommand::Plan: return RunPlan(*recipe, options, streams, control);
    case TCommand::Check: return RunCheck(*recipe, streams, control);
    case TCommand::Remove: return RunRemove(*recipe, options, streams, control);
    case TCommand::Lint: break;
    }
    return kExitUsage;
}

}  // namespace purgex
