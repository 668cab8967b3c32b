// The command line of `qorl`: which subcommand, with what, or why the words make no command.
#pragma once

#include "actions/ConfigModels.hpp"
#include "common/Expected.hpp"

#include <string>
#include <vector>

namespace qorl::CommandLine {

enum class Verb { tray, run, key, layout, saveLayout, windows, list, exportLabwc, reload, edit, help, version };

struct Command {
    Verb verb = Verb::tray;
    Action action = Action::fullscreen();  // run
    std::string keys;                      // key
    std::string layout{};                  // layout, saveLayout: its name
    std::string layoutKeys{};              // saveLayout: the keys, or none
    bool replace = false;                  // saveLayout: a layout of that name is replaced
};

// The arguments after the program's name. A usage error is one sentence.
Expected<Command, std::string> parse(const std::vector<std::string>& arguments);

// What `qorl --help` prints.
std::string usage();

}  // namespace qorl::CommandLine
