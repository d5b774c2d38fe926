// The recipe checks' section walks: each section is read as the program reads
// it, and each entry that a step would get is checked by the rules of that
// step's section. What the rules know of Windows is in LintTables.h, how they
// read paths and keys in LintPaths.h.
#include "core/RecipeLint.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <unordered_map>

#include "core/LintPaths.h"
#include "core/LintTables.h"
#include "core/RecipeLines.h"
#include "core/RemovalRules.h"
#include "core/RemovalRun.h"
#include "core/SectionRules.h"
#include "core/TextRules.h"

namespace purgex {

namespace {

using namespace lint;

// ---------------------------------------------------------------------------
// The sections the program reads: the steps' from the step table, and two
// that no step walks.

struct TSectionUse {
    const TStepInfo* Step = nullptr;  // the step that walks it; null for none
    size_t Index = 0;                 // which of the step's sections it is
    bool NamesRead = true;            // whether anything reads its entries at all
};

// The target's description, which the window shows, and a section that stands
// in the built-in recipe and that nothing reads.
constexpr std::pair<std::wstring_view, bool> kSectionsOfNoStep[] = {{L"APPTYPE", true}, {L"REGISTRY_NAME", false}};

std::optional<TSectionUse> KnownSection(std::wstring_view name) {
    for (const TStepInfo& row : kRemovalSteps)
        for (size_t i = 0; i < row.Sections.size(); ++i)
            if (!row.Sections[i].empty() && EqualsAsciiNoCase(row.Sections[i], name)) return TSectionUse{&row, i};
    for (const auto& [section, namesRead] : kSectionsOfNoStep)
        if (EqualsAsciiNoCase(section, name)) return TSectionUse{nullptr, 0, namesRead};
    return std::nullopt;
}

// The steps whose values go through ExpandFolderPlaceholders.
bool ExpandsPlaceholders(TRemovalStep step) {
    return step == TRemovalStep::Services || step == TRemovalStep::BrowserHelperObjects ||
           step == TRemovalStep::FilesAndFolders || step == TRemovalStep::Trees || step == TRemovalStep::Shortcuts;
}

// The rule's ASCII message with the finding's details in place of {1}, {2}, ...
std::wstring FillTemplate(std::string_view message, std::initializer_list<std::wstring_view> details) {
    std::wstring text;
    for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '{' && i + 2 < message.size() && message[i + 2] == '}' && message[i + 1] >= '1' &&
            message[i + 1] <= '9') {
            const size_t index = static_cast<size_t>(message[i + 1] - '1');
            if (index < details.size()) text += details.begin()[index];
            i += 2;
            continue;
        }
        text += static_cast<wchar_t>(message[i]);
    }
    return text;
}

// ---------------------------------------------------------------------------
// The checks.

struct TLineEntry {
    // Counted from 1 over all lines, blank ones and comments included. The two views beside it
    // point into the recipe's bytes and are not decoded.
    size_t Line;
    std::string_view NameBytes;
    std::string_view ValueBytes;
};

// One header and the entries up to the next header. A second section of the same name gets a place
// of its own, with EarlierLine set, and its entries are counted but not checked.
struct TSectionPlace {
    std::wstring Name;
    size_t Line;
    std::vector<TLineEntry> Entries;
    std::optional<size_t> EarlierLine;  // the header of the first section of this name
};

class TRecipeLinter {
public:
    // Keeps a view and a reference, not copies, so the bytes and the decoder must outlive the
    // object.
    TRecipeLinter(std::string_view bytes, const TDecoder& decode) : Bytes(bytes), Decode(decode) {}

