// A file's stream listing as the system fills it in: the named data streams
// come out with their sizes, and a listing that does not hold together, or
// names a stream this program could not put back, is refused as a whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/StreamListing.h"

namespace purgex {
namespace {

struct TRecord {
    std::u16string Name;
    std::uint64_t Size = 0;
    // The record's NextEntryOffset: kNext for the usual (aligned to 8), 0 for
    // the last, or a value of its own.
    std::int64_t Next = -1;
};

void PutLittleEndian(std::string& out, size_t at, std::uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) out[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// The records as the system lays them out, each starting on an 8-byte boundary.
std::string Listing(const std::vector<TRecord>& records) {
    std::string out;
    for (size_t r = 0; r < records.size(); ++r) {
        const TRecord& record = records[r];
        const size_t at = out.size();
        const size_t length = 24 + record.Name.size() * 2;
        const size_t padded = (length + 7) / 8 * 8;
        out.resize(at + (r + 1 < records.size() ? padded : length));
        std::uint64_t next = r + 1 < records.size() ? padded : 0;
        if (record.Next >= 0) next = static_cast<std::uint64_t>(record.Next);
        PutLittleEndian(out, at, next, 4);
        PutLittleEndian(out, at + 4, record.Name.size() * 2, 4);
        PutLittleEndian(out, at + 8, record.Size, 8);
        PutLittleEndian(out, at + 16, (record.Size + 4095) / 4096 * 4096, 8);
        for (size_t i = 0; i < record.Name.size(); ++i) PutLittleEndian(out, at + 24 + 2 * i, record.Name[i], 2);
    }
    return out;
}

TEST(StreamListing, NamedDataStreamsComeOutWithTheirSizes) {
    const std::string listing = Listing({{u"::$DATA", 1234},
                                         {u":Zone.Identifier:$DATA", 26},
                                         {u":\uD55C\uAE00 \U0001F600:$DATA", 0},
                                         {u":x:$DATA", 1ULL << 40}});
    const auto streams = ParseStreamListing(listing);
    ASSERT_TRUE(streams);
    ASSERT_EQ(streams->size(), 3u);
    EXPECT_EQ((*streams)[0].Name, L"Zone.Identifier");
    EXPECT_EQ((*streams)[0].Size, 26u);
    EXPECT_EQ((*streams)[1].Name.size(), 5u);  // as UTF-16 units, the pair as two
    EXPECT_EQ((*streams)[1].Name[0], L'\uD55C');
    EXPECT_EQ((*streams)[2].Size, 1ULL << 40);
    EXPECT_EQ(StreamOpenName(L"Zone.Identifier"), L":Zone.Identifier:$DATA");

    // Only the file's own data, or nothing at all (a folder): no named streams.
    EXPECT_EQ(ParseStreamListing(Listing({{u"::$DATA", 5}}))->size(), 0u);
    EXPECT_EQ(ParseStreamListing(std::string())->size(), 0u);
}

TEST(StreamListing, WhatDoesNotHoldTogetherOrCannotBePutBackIsRefused) {
    const std::string good = Listing({{u"::$DATA", 5}, {u":a:$DATA", 3}});
    std::string oddName = good;
    PutLittleEndian(oddName, 4, 13, 4);
    std::string nameTooLong = good;
    PutLittleEndian(nameTooLong, 4, 4000, 4);
    struct TCase {
        const char* What;
        std::string Bytes;
    } cases[] = {
        {"shorter than a record", good.substr(0, 20)},
        {"the last name cut short", good.substr(0, good.size() - 2)},
        {"a name of odd length", oddName},
        {"a name past the end", nameTooLong},
        {"an offset into its own name", Listing({{u":b:$DATA", 5, 24}, {u":a:$DATA", 3}})},
        {"an offset past the end", Listing({{u":b:$DATA", 5, 4096}, {u":a:$DATA", 3}})},
        {"another type", Listing({{u":a:$INDEX_ALLOCATION", 0}})},
        {"no type", Listing({{u":a", 0}})},
        {"no leading colon", Listing({{u"a:$DATA", 0}})},
        {"a colon in the name", Listing({{u":a:b:$DATA", 0}})},
        {"a backslash in the name", Listing({{u":a\\b:$DATA", 0}})},
        {"a slash in the name", Listing({{u":a/b:$DATA", 0}})},
        {"NUL in the name", Listing({{std::u16string(u":a\0b:$DATA", 10), 0}})},
        {"the type alone", Listing({{u":$DATA", 0}})},
    };
    ASSERT_TRUE(ParseStreamListing(good));
    for (const TCase& c : cases) EXPECT_EQ(ParseStreamListing(c.Bytes), std::nullopt) << c.What;
}

}  // namespace
}  // namespace purgex
