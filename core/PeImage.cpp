#include "PeImage.h"

#include <cstdint>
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
            value |= static_cast<uint32_t>(static_cast<unsigned char>(Bytes[offset + i])) << (8 * i);
        return value;
    }
    std::optional<uint32_t> U16(uint64_t offset) const { return Read(offset, 2); }
    std::optional<uint32_t> U32(uint64_t offset) const { return Read(offset, 4); }
    // The zero-terminated text at `offset` equals `text`.
    bool TextAt(uint64_t offset, std::string_view text) const {
        if (offset > Bytes.size() || Bytes.size() - offset < text.size() + 1) return false;
        return Bytes.substr(offset, text.size()) == text && Bytes[offset + text.size()] == '\0';
    }

private:
    std::string_view Bytes;
};

struct TSection {
    uint32_t VirtualAddress;
    uint32_t RawSize;
    uint32_t RawOffset;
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
        OptionalHeader = fileHeader + kFileHeaderSize;
        OptionalSize = *optionalSize;
        if (File.U16(OptionalHeader) != kOptionalMagicPe32) return false;
        SectionTable = OptionalHeader + OptionalSize;
        SectionCount = *sectionCount;
        return SectionTable + SectionCount * kSectionHeaderSize <= File.Size();
    }

    // The export directory's address and size; nothing when the image has none.
    std::optional<uint32_t> ExportDirectory() const {
        if (OptionalSize < kDataDirectoryOffset + 8) return std::nullopt;
        auto directoryCount = File.U32(OptionalHeader + 92);
        if (!directoryCount || *directoryCount < 1) return std::nullopt;
        auto address = File.U32(OptionalHeader + kDataDirectoryOffset);
        if (!address || *address == 0) return std::nullopt;
        return address;
    }

    // The file offset of `length` bytes at the address `rva`, when they lie in
    // one section's data in the file.
    std::optional<uint64_t> FileOffset(uint64_t rva, uint64_t length) const {
        for (uint64_t i = 0; i < SectionCount; ++i) {
            const uint64_t header = SectionTable + i * kSectionHeaderSize;
            TSection section{*File.U32(header + 12), *File.U32(header + 16), *File.U32(header + 20)};
            if (rva < section.VirtualAddress) continue;
            const uint64_t into = rva - section.VirtualAddress;
            if (into >= section.RawSize || section.RawSize - into < length) continue;
            const uint64_t offset = uint64_t{section.RawOffset} + into;
            if (offset > File.Size() || File.Size() - offset < length) return std::nullopt;
            return offset;
        }
        return std::nullopt;
    }

    const TReader& Bytes() const { return File; }

private:
    TReader File;
    uint64_t OptionalHeader = 0;
    uint64_t OptionalSize = 0;
    uint64_t SectionTable = 0;
    uint64_t SectionCount = 0;
};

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
    // The whole table of name addresses must be in the file, which also bounds
    // the loop by the file's size.
    auto names = image.FileOffset(namesRva, uint64_t{nameCount} * 4);
    if (!names) return false;
    for (uint64_t i = 0; i < nameCount; ++i) {
        const uint32_t nameRva = *bytes.U32(*names + i * 4);
        auto name = image.FileOffset(nameRva, exportName.size() + 1);
        if (name && bytes.TextAt(*name, exportName)) return true;
    }
    return false;
}

}  // namespace purgex
