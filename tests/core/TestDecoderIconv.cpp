#include <iconv.h>

#include <stdexcept>

#include "TestDecoder.h"

namespace purgex::test {

namespace {
std::optional<std::string> Convert(const char* to, const char* from, std::string_view input) {
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
    std::string output(input.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char* out = output.data();
    size_t outLeft = output.size();
    size_t status = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    if (status == static_cast<size_t>(-1)) return std::nullopt;
    output.resize(output.size() - outLeft);
    return output;
}
}  // namespace

TDecoder Cp949Decoder() {
    return [](std::string_view bytes) -> std::optional<std::wstring> {
        auto wide = Convert("WCHAR_T", "CP949", bytes);
        if (!wide) return std::nullopt;
        return std::wstring(reinterpret_cast<const wchar_t*>(wide->data()), wide->size() / sizeof(wchar_t));
    };
}

std::string ToCp949(std::wstring_view text) {
    std::string_view raw(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    auto bytes = Convert("CP949", "WCHAR_T", raw);
    if (!bytes) throw std::runtime_error("text has no code page 949 form");
    return *bytes;
}

}  // namespace purgex::test
