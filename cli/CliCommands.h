// PurgexCli's commands: plan, check, remove and lint, each from the command line
// to its exit code.
#pragma once

#include <string>
#include <vector>

#include "ConsoleOutput.h"
#include "RunControl.h"

namespace purgex {

struct TCliStreams {
    TOutputStream& Out;
    TOutputStream& Err;
};

// Runs the command that `arguments` (UTF-8, the program's own name left out)
// give, stopping early when `control` asks. Gives the exit code.
int RunPurgexCli(const std::vector<std::string>& arguments, const TCliStreams& streams, TRunControl& control);

}  // namespace purgex
