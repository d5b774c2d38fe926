#include "cli/CliCommands.h"

#include "cli/CommandLine.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "cli/Backup.h"
#include "cli/ConsoleHost.h"
#include "common/Encoding.h"
#include "common/FileOps.h"
#include "common/FolderSecurity.h"
#include "common/PendingRenames.h"
#include "core/LintReport.h"
#include "core/PurgexError.h"
#include "common/RecipeIni.h"
#include "common/SystemFunctions.h"
#include "cli/RecipeSource.h"
#include "cli/Sha256.h"
#include "core/TextRules.h"
#include "cli/TraceReport.h"
#include "common/UserProfiles.h"
#include "common/WindowsSystem.h"

#ifndef PURGEX_VERSION
#error "PURGEX_VERSION must be the project's version"
#endif

namespace purgex {

namespace {

// How long an ended process is waited for before the steps after it look at its
// files: a program still running holds them.
constexpr DWORD kProcessEndWaitMs = 5000;

struct TOpenRecipe {
    TRecipeIni Ini;
    TRecipeInfo Info;
};

// The messages carry names from the machine and the recipe: escaped as the
// report's lines are.
void Complain(const TCliStreams& streams, std::wstring_view message) {
    streams.Err.WriteLine(EscapeForTextOutput(std::wstring(L"PurgexCli: ") + std::wstring(message)));
}

// What the command line asks for, or the exit code when it asks for no run.
std::optional<int> ReadCommandLine(const std::vector<std::string>& arguments, const TCliStreams& streams,
                                   TCliOptions& options) {
    const TParsedCommandLine parsed = ParseCommandLine(arguments, PURGEX_VERSION);
    switch (parsed.Kind) {
    case TParsedCommandLine::Help: streams.Out.Write(WideText(parsed.Text)); return kExitClean;
    case TParsedCommandLine::Version: streams.Out.WriteLine(WideText(parsed.Text)); return kExitClean;
    case TParsedCommandLine::Unusable:
        Complain(streams, WideText(parsed.Text));
        streams.Err.WriteLine(L"Run \"PurgexCli --help\" for the commands and their options.");
        return kExitUsage;
    case TParsedCommandLine::Run: break;
    }
    options = parsed.Options;
    return std::nullopt;
}

UINT CodePageOf(TTextEncoding encoding) {
    switch (encoding) {
    case TTextEncoding::Oem: return GetOEMCP();
    case TTextEncoding::Ansi: return GetACP();
    case TTextEncoding::Utf8: break;
    }
    return CP_UTF8;
}

// What heads each run's part of an appended log: when (UTC), where, what was
// run and by which version. The command line is escaped as the report's names
// are, so that it stays one line.
std::wstring ComputerName() {
    wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD length = static_cast<DWORD>(std::size(computer));
    return GetComputerNameW(computer, &length) ? std::wstring(computer, length) : L"?";
}

std::wstring LogHeading() {
    SYSTEMTIME now;
    GetSystemTime(&now);
    auto two = [](WORD value) { return (value < 10 ? L"0" : L"") + DecimalText(value); };
    const std::wstring computerName = ComputerName();
    const std::wstring commandLine = EscapeForTextOutput(GetCommandLineW());
    return L"=== " + DecimalText(now.wYear) + L"-" + two(now.wMonth) + L"-" + two(now.wDay) + L" " + two(now.wHour) +
           L":" + two(now.wMinute) + L":" + two(now.wSecond) + L" UTC, computer " + computerName + L", PurgexCli " +
           WideText(PURGEX_VERSION) + L": " + commandLine;
}

std::string NowUtcText() {
    SYSTEMTIME now;
    GetSystemTime(&now);
    return UtcTimeText(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
}

// The head of a JSON document, made as the document is: it ends now.
TReportStamp Stamp(std::string_view command, const std::string& startedAt) {
    return {std::string(command), PURGEX_VERSION, ComputerName(), startedAt, NowUtcText()};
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

// Opens the recipe in this program's own memory. A working copy on disk would
// need a name in a folder that users may write (the temporary folder of a run
// as SYSTEM is C:\Windows\Temp), where any user could take the name first and
// so keep the target from ever being removed, or watch what is read.
TOpenRecipe OpenRecipeFor(const TCliOptions& options, const std::string& bytes) {
    TOpenRecipe recipe{OpenRecipeInMemory(bytes, WideText(options.RecipeFile)), {}};
    recipe.Info.File = WideText(options.RecipeFile);
    TEntryList info;
    recipe.Ini.ReadSectionValues(L"APPTYPE", info);
    recipe.Info.Title = info.Values(L"title");
    recipe.Info.Category = info.Values(L"category");
    recipe.Info.Sha256 = Sha256Hex(bytes);
    return recipe;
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

std::wstring Heading(std::wstring_view command, const TRecipeInfo& info, bool allUsers) {
    std::wstring line = L"PurgexCli " + std::wstring(command) + L": " + info.Title;
    if (!info.Category.empty()) line += L" (" + info.Category + L")";
    return line + L", " + RecipeSourceText(info) + (allUsers ? L", every user of the machine" : L"");
}

// What one part of a run came to: the machine's traces, everything, or one user's.
struct TPartRun {
    TRunOutcome Outcome;
    std::vector<TTrace> Traces;
};

TPartRun RunPart(const TOpenRecipe& recipe, const TRunControl& control, TRemovalSystem& system, TRunMode mode,
                 TTraceScope scope, const TStepSwitches& switches, TTextReport* report,
                 TTraceBackup* backup = nullptr) {
    TConsoleHost host(recipe.Ini, control, mode, report);
    TStepContext context{host, system, mode, scope, backup};
    TPartRun part;
    part.Outcome.Complete = RunRemovalSteps(context, switches);
    part.Outcome.Failure = host.Failure();
    part.Traces = host.Traces();
    return part;
}

// What a user's failure is told with.
std::wstring UserWhose(const TUserPart& user) { return L"user " + user.Sid + L": "; }

// A user's traces: without a hive, only those in the user's folders.
TTraceScope UserScope(const TUserHive& hive) {
    return hive.HasHive() ? TTraceScope::UserOnly : TTraceScope::UserFoldersOnly;
}

// Each user of the machine in turn, `handle` run with that user's hive open,
// which is closed again (unloaded, when it was loaded for this run) before the
// next user, whatever `handle` did. A user whose hive cannot be had is kept
// with the reason and passed over. Once the run is to stop no further user is
// begun, and the run did not complete.
void ForEveryUser(const TRunControl& control, TTextReport* report, std::vector<TUserPart>& users,
                  TRunOutcome& outcome, TFunctionRef<void(const TUserHive&, TUserPart&)> handle) {
    for (const TUserProfile& profile : ListUserProfiles()) {
        if (control.StopRequested()) {
            outcome.Fail(L"stopped before every user was handled");
            return;
        }
        TUserPart& user = users.emplace_back();
        user.Sid = profile.Sid;
        user.Profile = profile.ProfilePath;
        std::wstring why;
        const std::unique_ptr<TUserHive> hive = TUserHive::Open(profile, why);
        if (!hive) {
            user.Skipped = why.empty() ? std::wstring(L"its hive cannot be opened") : why;
            if (report) report->Line(UserHeading(user));
            continue;
        }
        user.LoggedOn = hive->HasHive() && hive->TemporaryName().empty();
        user.WithoutHive = !hive->HasHive();
        if (report) report->Line(UserHeading(user));
        handle(*hive, user);
    }
}

// Which present files and folders a removal before this look scheduled for the
// next restart, as the system's list of pending deletions says.
void MarkScheduledAtRestart(TPlanResult& result) {
    const std::vector<std::wstring> deleted = ReadPathsDeletedAtRestart();
    if (deleted.empty()) return;
    auto mark = [&](const std::vector<TTrace>& traces) {
        for (const TTrace& trace : traces)
            if (trace.Present && (trace.Kind == TTraceKind::File || trace.Kind == TTraceKind::Folder) &&
                IsDeletedAtRestart(trace.Name, deleted))
                result.ScheduledAtRestart.insert(trace.Name);
    };
    mark(result.Traces);
    for (const TUserPart& user : result.Users) mark(user.Traces);
}

TPlanResult LookAtMachine(const TOpenRecipe& recipe, const TCliOptions& options, const TRunControl& control,
                          TTextReport* report) {
    TPlanResult result;
    result.AllUsers = options.AllUsers;
    if (options.AllUsers && report) report->Line(MachineHeading());
    TWindowsSystem system(SystemOptions(control));
    TPartRun machine = RunPart(recipe, control, system, TRunMode::Preview,
                               options.AllUsers ? TTraceScope::MachineOnly : TTraceScope::Everything, EveryStep(),
                               report);
    result.Outcome = machine.Outcome;
    result.Traces = std::move(machine.Traces);
    if (options.AllUsers)
        ForEveryUser(control, report, result.Users, result.Outcome, [&](const TUserHive& hive, TUserPart& user) {
            TUserSystem userSystem(hive, SystemOptions(control));
            TPartRun part = RunPart(recipe, control, userSystem, TRunMode::Preview, UserScope(hive),
                                    EveryStep(), report);
            result.Outcome.Add(part.Outcome, UserWhose(user));
            user.Traces = std::move(part.Traces);
        });
    MarkScheduledAtRestart(result);
    return result;
}

// Said on the standard error, where the tool that runs the command keeps it apart.
void ComplainOfSkippedUsers(const std::vector<TUserPart>& users, const TCliStreams& streams) {
    for (const TUserPart& user : users)
        if (!user.Skipped.empty())
            Complain(streams, L"user " + user.Sid + L" skipped, so what is theirs was not looked at: " + user.Skipped);
}

int RunPlan(const TOpenRecipe& recipe, const TCliOptions& options, const TCliStreams& streams,
            const TRunControl& control, const std::string& startedAt) {
    TTextReport report;
    if (!options.Json && !options.Quiet) report.AddStream(&streams.Out);
    report.Line(Heading(L"plan", recipe.Info, options.AllUsers));
    const TPlanResult result = LookAtMachine(recipe, options, control, &report);
    const TPlanSummary summary = SummarisePlan(result);
    report.Line(PlanSummaryLine(recipe.Info, summary));
    if (!options.Json && options.Quiet)
        streams.Out.WriteLine(EscapeForTextOutput(PlanSummaryLine(recipe.Info, summary)));
    if (options.Json)
        streams.Out.Write(WideText(PlanJson(Stamp("plan", startedAt), recipe.Info, result, summary, summary.ExitCode)));
    ComplainOfSkippedUsers(result.Users, streams);
    return summary.ExitCode;
}

int RunCheck(const TOpenRecipe& recipe, const TCliOptions& options, const TCliStreams& streams,
             const TRunControl& control, const std::string& startedAt) {
    const TPlanResult result = LookAtMachine(recipe, options, control, nullptr);
    const TPlanSummary summary = SummarisePlan(result);
    // A look cut short proves nothing: the target may be there.
    const int exitCode = !summary.Outcome.Complete || summary.Present || summary.UsersSkipped || summary.Refused
                             ? kExitRemains
                             : kExitClean;
    if (options.Json)
        streams.Out.Write(WideText(PlanJson(Stamp("check", startedAt), recipe.Info, result, summary, exitCode)));
    else
        streams.Out.WriteLine(EscapeForTextOutput(PresentLine(recipe.Info, summary.Present, summary.Scheduled)));
    if (!summary.Outcome.Complete) {
        Complain(streams, L"the look did not complete: " + summary.Outcome.Failure);
        return exitCode;
    }
    ComplainOfSkippedUsers(result.Users, streams);
    return exitCode;
}

int RunRemove(const TOpenRecipe& recipe, const TCliOptions& options, const TCliStreams& streams,
              const TRunControl& control, const std::string& startedAt) {
    TUniqueFile logFile;
    std::optional<TOutputStream> log;
    if (!options.LogFile.empty()) {
        // Run as SYSTEM, the log is written only where no ordinary user can
        // point it at another file; refused before anything is removed.
        const std::wstring path = WideText(options.LogFile);
        std::wstring why;
        logFile = OpenFileToAppend(path, why);
        if (!logFile) {
            Complain(streams, L"--log \"" + path + L"\": " + why + L"; nothing was removed");
            return kExitUsage;
        }
        log.emplace(logFile.Get());
        log->WriteLine(LogHeading());
    }
    // The backup's folder is made before anything is removed: what cannot be
    // kept is not removed, and without a folder nothing could be.
    std::unique_ptr<TBackupStore> backup;
    if (!options.NoBackup) {
        const bool given = !options.BackupFolder.empty();
        std::wstring folder = WideText(options.BackupFolder), why, setAside;
        backup = given ? TBackupStore::Create(folder, why) : TBackupStore::CreateInDefaultPlace(folder, why, setAside);
        if (!setAside.empty())
            Complain(streams, L"the backups' folder was not the administrators' alone: set aside as " + setAside +
                                  L", and made afresh");
        if (!backup) {
            Complain(streams, (given ? L"--backup \"" : L"the backup folder \"") + folder + L"\": " + why +
                                  L"; nothing was removed");
            return given ? kExitUsage : kExitRemains;
        }
    }
    TTextReport report;
    if (!options.Json && !options.Quiet) report.AddStream(&streams.Out);
    if (log) report.AddStream(&*log);
    report.Line(Heading(L"remove", recipe.Info, options.AllUsers));

    TWindowsSystemOptions removing = SystemOptions(control);
    removing.InUseFiles = TInUseFiles::ScheduleAtRestart;
    removing.ProcessEndWaitMs = kProcessEndWaitMs;
    TStepSwitches switches = kStartButtonSwitches;
    switches[static_cast<size_t>(TRemovalStep::Services)] = options.Services;
    const TTraceScope machineScope = options.AllUsers ? TTraceScope::MachineOnly : TTraceScope::Everything;

    TRemovalResult result;
    result.AllUsers = options.AllUsers;
    if (options.AllUsers) report.Line(MachineHeading());
    TWindowsSystem system(removing);
    const std::unique_ptr<TTraceBackup> machineBackup =
        backup ? NewPartBackup(*backup, HKEY_CURRENT_USER, CurrentAccountSid(), false) : nullptr;
    TPartRun machine =
        RunPart(recipe, control, system, TRunMode::Remove, machineScope, switches, &report, machineBackup.get());
    result.Outcome = machine.Outcome;
    result.Traces = std::move(machine.Traces);
    result.Scheduled = system.ScheduledFiles();
    result.Checked = true;
    if (options.AllUsers && result.Outcome.Complete)
        ForEveryUser(control, &report, result.Users, result.Outcome, [&](const TUserHive& hive, TUserPart& user) {
            TUserSystem remover(hive, removing);
            const std::unique_ptr<TTraceBackup> userBackup =
                backup ? NewPartBackup(*backup, hive.Root(), user.Sid, true) : nullptr;
            TPartRun part = RunPart(recipe, control, remover, TRunMode::Remove, UserScope(hive), switches, &report,
                                    userBackup.get());
            result.Outcome.Add(part.Outcome, UserWhose(user));
            user.Traces = std::move(part.Traces);
            result.Scheduled.insert(remover.ScheduledFiles().begin(), remover.ScheduledFiles().end());
            // Looked at again while the hive is still loaded: the look
            // sees the hive as the run left it, however and whenever the
            // system writes it back to its file.
            if (!part.Outcome.Complete) return;
            TUserSystem looker(hive, SystemOptions(control));
            TPartRun after = RunPart(recipe, control, looker, TRunMode::Preview, UserScope(hive),
                                     EveryStep(), nullptr);
            if (!after.Outcome.Complete) result.Checked = false;
            user.After = std::move(after.Traces);
        });
    // What remains is what a fresh look finds, every step's traces included:
    // a service left because the service step was off still remains.
    if (result.Outcome.Complete) {
        TWindowsSystem looker(SystemOptions(control));
        TPartRun after =
            RunPart(recipe, control, looker, TRunMode::Preview, machineScope, EveryStep(), nullptr);
        if (!after.Outcome.Complete) result.Checked = false;
        result.After = std::move(after.Traces);
    } else {
        result.Checked = false;
    }
    // A backup that holds nothing is no way back to anything: not kept.
    if (backup && backup->ItemCount() == 0 && options.BackupFolder.empty())
        RemoveDirectoryW(LongPath(backup->Folder()).c_str());
    else if (backup)
        result.Backup = backup->Folder();
    TRemovalSummary summary = SummariseRemoval(result, SamePathNoCase);
    if (!result.Backup.empty()) {
        std::wstring why;
        if (!backup->Finish(RemovalJson(Stamp("remove", startedAt), recipe.Info, result, summary), why)) {
            result.Outcome.Fail(L"the backup's manifest in \"" + result.Backup + L"\" could not be written: " + why +
                                L"; what was removed cannot be restored by this program");
            result.Backup.clear();
            summary = SummariseRemoval(result, SamePathNoCase);
        }
    }
    for (const std::wstring& line : RemovalEndLines(summary)) report.Line(line);
    report.Line(RemovalSummaryLine(recipe.Info, summary));
    if (!options.Json && options.Quiet)
        streams.Out.WriteLine(EscapeForTextOutput(RemovalSummaryLine(recipe.Info, summary)));
    if (options.Json) streams.Out.Write(WideText(RemovalJson(Stamp("remove", startedAt), recipe.Info, result, summary)));
    ComplainOfSkippedUsers(result.Users, streams);
    return summary.ExitCode;
}

// The same report as purgex-lint and the build give; its exit code is 1 when
// an error stands, whatever the warnings.
int RunLintCommand(const std::string& bytes, const TCliOptions& options, const TCliStreams& streams,
                   const std::string& startedAt) {
    const std::string name = options.RecipeFile.empty() ? std::string("built-in recipe") : options.RecipeFile;
    std::vector<TLintFinding> findings = LintRecipe(bytes, DecodeRecipeText);
    AllowLintFindings(findings, options.Allow);
    const int exitCode = LintExitCode(findings);
    if (!options.Json) {
        streams.Out.Write(WideText(FormatLintText(name, findings)));
        return exitCode;
    }
    // The checks judge any bytes; the title is read only from what is recipe text.
    TRecipeInfo info;
    if (!RecipeBytesProblem(bytes)) info = OpenRecipeFor(options, bytes).Info;
    info.File = WideText(options.RecipeFile);
    info.Sha256 = Sha256Hex(bytes);
    streams.Out.Write(WideText(LintJson(Stamp("lint", startedAt), info, name, findings, exitCode)));
    return exitCode;
}

// A recipe file runs only once the recipe checks pass, as the build lets the
// built-in recipe in only then: a recipe handed over can hold what `lint`
// rejects, a mask that empties a shared folder or a key that other programs
// keep. Every finding goes to the standard error; an error refuses the run
// unless --allow accepts its rule. False when the run is refused.
bool RecipeFilePassesChecks(const std::string& bytes, const TCliOptions& options, const TCliStreams& streams) {
    std::vector<TLintFinding> findings = LintRecipe(bytes, DecodeRecipeText);
    AllowLintFindings(findings, options.Allow);
    size_t errors = 0;
    for (const TLintFinding& finding : findings) {
        if (finding.Severity == TLintSeverity::Error && !finding.Allowed) ++errors;
        std::wstring line = WideText(FormatLintText(options.RecipeFile, {finding}));
        if (line.ends_with(L'\n')) line.pop_back();
        streams.Err.WriteLine(EscapeForTextOutput(line));
    }
    if (!errors) return true;
    Complain(streams, L"--recipe \"" + WideText(options.RecipeFile) + L"\": the recipe checks find " +
                          DecimalText(errors) + (errors == 1 ? L" error" : L" errors") +
                          L", so nothing was run; --allow ID[,ID...] accepts the errors of a rule knowingly");
    return false;
}

// The accounts that a management tool runs a program as, which are no user.
std::wstring AccountName(std::wstring_view sid) {
    constexpr std::pair<std::wstring_view, std::wstring_view> known[] = {
        {L"S-1-5-18", L"SYSTEM"}, {L"S-1-5-19", L"LOCAL SERVICE"}, {L"S-1-5-20", L"NETWORK SERVICE"}};
    for (auto [knownSid, name] : known)
        if (sid == knownSid) return std::wstring(name) + L" (" + std::wstring(sid) + L")";
    return L"the account " + std::wstring(sid);
}

}  // namespace

std::optional<std::wstring> CurrentUserWarning(std::wstring_view accountSid, bool allUsers) {
    if (allUsers || IsUserSid(accountSid)) return std::nullopt;
    const std::wstring who =
        accountSid.empty() ? std::wstring(L"an account that cannot be told") : AccountName(accountSid);
    return L"this runs as " + who + L", not as a user: HKEY_CURRENT_USER and the user folders (%APPDATA%, " +
           L"%LOCAL_APPDATA%, %DESKTOP%, ...) are that account's own, and the per-user traces of the machine's " +
           L"real users are not looked at; --all-users handles every user profile of the machine";
}

int RunPurgexCli(const std::vector<std::string>& arguments, const TCliStreams& streams, TRunControl& control) {
    const std::string startedAt = NowUtcText();
    TCliOptions options;
    if (std::optional<int> exitCode = ReadCommandLine(arguments, streams, options)) return *exitCode;
    // Both streams: a tool that reads them decodes them alike.
    streams.Out.SetCodePage(CodePageOf(options.Encoding));
    streams.Err.SetCodePage(CodePageOf(options.Encoding));
    std::optional<std::string> bytes = RecipeBytes(options, streams);
    if (!bytes) return kExitUsage;
    if (options.Command == TCommand::Lint) return RunLintCommand(*bytes, options, streams, startedAt);
    if (!options.RecipeFile.empty() && !RecipeFilePassesChecks(*bytes, options, streams)) return kExitUsage;
    const TOpenRecipe recipe = OpenRecipeFor(options, *bytes);
    // A backup names the recipe it was made by; the program's own heads the
    // documents that have no backup to name theirs.
    if (options.Command == TCommand::Restore)
        return RunRestoreCommand(WideText(options.RestoreFolder), options.Json, streams.Out, streams.Err, startedAt,
                                 Stamp, recipe.Info);
    if (options.Command == TCommand::Backups)
        return RunBackupsCommand(options.PurgeOlderThanDays, options.Json, streams.Out, streams.Err, startedAt, Stamp,
                                 recipe.Info);
    if (std::optional<std::wstring> warning = CurrentUserWarning(CurrentAccountSid(), options.AllUsers))
        Complain(streams, *warning);
    switch (options.Command) {
    case TCommand::Plan: return RunPlan(recipe, options, streams, control, startedAt);
    case TCommand::Check: return RunCheck(recipe, options, streams, control, startedAt);
    case TCommand::Remove: return RunRemove(recipe, options, streams, control, startedAt);
    case TCommand::Lint:
    case TCommand::Restore:
    case TCommand::Backups: break;
    }
    return kExitUsage;
}

}  // namespace purgex
