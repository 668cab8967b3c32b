// Shortening text for display by whole user-perceived characters: a bounded prefix, or the middle left out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qorl::unicode {

inline constexpr std::string_view ellipsis = "\u2026";

// The text itself when it has at most maxCharacters user-perceived characters (extended grapheme
// clusters); otherwise its first maxCharacters followed by "…". The cost depends on maxCharacters,
// not on the length of the text.
std::string boundedPrefix(std::string_view text, std::size_t maxCharacters);

// The text itself when it has at most maxCharacters characters; otherwise its beginning and its end
// around "…", maxCharacters characters in all with the "…".
std::string elideMiddle(std::string_view text, std::size_t maxCharacters);

// The text with its control characters (C0, DEL, C1) written as escapes such as \n and \x1b, so that
// printed to a terminal it can neither send an escape sequence nor begin a line of its own.
std::string showControls(std::string_view text);

// How a log line or an error sentence quotes text from a file, the command line or a bus call: at most
// 80 characters, then "…", with its control characters shown.
std::string logQuote(std::string_view text);

}  // namespace qorl::unicode
