// The code page 949 decoder the fuzz targets read recipes with: iconv's, the
// one the native unit tests and purgex-lint use, which keeps its converter
// open, so that a fuzzer spends its time in the reader rather than in opening
// converters.
#pragma once

#include "core/RecipeReader.h"

namespace purgex::fuzz {
const TDecoder& Cp949Decoder();
}  // namespace purgex::fuzz
