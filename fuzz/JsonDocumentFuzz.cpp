// The JSON reader on any bytes: it ends without a fault and either refuses the
// text with a reason or gives a tree that is written back as a document it
// reads again to the same tree, with the same text each time. What it takes,
// the JSON library takes too and reads to the same values: the reader is
// never looser than the format.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "FuzzCheck.h"
#include "core/JsonDocument.h"

using namespace purgex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string problem;
    const std::optional<TJsonValue> value = TJsonValue::Parse(text, problem, {.MaxDepth = 32, .MaxValues = 4096});
    if (!value) {
        PURGEX_FUZZ_CHECK(!problem.empty());
        return 0;
    }
    PURGEX_FUZZ_CHECK(problem.empty());
    for (bool ascii : {true, false}) {
        const std::string written = value->Dump(ascii, ascii ? 1 : 2);
        std::string again;
        const std::optional<TJsonValue> reread = TJsonValue::Parse(written, again, {.MaxDepth = 32, .MaxValues = 4096});
        PURGEX_FUZZ_CHECK(reread && *reread == *value);
        PURGEX_FUZZ_CHECK(reread->Dump(ascii, ascii ? 1 : 2) == written);
    }
    const nlohmann::ordered_json reference = nlohmann::ordered_json::parse(text, nullptr, false);
    PURGEX_FUZZ_CHECK(!reference.is_discarded());
    PURGEX_FUZZ_CHECK(nlohmann::ordered_json::parse(value->Dump(false), nullptr, false) == reference);
    return 0;
}