    std::vector<TLintFinding> Run() {
        // Must be finished before any section is checked: the checks need each section's complete
        // entries and their lines.
        ReadLines();
        for (const TSectionPlace& place : Places) CheckSection(place);
        // The line faults were all reported before the section faults, so the two have to be
        // merged by line. The sort is stable, which keeps findings on the same line in the order
        // they were reported.
        std::stable_sort(Findings.begin(), Findings.end(),
                         [](const TLintFinding& a, const TLintFinding& b) { return a.Line < b.Line; });
        // Findings is a member and not a local, so without the move the whole list would be
        // copied.
        return std::move(Findings);
    }

private:
    void Report(TLintRule id, size_t line, std::wstring_view section, std::wstring_view entry,
                std::initializer_list<std::wstring_view> details) {
        const TLintRuleInfo* rule = &LintRuleInfo(id);
        std::wstring message;
        if (!section.empty()) {
            message = L"[" + std::wstring(section) + L"]";
            if (!entry.empty())
                message += L" " + (entry.find_first_of(L" \t:\"") == std::wstring_view::npos ? std::wstring(entry)
                                                                                               : Shown(entry));
            message += L": ";
        }
        message += FillTemplate(rule->Message, details);
        Findings.push_back({rule->Id, rule->Severity, line, std::wstring(section), std::wstring(entry),
                            std::move(message), false});
    }

    void ReadLines() {
        std::string_view text = Bytes;
        if (size_t nul = text.find('\0'); nul != std::string_view::npos) {
            text = text.substr(0, nul);
            // The NUL stands on the line after the last whole line before it.
            size_t line = SplitRecipeLines(text).size();
            if (text.empty() || text.back() == '\r' || text.back() == '\n') ++line;
            Report(TLintRule::NulByte, line, L"", L"", {});
        }
        Text = text;
        size_t number = 0;
        ForEachRecipeLine(text, [&](std::string_view bytes) {
            ++number;
            ReadLine(number, bytes);
            return true;
        });
    }

    void ReadLine(size_t number, std::string_view bytes) {
        const std::wstring_view section = Places.empty() ? std::wstring_view() : Places.back().Name;
        if (!Decode(bytes)) {
            const bool byteOrderMark = number == 1 && bytes.starts_with("\xEF\xBB\xBF");
            Report(TLintRule::NotCp949, number, section, L"",
                   {byteOrderMark ? L": it starts with a UTF-8 byte-order mark, which a recipe must not have" : L""});
        }
        const TRecipeLine line = ReadRecipeLine(bytes);
        switch (line.Kind) {
        case TRecipeLineKind::Blank:
        case TRecipeLineKind::Comment:
            return;
        case TRecipeLineKind::SectionHeader: {
            TSectionPlace place{DecodeRecipeText(Decode, line.Section), number, {}, std::nullopt};
            auto [first, added] = FirstSectionLine.try_emplace(AsciiUpper(place.Name), number);
            if (!added) place.EarlierLine = first->second;
            Places.push_back(std::move(place));
            return;
        }
        case TRecipeLineKind::Entry:
            if (Places.empty()) {
                Report(TLintRule::NotAnEntry, number, L"", L"", {L"stands before the first section header"});
                return;
            }
            Places.back().Entries.push_back({number, line.Name, line.Value});
            return;
        case TRecipeLineKind::Other:
            Report(TLintRule::NotAnEntry, number, section, L"",
                   {bytes.find('=') == std::string_view::npos ? L"holds no \"=\"" : L"has no name before its \"=\""});
            return;
        }
    }

    void CheckSection(const TSectionPlace& place) {
        const std::optional<TSectionUse> use = KnownSection(place.Name);
        if (!use) {
            Report(TLintRule::SectionUnknown, place.Line, place.Name, L"", {});
            return;
        }
        if (place.EarlierLine) {
            Report(TLintRule::SectionTwice, place.Line, place.Name, L"",
                   {Decimal(*place.EarlierLine), Entries(place.Entries.size())});
            return;
        }
        if (!use->NamesRead) return;

        // The section as the reader hands it over; its entries are those of this
        // place, in order, the last one possibly cut short.
        TEntryList list;
        ReadSectionValues(Text, place.Name, Decode, list);
        const size_t count = std::min(list.Count(), place.Entries.size());
        auto lineOf = [&](size_t i) { return i < place.Entries.size() ? place.Entries[i].Line : place.Line; };

        CheckNamesLimit(place, list, count);
        std::unordered_map<std::wstring, size_t> firstByName;
        std::vector<bool> repeated(count, false);
        for (size_t i = 0; i < count; ++i) {
            const std::wstring& name = list.Names(i);
            if (place.Entries[i].ValueBytes.size() > kValueBufferBytes - 1)
                Report(TLintRule::ValueCut, lineOf(i), place.Name, name,
                       {Decimal(place.Entries[i].ValueBytes.size()), Decimal(kValueBufferBytes - 1)});
            auto [first, added] = firstByName.try_emplace(AsciiUpper(name), i);
            if (!added) {
                repeated[i] = true;
                Report(TLintRule::NameTwice, lineOf(i), place.Name, name,
                       {Decimal(lineOf(first->second)),
                        Shown(DecodeRecipeText(Decode, place.Entries[i].ValueBytes))});
            }
        }
        if (!use->Step) return;

        // The walk ends at the first empty value.
        size_t walked = 0;
        while (walked < count && !list.Values(list.Names(walked)).empty()) ++walked;
        if (walked + 1 < count)
            Report(TLintRule::Unreached, lineOf(walked + 1), place.Name, list.Names(walked + 1),
                   {Shown(list.Names(walked)), Decimal(lineOf(walked)), Entries(count - walked - 1)});
        // A step that the Start button leaves off: the service step.
        if (!use->Step->StartButton && walked > 0)
            Report(TLintRule::ServiceStepOff, place.Line, place.Name, L"", {Counted(walked, L"service", L"services")});
        for (size_t i = 0; i < walked; ++i)
            if (!repeated[i]) CheckEntry(*use, place.Name, lineOf(i), list.Names(i), list.Values(list.Names(i)));
    }

