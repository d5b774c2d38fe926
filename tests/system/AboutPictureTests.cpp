// The About window's picture: Purgex.exe carries it as a PNG, and decoding it
// gives the bitmap the window draws (a bottom-up 24-bit DIB section) with the
// pixels of the committed drawing, app/About.bmp, every one of them.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <utility>

#include "app/AboutPicture.h"
#include "PurgexDriver.h"
#include "common/UniqueHandle.h"

namespace purgex::test {
namespace {

constexpr int kSide = 256;
constexpr size_t kRowBytes = kSide * 3;  // a multiple of four: rows carry no padding

class AboutPicture : public ::testing::Test {
protected:
    void SetUp() override {
        Program.Reset(LoadLibraryExW(PurgexPath().c_str(), nullptr,
                                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
        ASSERT_TRUE(Program) << GetLastError();
        ASSERT_TRUE(ReadFileBytes(FromUnixPath(PURGEX_SOURCE_DIR "/app/About.bmp"), Drawing));
        ASSERT_TRUE(ReadFileBytes(FromUnixPath(PURGEX_SOURCE_DIR "/app/About.png"), Png));
    }
    // The bitmap file's pixel rows, bottom-up as in a DIB.
    const BYTE* DrawingPixels() const {
        const auto* file = reinterpret_cast<const BITMAPFILEHEADER*>(Drawing.data());
        return reinterpret_cast<const BYTE*>(Drawing.data()) + file->bfOffBits;
    }
    TUniqueModule Program;
    std::string Drawing, Png;
};

// The DIB section's header and pixels; false if `bitmap` is none.
bool ReadDibSection(HBITMAP bitmap, DIBSECTION& section) {
    section = {};
    return bitmap && GetObjectW(bitmap, sizeof section, &section) == sizeof section;
}

TEST_F(AboutPicture, TheDrawingIsA256By256BitmapOf24Bits) {
    ASSERT_GE(Drawing.size(), sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER));
    const auto* file = reinterpret_cast<const BITMAPFILEHEADER*>(Drawing.data());
    const auto* info = reinterpret_cast<const BITMAPINFOHEADER*>(Drawing.data() + sizeof(BITMAPFILEHEADER));
    EXPECT_EQ(file->bfType, 0x4D42);
    EXPECT_EQ(info->biWidth, kSide);
    EXPECT_EQ(info->biHeight, kSide) << "bottom-up";
    EXPECT_EQ(info->biBitCount, 24);
    EXPECT_EQ(info->biCompression, static_cast<DWORD>(BI_RGB));
    EXPECT_EQ(Drawing.size(), file->bfOffBits + kRowBytes * kSide);
}

TEST_F(AboutPicture, DecodesToTheDrawingPixelForPixel) {
    TUniqueGdiObject picture(LoadAboutPicture(Program.Get()));
    DIBSECTION section;
    ASSERT_TRUE(ReadDibSection(static_cast<HBITMAP>(picture.Get()), section));
    EXPECT_EQ(section.dsBm.bmWidth, kSide);
    EXPECT_EQ(section.dsBm.bmHeight, kSide);
    EXPECT_EQ(section.dsBm.bmBitsPixel, 24);
    EXPECT_EQ(section.dsBm.bmWidthBytes, static_cast<LONG>(kRowBytes));
    EXPECT_EQ(section.dsBmih.biHeight, kSide) << "bottom-up, as the bitmap resource used to give it";
    EXPECT_EQ(section.dsBmih.biCompression, static_cast<DWORD>(BI_RGB));
    ASSERT_NE(section.dsBm.bmBits, nullptr);
    const BYTE* shown = static_cast<const BYTE*>(section.dsBm.bmBits);
    const BYTE* drawn = DrawingPixels();
    int differing = 0;
    for (int row = 0; row < kSide; ++row) {
        for (int x = 0; x < kSide; ++x) {
            const BYTE* a = shown + row * kRowBytes + x * 3;
            const BYTE* b = drawn + row * kRowBytes + x * 3;
            if (std::memcmp(a, b, 3) != 0 && ++differing <= 5)
                ADD_FAILURE() << "pixel " << x << "," << (kSide - 1 - row) << " from the top: blue-green-red "
                              << int(a[0]) << " " << int(a[1]) << " " << int(a[2]) << ", drawn " << int(b[0])
                              << " " << int(b[1]) << " " << int(b[2]);
        }
    }
    EXPECT_EQ(differing, 0) << "pixels unlike the drawing";
}

// What is built in is the committed PNG, and it is a sixth of the bitmap.
TEST_F(AboutPicture, ThePngIsBuiltIn) {
    HRSRC found = FindResourceExW(Program.Get(), RT_RCDATA, L"AboutPicture", MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN));
    ASSERT_TRUE(found);
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(Program.Get(), found)));
    EXPECT_EQ(std::string(bytes, SizeofResource(Program.Get(), found)), Png);
    EXPECT_LT(Png.size(), Drawing.size() / 5);
    EXPECT_FALSE(FindResourceW(Program.Get(), L"AboutPicture", RT_BITMAP)) << "the bitmap is not carried as well";
}

