// The folder tree, scheduled task and shortcut steps against a recording
// machine, and the text rules they decide by: what each removes, what it
// leaves, and that nothing outside what the recipe names is touched.
#include <gtest/gtest.h>

#include "RecordingSystem.h"
#include "core/RemovalRun.h"
#include "core/SectionRules.h"

namespace purgex::test {
namespace {

// Runs one removal step at a time on an in-memory machine and checks what it did. A step test
// fills the machine's tables, gives a recipe text to a host, and lets RunStep tie both into the
// context the step works on. The results are read from the traces the host collected, from the
// machine's Calls in their order, and from what its tables still hold. Where a preview and a
// removal share one machine, the preview comes first, since a removal empties the tables. RunStep
// removes unless told otherwise, so a test of a preview has to pass the mode.
void RunStep(TStepFunction step, TRecordingHost& host, TRecordingSystem& system, TRunMode mode = TRunMode::Remove,
             TTraceScope scope = TTraceScope::Everything, TTraceBackup* backup = nullptr) {
    TStepContext context{host, system, mode, scope, backup};
    step(context);
}

// The calls that change the machine.
Lines Removals(const TRecordingSystem& system) {
    // Calls are picked by how their text begins and stay in order. "keep" and "read shortcut"
    // calls drop out, while "take over" counts as a change even if no removal follows it. A new
    // changing call of the recording machine needs its prefix here, or the tests that expect an
    // empty list would not see it.
    Lines calls;
    for (const std::wstring& call : system.Calls)
        if (call.starts_with(L"remove ") || call.starts_with(L"delete ") || call.starts_with(L"take over "))
            calls.push_back(call);
    return calls;
}

TEST(SectionRules, WildcardsPathsAndTaskPaths) {
    // The name holds no b, so the last pattern of the table must fail. A matcher that tried each
    // way to place the five a's among 200 would go through over two billion of them, and the test
    // would seem to hang.
    const std::wstring manyA(200, L'a');
    // The pattern has to cover the whole name: "xSE-a" fails at its first character, "long.tmpx"
    // at its last. A question mark takes exactly one character, so "SearchEye?" does not match the
    // bare name. "abcabd" needs the star to try again: the first "ab" is followed by c, the second
    // by d.
    const std::tuple<std::wstring_view, std::wstring_view, bool> wildcards[] = {
        {L"SearchEye SE", L"SearchEye*", true},   {L"searcheye se", L"SEARCHEYE ?E", true},
        {L"SearchEye", L"SearchEye?", false},     {L"SE-a1b2", L"SE-*", true},
        {L"xSE-a", L"SE-*", false},               {L"abcabd", L"*abd", true},
        {L"aXbXc", L"a*b*c", true},               {L"aXbXd", L"a*b*c", false},
        {L"", L"*", true},                        {L"long.tmpx", L"*.tmp", false},
        {L"검색 SE", L"검색*", true},               {L"\u00C9x", L"\u00E9x", false},  // a to z only
        {manyA, L"*a*a*a*a*a*b", false},
    };
    for (const auto& [name, pattern, expected] : wildcards)
        EXPECT_EQ(MatchesWildcards(name, pattern), expected) << testing::PrintToString(std::wstring(name)) << " "
                                                             << testing::PrintToString(std::wstring(pattern));

    // A shared beginning is not enough, the match must end where a folder name ends: after
    // "SearchEye SE" comes a 2 in the fourth row, not a separator. The folder itself counts as
    // inside, a slash counts as a backslash, and a backslash at the folder's end changes nothing.
    const std::tuple<std::wstring_view, std::wstring_view, bool> inside[] = {
        {L"C:\\PF\\SearchEye SE\\se.exe", L"C:\\PF\\SearchEye SE", true},
        {L"c:\\pf\\searcheye se\\SUB\\x.exe", L"C:\\PF\\SearchEye SE\\", true},
        {L"C:\\PF\\SearchEye SE", L"C:\\PF\\SearchEye SE", true},
        {L"C:\\PF\\SearchEye SE2\\x.exe", L"C:\\PF\\SearchEye SE", false},
        {L"C:\\PF\\SearchEye\\x.exe", L"C:\\PF\\SearchEye SE", false},
        {L"C:/PF/SearchEye SE/x.exe", L"C:\\PF\\SearchEye SE", true},
        {L"C:\\x.exe", L"C:\\", true},
        {L"D:\\PF\\SearchEye SE\\x.exe", L"C:\\PF\\SearchEye SE", false},
        {L"", L"C:\\PF", false},
    };
    for (const auto& [path, folder, expected] : inside)
        EXPECT_EQ(IsPathInside(path, folder), expected) << testing::PrintToString(std::wstring(path));

    // The backslash at the end goes first, then the last one left divides parent from leaf:
    // "C:\PF\SE*\" gives "C:\PF" and "SE*".
    EXPECT_EQ(SplitTreePattern(L"C:\\PF\\SE*\\").Parent, L"C:\\PF");
    EXPECT_EQ(SplitTreePattern(L"C:\\PF\\SE*\\").Leaf, L"SE*");
    // The root keeps its backslash as a parent, because on Windows "C:" alone means the current
    // folder of that drive.
    EXPECT_EQ(SplitTreePattern(L"C:\\SE").Parent, L"C:\\");
    EXPECT_EQ(SplitTreePattern(L"C:\\").Leaf, L"C:");

    // The columns are the text, then Path, Folder and Empty. A missing backslash at the front is
    // added. One or more at the end mark a folder and are cut off, so "\A\B\\" is the folder
    // "\A\B". A text of backslashes alone is both Folder and Empty, which is how the scheduler's
    // root is told from a real folder; an empty text is Empty without being a folder.
    const std::tuple<std::wstring_view, std::wstring_view, bool, bool> tasks[] = {
        {L"\\SearchEye SE Update", L"\\SearchEye SE Update", false, false},
        {L"SearchEye SE Update", L"\\SearchEye SE Update", false, false},
        {L"\\SearchEye SE\\", L"\\SearchEye SE", true, false},
        {L"\\A\\B\\\\", L"\\A\\B", true, false},
        {L"\\", L"", true, true},
        {L"\\\\\\", L"", true, true},
        {L"", L"", false, true},
    };
    for (const auto& [text, path, folder, empty] : tasks) {
        const TTaskPath task = ParseTaskPath(text);
        EXPECT_EQ(task.Path, path) << testing::PrintToString(std::wstring(text));
        EXPECT_EQ(task.Folder, folder) << testing::PrintToString(std::wstring(text));
        EXPECT_EQ(task.Empty, empty) << testing::PrintToString(std::wstring(text));
    }
}

// The target's folder with random names, a link inside it to a neighbour's
// folder, and neighbours beside it.
TRecordingSystem PlantedTree() {
    TRecordingSystem machine;
    // Folders maps a folder's full path to the names of the files in it. Subfolders are not listed
    // there but have keys of their own, so a tree's shape lies in the keys.
    machine.Folders[L"C:\\PF"] = {L"SearchEye SE.txt"};
    machine.Folders[L"C:\\PF\\SE"] = {L"se.exe", L"se.dll"};
    machine.Folders[L"C:\\PF\\SE\\q7x"] = {L"a.dat"};
    machine.Folders[L"C:\\PF\\SE\\q7x\\zz0"] = {L"b.dat", L"c.dat"};
    machine.Folders[L"C:\\PF\\SE\\k2"] = {};
    // The set holds the link's path alone, not where it leads. A step that entered the link would
    // show by a call with a path below "jump".
    machine.LinkedFolders.insert(L"C:\\PF\\SE\\q7x\\jump");  // to C:\Neighbour
    // Begins with the target's own path, so a comparison of beginnings without the separator would
    // take this folder too.
    machine.Folders[L"C:\\PF\\SE2"] = {L"keep.dat"};
    machine.Folders[L"C:\\Neighbour"] = {L"keep.doc"};
    return machine;
}

TEST(TreeStep, RemovesEverythingBelowBottomUpAndTheLinkAsTheLinkOnly) {
    TRecordingSystem machine = PlantedTree();
    // The recipe's path has a placeholder and a backslash at its end; the trace below shows it
    // expanded and without the backslash.
    TRecordingHost host(L"[TREE]\nitem1=%PROGRAM_FILES%\\SE\\\n");
    RunStep(RemoveTrees, host, machine);
    EXPECT_EQ(host.TraceLines(), (Lines{L"folder C:\\PF\\SE\\q7x\\jump present removed (a link inside the tree: "
                                        L"removed as the link, never entered)",
                                        L"tree C:\\PF\\SE present removed"}));
    // Each folder's files before the folder, every folder after what it holds,
    // the link never listed.
    const Lines removals = Removals(machine);
    // Gives a call's position among the removals, or the list's size if it was not made. That is
    // more than any real position, so a missing call on the left of a "less than" check fails it.
    auto at = [&](const std::wstring& call) {
        return std::find(removals.begin(), removals.end(), call) - removals.begin();
    };
    // Five files, the four folders SE, q7x, zz0 and k2, and the link.
    EXPECT_EQ(removals.size(), 10u);
    EXPECT_LT(at(L"remove file C:\\PF\\SE\\q7x\\zz0\\c.dat"), at(L"remove folder C:\\PF\\SE\\q7x\\zz0"));
    EXPECT_LT(at(L"remove folder C:\\PF\\SE\\q7x\\zz0"), at(L"remove folder C:\\PF\\SE\\q7x"));
    EXPECT_LT(at(L"remove link C:\\PF\\SE\\q7x\\jump"), at(L"remove folder C:\\PF\\SE\\q7x"));
    EXPECT_EQ(at(L"remove folder C:\\PF\\SE"), static_cast<long>(removals.size()) - 1);
    for (const std::wstring& call : machine.Calls) EXPECT_EQ(call.find(L"jump\\"), std::wstring::npos) << call;
    // Asked with count, since the square brackets used below would create an empty entry for a
    // folder that is gone.
    EXPECT_EQ(machine.Folders.count(L"C:\\PF\\SE"), 0u);
    EXPECT_EQ(machine.Folders[L"C:\\PF\\SE2"], Lines{L"keep.dat"});
    EXPECT_EQ(machine.Folders[L"C:\\Neighbour"], Lines{L"keep.doc"});
    EXPECT_EQ(machine.Folders[L"C:\\PF"], Lines{L"SearchEye SE.txt"});
}

TEST(TreeStep, WhatStaysIsReportedAndTheTreeFails) {
    // A link that the system opens only as what it points to, a file in use, a
    // folder that cannot be listed, a file whose owner keeps the Administrators out.
    TRecordingSystem machine = PlantedTree();
    machine.LinksStay = true;
    machine.FilesInUse.insert(L"C:\\PF\\SE\\se.dll");
    machine.UnreadableFolders.insert(L"C:\\PF\\SE\\k2");
    // Unlike the other three obstacles this one can be overcome: the step takes the file over and
    // then removes it, so it gets no trace and is not counted as left.
    machine.DeniedItems.insert(L"C:\\PF\\SE\\se.exe");
    TRecordingHost host(L"[TREE]\nitem1=C:\\PF\\SE\n");
    RunStep(RemoveTrees, host, machine);
    const Lines traces = host.TraceLines();
    // The folder that holds the link stays without a trace of its own: what
    // keeps it is reported.
    ASSERT_EQ(traces.size(), 4u);
    EXPECT_EQ(traces[0], L"folder C:\\PF\\SE\\k2 present failed (Access is denied.)");
    EXPECT_EQ(traces[1], L"folder C:\\PF\\SE\\q7x\\jump present refused (a link inside the tree, never entered, and "
                         L"not removed as the link: opens only what it points to)");
    EXPECT_EQ(traces[2], L"file C:\\PF\\SE\\se.dll present scheduled");
    // The three are k2, the link and se.dll, which counts although its removal is scheduled. q7x
    // stays too, but just because the link is in it, so it is not counted.
    EXPECT_TRUE(traces[3].starts_with(L"tree C:\\PF\\SE present failed (3 items below it could not be removed"))
        << traces[3];
    EXPECT_EQ(machine.Folders.count(L"C:\\PF\\SE\\q7x"), 1u);
    // The denied file was taken over and went; the rest of the tree went too.
    EXPECT_EQ(machine.Folders[L"C:\\PF\\SE"], Lines{L"se.dll"});
    // zz0 lies beside the link that stays, so one failure does not end the work on the rest of the
    // tree.
    EXPECT_EQ(machine.Folders.count(L"C:\\PF\\SE\\q7x\\zz0"), 0u);
    EXPECT_EQ(machine.Folders[L"C:\\Neighbour"], Lines{L"keep.doc"});
}

TEST(TreeStep, PatternMatchesFoldersOfTheParentOnly) {
    TRecordingSystem machine = PlantedTree();
    machine.Folders[L"C:\\PF\\SE-a81"] = {L"x"};
    machine.Folders[L"C:\\PF\\SE-zz"] = {};
    // A file whose name fits the pattern "SE-*"; it must stay, because the pattern picks folders.
    machine.Folders[L"C:\\PF"].push_back(L"SE-file");
    machine.Folders[L"C:\\Other\\SE-b"] = {};
    // A link found through a pattern is removed as the link. A link that the recipe names outright
    // as the tree is refused instead, as item6 of RefusedTreesAreNeverListed shows.
    machine.LinkedFolders.insert(L"C:\\PF\\SE-link");
    // A pattern without a match yields one "absent" trace under the pattern's own text. item3 has
    // its wildcard in a parent folder and is refused as a whole, though "C:\P*\SE" would fit the
    // existing C:\PF\SE.
    TRecordingHost host(L"[TREE]\nitem1=C:\\PF\\SE-*\nitem2=C:\\PF\\NoSuch*\nitem3=C:\\P*\\SE\n");
    RunStep(RemoveTrees, host, machine);
    EXPECT_EQ(host.TraceLines(),
              (Lines{L"tree C:\\PF\\SE-a81 present removed", L"tree C:\\PF\\SE-zz present removed",
                     L"folder C:\\PF\\SE-link present removed (a link inside the tree: removed as the link, never "
                     L"entered)",
                     L"tree C:\\PF\\NoSuch* absent",
                     L"tree C:\\P*\\SE present refused (only the last folder of a tree's path may hold wildcards: "
                     L"nothing is deleted by it)"}));
    EXPECT_EQ(machine.Folders.count(L"C:\\Other\\SE-b"), 1u);
    EXPECT_EQ(machine.Folders.count(L"C:\\PF\\SE"), 1u);
    EXPECT_EQ(machine.Folders[L"C:\\PF"], (Lines{L"SearchEye SE.txt", L"SE-file"}));
}

TEST(TreeStep, DepthIsBoundAndNothingDeeperIsRemoved) {
    TRecordingSystem machine;
    std::wstring folder = L"C:\\PF\\SE";
    // Depth 0 is the tree itself, so the chain reaches two folders past the limit: with 64, the
    // deepest is 66 below the tree. That leaves a folder under the first one that is too deep, to
    // show that neither is touched.
    for (size_t depth = 0; depth <= kTreeDepthLimit + 2; ++depth) {
        machine.Folders[folder] = {L"f"};
        folder += L"\\d";
    }
    TRecordingHost host(L"[TREE]\nitem1=C:\\PF\\SE\n");
    RunStep(RemoveTrees, host, machine);
    std::wstring tooDeep = L"C:\\PF\\SE";
    // Builds the first folder past the limit, 65 below the tree when the limit is 64.
    for (size_t depth = 0; depth < kTreeDepthLimit + 1; ++depth) tooDeep += L"\\d";
    const Lines traces = host.TraceLines();
    ASSERT_EQ(traces.size(), 2u);
    // The 64 is written out in the expected text, so a change of kTreeDepthLimit has to be made
    // here as well.
    EXPECT_EQ(traces[0], L"folder " + tooDeep + L" present failed (more than 64 folders deep below the tree: not entered)");
    // One item, though the whole chain above it stays too: those folders were emptied and are held
    // by the one that was not entered.
    EXPECT_TRUE(traces[1].starts_with(L"tree C:\\PF\\SE present failed (1 item below it")) << traces[1];
    EXPECT_EQ(machine.Folders[tooDeep], Lines{L"f"});
    EXPECT_EQ(machine.Folders[tooDeep + L"\\d"], Lines{L"f"});
    EXPECT_EQ(machine.Folders[L"C:\\PF\\SE"], Lines{});
    // Cutting two characters takes off one "\d" and gives the folder exactly at the limit. It was
    // still entered and lost its file.
    EXPECT_EQ(machine.Folders[tooDeep.substr(0, tooDeep.size() - 2)], Lines{});
}

TEST(TreeStep, RefusedTreesAreNeverListed) {
    TRecordingSystem machine = PlantedTree();
    machine.Folders[L"C:\\Users\\u\\AppData"] = {L"x"};
    machine.LinkedFolders.insert(L"C:\\PF\\Linked");
    // item5 has a placeholder that cannot be expanded. Its text stays as written, does not begin
    // as an absolute path, and so meets the same refusal as the relative item4.
    TRecordingHost host(L"[TREE]\nitem1=%PROGRAM_FILES%\nitem2=C:\\\nitem3=C:\\Users\\u\nitem4=SE\n"
                        L"item5=%NOPE%\\SE\nitem6=C:\\PF\\Linked\nitem7=C:\\PF\\Gone\n");
    RunStep(RemoveTrees, host, machine);
    EXPECT_EQ(host.TraceLines(),
              (Lines{L"tree C:\\PF present refused (the tree is or holds %PROGRAM_FILES% (C:\\PF): it is never removed "
                     L"as a tree)",
                     L"tree C:\\ present refused (a drive's root is never removed as a tree)",
                     L"tree C:\\Users\\u present refused (the tree is or holds %APPDATA% (C:\\Users\\u\\AppData): it is "
                     L"never removed as a tree)",
                     L"tree SE present refused (the path is not absolute (a folder placeholder the system cannot "
                     L"expand?): nothing is deleted by it)",
                     L"tree %NOPE%\\SE present refused (the path is not absolute (a folder placeholder the system "
                     L"cannot expand?): nothing is deleted by it)",
                     L"tree C:\\PF\\Linked present refused (a link)", L"tree C:\\PF\\Gone absent"}));
    EXPECT_EQ(Removals(machine), Lines{});
}

TEST(TreeStep, PreviewCountsAndListsTheLinksAndChangesNothing) {
    TRecordingSystem machine = PlantedTree();
    TRecordingHost host(L"[TREE]\nitem1=C:\\PF\\SE\n");
    RunStep(RemoveTrees, host, machine, TRunMode::Preview);
    ASSERT_EQ(host.Traces.size(), 2u);
    EXPECT_EQ(host.Traces[0].Kind, TTraceKind::Folder);
    EXPECT_EQ(host.Traces[0].Name, L"C:\\PF\\SE\\q7x\\jump");
    EXPECT_EQ(host.Traces[1].Kind, TTraceKind::Tree);
    EXPECT_TRUE(host.Traces[1].Present);
    // se.exe, se.dll, a.dat, b.dat and c.dat. The three folders are q7x, zz0 and k2: neither the
    // tree's own folder nor the link is counted, and the link has its own trace.
    EXPECT_EQ(host.Traces[1].FileCount, 5u);
    EXPECT_EQ(host.Traces[1].FolderCount, 3u);
    EXPECT_EQ(Removals(machine), Lines{});
}

TEST(TreeStep, ScopeFollowsThePlaceholder) {
    TRecordingSystem machine;
    machine.Folders[L"C:\\Users\\u\\AppData\\SE"] = {};
    machine.Folders[L"C:\\PF\\SE"] = {};
    const std::wstring recipe = L"[TREE]\nitem1=%APPDATA%\\SE\nitem2=%PROGRAM_FILES%\\SE\n";
    // Both folders exist, so a line that is missing from one host's traces comes from the scope
    // and not from the machine. An item out of scope leaves no trace at all, not even "absent".
    TRecordingHost user(recipe), own(recipe);
    RunStep(RemoveTrees, user, machine, TRunMode::Preview, TTraceScope::UserOnly);
    EXPECT_EQ(user.TraceLines(), Lines{L"tree C:\\Users\\u\\AppData\\SE present"});
    RunStep(RemoveTrees, own, machine, TRunMode::Preview, TTraceScope::MachineOnly);
    EXPECT_EQ(own.TraceLines(), Lines{L"tree C:\\PF\\SE present"});
}

TEST(ShortcutStep, OnlyShortcutsDirectlyInTheFolderToTheTargetsFolder) {
    TRecordingSystem machine;
    machine.Folders[L"C:\\Desk"] = {L"SearchEye SE.lnk", L"Other.LNK", L"SearchEye SE 2.lnk", L"broken.lnk",
                                    L"readme.txt", L"jump.lnk", L"Tool.lnk"};
    machine.Folders[L"C:\\Desk\\sub"] = {L"deep.lnk"};
    machine.FileLinks.insert(L"C:\\Desk\\jump.lnk");
    machine.Folders[L"C:\\Desk"].push_back(L"locked.lnk");
    // Like broken.lnk it has no entry in Shortcuts, yet it is reported as failed while broken.lnk
    // is passed over silently. Unlike a denied file in a tree, it is not taken over.
    machine.DeniedItems.insert(L"C:\\Desk\\locked.lnk");
    // A shortcut may have several targets, and one inside the folder is enough: Tool.lnk goes by
    // its second. The shortcut's own name decides nothing, so "SearchEye SE 2.lnk" stays with both
    // targets outside. readme.txt and deep.lnk point into the folder and stay all the same, one
    // for its extension, the other for lying in a subfolder.
    machine.Shortcuts = {
        {L"C:\\Desk\\SearchEye SE.lnk", {L"C:\\PF\\SearchEye SE\\se.exe"}},
        // Written with a variable that expands to another folder here, kept
        // by the shell as the target's.
        {L"C:\\Desk\\Tool.lnk", {L"C:\\Other\\tools\\t.exe", L"c:\\pf\\searcheye se\\tools\\t.exe"}},
        {L"C:\\Desk\\Other.LNK", {L"C:\\PF\\SearchEye SE2\\se.exe"}},
        {L"C:\\Desk\\SearchEye SE 2.lnk", {L"C:\\Other\\SearchEye SE\\se.exe", L"C:\\PF\\SearchEye\\se.exe"}},
        {L"C:\\Desk\\readme.txt", {L"C:\\PF\\SearchEye SE\\se.exe"}},
        {L"C:\\Desk\\sub\\deep.lnk", {L"C:\\PF\\SearchEye SE\\se.exe"}},
    };
    // The name on the left is the folder searched for shortcuts, the value is the folder they must
    // lead to.
    const std::wstring recipe = L"[SHORTCUT]\nC:\\Desk=%PROGRAM_FILES%\\SearchEye SE\nC:\\Empty=C:\\PF\\SearchEye SE\n";
    TRecordingHost plan(recipe);
    RunStep(RemoveShortcuts, plan, machine, TRunMode::Preview);
    EXPECT_EQ(Removals(machine), Lines{});
    // Three shortcuts besides the first get a trace, jump.lnk, Tool.lnk and locked.lnk, and the
    // fifth is for C:\Empty.
    ASSERT_EQ(plan.Traces.size(), 5u);
    EXPECT_EQ(plan.Traces[0].Name, L"C:\\Desk\\SearchEye SE.lnk");
    EXPECT_EQ(plan.Traces[0].Targets, Lines{L"C:\\PF\\SearchEye SE\\se.exe"});

    TRecordingHost host(recipe);
    RunStep(RemoveShortcuts, host, machine);
    EXPECT_EQ(host.TraceLines(),
              (Lines{L"shortcut C:\\Desk\\SearchEye SE.lnk present removed",
                     L"shortcut C:\\Desk\\jump.lnk present refused (the shortcut is itself a link (a symbolic link or "
                     L"a junction): it is never followed or read)",
                     L"shortcut C:\\Desk\\Tool.lnk present removed",
                     L"shortcut C:\\Desk\\locked.lnk present failed (Access is denied.)",
                     L"shortcut C:\\Empty absent"}));
    EXPECT_EQ(machine.Folders[L"C:\\Desk"],
              (Lines{L"Other.LNK", L"SearchEye SE 2.lnk", L"broken.lnk", L"readme.txt", L"jump.lnk", L"locked.lnk"}));
    EXPECT_EQ(machine.Folders[L"C:\\Desk\\sub"], Lines{L"deep.lnk"});
    // The list covers the preview as well as the removal, since both ran on this machine.
    for (const std::wstring& call : machine.Calls) {
        EXPECT_NE(call, L"read shortcut C:\\Desk\\jump.lnk");
        EXPECT_NE(call, L"read shortcut C:\\Desk\\readme.txt");
    }
}

TEST(ShortcutStep, SharedOrRelativeTargetFoldersAreRefusedUnread) {
    TRecordingSystem machine;
    machine.Folders[L"C:\\Desk"] = {L"a.lnk"};
    // The target lies inside both C:\PF and C:\, so this shortcut would go if either of the first
    // two lines were not refused.
    machine.Shortcuts[L"C:\\Desk\\a.lnk"] = {L"C:\\PF\\x.exe"};
    // Each name its own spelling of the folder: a name given twice gets its first value.
    TRecordingHost host(L"[SHORTCUT]\nC:\\Desk=%PROGRAM_FILES%\nC:\\Desk\\=C:\\\nC:/Desk=SearchEye SE\n"
                        L"Desk=C:\\PF\\SE\n");
    RunStep(RemoveShortcuts, host, machine);
    const Lines traces = host.TraceLines();
    ASSERT_EQ(traces.size(), 4u);
    const std::wstring_view refusals[] = {
        L"refused (the target's folder is or holds %PROGRAM_FILES%", L"refused (the target's folder is a drive's root",
        L"refused (the folder or the target's folder is not absolute",
        L"refused (the folder or the target's folder is not absolute"};
    // The last two refusals read alike but have different causes: first the target's folder is
    // relative, then the folder with the shortcuts.
    for (size_t i = 0; i < 4; ++i) EXPECT_NE(traces[i].find(refusals[i]), std::wstring::npos) << traces[i];
    EXPECT_EQ(Removals(machine), Lines{});
    EXPECT_EQ(machine.Folders[L"C:\\Desk"], Lines{L"a.lnk"});
}

TEST(TaskStep, TasksAndTaskFoldersDeletedNeighboursKept) {
    TRecordingSystem machine;
    // "Updater" begins with the name of the task to delete and must stay. Logon has no program to
    // show and still goes with its folder.
    machine.Tasks = {
        {L"\\SearchEye SE Update", {L"C:\\PF\\SE\\up.exe"}},
        {L"\\SearchEye SE Updater", {L"C:\\PF\\Other\\up.exe"}},
        {L"\\SearchEye SE\\Daily", {L"C:\\PF\\SE\\d.exe", L"C:\\PF\\SE\\e.exe"}},
        {L"\\SearchEye SE\\Logon", {}},
        {L"\\SearchEye SE 2\\Daily", {L"C:\\PF\\SE2\\d.exe"}},
    };
    machine.TaskFolders = {L"\\SearchEye SE", L"\\SearchEye SE 2"};
    // The backslash at the end makes item2 a folder with the tasks in it. Placeholders are not
    // expanded in task paths: item5 is looked up as a task of that literal name.
    const std::wstring recipe = L"[TASK]\nitem1=\\SearchEye SE Update\nitem2=\\SearchEye SE\\\nitem3=\\Gone\n"
                                L"item4=\\\nitem5=%PROGRAM_FILES%\n";
    TRecordingHost plan(recipe);
    RunStep(RemoveTasks, plan, machine, TRunMode::Preview);
    EXPECT_EQ(Removals(machine), Lines{});
    ASSERT_GE(plan.Traces.size(), 2u);
    EXPECT_EQ(plan.Traces[1].Name, L"\\SearchEye SE\\Daily");
    EXPECT_EQ(plan.Traces[1].Targets, (Lines{L"C:\\PF\\SE\\d.exe", L"C:\\PF\\SE\\e.exe"}));

    TRecordingHost host(recipe);
    RunStep(RemoveTasks, host, machine);
    EXPECT_EQ(host.TraceLines(),
              (Lines{L"task \\SearchEye SE Update present removed", L"task \\SearchEye SE\\Daily present removed",
                     L"task \\SearchEye SE\\Logon present removed", L"task \\SearchEye SE\\ present removed",
                     L"task \\Gone absent",
                     L"task \\ present refused (an empty path or the scheduler's root folder: that would be every "
                     L"task of the machine)",
                     L"task \\%PROGRAM_FILES% absent"}));
    // The folder is deleted after the tasks it held, and the refused root led to no call.
    EXPECT_EQ(Removals(machine), (Lines{L"delete task \\SearchEye SE Update", L"delete task \\SearchEye SE\\Daily",
                                        L"delete task \\SearchEye SE\\Logon", L"delete task folder \\SearchEye SE\\"}));
    EXPECT_EQ(machine.Tasks.size(), 2u);
    EXPECT_EQ(machine.Tasks.count(L"\\SearchEye SE Updater"), 1u);
    EXPECT_EQ(machine.TaskFolders, std::set<std::wstring>{L"\\SearchEye SE 2"});
}

TEST(TaskStep, SchedulerFailureIsFailedAndTasksAreTheMachines) {
    TRecordingSystem machine;
    // A scheduler that cannot be asked must not pass for a task that is absent, so even the
    // preview reports a failure.
    machine.SchedulerFails = true;
    TRecordingHost host(L"[TASK]\nitem1=\\SearchEye SE Update\n");
    RunStep(RemoveTasks, host, machine, TRunMode::Preview);
    EXPECT_EQ(host.TraceLines(), Lines{L"task \\SearchEye SE Update present failed (Access is denied.)"});
    TRecordingHost user(L"[TASK]\nitem1=\\SearchEye SE Update\n");
    // The scheduler still fails here, yet there is no trace: tasks belong to the machine, and a
    // run for the user alone leaves them out before any failure is reported.
    RunStep(RemoveTasks, user, machine, TRunMode::Remove, TTraceScope::UserOnly);
    EXPECT_TRUE(user.Traces.empty());
    EXPECT_EQ(Removals(machine), Lines{});
}


// With a backup kept, each file and folder of a tree, each shortcut and each
// task is kept just before it goes (a link in a tree as the link); what cannot
// be kept stays.
TEST(SectionBackups, EachItemIsKeptJustBeforeItGoesAndWhatCannotBeKeptStays) {
    TRecordingSystem machine = PlantedTree();
    machine.Folders[L"C:\\Desk"] = {L"SearchEye SE.lnk"};
    machine.Shortcuts[L"C:\\Desk\\SearchEye SE.lnk"] = {L"C:\\PF\\SE\\se.exe"};
    machine.Tasks = {{L"\\SearchEye SE Update", {L"C:\\PF\\SE\\up.exe"}}};
    // The backup is given the machine so that its "keep" calls land in the same list as the
    // removals; the loop below compares their order there.
    TRecordingBackup backup(machine);
    TRecordingHost trees(L"[TREE]\nitem1=C:\\PF\\SE\n");
    RunStep(RemoveTrees, trees, machine, TRunMode::Remove, TTraceScope::Everything, &backup);
    // The tree with the target is gone by now. The shortcut is still recognised, because its
    // target is compared as a path and need not exist.
    TRecordingHost shortcuts(L"[SHORTCUT]\nC:\\Desk=C:\\PF\\SE\n");
    RunStep(RemoveShortcuts, shortcuts, machine, TRunMode::Remove, TTraceScope::Everything, &backup);
    TRecordingHost tasks(L"[TASK]\nitem1=\\SearchEye SE Update\n");
    RunStep(RemoveTasks, tasks, machine, TRunMode::Remove, TTraceScope::Everything, &backup);
    // Every removal follows the keeping of the same item.
    Lines previous;
    size_t removals = 0;
    for (const std::wstring& call : machine.Calls) {
        if (call.starts_with(L"remove file ") || call.starts_with(L"remove folder ") ||
            call.starts_with(L"remove link ") || call.starts_with(L"delete task ")) {
            ++removals;
            // Cuts off the verb: "delete task \X" becomes "task \X", to be matched with "keep task
            // \X".
            std::wstring item = call.substr(call.find(' ') + 1);
            // The backup records a link under "keep folder", so the four letters of "link" are
            // exchanged and the space and path after them stay.
            if (item.starts_with(L"link ")) item.replace(0, 4, L"folder");
            ASSERT_FALSE(previous.empty()) << call;
            // Compared with the latest keep, not with any earlier one. Keeping the whole tree
            // first and removing it afterwards would fail here at the first removal.
            EXPECT_EQ(previous.back(), L"keep " + item) << call;
        }
        if (call.starts_with(L"keep ")) previous.push_back(call);
    }
    // The ten removals of the tree, the shortcut and the task. The count also guards the loop,
    // which would pass without checking anything if no call matched.
    EXPECT_EQ(removals, 12u);
    EXPECT_EQ(trees.TraceLines(), (Lines{L"folder C:\\PF\\SE\\q7x\\jump present removed (a link inside the tree: "
                                         L"removed as the link, never entered)",
                                         L"tree C:\\PF\\SE present removed"}));
    EXPECT_EQ(shortcuts.TraceLines(), Lines{L"shortcut C:\\Desk\\SearchEye SE.lnk present removed"});
    EXPECT_EQ(tasks.TraceLines(), Lines{L"task \\SearchEye SE Update present removed"});

    // A task that cannot be kept is not deleted.
    TRecordingSystem again;
    again.Tasks = {{L"\\SearchEye SE Update", {}}};
    TRecordingBackup failing(again);
    // Makes the backup fail for calls of this kind, so the step must stop before the deletion and
    // give the backup's reason in the trace.
    failing.Failing = {L"keep task"};
    TRecordingHost failed(L"[TASK]\nitem1=\\SearchEye SE Update\n");
    RunStep(RemoveTasks, failed, again, TRunMode::Remove, TTraceScope::Everything, &failing);
    EXPECT_EQ(failed.TraceLines(),
              Lines{L"task \\SearchEye SE Update present failed (cannot back up: the disk is full)"});
    EXPECT_EQ(Removals(again), Lines{});
}

}  // namespace
}  // namespace purgex::test
