#include <gtest/gtest.h>

#include "core/RemovalRules.h"

namespace purgex {
namespace {

using Fields = std::vector<std::wstring>;

Fields Split(std::wstring_view text, std::wstring_view delimiter = kRecoveryDelimiter) {
    Fields fields = {L"left over"};
    SplitString(fields, text, delimiter);
    return fields;
}

TEST(SplitString, CutsAtEveryDelimiterKeepingEmptyFields) {
    const std::pair<const wchar_t*, Fields> cases[] = {
        {L"a|=|b", {L"a", L"b"}},
        {L"a", {L"a"}},
        {L"", {L""}},
        {L"|=|x", {L"", L"x"}},
        {L"a|=||=|b", {L"a", L"", L"b"}},
        {L"a|=|", {L"a", L""}},
        {L"|=|", {L"", L""}},
        {L" a |=| b ", {L" a ", L" b "}},
        {L"HKEY_CURRENT_USER|=|Software\\X|=|Name|=|Data|=|more", {L"HKEY_CURRENT_USER", L"Software\\X", L"Name", L"Data", L"more"}},
        // A delimiter started at the very end runs into the appended one.
        {L"a|=", {L"a", L""}},
        {L"a|", {L"a|"}},
        // Read from the left, the last bar belongs to the first occurrence.
        {L"a|=|=", {L"a", L"="}},
        {L"a|=|=|", {L"a", L"=|"}},
        {L"a||=|b", {L"a|", L"b"}},
        // Exact comparison: nothing like the delimiter cuts.
        {L"a|+|b", {L"a|+|b"}},
        {L"한글|=|값", {L"한글", L"값"}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(Split(text), expected) << text;
}

TEST(SplitString, OtherDelimitersAndTheEmptyOne) {
    EXPECT_EQ(Split(L"a,b,,c", L","), (Fields{L"a", L"b", L"", L"c"}));
    EXPECT_EQ(Split(L"abab", L"ab"), (Fields{L"", L"", L""}));
    EXPECT_EQ(Split(L"a|=|b", L""), (Fields{L"a|=|b"}));
}

TEST(SplitFolderAndMask, FolderUpToTheLastBackslashOrColon) {
    struct Case {
        const wchar_t* Path;
        const wchar_t* Folder;
        const wchar_t* Mask;
    };
    const Case cases[] = {
        {L"C:\\Dir\\setup.log", L"C:\\Dir", L"setup.log"},
        {L"C:\\setup.log", L"C:\\", L"setup.log"},
        {L"C:setup.log", L"C:", L"setup.log"},
        {L"\\setup.log", L"\\", L"setup.log"},
        {L"setup.log", L"", L"setup.log"},
        {L"C:\\Dir\\", L"C:\\Dir", L""},
        {L"C:\\Dir", L"C:\\", L"Dir"},
        {L"C:", L"C:", L""},
        {L"C:\\Program Files (x86)\\SearchEye SE\\*.*", L"C:\\Program Files (x86)\\SearchEye SE", L"*.*"},
        {L"C:\\Dir\\\\a?.txt", L"C:\\Dir\\\\", L"a?.txt"},
        {L"\\\\server\\share\\*", L"\\\\server\\share", L"*"},
        {L"Dir\\sub\\*.tmp", L"Dir\\sub", L"*.tmp"},
        {L"", L"", L""},
    };
    for (const Case& c : cases) {
        TFolderAndMask split = SplitFolderAndMask(c.Path);
        EXPECT_EQ(split.Folder, c.Folder) << c.Path;
        EXPECT_EQ(split.Mask, c.Mask) << c.Path;
    }
}

TEST(SplitFolderAndMask, ListingPatternFolder) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"C:\\Dir", L"C:\\Dir\\"}, {L"C:\\", L"C:\\"}, {L"C:", L"C:\\"}, {L"\\", L"\\"}, {L"", L"\\"},
    };
    for (auto [folder, expected] : cases) EXPECT_EQ(FolderWithBackslash(folder), expected) << folder;
}

TEST(TrimKeyPath, CutsOnlyAKeyPathThatSpellsOutTheWholeKey) {
    constexpr wchar_t kClsid[] = L"{774A35E7-384B-4B70-A612-78B85018A812}";
    const std::wstring bho = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\";
    const std::wstring arp = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Management\\ARPCache\\";
    const std::wstring ext = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Ext\\";
    struct Case {
        std::wstring KeyPath, Subkey, Opened;
    };
    const Case cases[] = {
        // The five entries of the built-in recipe.
        {L"SOFTWARE", L"SearchEye SE", L"SOFTWARE"},
        {ext + L"Settings", kClsid, ext + L"Settings"},
        {ext + L"Stats", kClsid, ext + L"Stats"},
        {bho + kClsid, kClsid, bho},
        {arp + L"SearchEye SE", L"SearchEye SE", arp},
        // The subkey inside the key path, not at its end, leaves it whole.
        {L"A\\B\\C", L"B", L"A\\B\\C"},
        {L"A\\B\\C\\B\\D", L"B", L"A\\B\\C\\B\\D"},
        // Only a whole last part counts.
        {L"A\\FooBar", L"Bar", L"A\\FooBar"},
        {L"A\\B", L"B", L"A\\"},
        {L"A\\X\\Y", L"X\\Y", L"A\\"},
        // Case-sensitive.
        {L"Software\\Foo", L"foo", L"Software\\Foo"},
        {L"Software\\Foo", L"Foo", L"Software\\"},
        // A key path that is the subkey opens the root key itself.
        {L"SearchEye SE", L"SearchEye SE", L""},
        {L"\\B", L"\\B", L""},
        // A subkey from the root is not a last part of the key path.
        {L"A\\B", L"\\B", L"A\\B"},
        {L"A\\B\\", L"B", L"A\\B\\"},
    };
    for (const Case& c : cases) EXPECT_EQ(TrimKeyPath(c.KeyPath, c.Subkey), c.Opened) << c.KeyPath << L" / " << c.Subkey;
}

TEST(RecoveryEntry, RootKeyByItsExactName) {
    const std::pair<const wchar_t*, TRootKey> cases[] = {
        {L"HKEY_CLASSES_ROOT", TRootKey::ClassesRoot}, {L"HKEY_LOCAL_MACHINE", TRootKey::LocalMachine},
        {L"HKEY_CURRENT_USER", TRootKey::CurrentUser}, {L"hkey_local_machine", TRootKey::CurrentUser},
        {L"HKEY_Classes_Root", TRootKey::CurrentUser}, {L"HKLM", TRootKey::CurrentUser},
        {L" HKEY_LOCAL_MACHINE", TRootKey::CurrentUser}, {L"", TRootKey::CurrentUser},
    };
    for (auto [name, root] : cases) EXPECT_EQ(RecoveryRootKey(name), root) << name;
}

TEST(RecoveryEntry, FieldsToKeyAndValue) {
    struct Case {
        const wchar_t* Value;
        bool Taken;
        TRootKey Root;
        const wchar_t* KeyPath;
        bool Writes;
        const wchar_t* Name;
        const wchar_t* Data;
    };
    const Case cases[] = {
        {L"HKEY_LOCAL_MACHINE|=|Software\\X|=|Start Page|=|about:blank", true, TRootKey::LocalMachine, L"Software\\X",
         true, L"Start Page", L"about:blank"},
        {L"HKEY_LOCAL_MACHINE|=|Software\\X|=|Name|=|Data|=|ignored", true, TRootKey::LocalMachine, L"Software\\X", true,
         L"Name", L"Data"},
        // Two fields make sure of the key only.
        {L"HKEY_CLASSES_ROOT|=|.x", true, TRootKey::ClassesRoot, L".x", false, L"", L""},
        // No value name: the default value is never written.
        {L"HKEY_CURRENT_USER|=|Software\\X|=||=|Data", true, TRootKey::CurrentUser, L"Software\\X", false, L"", L""},
        // Ends with the delimiter after the name: an empty string.
        {L"HKEY_CURRENT_USER|=|Software\\X|=|Name|=|", true, TRootKey::CurrentUser, L"Software\\X", true, L"Name", L""},
        // A name without a data field writes an empty string as well.
        {L"HKEY_CURRENT_USER|=|Software\\X|=|Name", true, TRootKey::CurrentUser, L"Software\\X", true, L"Name", L""},
        {L"Other|=||=|Name|=|Data", true, TRootKey::CurrentUser, L"", true, L"Name", L"Data"},
        {L"HKEY_LOCAL_MACHINE", false, {}, L"", false, L"", L""},
        // A text ending in a half delimiter has a second, empty field: the root key.
        {L"HKEY_LOCAL_MACHINE|=", true, TRootKey::LocalMachine, L"", false, L"", L""},
    };
    for (const Case& c : cases) {
        std::optional<TRecoveryEntry> entry = ParseRecoveryEntry(c.Value);
        ASSERT_EQ(entry.has_value(), c.Taken) << c.Value;
        if (!entry) continue;
        EXPECT_EQ(entry->Root, c.Root) << c.Value;
        EXPECT_EQ(entry->KeyPath, c.KeyPath) << c.Value;
        EXPECT_EQ(entry->WritesValue, c.Writes) << c.Value;
        EXPECT_EQ(entry->ValueName, c.Name) << c.Value;
        EXPECT_EQ(entry->Data, c.Data) << c.Value;
    }
}

}  // namespace
}  // namespace purgex
