// The recipe a command works from: the one built into the program, or a file
// given with --recipe, whose bytes are checked here before the recipe checks
// judge what it names and the program holds it in memory.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace purgex {

// What is wrong with a recipe's bytes and where; nothing when they are code page
// 949 text without a byte-order mark and without NUL bytes.
std::optional<std::wstring> RecipeBytesProblem(std::string_view bytes);

// The bytes of the file `path`. Nothing, with `problem` saying why, when the
// file cannot be read.
std::optional<std::string> ReadRecipeFile(const std::wstring& path, std::wstring& problem);

}  // namespace purgex
