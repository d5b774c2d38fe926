// Reading a section through the index of the sections: the same entries as a
// read of the whole text, from the section's own bytes alone.
#include <gtest/gtest.h>

#include <sstream>

#include "core/RecipeReader.h"
#include "TestDecoder.h"

namespace purgex {
namespace {

using test::Cp949Decoder;
using test::ToCp949;

using namespace std::string_literals;
using Lines = std::vector<std::wstring>;

// Takes each value by its name and not by its position, so a line shows what a caller who looks
// that name up would get.
Lines LinesOf(const TEntryList& list) {
    Lines lines;
    for (size_t i = 0; i < list.Count(); ++i) lines.push_back(list.Names(i) + L"=" + list.Values(list.Names(i)));
    return lines;
}

// The yardstick for the indexed reads: it searches the whole text for the section and uses no
// index.
Lines ReadWhole(std::string_view recipe, std::wstring_view section) {
    TEntryList list;
    ReadSectionValues(recipe, section, Cp949Decoder(), list);
    return LinesOf(list);
}

// A read through the index of `recipe`, with the ranges it asked for.
struct TIndexedRead {
    Lines Read;
    std::vector<std::string> Asked;
};

TIndexedRead ReadIndexed(std::string_view recipe, const TRecipeIndex& index, std::wstring_view section) {
    TIndexedRead result;
    TEntryList list;
    list.Add(L"stale", L"entry");  // a read empties the list first
    ReadSectionValues(
        index, section,
        [&](TByteRange range) -> std::optional<std::string> {
            // Checked before the cut, because substr would quietly shorten a range that runs past
            // the end and hide the mistake.
            EXPECT_LE(range.Offset + range.Size, recipe.size());
            result.Asked.emplace_back(recipe.substr(range.Offset, range.Size));
            return result.Asked.back();
        },
        Cp949Decoder(), list);
    result.Read = LinesOf(list);
    return result;
}

// With 3000 names the section passes the reader's limit for names: n1 to n3000, each with a
// closing NUL, take 27 + 360 + 4500 + 12006 = 16,893 bytes, more than 16,384.
std::string ManyNames(int count) {
    std::ostringstream section;
    for (int i = 1; i <= count; ++i) section << "n" << i << "=" << i << "\r\n";
    return section.str();
}

TEST(RecipeIndex, ReadsLikeTheWholeText) {
    struct Case {
        const char* What;
        std::string Recipe;
        std::vector<std::wstring> Sections;  // each is read, and so is a section the recipe lacks
    };
    // The recipe with a NUL needs its s suffix: built from a plain literal, the string would end
    // at the NUL and the text behind it would never be tested.
    const Case cases[] = {
        {"CR LF lines", "[a]\r\nx=1\r\n[b]\r\ny=2\r\n", {L"a", L"b"}},
        {"lone CR and LF, and CR CR LF", "[a]\rx=1\ny=2\r\r\n[b]\n\rz=3", {L"a", L"b"}},
        {"a header as the last line, with and without its line end", "[a]\r\nx=1\r\n[b]\r\n[c]", {L"a", L"b", L"c"}},
        {"a later section of the same name, in other letter case", "[s]\r\na=1\r\n[t]\r\nb=2\r\n[S]\r\nc=3\r\n",
         {L"s", L"S", L"t"}},
        {"an empty section between two", "[a]\r\n[b]\r\nx=1\r\n[c]\r\ny=2", {L"a", L"b", L"c"}},
        {"text before the first header, blanks around headers", "x=0\r\n  [ a ]  \r\ny=1\r\n\t[b]\r\nz=2",
         {L"a", L"b"}},
        {"a '[' line without ']' inside a section", "[a]\r\n[x=1\r\n[b]\r\ny=2", {L"a", L"b"}},
        {"comments, bare lines, empty names, blank lines", "[a]\r\n;c=1\r\nbare\r\n=3\r\n\r\n  \r\ne=4\r\n[b]", {L"a"}},
        {"an empty header name", "[]\r\nx=1\r\n[a]\r\ny=2", {L"", L"a"}},
        {"a NUL ends the text", "[a]\r\nx=1\r\n[b]\r\ny=2\0[c]\r\nz=3"s, {L"a", L"b", L"c"}},
        {"Korean section names and values", ToCp949(L"[분류]\r\na=서치아이\r\n[검색]\r\nb=도우미"), {L"분류", L"검색"}},
        {"the names limit, in the middle and at the end",
         "[big]\r\n" + ManyNames(3000) + "[last]\r\n" + ManyNames(3000), {L"big", L"last"}},
        {"the value cut", "[a]\r\nk=" + std::string(3000, 'v') + "\r\n[b]\r\nk=" + std::string(2100, 'w'),
         {L"a", L"b"}},
        {"no header at all", "x=1\r\ny=2\r\n", {}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) {
        const TRecipeIndex index(c.Recipe, Cp949Decoder());
        std::vector<std::wstring> sections = c.Sections;
        // Also gives the recipes that list no sections one read to compare.
        sections.push_back(L"MISSING");
        for (const std::wstring& section : sections) {
            // The expected entries come from the other reader and are not written out, so this
            // test shows that the two agree, not that either is right.
            const Lines whole = ReadWhole(c.Recipe, section);
            EXPECT_EQ(ReadIndexed(c.Recipe, index, section).Read, whole) << c.What << ", section " << section;
        }
    }
}

TEST(RecipeIndex, EachReadAsksForItsOwnSectionOnly) {
    // Lines begin at 0, 5, 10, 15, 19, 23, 28 and 33.
    const std::string recipe = "x=0\r\n[a]\r\nk=1\r\n[b]\rk=2\n[A]\r\nk=3\r\n[c]";
    const TRecipeIndex index(recipe, Cp949Decoder());
    EXPECT_EQ(index.Count(), 3u);  // the second section named a is not indexed

    struct Case {
        const wchar_t* Section;
        size_t Offset;
        size_t Size;
        Lines Read;
    };
    // A range runs from behind the header's line end to the start of the next header: for "a" from
    // 10 to 15, five bytes. "A" finds the same range, since the first of two equal names wins. The
    // header of "c" ends the text, so its range is empty and lies at the very end, 36.
    const Case cases[] = {
        {L"a", 10, 5, {L"k=1"}},
        {L"A", 10, 5, {L"k=1"}},
        {L"b", 19, 4, {L"k=2"}},
        {L"c", recipe.size(), 0, {}},
    };
    for (const Case& c : cases) {
        std::optional<TByteRange> range = index.Find(c.Section);
        ASSERT_TRUE(range) << c.Section;
        EXPECT_EQ(range->Offset, c.Offset) << c.Section;
        EXPECT_EQ(range->Size, c.Size) << c.Section;
        // Every read goes to the reader again: nothing is kept between reads.
        for (int pass = 0; pass < 2; ++pass) {
            TIndexedRead read = ReadIndexed(recipe, index, c.Section);
            EXPECT_EQ(read.Read, c.Read) << c.Section;
            // One request per read, for exactly these bytes; the empty range of "c" is asked for
            // too, and gives one empty string.
            EXPECT_EQ(read.Asked, (std::vector<std::string>{recipe.substr(c.Offset, c.Size)})) << c.Section;
        }
    }
    EXPECT_FALSE(index.Find(L"d"));
    EXPECT_TRUE(ReadIndexed(recipe, index, L"d").Asked.empty()) << "a missing section reads nothing";
}

TEST(RecipeIndex, BytesThatAreNotTheIndexedOnes) {
    const std::string recipe = "[a]\r\nk=1\r\nj=2\r\n[b]\r\nm=3\r\n";
    const TRecipeIndex index(recipe, Cp949Decoder());
    // Ignores the range asked for and hands back the given bytes, as if the recipe had changed
    // since it was indexed. The stale entry shows that the list is emptied even when the bytes
    // cannot be read.
    auto readWith = [&](std::optional<std::string> bytes) {
        TEntryList list;
        list.Add(L"stale", L"entry");
        ReadSectionValues(index, L"a", [&](TByteRange) { return bytes; }, Cp949Decoder(), list);
        return LinesOf(list);
    };
    EXPECT_EQ(readWith(std::nullopt), Lines{}) << "a range that cannot be read is an empty section";
    EXPECT_EQ(readWith("k=1\r\n[b]\r\nm=3\r\n"), Lines{L"k=1"}) << "a header ends the section";
    // Bytes that stop in the middle of an entry still give that entry, with an empty value. The
    // extra parentheses keep the macro from splitting its arguments at the comma.
    EXPECT_EQ(readWith("k=1\r\nj="), (Lines{L"k=1", L"j="}));
}

}  // namespace
}  // namespace purgex
