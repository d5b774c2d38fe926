// The functions that Windows XP lacks, looked up at run time, and their
// fallbacks, against the prefix's real registry. Wine has every function, so
// the XP case is the same call with the function given as missing.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "SystemFunctions.h"
#include "UniqueHandle.h"

namespace purgex::test {
namespace {

constexpr REGSAM k32 = KEY_WOW64_32KEY;
constexpr REGSAM k64 = KEY_WOW64_64KEY;
const std::wstring kScratch = L"Software\\PurgexTests\\SystemFunctions";

bool Exists(const std::wstring& path, REGSAM view) {
    TUniqueKey key;
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, key.Put()) == ERROR_SUCCESS;
}
void Make(const std::wstring& path, REGSAM view) {
    TUniqueKey key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr,
                              key.Put(), nullptr),
              ERROR_SUCCESS)
        << path;
}
void Wipe(REGSAM view) {
    TUniqueKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kScratch.c_str(), 0, KEY_ALL_ACCESS | view, key.Put()) == ERROR_SUCCESS)
        RegDeleteTreeW(key.Get(), nullptr);
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kScratch.c_str(), view, 0);
    ASSERT_FALSE(Exists(kScratch, view));
}

TEST(FindSystemFunction, FindsOnlyInLibrariesAlreadyLoaded) {
    EXPECT_EQ(FindSystemFunction<TRegDeleteKeyExW>(L"advapi32.dll", "RegDeleteKeyExW"), &RegDeleteKeyExW);
    EXPECT_EQ(FindLoadedFunction(L"advapi32.dll", "PurgexNoSuchFunction"), nullptr);
    EXPECT_EQ(FindLoadedFunction(L"PurgexNoSuchLibrary.dll", "RegDeleteKeyExW"), nullptr);
    // A system library that this test does not load: the lookup leaves it unloaded.
    ASSERT_EQ(GetModuleHandleW(L"mapi32.dll"), nullptr);
    EXPECT_EQ(FindLoadedFunction(L"mapi32.dll", "MAPIInitialize"), nullptr);
    EXPECT_EQ(GetModuleHandleW(L"mapi32.dll"), nullptr);
}

class DeleteRegistryKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        Wipe(k32);
        Wipe(k64);
    }
    void TearDown() override {
        Wipe(k32);
        Wipe(k64);
    }
};

// The same key in both views of HKEY_LOCAL_MACHINE\Software; this 32-bit
// program's own view is the 32-bit one.
TEST_F(DeleteRegistryKeyTest, DeletesInTheViewAskedForOrRefuses) {
    struct TCase {
        const char* Name;
        bool SystemHasDeleteKeyEx;
        REGSAM View;
        LSTATUS Status;
        bool Kept32, Kept64;
    };
    const TCase cases[] = {
        {"the 64-bit view", true, k64, ERROR_SUCCESS, true, false},
        {"the 32-bit view", true, k32, ERROR_SUCCESS, false, true},
        {"its own view", true, 0, ERROR_SUCCESS, false, true},
        {"other access bits are not a view", true, KEY_ALL_ACCESS | k64, ERROR_SUCCESS, true, false},
        {"XP: its own view", false, 0, ERROR_SUCCESS, false, true},
        {"XP's fallback asked for a view under WOW64", false, k64, ERROR_NOT_SUPPORTED, true, true},
        {"XP's fallback asked for its own view by name under WOW64", false, k32, ERROR_NOT_SUPPORTED, true, true},
    };
    const std::wstring path = kScratch + L"\\Twin";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Make(path, k32);
        Make(path, k64);
        TRegDeleteKeyExW* deleteKeyEx = c.SystemHasDeleteKeyEx ? &RegDeleteKeyExW : nullptr;
        EXPECT_EQ(DeleteRegistryKey(deleteKeyEx, HKEY_LOCAL_MACHINE, path.c_str(), c.View), c.Status);
        EXPECT_EQ(Exists(path, k32), c.Kept32);
        EXPECT_EQ(Exists(path, k64), c.Kept64);
    }
}

