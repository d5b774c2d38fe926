#include "core/JsonDocument.h"

#include <algorithm>

namespace purgex {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendHexEscape(std::string& out, unsigned unit) {
    constexpr char kDigits[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(unit >> shift) & 0xF];
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The code point that starts at `at`, which moves past it. A byte that does not
// begin a well-formed sequence (overlong, a surrogate, past U+10FFFF, cut
// short) gives U+FFFD and is passed over alone.
char32_t NextCodePoint(std::string_view text, size_t& at) {
    const unsigned char lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80) return lead;
    size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 1, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 2, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 3, c = lead & 0x07, least = 0x10000;
    } else {
        return kReplacement;
    }
    if (text.size() - at < length) return kReplacement;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return kReplacement;
        c = (c << 6) | (next & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacement;
    at += length;
    return c;
}

void AppendDecimal(std::string& out, std::uint64_t number) {
    char digits[24];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number);
    while (count) out += digits[--count];
}

void AppendIndent(std::string& out, size_t indent, size_t depth) { out.append(depth * indent, ' '); }

const TJsonValue kNullValue;

}  // namespace

// One document's text, read from the start to its end. Every value is read by
// a call of ReadValue, which goes one level deeper for each container: the
// depth limit bounds the recursion.
class TJsonReader {
public:
    TJsonReader(std::string_view text, const TJsonLimits& limits) : Text(text), Limits(limits) {}

    std::optional<TJsonValue> ReadDocument(std::string& problem) {
        TJsonValue document;
        SkipBlanks();
        if (ReadValue(document, 0)) {
            SkipBlanks();
            if (At < Text.size()) Fail("text after the document");
        }
        if (!Problem.empty()) {
            problem = Problem + " at byte ";
            AppendDecimal(problem, At);
            return std::nullopt;
        }
        return document;
    }

private:
    bool Fail(const char* what) {
        if (Problem.empty()) Problem = what;
        return false;
    }

    void SkipBlanks() {
        while (At < Text.size() && (Text[At] == ' ' || Text[At] == '\t' || Text[At] == '\n' || Text[At] == '\r'))
            ++At;
    }

    bool Take(char c) {
        if (At < Text.size() && Text[At] == c) {
            ++At;
            return true;
        }
        return false;
    }

    bool TakeWord(std::string_view word) {
        if (Text.substr(At, word.size()) != word) return Fail("not a JSON value");
        At += word.size();
        return true;
    }

    bool ReadValue(TJsonValue& value, size_t depth) {
        if (++Values > Limits.MaxValues) return Fail("more values than a document may hold");
        if (At >= Text.size()) return Fail("the document ends where a value should be");
        switch (Text[At]) {
        case '{': return ReadObject(value, depth + 1);
        case '[': return ReadArray(value, depth + 1);
        case '"': value.Kind = TJsonValue::TKind::String; return ReadString(value.Text);
        case 't': value = TJsonValue(true); return TakeWord("true");
        case 'f': value = TJsonValue(false); return TakeWord("false");
        case 'n': value = TJsonValue(); return TakeWord("null");
        default: return ReadNumber(value);
        }
    }

    bool ReadArray(TJsonValue& value, size_t depth) {
        if (depth > Limits.MaxDepth) return Fail("nested deeper than a document may be");
        ++At;
        value = TJsonValue::Array();
        SkipBlanks();
        if (Take(']')) return true;
        for (;;) {
            SkipBlanks();
            if (!ReadValue(value.Items.emplace_back(), depth)) return false;
            SkipBlanks();
            if (Take(']')) return true;
            if (!Take(',')) return Fail("neither ',' nor ']' after an item of an array");
        }
    }

    bool ReadObject(TJsonValue& value, size_t depth) {
        if (depth > Limits.MaxDepth) return Fail("nested deeper than a document may be");
        ++At;
        value = TJsonValue::Object();
        SkipBlanks();
        if (Take('}')) return true;
        for (;;) {
            SkipBlanks();
            if (At >= Text.size() || Text[At] != '"') return Fail("an object's member has no name");
            if (!ReadString(value.Names.emplace_back())) return false;
            SkipBlanks();
            if (!Take(':')) return Fail("no ':' after a member's name");
            SkipBlanks();
            if (!ReadValue(value.Items.emplace_back(), depth)) return false;
            SkipBlanks();
            if (Take('}')) break;
            if (!Take(',')) return Fail("neither ',' nor '}' after a member of an object");
        }
        // Sorted copies of the names find a repeated one in n log n, however
        // many members a hostile document gives one object.
        std::vector<std::string_view> names(value.Names.begin(), value.Names.end());
        std::sort(names.begin(), names.end());
        if (std::adjacent_find(names.begin(), names.end()) != names.end())
            return Fail("an object names a member twice");
        return true;
    }

