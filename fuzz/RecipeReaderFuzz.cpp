// The recipe reader on any bytes: cutting into lines, the working copy, and
// section reads with the code page 949 decoder. Beyond not crashing, each input
// must keep what the removal steps rely on: the limits on names and values,
// entries that hold no line end, a working copy that reads like the resource
// and that a second pass leaves as it is, section names found whatever the
// case of their letters a to z, and a read through the index of the sections
// that gives what a read of the whole text gives.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "RecipeChecks.h"

namespace {

using namespace purgex;
using namespace purgex::fuzz;

const TDecoder& Decoder() { return Cp949Decoder(); }

std::wstring SwapAsciiCase(std::wstring_view text) {
    std::wstring swapped(text);
    for (wchar_t& c : swapped) {
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
        else if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return swapped;
}

// The section names the text itself declares, decoded, the first two: each read
// walks the whole text, so more would slow the fuzzer more than it finds.
std::vector<std::wstring> DeclaredSections(const std::vector<std::string_view>& lines) {
    std::vector<std::wstring> sections;
    for (std::string_view line : lines) {
        size_t open = line.find_first_not_of(" \t");
        if (open == line.npos || line[open] != '[') continue;
        size_t close = line.find(']', open);
        if (close == line.npos) continue;
        if (auto name = Decoder()(line.substr(open + 1, close - open - 1)))
            sections.emplace_back(TrimBlanks(*name));
        if (sections.size() == 2) break;
    }
    return sections;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view recipe(reinterpret_cast<const char*>(data), size);
    const std::string_view text = recipe.substr(0, recipe.find('\0'));

    // Lines: views into the text before its first NUL, in order, without line ends.
    const std::vector<std::string_view> lines = SplitRecipeLines(recipe);
    const char* next = text.data();
    for (std::string_view line : lines) {
        PURGEX_FUZZ_CHECK(line.data() >= next && line.data() + line.size() <= text.data() + text.size());
        PURGEX_FUZZ_CHECK(line.find_first_of(std::string_view("\r\n\0", 3)) == line.npos);
        next = line.data() + line.size();
    }
    size_t lineEnds = 0;
    for (char c : text) lineEnds += c == '\r' || c == '\n';
    PURGEX_FUZZ_CHECK(lines.size() <= lineEnds + 1);

    // The working copy: every line with CR LF, the same lines, and a fixed point.
    const std::string copy = MakeWorkingCopy(recipe);
    PURGEX_FUZZ_CHECK(copy.empty() || copy.ends_with("\r\n"));
    PURGEX_FUZZ_CHECK(copy.find('\0') == std::string::npos);
    PURGEX_FUZZ_CHECK(SplitRecipeLines(copy) == lines);
    PURGEX_FUZZ_CHECK(MakeWorkingCopy(copy) == copy);

    // Section reads: the working copy reads like the resource, and a section is
    // found whatever the case of its letters a to z.
    // Through the index of the sections, over the text and over its working
    // copy, a read gives what the whole text gives.
    const bool validText = Decoder()(text).has_value();
    const TRecipeIndex index(recipe, Decoder());
    const TRecipeIndex copyIndex(copy, Decoder());
    PURGEX_FUZZ_CHECK(index.Count() == copyIndex.Count() && index.Count() <= lines.size());
    std::vector<std::wstring> sections = DeclaredSections(lines);
    sections.emplace_back(L"FILE");
    for (const std::wstring& section : sections) {
        const std::vector<TReadLine> read = Read(recipe, section);
        CheckSectionRead(read, validText);
        PURGEX_FUZZ_CHECK(Read(copy, section) == read);
        PURGEX_FUZZ_CHECK(Read(recipe, SwapAsciiCase(section)) == read);
        PURGEX_FUZZ_CHECK(ReadIndexed(recipe, index, section) == read);
        PURGEX_FUZZ_CHECK(ReadIndexed(copy, copyIndex, SwapAsciiCase(section)) == read);
    }
    return 0;
}
