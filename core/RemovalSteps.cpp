// The removal steps but the trees, tasks and shortcuts, which have files of
// their own (TreeSteps.cpp, TaskSteps.cpp, ShortcutSteps.cpp). Each walks the
// sections of its row of the step table, hands each entry to the system's
// operations and reports every trace it handles. In a preview the same walks
// only ask the system what is there.
#include <algorithm>
#include <exception>
#include <functional>
#include <set>

#include "core/FolderPlaceholders.h"
#include "core/StepTraces.h"
#include "core/RemovalRun.h"
#include "core/TextRules.h"

namespace purgex {

// What every step does with its traces, shared with the steps of StepTraces.h.
namespace steps {

constexpr TRootKey kUserAndMachine[] = {TRootKey::CurrentUser, TRootKey::LocalMachine};

bool InScope(const TStepContext& context, bool perUser) {
    switch (context.Scope) {
    case TTraceScope::Everything: return true;
    case TTraceScope::MachineOnly: return !perUser;
    case TTraceScope::UserOnly:
    case TTraceScope::UserFoldersOnly: return perUser;
    }
    return true;
}

// A user without a hive has no registry of their own to hold traces.
bool InScope(const TStepContext& context, TRootKey root) {
    if (context.Scope == TTraceScope::UserFoldersOnly) return false;
    return InScope(context, root == TRootKey::CurrentUser);
}

TTrace NewTrace(TRemovalStep step, TTraceKind kind, std::wstring name, std::wstring value = {}) {
    TTrace trace;
    trace.Step = step;
    trace.Kind = kind;
    trace.Name = std::move(name);
    trace.Value = std::move(value);
    return trace;
}

// A handled trace: it was there unless the system found nothing.
void Report(TStepContext& context, TTrace trace, const TOutcome& outcome) {
    trace.Outcome = outcome.Outcome;
    trace.Reason = outcome.Reason;
    trace.Present = !outcome.Is(TTraceOutcome::Absent);
    context.Host.ReportTrace(trace);
}

// A trace looked at: in a preview, or one that a removal finds is not there.
void ReportState(TStepContext& context, TTrace trace, bool present) {
    trace.Present = present;
    if (!present && !context.Preview()) trace.Outcome = TTraceOutcome::Absent;
    context.Host.ReportTrace(trace);
}

std::optional<std::uint32_t> ViewBits(TRegistryView view) {
    switch (view) {
    case TRegistryView::Bits32: return 32;
    case TRegistryView::Bits64: return 64;
    case TRegistryView::Default: break;
    }
    return std::nullopt;
}

// One registry trace in every view its root key has: the machine's keys in the
// 32-bit and the 64-bit view where there are two, the user's in the one. A trace
// found in one view only is one trace with that view; one found nowhere is one
// absent trace. A key that two views share is one trace: the look knows it by
// the registry's own name of the key, and after a removal through one view the
// "absent" of the other is not a trace of its own.
void HandleRegistryTrace(TStepContext& context, TRootKey root, const TTrace& base, bool withTree,
                         TFunctionRef<TKeyInfo(TRegistryView)> lookUp,
                         TFunctionRef<TOutcome(TRegistryView)> remove) {
    const std::vector<TRegistryView> views = root == TRootKey::LocalMachine
                                                 ? context.System.MachineViews()
                                                 : std::vector<TRegistryView>{TRegistryView::Default};
    auto inView = [&](TRegistryView view) {
        TTrace trace = base;
        if (views.size() > 1) trace.View = ViewBits(view);
        return trace;
    };
    bool reported = false;
    if (context.Preview()) {
        std::vector<std::wstring> seen;
        for (TRegistryView view : views) {
            const TKeyInfo key = lookUp(view);
            if (!key.Identity.empty()) {
                if (std::find(seen.begin(), seen.end(), key.Identity) != seen.end()) continue;
                seen.push_back(key.Identity);
            }
            if (!key.Exists && !key.Failure) continue;
            TTrace trace = inView(view);
            if (withTree) {
                trace.SubkeyCount = key.SubkeyCount;
                trace.ValueCount = key.ValueCount;
            }
            if (key.Failure) {
                // Not readable is not absent: what cannot be looked at may be there.
                trace.Outcome = TTraceOutcome::Failed;
                trace.Reason = *key.Failure;
            }
            ReportState(context, trace, true);
            reported = true;
        }
    } else {
        std::vector<std::pair<TRegistryView, TOutcome>> outcomes;
        for (TRegistryView view : views) outcomes.emplace_back(view, remove(view));
        for (const auto& [view, outcome] : outcomes) {
            if (outcome.Is(TTraceOutcome::Absent)) continue;
            Report(context, inView(view), outcome);
            reported = true;
        }
    }
    if (reported) return;
    TTrace absent = base;
    if (withTree && context.Preview()) absent.SubkeyCount = absent.ValueCount = 0;
    ReportState(context, absent, false);
}

std::wstring RegistryPathName(TStepContext& context, TRootKey root, std::wstring_view keyPath) {
    return KeyTraceName(context.System.RootName(root), keyPath, L"");
}

constexpr wchar_t kNotAbsoluteReason[] =
    L"the path is not absolute (a folder placeholder the system cannot expand?): nothing is deleted by it";
constexpr wchar_t kNotAbsoluteComponentReason[] =
    L"the path is not absolute (a folder placeholder the system cannot expand?): no library is looked for by it";
constexpr wchar_t kOtherUsersComponentReason[] =
    L"a library in another user's folder: unregistering it would run that user's code with this program's rights";
constexpr wchar_t kRootedUninstallReason[] =
    L"the name begins with a backslash, so it names a key from the root and not one below the Uninstall key";

// A value whose user's folder may not be used is refused as the recipe writes
// it, before anything is asked at that folder: reported as there, since nobody
// can say it is not.
bool RefusedForItsFolder(TStepContext& context, TRemovalStep step, TTraceKind kind, const std::wstring& value) {
    if (!UsesPerUserPlaceholder(value)) return false;
    std::optional<std::wstring> why = context.System.FolderRefusal(value);
    if (!why) return false;
    Report(context, NewTrace(step, kind, value), TOutcome::Refused(std::move(*why)));
    return true;
}

constexpr int kProcessRounds = 5;
constexpr int kProcessRestartPauseMs = 500;
constexpr wchar_t kProcessStillRunningReason[] =
    L"still running after 5 rounds of ending every matching process (restarted each time?)";

constexpr wchar_t kOwnershipTakenReason[] =
    L"its security kept the Administrators out: they were made its owner and granted the right to delete it";

// Removes a file or folder that the recipe itself names. When its security
// keeps this program out, the Administrators take it over and it is removed
// again; a folder above it is never taken over, only the trace itself.
TOutcome RemoveOwnItem(TStepContext& context, const std::wstring& path, TTraceKind kind) {
    auto remove = [&] {
        return kind == TTraceKind::File ? context.System.RemoveFile(path) : context.System.RemoveFolder(path);
    };
    TOutcome outcome = remove();
    if (!outcome.Is(TTraceOutcome::Failed) || outcome.Error != kAccessDeniedError) return outcome;
    const TOutcome taken = context.System.TakeOwnershipToDelete(path, kind);
    if (!taken.Is(TTraceOutcome::Removed)) {
        outcome.Reason += L"; it could not be taken over: " + taken.Reason;
        return outcome;
    }
    TOutcome again = remove();
    again.Reason = again.Reason.empty() ? std::wstring(kOwnershipTakenReason)
                                        : std::wstring(kOwnershipTakenReason) + L"; then: " + again.Reason;
    return again;
}

// Keeps the trace in the backup first, when one is kept, and removes it only
// once it is kept: what cannot be put back stays where it is.
TOutcome RemoveKept(TStepContext& context, TFunctionRef<TOutcome(TTraceBackup&)> keep,
                    TFunctionRef<TOutcome()> remove) {
    if (!context.Backup || context.Preview()) return remove();
    const TOutcome kept = keep(*context.Backup);
    if (kept.Is(TTraceOutcome::Absent)) return kept;
    if (kept.Is(TTraceOutcome::Failed) || kept.Is(TTraceOutcome::Refused))
        return TOutcome::Failed(kCannotBackUpReason + kept.Reason, kept.Error);
    return remove();
}

TOutcome RemoveOwnItemKept(TStepContext& context, const std::wstring& path, TTraceKind kind) {
    return RemoveKept(
        context,
        [&](TTraceBackup& backup) { return kind == TTraceKind::File ? backup.KeepFile(path) : backup.KeepFolder(path); },
        [&] { return RemoveOwnItem(context, path, kind); });
}

bool KeptFailed(const TOutcome& kept) { return kept.Is(TTraceOutcome::Failed) || kept.Is(TTraceOutcome::Refused); }

// The registration as it was is what the unregistration changes in the
// registration keys: looked at before and after it. A removal whose
// difference could not be kept says so, since it cannot be put back.
TOutcome UnregisterKept(TStepContext& context, const std::wstring& dllPath) {
    const TOutcome begun = context.Backup->BeginComponent(dllPath);
    if (KeptFailed(begun)) return TOutcome::Failed(kCannotBackUpReason + begun.Reason, begun.Error);
    TOutcome outcome;
    try {
        outcome = context.System.UnregisterComServer(dllPath);
    } catch (...) {
        static_cast<void>(context.Backup->EndComponent(dllPath));
        throw;
    }
    const TOutcome ended = context.Backup->EndComponent(dllPath);
    if (KeptFailed(ended))
        return TOutcome::Failed(std::wstring(kCannotBackUpReason) + ended.Reason +
                                (outcome.Is(TTraceOutcome::Removed) ? L" (its registration was taken away)" : L""));
    return outcome;
}

}  // namespace steps

using namespace steps;

void KillProcesses(TStepContext& context) {
    constexpr TRemovalStep step = TRemovalStep::Processes;
    if (!InScope(context, false)) return;
    // A picture of the running processes serves until something is ended: an
    // entry that matches nothing needs no fresh one.
    std::optional<std::vector<TProcessEntry>> processes;
    auto look = [&]() -> std::vector<TProcessEntry>& {
        if (!processes) processes = context.System.ListProcesses();
        return *processes;
    };
    // A process that refused to end is reported once and not asked again, by
    // this entry or a later one.
    std::set<std::uint32_t> givenUp;
    // In a preview, a process already shown for an earlier entry is not shown again.
    std::set<std::uint32_t> shown;
    // The value is a part of an executable's name, matched as written: no folder
    // placeholder is expanded in it.
    WalkSection(context, StepInfo(step).Sections[0], [&](const std::wstring&, const std::wstring& value) {
        auto matching = [&] {
            std::vector<TProcessEntry> found;
            for (const TProcessEntry& process : look())
                if (ContainsAsciiNoCase(process.ExeName, value) && !givenUp.count(process.Id) &&
                    !shown.count(process.Id))
                    found.push_back(process);
            return found;
        };
        auto processTrace = [&](const TProcessEntry& process) {
            TTrace trace = NewTrace(step, TTraceKind::Process, process.ExeName);
            trace.ProcessId = process.Id;
            return trace;
        };
        bool reported = false;
        if (context.Preview()) {
            for (const TProcessEntry& process : matching()) {
                ReportState(context, processTrace(process), true);
                shown.insert(process.Id);
                reported = true;
            }
        } else {
            // Every copy is ended, and the picture taken again: a copy that a
            // partner starts anew when it ends, or one started meanwhile, is
            // ended in the next round, up to a bound, so that a pair that
            // restarts each other cannot hold the run for ever.
            std::vector<TProcessEntry> found = matching();
            for (int round = 0; !found.empty() && round < kProcessRounds; ++round) {
                bool ended = false;
                for (const TProcessEntry& process : found) {
                    const TOutcome outcome = context.System.EndProcess(process);
                    // Gone by itself before it could be ended: nothing to report.
                    if (outcome.Is(TTraceOutcome::Absent)) continue;
                    if (outcome.Is(TTraceOutcome::Removed))
                        ended = true;
                    else
                        givenUp.insert(process.Id);
                    Report(context, processTrace(process), outcome);
                    reported = true;
                }
                // Nothing was ended, so nothing can have been started again for it.
                if (!ended) {
                    found.clear();
                    break;
                }
                // A watchdog needs a moment to start its program again; without
                // it the next look would come first and find nothing.
                if (!context.System.Pause(kProcessRestartPauseMs)) return false;
                processes.reset();
                found = matching();
            }
            for (const TProcessEntry& process : found) {
                givenUp.insert(process.Id);
                Report(context, processTrace(process), TOutcome::Failed(kProcessStillRunningReason));
                reported = true;
            }
        }
        if (!reported) ReportState(context, NewTrace(step, TTraceKind::Process, value), false);
        return true;
    });
}

void RemoveServices(TStepContext& context) {
    constexpr TRemovalStep step = TRemovalStep::Services;
    WalkSection(context, StepInfo(step).Sections[0], [&](const std::wstring&, const std::wstring& value) {
        if (!InScope(context, false)) return true;
        const std::wstring serviceName = context.System.ExpandFolderPlaceholders(value);
        const TTrace trace = NewTrace(step, TTraceKind::Service, serviceName);
        const bool existed = context.System.ServiceExists(serviceName);
        if (context.Preview()) {
            ReportState(context, trace, existed);
            return true;
        }
        if (existed && context.Backup) {
            const TOutcome kept = context.Backup->KeepService(serviceName);
            if (KeptFailed(kept)) {
                Report(context, trace, TOutcome::Failed(kCannotBackUpReason + kept.Reason));
                return true;
            }
        }
        if (!context.System.StopService(serviceName)) {
            context.Host.AddStatus(kServiceFailedMessage);
            Report(context, trace, TOutcome::Failed(L"the service control tool could not be started"));
            return false;
        }
        // A pause cut short by the close: the service may still be stopping, and
        // deleting it now would act on one that still runs.
        if (!context.System.Pause(kServicePauseMilliseconds)) {
            Report(context, trace, TOutcome::Failed(L"stopped, not deleted: the run was stopped"));
            return false;
        }
        if (!context.System.DeleteService(serviceName)) {
            context.Host.AddStatus(kServiceFailedMessage);
            Report(context, trace, TOutcome::Failed(L"the service control tool could not be started"));
            return false;
        }
        if (!existed)
            Report(context, trace, TOutcome::Absent());
        else if (context.System.ServiceExists(serviceName))
            Report(context, trace, TOutcome::Failed(L"the service is still installed"));
        else
            Report(context, trace, TOutcome::Removed());
        return true;
    });
}

void RemoveBHOs(TStepContext& context) {
    constexpr TRemovalStep step = TRemovalStep::BrowserHelperObjects;
    // Each library takes its own registration away, one after the other: the
    // next tool starts only when the one before has ended.
    WalkSection(context, StepInfo(step).Sections[0], [&](const std::wstring&, const std::wstring& value) {
        if (!InScope(context, UsesPerUserPlaceholder(value))) return true;
        if (RefusedForItsFolder(context, step, TTraceKind::Component, value)) return true;
        const std::wstring dllPath = context.System.ExpandFolderPlaceholders(value);
        const TTrace trace = NewTrace(step, TTraceKind::Component, dllPath);
        // The tool would look for a bare or relative name through the search
        // path, the current folder first: a library planted there would run
        // with this program's rights.
        if (!IsAbsolutePath(dllPath)) {
            Report(context, trace, TOutcome::Refused(kNotAbsoluteComponentReason));
            return true;
        }
        try {
            switch (context.System.CheckComServer(dllPath)) {
            case TComServerCheck::Missing:
                ReportState(context, trace, false);
                return true;
            case TComServerCheck::NotComServer:
                // Only a library that can register itself is handed to the tool.
                Report(context, trace,
                       TOutcome::Refused(L"not a 32-bit library that registers itself (no DllRegisterServer)"));
                return true;
            case TComServerCheck::ComServer: break;
            }
            // Another user's library is that user's code: unregistering it would
            // run it with this program's rights, which for a run as SYSTEM are
            // the machine's.
            if (context.Scope == TTraceScope::UserOnly || context.Scope == TTraceScope::UserFoldersOnly) {
                Report(context, trace, TOutcome::Refused(kOtherUsersComponentReason));
                return true;
            }
            if (context.Preview())
                ReportState(context, trace, true);
            else if (!context.Backup)
                Report(context, trace, context.System.UnregisterComServer(dllPath));
            else
                Report(context, trace, UnregisterKept(context, dllPath));
        } catch (const std::exception&) {
            context.Host.ReportComServerFailure(dllPath);
            Report(context, trace, TOutcome::Failed(L"the library's registration could not be taken away"));
        }
        return true;
    });
}

void RemoveStartupEntries(TStepContext& context) {
    constexpr TRemovalStep step = TRemovalStep::StartupEntries;
    // The entry's name is the Run value's name; its value only marks the end.
    WalkSection(context, StepInfo(step).Sections[0], [&](const std::wstring& name, const std::wstring&) {
        for (TRootKey root : kUserAndMachine) {
            if (!InScope(context, root)) continue;
            const TTrace trace = NewTrace(step, TTraceKind::RunValue, RegistryPathName(context, root, kRunKeyPath), name);
            HandleRegistryTrace(
                context, root, trace, false,
                [&](TRegistryView view) { return context.System.LookUpValue(root, view, kRunKeyPath, name); },
                [&](TRegistryView view) {
                    return RemoveKept(
                        context,
                        [&](TTraceBackup& backup) {
                            return backup.KeepValue(root, view, kRunKeyPath, name, TTraceKind::RunValue);
                        },
                        [&] { return context.System.DeleteValue(root, view, kRunKeyPath, name); });
                });
        }
        return true;
    });
}

void RemoveUninstallEntries(TStepContext& context) {
    constexpr TRemovalStep step = TRemovalStep::UninstallEntries;
    // The subkey's name as written: program-list names hold no folders.
    WalkSection(context, StepInfo(step).Sections[0], [&](const std::wstring&, const std::wstring& value) {
        for (TRootKey root : kUserAndMachine) {
            if (!InScope(context, root)) continue;
            TTrace trace = NewTrace(step, TTraceKind::UninstallEntry,
                                    KeyTraceName(context.System.RootName(root), kUninstallKeyPath, value));
            // The key path rules would take it from the root key: "\Software"
            // would be the whole of HKEY_CURRENT_USER\Software.
            if (value.front() == L'\\') {
                Report(context, trace, TOutcome::Refused(kRootedUninstallReason));
                continue;
            }
            auto lookUp = [&](TRegistryView view) {
                return context.System.QueryKeyBelow(root, view, kUninstallKeyPath, value);
            };
            auto removeKept = [&](TRegistryView view) {
                return RemoveKept(
                    context,
                    [&](TTraceBackup& backup) {
                        return backup.KeepKeyTree(root, view, kUninstallKeyPath, value, TTraceKind::UninstallEntry);
                    },
                    [&] { return context.System.DeleteKeyBelow(root, view, kUninstallKeyPath, value); });
            };
            auto remove = [&](TRegistryView view) {
                if (root != TRootKey::CurrentUser) return removeKept(view);
                // Whatever goes wrong with the user's entry, the machine's is still removed.
                try {
                    return removeKept(view);
                } catch (const std::exception&) {
                    return TOutcome::Failed(L"unexpected failure");
                }
            };
            HandleRegistryTrace(context, root, trace, true, lookUp, remove);
        }
        return true;
    });
}

void RemoveRegistryKeys(TStepContext& context) {
    constexpr TRemovalStep step = TRemovalStep::RegistryKeys;
    // Each section names keys below its own root key; an empty value ends only
    // the walk of its section.
    const std::pair<std::wstring_view, TRootKey> sections[] = {
        {StepInfo(step).Sections[0], TRootKey::CurrentUser},
        {StepInfo(step).Sections[1], TRootKey::LocalMachine},
    };
    for (auto [section, root] : sections)
        WalkSection(context, section, [&, root = root](const std::wstring& keyPath, const std::wstring& subkey) {
            if (!InScope(context, root)) return true;
            const std::wstring opened = TrimKeyPath(keyPath, subkey);
            const TTrace trace =
                NewTrace(step, TTraceKind::Key, KeyTraceName(context.System.RootName(root), opened, subkey));
            HandleRegistryTrace(
                context, root, trace, true,
                [&](TRegistryView view) { return context.System.QueryKeyBelow(root, view, opened, subkey); },
                [&](TRegistryView view) {
                    return RemoveKept(
                        context,
                        [&](TTraceBackup& backup) {
                            return backup.KeepKeyTree(root, view, opened, subkey, TTraceKind::Key);
                        },
                        [&] { return context.System.DeleteKeyBelow(root, view, opened, subkey); });
                });
            return true;
        });
}

void RemoveFilesAndFolders(TStepContext& context) {
    constexpr TRemovalStep step = TRemovalStep::FilesAndFolders;
    const TStepInfo& info = StepInfo(step);
    // Every file first, so that a folder emptied by the files can go too.
    WalkSection(context, info.Sections[0], [&](const std::wstring&, const std::wstring& value) {
        if (!InScope(context, UsesPerUserPlaceholder(value))) return true;
        if (RefusedForItsFolder(context, step, TTraceKind::File, value)) return true;
        const std::wstring path = context.System.ExpandFolderPlaceholders(value);
        if (!IsAbsolutePath(path)) {
            Report(context, NewTrace(step, TTraceKind::File, path), TOutcome::Refused(kNotAbsoluteReason));
            return true;
        }
        const TFolderAndMask split = SplitFolderAndMask(path);
        const TFileListing listing = context.System.ListFiles(split.Folder, split.Mask);
        if (listing.Refusal) {
            Report(context, NewTrace(step, TTraceKind::File, path), TOutcome::Refused(*listing.Refusal));
            return true;
        }
        // A folder that cannot be read may hold the target: it is not absent,
        // in a preview either. Its security is not the recipe's to change.
        if (listing.Failure) {
            Report(context, NewTrace(step, TTraceKind::File, path), TOutcome::Failed(*listing.Failure));
            return true;
        }
        if (listing.Files.empty()) ReportState(context, NewTrace(step, TTraceKind::File, path), false);
        for (const TFileMatch& file : listing.Files) {
            TTrace trace = NewTrace(step, TTraceKind::File, file.Path);
            trace.Attributes = file.Attributes;
            if (file.Refusal)
                Report(context, trace, TOutcome::Refused(*file.Refusal));
            else if (context.Preview())
                ReportState(context, trace, true);
            else
                Report(context, trace,
                       RemoveKept(
                           context, [&](TTraceBackup& backup) { return backup.KeepFile(file.Path); },
                           [&] { return RemoveOwnItem(context, file.Path, TTraceKind::File); }));
        }
        return true;
    });
    context.Host.AnnounceStep(step, 1);
    WalkSection(context, info.Sections[1], [&](const std::wstring&, const std::wstring& value) {
        if (!InScope(context, UsesPerUserPlaceholder(value))) return true;
        if (RefusedForItsFolder(context, step, TTraceKind::Folder, value)) return true;
        const std::wstring path = context.System.ExpandFolderPlaceholders(value);
        const TTrace trace = NewTrace(step, TTraceKind::Folder, path);
        if (!IsAbsolutePath(path)) {
            Report(context, trace, TOutcome::Refused(kNotAbsoluteReason));
        } else if (context.Preview()) {
            const TFolderPresence folder = context.System.FolderExists(path);
            if (folder.Failure)
                Report(context, trace, TOutcome::Failed(*folder.Failure));
            else
                ReportState(context, trace, folder.Present);
        } else {
            Report(context, trace,
                   RemoveKept(
                       context, [&](TTraceBackup& backup) { return backup.KeepFolder(path); },
                       [&] { return RemoveOwnItem(context, path, TTraceKind::Folder); }));
        }
        return true;
    });
}

void RestoreRegistryValues(TStepContext& context) {
    constexpr TRemovalStep step = TRemovalStep::RegistryRecovery;
    // A key that can be neither opened nor created, and a value that cannot be
    // written, raise: the run ends there.
    WalkSection(context, StepInfo(step).Sections[0], [&](const std::wstring&, const std::wstring& value) {
        const std::optional<TRecoveryEntry> entry = ParseRecoveryEntry(value);
        if (!entry || !InScope(context, entry->Root)) return true;
        TTrace trace = NewTrace(step, TTraceKind::Recovery, RegistryPathName(context, entry->Root, entry->KeyPath),
                                entry->ValueName);
        if (context.Preview()) {
            trace.Data = context.System.ReadRecoveryValue(*entry);
            ReportState(context, trace, trace.Data.has_value());
            return true;
        }
        if (context.Backup) {
            const TOutcome kept = context.Backup->KeepRecoveryValue(*entry);
            if (KeptFailed(kept)) {
                Report(context, trace, TOutcome::Failed(kCannotBackUpReason + kept.Reason));
                return true;
            }
        }
        context.System.RestoreRegistryValue(*entry);
        Report(context, trace, {TTraceOutcome::Restored, {}});
        return true;
    });
}

}  // namespace purgex
