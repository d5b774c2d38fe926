#include "lint/IconvText.h"

#include <iconv.h>

#include <stdexcept>

namespace purgex {

namespace {

class TConverter {
public:
    TConverter(const char* to, const char* from) : Converter(iconv_open(to, from)) {
        if (Converter == Invalid()) throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    }
    TConverter(const TConverter&) = delete;
    TConverter& operator=(const TConverter&) = delete;
    ~TConverter() { iconv_close(Converter); }

    // `outputPerInput` bytes of output for each byte of input always suffice:
    // a byte of code page 949 gives at most one wide character, and a wide
    // character at most two bytes.
    std::optional<std::string> Convert(std::string_view input, size_t outputPerInput) {
        iconv(Converter, nullptr, nullptr, nullptr, nullptr);  // a fresh start for every text
        std::string output(input.size() * outputPerInput, '\0');
        char* in = const_cast<char*>(input.data());
        size_t inLeft = input.size();
        char* out = output.data();
        size_t outLeft = output.size();
        if (iconv(Converter, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) return std::nullopt;
        output.resize(output.size() - outLeft);
        return output;
    }

private:
    static iconv_t Invalid() { return reinterpret_cast<iconv_t>(-1); }
    iconv_t Converter;
};

}  // namespace

std::optional<std::wstring> DecodeCp949(std::string_view bytes) {
    thread_local TConverter converter("WCHAR_T", "CP949");
    auto wide = converter.Convert(bytes, sizeof(wchar_t));
    if (!wide) return std::nullopt;
    return std::wstring(reinterpret_cast<const wchar_t*>(wide->data()), wide->size() / sizeof(wchar_t));
}

std::optional<std::string> EncodeCp949(std::wstring_view text) {
    thread_local TConverter converter("CP949", "WCHAR_T");
    return converter.Convert(
        std::string_view(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t)), 1);
}

const TDecoder& IconvCp949Decoder() {
    static const TDecoder decoder = DecodeCp949;
    return decoder;
}

}  // namespace purgex
