// An action from the words of a command line: the config file's own texts, or one JSON action object.
#pragma once

#include "actions/ConfigModels.hpp"
#include "common/Expected.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace qorl::ActionWords {

// The longest text accepted in one word, JSON included: far above any action, far below any harm.
inline constexpr std::size_t maxWordSize = 64 * 1024;

// "half left", "custom 0 0 0.5 1", "nextScreen", or one word holding an action object as the config
// file writes it. Fails with one sentence that says what is wrong and what would be right. People type
// these, so custom numbers are fractions from 0 to 1 and a cycle has steps, as in the editor.
Expected<Action, std::string> parse(const std::vector<std::string>& words);

// One action object as the config file writes it, at most maxWordSize bytes of UTF-8, judged as parse judges.
Expected<Action, std::string> parseObject(std::string_view json);

// The sentence for a text longer than maxWordSize.
std::string tooLong();

// Every action as words, one per line ("half left|right|top|bottom|center"), for usage texts.
std::string summary();

}  // namespace qorl::ActionWords
