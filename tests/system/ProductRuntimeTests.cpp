// The runtime of the shipped programs (the win32-thread one, for size, across
// the whole program, with its own terminate handler), through a console
// program built the same way: an exception is caught after unwinding, and one
// that nothing catches ends the program with its message on the standard error.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "PurgexDriver.h"
#include "UniqueHandle.h"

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
        std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
        PROCESS_INFORMATION started = {};
        if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                            nullptr, &startup, &started)) {
            ADD_FAILURE() << "cannot start " << GetLastError();
            return run;
        }
        TUniqueKernelHandle process(started.hProcess), thread(started.hThread);
        EXPECT_EQ(WaitForSingleObject(process.Get(), 60 * 1000), WAIT_OBJECT_0);
        GetExitCodeProcess(process.Get(), &run.ExitCode);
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
