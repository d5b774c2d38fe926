// The registry handle and the registry removals against the prefix's real
// registry. Purgex is a 32-bit program: without a view flag it sees the 32-bit
// view of HKEY_LOCAL_MACHINE\Software, so that is where these tests look, naming
// the view explicitly; the recovery step writes to the 64-bit view.
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>

#include <string>
#include <vector>

#include "core/PurgexError.h"
#include "common/RegistryOps.h"
#include "common/SystemFunctions.h"
#include "common/WindowsSystem.h"
#include "common/UniqueHandle.h"
#include "core/RemovalRules.h"

namespace purgex::test {
namespace {

// Drives the registry code and looks at the outcome through plain Windows registry calls. A TPlace
// says where to look, by root key, path and view, and the helpers after it make, fill, read and
// wipe the key it names. The Registry fixture wipes the places its Scratch() lists around each
// test, and derived fixtures replace that list or the wiping itself when they work in keys shared
// with other programs. What must stay is checked along with what must go: neighbouring names,
// parent keys and the other view.
constexpr REGSAM k32 = KEY_WOW64_32KEY;
constexpr REGSAM k64 = KEY_WOW64_64KEY;
const std::wstring kScratch = L"Software\\PurgexTests\\RegistryOps";

// The view matters below HKEY_LOCAL_MACHINE\Software, which Windows keeps once per view.
// HKEY_CURRENT_USER\Software is shared by both, so the default view serves for user keys.
struct TPlace {
    HKEY Root;
    std::wstring Path;
    REGSAM View = k32;
};

// Gives an empty handle on any failure, so a missing key and one that refuses the access look the
// same to the callers.
TUniqueKey Open(const TPlace& place, REGSAM access = KEY_READ) {
    TUniqueKey key;
    if (RegOpenKeyExW(place.Root, place.Path.c_str(), 0, access | place.View, key.Put()) != ERROR_SUCCESS) key.Reset();
    return key;
}
bool Exists(const TPlace& place) { return static_cast<bool>(Open(place)); }
// RegCreateKeyExW makes missing parents too and merely opens a key that is already there, so
// repeated calls for one place do no harm. A failed assertion leaves only this helper; the calling
// test runs on.
void Make(const TPlace& place) {
    TUniqueKey key;
    ASSERT_EQ(RegCreateKeyExW(place.Root, place.Path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | place.View, nullptr,
                              key.Put(), nullptr),
              ERROR_SUCCESS)
        << place.Path;
}
void SetString(const TPlace& place, const std::wstring& name, const std::wstring& data) {
    Make(place);
    TUniqueKey key = Open(place, KEY_SET_VALUE);
    // The size is in bytes and includes the closing null: "x" is stored as (1 + 1) * 2 = 4 bytes.
    ASSERT_EQ(RegSetValueExW(key.Get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                             static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}
bool HasValue(const TPlace& place, const std::wstring& name) {
    TUniqueKey key = Open(place);
    return key && RegQueryValueExW(key.Get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}
// The value's type and raw bytes; false if it is not there.
bool ReadValue(const TPlace& place, const std::wstring& name, DWORD& type, std::vector<BYTE>& bytes) {
    TUniqueKey key = Open(place);
    DWORD size = 0;
    // Without a buffer the query succeeds and reports the size needed; the second query then fills
    // a buffer of just that size. For a string the bytes include the closing null if it was
    // stored.
    if (!key || RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    bytes.resize(size);
    return RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type, bytes.data(), &size) == ERROR_SUCCESS;
}
// A missing key also counts as 0 values, so a caller that expects 0 has to check separately that
// the key exists.
DWORD ValueCount(const TPlace& place) {
    TUniqueKey key = Open(place);
    DWORD count = 0;
    if (key) RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr,
                              nullptr, nullptr, nullptr);
    return count;
}
void Wipe(const TPlace& place) {
    TUniqueKey key = Open(place, KEY_ALL_ACCESS);
    // With no subkey named, RegDeleteTreeW empties the key but leaves the key itself.
    // RegDeleteKeyExW then removes it, which it can do only once no subkeys are left. Both results
    // are ignored because the key may not have been there; the assertion at the end decides.
    if (key) RegDeleteTreeW(key.Get(), nullptr);
    RegDeleteKeyExW(place.Root, place.Path.c_str(), place.View, 0);
    ASSERT_FALSE(Exists(place)) << place.Path;
}

TPlace User(const std::wstring& path) { return {HKEY_CURRENT_USER, path}; }
TPlace Machine(const std::wstring& path, REGSAM view = k32) { return {HKEY_LOCAL_MACHINE, path, view}; }

// Each suite works below its own scratch key, wiped before and after.
class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        for (const TPlace& place : Scratch()) Wipe(place);
    }
    void TearDown() override {
        for (const TPlace& place : Scratch()) Wipe(place);
    }
    virtual std::vector<TPlace> Scratch() const {
        return {User(kScratch), Machine(kScratch, k32), Machine(kScratch, k64)};
    }
    TWindowsSystem System{TWindowsSystemOptions{}};
};

using RegistryHandle = Registry;

// A handle does not tell which path it was opened from, so each key carries a value "where" that
// spells out its place. Reading it after each step shows which key is open.
TEST_F(RegistryHandle, KeyPathsFromTheOpenKeyOrFromTheRoot) {
    Make(User(kScratch + L"\\A\\B"));
    SetString(User(kScratch + L"\\A\\B"), L"where", L"A\\B");
    SetString(User(kScratch + L"\\A"), L"where", L"A");
    auto where = [](TRegistryHandle& registry) {
        // The buffer starts zeroed, so a key without the value, or no open key, gives an empty
        // text that matches neither "A" nor "A\B".
        wchar_t data[32] = {};
        DWORD size = sizeof data;
        RegQueryValueExW(registry.CurrentKey(), L"where", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
        return std::wstring(data);
    };
    TRegistryHandle registry;
    EXPECT_EQ(registry.RootKey(), HKEY_CURRENT_USER);
    EXPECT_EQ(registry.CurrentKey(), nullptr);
    ASSERT_TRUE(registry.OpenKey(kScratch + L"\\A", false));
    EXPECT_EQ(where(registry), L"A");
    // Relative to the open key, with a trailing backslash.
    ASSERT_TRUE(registry.OpenKey(L"B\\", false));
    EXPECT_EQ(where(registry), L"A\\B");
    // An empty path is the key it is taken from.
    ASSERT_TRUE(registry.OpenKey(L"", false));
    EXPECT_EQ(where(registry), L"A\\B");
    // A leading backslash goes back to the root key.
    ASSERT_TRUE(registry.OpenKey(L"\\" + kScratch + L"\\A\\", false));
    EXPECT_EQ(where(registry), L"A");
    // A failed open keeps the key that was open.
    EXPECT_FALSE(registry.OpenKey(L"missing", false));
    EXPECT_FALSE(Exists(User(kScratch + L"\\A\\missing")));
    EXPECT_EQ(where(registry), L"A");
    // With creation, every missing key along the path is made.
    ASSERT_TRUE(registry.OpenKey(L"C\\D\\E", true));
    EXPECT_TRUE(Exists(User(kScratch + L"\\A\\C\\D\\E")));
    // The same root key keeps the open key; another one closes it.
    registry.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_NE(registry.CurrentKey(), nullptr);
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(registry.CurrentKey(), nullptr);
}

TEST_F(RegistryHandle, CreateKeyLeavesTheOpenKeyAndRaisesWhenItCannot) {
    Make(User(kScratch));
    TRegistryHandle registry;
    ASSERT_TRUE(registry.OpenKey(kScratch, false));
    // The handle is kept for comparison: if CreateKey moved to the new key, CurrentKey() would
    // differ afterwards.
    const HKEY open = registry.CurrentKey();
    registry.CreateKey(L"X\\Y\\Z");
    EXPECT_TRUE(Exists(User(kScratch + L"\\X\\Y\\Z")));
    EXPECT_EQ(registry.CurrentKey(), open);
    // Key names are at most 255 characters.
    EXPECT_THROW(registry.CreateKey(std::wstring(300, L'k')), TPurgexError);
    // Creation takes the default view whatever the handle's access says.
    TRegistryHandle wide(kRecoveryAccess);
    wide.SetRootKey(HKEY_LOCAL_MACHINE);
    wide.CreateKey(kScratch + L"\\Created");
    // OpenKey with creation behaves differently: it follows the handle's access into the 64-bit
    // view, as a later test shows.
    EXPECT_TRUE(Exists(Machine(kScratch + L"\\Created", k32)));
    EXPECT_FALSE(Exists(Machine(kScratch + L"\\Created", k64)));
}

TEST_F(RegistryHandle, DeleteKeyTakesTheWholeTreeAndNothingBeside) {
    const std::wstring tree = kScratch + L"\\Tree";
    const std::wstring deep[] = {L"\\1\\2\\3\\4\\5\\6", L"\\1\\2\\other\\x", L"\\1\\b", L"\\c"};
    for (const std::wstring& part : deep) SetString(User(tree + part), L"v", L"data");
    SetString(User(tree), L"v", L"data");
    for (int i = 0; i < 40; ++i) Make(User(tree + L"\\1\\2\\3\\many" + std::to_wstring(i)));
    const TPlace neighbours[] = {User(kScratch + L"\\Tree2"), User(kScratch + L"\\Tre"), User(kScratch + L"\\Other\\Tree")};
    for (const TPlace& place : neighbours) Make(place);

    TRegistryHandle registry;
    ASSERT_TRUE(registry.OpenKey(kScratch, false));
    EXPECT_EQ(registry.DeleteKeyOutcome(L"Tree").Outcome, TTraceOutcome::Removed);
    EXPECT_FALSE(Exists(User(tree)));
    for (const TPlace& place : neighbours) EXPECT_TRUE(Exists(place)) << place.Path;
    EXPECT_EQ(registry.DeleteKeyOutcome(L"Tree").Outcome, TTraceOutcome::Absent);

    // From the root while another key is open.
    Make(User(tree + L"\\1"));
    EXPECT_EQ(registry.DeleteKeyOutcome(L"\\" + tree + L"\\").Outcome, TTraceOutcome::Removed);
    EXPECT_FALSE(Exists(User(tree)));
}

TEST_F(RegistryHandle, DeleteKeyNeverTakesTheKeyItIsTakenFrom) {
    Make(User(kScratch + L"\\Kept\\Child"));
    // A scratch key stands in for the root key, so that a fault here cannot
    // empty the real one.
    TUniqueKey root = Open(User(kScratch), KEY_ALL_ACCESS);
    ASSERT_TRUE(root);
    TRegistryHandle registry;
    registry.SetRootKey(root.Get());
    EXPECT_EQ(registry.DeleteKeyOutcome(L"\\").Outcome, TTraceOutcome::Refused);
    EXPECT_TRUE(Exists(User(kScratch + L"\\Kept\\Child")));
    ASSERT_TRUE(registry.OpenKey(L"Kept", false));
    EXPECT_EQ(registry.DeleteKeyOutcome(L"").Outcome, TTraceOutcome::Refused);
    EXPECT_TRUE(Exists(User(kScratch + L"\\Kept\\Child")));
}

TEST_F(RegistryHandle, ValuesOfTheOpenKey) {
    SetString(User(kScratch), L"Present", L"x");
    SetString(User(kScratch), L"Present Too", L"x");
    Make(User(kScratch + L"\\Sub"));
    TRegistryHandle registry;
    // Without an open key, asking for and deleting a value answer false, but writing raises, so a
    // value that was not stored cannot pass unnoticed.
    EXPECT_FALSE(registry.ValueExists(L"Present"));  // no key open
    EXPECT_FALSE(registry.DeleteValue(L"Present"));
    EXPECT_THROW(registry.WriteString(L"Name", L"x"), TPurgexError);
    ASSERT_TRUE(registry.OpenKey(kScratch, false));
    const HKEY open = registry.CurrentKey();
    EXPECT_TRUE(registry.KeyExists(L"Sub"));
    EXPECT_TRUE(registry.KeyExists(L"\\" + kScratch + L"\\Sub\\"));
    EXPECT_FALSE(registry.KeyExists(L"Missing"));
    // KeyExists has to look without moving the handle, for the value calls that follow still work
    // on the scratch key.
    EXPECT_EQ(registry.CurrentKey(), open);
    EXPECT_TRUE(registry.ValueExists(L"Present"));
    EXPECT_FALSE(registry.ValueExists(L"Missing"));
    EXPECT_TRUE(registry.DeleteValue(L"Present"));
    EXPECT_FALSE(HasValue(User(kScratch), L"Present"));
    EXPECT_TRUE(HasValue(User(kScratch), L"Present Too"));
    EXPECT_FALSE(registry.DeleteValue(L"Present"));

    registry.WriteString(L"검색 페이지", L"about:blank 한글");
    DWORD type = 0;
    std::vector<BYTE> bytes;
    ASSERT_TRUE(ReadValue(User(kScratch), L"검색 페이지", type, bytes));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    const std::wstring expected = L"about:blank 한글";
    // The text has 14 characters, so with its closing null the value takes 15 * 2 = 30 bytes.
    ASSERT_EQ(bytes.size(), (expected.size() + 1) * sizeof(wchar_t));
    // The length is given explicitly so that the stored null is compared too; building the string
    // from the pointer alone would stop before it.
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), expected.size() + 1),
              expected + L'\0');
}

