#include "FuzzDecoder.h"

#include <iconv.h>

#include <cstdlib>

namespace purgex::fuzz {

namespace {
std::optional<std::wstring> Decode(std::string_view bytes) {
    static const iconv_t converter = [] {
        iconv_t opened = iconv_open("WCHAR_T", "CP949");
        if (opened == reinterpret_cast<iconv_t>(-1)) std::abort();
        return opened;
    }();
    iconv(converter, nullptr, nullptr, nullptr, nullptr);  // a fresh start for every text
    // Every code page 949 character takes at least one byte and gives one wchar_t.
    std::wstring text(bytes.size(), L'\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* out = reinterpret_cast<char*>(text.data());
    size_t outLeft = text.size() * sizeof(wchar_t);
    if (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) return std::nullopt;
    text.resize(text.size() - outLeft / sizeof(wchar_t));
    return text;
}
}  // namespace

const TDecoder& Cp949Decoder() {
    static const TDecoder decoder = Decode;
    return decoder;
}

}  // namespace purgex::fuzz
