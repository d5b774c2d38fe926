// The console program's rules that rest on the system, case by case: what makes
// a recipe file unusable (code page 949 as the system decodes it), said with
// where it stands, when a run warns that HKEY_CURRENT_USER is no real user's,
// and how a scheduled path is told among the traces (the system's letter case). The report's own rules are tested natively, in tests/cli-rules.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/CliCommands.h"
#include "cli/RecipeSource.h"
#include "common/SystemFunctions.h"
#include "core/TextRules.h"

namespace purgex {
namespace {

struct TRecipeBytesCase {
    const char* Name;
    // A std::string and not a character pointer, so that the bytes can hold a NUL and still keep
    // their full length.
    std::string Bytes;
    std::optional<std::wstring> Problem;  // nothing: usable
};

// The s suffix used below comes from these literals. Without it, a string starting with NUL would
// be cut to an empty one and test the wrong refusal.
TEST(RecipeBytes, AreRefusedUnlessCodePage949WithoutNulOrByteOrderMarkAndSayWhere) {
    using namespace std::string_literals;
    const std::vector<TRecipeBytesCase> cases = {
        {"ASCII", "[PROCESS]\r\nitem1=x.exe", std::nullopt},
        {"Korean in code page 949", "[APPTYPE]\r\ntitle=\xBC\xAD\xC4\xA1\xBE\xC6\xC0\xCC\r\n", std::nullopt},
        {"empty", "", L"the file is empty: it names nothing to remove"},
        {"a UTF-8 byte-order mark", "\xEF\xBB\xBF[PROCESS]\r\n",
         L"the file begins with a UTF-8 byte-order mark: a recipe is code page 949 text"},
        {"NUL first", "\0[A]"s, L"the file holds a NUL byte at byte offset 0 (line 1): the reader would stop there"},
        {"NUL beginning the second line", "[A]\r\n\0x=1"s,
         L"the file holds a NUL byte at byte offset 5 (line 2): the reader would stop there"},
        {"NUL within the third line, lone line ends", "[A]\rx=1\ny=\0"s,
         L"the file holds a NUL byte at byte offset 10 (line 3): the reader would stop there"},
        {"UTF-8 Korean", "[A]\r\nx=1\r\ntitle=\xEC\x84\x9C\r\n",
         L"line 3 is not code page 949 text: byte 0xEC at column 7 (byte offset 16)"},
        {"a lead byte at the end of a line", "[A]\nx=\xB0\n",
         L"line 2 is not code page 949 text: byte 0xB0 at column 3 (byte offset 6)"},
        {"0xFF after a valid pair", "x=\xB0\xA1\xFF",
         L"line 1 is not code page 949 text: byte 0xFF at column 5 (byte offset 4)"},
    };
    // Comparing the optionals checks both whether there is a problem and its whole wording, so any
    // change to a message must be made in the table as well.
    for (const TRecipeBytesCase& c : cases) EXPECT_EQ(RecipeBytesProblem(c.Bytes), c.Problem) << c.Name;
}

struct TWarningCase {
    std::wstring Sid;
    bool AllUsers;
    std::optional<std::wstring> Names;  // the account as the warning names it; nothing: no warning
};

TEST(CurrentUserWarning, IsGivenWithoutAllUsersToEveryAccountThatIsNoUserAndNamesIt) {
    // Three built-in accounts are named in words with the Sid in brackets; another account that is
    // no user is named by its Sid alone. Sids beginning S-1-5-21- or S-1-12-1- bring no warning
    // here. An empty Sid does bring one, as an unknown account is not taken for a user.
    const std::vector<TWarningCase> cases = {
        {L"S-1-5-18", false, L"SYSTEM (S-1-5-18)"},
        {L"S-1-5-19", false, L"LOCAL SERVICE (S-1-5-19)"},
        {L"S-1-5-20", false, L"NETWORK SERVICE (S-1-5-20)"},
        {L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", false,
         L"the account S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"},
        {L"S-1-5-21-1004336348-1177238915-682003330-512", false, std::nullopt},
        {L"S-1-5-21-0-0-0-1000", false, std::nullopt},
        {L"S-1-12-1-2863311530-1234567890-2345678901-3456789012", false, std::nullopt},
        {L"", false, L"an account that cannot be told"},
        // Every user is handled: nothing to warn of, whoever runs it.
        {L"S-1-5-18", true, std::nullopt},
        {L"", true, std::nullopt},
    };
    // Failures are told apart by index because two Sids, the empty one among them, occur twice,
    // with and without AllUsers.
    for (size_t i = 0; i < cases.size(); ++i) {
        const TWarningCase& c = cases[i];
        const std::optional<std::wstring> warning = CurrentUserWarning(c.Sid, c.AllUsers);
        EXPECT_EQ(warning.has_value(), c.Names.has_value()) << "case " << i;
        // Both optionals are read below, so a case lacking either stops here; a mismatch between
        // them has already been reported by the line above.
        if (!warning || !c.Names) continue;
        EXPECT_TRUE(warning->starts_with(L"this runs as " + *c.Names + L", not as a user: ")) << *c.Names;
        // The opening of the warning is held to the letter, but the rest only has to contain these
        // three pieces, so the words between them may change freely.
        for (const wchar_t* says : {L"HKEY_CURRENT_USER", L"per-user traces of the machine's real users are not "
                                                          L"looked at", L"--all-users"})
            EXPECT_NE(warning->find(says), std::wstring::npos) << *c.Names << ": " << says;
    }
}

TEST(SamePathNoCase, IgnoresLetterCaseAsTheSystemDoesAndNothingElse) {
    struct TCase {
        std::wstring First, Second;
        bool Same;
    };
    const std::vector<TCase> cases = {
        {L"C:\\Program Files (x86)\\T\\a.txt", L"c:\\PROGRAM FILES (X86)\\t\\A.TXT", true},
        // Beyond a to z: the system's table folds these letters too.
        {L"C:\\T\\\u00E9t\u00E9.txt", L"C:\\T\\\u00C9T\u00C9.TXT", true},
        {L"C:\\T\\\uC11C.txt", L"C:\\T\\\uC11C.TXT", true},
        {L"C:\\T\\a.txt", L"C:\\T\\b.txt", false},
        {L"C:\\T\\a.txt", L"C:\\T\\a.txt ", false},
        {L"C:\\T\\a", L"C:\\T\\a\\", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(SamePathNoCase(c.First, c.Second), c.Same) << ToUtf8(c.First) << " / " << ToUtf8(c.Second);
}

}  // namespace
}  // namespace purgex
