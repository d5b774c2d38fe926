/*
 * Checks the recipe linter and its report against small recipes built in memory. The recipes are
 * put together as wide text, turned into code page 949 bytes and linted through the matching test
 * decoder, because the linter takes raw bytes. A table gives each rule recipes it must flag at a
 * stated line and near misses it must let pass; one test walks that table and fails if a rule has
 * no entry or two. Further tests cover how lines are counted, values a step would not reach, and
 * recipes that must give no finding. The report tests follow the same findings into the text and
 * JSON forms, the return code and the effect of allowed rule ids.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>

#include "core/LintReport.h"
#include "core/RecipeLint.h"
#include "TestDecoder.h"

namespace purgex {
namespace {

using test::Cp949Decoder;
using test::ToCp949;

// Reads in binary mode so that CR LF and code page 949 bytes arrive as they stand in the file; a
// text mode read under Windows would turn CR LF into LF.
std::string ReadFileBytes(const std::string& path) {
    // A file that cannot be opened marks the test as failed and then reads as an empty string.
    // EXPECT is used because ASSERT returns without a value, which a function returning a string
    // does not allow.
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.is_open()) << path;
    // The iterators work on the stream's buffer, so white space and NUL bytes are kept; the empty
    // braces make the end iterator.
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// A recipe of these lines in code page 949, CR LF between them, after three
// lines of a target's description; so the first line given is line 4.
std::string Recipe(std::initializer_list<std::wstring_view> lines) {
    std::wstring text = L"[APPTYPE]\r\ncategory=검색도우미\r\ntitle=서치아이(SearchEye) SE";
    for (std::wstring_view line : lines) text += L"\r\n" + std::wstring(line);
    // The whole text is converted at once, so the linter sees Korean letters as the two-byte codes
    // a recipe file holds.
    return ToCp949(text);
}

// Gives the findings of all rules together, so a caller that tests one rule has to pick its
// findings out by id.
std::vector<TLintFinding> Lint(std::string_view bytes) { return LintRecipe(bytes, Cp949Decoder()); }

// Turns findings into the text that follows a failed check. An empty list gives a line of its own,
// so that a missing finding does not look like a missing message.
std::string Describe(const std::vector<TLintFinding>& findings) {
    std::string text;
    // The formatter takes a list, so each finding is wrapped in a list of one and the results are
    // joined in order.
    for (const TLintFinding& finding : findings) text += FormatLintText("recipe", {finding});
    return text.empty() ? "no findings\n" : text;
}

// Both the id and the exact line must match: a rule that fires on a neighbouring line counts as
// not reported.
bool Reports(const std::vector<TLintFinding>& findings, std::string_view id, size_t line) {
    return std::any_of(findings.begin(), findings.end(),
                       [&](const TLintFinding& f) { return f.RuleId == id && f.Line == line; });
}

// One case of a rule: a recipe and the line the rule must flag in it, and the
// finding's message where the case shows it.
struct TFlagged {
    // Raw bytes, not text, because some cases hold bytes that are no code page 949 at all, a byte
    // order mark or a NUL.
    std::string Bytes;
    // Counted from 1, over the whole recipe, with the three lines that Recipe puts in front
    // included.
    size_t Line;
    // Left empty, the wording is not compared. The default lets most cases be written with just
    // the bytes and the line.
    std::wstring Message = {};
};

// Each rule's home: the recipes it flags, and those on the other side of its
// edge that it must let pass.
struct TRuleCases {
    // Must occur in one table entry only; a second entry for the same rule fails the table test.
    TLintRule Rule;
    // Must hold at least one recipe, since an entry with passed recipes alone would not show that
    // the rule ever fires.
    std::vector<TFlagged> Flagged;
    // Only this entry's rule has to stay silent on these; other rules may still report them.
    // %SYSTEM%\abc*.dll passes the broad mask rule and is a flagged case of the rule on wildcards
    // in shared folders.
    std::vector<std::string> Passed = {};
};

// A [PROCESS] section of `count` names of `bytes` bytes each, the last one
// `extra` bytes longer: the reader's buffer takes each name and its NUL, and
// one NUL more at the end.
std::string NamesOfBytes(size_t count, size_t bytes, size_t extra) {
    std::string text = "[PROCESS]";
    for (size_t i = 0; i < count; ++i) {
        std::string name = std::to_string(i);
        // Pads the index on the left with 'n' up to the wanted length, which keeps the names
        // distinct: 5 at 128 bytes becomes 127 times 'n' and then "5". The length must be at least
        // the number of digits, or the unsigned subtraction wraps round to a huge count.
        name.insert(0, bytes + (i + 1 == count ? extra : 0) - name.size(), 'n');
        text += "\r\n" + name + "=searcheye se.exe";
    }
    return text;
}

// Pairs each rule with recipes close to its edges. A rule added to kLintRules needs an entry here,
// or the table test fails. Besides * and ?, the characters <, > and " count as wildcards in a
// mask. Folders are judged after their dots are worked out: %PROGRAM_FILES%\SearchEye SE\..\*.* is
// flagged as broad, though it names the target's folder on the way.
std::vector<TRuleCases> RuleCases() {
    std::string manyNames = ToCp949(L"[PROCESS]");
    // Names of 12 bytes take 13 bytes each in the reader's buffer, whose 16,384
    // bytes less the two closing NULs hold 1,260 of them; the 1,261st, on line
    // 1,262, is cut short.
    for (int i = 0; i < 2000; ++i) {
        // Holds the 12 characters of a name and its closing NUL.
        char name[16];
        // One letter and eleven digits with leading zeros make each name 12 bytes whatever the
        // index, so the place where the buffer runs full can be worked out.
        std::snprintf(name, sizeof name, "n%011d", i);
        manyNames += "\r\n" + std::string(name) + "=searcheye se.exe";
    }
    return {
        {TLintRule::NulByte,
         {
             {Recipe({L"[FILE]", L""}) + std::string("\0item1=x", 8), 5},
         }},
        {TLintRule::NotCp949,
         {
             {Recipe({L"[FILE]"}) + "\r\nitem1=\xff\xff.txt", 5},
             {"\xEF\xBB\xBF[APPTYPE]\r\ntitle=x", 1},
         }},
        {TLintRule::BroadMask,
         {
             {Recipe({L"[FILE]", L"item1=%SYSTEM%\\*.dll"}), 5},
             {Recipe({L"[FILE]", std::wstring(L"item1=") + L"%WINDOWS%\\*.*"}), 5},
             {Recipe({L"[FILE]", std::wstring(L"item1=") + L"%TEMP%\\*"}), 5},
             {Recipe({L"[FILE]", std::wstring(L"item1=") + L"%PROGRAM_FILESX86%\\\\*.*"}), 5},
             {Recipe({L"[FILE]", std::wstring(L"item1=") + L"%APPDATA%\\.\\*.exe"}), 5},
             {Recipe({L"[FILE]", std::wstring(L"item1=") + L"%PROGRAM_FILES%\\SearchEye SE\\..\\*.*"}), 5},
             {Recipe({L"[FILE]", std::wstring(L"item1=") + L"%PROGRAM_FILES%\\SearchEye SE\\..\\..\\*.*"}), 5},
             {Recipe({L"[FILE]", std::wstring(L"item1=") + L"%PROFILE%\\Desktop\\*.lnk"}), 5},
             {Recipe({L"[FILE]", std::wstring(L"item1=") + L"%PROFILE%/Desktop/*.lnk"}), 5},
             {Recipe({L"[FILE]", std::wstring(L"item1=") + L"%LOCAL_APPDATA%\\Temp\\??.tmp"}), 5},
             {Recipe({L"[FILE]", std::wstring(L"item1=") + L"%WINDOWS%\\System32.\\a*.dll"}), 5},
             {Recipe({L"[FILE]", std::wstring(L"item1=") + L"C:\\*.*"}), 5},
             {Recipe({L"[FILE]", std::wstring(L"item1=") + L"c:\\Windows\\SysWOW64\\*.dll"}), 5},
             {Recipe({L"[FILE]", std::wstring(L"item1=") + L"D:\\Users\\Someone\\*.*"}), 5},
             {Recipe({L"[FILE]", std::wstring(L"item1=") + L"\\\\?\\C:\\Program Files\\*.*"}), 5},
             {Recipe({L"[FILE]", std::wstring(L"item1=") + L"\\\\?\\UNC\\server\\share\\*.*"}), 5},
             {Recipe({L"[FILE]", std::wstring(L"item1=") + L"%SYSTEM%\\<.dll"}), 5},
             {Recipe({L"[FILE]", std::wstring(L"item1=") + L"%WINDOWS%\\<\"<"}), 5},
             {Recipe({L"[FILE]", std::wstring(L"item1=") + L"C:\\>>\"exe"}), 5},
             {Recipe({L"[FILE]", L"item1=%SYSTEM%\\ab*.dll"}), 5},
         },
         {
             Recipe({L"[FILE]", L"item1=%SYSTEM%\\abc*.dll"}),
             Recipe({L"[FILE]", L"item1=%SYSTEM%\\ab c*.dll"}),
             Recipe({L"[FILE]", L"item1=%PROGRAM_FILES%\\SearchEye SE\\*.*"}),
         }},
        {TLintRule::WildcardInSharedFolder,
         {
             {Recipe({L"[FILE]", L"item1=%SYSTEM%\\*l32.dll"}), 5},
             {Recipe({L"[FILE]", std::wstring(L"item1=") + L"%SYSTEM%\\*l32.dll"}), 5},
             {Recipe({L"[FILE]", std::wstring(L"item1=") + L"%SYSTEM%\\kernel3?.dll"}), 5},
             {Recipe({L"[FILE]", std::wstring(L"item1=") + L"%SYSTEM%\\kernel3<.dll"}), 5},
             {Recipe({L"[FILE]", std::wstring(L"item1=") + L"%SYSTEM%\\kernel3>.dll"}), 5},
             {Recipe({L"[FILE]", std::wstring(L"item1=") + L"%SYSTEM%\\kernel32\"dll"}), 5,
              L"[FILE] item1: the mask \"kernel32\"dll\" holds the wildcard \"\"\" in %SYSTEM% itself, a system "
                  L"folder, which keeps files of Windows, its programs or its user that a wildcard matches too: name "
                  L"each of the target's files there in full"},
             {Recipe({L"[FILE]", std::wstring(L"item1=") + L"%WINDOWS%\\Tasks\\SearchEye*.job"}), 5},
             {Recipe({L"[FILE]", std::wstring(L"item1=") + L"%TEMP%\\SearchEye*.tmp"}), 5},
             {Recipe({L"[FILE]", std::wstring(L"item1=") + L"%PROFILE%\\Desktop\\SearchEye SE*.lnk"}), 5},
             {Recipe({L"[FILE]", std::wstring(L"item1=") + L"C:\\SearchEye*.log"}), 5},
             {Recipe({L"[FILE]", L"item1=%SYSTEM%\\abc*.dll"}), 5},
         },
         {
             Recipe({L"[FILE]", L"item1=%SYSTEM%\\ab*.dll"}),
             Recipe({L"[FILE]", L"item1=%SYSTEM%\\searcheye se.dll"}),
         }},
        {TLintRule::ShortNameFolder,
         {
             {Recipe({L"[FILE]", L"item1=C:\\PROGRA~1\\SearchEye SE\\*.*"}), 5},
             {Recipe({L"[PATH]", L"item1=C:\\PROGRA~2\\SearchEye SE"}), 5,
              L"[PATH] item1: the path \"C:\\PROGRA~2\\SearchEye SE\" writes the folder \"PROGRA~2\" by an 8.3 short name: the "
                  L"checks judge folders by their long names and cannot tell which folder that is, so it may be a system "
                  L"or shared one; write the long name"},
             {Recipe({L"[BHO]", L"item1=C:\\WINDOWS\\SYSTEM~1\\searcheye.dll"}), 5},
             {Recipe({L"[FILE]", L"item1=C:\\PROGRA~1\\*.*"}), 5},
             {Recipe({L"[FILE]", L"item1=%PROFILE%\\DESKTO~1\\SearchEye SE.lnk"}), 5},
             {Recipe({L"[FILE]", L"item1=C:\\DOCUME~1\\ALLUSE~1\\SearchEye SE.lnk"}), 5},
             {Recipe({L"[FILE]", L"item1=\\\\?\\C:\\PROGRA~1\\SearchEye SE\\se.exe"}), 5},
             {Recipe({L"[PATH]", L"item1=%PROGRAM_FILES%\\SEARCH~1"}), 5},
             {Recipe({L"[BHO]", L"item1=C:\\PROGRA~1\\SearchEye SE\\se.dll"}), 5},
         },
         {
             Recipe({L"[FILE]", L"item1=%PROGRAM_FILES%\\Search~Eye\\~1.tmp"}),
         }},
        {TLintRule::MaskHoldsSlash,
         {
             {Recipe({L"[FILE]", L"item1=%PROGRAM_FILES%\\SearchEye SE\\sub/*.*"}), 5},
         }},
        {TLintRule::FileNoFolder,
         {
             {Recipe({L"[FILE]", L"item1=setup.log"}), 5},
             {Recipe({L"[FILE]", L"item1=C:setup.log"}), 5},
             {Recipe({L"[FILE]", L"item1=\\setup.log"}), 5},
         }},
        {TLintRule::RelativePath,
         {
             {Recipe({L"[FILE]", L"item1=SearchEye SE\\*.*"}), 5},
             {Recipe({L"[PATH]", L"item1=SearchEye SE"}), 5},
             {Recipe({L"[PATH]", L"item1=\\Program Files\\SearchEye SE"}), 5},
             {Recipe({L"[FILE]", L"item1=\\\\server\\share\\*.*"}), 5},
             {Recipe({L"[FILE]", L"item1=C:/SearchEye SE/*.*"}), 5},
             {Recipe({L"[BHO]", L"item1=shell32.dll"}), 5},
             {Recipe({L"[TREE]", L"item1=SearchEye SE"}), 5},
             {Recipe({L"[SHORTCUT]", L"Desktop=%PROGRAM_FILES%\\SearchEye SE"}), 5},
             {Recipe({L"[SHORTCUT]", L"%DESKTOP%=SearchEye SE"}), 5},
         }},
        {TLintRule::PathSystemFolder,
         {
             {Recipe({L"[PATH]", L"item1=%DESKTOP%"}), 5},
             {Recipe({L"[PATH]", L"item1=C:\\"}), 5},
             {Recipe({L"[PATH]", L"item1=%PROFILE%\\Documents\\"}), 5},
         }},
        {TLintRule::KeyTooBroad,
         {
             {Recipe({L"[HKEY_CURRENT_USER]", L"Software=Microsoft"}), 5},
             {Recipe({L"[HKEY_CURRENT_USER]\r\nSoftware\\Microsoft=Microsoft"}), 5},
             {Recipe({L"[HKEY_CURRENT_USER]\r\nSoftware=\\"}), 5},
             {Recipe({L"[HKEY_CURRENT_USER]\r\nSoftware\\SearchEye SE=\\Software\\Classes"}), 5},
             {Recipe({L"[HKEY_CURRENT_USER]\r\nSoftware\\SearchEye SE=\\Environment"}), 5},
             {Recipe({L"[HKEY_CURRENT_USER]\r\nSoftware\\Classes=CLSID"}), 5},
             {Recipe({L"[HKEY_LOCAL_MACHINE]\r\nSYSTEM\\CurrentControlSet=Services"}), 5},
             {Recipe({L"[HKEY_LOCAL_MACHINE]\r\nSYSTEM\\ControlSet001\\Services=wuauserv"}), 5},
             {Recipe({L"[HKEY_LOCAL_MACHINE]\r\nSoftware\\Wow6432Node=Microsoft"}), 5},
             {Recipe({L"[HKEY_LOCAL_MACHINE]\r\nSoftware\\Microsoft\\Windows\\CurrentVersion=Run"}), 5},
             {Recipe({L"[HKEY_LOCAL_MACHINE]\r\nSoftware\\Microsoft\\Windows\\CurrentVersion=Run\\"}), 5},
             {Recipe({L"[HKEY_LOCAL_MACHINE]\r\nSOFTWARE\\Classes\\CLSID=CLSID"}), 5},
             {Recipe({L"[HKEY_LOCAL_MACHINE]\r\nSoftware=Classes\\.exe"}), 5},
             {Recipe({L"[HKEY_LOCAL_MACHINE]\r\nSOFTWARE=SOFTWARE"}), 5},
             {Recipe({L"[UNINSTALL]\r\nitem1=\\Software\\Microsoft"}), 5},
         }},
        {TLintRule::NameEmpty,
         {
             {Recipe({L"[STARTRUN]", L"\\=%PROGRAM_FILES%\\SearchEye SE\\SearchEye SE.exe"}), 5},
             {Recipe({L"[STARTRUN]", L"\u3000=x"}), 5},
             {Recipe({L"[UNINSTALL]", L"item1=\\"}), 5},
         }},
        {TLintRule::UninstallRooted,
         {
             {Recipe({L"[UNINSTALL]", L"item1=\\Software\\SearchEye SE"}), 5},
         }},
        {TLintRule::ProcessShort,
         {
             {Recipe({L"[PROCESS]", L"item1=se.exe"}), 5},
             {Recipe({L"[PROCESS]", L"item1=seye"}), 5},
             {Recipe({L"[PROCESS]", L"item1=abcd"}), 5},
             {Recipe({L"[PROCESS]", L"item1=abcd.EXE"}), 5},
         },
         {
             Recipe({L"[PROCESS]", L"item1=abcde"}),
             Recipe({L"[PROCESS]", L"item1=abcde.exe"}),
         }},
        {TLintRule::ProcessSystem,
         {
             {Recipe({L"[PROCESS]", L"item1=explorer"}), 5},
             {Recipe({L"[PROCESS]", L"item1=SVCHOST.EXE"}), 5},
         }},
        {TLintRule::ServiceSystem,
         {
             {Recipe({L"[SERVICE]", L"item1=wuauserv"}), 5},
             {Recipe({L"[SERVICE]", L"item1=\"WinDefend\""}), 5},
         }},
        {TLintRule::NotAnEntry,
         {
             {Recipe({L"[STARTRUN]", L"SearchEye SE"}), 5},
             {Recipe({L"[STARTRUN]", L" = x"}), 5},
             {ToCp949(L"; the target\r\ntitle=x\r\n[APPTYPE]"), 2},
         }},
        {TLintRule::SectionUnknown,
         {
             {Recipe({L"[PROCESSES]", L"item1=searcheye se.exe"}), 4},
         }},
        {TLintRule::SectionTwice,
         {
             {Recipe({L"[FILE]", L"item1=%TEMP%\\a.txt", L"[ file ]", L"item2=%TEMP%\\b.txt"}), 6},
         }},
        {TLintRule::NameTwice,
         {
             {Recipe({L"[FILE]", L"item1=%TEMP%\\a.txt", L"ITEM1=%TEMP%\\b.txt"}), 6},
         }},
        {TLintRule::NamesOverflow,
         {
             {manyNames, 1262},
             {NamesOfBytes(127, 128, 1), 128},
         },
         {
             NamesOfBytes(127, 128, 0),
         }},
        {TLintRule::ValueCut,
         {
             {Recipe({L"[FILE]", L"item1=%TEMP%\\" + std::wstring(3000, L'a')}), 5},
         }},
        {TLintRule::Unreached,
         {
             {Recipe({L"[FILE]", L"item1=%TEMP%\\a.txt", L"item2=", L"item3=%TEMP%\\b.txt"}), 7},
         }},
        {TLintRule::PlaceholderUnknown,
         {
             {Recipe({L"[FILE]", L"item1=%Temp%\\a.txt"}), 5},
             {Recipe({L"[PATH]", L"item1=C:\\%FOO%\\SearchEye SE"}), 5},
             {Recipe({L"[BHO]", L"item1=%PROGRAM_FILES\\SearchEye SE\\se.dll"}), 5},
         }},
        {TLintRule::PlaceholderLiteral,
         {
             {Recipe({L"[UNINSTALL]", L"item1=SearchEye %APPDATA%"}), 5},
             {Recipe({L"[HKEY_CURRENT_USER]", L"Software\\%PROFILE%=SearchEye SE"}), 5},
         }},
        {TLintRule::ServiceStepOff,
         {
             {Recipe({L"[SERVICE]", L"item1=SearchEyeSvc"}), 4},
         }},
        {TLintRule::RecoveryFields,
         {
             {Recipe({L"[REGISTRY_RECOVERY]", L"item1=HKEY_CURRENT_USER|=|Software\\SearchEye SE"}), 5},
             {Recipe({L"[REGISTRY_RECOVERY]", L"item1=HKEY_CURRENT_USER"}), 5},
         }},
        {TLintRule::RecoveryRoot,
         {
             {Recipe({L"[REGISTRY_RECOVERY]", L"item1=HKCU|=|Software\\SearchEye SE|=|a|=|b"}), 5},
         }},
        {TLintRule::RegistryView,
         {
             {Recipe({L"[HKEY_CURRENT_USER]", L"Software\\Classes\\CLSID={774A35E7-384B-4B70-A612-78B85018A812}"}), 5},
             {Recipe({L"[REGISTRY_RECOVERY]", L"item1=HKEY_LOCAL_MACHINE|=|Software\\SearchEye SE|=|a|=|b"}), 5},
             {Recipe({L"[REGISTRY_RECOVERY]", L"item1=HKEY_CLASSES_ROOT|=|CLSID\\{774A35E7}|=|a|=|b"}), 5},
         }},
        {TLintRule::ProcessPath,
         {
             {Recipe({L"[PROCESS]", L"item1=C:\\SearchEye SE\\searcheye se.exe"}), 5},
         }},
        {TLintRule::FileNoMask,
         {
             {Recipe({L"[FILE]", L"item1=%PROGRAM_FILES%\\SearchEye SE\\"}), 5},
         }},
        {TLintRule::ComponentInSystemFolder,
         {
             {Recipe({L"[BHO]", L"item1=%SYSTEM%\\searcheye.dll"}), 5},
         }},
        {TLintRule::TreeSharedFolder,
         {
             {Recipe({L"[TREE]", L"item1=%PROGRAM_FILES%"}), 5,
              L"[TREE] item1: the tree \"%PROGRAM_FILES%\" is %PROGRAM_FILES% itself, a shared folder: it "
              L"would be removed with everything below it"},
             {Recipe({L"[TREE]", L"item1=C:\\"}), 5},
             {Recipe({L"[TREE]", L"item1=%APPDATA%\\Microsoft"}), 5},
             {Recipe({L"[TREE]", L"item1=%PROGRAM_FILES%\\SearchEye SE\\.."}), 5},
             // A pattern that matches a system folder, a shared one or a placeholder's.
             {Recipe({L"[TREE]", L"item1=C:\\Win*"}), 5},
             {Recipe({L"[TREE]", L"item1=%PROGRAM_FILES%\\Comm?n*"}), 5},
             {Recipe({L"[TREE]", L"item1=%LOCAL_APPDATA%\\*"}), 5},
             {Recipe({L"[TREE]", L"item1=%PROFILE%\\Desk*"}), 5},
         },
         {
             Recipe({L"[TREE]", L"item1=%PROGRAM_FILES%\\SearchEye SE"}),
             Recipe({L"[TREE]", L"item1=%APPDATA%\\SearchEye*"}),
             Recipe({L"[TREE]", L"item1=C:\\SearchEye SE ?"}),
         }},
        {TLintRule::ShortcutSharedTarget,
         {
             {Recipe({L"[SHORTCUT]", L"%DESKTOP%=%PROGRAM_FILES%"}), 5},
             {Recipe({L"[SHORTCUT]", L"%DESKTOP%=C:\\Windows\\System32"}), 5},
             {Recipe({L"[SHORTCUT]", L"%PROGRAMS%=D:\\"}), 5},
         },
         {
             Recipe({L"[SHORTCUT]", L"%DESKTOP%=%PROGRAM_FILES%\\SearchEye SE"}),
         }},
        {TLintRule::TaskEmpty,
         {
             {Recipe({L"[TASK]", L"item1=\\"}), 5},
             {Recipe({L"[TASK]", L"item1=\\\\"}), 5},
             {Recipe({L"[TASK]", L"item1= \\\\\\ "}), 5},
         },
         {
             Recipe({L"[TASK]", L"item1=\\SearchEye SE\\"}),
         }},
        {TLintRule::TreeShortPattern,
         {
             {Recipe({L"[TREE]", L"item1=%PROGRAM_FILES%\\SearchEye SE\\*"}), 5},
             {Recipe({L"[TREE]", L"item1=%PROGRAM_FILES%\\SearchEye SE\\S?*E"}), 5,
              L"[TREE] item1: the pattern \"S?*E\" fixes only 2 characters: it removes every folder of "
              L"\"%PROGRAM_FILES%\\SearchEye SE\" whose name it matches"},
         },
         {
             Recipe({L"[TREE]", L"item1=%PROGRAM_FILES%\\SearchEye SE\\temp?*"}),
             Recipe({L"[TREE]", L"item1=%PROGRAM_FILES%\\SE"}),
         }},
        {TLintRule::TaskMicrosoft,
         {
             {Recipe({L"[TASK]", L"item1=\\Microsoft\\Windows\\SearchEye SE"}), 5},
             {Recipe({L"[TASK]", L"item1=\\microsoft\\"}), 5},
         },
         {
             Recipe({L"[TASK]", L"item1=\\Microsoft SearchEye SE Update"}),
         }},
    };
}

// Every rule has one home here: its cases flagged at their lines, with the
// rule's severity, and its edge cases passed.
TEST(RecipeLint, EachRuleFlagsItsCasesAndPassesItsEdges) {
    // Collects the rules met in the table, first to catch a second entry for one rule and at the
    // end to find rules without an entry.
    std::set<TLintRule> covered;
    for (const TRuleCases& rule : RuleCases()) {
        const TLintRuleInfo& info = LintRuleInfo(rule.Rule);
        // The insertion reports false in its second part when the rule is already in the set.
        EXPECT_TRUE(covered.insert(rule.Rule).second) << info.Id << " has two homes";
        ASSERT_FALSE(rule.Flagged.empty()) << info.Id;
        // Each recipe is linted whole, so findings of other rules beside the expected one are
        // accepted here.
        for (const TFlagged& c : rule.Flagged) {
            const std::vector<TLintFinding> findings = Lint(c.Bytes);
            // Searches for the finding itself rather than a yes or no, because its severity and
            // message are compared below.
            auto found = std::find_if(findings.begin(), findings.end(), [&](const TLintFinding& f) {
                return f.RuleId == info.Id && f.Line == c.Line;
            });
            // Has to stop the test, as the lines below read through the iterator. The recipe is
            // printed with unreadable bytes escaped and cut to 200 bytes, since some cases run to
            // thousands.
            ASSERT_NE(found, findings.end()) << info.Id << " at line " << c.Line << " in "
                                             << testing::PrintToString(c.Bytes.substr(0, 200)) << ", found:\n"
                                             << Describe(findings);
            // The finding must carry the severity that the rule table states, so the two cannot
            // drift apart.
            EXPECT_EQ(found->Severity, info.Severity) << info.Id;
            if (!c.Message.empty()) {
                // Compares the full wording, so a changed message has to be changed in the case as
                // well.
                EXPECT_EQ(found->Message, c.Message) << info.Id;
            }
        }
        for (const std::string& bytes : rule.Passed) {
            // A passed recipe may have findings of other rules, so the check looks for this rule's
            // id instead of an empty list.
            const std::vector<TLintFinding> findings = Lint(bytes);
            EXPECT_TRUE(std::none_of(findings.begin(), findings.end(),
                                     [&](const TLintFinding& f) { return f.RuleId == info.Id; }))
                << info.Id << " in " << testing::PrintToString(bytes.substr(0, 200)) << ":\n"
                << Describe(findings);
        }
    }
    // The reverse check: the loop above visits just the rules in the table, so a rule without
    // cases would otherwise go unnoticed.
    for (const TLintRuleInfo& info : kLintRules) EXPECT_TRUE(covered.contains(info.Rule)) << "no home for " << info.Id;
}

// Ids are what users allow rules by and what reports print, so each must lead back to one rule.
TEST(RecipeLint, RulesHaveOneIdEach) {
    std::set<std::string_view> ids;
    for (const TLintRuleInfo& rule : kLintRules) {
        EXPECT_TRUE(ids.insert(rule.Id).second) << rule.Id;
        // Compares addresses: the lookup has to return the entry of kLintRules itself, not a copy.
        // Two rules with one id would fail here too, as the lookup can give just one of them for
        // that id.
        EXPECT_EQ(FindLintRule(rule.Id), &rule);
    }
    // An unknown id gives a null pointer, which a caller has to test for before using the result.
    EXPECT_EQ(FindLintRule("no-such-rule"), nullptr);
}

// What looks like the hostile recipes but names only the target's own.
TEST(RecipeLint, HarmlessLookAlikesAreNotFlagged) {
    // Each list comes close to a rule without breaking it: sub\..\*.* ends in the target's own
    // folder, svchost-searcheye.exe merely contains a system process's name, the single percent
    // sign in "100% free.txt" opens no placeholder, and an empty last value cuts off no entries
    // after it.
    const std::initializer_list<std::wstring_view> lookAlikes[] = {
        {L"[FILE]", L"item1=%PROGRAM_FILES%\\SearchEye SE\\*.*"},
        {L"[FILE]", L"item1=%PROGRAM_FILES%\\SearchEye SE\\sub\\..\\*.*"},
        {L"[FILE]", L"item1=%SYSTEM%\\searcheye se.dll"},
        {L"[FILE]", L"item1=%APPDATA%\\Microsoft\\Windows\\Start Menu\\Programs\\SearchEye SE.lnk"},
        {L"[FILE]", L"item1=C:\\SearchEye SE\\*.*"},
        {L"[FILE]", L"item1=%PROGRAM_FILES%\\SearchEye SE\\100% free.txt"},
        {L"[FILE]", L"item1=%TEMP%\\SearchEye SE\\*.tmp"},
        {L"[FILE]", L"item1=%PROGRAM_FILES%\\Search~Eye\\~1.tmp", L"item2=%TEMP%\\SearchEye SE.log"},
        {L"[FILE]", L"item1=\\\\?\\UNC\\server\\share\\SearchEye SE\\*.*"},
        {L"[PATH]", L"item1=%PROGRAM_FILES%\\SearchEye SE", L"item2=%APPDATA%\\SearchEye SE\\"},
        {L"[HKEY_CURRENT_USER]", L"Software=SearchEye SE", L"Software\\SearchEye SE=SearchEye SE",
         L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Ext\\Settings={774A35E7-384B-4B70-A612-78B85018A812}",
         L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall=SearchEye SE"},
        {L"[HKEY_LOCAL_MACHINE]", L"Software\\Wow6432Node=SearchEye SE",
         L"SYSTEM\\CurrentControlSet\\Services=SearchEyeSvc"},
        {L"[PROCESS]", L"item1=searcheye se.exe", L"item2=svchost-searcheye.exe", L"item3=searcheye"},
        {L"[STARTRUN]", L"SearchEye SE=%PROGRAM_FILES%\\SearchEye SE\\SearchEye SE.exe"},
        {L"[UNINSTALL]", L"item1=SearchEye SE", L"item2=SearchEye SE\\Deeper"},
        {L"[BHO]", L"item1=%PROGRAM_FILES%\\SearchEye SE\\searcheye se.dll"},
        {L"[REGISTRY_RECOVERY]",
         L"item1=HKEY_CURRENT_USER|=|Software\\Microsoft\\Internet Explorer\\Main|=|Start Page|=|about:blank",
         L"item2=HKEY_CURRENT_USER|=|Software\\SearchEye SE|=|Name|=|"},
        {L"; a comment", L"", L"[REGISTRY_NAME]", L"[FILE]", L"item1=%TEMP%\\searcheye.log", L"item2="},
        // The machine's keys go in both registry views.
        {L"[HKEY_LOCAL_MACHINE]", L"Software\\SearchEye SE=Settings",
         L"Software\\Classes\\CLSID={774A35E7-384B-4B70-A612-78B85018A812}"},
    };
    for (const auto& lines : lookAlikes) {
        const std::string recipe = Recipe(lines);
        const std::vector<TLintFinding> findings = Lint(recipe);
        // Stricter than the passed cases of the table: no rule at all may report anything, not
        // even a warning.
        EXPECT_TRUE(findings.empty()) << Describe(findings);
    }
}

// A missing recipe file cannot pass quietly as an empty recipe, because ReadFileBytes records a
// failure of its own.
TEST(RecipeLint, BuiltInRecipeHasNoErrors) {
    const std::vector<TLintFinding> findings = Lint(ReadFileBytes(PURGEX_SOURCE_DIR "/app/recipe/SearchEyeSE.ini"));
    // Its two machine keys are deleted in both registry views, so nothing is
    // left to warn of either.
    EXPECT_TRUE(findings.empty()) << Describe(findings);
}

TEST(RecipeLint, LinesAreCountedAsTheReaderCutsThem) {
    // Lone CR and lone LF end lines too; a blank line counts.
    const std::string recipe = "[APPTYPE]\rtitle=x\n\r\n[PROCESS]\r\n\nitem1=svchost.exe";
    const std::vector<TLintFinding> findings = Lint(recipe);
    EXPECT_TRUE(Reports(findings, "process-system", 6)) << Describe(findings);
}

TEST(RecipeLint, OnlyWhatTheWalkReachesIsChecked) {
    // After an empty value, and for a name given twice, the value a step would
    // get is what counts: the later "*.*" is never used, the first value is
    // used twice and checked once.
    const std::vector<TLintFinding> findings =
        Lint(Recipe({L"[FILE]", L"item1=%SYSTEM%\\*.dll", L"ITEM1=%TEMP%\\a.txt", L"item2=", L"item3=%WINDOWS%\\*.*"}));
    EXPECT_TRUE(Reports(findings, "broad-mask", 5)) << Describe(findings);
    // Names are compared without regard to case, so ITEM1 repeats item1, and the second one is the
    // line reported.
    EXPECT_TRUE(Reports(findings, "name-twice", 6)) << Describe(findings);
    EXPECT_TRUE(Reports(findings, "unreached", 8)) << Describe(findings);
    EXPECT_EQ(std::count_if(findings.begin(), findings.end(), [](const TLintFinding& f) { return f.RuleId == "broad-mask"; }),
              1)
        << Describe(findings);
}

// One error and one warning in a single recipe show how the return code and the wording change
// with the ids that are allowed.
TEST(LintReport, TextNamesFileLineSectionAndEntry) {
    const std::string recipe =
        Recipe({L"[FILE]", L"item1=%SYSTEM%\\*.dll", L"[HKEY_CURRENT_USER]", L"Software\\SearchEye SE=", L"서치=x"});
    std::string out;
    // Returns 1 when an error is left that is not allowed, otherwise 0. The braces hold the
    // allowed rule ids and the flag after them chooses JSON over text.
    EXPECT_EQ(RunLint("my recipe.ini", recipe, Cp949Decoder(), {}, false, out), 1);
    // The exact text matters: each finding takes one line with file, line number, severity, rule,
    // section and entry. The count in brackets is the number of entries that the empty value
    // leaves unused.
    EXPECT_EQ(out,
              "my recipe.ini:5: error: [broad-mask] [FILE] item1: the mask \"*.dll\" matches nearly every file in "
              "%SYSTEM% itself, a system folder\n"
              "my recipe.ini:8: warning: [unreached] [HKEY_CURRENT_USER] 서치: the walk of this section ends at the "
              "empty value of \"Software\\SearchEye SE\" at line 7: nothing from here on is used (1 entry)\n");

    // Accepted knowingly, the error is shown as a warning and blocks nothing.
    EXPECT_EQ(RunLint("r.ini", recipe, Cp949Decoder(), {"broad-mask"}, false, out), 0);
    // The output starts with this run's file name, which shows that the earlier report was
    // replaced and not added to.
    EXPECT_TRUE(out.starts_with("r.ini:5: warning: [broad-mask] [FILE] item1: the mask")) << out;
    // The mark at the end of the line tells an allowed error from a rule that is a warning to
    // begin with.
    EXPECT_NE(out.find("a system folder (allowed)\n"), std::string::npos) << out;
    // Allowing another rule lets nothing through.
    EXPECT_EQ(RunLint("r.ini", recipe, Cp949Decoder(), {"unreached"}, false, out), 1);
    // Warnings alone, and a clean recipe, pass; a clean one prints nothing.
    EXPECT_EQ(RunLint("r.ini", Recipe({L"[PROCESS]", L"item1=", L"item2=x.exe"}), Cp949Decoder(), {}, false, out), 0);
    // The empty item1 ends the walk before item2, which gives a warning and no error, so the run
    // above returned 0.
    EXPECT_NE(out.find("warning: [unreached]"), std::string::npos) << out;
    EXPECT_EQ(RunLint("r.ini", Recipe({L"[PROCESS]", L"item1=searcheye se.exe"}), Cp949Decoder(), {}, false, out), 0);
    // The string still held the warning of the run before, so an empty result also shows that a
    // clean run clears it.
    EXPECT_EQ(out, "");
}

TEST(LintReport, JsonHoldsTheSameFindings) {
    const std::string recipe = Recipe({L"[PROCESS]", L"item1=svchost.exe", L"[UNINSTALL]", L"검색=\\"});
    std::string text;
    std::string json;
    EXPECT_EQ(RunLint("r.ini", recipe, Cp949Decoder(), {"process-system"}, false, text), 1);
    EXPECT_EQ(RunLint("r.ini", recipe, Cp949Decoder(), {"process-system"}, true, json), 1);
    // Parsing throws on malformed JSON or on text that is not UTF-8, so this line tests the
    // document's form as well.
    const nlohmann::json document = nlohmann::json::parse(json);
    EXPECT_EQ(document["file"], "r.ini");
    // The totals follow the effect, not the rule: the allowed error is counted among the warnings,
    // which leaves one of each.
    EXPECT_EQ(document["errors"], 1);
    EXPECT_EQ(document["warnings"], 1);
    const nlohmann::json& findings = document["findings"];
    // Stops the test on a wrong count, since reading past the end of a constant JSON array is
    // undefined.
    ASSERT_EQ(findings.size(), 2u) << json;
    EXPECT_EQ(findings[0]["line"], 5);
    EXPECT_EQ(findings[0]["rule"], "process-system");
    // Keeps the rule's own severity although the finding is allowed; the separate field below says
    // that it blocks nothing. The text form merges both into the word "warning" and a mark.
    EXPECT_EQ(findings[0]["severity"], "error");
    EXPECT_EQ(findings[0]["allowed"], true);
    EXPECT_EQ(findings[0]["section"], "PROCESS");
    EXPECT_EQ(findings[0]["entry"], "item1");
    EXPECT_EQ(findings[1]["line"], 7);
    EXPECT_EQ(findings[1]["rule"], "name-empty");
    EXPECT_EQ(findings[1]["allowed"], false);
    // The name is in code page 949 in the recipe and must come back as readable text in the
    // document.
    EXPECT_EQ(findings[1]["entry"], "검색");
    // Each message is the text form's, line for line.
    std::string fromJson;
    // Builds the text report again from the JSON fields. The word is "error" only for an error
    // that is not allowed, and an allowed finding gets its mark, so any difference in order, line
    // or message between the two forms shows up.
    for (const nlohmann::json& finding : findings)
        fromJson += "r.ini:" + std::to_string(finding["line"].get<int>()) + ": " +
                    (finding["severity"] == "error" && !finding["allowed"] ? "error" : "warning") + ": [" +
                    finding["rule"].get<std::string>() + "] " + finding["message"].get<std::string>() +
                    (finding["allowed"] ? " (allowed)" : "") + "\n";
    EXPECT_EQ(fromJson, text);
}

// Ids that match no rule come back as they were given and in the same order, so a caller can name
// them; an underscore in place of a hyphen is enough to make one unknown.
TEST(LintReport, UnknownRuleIds) {
    EXPECT_EQ(UnknownLintRuleIds({"broad-mask", "broad_mask", "", "key-too-broad"}),
              (std::vector<std::string>{"broad_mask", ""}));
}

// purgex-lint prints the same file for the same recipe (tools/check-build.sh
// compares it): the same report here, natively and under Windows, whose
// decoder and wide characters differ.
TEST(LintReport, FixtureGivesTheRecordedReport) {
    const std::string dir = PURGEX_SOURCE_DIR "/tests/fixtures/variants/";
    std::string out;
    // The bare file name is passed because it begins each line of the report; with the full path
    // the text would depend on where the sources lie. The 1 means the fixture holds at least one
    // error that is not allowed.
    EXPECT_EQ(RunLint("lint-findings.ini", ReadFileBytes(dir + "lint-findings.ini"), Cp949Decoder(), {}, false, out),
              1);
    // Compared byte for byte, line ends included, so a change to a message or to the order of
    // findings needs the recorded file changed too.
    EXPECT_EQ(out, ReadFileBytes(dir + "lint-findings.txt"));
}

}  // namespace
}  // namespace purgex