TEST_F(RegistryHandle, WriteStringRaisesWithoutTheRightToWrite) {
    Make(User(kScratch));
    TRegistryHandle reader(KEY_READ);
    // Opening succeeds with read access, so the failure belongs to the write and not to a key that
    // was never open.
    ASSERT_TRUE(reader.OpenKey(kScratch, false));
    EXPECT_THROW(reader.WriteString(L"Name", L"x"), TPurgexError);
    EXPECT_FALSE(HasValue(User(kScratch), L"Name"));
}

TEST_F(RegistryHandle, SixtyFourBitAccessOpensAndCreatesInTheSixtyFourBitView) {
    TRegistryHandle registry(kRecoveryAccess);
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey(kScratch + L"\\Wide", true));
    registry.WriteString(L"Name", L"64");
    EXPECT_TRUE(HasValue(Machine(kScratch + L"\\Wide", k64), L"Name"));
    EXPECT_FALSE(Exists(Machine(kScratch + L"\\Wide", k32)));

    TRegistryHandle plain;
    plain.SetRootKey(HKEY_LOCAL_MACHINE);
    // The key made above exists only in the 64-bit view, so a handle with the default access does
    // not find it.
    EXPECT_FALSE(plain.OpenKey(kScratch + L"\\Wide", false));
    ASSERT_TRUE(plain.OpenKey(kScratch + L"\\Narrow", true));
    EXPECT_TRUE(Exists(Machine(kScratch + L"\\Narrow", k32)));
    EXPECT_FALSE(Exists(Machine(kScratch + L"\\Narrow", k64)));
}

