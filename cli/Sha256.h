// The SHA-256 digest that a JSON report gives of the recipe's bytes, so that a
// fleet tool can tell which recipe a machine ran. Portable: the same on every
// build, tested natively with the published test vectors.
#pragma once

#include <string>
#include <string_view>

namespace purgex {

// The digest of `bytes` as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);

}  // namespace purgex