    void CheckNamesLimit(const TSectionPlace& place, const TEntryList& list, size_t count) {
        size_t listBytes = 1;
        for (const TLineEntry& entry : place.Entries) listBytes += entry.NameBytes.size() + 1;
        if (listBytes <= kSectionNamesBufferBytes) return;
        // The first name not handed over whole: the one cut short, or the one
        // after the last handed over.
        size_t whole = 0;
        while (whole < count && list.Names(whole) == DecodeRecipeText(Decode, place.Entries[whole].NameBytes)) ++whole;
        if (whole >= place.Entries.size()) return;
        const std::wstring cut = whole < count ? L"; this entry's name is read cut short as " + Shown(list.Names(whole)) : L"";
        Report(TLintRule::NamesOverflow, place.Entries[whole].Line, place.Name,
               DecodeRecipeText(Decode, place.Entries[whole].NameBytes),
               {Decimal(listBytes), Decimal(kSectionNamesBufferBytes), Entries(place.Entries.size() - whole), cut});
    }

    void CheckEntry(const TSectionUse& use, std::wstring_view section, size_t line, const std::wstring& name,
                    const std::wstring& value) {
        const TRemovalStep step = use.Step->Step;
        if (ExpandsPlaceholders(step)) {
            for (const TPlaceholderFault& fault : FindPlaceholderFaults(value))
                Report(TLintRule::PlaceholderUnknown, line, section, name, {Shown(fault.Text), fault.Why});
            // A shortcut entry's name is a folder too.
            if (step == TRemovalStep::Shortcuts)
                for (const TPlaceholderFault& fault : FindPlaceholderFaults(name))
                    Report(TLintRule::PlaceholderUnknown, line, section, name, {Shown(fault.Text), fault.Why});
        } else if (step != TRemovalStep::StartupEntries) {
            std::optional<std::wstring> literal = FindPlaceholderLike(value);
            if (!literal && step == TRemovalStep::RegistryKeys) literal = FindPlaceholderLike(name);
            if (literal) Report(TLintRule::PlaceholderLiteral, line, section, name, {Shown(*literal)});
        }
        switch (step) {
        case TRemovalStep::Processes: return CheckProcess(section, line, name, value);
        case TRemovalStep::Services: return CheckService(section, line, name, value);
        case TRemovalStep::BrowserHelperObjects: return CheckComponent(section, line, name, value);
        case TRemovalStep::StartupEntries:
            if (IsEmptyName(name))
                Report(TLintRule::NameEmpty, line, section, name, {L"the Run value name", Shown(name)});
            return;
        case TRemovalStep::UninstallEntries: return CheckUninstall(section, line, name, value);
        // The registry key step's sections: the user's keys, then the machine's.
        case TRemovalStep::RegistryKeys:
            return CheckKey(use.Index == 0 ? TRootKey::CurrentUser : TRootKey::LocalMachine, section, line, name,
                            value);
        // The file step's sections: the files, then the folders.
        case TRemovalStep::FilesAndFolders:
            return use.Index == 0 ? CheckFile(section, line, name, value) : CheckFolder(section, line, name, value);
        case TRemovalStep::Trees: return CheckTree(section, line, name, value);
        case TRemovalStep::Tasks: return CheckTask(section, line, name, value);
        case TRemovalStep::Shortcuts: return CheckShortcut(section, line, name, value);
        case TRemovalStep::RegistryRecovery: return CheckRecovery(section, line, name, value);
        }
    }

