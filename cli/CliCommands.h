// PurgexCli's commands: plan, check, remove, lint, restore and backups, each from the command line
// to its exit code.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/ConsoleOutput.h"
#include "core/RunControl.h"

namespace purgex {

struct TCliStreams {
    TOutputStream& Out;
    TOutputStream& Err;
};

// Runs the command that `arguments` (UTF-8, the program's own name left out)
// give, stopping early when `control` asks. Gives the exit code.
int RunPurgexCli(const std::vector<std::string>& arguments, const TCliStreams& streams, TRunControl& control);

// What a run without --all-users says first when the account it runs as
// (`accountSid`, empty when it cannot be read) is no ordinary user, as SYSTEM
// is: its HKEY_CURRENT_USER and user folders hold no real user's traces.
// Nothing for an ordinary user, and nothing with --all-users.
std::optional<std::wstring> CurrentUserWarning(std::wstring_view accountSid, bool allUsers);

}  // namespace purgex