// Run values through the removal system: only the named one goes, in the root
// key and the view asked for.
class RunEntries : public Registry {
protected:
    // The Run keys also hold entries of other programs, so they must never be wiped whole. The
    // fixture lists no places and deletes just its own value names instead.
    std::vector<TPlace> Scratch() const override { return {}; }
    void SetUp() override {
        for (const std::wstring& name : Names)
            for (const TPlace& run : Runs) {
                TUniqueKey key = Open(run, KEY_SET_VALUE);
                if (key) RegDeleteValueW(key.Get(), name.c_str());
            }
    }
    void TearDown() override { SetUp(); }
    // The tests pick these by index: 0 is the user's key, 1 the machine's in the 32-bit view, 2
    // the machine's in the 64-bit view.
    const TPlace Runs[3] = {User(kRunKeyPath), Machine(kRunKeyPath, k32), Machine(kRunKeyPath, k64)};
    const std::wstring Names[4] = {L"PurgexTest Run", L"PurgexTest Run Updater", L"PurgexTest", L"purgextest run"};
};

TEST_F(RunEntries, NamedValueGoesFromTheKeyAskedForAndNothingElse) {
    for (const TPlace& run : Runs) {
        SetString(run, L"PurgexTest Run", L"C:\\target.exe");
        SetString(run, L"PurgexTest Run Updater", L"C:\\updater.exe");
        SetString(run, L"PurgexTest", L"C:\\other.exe");
    }
    struct Case {
        TRootKey Root;
        TRegistryView View;
        size_t Gone;  // the Run key that loses the value
    };
    const Case cases[] = {
        {TRootKey::CurrentUser, TRegistryView::Default, 0},
        {TRootKey::LocalMachine, TRegistryView::Bits32, 1},
        {TRootKey::LocalMachine, TRegistryView::Bits64, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(System.DeleteValue(c.Root, c.View, kRunKeyPath, L"PurgexTest Run").Outcome, TTraceOutcome::Removed);
        EXPECT_FALSE(HasValue(Runs[c.Gone], L"PurgexTest Run"));
        for (size_t other = c.Gone + 1; other < std::size(Runs); ++other)
            EXPECT_TRUE(HasValue(Runs[other], L"PurgexTest Run")) << other;
        // Gone already: absent, and nothing changes.
        EXPECT_EQ(System.DeleteValue(c.Root, c.View, kRunKeyPath, L"PurgexTest Run").Outcome, TTraceOutcome::Absent);
    }
    for (const TPlace& run : Runs) {
        EXPECT_TRUE(HasValue(run, L"PurgexTest Run Updater"));
        EXPECT_TRUE(HasValue(run, L"PurgexTest"));
    }
    EXPECT_EQ(System.DeleteValue(TRootKey::CurrentUser, TRegistryView::Default, L"Software\\PurgexTests\\Missing",
                                 L"PurgexTest Run")
                  .Outcome,
              TTraceOutcome::Absent);
}

class UninstallEntries : public Registry {
protected:
    // Three names in three places give nine keys, each listed by itself, because the key above
    // them also holds the entries of other programs. The name is appended directly, as the path
    // constant already ends in a backslash.
    std::vector<TPlace> Scratch() const override {
        std::vector<TPlace> places;
        for (const wchar_t* name : {L"PurgexTest App", L"PurgexTest App 2", L"PurgexTest Ap"})
            for (TPlace root : {User(kUninstallKeyPath), Machine(kUninstallKeyPath, k32), Machine(kUninstallKeyPath, k64)})
                places.push_back({root.Root, root.Path + name, root.View});
        return places;
    }
};

TEST_F(UninstallEntries, SubkeyGoesWithAllItsSubkeysFromTheKeyAskedForAlone) {
    for (const TPlace& place : Scratch()) {
        SetString(place, L"DisplayName", place.Path);
        Make({place.Root, place.Path + L"\\Deeper\\Still", place.View});
    }
    for (TRootKey root : {TRootKey::CurrentUser, TRootKey::LocalMachine})
        EXPECT_EQ(System.DeleteKeyBelow(root, TRegistryView::Default, kUninstallKeyPath, L"PurgexTest App").Outcome,
                  TTraceOutcome::Removed);
    for (const TPlace& place : Scratch()) {
        const bool named = place.Path.ends_with(L"\\PurgexTest App");
        const bool seen = named && place.View == k32;
        EXPECT_EQ(Exists(place), !seen) << place.Path << " view " << place.View;
        if (!seen) {
            EXPECT_TRUE(Exists({place.Root, place.Path + L"\\Deeper\\Still", place.View}));
        }
    }
    // Nothing left to remove: absent, and nothing changes.
    EXPECT_EQ(System.DeleteKeyBelow(TRootKey::CurrentUser, TRegistryView::Default, kUninstallKeyPath,
                                    L"PurgexTest App")
                  .Outcome,
              TTraceOutcome::Absent);
    EXPECT_TRUE(Exists(User(std::wstring(kUninstallKeyPath) + L"PurgexTest App 2")));
}

// One entry of a registry-key section, as the step opens it: the key path cut
// where it spells out the subkey, and the tree below it deleted.
class RegistryKeys : public Registry {
protected:
    std::vector<TPlace> Scratch() const override {
        return {User(kScratch), Machine(kScratch, k32), Machine(kScratch, k64), User(L"PurgexTests Root Level")};
    }
    TOutcome Remove(TRootKey root, const std::wstring& keyPath, const std::wstring& subkey) {
        return System.DeleteKeyBelow(root, TRegistryView::Default, TrimKeyPath(keyPath, subkey), subkey);
    }
};

TEST_F(RegistryKeys, KeyPathIsCutOnlyWhereItSpellsOutTheKey) {
    const TRootKey cu = TRootKey::CurrentUser;
    const std::wstring a = kScratch + L"\\A";
    for (const wchar_t* part : {L"\\B\\C\\B\\deep", L"\\B\\B\\deep", L"\\B\\C\\keep"}) Make(User(a + part));
    // The subkey text inside the key path does not move the deletion.
    Remove(cu, a + L"\\B\\C", L"B");
    EXPECT_FALSE(Exists(User(a + L"\\B\\C\\B")));
    EXPECT_TRUE(Exists(User(a + L"\\B\\B\\deep")));
    EXPECT_TRUE(Exists(User(a + L"\\B\\C\\keep")));

    // A key path that ends with the subkey names the key itself.
    Make(User(a + L"\\Named\\{774A35E7-384B-4B70-A612-78B85018A812}\\sub"));
    Remove(cu, a + L"\\Named\\{774A35E7-384B-4B70-A612-78B85018A812}", L"{774A35E7-384B-4B70-A612-78B85018A812}");
    EXPECT_FALSE(Exists(User(a + L"\\Named\\{774A35E7-384B-4B70-A612-78B85018A812}")));
    EXPECT_TRUE(Exists(User(a + L"\\Named")));

    // Case counts in the cut: Foo and foo name the same key, so a cut here would
    // delete Foo itself.
    Make(User(a + L"\\Foo\\foo\\x"));
    Make(User(a + L"\\Foo\\keep"));
    Remove(cu, a + L"\\Foo", L"foo");
    EXPECT_FALSE(Exists(User(a + L"\\Foo\\foo")));
    EXPECT_TRUE(Exists(User(a + L"\\Foo\\keep")));
}

TEST_F(RegistryKeys, RootLevelAndRootRelativeSubkeys) {
    const TRootKey cu = TRootKey::CurrentUser;
    // Key path equal to the subkey: deleted directly below the root key.
    Make(User(L"PurgexTests Root Level\\sub"));
    EXPECT_EQ(Remove(cu, L"PurgexTests Root Level", L"PurgexTests Root Level").Outcome, TTraceOutcome::Removed);
    EXPECT_FALSE(Exists(User(L"PurgexTests Root Level")));

    // A subkey from the root is deleted only when the key path opened.
    Make(User(kScratch + L"\\FromRoot\\sub"));
    EXPECT_EQ(Remove(cu, kScratch + L"\\Missing", L"\\" + kScratch + L"\\FromRoot").Outcome, TTraceOutcome::Absent);
    EXPECT_TRUE(Exists(User(kScratch + L"\\FromRoot")));
    Make(User(kScratch + L"\\Opens"));
    EXPECT_EQ(Remove(cu, kScratch + L"\\Opens", L"\\" + kScratch + L"\\FromRoot").Outcome, TTraceOutcome::Removed);
    EXPECT_FALSE(Exists(User(kScratch + L"\\FromRoot")));
    EXPECT_TRUE(Exists(User(kScratch + L"\\Opens")));

    // A missing subkey is absent.
    EXPECT_EQ(Remove(cu, kScratch + L"\\Opens", L"Missing").Outcome, TTraceOutcome::Absent);
    EXPECT_TRUE(Exists(User(kScratch + L"\\Opens")));
}

TEST_F(RegistryKeys, MachineKeysInTheDefaultViewAreTheProgramsView) {
    for (REGSAM view : {k32, k64}) Make(Machine(kScratch + L"\\Vendor\\Product\\sub", view));
    Remove(TRootKey::LocalMachine, kScratch + L"\\Vendor", L"Product");
    EXPECT_FALSE(Exists(Machine(kScratch + L"\\Vendor\\Product", k32)));
    EXPECT_TRUE(Exists(Machine(kScratch + L"\\Vendor", k32)));
    EXPECT_TRUE(Exists(Machine(kScratch + L"\\Vendor\\Product\\sub", k64)));
}

// A registry link below the key to delete, made through the registry's own API,
// to a tree of another program's: the link goes as the link; the tree it leads
// to keeps its keys and its values.
class RegistryLinks : public Registry {
protected:
    void TearDown() override {
        // A link left by a failing run is deleted as itself before the wipe,
        // which would follow it.
        using TNtDeleteKey = LONG(NTAPI*)(HANDLE);
        static const auto deleteKey = LookUpFunction<TNtDeleteKey>(L"ntdll.dll", "NtDeleteKey");
        TUniqueKey link;
        if (deleteKey && RegOpenKeyExW(HKEY_LOCAL_MACHINE, LinkPath.c_str(), REG_OPTION_OPEN_LINK, DELETE | k64,
                                       link.Put()) == ERROR_SUCCESS)
            deleteKey(link.Get());
        Registry::TearDown();
    }
    // The link at LinkPath, in the 64-bit view, to the other program's key.
    void PlantLink() {
        const std::wstring nt = L"\\Registry\\Machine\\" + Victim;
        TUniqueKey link;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, LinkPath.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK,
                                  KEY_ALL_ACCESS | k64, nullptr, link.Put(), nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(link.Get(), L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(nt.data()),
                                 static_cast<DWORD>(nt.size() * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    const std::wstring Victim = kScratch + L"\\Other Program";
    const std::wstring LinkPath = kScratch + L"\\Target\\Settings\\Link";
};

TEST_F(RegistryLinks, LinkBelowTheKeyGoesAsTheLinkAndItsTargetStays) {
    SetString(Machine(Victim, k64), L"Kept", L"victim");
    SetString(Machine(Victim + L"\\Deep", k64), L"Kept Too", L"victim");
    SetString(Machine(kScratch + L"\\Target\\Settings", k64), L"Own", L"target");
    ASSERT_NO_FATAL_FAILURE(PlantLink());
    // The link leads to the other program's tree.
    ASSERT_TRUE(HasValue(Machine(LinkPath, k64), L"Kept"));

    const TOutcome outcome = System.DeleteKeyBelow(TRootKey::LocalMachine, TRegistryView::Bits64, kScratch, L"Target");
    EXPECT_EQ(outcome.Outcome, TTraceOutcome::Removed) << outcome.Reason;
    EXPECT_FALSE(Exists(Machine(kScratch + L"\\Target", k64)));
    EXPECT_TRUE(HasValue(Machine(Victim, k64), L"Kept"));
    EXPECT_TRUE(HasValue(Machine(Victim + L"\\Deep", k64), L"Kept Too"));
    EXPECT_EQ(ValueCount(Machine(Victim, k64)), 1u);

    // The link itself named as the key to delete: the link goes, its target stays.
    SetString(Machine(kScratch + L"\\Target\\Settings", k64), L"Own", L"target");
    ASSERT_NO_FATAL_FAILURE(PlantLink());
    EXPECT_EQ(System.DeleteKeyBelow(TRootKey::LocalMachine, TRegistryView::Bits64, kScratch + L"\\Target\\Settings",
                                    L"Link")
                  .Outcome,
              TTraceOutcome::Removed);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, LinkPath.c_str(), REG_OPTION_OPEN_LINK, KEY_READ | k64,
                            TUniqueKey().Put()),
              ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(HasValue(Machine(kScratch + L"\\Target\\Settings", k64), L"Own"));
    EXPECT_TRUE(HasValue(Machine(Victim, k64), L"Kept"));
    EXPECT_TRUE(HasValue(Machine(Victim + L"\\Deep", k64), L"Kept Too"));
}

// The views of HKEY_LOCAL_MACHINE through the system the steps run against: a
// 32-bit program on 64-bit Windows has two, each reached on its own, and a key
// outside the redirected part (SYSTEM) is one key seen through both.
class RegistryViews : public Registry {
protected:
    std::vector<TPlace> Scratch() const override {
        return {Machine(kScratch, k32), Machine(kScratch, k64), Machine(kShared, k64)};
    }
    const std::wstring kShared = L"SYSTEM\\PurgexTests\\RegistryViews";
};

TEST_F(RegistryViews, EachViewOnItsOwnAndASharedKeyIsOneKey) {
    ASSERT_EQ(System.MachineViews(), (std::vector{TRegistryView::Bits32, TRegistryView::Bits64}));
    const TRootKey lm = TRootKey::LocalMachine;
    const std::wstring vendor = kScratch + L"\\Vendor";
    // Planted in the 64-bit view alone, with a neighbour in both.
    Make(Machine(vendor + L"\\Product\\sub", k64));
    SetString(Machine(vendor, k64), L"Run", L"x");
    for (REGSAM view : {k32, k64}) SetString(Machine(vendor + L"\\Neighbour", view), L"Run", L"x");

    EXPECT_FALSE(System.QueryKeyBelow(lm, TRegistryView::Bits32, vendor, L"Product").Exists);
    const TKeyInfo found = System.QueryKeyBelow(lm, TRegistryView::Bits64, vendor, L"Product");
    EXPECT_TRUE(found.Exists);
    EXPECT_EQ(found.SubkeyCount, 1u);
    EXPECT_FALSE(System.LookUpValue(lm, TRegistryView::Bits32, vendor, L"Run").Exists);
    EXPECT_TRUE(System.LookUpValue(lm, TRegistryView::Bits64, vendor, L"Run").Exists);
    // Two views of Software are two keys.
    EXPECT_NE(System.QueryKeyBelow(lm, TRegistryView::Bits32, vendor, L"Neighbour").Identity,
              System.QueryKeyBelow(lm, TRegistryView::Bits64, vendor, L"Neighbour").Identity);

    // The 32-bit view holds nothing of it; the 64-bit view gives it up.
    EXPECT_EQ(System.DeleteKeyBelow(lm, TRegistryView::Bits32, vendor, L"Product").Outcome, TTraceOutcome::Absent);
    EXPECT_EQ(System.DeleteValue(lm, TRegistryView::Bits32, vendor, L"Run").Outcome, TTraceOutcome::Absent);
    EXPECT_TRUE(Exists(Machine(vendor + L"\\Product\\sub", k64)));
    EXPECT_EQ(System.DeleteKeyBelow(lm, TRegistryView::Bits64, vendor, L"Product").Outcome, TTraceOutcome::Removed);
    EXPECT_EQ(System.DeleteValue(lm, TRegistryView::Bits64, vendor, L"Run").Outcome, TTraceOutcome::Removed);
    EXPECT_FALSE(Exists(Machine(vendor + L"\\Product", k64)));
    EXPECT_FALSE(HasValue(Machine(vendor, k64), L"Run"));
    for (REGSAM view : {k32, k64}) EXPECT_TRUE(HasValue(Machine(vendor + L"\\Neighbour", view), L"Run"));

    // SYSTEM is not redirected: both views name one key, and once it has gone
    // through one view the other finds nothing.
    Make(Machine(kShared + L"\\Product", k64));
    const TKeyInfo shared32 = System.QueryKeyBelow(lm, TRegistryView::Bits32, kShared, L"Product");
    const TKeyInfo shared64 = System.QueryKeyBelow(lm, TRegistryView::Bits64, kShared, L"Product");
    EXPECT_TRUE(shared32.Exists && shared64.Exists);
    EXPECT_FALSE(shared32.Identity.empty());
    EXPECT_EQ(shared32.Identity, shared64.Identity);
    EXPECT_EQ(System.DeleteKeyBelow(lm, TRegistryView::Bits32, kShared, L"Product").Outcome, TTraceOutcome::Removed);
    EXPECT_EQ(System.DeleteKeyBelow(lm, TRegistryView::Bits64, kShared, L"Product").Outcome, TTraceOutcome::Absent);
}

// Keys whose access list shuts the Administrators and Everyone out, as a target
// running with administrator rights can write it. Wine enforces such a list
// when a key is opened.
class RegistryAccessDenied : public Registry {
protected:
    void TearDown() override {
        // What a test left shut is opened again so that the wipe can take it.
        for (const TPlace& place : Shut)
            if (RegOpenKeyExW(place.Root, place.Path.c_str(), 0, READ_CONTROL | place.View, TUniqueKey().Put()) !=
                ERROR_FILE_NOT_FOUND)
                Allow(place);
        Registry::TearDown();
    }
    // Denies every access to the key, its owner's implicit rights aside.
    void Deny(const TPlace& place) {
        Shut.push_back(place);
        SetAccess(place, DENY_ACCESS);
    }
    static void Allow(const TPlace& place) { SetAccess(place, GRANT_ACCESS); }
    static void SetAccess(const TPlace& place, ACCESS_MODE mode) {
        TUniqueKey key;
        ASSERT_EQ(RegOpenKeyExW(place.Root, place.Path.c_str(), 0, WRITE_DAC | place.View, key.Put()), ERROR_SUCCESS)
            << place.Path;
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY, world = SECURITY_WORLD_SID_AUTHORITY;
        PSID admins = nullptr, everyone = nullptr;
        ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0,
                                             0, 0, &admins));
        ASSERT_TRUE(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone));
        EXPLICIT_ACCESSW access[2] = {};
        for (int i = 0; i < 2; ++i) {
            access[i].grfAccessPermissions = KEY_ALL_ACCESS;
            access[i].grfAccessMode = mode;
            access[i].Trustee.TrusteeForm = TRUSTEE_IS_SID;
            access[i].Trustee.ptstrName = static_cast<LPWSTR>(i ? everyone : admins);
        }
        PACL acl = nullptr;
        ASSERT_EQ(SetEntriesInAclW(2, access, nullptr, &acl), ERROR_SUCCESS);
        EXPECT_EQ(SetSecurityInfo(key.Get(), SE_REGISTRY_KEY,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  acl, nullptr),
                  static_cast<DWORD>(ERROR_SUCCESS));
        LocalFree(acl);
        FreeSid(admins);
        FreeSid(everyone);
    }
    // The key's owner and access list as bytes, to see that they did not change.
    static std::vector<BYTE> Security(const TPlace& place) {
        TUniqueKey key;
        if (RegOpenKeyExW(place.Root, place.Path.c_str(), 0, READ_CONTROL | place.View, key.Put()) != ERROR_SUCCESS)
            return {};
        DWORD size = 0;
        const SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
        RegGetKeySecurity(key.Get(), what, nullptr, &size);
        std::vector<BYTE> bytes(size);
        if (RegGetKeySecurity(key.Get(), what, bytes.data(), &size) != ERROR_SUCCESS) return {};
        return bytes;
    }
    std::vector<TPlace> Shut;
};