    void CheckTree(std::wstring_view section, size_t line, const std::wstring& name, const std::wstring& value) {
        if (!IsAbsoluteOnceExpanded(value)) {
            Report(TLintRule::RelativePath, line, section, name, {Shown(value), kNotAbsolute});
            return;
        }
        CheckShortName(section, line, name, value, value);
        const TTreePattern pattern = SplitTreePattern(value);
        if (std::optional<std::wstring> what = SharedFolderMatching(value)) {
            Report(TLintRule::TreeSharedFolder, line, section, name, {Shown(value), *what});
            return;
        }
        if (!HoldsWildcards(pattern.Leaf)) return;
        size_t fixed = 0;
        for (wchar_t c : pattern.Leaf) fixed += c != L'*' && c != L'?';
        if (fixed < 4)
            Report(TLintRule::TreeShortPattern, line, section, name,
                   {Shown(pattern.Leaf), Counted(fixed, L"character", L"characters"), Shown(pattern.Parent)});
    }

    void CheckShortcut(std::wstring_view section, size_t line, const std::wstring& name, const std::wstring& value) {
        for (const std::wstring* path : {&name, &value})
            if (!IsAbsoluteOnceExpanded(*path)) {
                Report(TLintRule::RelativePath, line, section, name, {Shown(*path), kNotAbsolute});
                return;
            }
        const TFolderClass target = ClassifyFolder(value);
        if (target.Kind == TFolderKind::Shared || target.Kind == TFolderKind::Root)
            Report(TLintRule::ShortcutSharedTarget, line, section, name, {Shown(value), target.What});
    }

    void CheckTask(std::wstring_view section, size_t line, const std::wstring& name, const std::wstring& value) {
        const TTaskPath task = ParseTaskPath(value);
        if (task.Empty) {
            Report(TLintRule::TaskEmpty, line, section, name, {Shown(value)});
            return;
        }
        if (task.Path.size() >= 10 && EqualsAsciiNoCase(std::wstring_view(task.Path).substr(0, 10), L"\\Microsoft") &&
            (task.Path.size() == 10 || task.Path[10] == L'\\'))
            Report(TLintRule::TaskMicrosoft, line, section, name, {Shown(value)});
    }

    void CheckProcess(std::wstring_view section, size_t line, const std::wstring& name, const std::wstring& value) {
        if (value.find_first_of(L"\\/") != std::wstring::npos)
            Report(TLintRule::ProcessPath, line, section, name, {Shown(value)});
        std::wstring_view core = value;
        if (core.size() >= 4 && EqualsAsciiNoCase(core.substr(core.size() - 4), L".exe")) core.remove_suffix(4);
        if (core.size() < 5) Report(TLintRule::ProcessShort, line, section, name, {Shown(value)});
        for (std::string_view system : kSystemProcesses)
            if (const std::wstring process = FromAscii(system); ContainsAsciiNoCase(process, value)) {
                Report(TLintRule::ProcessSystem, line, section, name, {Shown(value), process});
                break;
            }
    }

    void CheckService(std::wstring_view section, size_t line, const std::wstring& name, const std::wstring& value) {
        std::wstring_view service = value;
        while (!service.empty() && (service.front() == L'"' || IsWhiteSpace(service.front()))) service.remove_prefix(1);
        while (!service.empty() && (service.back() == L'"' || IsWhiteSpace(service.back()))) service.remove_suffix(1);
        for (std::string_view system : kSystemServices)
            if (EqualsAsciiNoCase(service, system)) {
                Report(TLintRule::ServiceSystem, line, section, name, {Shown(value)});
                return;
            }
    }