    bool ReadHexUnit(unsigned& unit) {
        if (Text.size() - At < 4) return Fail("a \\u escape is cut short");
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = Text[At++];
            unit <<= 4;
            if (c >= '0' && c <= '9') unit |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') unit |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') unit |= static_cast<unsigned>(c - 'A' + 10);
            else return Fail("a \\u escape with a character that is no hex digit");
        }
        return true;
    }

    bool ReadEscape(std::string& out) {
        if (At >= Text.size()) return Fail("a text is cut short");
        switch (Text[At++]) {
        case '"': out += '"'; return true;
        case '\\': out += '\\'; return true;
        case '/': out += '/'; return true;
        case 'b': out += '\b'; return true;
        case 'f': out += '\f'; return true;
        case 'n': out += '\n'; return true;
        case 'r': out += '\r'; return true;
        case 't': out += '\t'; return true;
        case 'u': break;
        default: return Fail("an unknown escape in a text");
        }
        unsigned unit = 0;
        if (!ReadHexUnit(unit)) return false;
        char32_t c = unit;
        if (unit >= 0xDC00 && unit <= 0xDFFF) return Fail("a \\u escape of a low surrogate without its high one");
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            unsigned low = 0;
            if (Text.substr(At, 2) != "\\u") return Fail("a \\u escape of a high surrogate without its low one");
            At += 2;
            if (!ReadHexUnit(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return Fail("a \\u escape of a high surrogate without its low one");
            c = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(out, c);
        return true;
    }

    bool ReadString(std::string& out) {
        ++At;  // the opening quote
        for (;;) {
            if (At >= Text.size()) return Fail("a text is cut short");
            const unsigned char c = static_cast<unsigned char>(Text[At]);
            if (c == '"') {
                ++At;
                return true;
            }
            if (c == '\\') {
                ++At;
                if (!ReadEscape(out)) return false;
            } else if (c < 0x20) {
                return Fail("a control character in a text");
            } else if (c < 0x80) {
                out += static_cast<char>(c);
                ++At;
            } else {
                // Kept as the bytes it is, once they are known to be one
                // well-formed UTF-8 sequence.
                const size_t start = At;
                if (NextCodePoint(Text, At) == kReplacement && Text.substr(start, 3) != "\xEF\xBF\xBD")
                    return Fail("a text that is no UTF-8");
                out.append(Text.substr(start, At - start));
            }
        }
    }

    bool ReadNumber(TJsonValue& value) {
        value = TJsonValue(0);
        const bool negative = Take('-');
        if (At >= Text.size() || Text[At] < '0' || Text[At] > '9') return Fail("not a JSON value");
        std::uint64_t magnitude = 0;
        if (Text[At] == '0') {
            ++At;
            if (At < Text.size() && Text[At] >= '0' && Text[At] <= '9') return Fail("a number with a leading zero");
        } else {
            while (At < Text.size() && Text[At] >= '0' && Text[At] <= '9') {
                const unsigned digit = static_cast<unsigned>(Text[At] - '0');
                if (magnitude > (UINT64_MAX - digit) / 10) return Fail("a number beyond 64 bits");
                magnitude = magnitude * 10 + digit;
                ++At;
            }
        }
        if (At < Text.size() && (Text[At] == '.' || Text[At] == 'e' || Text[At] == 'E'))
            return Fail("a number with a fraction or an exponent: only whole numbers are read");
        value.Magnitude = magnitude;
        value.Flag = negative && magnitude != 0;  // one zero, as the writer has it
        return true;
    }

    std::string_view Text;
    TJsonLimits Limits;
    size_t At = 0;
    size_t Values = 0;
    std::string Problem;
};

std::optional<TJsonValue> TJsonValue::Parse(std::string_view text, std::string& problem, const TJsonLimits& limits) {
    return TJsonReader(text, limits).ReadDocument(problem);
}

TJsonValue TJsonValue::Object(std::initializer_list<std::pair<std::string_view, TJsonValue>> members) {
    TJsonValue object(TKind::Object);
    for (const auto& [name, value] : members) object[name] = value;
    return object;
}

const TJsonValue* TJsonValue::Find(std::string_view name) const {
    if (Kind != TKind::Object) return nullptr;
    for (size_t i = 0; i < Names.size(); ++i)
        if (Names[i] == name) return &Items[i];
    return nullptr;
}

const TJsonValue& TJsonValue::Member(std::string_view name) const {
    const TJsonValue* member = Find(name);
    return member ? *member : kNullValue;
}

const TJsonValue& TJsonValue::operator[](size_t index) const {
    return index < Items.size() ? Items[index] : kNullValue;
}

std::string TJsonValue::TextOr(std::string_view fallback) const {
    return std::string(Kind == TKind::String ? std::string_view(Text) : fallback);
}

std::optional<std::uint64_t> TJsonValue::Unsigned() const {
    if (Kind != TKind::Number || Flag) return std::nullopt;
    return Magnitude;
}

std::optional<std::int64_t> TJsonValue::Signed() const {
    if (Kind != TKind::Number) return std::nullopt;
    constexpr std::uint64_t kLargest = static_cast<std::uint64_t>(INT64_MAX);
    if (!Flag) {
        if (Magnitude > kLargest) return std::nullopt;
        return static_cast<std::int64_t>(Magnitude);
    }
    if (Magnitude > kLargest + 1) return std::nullopt;
    return Magnitude == kLargest + 1 ? INT64_MIN : -static_cast<std::int64_t>(Magnitude);
}

bool TJsonValue::operator==(const TJsonValue& other) const {
    if (Kind != other.Kind) return false;
    switch (Kind) {
    case TKind::Null: return true;
    case TKind::Bool: return Flag == other.Flag;
    case TKind::Number: return Flag == other.Flag && Magnitude == other.Magnitude;
    case TKind::String: return Text == other.Text;
    case TKind::Array:
    case TKind::Object: break;
    }
    return Names == other.Names && Items == other.Items;
}

void AppendJsonString(std::string& out, std::string_view text, bool asciiOnly) {
    out += '"';
    for (size_t at = 0; at < text.size();) {
        const char32_t c = NextCodePoint(text, at);
        switch (c) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\b': out += "\\b"; continue;
        case '\f': out += "\\f"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        default: break;
        }
        if (c < 0x20 || (asciiOnly && c >= 0x7F && c < 0x10000)) {
            AppendHexEscape(out, static_cast<unsigned>(c));
        } else if (asciiOnly && c >= 0x10000) {
            AppendHexEscape(out, static_cast<unsigned>(0xD800 + ((c - 0x10000) >> 10)));
            AppendHexEscape(out, static_cast<unsigned>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            AppendUtf8(out, c);
        }
    }
    out += '"';
}

TJsonValue::TJsonValue(const TJsonValue& other) = default;
TJsonValue::TJsonValue(TJsonValue&& other) noexcept = default;
TJsonValue& TJsonValue::operator=(const TJsonValue& other) = default;
TJsonValue& TJsonValue::operator=(TJsonValue&& other) noexcept = default;
TJsonValue::~TJsonValue() = default;
TJsonValue::TJsonValue(std::string text) : Kind(TKind::String), Text(std::move(text)) {}

TJsonValue& TJsonValue::operator[](std::string_view name) {
    if (Kind == TKind::Null) Kind = TKind::Object;
    for (size_t i = 0; i < Names.size(); ++i)
        if (Names[i] == name) return Items[i];
    Names.emplace_back(name);
    return Items.emplace_back();
}

void TJsonValue::PushBack(TJsonValue item) {
    if (Kind == TKind::Null) Kind = TKind::Array;
    Items.push_back(std::move(item));
}

std::string TJsonValue::Dump(bool asciiOnly, size_t indent) const {
    std::string out;
    DumpTo(out, asciiOnly, indent, 0);
    return out;
}

void TJsonValue::DumpTo(std::string& out, bool asciiOnly, size_t indent, size_t depth) const {
    switch (Kind) {
    case TKind::Null: out += "null"; return;
    case TKind::Bool: out += Flag ? "true" : "false"; return;
    case TKind::Number:
        if (Flag) out += '-';
        AppendDecimal(out, Magnitude);
        return;
    case TKind::String: AppendJsonString(out, Text, asciiOnly); return;
    case TKind::Array:
    case TKind::Object: break;
    }
    const bool object = Kind == TKind::Object;
    if (Items.empty()) {
        out += object ? "{}" : "[]";
        return;
    }
    out += object ? "{\n" : "[\n";
    for (size_t i = 0; i < Items.size(); ++i) {
        AppendIndent(out, indent, depth + 1);
        if (object) {
            AppendJsonString(out, Names[i], asciiOnly);
            out += ": ";
        }
        Items[i].DumpTo(out, asciiOnly, indent, depth + 1);
        out += i + 1 < Items.size() ? ",\n" : "\n";
    }
    AppendIndent(out, indent, depth);
    out += object ? '}' : ']';
}

}  // namespace purgex
