// Code page 949 through glibc's iconv, for what runs on Linux: purgex-lint, the
// native tests and the fuzz targets. Each thread keeps its converters open.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/RecipeReader.h"

namespace purgex {

// Nothing when the bytes are not code page 949 text.
std::optional<std::wstring> DecodeCp949(std::string_view bytes);
// Nothing when the text has no code page 949 form.
std::optional<std::string> EncodeCp949(std::wstring_view text);

const TDecoder& IconvCp949Decoder();

}  // namespace purgex
