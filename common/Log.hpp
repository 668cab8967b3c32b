// Where run-time failures are reported: single "qorl: " lines, on standard error in the program.
#pragma once

#include <functional>
#include <string_view>

namespace qorl {

// Takes one whole line without its line feed. Long-lived parts get one at creation, so tests can read their lines.
using LogSink = std::function<void(std::string_view line)>;

// Writes the line and a line feed to standard error in one write, so lines of several parts never interleave.
void writeToStandardError(std::string_view line);

}  // namespace qorl
