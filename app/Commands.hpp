// Carries out a subcommand of `qorl`: through the running program on the session bus, or by itself.
#pragma once

#include "app/CommandLine.hpp"

#include <filesystem>
#include <ostream>

namespace qorl {

// Exit status of a command: success, a failed action or command, a usage error.
enum ExitStatus : int { exitSuccess = 0, exitFailure = 1, exitUsage = 2 };

// `home` holds the config file read when no qorl runs. Every failure is one line on `err`.
int runCommand(const CommandLine::Command& command, const std::filesystem::path& home, std::ostream& out,
               std::ostream& err);

// Brings up the running program's editor, raised and focused, handing it this process's launch token (Wayland's
// XDG_ACTIVATION_TOKEN, else X11's DESKTOP_STARTUP_ID) so that the desktop lets it take the focus; what `qorl edit`
// and a second start do. A failure is one line on `err`.
int showRunningEditor(std::ostream& err);

}  // namespace qorl
