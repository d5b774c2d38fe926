// The shortcut step: each [SHORTCUT] entry a folder that holds shortcuts (its
// name) and the target's folder (its value). Every shortcut directly in that
// folder whose target lies in the target's folder goes; a shortcut to
// anything else stays, however it is named.
#include <algorithm>

#include "core/FolderPlaceholders.h"
#include "core/RemovalRules.h"
#include "core/SectionRules.h"
#include "core/StepTraces.h"

namespace purgex {

using namespace steps;

namespace {

constexpr TRemovalStep kStep = TRemovalStep::Shortcuts;

constexpr wchar_t kShortcutNotAbsoluteReason[] =
    L"the folder or the target's folder is not absolute (a folder placeholder the system cannot expand?): "
    L"nothing is deleted by it";
constexpr wchar_t kShortcutLinkReason[] =
    L"the shortcut is itself a link (a symbolic link or a junction): it is never followed or read";

// The placeholder folder that the target's folder is, or holds: every
// shortcut to a program of the machine would go with it.
std::optional<std::wstring> SharedTargetFolder(TStepContext& context, const std::wstring& target) {
    if (SplitTreePattern(target).Parent.empty())
        return std::wstring(L"the target's folder is a drive's root: every shortcut to it would go");
    for (const TFolderPlaceholder& placeholder : kFolderPlaceholders) {
        const std::wstring folder = context.System.ExpandFolderPlaceholders(std::wstring(placeholder.Text));
        if (IsAbsolutePath(folder) && IsPathInside(folder, target))
            return L"the target's folder is or holds " + std::wstring(placeholder.Text) + L" (" + folder +
                   L"): every shortcut to it would go";
    }
    return std::nullopt;
}

}  // namespace

void RemoveShortcuts(TStepContext& context) {
    WalkSection(context, StepInfo(kStep).Sections[0], [&](const std::wstring& name, const std::wstring& value) {
        if (!InScope(context, UsesPerUserPlaceholder(name) || UsesPerUserPlaceholder(value))) return true;
        if (RefusedForItsFolder(context, kStep, TTraceKind::Shortcut, name)) return true;
        if (RefusedForItsFolder(context, kStep, TTraceKind::Shortcut, value)) return true;
        const std::wstring folder = context.System.ExpandFolderPlaceholders(name);
        const std::wstring target = context.System.ExpandFolderPlaceholders(value);
        TTrace entry = NewTrace(kStep, TTraceKind::Shortcut, folder, {});
        entry.Targets = {target};
        if (!IsAbsolutePath(folder) || !IsAbsolutePath(target)) {
            Report(context, entry, TOutcome::Refused(kShortcutNotAbsoluteReason));
            return true;
        }
        if (std::optional<std::wstring> why = SharedTargetFolder(context, target)) {
            Report(context, entry, TOutcome::Refused(*why));
            return true;
        }
        const TFolderItems listing = context.System.ListFolderItems(folder);
        if (listing.Refusal) {
            Report(context, entry, TOutcome::Refused(*listing.Refusal));
            return true;
        }
        if (listing.Failure) {
            Report(context, entry, TOutcome::Failed(*listing.Failure));
            return true;
        }
        bool found = false;
        for (const TFolderItem& item : listing.Items) {
            if (context.Host.Stopping()) break;
            // Only shortcuts directly in the folder: its folders are not entered.
            if (item.IsFolder() || !IsShortcutName(item.Name)) continue;
            if (item.Name.find_first_of(L"\\/") != std::wstring::npos) continue;
            const std::wstring path = folder.ends_with(L'\\') ? folder + item.Name : folder + L"\\" + item.Name;
            TTrace trace = NewTrace(kStep, TTraceKind::Shortcut, path, {});
            if (item.IsLink()) {
                Report(context, trace, TOutcome::Refused(kShortcutLinkReason));
                found = true;
                continue;
            }
            // One that cannot be read is nobody's known shortcut: it stays, and
            // only one that this program may not read is a failure, since it
            // may be the target's.
            const TShortcutTarget read = context.System.ReadShortcutTarget(path);
            if (read.Failure && read.Denied) {
                Report(context, trace, TOutcome::Failed(*read.Failure, kAccessDeniedError));
                found = true;
                continue;
            }
            if (read.Failure || std::none_of(read.Targets.begin(), read.Targets.end(),
                                             [&](const std::wstring& started) { return IsPathInside(started, target); }))
                continue;
            found = true;
            trace.Targets = read.Targets;
            if (context.Preview())
                ReportState(context, trace, true);
            else
                Report(context, trace, RemoveOwnItemKept(context, path, TTraceKind::File));
        }
        if (!found) ReportState(context, entry, false);
        return true;
    });
}

}  // namespace purgex