TEST_F(DeleteRegistryKeyTest, NeverDeletesAKeyWithSubkeys) {
    const std::wstring parent = kScratch + L"\\Parent";
    Make(parent + L"\\Child", k32);
    for (bool systemHasDeleteKeyEx : {true, false}) {
        SCOPED_TRACE(systemHasDeleteKeyEx ? "RegDeleteKeyExW" : "XP's fallback");
        TRegDeleteKeyExW* deleteKeyEx = systemHasDeleteKeyEx ? &RegDeleteKeyExW : nullptr;
        EXPECT_EQ(DeleteRegistryKey(deleteKeyEx, HKEY_LOCAL_MACHINE, parent.c_str(), 0), ERROR_ACCESS_DENIED);
        EXPECT_TRUE(Exists(parent + L"\\Child", k32));
        EXPECT_EQ(DeleteRegistryKey(deleteKeyEx, HKEY_LOCAL_MACHINE, (kScratch + L"\\Missing").c_str(), 0),
                  ERROR_FILE_NOT_FOUND);
    }
}

// The function the program calls finds RegDeleteKeyExW itself, so a view is
// honoured under WOW64.
TEST_F(DeleteRegistryKeyTest, UsesTheSystemsFunctionWhereItHasOne) {
    const std::wstring path = kScratch + L"\\Twin";
    Make(path, k32);
    Make(path, k64);
    EXPECT_EQ(DeleteRegistryKey(HKEY_LOCAL_MACHINE, path.c_str(), k64), ERROR_SUCCESS);
    EXPECT_TRUE(Exists(path, k32));
    EXPECT_FALSE(Exists(path, k64));
}

// Counter readings as seen on real machines: the 10 MHz counter of recent
// Windows, the 3.579545 MHz ACPI timer of XP's days and a 2.4 GHz processor
// counter, long after boot, where count times 10^9 no longer fits 64 bits.
TEST(SteadyClock, TurnsCounterReadingsIntoExactTimes) {
    struct TCase {
        std::int64_t Count, Frequency, Nanoseconds;
    };
    constexpr std::int64_t kYear = 365LL * 24 * 3600;
    const TCase cases[] = {
        {0, 10'000'000, 0},
        {1, 10'000'000, 100},
        {10'000'000LL * kYear * 100 + 9'999'999, 10'000'000, 1'000'000'000LL * kYear * 100 + 999'999'900},
        {3'579'545LL * kYear * 10 + 1, 3'579'545, 1'000'000'000LL * kYear * 10 + 279},
        {2'400'000'000LL * 3600 * 24 * 30 + 1'199'999'999, 2'400'000'000,
         1'000'000'000LL * 3600 * 24 * 30 + 499'999'999},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CounterToDuration(c.Count, c.Frequency).count(), c.Nanoseconds) << c.Count << " at " << c.Frequency;
}

TEST(SteadyClock, RunsForwardInStepWithTheSystem) {
    static_assert(TSteadyClock::is_steady);
    TSteadyClock::time_point last = TSteadyClock::now();
    for (int i = 0; i < 10'000; ++i) {
        const TSteadyClock::time_point now = TSteadyClock::now();
        ASSERT_GE(now, last);
        last = now;
    }
    const TSteadyClock::time_point start = TSteadyClock::now();
    const DWORD ticks = GetTickCount();
    Sleep(200);
    const auto passed = TSteadyClock::now() - start;
    const DWORD tickPassed = GetTickCount() - ticks;
    // The system's millisecond tick is coarse (up to 16 ms a step) but counts the same time.
    EXPECT_GE(passed, std::chrono::milliseconds(195));
    const double milliseconds = std::chrono::duration<double, std::milli>(passed).count();
    EXPECT_NEAR(milliseconds, tickPassed, 40.0);
}

}  // namespace
}  // namespace purgex::test
