/*
 * Gives the tests code page 949 through iconv, and throws for text that cannot be encoded.
 */
#include <stdexcept>

#include "lint/IconvText.h"
#include "TestDecoder.h"

namespace purgex::test {

TDecoder Cp949Decoder() { return IconvCp949Decoder(); }

std::string ToCp949(std::wstring_view text) {
    auto bytes = EncodeCp949(text);
    if (!bytes) throw std::runtime_error("text has no code page 949 form");
    return *bytes;
}

}  // namespace purgex::test
