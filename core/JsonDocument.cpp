#include "core/JsonDocument.h"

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

void AppendIndent(std::string& out, size_t depth) { out.append(depth * 2, ' '); }

}  // namespace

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

std::string TJsonValue::Dump(bool asciiOnly) const {
    std::string out;
    DumpTo(out, asciiOnly, 0);
    return out;
}

void TJsonValue::DumpTo(std::string& out, bool asciiOnly, size_t depth) const {
    switch (Kind) {
    case TKind::Null: out += "null"; return;
    case TKind::Bool: out += Flag ? "true" : "false"; return;
    case TKind::Number: {
        char digits[24];
        size_t count = 0;
        std::uint64_t rest = Magnitude;
        do {
            digits[count++] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest);
        if (Flag) out += '-';
        while (count) out += digits[--count];
        return;
    }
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
        AppendIndent(out, depth + 1);
        if (object) {
            AppendJsonString(out, Names[i], asciiOnly);
            out += ": ";
        }
        Items[i].DumpTo(out, asciiOnly, depth + 1);
        out += i + 1 < Items.size() ? ",\n" : "\n";
    }
    AppendIndent(out, depth);
    out += object ? '}' : ']';
}

}  // namespace purgex
