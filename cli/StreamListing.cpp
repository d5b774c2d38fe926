/*
 * Turns the raw bytes of a stream listing into names and sizes, and builds the name that opens one
 * such stream. The parse follows the records by their offsets and checks the bounds before each
 * read, because the byte reader checks none. One bad record discards the whole result, with the
 * streams already gathered.
 */
#include "cli/StreamListing.h"

#include <cstring>

namespace purgex {
namespace {

constexpr size_t kRecordHead = 24;  // the four fields before the name
constexpr std::wstring_view kDataType = L":$DATA";

std::uint64_t ReadLittleEndian(std::string_view bytes, size_t at, size_t width) {
    std::uint64_t value = 0;
    for (size_t i = width; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

}  // namespace

std::optional<std::vector<TNamedStream>> ParseStreamListing(std::string_view bytes) {
    std::vector<TNamedStream> streams;
    if (bytes.empty()) return streams;  // a listing of no records: a folder, or no data at all
    for (size_t at = 0;;) {
        if (bytes.size() - at < kRecordHead) return std::nullopt;
        const std::uint64_t next = ReadLittleEndian(bytes, at, 4);
        const std::uint64_t nameBytes = ReadLittleEndian(bytes, at + 4, 4);
        // Compared by subtraction, so that a huge length cannot wrap a sum; the head check above
        // keeps the right side from falling below zero.
        if (nameBytes % 2 || nameBytes > bytes.size() - at - kRecordHead) return std::nullopt;
        // An offset of 0 marks the last record. After a 10-byte name the next record starts at 34
        // or later, so records cannot overlap.
        if (next && (next < kRecordHead + nameBytes || next >= bytes.size() - at)) return std::nullopt;
        std::wstring name(static_cast<size_t>(nameBytes / 2), L'\0');
        for (size_t i = 0; i < name.size(); ++i)
            name[i] = static_cast<wchar_t>(ReadLittleEndian(bytes, at + kRecordHead + 2 * i, 2));
        // ":name:$DATA"; the file's own data is "::$DATA".
        const std::wstring_view form(name);
        if (form.size() < 1 + kDataType.size() || form.front() != L':' ||
            form.substr(form.size() - kDataType.size()) != kDataType)
            return std::nullopt;
        const std::wstring_view own = form.substr(1, form.size() - 1 - kDataType.size());
        if (!own.empty()) {
            // The length 4 is given because the set holds a NUL, which would otherwise end it
            // after three characters.
            if (own.find_first_of(std::wstring_view(L":\\/\0", 4)) != std::wstring_view::npos) return std::nullopt;
            streams.push_back({std::wstring(own), ReadLittleEndian(bytes, at + 8, 8)});
        }
        if (!next) return streams;
        at += static_cast<size_t>(next);
    }
}

std::wstring StreamOpenName(const std::wstring& name) { return L":" + name + std::wstring(kDataType); }

}  // namespace purgex
