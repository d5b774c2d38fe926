#include <gtest/gtest.h>

#include <iterator>

#include "core/TextRules.h"

namespace purgex {
namespace {

TEST(TextRules, CaseIsFoldedForAToZOnly) {
    EXPECT_EQ(AsciiUpper(L"searcheye se.exe"), L"SEARCHEYE SE.EXE");
    EXPECT_EQ(AsciiUpper(L"äöü ÿ 서치아이 [x]"), L"äöü ÿ 서치아이 [X]");
    EXPECT_TRUE(EqualsAsciiNoCase(L"Category", L"CATEGORY"));
    EXPECT_FALSE(EqualsAsciiNoCase(L"ä", L"Ä"));
    EXPECT_FALSE(EqualsAsciiNoCase(L"item1", L"item"));
}

TEST(TextRules, ContainsIgnoresCaseOfAToZ) {
    struct Case {
        const wchar_t* Text;
        const wchar_t* Part;
        bool Expected;
    };
    // An empty part counts as contained in nothing, not even in an empty text, unlike with an
    // ordinary substring search.
    const Case cases[] = {
        {L"NOTEPAD.EXE", L"notepad", true},
        {L"NOTEPAD.EXE", L"NoTePaD", true},
        {L"NOTEPAD.EXE", L"otepad.e", true},
        {L"NOTEPAD.EXE", L"", false},
        {L"", L"", false},
        {L"searcheye se.exe", L"searcheye se.dll", false},
        {L"서치아이.exe", L"서치아이", true},
        {L"서치아이.exe", L"서치", true},
        {L"서치아이.exe", L"아이서", false},
        {L"Äpfel.exe", L"äpfel", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContainsAsciiNoCase(c.Text, c.Part), c.Expected) << c.Text << L" / " << c.Part;
}

TEST(TextRules, ReplaceAllSearchesOnAfterEachInsertion) {
    EXPECT_EQ(ReplaceAll(L"%A%\\x\\%A%", L"%A%", L"C:\\Dir"), L"C:\\Dir\\x\\C:\\Dir");
    // The inserted text holds the placeholder itself; searching it again would never come to an
    // end.
    EXPECT_EQ(ReplaceAll(L"%A%", L"%A%", L"%A%%A%"), L"%A%%A%");
    EXPECT_EQ(ReplaceAll(L"", L"%A%", L"x"), L"");
    EXPECT_EQ(ReplaceAll(L"no placeholder", L"%A%", L"x"), L"no placeholder");
}

// What a name from the machine turns into on a line of the text report.
TEST(TextRules, TextOutputEscapesControlCharactersAndLoneSurrogates) {
    struct Case {
        std::wstring Text;
        std::wstring Shown;
    };
    const Case cases[] = {
        {L"C:\\Program Files\\SearchEye SE\\new\\temp\\run.exe", L"C:\\Program Files\\SearchEye SE\\new\\temp\\run.exe"},
        {L"서치아이 \U0001F600 ÿ", L"서치아이 \U0001F600 ÿ"},
        {L"a\r\nb\tc", L"a\\x0D\\x0Ab\\x09c"},
        {std::wstring(L"a\0b", 3), L"a\\x00b"},
        {L"\x1B[2J\x7F\x80\x85\x9F\xA0", L"\\x1B[2J\\x7F\\x80\\x85\\x9F\xA0"},
        // Forged summary after a line end: it stays on the name's own line.
        {L"evil\r\nSearchEye SE: 0 removed; nothing remains (exit code 0)",
         L"evil\\x0D\\x0ASearchEye SE: 0 removed; nothing remains (exit code 0)"},
        // A backslash that would read as an escape, and those that would not.
        {L"C:\\x1B", L"C:\\x5Cx1B"},
        {L"C:\\uD800x", L"C:\\x5CuD800x"},
        {L"C:\\x1b\\x1\\xG1\\uD80\\users", L"C:\\x1b\\x1\\xG1\\uD80\\users"},
        {L"\\\\x41", L"\\\\x5Cx41"},
        {L"\\\x1B", L"\\\\x1B"},
    };
    for (const Case& c : cases) EXPECT_EQ(EscapeForTextOutput(c.Text), c.Shown) << testing::PrintToString(c.Text);

    // Lone surrogates, as a registry name may hold them; wchar_t is 16 bits on
    // Windows only, so the units are set one by one.
    std::wstring lone = L"a?b?c??";
    lone[1] = static_cast<wchar_t>(0xD800);  // a high one with no low one after it
    lone[3] = static_cast<wchar_t>(0xDC05);  // a low one alone
    lone[5] = static_cast<wchar_t>(0xDBFF);  // a pair, kept
    lone[6] = static_cast<wchar_t>(0xDFFF);
    std::wstring pair = L"??";
    pair[0] = static_cast<wchar_t>(0xDBFF);
    pair[1] = static_cast<wchar_t>(0xDFFF);
    EXPECT_EQ(EscapeForTextOutput(lone), L"a\\uD800b\\uDC05c" + pair);
    std::wstring reversed = L"??";
    reversed[0] = static_cast<wchar_t>(0xDC00);
    reversed[1] = static_cast<wchar_t>(0xD800);
    EXPECT_EQ(EscapeForTextOutput(reversed), L"\\uDC00\\uD800");
}

// Reads the escapes back: a backslash and "x" with two upper-case hex digits or
// "u" with four is the character they give, any other backslash is itself.
std::wstring UnescapeTextOutput(std::wstring_view shown) {
    auto hex = [](wchar_t c) -> int {
        if (c >= L'0' && c <= L'9') return c - L'0';
        if (c >= L'A' && c <= L'F') return c - L'A' + 10;
        return -1;
    };
    std::wstring text;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == L'\\' && i + 1 < shown.size()) {
            const size_t digits = shown[i + 1] == L'x' ? 2 : shown[i + 1] == L'u' ? 4 : 0;
            if (digits && i + 2 + digits <= shown.size()) {
                unsigned long code = 0;
                bool all = true;
                for (size_t d = 0; all && d < digits; ++d) {
                    const int value = hex(shown[i + 2 + d]);
                    all = value >= 0;
                    code = code * 16 + static_cast<unsigned long>(value);
                }
                if (all) {
                    text += static_cast<wchar_t>(code);
                    i += 1 + digits;
                    continue;
                }
            }
        }
        text += shown[i];
    }
    return text;
}

// Every text of up to four characters from an alphabet of the tricky ones: the
// output holds no control character and no lone surrogate, and reads back as
// the text it came from, so no name can pass for another.
TEST(TextRules, TextOutputReadsBackAsTheOneTextItCameFrom) {
    const wchar_t alphabet[] = {L'\\', L'x', L'u', L'1', L'B', L'D', L'8', L'0', L'\x1B', L'\n',
                                static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0xDC00), L'a'};
    constexpr size_t kSize = std::size(alphabet);
    for (size_t length = 0; length <= 4; ++length) {
        size_t combinations = 1;
        for (size_t i = 0; i < length; ++i) combinations *= kSize;
        for (size_t n = 0; n < combinations; ++n) {
            std::wstring text;
            for (size_t i = 0, rest = n; i < length; ++i, rest /= kSize) text += alphabet[rest % kSize];
            const std::wstring shown = EscapeForTextOutput(text);
            for (size_t i = 0; i < shown.size(); ++i) {
                const unsigned long code = static_cast<unsigned long>(shown[i]);
                ASSERT_FALSE(code < 0x20 || (code >= 0x7F && code <= 0x9F)) << testing::PrintToString(text);
                const bool high = code >= 0xD800 && code <= 0xDBFF, low = code >= 0xDC00 && code <= 0xDFFF;
                const bool paired = high && i + 1 < shown.size() && shown[i + 1] >= 0xDC00 && shown[i + 1] <= 0xDFFF;
                ASSERT_FALSE((high && !paired) || (low && !(i > 0 && shown[i - 1] >= 0xD800 && shown[i - 1] <= 0xDBFF)))
                    << testing::PrintToString(text);
                if (paired) ++i;
            }
            ASSERT_EQ(UnescapeTextOutput(shown), text) << testing::PrintToString(text) << " shown as "
                                                       << testing::PrintToString(shown);
        }
    }
}

TEST(TextRules, Utf8OfEveryPlane) {
    // The cases run from one byte for ASCII to four for U+1F600. A surrogate without its partner
    // becomes U+FFFD, the bytes EF BF BD, and the x after it is kept.
    const std::pair<std::wstring, std::string> cases[] = {
        {L"", ""},
        {L"item1=*.*", "item1=*.*"},
        {L"\u00e9", "\xc3\xa9"},
        {L"검색", "\xea\xb2\x80\xec\x83\x89"},
        {L"\U0001F600", "\xf0\x9f\x98\x80"},  // a surrogate pair where wchar_t has 16 bits
        {std::wstring(1, static_cast<wchar_t>(0xD800)) + L"x", "\xef\xbf\xbdx"},  // a lone surrogate
        {std::wstring(1, static_cast<wchar_t>(0xDC00)), "\xef\xbf\xbd"},
    };
    for (const auto& [text, utf8] : cases) EXPECT_EQ(ToUtf8(text), utf8) << testing::PrintToString(text);
}

}  // namespace
}  // namespace purgex
