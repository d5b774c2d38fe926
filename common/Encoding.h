// The recipe's code page, decoded the same way under every system locale.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace purgex {

inline constexpr unsigned kRecipeCodePage = 949;

// Nothing when the bytes are not valid code page 949 text.
std::optional<std::wstring> DecodeRecipeText(std::string_view bytes);

// The system's text for an error code, without its closing line end.
std::wstring SystemErrorText(unsigned long error);

}  // namespace purgex
