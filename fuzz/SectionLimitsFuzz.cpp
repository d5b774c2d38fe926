// A section whose names come near the profile reader's 16,384-byte list from
// either side: the input chooses the length of the filler names, how many there
// are, whether they begin with Hangul (two bytes a character, so the cut may
// fall inside one), the length of one name before them, and the recipe bytes
// that follow them. A recipe that large
// from a short input lets the fuzzer work at the edge of the buffer without
// mutating kilobytes. Each read must keep the limits, the filler names that fit
// before the edge must come through whole and in order, and a read through the
// index of the sections must give the same.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "RecipeChecks.h"

namespace {

using namespace purgex;
using namespace purgex::fuzz;

struct TFiller {
    std::string Bytes;
    std::wstring Text;
};

// `length` bytes ending in the digits of `index` (as many as fit), led by Hangul
// or by 'n'.
TFiller FillerName(size_t index, size_t length, bool hangul) {
    std::string digits = std::to_string(index);
    if (digits.size() > length) digits.erase(0, digits.size() - length);
    TFiller name;
    size_t lead = length - digits.size();
    if (hangul) {
        for (; lead >= 2; lead -= 2) name.Bytes += "\xb0\xcb", name.Text += L'검';
    }
    name.Bytes.append(lead, 'n');
    name.Text.append(lead, L'n');
    name.Bytes += digits;
    name.Text.append(digits.begin(), digits.end());
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const size_t length = input.ConsumeIntegralInRange<size_t>(1, 120);
    const bool hangul = input.ConsumeBool();
    // Enough fillers to end a little short of the buffer or a little past it.
    const size_t count = input.ConsumeIntegralInRange<size_t>((kSectionNamesBufferBytes - 300) / (length + 1),
                                                              (kSectionNamesBufferBytes + 300) / (length + 1));
    // A first name of its own length moves where the edge falls among the fillers.
    const size_t shift = input.ConsumeIntegralInRange<size_t>(0, 120);
    const std::string tail = input.ConsumeRemainingBytesAsString();

    std::string recipe = "[S]\r\n";
    if (shift > 0) recipe += std::string(shift, 's') + "=shift\r\n";
    std::vector<std::wstring> fillers;
    for (size_t i = 0; i < count; ++i) {
        TFiller name = FillerName(i, length, hangul);
        recipe += name.Bytes + "=" + std::to_string(i % 10) + "\r\n";
        fillers.push_back(std::move(name.Text));
    }
    recipe += tail;

    const std::vector<TReadLine> lines = Read(recipe, L"s");
    PURGEX_FUZZ_CHECK(ReadIndexed(recipe, TRecipeIndex(recipe, Cp949Decoder()), L"S") == lines);
    CheckSectionRead(lines, Cp949Decoder()(recipe.substr(0, recipe.find('\0'))).has_value());
    // Were the list cut, the buffer less its two closing NULs would hold this
    // many fillers whole; either way those come first, as written.
    const size_t before = shift > 0 ? 1 : 0;
    const size_t whole = std::min(count, (kSectionNamesBufferBytes - 2 - (shift > 0 ? shift + 1 : 0)) / (length + 1));
    PURGEX_FUZZ_CHECK(lines.size() >= before + whole);
    if (shift > 0) PURGEX_FUZZ_CHECK(lines[0].Name == std::wstring(shift, L's') && lines[0].Value == L"shift");
    for (size_t i = 0; i < whole; ++i) PURGEX_FUZZ_CHECK(lines[before + i].Name == fillers[i]);
    return 0;
}
