// A user's folder as the user's hive writes it: which paths lead to a folder of
// a local drive, and when such a folder may be used by a run of every user.
#include <gtest/gtest.h>

#include <set>
#include <vector>
#include <string>

#include "core/UserFolders.h"

namespace purgex {
namespace {

std::string Narrow(std::wstring_view text) {
    std::string narrow;
    for (wchar_t c : text) narrow += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    return narrow;
}

TEST(UserFolders, OnlyADrivesFolderIsTakenForOneAndEveryOtherPathIsToldApart) {
    using K = TFolderPathKind;
    struct TCase {
        std::wstring Path;
        TFolderPathKind Kind;
        wchar_t Drive;
    };
    const TCase cases[] = {
        {L"C:\\x", K::Drive, L'C'},
        {L"d:\\Users\\b\\AppData\\Roaming", K::Drive, L'D'},
        {L"C:\\", K::Drive, L'C'},
        {L"C:\\a/b", K::Drive, L'C'},  // the system reads "/" as "\"
        {L"\\\\?\\C:\\x", K::Drive, L'C'},
        {L"\\\\host\\s", K::Network, 0},
        {L"//host/s", K::Network, 0},
        {L"\\/host\\s", K::Network, 0},
        {L"\\\\?\\UNC\\h\\s", K::Network, 0},
        {L"\\\\?\\unc\\h\\s", K::Network, 0},
        {L"\\\\.\\pipe\\x", K::Device, 0},
        {L"//./C:/x", K::Device, 0},
        {L"\\\\.\\C:\\x", K::Device, 0},
        {L"\\\\?\\GLOBALROOT\\Device\\Mup\\h\\s", K::Device, 0},
        {L"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\x", K::Device, 0},
        {L"\\\\?\\C:", K::Device, 0},
        {L"//?/C:/x", K::Device, 0},
        {L"\\??\\C:\\x", K::Device, 0},
        {L"\\??\\UNC\\h\\s", K::Device, 0},
        {L"C:x", K::NotAbsolute, 0},
        {L"C:", K::NotAbsolute, 0},
        {L"C:/x", K::NotAbsolute, 0},
        {L"x", K::NotAbsolute, 0},
        {L"\\x", K::NotAbsolute, 0},
        {L"", K::NotAbsolute, 0},
        {L"%APPDATA%\\x", K::NotAbsolute, 0},
        {L"C:\\Users\\b\r\nremoved C:\\Windows", K::Control, 0},
        {L"C:\\Users\\b\x1b[2J", K::Control, 0},
        {L"C:\\Users\\b\x7f", K::Control, 0},
        {L"C:\\Users\\b\x85", K::Control, 0},
        {L"C:\\Users\\b\tx", K::Control, 0},
        {std::wstring(L"C:\\Users\\b") + static_cast<wchar_t>(0xD800), K::Control, 0},
        {std::wstring(L"C:\\Users\\b") + static_cast<wchar_t>(0xDC00) + L"x", K::Control, 0},
        {std::wstring(L"\\\\host\\s") + static_cast<wchar_t>(0x1B), K::Control, 0},
        {std::wstring(L"C:\\Users\\b") + static_cast<wchar_t>(0xD83D) + static_cast<wchar_t>(0xDE00), K::Drive, L'C'},
        {L"C:\\사용자\\b", K::Drive, L'C'},
        {L"C:\\Users\\b:stream", K::NotAName, 0},
        {L"C:\\Users\\*", K::NotAName, 0},
        {L"C:\\Users\\b?", K::NotAName, 0},
        {L"C:\\Users\\\"b\"", K::NotAName, 0},
        {L"C:\\Users\\<b>|", K::NotAName, 0},
        {L"\\\\?\\C:\\a/b", K::NotAName, 0},  // taken literally there, and no name holds "/"
    };
    for (const TCase& c : cases) {
        const TFolderPathClass found = ClassifyFolderPath(c.Path);
        EXPECT_EQ(found.Kind, c.Kind) << Narrow(c.Path);
        EXPECT_EQ(found.Drive, c.Drive) << Narrow(c.Path);
    }
}

TEST(UserFolders, DefaultLocationsFollowTheProfileLayoutOfTheWindowsAtHand) {
    EXPECT_EQ(DefaultUserFolder(26, true), L"AppData\\Roaming");
    EXPECT_EQ(DefaultUserFolder(26, false), L"Application Data");
    EXPECT_EQ(DefaultUserFolder(-1, true), L"AppData\\Local\\Temp");
    EXPECT_EQ(DefaultUserFolder(40, true), L"");
    // Every per-user folder has one in both layouts; a machine's folder none.
    for (int csidl : {0, 2, 11, 26, 28, -1})
        for (bool vista : {true, false}) EXPECT_TRUE(DefaultUserFolder(csidl, vista)) << csidl;
    for (int csidl : {35, 38, 36}) EXPECT_FALSE(DefaultUserFolder(csidl, true)) << csidl;
}

// The machine the decision asks: fixed drives and the folders that exist.
struct TFakeMachine {
    std::set<wchar_t> Fixed = {L'C'};
    std::set<std::wstring> Existing;
    std::set<std::wstring> Unreadable;
    std::vector<std::wstring> Asked;

