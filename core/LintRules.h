// The recipe checks' rules: each rule's id as printed and allowed, its severity,
// what it guards against and its message. A check names its rule by the enum,
// so that a misspelt rule does not build.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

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
    std::wstring_view Summary;
    // The finding's text after "[SECTION] entry: "; {1}, {2}, ... stand for the
    // details of the finding.
    std::wstring_view Message;
};

// In the order of the rule table that purgex-lint --rules prints.
inline constexpr TLintRuleInfo kLintRules[] = {
    // Errors: what would delete too much, or what is no recipe at all.
    {TLintRule::NulByte, "nul-byte", TLintSeverity::Error, L"a NUL byte: the reader stops there",
     L"the recipe holds a NUL byte here: the reader stops at it, and nothing after it is read"},
    {TLintRule::NotCp949, "not-cp949", TLintSeverity::Error, L"a line that is not code page 949 text",
     L"this line is not code page 949 text{1}"},
    {TLintRule::BroadMask, "broad-mask", TLintSeverity::Error,
     L"a [FILE] mask that matches nearly everything (\"*\", \"*.*\", \"*.dll\") in a system, shared or user "
     L"folder itself, or in a drive root",
     L"the mask {1} matches nearly every file in {2}"},
    {TLintRule::WildcardInSharedFolder, "wildcard-in-shared-folder", TLintSeverity::Error,
     L"a [FILE] mask with a wildcard (\"*\", \"?\", \"<\", \">\" or \"\"\"), however much else it names, in a "
     L"system, shared or user folder itself, or in a drive root",
     L"the mask {1} holds the wildcard {2} in {3}, which keeps files of Windows, its programs or its user that "
     L"a wildcard matches too: name each of the target's files there in full"},
    {TLintRule::ShortNameFolder, "short-name-folder", TLintSeverity::Error,
     L"a [FILE], [PATH] or [BHO] folder written with an 8.3 short name (\"PROGRA~1\"), which the checks cannot "
     L"tell from a system or shared folder",
     L"the path {1} writes the folder {2} by an 8.3 short name: the checks judge folders by their long names and "
     L"cannot tell which folder that is, so it may be a system or shared one; write the long name"},
    {TLintRule::MaskHoldsSlash, "mask-holds-slash", TLintSeverity::Error,
     L"a [FILE] mask holding \"/\", which Windows takes for a folder separator in one place and not in another",
     L"the mask {1} holds \"/\", which Windows takes for a folder separator in one place and not in another: "
     L"write \"\\\" between folders"},
    {TLintRule::FileNoFolder, "file-no-folder", TLintSeverity::Error,
     L"a [FILE] path without a folder part, on a bare drive or from the root of the current drive",
     L"the path {1} {2}; Purgex refuses it and deletes nothing by it"},
    {TLintRule::RelativePath, "relative-path", TLintSeverity::Error,
     L"a [FILE], [PATH], [BHO], [TREE] or [SHORTCUT] path that is not absolute once its placeholders are expanded",
     L"the path {1} is not absolute: {2}"},
    {TLintRule::PathSystemFolder, "path-system-folder", TLintSeverity::Error,
     L"a [PATH] folder that is a system, shared or user folder itself, or a drive root",
     L"the folder {1} is {2}: it would be removed whenever it happens to be empty"},
    {TLintRule::KeyTooBroad, "key-too-broad", TLintSeverity::Error,
     L"a registry key to delete that is a root key, a key directly below one, or a key that Windows and "
     L"other programs share (\"Software\\Microsoft\", \"Software\\Classes\\CLSID\", ...), also after the "
     L"key path is trimmed",
     L"this deletes {1}, {2}"},
    {TLintRule::NameEmpty, "name-empty", TLintSeverity::Error,
     L"a [STARTRUN] name or an [UNINSTALL] entry that is empty once trimmed, or a \"\\\" alone",
     L"{1} {2} is empty once its blanks and backslashes are trimmed"},
    {TLintRule::UninstallRooted, "uninstall-rooted", TLintSeverity::Error,
     L"an [UNINSTALL] entry that begins with \"\\\", so it names a key from the root key",
     L"the Uninstall entry {1} begins with \"\\\": it names {2} from the root key, not an entry below the "
     L"Uninstall key"},
    {TLintRule::ProcessShort, "process-short", TLintSeverity::Error,
     L"a [PROCESS] text shorter than five characters, not counting \".exe\"",
     L"the process text {1} is shorter than five characters, not counting \".exe\": it ends the first "
     L"running program whose file name merely contains it"},
    {TLintRule::ProcessSystem, "process-system", TLintSeverity::Error,
     L"a [PROCESS] text that matches a system process (svchost.exe, explorer.exe, winlogon.exe, ...)",
     L"the process text {1} matches the system process {2}"},
    {TLintRule::ServiceSystem, "service-system", TLintSeverity::Error,
     L"a [SERVICE] name of a service of Windows itself (wuauserv, WinDefend, EventLog, ...)",
     L"{1} is a service of Windows itself"},

    // Warnings: what silently does less than it says.
    {TLintRule::NotAnEntry, "not-an-entry", TLintSeverity::Warning,
     L"a line that is no section header, no comment and no entry",
     L"this line {1}, so it is no entry and is never read"},
    {TLintRule::SectionUnknown, "section-unknown", TLintSeverity::Warning, L"a section that no step reads",
     L"no step reads a section of this name"},
    {TLintRule::SectionTwice, "section-twice", TLintSeverity::Warning, L"a section given twice: only the first counts",
     L"this section was given before, at line {1}, and only the first counts: nothing here is read ({2})"},
    {TLintRule::NameTwice, "name-twice", TLintSeverity::Warning,
     L"a name given twice in a section: its first value is used twice, the later one never",
     L"this name was given before, at line {1}: a lookup by it gives that entry's value, so the value here "
     L"{2} is never used"},
    {TLintRule::NamesOverflow, "names-overflow", TLintSeverity::Warning,
     L"a section whose names do not fit the reader's buffer of 16,384 bytes",
     L"the names of this section take {1} bytes, more than the {2} that the reader's buffer holds: the "
     L"reader leaves out {3} from here on{4}"},
    {TLintRule::ValueCut, "value-cut", TLintSeverity::Warning, L"a value longer than 2,047 bytes, cut without notice",
     L"the value is {1} bytes long: it is read cut to its first {2} bytes"},
    {TLintRule::Unreached, "unreached", TLintSeverity::Warning,
     L"entries after the first empty value of a section, which the walk never reaches",
     L"the walk of this section ends at the empty value of {1} at line {2}: nothing from here on is used "
     L"({3})"},
    {TLintRule::PlaceholderUnknown, "placeholder-unknown", TLintSeverity::Warning,
     L"a placeholder that is not one of the thirteen, or one of them in other letter case: it stays as "
     L"written",
     L"{1} {2}: it stays in the path as written"},
    {TLintRule::PlaceholderLiteral, "placeholder-literal", TLintSeverity::Warning,
     L"a placeholder in a section whose values are used as written",
     L"{1} is not expanded in this section: the text is used as written"},
    {TLintRule::ServiceStepOff, "service-step-off", TLintSeverity::Warning,
     L"a [SERVICE] section with services in it: the Start button leaves the service step off",
     L"the Start button leaves the service step off: what this section lists ({1}) is never stopped or "
     L"deleted"},
    {TLintRule::RecoveryFields, "recovery-fields", TLintSeverity::Warning,
     L"a [REGISTRY_RECOVERY] value with fewer than three fields",
     L"the recovery value has {1}: {2}"},
    {TLintRule::RecoveryRoot, "recovery-root", TLintSeverity::Warning,
     L"a [REGISTRY_RECOVERY] root key that is not one of the three as written: it falls back to "
     L"HKEY_CURRENT_USER",
     L"the root key {1} is not HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER as written{2}: "
     L"the value goes to HKEY_CURRENT_USER"},
    {TLintRule::RegistryView, "registry-view", TLintSeverity::Warning,
     L"a key that 64-bit Windows redirects for 32-bit programs and that the run handles in one view only: a "
     L"user's class key is deleted in the 32-bit view, a recovery value written in the 64-bit view",
     L"{1}"},
    {TLintRule::ProcessPath, "process-path", TLintSeverity::Warning,
     L"a [PROCESS] text holding a folder: processes are matched by their file name alone",
     L"the process text {1} holds a folder, but running processes are matched by their file name alone: "
     L"it matches none"},
    {TLintRule::FileNoMask, "file-no-mask", TLintSeverity::Warning, L"a [FILE] path ending in \"\\\": it deletes nothing",
     L"the path {1} ends in \"\\\": it names a folder, and no file is deleted"},
    {TLintRule::ComponentInSystemFolder, "component-in-system-folder", TLintSeverity::Warning,
     L"a [BHO] library directly in a system folder",
     L"the component {1} lies directly in {2}: make sure it is the target's own before it is unregistered"},
    // The folder trees, the shortcuts and the scheduled tasks.
    {TLintRule::TreeSharedFolder, "tree-shared-folder", TLintSeverity::Error,
     L"a [TREE] folder that is a system, shared or user folder itself, or a drive root, or a pattern that "
     L"matches one",
     L"the tree {1} {2}: it would be removed with everything below it"},
    {TLintRule::ShortcutSharedTarget, "shortcut-shared-target", TLintSeverity::Error,
     L"a [SHORTCUT] target's folder that is a system, shared or user folder itself, or a drive root",
     L"the target's folder {1} is {2}: every shortcut to anything in it would be deleted"},
    {TLintRule::TaskEmpty, "task-empty", TLintSeverity::Error,
     L"a [TASK] path that is empty or the scheduler's root folder \"\\\"",
     L"the task path {1} names the scheduler's root folder: that is every task of the machine, and Purgex "
     L"refuses it"},
    {TLintRule::TreeShortPattern, "tree-short-pattern", TLintSeverity::Warning,
     L"a [TREE] pattern whose fixed part (what is not a wildcard) is shorter than four characters",
     L"the pattern {1} fixes only {2}: it removes every folder of {3} whose name it matches"},
    {TLintRule::TaskMicrosoft, "task-microsoft", TLintSeverity::Warning,
     L"a [TASK] path under \"\\Microsoft\\\", where Windows keeps its own tasks",
     L"the task path {1} lies under \"\\Microsoft\\\", where Windows keeps its own tasks: make sure it is the "
     L"target's"},
};

// The table is indexed by rule: each row stands at its own rule's place.
static_assert([] {
    for (size_t i = 0; i < std::size(kLintRules); ++i)
        if (static_cast<size_t>(kLintRules[i].Rule) != i) return false;
    return true;
}());

constexpr const TLintRuleInfo& LintRuleInfo(TLintRule rule) { return kLintRules[static_cast<size_t>(rule)]; }

// The rule of an id as printed; null for an id that no rule has.
const TLintRuleInfo* FindLintRule(std::string_view id);

}  // namespace purgex