TEST_F(RegistryAccessDenied, ALookThatIsDeniedIsFailedNeverAbsent) {
    const std::wstring parent = kScratch + L"\\Run";
    SetString(Machine(parent, k64), L"Target", L"x");
    Make(Machine(parent + L"\\Target Key", k64));
    Deny(Machine(parent, k64));
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, parent.c_str(), 0, KEY_READ | k64, TUniqueKey().Put()),
              ERROR_ACCESS_DENIED)
        << "this Wine does not enforce a key's access list";
    const TRootKey lm = TRootKey::LocalMachine;
    for (const TKeyInfo& look : {System.LookUpValue(lm, TRegistryView::Bits64, parent, L"Target"),
                                 System.QueryKeyBelow(lm, TRegistryView::Bits64, parent, L"Target Key")}) {
        EXPECT_FALSE(look.Exists);
        ASSERT_TRUE(look.Failure.has_value());
        EXPECT_FALSE(look.Failure->empty());
    }
    // The other view has no such key: that is absent.
    EXPECT_FALSE(System.QueryKeyBelow(lm, TRegistryView::Bits32, parent, L"Target Key").Failure.has_value());

    // A key on the way to the target is not the target's: its access stays as
    // it is, and nothing below it goes.
    const std::vector<BYTE> before = Security(Machine(parent, k64));
    EXPECT_EQ(System.DeleteValue(lm, TRegistryView::Bits64, parent, L"Target").Outcome, TTraceOutcome::Failed);
    EXPECT_EQ(System.DeleteKeyBelow(lm, TRegistryView::Bits64, parent, L"Target Key").Outcome,
              TTraceOutcome::Failed);
    EXPECT_EQ(Security(Machine(parent, k64)), before);
    Allow(Machine(parent, k64));
    EXPECT_TRUE(HasValue(Machine(parent, k64), L"Target"));
    EXPECT_TRUE(Exists(Machine(parent + L"\\Target Key", k64)));
}

