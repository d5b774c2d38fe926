// The documents' writer: the same text the fleet tools have parsed so far
// (two-space indent, members in order, ASCII escapes), held against the JSON
// library the tests read documents with, and names from the machine that are
// no UTF-8 still give a valid document.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "core/JsonDocument.h"

namespace purgex {
namespace {

TEST(JsonDocument, WritesWhatTheLibraryWritesForEveryKindOfValue) {
    TJsonValue document;
    document["null"] = nullptr;
    document["yes"] = true;
    document["no"] = false;
    document["zero"] = 0;
    document["negative"] = -2147483647 - 1;
    document["large"] = 18446744073709551615ull;
    document["text"] = "quote \" backslash \\ controls \b\f\n\r\t\x01\x1f\x7f end";
    document["hangul"] = "\xEC\x84\x9C\xEC\xB9\x98";  // two syllables
    document["astral"] = "\xF0\x9F\x98\x80";        // past the basic plane: a surrogate pair
    document["empty array"] = TJsonValue::Array();
    document["empty object"] = TJsonValue::Object();
    document["nested"]["list"].PushBack(1);
    document["nested"]["list"].PushBack("two");
    document["nested"]["list"].PushBack(TJsonValue::Object());
    document["yes"] = 1;  // a member set again keeps its place

    nlohmann::ordered_json reference;
    reference["null"] = nullptr;
    reference["yes"] = 1;
    reference["no"] = false;
    reference["zero"] = 0;
    reference["negative"] = -2147483647 - 1;
    reference["large"] = 18446744073709551615ull;
    reference["text"] = "quote \" backslash \\ controls \b\f\n\r\t\x01\x1f\x7f end";
    reference["hangul"] = "\xEC\x84\x9C\xEC\xB9\x98";
    reference["astral"] = "\xF0\x9F\x98\x80";
    reference["empty array"] = nlohmann::ordered_json::array();
    reference["empty object"] = nlohmann::ordered_json::object();
    reference["nested"]["list"] = {1, "two", nlohmann::ordered_json::object()};
    for (bool ascii : {true, false})
        EXPECT_EQ(document.Dump(ascii), reference.dump(2, ' ', ascii)) << "ascii " << ascii;
}

TEST(JsonDocument, ReplacesWhatIsNoUtf8AndKeepsTheRest) {
    struct TCase {
        std::string Bytes;
        std::string Ascii;  // the string as written, quotes left off
    };
    const std::vector<TCase> cases = {
        {"a\xFF" "b", "a\\ufffdb"},
        {"\xC0\xAF", "\\ufffd\\ufffd"},            // an overlong slash
        {"\xED\xA0\x80", "\\ufffd\\ufffd\\ufffd"},  // a surrogate's bytes
        {"\xF4\x90\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd"},  // past U+10FFFF
        {"x\xE2\x82", "x\\ufffd\\ufffd"},          // cut short at the end
        {"\xE2\x82\xAC", "\\u20ac"},
    };
    for (const TCase& c : cases) {
        std::string written;
        AppendJsonString(written, c.Bytes, true);
        EXPECT_EQ(written, "\"" + c.Ascii + "\"") << c.Bytes;
        std::string utf8;
        AppendJsonString(utf8, c.Bytes, false);
        EXPECT_EQ(nlohmann::json::parse(utf8), nlohmann::json::parse(written)) << c.Bytes;
    }
}

}  // namespace
}  // namespace purgex
