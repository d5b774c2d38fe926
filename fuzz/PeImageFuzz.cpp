// The export check on library files built from the input: the first byte picks
// the export name looked for, the rest is the file. Whatever the headers claim,
// the check reads nothing outside the file (the sanitizers watch), takes a file
// for a library only where the loader would load it and the name is there, and
// gives the same answer when bytes are appended: every bound it keeps is one
// the file's own contents set.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "core/PeImage.h"

namespace {

using namespace purgex;

constexpr std::string_view kNames[] = {"DllRegisterServer", "DllCanUnloadNow", "A", "E000000", ""};

uint32_t ReadU32(std::string_view file, size_t offset) {
    uint32_t value = 0;
    for (unsigned i = 0; i < 4; ++i) value |= uint32_t{static_cast<unsigned char>(file[offset + i])} << (8 * i);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view name = kNames[data[0] % (sizeof kNames / sizeof kNames[0])];
    // A copy of exactly the file's bytes, so that a read past its end is caught.
    const std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool exported = IsDllExporting(file, name);
    if (!exported) return 0;

    PURGEX_FUZZ_CHECK(!name.empty());
    PURGEX_FUZZ_CHECK(file.find(std::string(name) + '\0') != std::string::npos);
    // The headers of an image the loader takes: "MZ", "PE", an x86 DLL with no
    // more sections than the loader accepts.
    PURGEX_FUZZ_CHECK(file.size() >= 0x40 && file.compare(0, 2, "MZ") == 0);
    const uint64_t nt = ReadU32(file, 0x3C);
    PURGEX_FUZZ_CHECK(nt + 24 <= file.size() && file.compare(nt, 4, std::string("PE\0\0", 4)) == 0);
    PURGEX_FUZZ_CHECK((ReadU32(file, nt + 4) & 0xFFFF) == 0x014C);
    PURGEX_FUZZ_CHECK((ReadU32(file, nt + 4) >> 16) <= kMaxImageSections);

    PURGEX_FUZZ_CHECK(IsDllExporting(file + std::string(64, '\0'), name));
    PURGEX_FUZZ_CHECK(IsDllExporting(file + std::string(64, '\xFF'), name));
    return 0;
}