TEST_F(RegistryAccessDenied, TheTargetsOwnKeyIsTakenOverAndRemovedWithItsShutSubkeys) {
    const std::wstring vendor = kScratch + L"\\Vendor", target = vendor + L"\\Product";
    SetString(Machine(target + L"\\Shut\\Deep", k64), L"v", L"x");
    Make(Machine(vendor + L"\\Neighbour", k64));
    Deny(Machine(target + L"\\Shut", k64));
    Deny(Machine(target, k64));
    Deny(Machine(vendor + L"\\Neighbour", k64));
    const std::vector<BYTE> vendorBefore = Security(Machine(vendor, k64));
    const std::vector<BYTE> neighbourBefore = Security(Machine(vendor + L"\\Neighbour", k64));

    const TOutcome outcome = System.DeleteKeyBelow(TRootKey::LocalMachine, TRegistryView::Bits64, vendor, L"Product");
    EXPECT_EQ(outcome.Outcome, TTraceOutcome::Removed) << outcome.Reason;
    EXPECT_NE(outcome.Reason.find(L"owner"), std::wstring::npos) << outcome.Reason;
    // Gone in its view, and nothing beside or above it changed.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, target.c_str(), 0, READ_CONTROL | k64, TUniqueKey().Put()),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Security(Machine(vendor, k64)), vendorBefore);
    EXPECT_EQ(Security(Machine(vendor + L"\\Neighbour", k64)), neighbourBefore);
    EXPECT_FALSE(neighbourBefore.empty());
}

