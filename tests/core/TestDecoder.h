// The code page 949 decoder the core tests read recipes with: the system's on
// Windows, iconv's natively.
#pragma once

#include "core/RecipeReader.h"

namespace purgex::test {
TDecoder Cp949Decoder();
// UTF-8 source text as code page 949 bytes, for writing test recipes.
std::string ToCp949(std::wstring_view text);
}  // namespace purgex::test
