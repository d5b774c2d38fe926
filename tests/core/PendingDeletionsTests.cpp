// The system's list of pending renames read as the deletions it holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/PendingDeletions.h"

namespace purgex {
namespace {

using namespace std::string_literals;

TEST(PendingDeletions, ReadsTheDeletionsAmongThePairsAndLeavesRenamesOut) {
    struct TCase {
        const char* Name;
        std::wstring Data;  // the value's bytes as wide text, NULs included
        std::vector<std::wstring> Deleted;
    };
    const std::vector<TCase> cases = {
        {"empty", L""s, {}},
        {"only the list's end", L"\0"s, {}},
        {"two deletions, the list ended", L"\\??\\C:\\T\\a.dll\0\0\\??\\C:\\T\0\0\0"s, {L"C:\\T\\a.dll", L"C:\\T"}},
        {"the list's end left out", L"\\??\\C:\\T\\a.dll\0\0"s, {L"C:\\T\\a.dll"}},
        // A rename's new name (with "!" to replace) is no deletion, and the
        // pair after it is still read as a pair.
        {"a rename between", L"\\??\\C:\\x\0!\\??\\C:\\y\0\\??\\C:\\z\0\0\0"s, {L"C:\\z"}},
        {"a path without its pair", L"\\??\\C:\\a\0\0\\??\\C:\\b\0"s, {L"C:\\a"}},
        {"a share", L"\\??\\UNC\\host\\share\\f\0\0"s, {L"\\\\host\\share\\f"}},
        {"a path as Win32 writes it", L"C:\\plain\0\0"s, {L"C:\\plain"}},
    };
    for (const TCase& c : cases) EXPECT_EQ(PathsDeletedAtRestart(c.Data), c.Deleted) << c.Name;
}

TEST(PendingDeletions, TakesOutOnlyTheDeletionsOfTheGivenPaths) {
    auto restored = [](const std::wstring& path) { return path == L"C:\\T\\a.dll" || path == L"C:\\T"; };
    const struct {
        const char* Name;
        std::wstring Data, Kept;
    } cases[] = {
        {"both taken out", L"\\??\\C:\\T\\a.dll\0\0\\??\\C:\\T\0\0\0"s, L""s},
        {"another deletion stays", L"\\??\\C:\\T\\a.dll\0\0\\??\\C:\\U\0\0\0"s, L"\\??\\C:\\U\0\0\0"s},
        // A rename of a restored path is no deletion: it stays, as does its pair order.
        {"a rename stays", L"\\??\\C:\\T\0!\\??\\C:\\y\0\\??\\C:\\T\0\0"s, L"\\??\\C:\\T\0!\\??\\C:\\y\0\0"s},
        {"nothing to take", L"\\??\\C:\\V\0\0\0"s, L"\\??\\C:\\V\0\0\0"s},
    };
    for (const auto& c : cases) EXPECT_EQ(WithoutDeletions(c.Data, restored), c.Kept) << c.Name;
}

TEST(PendingDeletions, LeavesTheLongPrefixesOut) {
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
        {L"\\\\?\\C:\\x", L"C:\\x"},   {L"\\??\\C:\\x", L"C:\\x"},
        {L"\\\\?\\UNC\\h\\s", L"\\\\h\\s"}, {L"\\\\?\\unc\\h\\s", L"\\\\h\\s"},
        {L"C:\\x", L"C:\\x"},          {L"\\\\h\\s", L"\\\\h\\s"},
    };
    for (const auto& [given, plain] : cases) EXPECT_EQ(WithoutLongPrefix(given), plain);
}

}  // namespace
}  // namespace purgex