// One value of the recovery section, as the step reads it and the removal
// system writes it.
class RecoveryValues : public Registry {
protected:
    void RestoreRegistryValue(const std::wstring& value) {
        if (std::optional<TRecoveryEntry> entry = ParseRecoveryEntry(value)) System.RestoreRegistryValue(*entry);
    }
};

// The text holds root key, key path, value name and data, separated by "|=|". Missing keys along
// the path are created, and the result must show up in the 64-bit view and not in the 32-bit one.
TEST_F(RecoveryValues, WritesInTheSixtyFourBitView) {
    RestoreRegistryValue(L"HKEY_LOCAL_MACHINE|=|" + kScratch + L"\\Main\\Deep|=|Start Page|=|about:blank");
    DWORD type = 0;
    std::vector<BYTE> bytes;
    ASSERT_TRUE(ReadValue(Machine(kScratch + L"\\Main\\Deep", k64), L"Start Page", type, bytes));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(bytes.data())), L"about:blank");
    EXPECT_FALSE(Exists(Machine(kScratch + L"\\Main", k32)));

    // An existing value is replaced.
    RestoreRegistryValue(L"HKEY_LOCAL_MACHINE|=|" + kScratch + L"\\Main\\Deep|=|Start Page|=|about:home");
    ASSERT_TRUE(ReadValue(Machine(kScratch + L"\\Main\\Deep", k64), L"Start Page", type, bytes));
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(bytes.data())), L"about:home");
}

