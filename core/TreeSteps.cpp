// The folder tree step: each [TREE] value a folder, removed with everything
// below it. The walk never follows a link: a link found anywhere inside is
// removed as the link and never entered, and nothing outside the named folder
// is touched. It is bounded in depth and in the number of items, and every item
// that stays is reported.
#include <algorithm>

#include "core/FolderPlaceholders.h"
#include "core/RemovalRules.h"
#include "core/SectionRules.h"
#include "core/StepTraces.h"
#include "core/TextRules.h"

namespace purgex {

using namespace steps;

namespace {

constexpr TRemovalStep kStep = TRemovalStep::Trees;

constexpr wchar_t kTreeNotAbsoluteReason[] =
    L"the path is not absolute (a folder placeholder the system cannot expand?): nothing is deleted by it";
constexpr wchar_t kTreeRootReason[] = L"a drive's root is never removed as a tree";
constexpr wchar_t kTreeWildcardParentReason[] =
    L"only the last folder of a tree's path may hold wildcards: nothing is deleted by it";
constexpr wchar_t kTreeLinkReason[] = L"a link inside the tree: removed as the link, never entered";
constexpr wchar_t kTreeLinkStaysReason[] = L"a link inside the tree, never entered, and not removed as the link: ";
constexpr wchar_t kTreeSeparatorReason[] = L"the listed name holds a path separator";

std::wstring TooDeepReason() {
    return L"more than " + DecimalText(kTreeDepthLimit) + L" folders deep below the tree: not entered";
}
std::wstring TooManyReason() {
    return L"the tree holds more than " + DecimalText(kTreeItemLimit) +
           L" files and folders: the walk stopped there, and what it did not reach stays";
}

bool Gone(const TOutcome& outcome) {
    return outcome.Is(TTraceOutcome::Removed) || outcome.Is(TTraceOutcome::Absent);
}

std::wstring Below(const std::wstring& folder, const std::wstring& name) {
    return folder.ends_with(L'\\') ? folder + name : folder + L"\\" + name;
}

// One tree's walk: what it counted and what stayed.
struct TTreeWalk {
    TStepContext& Context;
    size_t Items = 0;
    std::uint32_t Files = 0;
    std::uint32_t Folders = 0;
    size_t Left = 0;  // items below the tree that stay and are reported
    bool CutShort = false;
};

void ReportItem(TTreeWalk& walk, TTraceKind kind, const std::wstring& path, std::uint32_t attributes,
                const TOutcome& outcome) {
    TTrace trace = NewTrace(kStep, kind, path, {});
    if (kind == TTraceKind::File) trace.Attributes = attributes;
    Report(walk.Context, trace, outcome);
}

// A link below the tree: removed as itself, or in a preview only shown.
void HandleLink(TTreeWalk& walk, const std::wstring& path, const TFolderItem& item) {
    const TTraceKind kind = item.IsFolder() ? TTraceKind::Folder : TTraceKind::File;
    TTrace trace = NewTrace(kStep, kind, path, {});
    trace.Reason = kTreeLinkReason;
    if (walk.Context.Preview()) {
        ReportState(walk.Context, trace, true);
        return;
    }
    // A backup keeps the link as a link, by its name.
    TOutcome outcome = RemoveKept(
        walk.Context,
        [&](TTraceBackup& backup) { return item.IsFolder() ? backup.KeepFolder(path) : backup.KeepFile(path); },
        [&] {
            return item.IsFolder() ? walk.Context.System.RemoveFolderLink(path) : walk.Context.System.RemoveFile(path);
        });
    if (Gone(outcome)) {
        outcome.Reason = kTreeLinkReason;
    } else {
        ++walk.Left;
        outcome.Reason = std::wstring(kTreeLinkStaysReason) + outcome.Reason;
    }
    Report(walk.Context, trace, outcome);
}

// Walks the folder `folder` (`depth` folders below the tree) and, in a removal,
// removes what it holds and then the folder itself unless it is the tree's own
// (`depth` 0), which its caller removes. True when the folder could be walked
// to its end; in a removal, when nothing in it stayed.
bool WalkTreeFolder(TTreeWalk& walk, const std::wstring& folder, size_t depth) {
    TStepContext& context = walk.Context;
    const TFolderItems listing = context.System.ListFolderItems(folder);
    if (listing.Refusal || listing.Failure) {
        if (depth == 0) return false;  // the tree's own trace says so
        ++walk.Left;
        ReportItem(walk, TTraceKind::Folder, folder, 0,
                   listing.Refusal ? TOutcome::Refused(*listing.Refusal) : TOutcome::Failed(*listing.Failure));
        return false;
    }
    const size_t leftBefore = walk.Left;
    for (const TFolderItem& item : listing.Items) {
        if (context.Host.Stopping()) return false;
        if (++walk.Items > kTreeItemLimit) {
            walk.CutShort = true;
            return false;
        }
        const std::wstring path = Below(folder, item.Name);
        // A name holding a separator would name an item of another folder.
        if (item.Name.find_first_of(L"\\/") != std::wstring::npos) {
            ++walk.Left;
            ReportItem(walk, item.IsFolder() ? TTraceKind::Folder : TTraceKind::File, path, item.Attributes,
                       TOutcome::Refused(kTreeSeparatorReason));
            continue;
        }
        if (item.IsLink()) {
            HandleLink(walk, path, item);
            continue;
        }
        if (item.IsFolder()) {
            ++walk.Folders;
            if (depth + 1 > kTreeDepthLimit) {
                ++walk.Left;
                ReportItem(walk, TTraceKind::Folder, path, 0, TOutcome::Failed(TooDeepReason()));
                continue;
            }
            WalkTreeFolder(walk, path, depth + 1);
            if (walk.CutShort) return false;
            continue;
        }
        ++walk.Files;
        if (context.Preview()) continue;
        const TOutcome outcome = RemoveOwnItemKept(context, path, TTraceKind::File);
        if (Gone(outcome)) continue;
        ++walk.Left;
        ReportItem(walk, TTraceKind::File, path, item.Attributes, outcome);
    }
    if (context.Preview()) return true;
    if (depth == 0) return walk.Left == leftBefore;
    const bool emptied = walk.Left == leftBefore;
    const TOutcome outcome = RemoveOwnItemKept(context, folder, TTraceKind::Folder);
    if (Gone(outcome)) return true;
    // A folder that stays because of what it still holds needs no trace of its
    // own, unless the restart takes it after them.
    if (emptied || outcome.Is(TTraceOutcome::Scheduled)) {
        ++walk.Left;
        ReportItem(walk, TTraceKind::Folder, folder, 0, outcome);
    }
    return false;
}

// The placeholder folder that `tree` is, or holds: such a tree is refused
// whatever a recipe's checks said of it.
std::optional<std::wstring> SharedFolderWithin(TStepContext& context, const std::wstring& tree) {
    for (const TFolderPlaceholder& placeholder : kFolderPlaceholders) {
        const std::wstring folder = context.System.ExpandFolderPlaceholders(std::wstring(placeholder.Text));
        if (IsAbsolutePath(folder) && IsPathInside(folder, tree))
            return L"the tree is or holds " + std::wstring(placeholder.Text) + L" (" + folder +
                   L"): it is never removed as a tree";
    }
    return std::nullopt;
}

// One folder of the tree's value, a match of its pattern or the folder named.
void HandleTree(TStepContext& context, const std::wstring& tree) {
    TTrace trace = NewTrace(kStep, TTraceKind::Tree, tree, {});
    if (std::optional<std::wstring> why = SharedFolderWithin(context, tree)) {
        Report(context, trace, TOutcome::Refused(*why));
        return;
    }
    const TFolderItems root = context.System.ListFolderItems(tree);
    if (root.Refusal) {
        Report(context, trace, TOutcome::Refused(*root.Refusal));
        return;
    }
    if (root.Failure) {
        Report(context, trace, TOutcome::Failed(*root.Failure));
        return;
    }
    if (!root.Exists) {
        ReportState(context, trace, false);
        return;
    }
    TTreeWalk walk{context};
    const bool walked = WalkTreeFolder(walk, tree, 0);
    if (context.Preview()) {
        trace.FileCount = walk.Files;
        trace.FolderCount = walk.Folders;
        if (walk.CutShort)
            Report(context, trace, TOutcome::Failed(TooManyReason()));
        else
            ReportState(context, trace, true);
        return;
    }
    if (walk.CutShort) {
        Report(context, trace, TOutcome::Failed(TooManyReason()));
        return;
    }
    const TOutcome outcome = RemoveOwnItemKept(context, tree, TTraceKind::Folder);
    if (Gone(outcome) || outcome.Is(TTraceOutcome::Scheduled) || walked) {
        Report(context, trace, outcome);
        return;
    }
    Report(context, trace,
           TOutcome::Failed(DecimalText(walk.Left) + PluralWord(walk.Left, L" item", L" items").data() +
                            L" below it could not be removed, so the folder stays: " + outcome.Reason));
}

}  // namespace

void RemoveTrees(TStepContext& context) {
    WalkSection(context, StepInfo(kStep).Sections[0], [&](const std::wstring&, const std::wstring& value) {
        if (!InScope(context, UsesPerUserPlaceholder(value))) return true;
        if (RefusedForItsFolder(context, kStep, TTraceKind::Tree, value)) return true;
        const std::wstring path = context.System.ExpandFolderPlaceholders(value);
        const TTrace trace = NewTrace(kStep, TTraceKind::Tree, path, {});
        if (!IsAbsolutePath(path)) {
            Report(context, trace, TOutcome::Refused(kTreeNotAbsoluteReason));
            return true;
        }
        const TTreePattern pattern = SplitTreePattern(path);
        if (pattern.Parent.empty() || pattern.Leaf.empty() || !IsAbsolutePath(pattern.Parent)) {
            Report(context, trace, TOutcome::Refused(kTreeRootReason));
            return true;
        }
        if (HoldsWildcards(pattern.Parent)) {
            Report(context, trace, TOutcome::Refused(kTreeWildcardParentReason));
            return true;
        }
        if (!HoldsWildcards(pattern.Leaf)) {
            HandleTree(context, Below(pattern.Parent, pattern.Leaf));
            return true;
        }
        // The pattern is matched against the folders of the parent alone.
        const TFolderItems parent = context.System.ListFolderItems(pattern.Parent);
        if (parent.Refusal) {
            Report(context, trace, TOutcome::Refused(*parent.Refusal));
            return true;
        }
        if (parent.Failure) {
            Report(context, trace, TOutcome::Failed(*parent.Failure));
            return true;
        }
        bool matched = false;
        for (const TFolderItem& item : parent.Items) {
            if (!item.IsFolder() || !MatchesWildcards(item.Name, pattern.Leaf)) continue;
            if (item.Name.find_first_of(L"\\/") != std::wstring::npos) continue;
            matched = true;
            const std::wstring folder = Below(pattern.Parent, item.Name);
            // A link that the pattern matches is no tree of the target's: only
            // the link goes.
            if (item.IsLink()) {
                TTreeWalk walk{context};
                HandleLink(walk, folder, item);
            } else {
                HandleTree(context, folder);
            }
            if (context.Host.Stopping()) break;
        }
        if (!matched) ReportState(context, trace, false);
        return true;
    });
}

}  // namespace purgex
