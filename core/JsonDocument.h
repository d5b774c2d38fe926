// The JSON documents the programs write: a small ordered tree and its text.
// Written here rather than taken from a JSON library: the programs only write
// a few documents and never read one, and a library's reader, number parser,
// exceptions and printf-based escapes would be most of the console program's
// size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace purgex {

class TJsonValue {
public:
    enum class TKind { Null, Bool, Number, String, Array, Object };

    TJsonValue() = default;
    TJsonValue(std::nullptr_t) {}
    TJsonValue(bool value) : Kind(TKind::Bool), Flag(value) {}
    template <typename TInteger,
              std::enable_if_t<std::is_integral_v<TInteger> && !std::is_same_v<TInteger, bool>, int> = 0>
    TJsonValue(TInteger value) : Kind(TKind::Number) {
        if constexpr (std::is_signed_v<TInteger>) {
            Flag = value < 0;
            Magnitude = Flag ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        } else {
            Magnitude = value;
        }
    }
    // UTF-8 text; what is not valid UTF-8 is written as U+FFFD.
    TJsonValue(std::string text) : Kind(TKind::String), Text(std::move(text)) {}
    TJsonValue(std::string_view text) : TJsonValue(std::string(text)) {}
    TJsonValue(const char* text) : TJsonValue(std::string(text)) {}

    static TJsonValue Array() { return TJsonValue(TKind::Array); }
    static TJsonValue Object() { return TJsonValue(TKind::Object); }

    TKind GetKind() const { return Kind; }
    // An object's member, added at the end when it is not there yet; a null
    // value becomes an empty object first.
    TJsonValue& operator[](std::string_view name);
    // Appends to an array; a null value becomes an empty array first.
    void PushBack(TJsonValue item);

    // Indented by two spaces a level, members in the order they were added.
    // With `asciiOnly` everything past U+007E is a \u escape.
    std::string Dump(bool asciiOnly) const;

private:
    explicit TJsonValue(TKind kind) : Kind(kind) {}
    void DumpTo(std::string& out, bool asciiOnly, size_t depth) const;

    TKind Kind = TKind::Null;
    bool Flag = false;  // a bool's value, a number's sign
    std::uint64_t Magnitude = 0;
    std::string Text;
    std::vector<std::string> Names;  // an object's, one per item
    std::vector<TJsonValue> Items;
};

// `text` as a JSON string with its quotes.
void AppendJsonString(std::string& out, std::string_view text, bool asciiOnly);

}  // namespace purgex
