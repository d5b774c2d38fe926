/*
 * Checks how the bytes of a recipe become lines and how one section of them becomes a list of
 * entries, including the limits on value and name length. The local Read does the work for the
 * section tests: it has ReadSectionValues fill a TEntryList from code page 949 bytes, then
 * flattens the list to "name=value" lines that compare as a whole. Wide test texts go through
 * ToCp949 first, so that the byte limits and the decoding are exercised too. MakeWorkingCopy,
 * which makes line ends uniform, is tested by itself and on the built-in recipe.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "core/RecipeReader.h"
#include "TestDecoder.h"

namespace purgex {
namespace {

using test::Cp949Decoder;
using test::ToCp949;

std::string ReadFileBytes(const char* path) {
    // Binary mode keeps CR LF as two bytes; text mode on Windows would shorten the content and
    // upset the size checks. A file that can't be opened yields an empty string.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// "name=value" lines of a section read, in list order.
std::vector<std::wstring> Read(std::string_view recipe, std::wstring_view section) {
    TEntryList list;
    list.Add(L"stale", L"entry");  // a read empties the list first
    ReadSectionValues(recipe, section, Cp949Decoder(), list);
    std::vector<std::wstring> lines;
    // The value is looked up by name, not by position, so a repeated name shows the value of the
    // first match: a=1 and A=2 come out as "a=1" and "A=1".
    for (size_t i = 0; i < list.Count(); ++i) lines.push_back(list.Names(i) + L"=" + list.Values(list.Names(i)));
    return lines;
}

using Lines = std::vector<std::wstring>;

TEST(RecipeLines, LineEndsAreMadeUniform) {
    struct Case {
        std::string Resource;
        std::string WorkingCopy;
    };
    // "\n\r" counts as two line ends, which leaves an empty line between a and b. The text with a
    // NUL needs its length of 8 spelled out, or the string would stop at the NUL; the copy drops
    // everything from the NUL on and closes the line.
    const Case cases[] = {
        {"a\r\nb", "a\r\nb\r\n"},
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\rb\r", "a\r\nb\r\n"},
        {"a\r\n\r\nb", "a\r\n\r\nb\r\n"},
        {"a\n\rb", "a\r\n\r\nb\r\n"},
        {std::string("a\r\nb\0c\r\n", 8), "a\r\nb\r\n"},
        {"", ""},
        {"\n", "\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(MakeWorkingCopy(c.Resource), c.WorkingCopy) << c.Resource;
}

TEST(RecipeReader, BuiltInRecipe) {
    const std::string recipe = ReadFileBytes(PURGEX_SOURCE_DIR "/app/recipe/SearchEyeSE.ini");
    // Stops here if the file is absent or changed, since the substr call below would throw on an
    // empty string.
    ASSERT_EQ(recipe.size(), 919u);
    EXPECT_EQ(SplitRecipeLines(recipe).size(), 27u);
    EXPECT_EQ(recipe.substr(recipe.size() - 2), "SE");  // no line end after the last line
    const std::string copy = MakeWorkingCopy(recipe);
    // The 919 bytes of the file plus the CR LF added after the last line.
    EXPECT_EQ(copy.size(), 921u);
    EXPECT_EQ(Read(copy, L"APPTYPE"), (Lines{L"category=검색도우미", L"title=서치아이(SearchEye) SE"}));
    EXPECT_EQ(Read(copy, L"PROCESS"), (Lines{L"item1=searcheye se.exe", L"item2=searcheye se.dll"}));
    EXPECT_EQ(Read(copy, L"SERVICE"), (Lines{L"item1="}));
    EXPECT_EQ(Read(copy, L"STARTRUN"), (Lines{L"SearchEye SE=%PROGRAM_FILES%\\SearchEye SE\\SearchEye SE.exe"}));
    // The gap between item1 and item3 stays: entries are listed as they stand, not counted up from
    // 1.
    EXPECT_EQ(Read(copy, L"FILE"), (Lines{L"item1=%PROGRAM_FILES%\\SearchEye SE\\*.*", L"item3="}));
    EXPECT_EQ(Read(copy, L"HKEY_LOCAL_MACHINE"),
              (Lines{L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\"
                     L"{774A35E7-384B-4B70-A612-78B85018A812}={774A35E7-384B-4B70-A612-78B85018A812}",
                     L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Management\\ARPCache\\SearchEye SE="
                     L"SearchEye SE"}));
    EXPECT_EQ(Read(copy, L"REGISTRY_NAME"), Lines{});
    EXPECT_EQ(Read(copy, L"REGISTRY_RECOVERY"), Lines{});
}

TEST(RecipeReader, ReadingRules) {
    struct Case {
        const char* What;
        std::wstring Recipe;
        const wchar_t* Section;
        Lines Expected;
    };
    const Case cases[] = {
        {"repeated names take the first value", L"[s]\r\na=1\r\nA=2\r\n", L"s", {L"a=1", L"A=1"}},
        {"blanks around names and values go", L"[s]\r\n  key \t=  some value \t\r\n", L"s", {L"key=some value"}},
        {"a value keeps its '='", L"[s]\r\nkey=x=y\r\n", L"s", {L"key=x=y"}},
        {"section names ignore case", L"[process]\r\nitem1=x\r\n", L"PROCESS", {L"item1=x"}},
        {"blanks in a header go", L"  [ PROCESS ]  \r\nitem1=x\r\n", L"PROCESS", {L"item1=x"}},
        {"a missing section is empty", L"[a]\r\nx=1\r\n", L"b", {}},
        {"a section ends at the next header", L"[a]\r\n[b]\r\nx=1\r\n", L"a", {}},
        {"empty values stay", L"[s]\r\na=\r\nb=2\r\n", L"s", {L"a=", L"b=2"}},
        {"entries keep file order", L"[s]\r\nz=1\r\na=2\r\nm=3\r\n", L"s", {L"z=1", L"a=2", L"m=3"}},
        {"comments, bare lines and empty names are no entries",
         L"[s]\r\n;c=1\r\n  ; d=2\r\nbare\r\n=3\r\ne=4\r\n", L"s", {L"e=4"}},
        {"text before the first header belongs to no section", L"x=0\r\n[s]\r\ny=1\r\n", L"s", {L"y=1"}},
        {"only the first section of a name counts", L"[s]\r\na=1\r\n[t]\r\n[S]\r\nb=2\r\n", L"s", {L"a=1"}},
        {"a '[' line without ']' is an entry", L"[s]\r\n[x=1\r\n", L"s", {L"[x=1"}},
        {"quotation marks stay", L"[s]\r\na=\"q\"\r\n", L"s", {L"a=\"q\""}},
        {"lone CR and LF line ends", L"[s]\ra=1\nb=2\r", L"s", {L"a=1", L"b=2"}},
        {"Korean names match only themselves", L"[s]\r\n검색=1\r\n서치=2\r\n검색=3\r\n", L"s",
         {L"검색=1", L"서치=2", L"검색=1"}},
        {"Korean section names", L"[분류]\r\na=서치아이\r\n", L"분류", {L"a=서치아이"}},
    };
    // The text goes to the reader without MakeWorkingCopy, so the reader itself has to cope with
    // lone CR and LF.
    for (const Case& c : cases) EXPECT_EQ(Read(ToCp949(c.Recipe), c.Section), c.Expected) << c.What;
}

TEST(RecipeReader, LookupByNameFoldsAToZOnly) {
    TEntryList list;
    ReadSectionValues(ToCp949(L"[s]\r\nCategory=x\r\nα=1\r\n"), L"s", Cp949Decoder(), list);
    EXPECT_EQ(list.Values(L"CATEGORY"), L"x");
    EXPECT_EQ(list.Values(L"category"), L"x");
    EXPECT_EQ(list.Values(L"α"), L"1");
    // Folding stops at the ASCII letters, so the capital doesn't find the small alpha stored
    // above. A name that isn't found gives an empty string, just as an entry with an empty value
    // does.
    EXPECT_EQ(list.Values(L"Α"), L"");  // Greek capital alpha
    EXPECT_EQ(list.Values(L"title"), L"");
}

TEST(RecipeReader, ValueIsCutTo2047Bytes) {
    std::string value(3000, 'v');
    // The limit covers the value alone: "k=" isn't counted, and 2047 of the 3000 characters are
    // left.
    auto lines = Read("[s]\r\nk=" + value + "\r\n", L"s");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], L"k=" + std::wstring(2047, L'v'));

    // A cut through a double-byte character drops its dangling first byte.
    std::string korean = "x" + ToCp949(std::wstring(1500, L'검'));  // 1 + 3000 bytes
    lines = Read("[s]\r\nk=" + korean + "\r\n", L"s");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], L"k=x" + std::wstring(1023, L'검'));
}

// Puts extra between the header and the numbered entries, so its names come first in the list and
// shift the point where the others are cut.
std::string NumberedSection(int count, const char* extra = "") {
    std::ostringstream recipe;
    recipe << "[s]\r\n" << extra;
    for (int i = 1; i <= count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "n%05d", i);  // 6 bytes, 7 with its NUL
        recipe << name << "=" << i << "\r\n";
    }
    return recipe.str();
}

TEST(RecipeReader, SectionNamesAreCutAt16384Bytes) {
    // 5,000 names of 7 bytes each: 2,340 fit in the 16,382 bytes before the two
    // closing NULs, and 2 bytes of the next one remain.
    auto lines = Read(NumberedSection(5000), L"s");
    ASSERT_EQ(lines.size(), 2341u);
    // Index 2339 is the 2,340th name, the last whole one: 2,340 * 7 = 16,380 bytes.
    EXPECT_EQ(lines[2339], L"n02340=2340");
    EXPECT_EQ(lines[2340], L"n0=");  // the cut-off name has no entry of its own

    // With an entry of that shorter name, the cut-off name reads its value.
    lines = Read(NumberedSection(5000) + "n0=short\r\n", L"s");
    // The appended entry's own name lies far past the cut and isn't listed. The count stays the
    // same, and only the lookup of the cut-off "n0" reaches it.
    ASSERT_EQ(lines.size(), 2341u);
    EXPECT_EQ(lines[2340], L"n0=short");

    // A name that fits without its NUL is whole: the closing NULs end it.
    lines = Read(NumberedSection(5000, "n0=first\r\n"), L"s");
    // "n0" takes 3 bytes with its NUL and the next 2,339 names take 16,373, which leaves 6 of the
    // 16,382: just enough for "n02340" without its NUL.
    ASSERT_EQ(lines.size(), 2341u);
    EXPECT_EQ(lines.front(), L"n0=first");
    EXPECT_EQ(lines[2340], L"n02340=2340");

    // Names that fill the buffer exactly, final NUL included, all stay:
    // 2,340 names of 7 bytes, one of 3 (with its NUL) and the final NUL.
    lines = Read(NumberedSection(2340) + "ab=z\r\n", L"s");
    // 16,380 + 3 + 1 = 16,384 bytes.
    ASSERT_EQ(lines.size(), 2341u);
    EXPECT_EQ(lines.back(), L"ab=z");
}

}  // namespace
}  // namespace purgex