    TFolderQuestions Questions() {
        return {[this](wchar_t drive) { return Fixed.count(drive) > 0; },
                [this](const std::wstring& folder, std::wstring& why) {
                    Asked.push_back(folder);
                    if (Unreadable.count(folder)) {
                        why = L"Access is denied.";
                        return TFolderState::Unknown;
                    }
                    return Existing.count(folder) ? TFolderState::Exists : TFolderState::Missing;
                }};
    }
};

// A folder as the hive writes it, and as it is for the user; nothing written:
// the profile's default stands.
TUserFolder Folder(std::optional<std::wstring> written, std::wstring folder, std::wstring byDefault) {
    TUserFolder result;
    result.Written = std::move(written);
    result.Folder = std::move(folder);
    result.Default = std::move(byDefault);
    return result;
}

TEST(UserFolders, UsedOnlyOnAFixedDriveAndWhereItExistsOrIsTheProfilesDefault) {
    const std::wstring roaming = L"C:\\Users\\b\\AppData\\Roaming";
    struct TCase {
        const char* Name;
        TUserFolder Folder;
        std::optional<std::wstring> Refusal;  // a part of the reason; nothing: used
        bool Asked;                           // whether the folder's existence was asked at all
    };
    const std::vector<TCase> cases = {
        {"the default, there", Folder(L"%USERPROFILE%\\AppData\\Roaming", roaming, roaming), std::nullopt, true},
        {"the default, not made yet", Folder(std::nullopt, L"C:\\Users\\b\\AppData\\Local", L"C:\\Users\\b\\AppData\\Local"),
         std::nullopt, true},
        {"the default, not made yet, in other letter case and with a trailing backslash",
         Folder(L"c:\\users\\B\\appdata\\roaming\\", L"c:\\users\\B\\appdata\\roaming\\", roaming), std::nullopt, true},
        {"moved to a folder that is there", Folder(L"D:\\Data\\b", L"D:\\Data\\b", roaming), std::nullopt, true},
        {"moved to where nothing is",
         Folder(L"C:\\Nowhere", L"C:\\Nowhere", roaming),
         L"%APPDATA% is \"C:\\Nowhere\" in the user's hive: no such folder, and it is not the profile's default",
         true},
        {"a share", Folder(L"\\\\host\\share", L"\\\\host\\share", roaming),
         L"%APPDATA% is \"\\\\host\\share\" in the user's hive: a network path", false},
        {"a share through the long form", Folder(L"\\\\?\\UNC\\host\\share\\x", L"\\\\?\\UNC\\host\\share\\x", roaming),
         L"%APPDATA% is \"\\\\?\\UNC\\host\\share\\x\" in the user's hive: a network path", false},
        {"a device", Folder(L"\\\\.\\pipe\\x", L"\\\\.\\pipe\\x", roaming), L": a device path", false},
        {"a drive that is not fixed", Folder(L"E:\\b", L"E:\\b", roaming),
         L"%APPDATA% is \"E:\\b\" in the user's hive: drive E: is not a fixed local drive", false},
        {"control characters, shown as written", Folder(L"C:\\b\r\nx", L"C:\\b\r\nx", roaming),
         L"%APPDATA% is \"C:\\b\r\nx\" in the user's hive: it holds control characters", false},
        {"another account's folder", Folder(L"%TEMP%\\b", L"", roaming),
         L"%APPDATA% is \"%TEMP%\\b\" in the user's hive: it names a folder of another account's", false},
        {"relative", Folder(L"AppData", L"AppData", roaming), L": not an absolute path", false},
        {"cannot be looked at", Folder(L"D:\\Locked", L"D:\\Locked", roaming), L"cannot be told (Access is denied.)", true},
        {"a profile's default that is not a local folder",
         Folder(std::nullopt, L"\\\\host\\profiles\\b\\AppData\\Roaming", L"\\\\host\\profiles\\b\\AppData\\Roaming"),
         L"%APPDATA% is \"\\\\host\\profiles\\b\\AppData\\Roaming\", the profile's default: a network path", false},
    };
    for (const TCase& c : cases) {
        TFakeMachine machine;
        machine.Fixed.insert(L'D');
        machine.Existing = {roaming, L"D:\\Data\\b"};
        machine.Unreadable = {L"D:\\Locked"};
        const std::optional<std::wstring> refusal = UserFolderRefusal(L"%APPDATA%", c.Folder, machine.Questions());
        EXPECT_EQ(refusal.has_value(), c.Refusal.has_value()) << c.Name << ": " << Narrow(refusal.value_or(L""));
        if (refusal && c.Refusal) {
            EXPECT_NE(refusal->find(*c.Refusal), std::wstring::npos) << c.Name << ": " << Narrow(*refusal);
        }
        EXPECT_EQ(!machine.Asked.empty(), c.Asked) << c.Name;
    }
}

}  // namespace
}  // namespace purgex