// The colours where the eye looks: a golden badge with a white star on white.
TEST_F(AboutPicture, IsAGoldenBadgeWithAWhiteStarOnWhite) {
    TUniqueGdiObject picture(LoadAboutPicture(Program.Get()));
    DIBSECTION section;
    ASSERT_TRUE(ReadDibSection(static_cast<HBITMAP>(picture.Get()), section));
    const BYTE* pixels = static_cast<const BYTE*>(section.dsBm.bmBits);
    // Colour at (x, y) counted from the top left.
    auto at = [pixels](int x, int y) {
        const BYTE* p = pixels + (kSide - 1 - y) * kRowBytes + x * 3;
        return RGB(p[2], p[1], p[0]);
    };
    // White, or the faint grey of the star's shaded facets.
    auto white = [](COLORREF c) {
        return GetRValue(c) > 230 && GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c);
    };
    auto gold = [](COLORREF c) {
        return GetRValue(c) >= 190 && GetRValue(c) > GetGValue(c) && GetGValue(c) > GetBValue(c) + 50;
    };
    for (auto [x, y] : {std::pair{0, 0}, {255, 0}, {0, 255}, {255, 255}, {128, 2}, {2, 128}})
        EXPECT_TRUE(white(at(x, y))) << "ground at " << x << "," << y;
    for (auto [x, y] : {std::pair{128, 128}, {128, 70}, {80, 112}, {176, 112}})
        EXPECT_TRUE(white(at(x, y))) << "star at " << x << "," << y;
    for (auto [x, y] : {std::pair{128, 210}, {128, 233}, {60, 60}, {40, 128}, {216, 128}, {70, 200}, {186, 200}})
        EXPECT_TRUE(gold(at(x, y))) << "badge at " << x << "," << y;
}

TEST_F(AboutPicture, GivesNoBitmapForWhatIsNotAWholePng) {
    const std::pair<const char*, std::string> cases[] = {
        {"nothing", ""},
        {"the bitmap file", Drawing},
        {"the PNG's signature only", Png.substr(0, 8)},
        {"the PNG cut after its header", Png.substr(0, 33)},
        {"the PNG cut in its pixel data", Png.substr(0, Png.size() / 2)},
        {"the PNG with its signature broken", "X" + Png.substr(1)},
    };
    for (const auto& [name, bytes] : cases) {
        TUniqueGdiObject picture(DecodeAboutPicture(bytes.data(), bytes.size()));
        EXPECT_FALSE(picture) << name;
    }
    EXPECT_FALSE(TUniqueGdiObject(DecodeAboutPicture(nullptr, Png.size()))) << "no bytes";
    // A module without the picture, such as this test program.
    EXPECT_FALSE(TUniqueGdiObject(LoadAboutPicture(GetModuleHandleW(nullptr))));
}

}  // namespace
}  // namespace purgex::test
