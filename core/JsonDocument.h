// The JSON documents the programs write and the backups' manifests they read
// again: a small ordered tree, its text and a strict reader. Written here
// rather than taken from a JSON library: a library's reader reports through
// exceptions that carry strings, its number parser, locale and printf-based
// escapes would be most of the console program's size, and the programs only
// need whole numbers, texts and the containers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace purgex {

// What a document to be read may come to: a hostile one can neither nest deep
// enough to run the reader out of stack nor make more values than memory holds.
struct TJsonLimits {
    size_t MaxDepth = 64;
    size_t MaxValues = size_t{1} << 24;
};

class TJsonValue {
public:
    enum class TKind { Null, Bool, Number, String, Array, Object };

    TJsonValue() = default;
    TJsonValue(std::nullptr_t) {}
    // Out of line: a document is built value by value at many places, and each
    // inline copy of these would be a string's and two vectors' code again.
    TJsonValue(const TJsonValue& other);
    TJsonValue(TJsonValue&& other) noexcept;
    TJsonValue& operator=(const TJsonValue& other);
    TJsonValue& operator=(TJsonValue&& other) noexcept;
    ~TJsonValue();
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
    TJsonValue(std::string text);
    TJsonValue(std::string_view text) : TJsonValue(std::string(text)) {}
    TJsonValue(const char* text) : TJsonValue(std::string(text)) {}

    static TJsonValue Array() { return TJsonValue(TKind::Array); }
    static TJsonValue Object() { return TJsonValue(TKind::Object); }
    // An object of these members, in this order.
    static TJsonValue Object(std::initializer_list<std::pair<std::string_view, TJsonValue>> members);

    // The document `text` holds, read strictly (RFC 8259, UTF-8 only, no byte
    // order mark), or nothing, with `problem` saying what is wrong and where.
    // What this tree cannot hold is refused rather than read as something
    // near it: a number with a fraction or an exponent, or beyond 64 bits; a
    // text with invalid UTF-8 or a \u escape of half a surrogate pair; an
    // object that names a member twice (two readers could take either).
    static std::optional<TJsonValue> Parse(std::string_view text, std::string& problem, const TJsonLimits& limits = {});

    TKind GetKind() const { return Kind; }
    bool IsNull() const { return Kind == TKind::Null; }
    bool IsBool() const { return Kind == TKind::Bool; }
    bool IsNumber() const { return Kind == TKind::Number; }
    bool IsString() const { return Kind == TKind::String; }
    bool IsArray() const { return Kind == TKind::Array; }
    bool IsObject() const { return Kind == TKind::Object; }

    // An object's member, added at the end when it is not there yet; a null
    // value becomes an empty object first.
    TJsonValue& operator[](std::string_view name);
    // Appends to an array; a null value becomes an empty array first.
    void PushBack(TJsonValue item);

    // An object's member, or nothing (null) when this is no object or has none
    // of that name.
    const TJsonValue* Find(std::string_view name) const;
    const TJsonValue& Member(std::string_view name) const;
    bool Contains(std::string_view name) const { return Find(name) != nullptr; }
    // The items of an array (the members' values of an object); none otherwise.
    size_t Size() const { return Items.size(); }
    bool Empty() const { return Items.empty(); }
    const TJsonValue& operator[](size_t index) const;
    std::vector<TJsonValue>::const_iterator begin() const { return Items.begin(); }
    std::vector<TJsonValue>::const_iterator end() const { return Items.end(); }
    std::vector<TJsonValue>::iterator begin() { return Items.begin(); }
    std::vector<TJsonValue>::iterator end() { return Items.end(); }

    // The value as a text, a number or a flag; `fallback` (or nothing) when it
    // is of another kind or out of the range asked for.
    std::string TextOr(std::string_view fallback = {}) const;
    std::optional<std::uint64_t> Unsigned() const;
    std::uint64_t UnsignedOr(std::uint64_t fallback) const { return Unsigned().value_or(fallback); }
    std::optional<std::int64_t> Signed() const;
    bool BoolOr(bool fallback) const { return Kind == TKind::Bool ? Flag : fallback; }

    // The same document: kinds, values, members and their order.
    bool operator==(const TJsonValue& other) const;

    // Indented by `indent` spaces a level (two unless said), members in the
    // order they were added. With `asciiOnly` everything past U+007E is a \u
    // escape.
    std::string Dump(bool asciiOnly, size_t indent = 2) const;

private:
    friend class TJsonReader;
    explicit TJsonValue(TKind kind) : Kind(kind) {}
    void DumpTo(std::string& out, bool asciiOnly, size_t indent, size_t depth) const;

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
