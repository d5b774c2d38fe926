// The runtime of the shipped programs (the win32-thread one, for size, across
// the whole program, with its own terminate handler and failure helpers),
// through a console program built the same way: an exception is caught after
// unwinding, the library's own failure is caught as std::exception with the
// library's message, and an exception that nothing catches ends the program
// with its message on the standard error.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdexcept>
#include <string>

#include "PurgexDriver.h"
#include "common/UniqueHandle.h"

namespace purgex::test {
namespace {

struct TRun {
    DWORD ExitCode = 0;
    std::string Output;  // the standard output and error, together
};

TRun RunWithOutput(const std::wstring& arguments) {
    const std::wstring exe = PathFromEnvironment("PURGEX_FIXTURES_DIR") + L"\\PurgexProductRuntime.exe";
    const std::wstring outputPath = TempFolder() + L"PurgexProductRuntime " + arguments + L".txt";
    TRun run;
    {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        TUniqueFile output(CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
        EXPECT_TRUE(output);
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = startup.hStdError = output.Get();
        TStartOptions options;
        options.Arguments = arguments;
        options.Flags = CREATE_NO_WINDOW;
        options.InheritHandles = true;
        options.Startup = &startup;
        const int exitCode = RunToExit(exe, options, 60 * 1000);
        EXPECT_NE(exitCode, -1) << "cannot start or did not end " << GetLastError();
        run.ExitCode = static_cast<DWORD>(exitCode);
    }
    EXPECT_TRUE(ReadFileBytes(outputPath, run.Output));
    DeleteFileW(outputPath.c_str());
    return run;
}

TEST(ProductRuntime, CatchesAnExceptionThrownThroughFrames) {
    const TRun run = RunWithOutput(L"caught");
    EXPECT_EQ(run.ExitCode, 0u);
    EXPECT_EQ(run.Output, "");
}

// The message, word for word, that the library gives this test program itself.
TEST(ProductRuntime, TheLibrarysOwnFailureIsAnExceptionWithItsMessage) {
    std::string expected;
    try {
        const std::wstring text = L"abc";
        (void)text.at(7);  // the index the fixture asks for: its argument count, 2, plus 5
    } catch (const std::out_of_range& failure) {
        expected = failure.what();
    }
    ASSERT_NE(expected.find("basic_string::at"), std::string::npos) << expected;
    const TRun run = RunWithOutput(L"library");
    EXPECT_EQ(run.ExitCode, 0u);
    EXPECT_EQ(run.Output, expected);
}

// The C runtime's abort ends the program with exit code 3.
TEST(ProductRuntime, AnExceptionNothingCatchesEndsTheProgramWithItsMessage) {
    const TRun run = RunWithOutput(L"uncaught");
    EXPECT_EQ(run.ExitCode, 3u);
    EXPECT_NE(run.Output.find("terminate called after an exception that nothing caught: Purgex failure\r\n"),
              std::string::npos)
        << run.Output;
}

}  // namespace
}  // namespace purgex::test
