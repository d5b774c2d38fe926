/*
 * Supplies the decoder and encoder from the Windows side, the encoder through two API calls.
 */
#include <windows.h>

#include <stdexcept>

#include "common/Encoding.h"
#include "TestDecoder.h"

namespace purgex::test {

TDecoder Cp949Decoder() { return DecodeRecipeText; }

std::string ToCp949(std::wstring_view text) {
    // With no buffer this call only returns the byte count; the second one fills the string.
    int length = WideCharToMultiByte(kRecipeCodePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                     nullptr, nullptr);
    std::string bytes(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(kRecipeCodePage, 0, text.data(), static_cast<int>(text.size()), bytes.data(), length,
                        nullptr, nullptr);
    return bytes;
}

}  // namespace purgex::test