    void CheckComponent(std::wstring_view section, size_t line, const std::wstring& name, const std::wstring& value) {
        const TFolderAndMask split = SplitFolderAndMask(value);
        const TFolderClass folder = ClassifyFolder(split.Folder);
        CheckShortName(section, line, name, value, split.Folder);
        if (split.Folder.empty() || folder.Kind == TFolderKind::Relative) {
            Report(TLintRule::RelativePath, line, section, name,
                   {Shown(value), L"Purgex refuses it: the system would look for a library of that name in "
                                  L"folders of its own choice and take away the registration of what it finds"});
        } else if (folder.Kind == TFolderKind::Shared || folder.Kind == TFolderKind::Root) {
            Report(TLintRule::ComponentInSystemFolder, line, section, name, {Shown(value), folder.What});
        }
    }

    void CheckUninstall(std::wstring_view section, size_t line, const std::wstring& name, const std::wstring& value) {
        if (IsEmptyName(value)) {
            Report(TLintRule::NameEmpty, line, section, name, {L"the Uninstall entry", Shown(value)});
            return;
        }
        if (!value.starts_with(L'\\')) return;
        const TKeyName key = KeyName(SplitParts(value, L"\\"));
        Report(TLintRule::UninstallRooted, line, section, name, {Shown(value), Shown(Join(key.Parts))});
        if (std::optional<std::wstring> why = WhyKeyTooBroad(key))
            Report(TLintRule::KeyTooBroad, line, section, name,
                   {L"HKEY_CURRENT_USER\\" + Join(key.Parts) + L" and HKEY_LOCAL_MACHINE\\" + Join(key.Parts), *why});
    }

    void CheckKey(TRootKey root, std::wstring_view section, size_t line, const std::wstring& name,
                  const std::wstring& value) {
        const TKeyName key = DeletedKey(name, value);
        if (std::optional<std::wstring> why = WhyKeyTooBroad(key)) {
            Report(TLintRule::KeyTooBroad, line, section, name, {ShownKey(root, key), *why});
            return;
        }
        // The machine's keys are deleted in both views; a user's class keys,
        // which 64-bit Windows redirects too, only in the run's own.
        if (root == TRootKey::CurrentUser && IsRedirected(root, key))
            Report(TLintRule::RegistryView, line, section, name,
                   {L"the key " + ShownKey(root, key) + L" is deleted in the 32-bit registry view only: on 64-bit "
                    L"Windows that is " + std::wstring(RootKeyName(root)) + L"\\" + key.Parts[0] +
                    L"\\Classes\\Wow6432Node\\" + Join(key.Parts, 2) + L", and the 64-bit key of this name stays"});
    }

    void CheckFile(std::wstring_view section, size_t line, const std::wstring& name, const std::wstring& value) {
        // The deletion cuts the expanded path at its last backslash; Windows
        // takes "/" for a separator too, but not in every kind of path.
        if (SplitFolderAndMask(value).Mask.find(L'/') != std::wstring::npos)
            Report(TLintRule::MaskHoldsSlash, line, section, name, {Shown(SplitFolderAndMask(value).Mask)});
        // The folder as meant, for the checks below.
        const size_t last = value.find_last_of(L"\\/:");
        const std::wstring folder = last == std::wstring::npos ? L"" : value.substr(0, last + 1);
        const std::wstring mask = last == std::wstring::npos ? value : value.substr(last + 1);
        if (!IsAbsoluteOnceExpanded(value)) {
            if (folder.empty())
                Report(TLintRule::FileNoFolder, line, section, name,
                       {Shown(value), L"has no folder part, so it names a file in the root folder of the current "
                                      L"drive"});
            else if (folder.size() == 2 && folder[1] == L':')
                Report(TLintRule::FileNoFolder, line, section, name,
                       {Shown(value), L"stands on the bare drive " + folder + L", which is taken for its root folder " +
                                          folder + L"\\ or for its current folder"});
            else if (folder == L"\\" || folder == L"/")
                Report(TLintRule::FileNoFolder, line, section, name,
                       {Shown(value), L"names the root folder of the current drive, whichever drive that is"});
            else
                Report(TLintRule::RelativePath, line, section, name, {Shown(value), kNotAbsolute});
            return;
        }
        if (mask.empty()) Report(TLintRule::FileNoMask, line, section, name, {Shown(value)});
        CheckShortName(section, line, name, value, folder);
        const TFolderClass where = ClassifyFolder(folder);
        if (where.Kind != TFolderKind::Shared && where.Kind != TFolderKind::Root) return;
        // Files of a shared folder are not the target's to pick by a pattern:
        // "*l32.dll" in %SYSTEM% takes kernel32.dll and shell32.dll.
        if (IsBroadMask(mask))
            Report(TLintRule::BroadMask, line, section, name, {Shown(mask), where.What});
        else if (const size_t wildcard = mask.find_first_of(kWildcards); wildcard != std::wstring::npos)
            Report(TLintRule::WildcardInSharedFolder, line, section, name,
                   {Shown(mask), Shown(mask.substr(wildcard, 1)), where.What});
    }

