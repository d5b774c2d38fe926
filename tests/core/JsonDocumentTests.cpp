// The documents' writer: the same text the fleet tools have parsed so far
// (two-space indent, members in order, ASCII escapes), held against the JSON
// library the tests read documents with, and names from the machine that are
// no UTF-8 still give a valid document. Its reader: what it takes and what it
// refuses, held against the same library, and what it reads written again.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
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
    // Two spaces for the reports, one for the backups' manifests, as the
    // library wrote them when it wrote the manifests.
    for (bool ascii : {true, false}) {
        EXPECT_EQ(document.Dump(ascii), reference.dump(2, ' ', ascii)) << "ascii " << ascii;
        EXPECT_EQ(document.Dump(ascii, 1), reference.dump(1, ' ', ascii)) << "ascii " << ascii;
    }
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

// The reader on documents it must take, each compared with what the library
// reads from the same text, and on documents it must refuse, each with the
// reason it gives.
TEST(JsonDocument, ReadsStrictJsonAndRefusesTheRest) {
    const std::vector<std::string> valid = {
        "null", " true ", "false", "0", "-0", "18446744073709551615", "-9223372036854775808",
        "\"\"", "[]", "{}", " [ 1 , [ ] , { } ] ",
        "{\"a\":{\"b\":[null,true,-1,\"x\"]},\"c\":\"\"}",
        "\"\\\" \\\\ \\/ \\b \\f \\n \\r \\t\"",
        "\"\\u0000 \\u00e9 \\u20AC \\ud83d\\ude00\"",  // NUL, two letters, a surrogate pair
        "\"\xEC\x84\x9C\xEC\xB9\x98 \xF0\x9F\x98\x80 \xEF\xBF\xBD\"",  // as UTF-8, U+FFFD itself included
        "\t\r\n{\"x\" : 1}\n",
        std::string(64, '[') + std::string(64, ']'),  // as deep as the limit
    };
    for (const std::string& text : valid) {
        std::string problem;
        const std::optional<TJsonValue> value = TJsonValue::Parse(text, problem);
        ASSERT_TRUE(value) << text << ": " << problem;
        EXPECT_EQ(nlohmann::ordered_json::parse(value->Dump(false)), nlohmann::ordered_json::parse(text)) << text;
    }

    struct TCase {
        std::string Text;
        std::string Problem;  // how the reason begins
    };
    const std::vector<TCase> invalid = {
        {"", "the document ends"},
        {"   ", "the document ends"},
        {"[1, 2", "neither ',' nor ']'"},                        // cut short
        {"{\"a\": ", "the document ends"},
        {"\"abc", "a text is cut short"},
        {"\"abc\\", "a text is cut short"},
        {"[1,]", "not a JSON value"},                             // a trailing comma
        {"{\"a\":1,}", "an object's member has no name"},
        {"{a:1}", "an object's member has no name"},
        {"{\"a\" 1}", "no ':'"},
        {"1 2", "text after the document"},
        {"\xEF\xBB\xBF{}", "not a JSON value"},                   // a byte order mark
        {"nul", "not a JSON value"},
        {"True", "not a JSON value"},
        {"'x'", "not a JSON value"},
        {"01", "a number with a leading zero"},
        {"-", "not a JSON value"},
        {"+1", "not a JSON value"},
        {"1.5", "a number with a fraction"},
        {"1e3", "a number with a fraction"},
        {"18446744073709551616", "a number beyond 64 bits"},
        {"-18446744073709551616", "a number beyond 64 bits"},
        {"123456789012345678901234567890", "a number beyond 64 bits"},
        {"\"a\x01" "b\"", "a control character"},
        {"\"tab\there\"", "a control character"},
        {"\"\\x41\"", "an unknown escape"},
        {"\"\\u12G4\"", "a \\u escape with a character"},
        {"\"\\u12\"  ", "a \\u escape with a character"},
        {"\"\\u1", "a \\u escape is cut short"},
        {"\"\\ud800\"", "a \\u escape of a high surrogate"},      // lone high
        {"\"\\ud800\\u0041\"", "a \\u escape of a high surrogate"},
        {"\"\\udc00\"", "a \\u escape of a low surrogate"},       // lone low
        {"\"\\ude00\\ud83d\"", "a \\u escape of a low surrogate"}, // a pair the wrong way round
        {"\"\xFF\"", "a text that is no UTF-8"},
        {"\"\xC0\xAF\"", "a text that is no UTF-8"},              // overlong
        {"\"\xED\xA0\x80\"", "a text that is no UTF-8"},          // a surrogate's bytes
        {"\"\xF4\x90\x80\x80\"", "a text that is no UTF-8"},      // past U+10FFFF
        {"\"\xE2\x82\"", "a text that is no UTF-8"},              // cut short
        {"{\"a\":1,\"a\":2}", "an object names a member twice"},
        {"{\"a\":1,\"b\":{},\"\\u0061\":3}", "an object names a member twice"},  // the same name escaped
        {std::string(65, '[') + std::string(65, ']'), "nested deeper"},
        {std::string(100000, '['), "nested deeper"},              // a depth bomb
        {std::string(50000, '{') , "an object's member has no name"},
    };
    for (const TCase& c : invalid) {
        std::string problem;
        EXPECT_FALSE(TJsonValue::Parse(c.Text, problem)) << c.Text.substr(0, 40);
        EXPECT_TRUE(problem.starts_with(c.Problem)) << c.Text.substr(0, 40) << ": " << problem;
        EXPECT_NE(problem.find(" at byte "), std::string::npos) << problem;
    }
}

