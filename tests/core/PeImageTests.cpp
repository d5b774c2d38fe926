/*
 * Checks the search for an export name in the bytes of a 32-bit library, without any real library
 * on disk. TImageBuilder lays out a valid image from its fields, and a test changes one field, or
 * overwrites bytes of the finished image, to make a single thing wrong. The unchanged image must
 * be accepted for the refusals to mean anything, which the first test establishes. The last test
 * uses a very large image, where the outcome must still be exact.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/PeImage.h"

namespace purgex {
namespace {

// Builds a small PE32 library image: the headers, one section at address
// 0x1000 holding the export directory, its table of name addresses and the
// names, with the last name ending the file; and, where asked for, empty
// sections before it, which every address lookup walks first.
struct TImageBuilder {
    uint16_t Machine = 0x014C;
    uint16_t Characteristics = 0x2102;  // DLL, 32-bit, executable
    uint16_t OptionalMagic = 0x010B;
    uint32_t DirectoryCount = 16;
    // Added to the one real section, so the header counts EmptySections + 1.
    uint32_t EmptySections = 0;
    // Written to the name table in this order. A search that halves the table needs them sorted by
    // byte value, so a test that expects a name to be found must keep them sorted.
    std::vector<std::string> Names = {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer"};
    // Changes applied to the export directory's fields once laid out.
    int64_t ExportRvaShift = 0;
    // Zero means the real number of names is written.
    uint32_t NameCountOverride = 0;

    static constexpr uint32_t kNtOffset = 0x40;
    static constexpr uint32_t kSectionRva = 0x1000;

    // Writes the value lowest byte first and grows the buffer with zeros when the field lies past
    // its end: 0x5A4D in two bytes becomes 4D 5A, the letters "MZ".
    static void Put(std::string& b, size_t at, uint64_t value, unsigned width) {
        if (b.size() < at + width) b.resize(at + width, '\0');
        for (unsigned i = 0; i < width; ++i) b[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }

    std::string Build() const {
        std::string section;
        const uint32_t directory = 0;
        const uint32_t table = 40;
        // The names start behind the 40-byte directory and four bytes per name: with the three
        // default names at 40 + 12 = 52, which is address 0x1034.
        uint32_t text = table + 4 * static_cast<uint32_t>(Names.size());
        Put(section, directory + 24, NameCountOverride ? NameCountOverride : Names.size(), 4);
        Put(section, directory + 32, kSectionRva + table, 4);
        // The names are appended, so the space for their address table must exist first; with no
        // names this still pads the directory to its full 40 bytes.
        section.resize(text);
        for (size_t i = 0; i < Names.size(); ++i) {
            Put(section, table + 4 * i, kSectionRva + text, 4);
            section += Names[i];
            section += '\0';
            text = static_cast<uint32_t>(section.size());
        }

        const size_t file = kNtOffset + 4;
        const size_t optional = file + 20;
        const size_t headers = optional + 224;
        const size_t sections = EmptySections + 1;
        // Rounded up to the next multiple of 0x200. With one section the headers end at 0x138 +
        // 0x28 = 0x160, so the data starts at 0x200.
        const size_t rawOffset = (headers + sections * 40 + 0x1FF) & ~size_t{0x1FF};
        std::string b(rawOffset, '\0');
        Put(b, 0, 0x5A4D, 2);
        Put(b, 0x3C, kNtOffset, 4);
        Put(b, kNtOffset, 0x00004550, 4);
        Put(b, file, Machine, 2);
        Put(b, file + 2, sections, 2);
        Put(b, file + 16, 224, 2);
        Put(b, file + 18, Characteristics, 2);
        Put(b, optional, OptionalMagic, 2);
        Put(b, optional + 92, DirectoryCount, 4);
        // The shift is signed so that the address can also fall below the section: -0x800 gives
        // 0x800, while 0x10000 gives 0x11000, past its end.
        Put(b, optional + 96, static_cast<uint32_t>(kSectionRva + ExportRvaShift), 4);
        Put(b, optional + 100, 40, 4);
        for (size_t i = 0; i < EmptySections; ++i)
            Put(b, headers + 40 * i + 12, 0x10000000 + 0x1000 * i, 4);  // an address, no data
        const size_t header = headers + 40 * EmptySections;
        std::memcpy(b.data() + header, ".edata", 6);
        Put(b, header + 8, section.size(), 4);    // virtual size
        Put(b, header + 12, kSectionRva, 4);      // virtual address
        Put(b, header + 16, section.size(), 4);   // raw size
        Put(b, header + 20, rawOffset, 4);        // raw offset
        // The fields written above all lie below rawOffset, so b still has exactly that length and
        // the section lands at the raw offset its header states.
        return b + section;
    }
};

TEST(PeImage, FindsAnExportByItsExactName) {
    const std::string image = TImageBuilder{}.Build();
    EXPECT_TRUE(IsDllExporting(image, "DllRegisterServer"));
    EXPECT_TRUE(IsDllExporting(image, "DllCanUnloadNow"));
    EXPECT_FALSE(IsDllExporting(image, "DllRegister"));
    EXPECT_FALSE(IsDllExporting(image, "DllRegisterServerEx"));
    EXPECT_FALSE(IsDllExporting(image, "dllregisterserver"));
    EXPECT_FALSE(IsDllExporting(image, ""));
}

TEST(PeImage, RefusesWhatIsNotA32BitLibraryExportingTheName) {
    struct Case {
        const char* Name;
        TImageBuilder Image;
    };
    auto with = [](auto change) {
        TImageBuilder image;
        change(image);
        return image;
    };
    // Each row spoils one property of an image that is otherwise accepted. The overridden name
    // count matters for its size: 0x40000000 entries of four bytes are 2^32 bytes, which 32-bit
    // arithmetic would wrap to 0 and so let through. The rows with too many empty sections keep
    // the real one last, so its names are still present in the file.
    const Case cases[] = {
        {"program, not a library", with([](TImageBuilder& i) { i.Characteristics = 0x0102; })},
        {"x64 machine", with([](TImageBuilder& i) { i.Machine = 0x8664; })},
        {"PE32+ optional header", with([](TImageBuilder& i) { i.OptionalMagic = 0x020B; })},
        {"no data directories", with([](TImageBuilder& i) { i.DirectoryCount = 0; })},
        {"only other exports", with([](TImageBuilder& i) { i.Names = {"DllCanUnloadNow", "DllUnregisterServer"}; })},
        {"no exports", with([](TImageBuilder& i) { i.Names = {}; })},
        {"directory outside every section", with([](TImageBuilder& i) { i.ExportRvaShift = 0x10000; })},
        {"directory before the section", with([](TImageBuilder& i) { i.ExportRvaShift = -0x800; })},
        {"name table past the file", with([](TImageBuilder& i) { i.NameCountOverride = 0x40000000; })},
        {"more sections than the loader accepts", with([](TImageBuilder& i) { i.EmptySections = kMaxImageSections; })},
        {"every section a header can count", with([](TImageBuilder& i) { i.EmptySections = 0xFFFE; })},
        // The loader halves the table and never meets the name: neither does
        // the library's own registration, through the loader's lookup.
        {"names out of order",
         with([](TImageBuilder& i) { i.Names = {"DllRegisterServer", "DllCanUnloadNow", "DllGetClassObject"}; })},
    };
    for (const Case& c : cases) EXPECT_FALSE(IsDllExporting(c.Image.Build(), "DllRegisterServer")) << c.Name;
}

TEST(PeImage, TruncatedFileIsNeverTakenForALibrary) {
    const std::string image = TImageBuilder{}.Build();
    // The image ends with the closing NUL of "DllRegisterServer", so even the longest cut, one
    // byte short, leaves that name unterminated and must be refused.
    for (size_t length = 0; length < image.size(); ++length)
        ASSERT_FALSE(IsDllExporting(std::string_view(image).substr(0, length), "DllRegisterServer")) << length;
}

TEST(PeImage, OutOfRangeHeaderFieldsAreRefused) {
    std::string image = TImageBuilder{}.Build();
    std::string farHeaders = image;
    // Close to the 32-bit limit: adding 0x10 to this header offset in 32 bits would wrap to 0 and
    // point back into the file.
    TImageBuilder::Put(farHeaders, 0x3C, 0xFFFFFFF0u, 4);
    EXPECT_FALSE(IsDllExporting(farHeaders, "DllRegisterServer"));
    std::string manySections = image;
    // This is the section count. 0xFFFF headers of 40 bytes need over 2.6 million bytes, while the
    // image has 616.
    TImageBuilder::Put(manySections, TImageBuilder::kNtOffset + 6, 0xFFFF, 2);
    EXPECT_FALSE(IsDllExporting(manySections, "DllRegisterServer"));
    // Too short to hold the header offset at 0x3C.
    EXPECT_FALSE(IsDllExporting("MZ", "DllRegisterServer"));
    EXPECT_FALSE(IsDllExporting("plain text named like a library\r\n", "DllRegisterServer"));
}

TEST(PeImage, LooksUpANameAmongTheMostSectionsAndManyNamesAsTheLoaderDoes) {
    // A decoy's size: 240,000 names, every lookup walking 95 empty sections
    // before the one that holds them.
    TImageBuilder builder;
    builder.EmptySections = kMaxImageSections - 1;
    builder.Names.clear();
    char name[16];
    for (int i = 0; i < 240000; ++i) {
        // Zero padding gives the names one length, so counting upwards also sorts them by bytes,
        // as the search needs.
        std::snprintf(name, sizeof name, "E%06d", i);
        builder.Names.push_back(name);
    }
    const std::string image = builder.Build();
    struct Case {
        const char* Name;
        bool Exported;
    };
    // The names found are the first two, the last, and the pair on either side of the middle. The
    // others sort before or after the whole table, or differ from a present name by a missing or
    // added character or by letter case.
    const Case cases[] = {
        {"E000000", true},  {"E119999", true},  {"E120000", true},   {"E239999", true},   {"E000001", true},
        {"E", false},       {"E0", false},      {"E1200000", false}, {"E240000", false},  {"D999999", false},
        {"F000000", false}, {"e000000", false}, {"E12000", false},   {"E239999 ", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsDllExporting(image, c.Name), c.Exported) << c.Name;
}

}  // namespace
}  // namespace purgex
