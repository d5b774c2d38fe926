/*
 * Pins down the text rules for comparing, searching, replacing and UTF-8 output by fixed inputs
 * and results, above all that only A to Z lose their case.
 */
#include <gtest/gtest.h>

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