TEST(JsonDocument, RefusesMoreValuesThanItsLimit) {
    std::string problem;
    EXPECT_TRUE(TJsonValue::Parse("[1,2,3]", problem, {.MaxDepth = 64, .MaxValues = 4})) << problem;
    EXPECT_FALSE(TJsonValue::Parse("[1,2,3,4]", problem, {.MaxDepth = 64, .MaxValues = 4}));
    EXPECT_TRUE(problem.starts_with("more values")) << problem;
    EXPECT_FALSE(TJsonValue::Parse("[[[1]]]", problem, {.MaxDepth = 2, .MaxValues = 100}));
    EXPECT_TRUE(problem.starts_with("nested deeper")) << problem;
}

// What the writer writes, read and written again, is the same text, in both
// escapes and at the manifests' indent as at the reports'; the tree read is
// the tree written, and its accessors give what was put in.
TEST(JsonDocument, ReadsBackWhatItWrites) {
    TJsonValue document;
    document["tool"]["name"] = "PurgexCli";
    document["zero"] = 0;
    document["negative"] = -2147483647 - 1;
    document["smallest"] = INT64_MIN;
    document["large"] = 18446744073709551615ull;
    document["flag"] = true;
    document["none"] = nullptr;
    document["text"] = "quote \" backslash \\ controls \b\f\n\r\t\x01\x1f\x7f end";
    document["hangul"] = "\xEC\x84\x9C\xEC\xB9\x98";
    document["astral"] = "\xF0\x9F\x98\x80";
    document["items"].PushBack(TJsonValue::Object({{"name", "a"}, {"type", 4u}, {"data", ""}}));
    document["items"].PushBack(TJsonValue::Array());
    document["items"].PushBack(TJsonValue::Object());
    for (bool ascii : {true, false})
        for (size_t indent : {size_t{1}, size_t{2}}) {
            const std::string text = document.Dump(ascii, indent);
            std::string problem;
            const std::optional<TJsonValue> read = TJsonValue::Parse(text, problem);
            ASSERT_TRUE(read) << problem;
            EXPECT_EQ(read->Dump(ascii, indent), text);
            EXPECT_TRUE(*read == document);
        }

    std::string problem;
    const TJsonValue read = *TJsonValue::Parse(document.Dump(true, 1), problem);
    EXPECT_EQ(read.Member("tool").Member("name").TextOr(), "PurgexCli");
    EXPECT_EQ(read.Member("tool").Member("missing").TextOr("fallback"), "fallback");
    EXPECT_EQ(read.Member("zero").TextOr("not a text"), "not a text");
    EXPECT_EQ(read.Member("large").Unsigned(), 18446744073709551615ull);
    EXPECT_EQ(read.Member("large").Signed(), std::nullopt);
    EXPECT_EQ(read.Member("negative").Signed(), -2147483647 - 1);
    EXPECT_EQ(read.Member("negative").Unsigned(), std::nullopt);
    EXPECT_EQ(read.Member("smallest").Signed(), INT64_MIN);
    EXPECT_EQ(read.Member("negative").UnsignedOr(7), 7u);
    EXPECT_EQ(read.Member("text").Unsigned(), std::nullopt);
    EXPECT_TRUE(read.Member("flag").BoolOr(false));
    EXPECT_TRUE(read.Member("none").IsNull());
    EXPECT_TRUE(read.Member("none").BoolOr(true));
    EXPECT_TRUE(read.Member("nowhere").IsNull());
    EXPECT_FALSE(read.Contains("nowhere"));
    EXPECT_TRUE(read.Contains("none"));
    EXPECT_FALSE(read.Member("text").Contains("text"));  // no object, no members
    const TJsonValue& items = read.Member("items");
    ASSERT_TRUE(items.IsArray());
    ASSERT_EQ(items.Size(), 3u);
    EXPECT_EQ(items[0].Member("type").UnsignedOr(0), 4u);
    EXPECT_TRUE(items[1].IsArray() && items[1].Empty());
    EXPECT_TRUE(items[2].IsObject() && items[2].Empty());
    EXPECT_TRUE(items[3].IsNull());  // past the end
    EXPECT_FALSE(items[0] == items[2]);
    TJsonValue changed = read;
    changed["items"] = TJsonValue::Array();
    EXPECT_FALSE(changed == read);
}

}  // namespace
}  // namespace purgex
