// The open recipe over a real file: every section read through the index of the
// sections gives what a read of the whole text gives, and goes to the file for
// that section's bytes each time.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "common/Encoding.h"
#include "PurgexDriver.h"
#include "common/RecipeIni.h"
#include "core/RecipeReader.h"

namespace purgex::test {
namespace {

using Lines = std::vector<std::wstring>;

Lines LinesOf(const TEntryList& list) {
    Lines lines;
    for (size_t i = 0; i < list.Count(); ++i) lines.push_back(list.Names(i) + L"=" + list.Values(list.Names(i)));
    return lines;
}

Lines ReadHeld(const TRecipeIni& recipe, std::wstring_view section) {
    TEntryList list;
    list.Add(L"stale", L"entry");
    recipe.ReadSectionValues(section, list);
    return LinesOf(list);
}

class RecipeFile : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = std::string("purgex-recipe-") + test->name() + ".dat";
        Path = TempFolder() + std::wstring(name.begin(), name.end());
        DeleteFileW(Path.c_str());
    }
    void TearDown() override { DeleteFileW(Path.c_str()); }
    std::wstring Path;
};

// The held file and the same recipe held in memory (PurgexCli's way) read alike.
TEST_F(RecipeFile, HeldCopyAndMemoryReadEverySectionAsTheWholeText) {
    std::string resource;
    ASSERT_TRUE(ReadFileBytes(FromUnixPath(PURGEX_SOURCE_DIR "/app/recipe/SearchEyeSE.ini"), resource));
    // The built-in recipe, then sections that end in lone line ends, come twice
    // and in other letter case, and one in Korean.
    resource += "\n[extra]\ra=1\nb=2\r[FILE]\r\nitem9=later\r\n[Extra]\r\nc=3\r\n[\xba\xd0\xb7\xf9]\r\nk=\xb0\xcb";
    const std::string copy = MakeWorkingCopy(resource);
    const TRecipeIni held(CreateHeldWorkingCopy(Path, copy), Path);
    // From the resource as it is, lone line ends and all: made into the same
    // working copy's bytes in memory.
    const TRecipeIni inMemory = OpenRecipeInMemory(resource, L"memory");
    for (const wchar_t* section : {L"APPTYPE", L"PROCESS", L"SERVICE", L"BHO", L"STARTRUN", L"UNINSTALL",
                                   L"HKEY_CURRENT_USER", L"HKEY_LOCAL_MACHINE", L"REGISTRY_NAME", L"FILE", L"PATH",
                                   L"REGISTRY_RECOVERY", L"extra", L"EXTRA", L"분류"}) {
        TEntryList whole;
        ReadSectionValues(copy, section, DecodeRecipeText, whole);
        EXPECT_EQ(ReadHeld(held, section), LinesOf(whole)) << section;
        EXPECT_EQ(ReadHeld(inMemory, section), LinesOf(whole)) << section;
    }
    EXPECT_EQ(ReadHeld(inMemory, L"no such section"), Lines{});
    EXPECT_EQ(ReadHeld(held, L"FILE"), (Lines{L"item1=%PROGRAM_FILES%\\SearchEye SE\\*.*", L"item3="}));
    EXPECT_EQ(ReadHeld(held, L"extra"), (Lines{L"a=1", L"b=2"}));
    EXPECT_EQ(ReadHeld(held, L"분류"), (Lines{L"k=검"}));
    EXPECT_EQ(ReadHeld(inMemory, L"extra"), (Lines{L"a=1", L"b=2"}));
    EXPECT_EQ(ReadHeld(inMemory, L"분류"), (Lines{L"k=검"}));
}

TEST_F(RecipeFile, EachReadGoesToTheFileForItsOwnSection) {
    const std::string text = "[a]\r\nk=1\r\n[b]\r\nk=2\r\nj=3\r\n";
    {
        TUniqueFile file(CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                     nullptr));
        ASSERT_TRUE(file);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
    }
    // The program's own copy cannot change under it; this one is opened so that
    // the test may change it, to see what each read takes from the file.
    const TRecipeIni recipe(TUniqueFile(CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)),
                            Path);
    EXPECT_EQ(ReadHeld(recipe, L"b"), (Lines{L"k=2", L"j=3"}));

    TUniqueFile writer(CreateFileW(Path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer);
    auto writeAt = [&](LONG offset, std::string_view bytes) {
        DWORD written = 0;
        ASSERT_NE(SetFilePointer(writer.Get(), offset, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
        ASSERT_TRUE(WriteFile(writer.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    };
    writeAt(17, "9");  // k=2 becomes k=9
    EXPECT_EQ(ReadHeld(recipe, L"b"), (Lines{L"k=9", L"j=3"})) << "a read takes the file as it is now";
    writeAt(20, "[c]");  // a header inside section b: b ends there, and c was never indexed
    EXPECT_EQ(ReadHeld(recipe, L"b"), (Lines{L"k=9"}));
    EXPECT_EQ(ReadHeld(recipe, L"c"), Lines{});
    EXPECT_EQ(ReadHeld(recipe, L"a"), (Lines{L"k=1"}));

    // A section that no longer reads whole reads as empty; the one before it is whole.
    ASSERT_NE(SetFilePointer(writer.Get(), 20, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    ASSERT_TRUE(SetEndOfFile(writer.Get()));
    EXPECT_EQ(ReadHeld(recipe, L"b"), Lines{});
    EXPECT_EQ(ReadHeld(recipe, L"a"), (Lines{L"k=1"}));
}

}  // namespace
}  // namespace purgex::test
