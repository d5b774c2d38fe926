// The recipe checks' rules: each rule's id as printed and allowed, its severity,
// what it guards against and its message. A check names its rule by the enum,
// so that a misspelt rule does not build.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

#include "core/TextRules.h"

namespace purgex {

enum class TLintSeverity { Warning, Error };

enum class TLintRule {
    NulByte,
    NotCp949,
    BroadMask,
    WildcardInSharedFolder,
    ShortNameFolder,
    MaskHoldsSlash,
    FileNoFolder,
    RelativePath,
    PathSystemFolder,
    KeyTooBroad,
    NameEmpty,
    UninstallRooted,
    ProcessShort,
    ProcessSystem,
    ServiceSystem,
    NotAnEntry,
    SectionUnknown,
    SectionTwice,
    NameTwice,
    NamesOverflow,
    ValueCut,
    Unreached,
    PlaceholderUnknown,
    PlaceholderLiteral,
    ServiceStepOff,
    RecoveryFields,
    RecoveryRoot,
    RegistryView,
    ProcessPath,
    FileNoMask,
    ComponentInSystemFolder,
    TreeSharedFolder,
    ShortcutSharedTarget,
    TaskEmpty,
    TreeShortPattern,
    TaskMicrosoft,
};

struct TLintRuleInfo {
    TLintRule Rule;
    std::string_view Id;
    TLintSeverity Severity;
    // What the rule guards against, for the rule table.
    std::string_view Summary;
    // The finding's text after "[SECTION] entry: "; {1}, {2}, ... stand for the
    // details of the finding.
    std::string_view Message;
};

// In the order of the rule table that purgex-lint --rules prints.
inline constexpr TLintRuleInfo kLintRules[] = {
    // Errors: what would delete too much, or what is no recipe at all.
    {TLintRule::NulByte, "nul-byte", TLintSeverity::Error, "a NUL byte: the reader stops there",
     "the recipe holds a NUL byte here: the reader stops at it, and nothing after it is read"},
    {TLintRule::NotCp949, "not-cp949", TLintSeverity::Error, "a line that is not code page 949 text",
     "this line is not code page 949 text{1}"},
    {TLintRule::BroadMask, "broad-mask", TLintSeverity::Error,
     "a [FILE] mask that matches nearly everything (\"*\", \"*.*\", \"*.dll\") in a system, shared or user "
     "folder itself, or in a drive root",
     "the mask {1} matches nearly every file in {2}"},
    {TLintRule::WildcardInSharedFolder, "wildcard-in-shared-folder", TLintSeverity::Error,
     "a [FILE] mask with a wildcard (\"*\", \"?\", \"<\", \">\" or \"\"\"), however much else it names, in a "
     "system, shared or user folder itself, or in a drive root",
     "the mask {1} holds the wildcard {2} in {3}, which keeps files of Windows, its programs or its user that "
     "a wildcard matches too: name each of the target's files there in full"},
    {TLintRule::ShortNameFolder, "short-name-folder", TLintSeverity::Error,
     "a [FILE], [PATH] or [BHO] folder written with an 8.3 short name (\"PROGRA~1\"), which the checks cannot "
     "tell from a system or shared folder",
     "the path {1} writes the folder {2} by an 8.3 short name: the checks judge folders by their long names and "
     "cannot tell which folder that is, so it may be a system or shared one; write the long name"},
    {TLintRule::MaskHoldsSlash, "mask-holds-slash", TLintSeverity::Error,
     "a [FILE] mask holding \"/\", which Windows takes for a folder separator in one place and not in another",
     "the mask {1} holds \"/\", which Windows takes for a folder separator in one place and not in another: "
     "write \"\\\" between folders"},
    {TLintRule::FileNoFolder, "file-no-folder", TLintSeverity::Error,
     "a [FILE] path without a folder part, on a bare drive or from the root of the current drive",
     "the path {1} {2}; Purgex refuses it and deletes nothing by it"},
    {TLintRule::RelativePath, "relative-path", TLintSeverity::Error,
     "a [FILE], [PATH], [BHO], [TREE] or [SHORTCUT] path that is not absolute once its placeholders are expanded",
     "the path {1} is not absolute: {2}"},
    {TLintRule::PathSystemFolder, "path-system-folder", TLintSeverity::Error,
     "a [PATH] folder that is a system, shared or user folder itself, or a drive root",
     "the folder {1} is {2}: it would be removed whenever it happens to be empty"},
    {TLintRule::KeyTooBroad, "key-too-broad", TLintSeverity::Error,
     "a registry key to delete that is a root key, a key directly below one, or a key that Windows and "
     "other programs share (\"Software\\Microsoft\", \"Software\\Classes\\CLSID\", ...), also after the "
     "key path is trimmed",
     "this deletes {1}, {2}"},
    {TLintRule::NameEmpty, "name-empty", TLintSeverity::Error,
     "a [STARTRUN] name or an [UNINSTALL] entry that is empty once trimmed, or a \"\\\" alone",
     "{1} {2} is empty once its blanks and backslashes are trimmed"},
    {TLintRule::UninstallRooted, "uninstall-rooted", TLintSeverity::Error,
     "an [UNINSTALL] entry that begins with \"\\\", so it names a key from the root key",
     "the Uninstall entry {1} begins with \"\\\": it names {2} from the root key, not an entry below the "
     "Uninstall key"},
    {TLintRule::ProcessShort, "process-short", TLintSeverity::Error,
     "a [PROCESS] text shorter than five characters, not counting \".exe\"",
     "the process text {1} is shorter than five characters, not counting \".exe\": it ends the first "
     "running program whose file name merely contains it"},
    {TLintRule::ProcessSystem, "process-system", TLintSeverity::Error,
     "a [PROCESS] text that matches a system process (svchost.exe, explorer.exe, winlogon.exe, ...)",
     "the process text {1} matches the system process {2}"},
    {TLintRule::ServiceSystem, "service-system", TLintSeverity::Error,
     "a [SERVICE] name of a service of Windows itself (wuauserv, WinDefend, EventLog, ...)",
     "{1} is a service of Windows itself"},

    // Warnings: what silently does less than it says.
    {TLintRule::NotAnEntry, "not-an-entry", TLintSeverity::Warning,
     "a line that is no section header, no comment and no entry",
     "this line {1}, so it is no entry and is never read"},
    {TLintRule::SectionUnknown, "section-unknown", TLintSeverity::Warning, "a section that no step reads",
     "no step reads a section of this name"},
    {TLintRule::SectionTwice, "section-twice", TLintSeverity::Warning, "a section given twice: only the first counts",
     "this section was given before, at line {1}, and only the first counts: nothing here is read ({2})"},
    {TLintRule::NameTwice, "name-twice", TLintSeverity::Warning,
     "a name given twice in a section: its first value is used twice, the later one never",
     "this name was given before, at line {1}: a lookup by it gives that entry's value, so the value here "
     "{2} is never used"},
    {TLintRule::NamesOverflow, "names-overflow", TLintSeverity::Warning,
     "a section whose names do not fit the reader's buffer of 16,384 bytes",
     "the names of this section take {1} bytes, more than the {2} that the reader's buffer holds: the "
     "reader leaves out {3} from here on{4}"},
    {TLintRule::ValueCut, "value-cut", TLintSeverity::Warning, "a value longer than 2,047 bytes, cut without notice",
     "the value is {1} bytes long: it is read cut to its first {2} bytes"},
    {TLintRule::Unreached, "unreached", TLintSeverity::Warning,
     "entries after the first empty value of a section, which the walk never reaches",
     "the walk of this section ends at the empty value of {1} at line {2}: nothing from here on is used "
     "({3})"},
    {TLintRule::PlaceholderUnknown, "placeholder-unknown", TLintSeverity::Warning,
     "a placeholder that is not one of the thirteen, or one of them in other letter case: it stays as "
     "written",
     "{1} {2}: it stays in the path as written"},
    {TLintRule::PlaceholderLiteral, "placeholder-literal", TLintSeverity::Warning,
     "a placeholder in a section whose values are used as written",
     "{1} is not expanded in this section: the text is used as written"},
    {TLintRule::ServiceStepOff, "service-step-off", TLintSeverity::Warning,
     "a [SERVICE] section with services in it: the Start button leaves the service step off",
     "the Start button leaves the service step off: what this section lists ({1}) is never stopped or "
     "deleted"},
    {TLintRule::RecoveryFields, "recovery-fields", TLintSeverity::Warning,
     "a [REGISTRY_RECOVERY] value with fewer than three fields",
     "the recovery value has {1}: {2}"},
    {TLintRule::RecoveryRoot, "recovery-root", TLintSeverity::Warning,
     "a [REGISTRY_RECOVERY] root key that is not one of the three as written: it falls back to "
     "HKEY_CURRENT_USER",
     "the root key {1} is not HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER as written{2}: "
     "the value goes to HKEY_CURRENT_USER"},
    {TLintRule::RegistryView, "registry-view", TLintSeverity::Warning,
     "a key that 64-bit Windows redirects for 32-bit programs and that the run handles in one view only: a "
     "user's class key is deleted in the 32-bit view, a recovery value written in the 64-bit view",
     "{1}"},
    {TLintRule::ProcessPath, "process-path", TLintSeverity::Warning,
     "a [PROCESS] text holding a folder: processes are matched by their file name alone",
     "the process text {1} holds a folder, but running processes are matched by their file name alone: "
     "it matches none"},
    {TLintRule::FileNoMask, "file-no-mask", TLintSeverity::Warning, "a [FILE] path ending in \"\\\": it deletes nothing",
     "the path {1} ends in \"\\\": it names a folder, and no file is deleted"},
    {TLintRule::ComponentInSystemFolder, "component-in-system-folder", TLintSeverity::Warning,
     "a [BHO] library directly in a system folder",
     "the component {1} lies directly in {2}: make sure it is the target's own before it is unregistered"},
    // The folder trees, the shortcuts and the scheduled tasks.
    {TLintRule::TreeSharedFolder, "tree-shared-folder", TLintSeverity::Error,
     "a [TREE] folder that is a system, shared or user folder itself, or a drive root, or a pattern that "
     "matches one",
     "the tree {1} {2}: it would be removed with everything below it"},
    {TLintRule::ShortcutSharedTarget, "shortcut-shared-target", TLintSeverity::Error,
     "a [SHORTCUT] target's folder that is a system, shared or user folder itself, or a drive root",
     "the target's folder {1} is {2}: every shortcut to anything in it would be deleted"},
    {TLintRule::TaskEmpty, "task-empty", TLintSeverity::Error,
     "a [TASK] path that is empty or the scheduler's root folder \"\\\"",
     "the task path {1} names the scheduler's root folder: that is every task of the machine, and Purgex "
     "refuses it"},
    {TLintRule::TreeShortPattern, "tree-short-pattern", TLintSeverity::Warning,
     "a [TREE] pattern whose fixed part (what is not a wildcard) is shorter than four characters",
     "the pattern {1} fixes only {2}: it removes every folder of {3} whose name it matches"},
    {TLintRule::TaskMicrosoft, "task-microsoft", TLintSeverity::Warning,
     "a [TASK] path under \"\\Microsoft\\\", where Windows keeps its own tasks",
     "the task path {1} lies under \"\\Microsoft\\\", where Windows keeps its own tasks: make sure it is the "
     "target's"},
};

// The table is indexed by rule: each row stands at its own rule's place.
static_assert([] {
    for (size_t i = 0; i < std::size(kLintRules); ++i)
        if (static_cast<size_t>(kLintRules[i].Rule) != i) return false;
    return true;
}());

// Its texts are ASCII, widened as they are used.
static_assert([] {
    for (const TLintRuleInfo& info : kLintRules)
        if (!IsAscii(info.Summary) || !IsAscii(info.Message)) return false;
    return true;
}());

constexpr const TLintRuleInfo& LintRuleInfo(TLintRule rule) { return kLintRules[static_cast<size_t>(rule)]; }

// The rule of an id as printed; null for an id that no rule has.
const TLintRuleInfo* FindLintRule(std::string_view id);

}  // namespace purgex
