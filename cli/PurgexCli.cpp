// PurgexCli: the removal of Purgex without a window, for the tools that run it
// on many machines at once.
#include <windows.h>

#include "cli/CliCommands.h"

namespace {

purgex::TRunControl RunControl;
// Set once the command has written its report, so that a closing console waits
// for it. It lives as long as the process: the handler may still wait on it
// while the program ends.
HANDLE CommandDone = nullptr;
constexpr DWORD kCloseWaitMs = 4000;

BOOL WINAPI ConsoleControl(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        RunControl.RequestStop();
        return TRUE;
    case CTRL_CLOSE_EVENT:
        // The system ends the program once this returns: the run is asked to
        // stop, and given a moment to say how far it came.
        RunControl.RequestStop();
        if (CommandDone) WaitForSingleObject(CommandDone, kCloseWaitMs);
        return TRUE;
    default: return FALSE;
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    using namespace purgex;
    // Nothing may wait for a click: no box for a missing disk or a failed load.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    CommandDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(ConsoleControl, TRUE);
    // No COM here: in a console program its apartment makes a hidden window, and
    // with it the window system (under Wine a whole desktop process) for a run
    // that shows nothing. A step that needs COM initialises it itself.

    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(Utf8Text(argv[i]));
    TOutputStream out(GetStdHandle(STD_OUTPUT_HANDLE));
    TOutputStream err(GetStdHandle(STD_ERROR_HANDLE));
    int exitCode = 1;
    try {
        exitCode = RunPurgexCli(arguments, {out, err}, RunControl);
    } catch (const std::exception& error) {
        err.WriteLine(EscapeForTextOutput(L"PurgexCli: unexpected failure: " + WideText(error.what())));
        exitCode = 1;
    }
    if (CommandDone) SetEvent(CommandDone);
    return exitCode;
}
