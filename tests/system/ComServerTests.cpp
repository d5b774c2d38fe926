// Registering and unregistering a real COM server through regsvr32, and the
// files that must lead to no tool at all. The library is only ever read here:
// its own code runs in the tool's process.
#include <gtest/gtest.h>

#include <optional>

#include "common/CommandRunner.h"
#include "TestProcesses.h"

namespace purgex::test {
namespace {

// The subkey is read and deleted under HKEY_CLASSES_ROOT, while the helper key below, which ends
// in the same class id, belongs under HKEY_LOCAL_MACHINE.
const std::wstring kClassKey = L"CLSID\\{774A35E7-384B-4B70-A612-78B85018A812}";
const std::wstring kBrowserHelperKey =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\"
    L"{774A35E7-384B-4B70-A612-78B85018A812}";

// A key's default value in the 32-bit view, the one the 32-bit tool writes;
// nothing when the key is absent.
std::optional<std::wstring> DefaultValue(HKEY root, const std::wstring& key) {
    TUniqueKey handle;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, handle.Put()) != ERROR_SUCCESS)
        return std::nullopt;
    wchar_t value[MAX_PATH] = {};
    // One character is held back from the zeroed buffer (518 of 520 bytes), so the text stays
    // terminated even when the stored value has no terminator. A key without a default value
    // leaves the buffer empty, which gives an empty string and not nullopt; KeyExists relies on
    // that difference.
    DWORD size = sizeof value - sizeof(wchar_t);
    RegQueryValueExW(handle.Get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
    return std::wstring(value);
}

bool KeyExists(HKEY root, const std::wstring& key) { return DefaultValue(root, key).has_value(); }

// Cuts a log line at its tabs and keeps empty fields: two tabs give three fields, and an empty
// line gives one empty field.
std::vector<std::wstring> Split(const std::wstring& line) {
    std::vector<std::wstring> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find(L'\t', start)) != std::wstring::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

// Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text comes
// back.
std::wstring BaseName(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }

class ComServer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Started.Ready());
        Folder = ScratchFolder(L"purgex com server");
        Log = Folder + L"events.txt";
        // Set before a tool starts, because a child process gets its copy of the environment when
        // it is created.
        SetEnvironmentVariableW(L"PURGEX_COM_LOG", Log.c_str());
        RegDeleteTreeW(HKEY_CLASSES_ROOT, kClassKey.c_str());
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kBrowserHelperKey.c_str());
    }
    void TearDown() override { SetEnvironmentVariableW(L"PURGEX_COM_LOG", nullptr); }

    // `Folder` already ends in a backslash. The copy's own result is not checked here, so a failed
    // copy shows up only in the calling test's expectations.
    std::wstring Copy(const std::wstring& fixture, const std::wstring& name) {
        const std::wstring path = Folder + name;
        CopyFileW(FixturePath(fixture).c_str(), path.c_str(), FALSE);
        return path;
    }

    // One job serves all tests of this fixture, and its count keeps growing from test to test;
    // compare totals taken before and after, not absolute numbers.
    static TStartedProcesses Started;
    std::wstring Folder, Log;
};
TStartedProcesses ComServer::Started;

TEST_F(ComServer, RegistersAndUnregistersThroughTheToolOnly) {
    // The space in the file name makes the quoting of the path matter.
    const std::wstring dll = Copy(L"searcheye se.dll", L"searcheye se.dll");

    RegisterServerDll(dll, true);
    EXPECT_EQ(DefaultValue(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32"), dll);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kBrowserHelperKey));

    RegisterServerDll(dll, false);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kBrowserHelperKey));

    // Every load and call happened in regsvr32, silent, with the quoted path.
    std::vector<std::wstring> events;
    for (const std::wstring& line : ReadUtf8Lines(Log)) {
        std::vector<std::wstring> fields = Split(line);
        // Must be fatal: the lines below index fields 1 and 2, which a shorter line would not
        // have.
        ASSERT_EQ(fields.size(), 3u) << line;
        EXPECT_EQ(BaseName(fields[1]), L"regsvr32.exe") << line;
        events.push_back(fields[0]);
        if (fields[0] == L"register") {
            // Only part of the command line is compared, as the program's own name comes before
            // it.
            EXPECT_NE(fields[2].find(L" /s \"" + dll + L"\""), std::wstring::npos) << line;
        } else if (fields[0] == L"unregister") {
            EXPECT_NE(fields[2].find(L" /s /u \"" + dll + L"\""), std::wstring::npos) << line;
        }
    }
    // Also catches a missing log, which reads as no lines and would leave the loop above with
    // nothing to check. Each tool run loads the library once, hence two loads.
    EXPECT_EQ(events, (std::vector<std::wstring>{L"load", L"register", L"load", L"unregister"}));
    EXPECT_EQ(GetModuleHandleW(dll.c_str()), nullptr);
}

TEST_F(ComServer, NoToolRunsForWhatIsNotAComServer) {
    const std::wstring noExport = Copy(L"PurgexNoExport.dll", L"no export.dll");
    const std::wstring program = Copy(L"PurgexSleeper.exe", L"program.dll");
    const std::wstring text = Folder + L"text.dll";
    // Starts like a program file but is only 21 bytes long, less than the 64 bytes of a DOS
    // header, so looking at the first two letters is not enough to turn it down.
    ASSERT_TRUE(WriteTextFile(text, "MZ but nothing more\r\n"));
    const std::wstring empty = Folder + L"empty.dll";
    ASSERT_TRUE(WriteTextFile(empty, ""));

    const DWORD before = Started.Total();
    for (const std::wstring& path : {noExport, program, text, empty, Folder + L"missing.dll", Folder}) {
        RegisterServerDll(path, false);
        RegisterServerDll(path, true);
    }
    // The job's total includes processes that have already ended, so even a tool that came and
    // went at once would show.
    EXPECT_EQ(Started.Total(), before);
    EXPECT_EQ(ReadUtf8Lines(Log), std::vector<std::wstring>{});  // nothing loaded the library
    // #32770 is the window class of standard dialogs, message boxes included.
    EXPECT_TRUE(TopLevelWindows(GetCurrentProcessId(), L"#32770").empty());
}

}  // namespace
}  // namespace purgex::test
