#include "core/PeImage.h"

#include <algorithm>
#include <optional>

namespace purgex {

namespace {

constexpr uint16_t kDosMagic = 0x5A4D;           // "MZ"
constexpr uint32_t kNtSignature = 0x00004550;    // "PE\0\0"
constexpr uint16_t kMachineI386 = 0x014C;
constexpr uint16_t kFileDll = 0x2000;
constexpr uint16_t kOptionalMagicPe32 = 0x010B;
constexpr uint64_t kFileHeaderSize = 20;
constexpr uint64_t kSectionHeaderSize = 40;
constexpr uint64_t kExportDirectorySize = 40;
constexpr uint64_t kDataDirectoryOffset = 96;    // in the PE32 optional header

// Little-endian reads that fail instead of reading past the end.
class TReader {
public:
    explicit TReader(std::string_view bytes) : Bytes(bytes) {}
    uint64_t Size() const { return Bytes.size(); }
    std::optional<uint32_t> Read(uint64_t offset, unsigned width) const {
        if (offset > Bytes.size() || Bytes.size() - offset < width) return std::nullopt;
        uint32_t value = 0;
        for (unsigned i = 0; i < width; ++i)
            value |= static_cast<uint32_t>(Byte(offset + i)) << (8 * i);
        return value;
    }
    std::optional<uint32_t> U16(uint64_t offset) const { return Read(offset, 2); }
    std::optional<uint32_t> U32(uint64_t offset) const { return Read(offset, 4); }
    unsigned char Byte(uint64_t offset) const { return static_cast<unsigned char>(Bytes[offset]); }

private:
    std::string_view Bytes;
};

// Where some bytes at an address lie in the file: their offset and how many
// bytes of the same section's data follow there.
struct TFileSpan {
    uint64_t Offset;
    uint64_t Available;
};

class TImage {
public:
    explicit TImage(std::string_view file) : File(file) {}

    bool Parse() {
        if (File.U16(0) != kDosMagic) return false;
        auto ntOffset = File.U32(0x3C);
        if (!ntOffset || File.U32(*ntOffset) != kNtSignature) return false;
        const uint64_t fileHeader = uint64_t{*ntOffset} + 4;
        auto machine = File.U16(fileHeader);
        auto sectionCount = File.U16(fileHeader + 2);
        auto optionalSize = File.U16(fileHeader + 16);
        auto characteristics = File.U16(fileHeader + 18);
        if (!machine || !sectionCount || !optionalSize || !characteristics) return false;
        if (*machine != kMachineI386 || (*characteristics & kFileDll) == 0) return false;
        // Every address lookup walks the section table: an image the loader
        // would refuse must not make that walk as long as the file.
        if (*sectionCount > kMaxImageSections) return false;
        OptionalHeader = fileHeader + kFileHeaderSize;
        OptionalSize = *optionalSize;
        if (File.U16(OptionalHeader) != kOptionalMagicPe32) return false;
        SectionTable = OptionalHeader + OptionalSize;
        SectionCount = *sectionCount;
        return SectionTable + SectionCount * kSectionHeaderSize <= File.Size();
    }

    // The export directory's address; nothing when the image has none.
    std::optional<uint32_t> ExportDirectory() const {
        if (OptionalSize < kDataDirectoryOffset + 8) return std::nullopt;
        auto directoryCount = File.U32(OptionalHeader + 92);
        if (!directoryCount || *directoryCount < 1) return std::nullopt;
        auto address = File.U32(OptionalHeader + kDataDirectoryOffset);
        if (!address || *address == 0) return std::nullopt;
        return address;
    }

    // The bytes at the address `rva`, when at least one of them lies in a
    // section's data in the file.
    std::optional<TFileSpan> Span(uint64_t rva) const {
        for (uint64_t i = 0; i < SectionCount; ++i) {
            const uint64_t header = SectionTable + i * kSectionHeaderSize;
            const uint64_t address = *File.U32(header + 12), rawSize = *File.U32(header + 16),
                           rawOffset = *File.U32(header + 20);
            if (rva < address || rva - address >= rawSize) continue;
            const uint64_t into = rva - address, offset = rawOffset + into;
            if (offset >= File.Size()) return std::nullopt;
            return TFileSpan{offset, std::min(rawSize - into, File.Size() - offset)};
        }
        return std::nullopt;
    }

    // The file offset of `length` bytes at the address `rva`, when they lie in
    // one section's data in the file.
    std::optional<uint64_t> FileOffset(uint64_t rva, uint64_t length) const {
        auto span = Span(rva);
        if (!span || span->Available < length) return std::nullopt;
        return span->Offset;
    }

    const TReader& Bytes() const { return File; }

private:
    TReader File;
    uint64_t OptionalHeader = 0;
    uint64_t OptionalSize = 0;
    uint64_t SectionTable = 0;
    uint64_t SectionCount = 0;
};

// The zero-terminated name at `rva` against `name`, as strcmp orders them:
// negative, zero or positive; nothing when the name runs out of its section's
// data before the order is known.
std::optional<int> CompareName(const TImage& image, uint32_t rva, std::string_view name) {
    auto span = image.Span(rva);
    if (!span) return std::nullopt;
    for (uint64_t i = 0; i <= name.size(); ++i) {
        if (i >= span->Available) return std::nullopt;
        const unsigned stored = image.Bytes().Byte(span->Offset + i);
        const unsigned wanted = i < name.size() ? static_cast<unsigned char>(name[i]) : 0u;
        if (stored != wanted) return stored < wanted ? -1 : 1;
    }
    return 0;
}

}  // namespace

bool IsDllExporting(std::string_view file, std::string_view exportName) {
    TImage image(file);
    if (exportName.empty() || !image.Parse()) return false;
    auto directoryRva = image.ExportDirectory();
    if (!directoryRva) return false;
    auto directory = image.FileOffset(*directoryRva, kExportDirectorySize);
    if (!directory) return false;
    const TReader& bytes = image.Bytes();
    const uint32_t nameCount = *bytes.U32(*directory + 24);
    const uint32_t namesRva = *bytes.U32(*directory + 32);
    if (nameCount == 0) return false;
    // The whole table of name addresses must be in the file.
    auto names = image.FileOffset(namesRva, uint64_t{nameCount} * 4);
    if (!names) return false;
    // The loader halves the sorted table, so a name it would not find is no
    // export here either, and a table of any length takes a few dozen looks.
    int64_t low = 0, high = int64_t{nameCount} - 1;
    while (low <= high) {
        const int64_t middle = (low + high) / 2;
        auto order = CompareName(image, *bytes.U32(*names + static_cast<uint64_t>(middle) * 4), exportName);
        if (!order) return false;
        if (*order == 0) return true;
        if (*order > 0) high = middle - 1;
        else low = middle + 1;
    }
    return false;
}

}  // namespace purgex