TEST_F(RecoveryValues, FieldsDecideKeyAndValue) {
    struct Case {
        std::wstring Value;
        TPlace Key;
        DWORD Values;        // how many values the key then holds
        const wchar_t* Name;  // the value written, if any
        const wchar_t* Data;
    };
    const std::wstring r = kScratch + L"\\Recovery\\";
    // Two fields make the key and write no value, and so does an empty name even when data
    // follows. Empty data and missing data both store an empty string. A root name in lower case
    // is not recognised and falls back to the current user. Of five fields the fifth is ignored:
    // "data" is stored and "more" is dropped.
    const Case cases[] = {
        {L"HKEY_CURRENT_USER|=|" + r + L"Two", User(r + L"Two"), 0, nullptr, nullptr},
        {L"HKEY_CURRENT_USER|=|" + r + L"NoName|=||=|data", User(r + L"NoName"), 0, nullptr, nullptr},
        {L"HKEY_CURRENT_USER|=|" + r + L"Empty|=|Name|=|", User(r + L"Empty"), 1, L"Name", L""},
        {L"HKEY_CURRENT_USER|=|" + r + L"Three|=|Name", User(r + L"Three"), 1, L"Name", L""},
        {L"hkey_local_machine|=|" + r + L"Case|=|Name|=|user", User(r + L"Case"), 1, L"Name", L"user"},
        {L"HKEY_CURRENT_USER|=|" + r + L"Five|=|Name|=|data|=|more", User(r + L"Five"), 1, L"Name", L"data"},
    };
    for (const Case& c : cases) {
        RestoreRegistryValue(c.Value);
        // Checked apart from the count, which would also be 0 if the key had not been made.
        EXPECT_TRUE(Exists(c.Key)) << c.Value;
        EXPECT_EQ(ValueCount(c.Key), c.Values) << c.Value;
        if (!c.Name) continue;
        DWORD type = 0;
        std::vector<BYTE> bytes;
        ASSERT_TRUE(ReadValue(c.Key, c.Name, type, bytes)) << c.Value;
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(bytes.data())), c.Data) << c.Value;
    }
    // The 64-bit view is the one to look in, since that is where the recovery step would have
    // written a machine key.
    EXPECT_FALSE(Exists(Machine(r + L"Case", k64)));
    // One field: no key is taken at all.
    RestoreRegistryValue(L"HKEY_CURRENT_USER");
    // A single field is taken as the root key's name, even if it looks like a path, so there is no
    // key path to create.
    RestoreRegistryValue(r + L"One");
    EXPECT_FALSE(Exists(User(r + L"One")));
}

TEST_F(RecoveryValues, EmptyKeyPathWritesIntoTheRootKey) {
    // The second field is empty: the text splits into the root key, "", the value name and "x".
    // The value then lands directly in the root key.
    RestoreRegistryValue(L"HKEY_CURRENT_USER|=||=|PurgexTests Root Value|=|x");
    EXPECT_TRUE(HasValue(User(L""), L"PurgexTests Root Value"));
    // The value lies outside every scratch place, so TearDown would not remove it.
    RegDeleteValueW(HKEY_CURRENT_USER, L"PurgexTests Root Value");
}

TEST_F(RecoveryValues, KeyThatCannotBeMadeRaises) {
    const std::wstring tooLong = kScratch + L"\\" + std::wstring(300, L'k');
    // A name of 300 characters is over the limit of 255, so creation fails. It raises with a value
    // to write and also, in the next line, when only the key was asked for.
    EXPECT_THROW(RestoreRegistryValue(L"HKEY_CURRENT_USER|=|" + tooLong + L"|=|Name|=|x"), TPurgexError);
    EXPECT_THROW(RestoreRegistryValue(L"HKEY_CURRENT_USER|=|" + tooLong), TPurgexError);
}

}  // namespace
}  // namespace purgex::test
