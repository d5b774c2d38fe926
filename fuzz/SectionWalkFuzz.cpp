// The section walk over entry lists built from the input: names drawn from a
// small alphabet so that names repeat in both letter cases, some values empty,
// and an action that may end the walk. The walk must hand over, in order, each
// name with the value of the first entry of that name (a to z folded), stop
// before the first empty value, and stop when the action says so; checked
// against a plain model of those rules.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "FuzzCheck.h"
#include "core/RemovalRun.h"
#include "core/TextRules.h"

namespace {

using namespace purgex;

std::wstring SmallText(FuzzedDataProvider& input, size_t maxLength) {
    static constexpr wchar_t kAlphabet[] = {L'a', L'A', L'b', L'B', L'=', L' ', L'검', L'\\'};
    std::wstring text;
    size_t length = input.ConsumeIntegralInRange<size_t>(0, maxLength);
    for (size_t i = 0; i < length; ++i) text += kAlphabet[input.ConsumeIntegralInRange<size_t>(0, 7)];
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const size_t stopAfter = input.ConsumeIntegralInRange<size_t>(0, 64);  // 0: the action never stops
    std::vector<std::pair<std::wstring, std::wstring>> entries;
    TEntryList list;
    while (input.remaining_bytes() > 0 && entries.size() < 256) {
        std::wstring name = SmallText(input, 3);
        std::wstring value = SmallText(input, 2);
        list.Add(name, value);
        entries.emplace_back(std::move(name), std::move(value));
    }
    PURGEX_FUZZ_CHECK(list.Count() == entries.size());

    // The model: the first entry of a name gives its value.
    std::vector<std::pair<std::wstring, std::wstring>> expected;
    for (const auto& entry : entries) {
        const std::wstring* value = nullptr;
        for (const auto& first : entries)
            if (EqualsAsciiNoCase(first.first, entry.first)) {
                value = &first.second;
                break;
            }
        if (value->empty()) break;
        expected.emplace_back(entry.first, *value);
        if (stopAfter != 0 && expected.size() == stopAfter) break;
    }

    std::vector<std::pair<std::wstring, std::wstring>> seen;
    WalkEntries(list, [&](const std::wstring& name, const std::wstring& value) {
        seen.emplace_back(name, value);
        return stopAfter == 0 || seen.size() < stopAfter;
    });
    PURGEX_FUZZ_CHECK(seen == expected);
    return 0;
}
