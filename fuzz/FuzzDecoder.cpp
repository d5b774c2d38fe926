/*
 * Hands the fuzz targets the shared iconv decoder by reference.
 */
#include "FuzzDecoder.h"

#include "lint/IconvText.h"

namespace purgex::fuzz {

const TDecoder& Cp949Decoder() { return IconvCp949Decoder(); }

}  // namespace purgex::fuzz
