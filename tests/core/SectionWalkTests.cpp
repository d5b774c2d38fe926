/*
 * Checks in which order WalkEntries hands out entries, which value each gets and what ends the
 * walk, using a helper that returns every entry seen as "name=value".
 */
#include <gtest/gtest.h>

#include "core/RemovalRun.h"

namespace purgex {
namespace {

using Lines = std::vector<std::wstring>;

Lines Walk(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> entries, size_t stopAfter = 0) {
    TEntryList list;
    for (auto [name, value] : entries) list.Add(name, value);
    Lines seen;
    WalkEntries(list, [&](const std::wstring& name, const std::wstring& value) {
        seen.push_back(name + L"=" + value);
        // A stopAfter of 0 sets no limit; with 2 the second entry is still seen and ends the walk.
        return stopAfter == 0 || seen.size() < stopAfter;
    });
    return seen;
}

TEST(SectionWalk, HandsEntriesInOrderUpToTheFirstEmptyValue) {
    EXPECT_EQ(Walk({{L"a", L"1"}, {L"b", L""}, {L"c", L"3"}}), (Lines{L"a=1"}));
    EXPECT_EQ(Walk({{L"a", L""}, {L"b", L"2"}}), Lines{});
    EXPECT_EQ(Walk({}), Lines{});
    EXPECT_EQ(Walk({{L"z", L"1"}, {L"y", L"2"}, {L"x", L"3"}}), (Lines{L"z=1", L"y=2", L"x=3"}));
}

// The value is looked up by name ignoring case, so x gets X's 1.
TEST(SectionWalk, RepeatedNameGetsItsFirstValue) {
    EXPECT_EQ(Walk({{L"X", L"1"}, {L"x", L"2"}}), (Lines{L"X=1", L"x=1"}));
}

TEST(SectionWalk, ActionCanEndTheWalk) {
    EXPECT_EQ(Walk({{L"a", L"1"}, {L"b", L"2"}, {L"c", L"3"}}, 2), (Lines{L"a=1", L"b=2"}));
}

}  // namespace
}  // namespace purgex