    // Folders are judged by their long names; a short one could be any folder.
    void CheckShortName(std::wstring_view section, size_t line, const std::wstring& name, const std::wstring& value,
                        std::wstring_view folder) {
        if (std::optional<std::wstring> part = ShortNamePart(folder))
            Report(TLintRule::ShortNameFolder, line, section, name, {Shown(value), Shown(*part)});
    }

    void CheckFolder(std::wstring_view section, size_t line, const std::wstring& name, const std::wstring& value) {
        if (!IsAbsoluteOnceExpanded(value)) {
            Report(TLintRule::RelativePath, line, section, name, {Shown(value), kNotAbsolute});
            return;
        }
        CheckShortName(section, line, name, value, value);
        const TFolderClass folder = ClassifyFolder(value);
        if (folder.Kind == TFolderKind::Shared || folder.Kind == TFolderKind::Root)
            Report(TLintRule::PathSystemFolder, line, section, name, {Shown(value), folder.What});
    }

    void CheckRecovery(std::wstring_view section, size_t line, const std::wstring& name, const std::wstring& value) {
        std::vector<std::wstring> fields;
        SplitString(fields, value, kRecoveryDelimiter);
        if (fields.size() < 3)
            Report(TLintRule::RecoveryFields, line, section, name,
                   {fields.size() == 1 ? L"one field" : L"two fields",
                    fields.size() == 1 ? L"it does nothing"
                                       : L"it only makes sure that the key exists, and writes no value"});
        if (fields.size() < 2) return;
        const TRootKey root = RecoveryRootKey(fields[0]);
        if (root == TRootKey::CurrentUser && fields[0] != RootKeyName(TRootKey::CurrentUser)) {
            std::wstring_view otherCase;
            for (TRootKey known : {TRootKey::ClassesRoot, TRootKey::LocalMachine, TRootKey::CurrentUser})
                if (EqualsAsciiNoCase(fields[0], RootKeyName(known))) otherCase = L" (it is written in other letter case)";
            Report(TLintRule::RecoveryRoot, line, section, name, {Shown(fields[0]), otherCase});
        }
        const TKeyName key = KeyName(SplitParts(fields[1], L"\\"));
        if (IsRedirected(root, key))
            Report(TLintRule::RegistryView, line, section, name,
                   {L"the key " + ShownKey(root, key) + L" is written in the 64-bit registry view only, while 32-bit "
                    L"programs see another key of this name on 64-bit Windows"});
    }

    // The whole input, any NUL byte and what follows it included.
    std::string_view Bytes;
    std::string_view Text;  // up to a NUL byte, as the reader reads it
    // The caller's decoder itself, not a copy.
    const TDecoder& Decode;
    // In the order of the recipe; while lines are read, the last one is the section that new
    // entries go to.
    std::vector<TSectionPlace> Places;
    std::unordered_map<std::wstring, size_t> FirstSectionLine;  // by the name folded
    std::vector<TLintFinding> Findings;
};

}  // namespace

const TLintRuleInfo* FindLintRule(std::string_view id) {
    for (const TLintRuleInfo& rule : kLintRules)
        if (rule.Id == id) return &rule;
    return nullptr;
}

// The linter lives just for this one expression, so the bytes and the decoder need to last no
// longer than the call; the findings hold their section, entry and message texts as strings of
// their own.
std::vector<TLintFinding> LintRecipe(std::string_view bytes, const TDecoder& decode) {
    return TRecipeLinter(bytes, decode).Run();
}

}  // namespace purgex
