// An action from the words of a command line: the config file's own texts, or one JSON action object.
#include "config/ActionWords.hpp"

#include "actions/ActionProblems.hpp"
#include "common/TextElision.hpp"
#include "common/Unicode.hpp"
#include "config/ConfigParser.hpp"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace qorl::ActionWords {
namespace {

using K = Action::Kind;

// Reads an action from command-line words and words the refusal when it cannot. parse checks the
// words, then sends a JSON object to parseObject and anything else through its kind name to
// fromKindAndPayload. Custom rectangles and JSON actions then pass through judged, so both forms
// obey the same limits. The usage text and the error sentences draw on the same payload lists, so
// they offer the same choices.
template <typename E>
std::string choices() {
    std::string text;
    for (E value : allCases<E>()) {
        if (!text.empty()) text += '|';
        text += toRaw(value);
    }
    return text;
}

// The payload words of a kind, or empty for a kind that takes none.
std::string payloadOf(K kind) {
    // An empty text also means "takes no words" to fromKindAndPayload, so a new kind with a
    // payload needs a case here as well as there.
    switch (kind) {
    case K::half: return choices<Action::Side>();
    case K::quarter: return choices<Action::Corner>();
    case K::third:
    case K::twoThirds: return choices<Action::ThirdPosition>();
    case K::fourth: return choices<Action::FourthPosition>();
    case K::threeFourths: return choices<Action::ThreeFourthsPosition>();
    case K::sixth: return choices<Action::SixthPosition>();
    case K::moveToEdge: return choices<Action::Edge>();
    case K::custom: return "X Y W H";
    default: return {};
    }
}

// E is deduced from the factory's parameter, so the function passed in decides which words are
// accepted and which choices the error lists.
template <typename E>
Expected<Action, std::string> withPayload(K kind, const std::string& word, Action (*make)(E)) {
    if (const auto value = fromRaw<E>(word)) return make(*value);
    return unexpected("'" + unicode::logQuote(word) + "' is not a place for " + std::string(kindName(kind)) + "; use one of " +
                      choices<E>() + ".");
}

std::optional<double> number(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole word has to be used up, so "0.5x" is refused. "inf" and "nan" do parse, hence the
    // isfinite test.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Gives the fewest digits that read back as the same double, so 0.25 prints as "0.25". That form
// takes at most 24 characters, which fits the buffer.
std::string shortest(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// Why a person's custom numbers cannot be meant: the first number that is no fraction of the screen.
std::string customProblem(const Action::CustomRect& r) {
    for (const double value : {r.x, r.y, r.w, r.h}) {
        if (ActionProblems::isFraction(value)) continue;
        // Numbers above 1 up to 100 are taken for percentages: 50 gets "did you mean 0.5?".
        // Others, such as 150 or -0.2, get the plain sentence below.
        if (value > 1 && value <= 100) {
            return "custom numbers are fractions from 0 to 1: did you mean " + shortest(value / 100) + "?";
        }
        return "custom numbers are fractions from 0 to 1, and " + shortest(value) + " is not one.";
    }
    // Reached when all four numbers are fractions, which leaves the size as the reason for the
    // refusal.
    return std::string("custom width and height are above 0, or the window would have no size.");
}

// The action as it came, or the sentence for its first fault.
Expected<Action, std::string> judged(Action action) {
    const std::vector<ActionProblems::Found> found = ActionProblems::of(action);
    if (found.empty()) return action;
    // Only the first finding is put into words. An empty cycle leaves the switch for the sentence
    // after it.
    switch (found.front().problem) {
    case ActionProblems::Problem::badCustom: return unexpected(customProblem(found.front().action->customRect()));
    case ActionProblems::Problem::emptyCycle: break;
    }
    return unexpected(std::string("A cycle needs at least one step, or it does nothing."));
}

// Expects words[0] to be the kind's name, which parse ensures by refusing an empty list.
Expected<Action, std::string> fromKindAndPayload(K kind, const std::vector<std::string>& words) {
    const std::string name(kindName(kind));
    const std::string payload = payloadOf(kind);
    // Four words for custom, none without a payload, otherwise one. "half" alone has 0 where 1 is
    // wanted and is answered with the list of sides. This test also keeps the words[1] to words[4]
    // below in range.
    const std::size_t wanted = kind == K::custom ? 4 : payload.empty() ? 0 : 1;
    if (words.size() - 1 != wanted) {
        if (wanted == 0) return unexpected("'" + name + "' takes no more words.");
        if (kind == K::custom) return unexpected(std::string("'custom' takes four numbers: X Y W H, fractions of the screen."));
        return unexpected("'" + name + "' takes one word: " + payload + ".");
    }
    switch (kind) {
    case K::half: return withPayload(kind, words[1], &Action::half);
    case K::quarter: return withPayload(kind, words[1], &Action::quarter);
    case K::third: return withPayload(kind, words[1], &Action::third);
    case K::twoThirds: return withPayload(kind, words[1], &Action::twoThirds);
    case K::fourth: return withPayload(kind, words[1], &Action::fourth);
    case K::threeFourths: return withPayload(kind, words[1], &Action::threeFourths);
    case K::sixth: return withPayload(kind, words[1], &Action::sixth);
    case K::moveToEdge: return withPayload(kind, words[1], &Action::moveToEdge);
    case K::custom: {
        double values[4];
        for (std::size_t i = 0; i < 4; ++i) {
            const auto value = number(words[i + 1]);
            if (!value) return unexpected("'" + unicode::logQuote(words[i + 1]) + "' is not a number; 'custom' takes X Y W H as numbers such as 0.25.");
            values[i] = *value;
        }
        return judged(Action::custom(values[0], values[1], values[2], values[3]));
    }
    // Only a bare "cycle" gets here: its payload is empty, so with further words the count test
    // has already refused it.
    case K::cycle: return unexpected(std::string("A cycle is given as one JSON object: {\"type\":\"cycle\",\"steps\":[…]}."));
    case K::fullscreen: return Action::fullscreen();
    case K::almostMaximize: return Action::almostMaximize();
    case K::maximizeHeight: return Action::maximizeHeight();
    case K::larger: return Action::larger();
    case K::smaller: return Action::smaller();
    case K::moveToCenter: return Action::moveToCenter();
    case K::nextScreen: return Action::nextScreen();
    case K::previousScreen: return Action::previousScreen();
    case K::restore: return Action::restore();
    }
    return unexpected("'" + name + "' is not an action.");
}

// Counts through the enumerators by number, so Kind must run from 0 to kindCount - 1 without gaps.
std::string kindList() {
    std::string text;
    for (std::size_t i = 0; i < Action::kindCount; ++i) {
        if (!text.empty()) text += ", ";
        text += kindName(static_cast<K>(i));
    }
    return text;
}

}  // namespace

std::string tooLong() {
    return "An argument is longer than the " + std::to_string(maxWordSize) + " bytes any action needs.";
}

Expected<Action, std::string> parseObject(std::string_view json) {
    // The size is tested first, so an oversized text is turned away before it is scanned or
    // parsed.
    if (json.size() > maxWordSize) return unexpected(tooLong());
    if (!unicode::isValidUtf8(json)) return unexpected(std::string("An argument is not valid UTF-8 text."));
    auto action = ConfigParser::parseAction(json);
    if (!action) return unexpected(action.error().description());
    return judged(std::move(action).value());
}

Expected<Action, std::string> parse(const std::vector<std::string>& words) {
    if (words.empty()) return unexpected(std::string("No action given; name one, such as 'half left'."));
    // All words are checked before the first is interpreted, so a bad later word is reported even
    // when the action name is wrong too.
    for (const std::string& word : words) {
        if (word.size() > maxWordSize) return unexpected(tooLong());
        if (!unicode::isValidUtf8(word)) return unexpected(std::string("An argument is not valid UTF-8 text."));
    }
    if (words.front().starts_with('{')) {
        // Unquoted JSON with spaces is split by the shell into several words.
        if (words.size() != 1) return unexpected(std::string("An action given as JSON is one argument: quote it."));
        return parseObject(words.front());
    }
    const std::string& first = words.front();
    // "maximize" is accepted as another word for fullscreen. Later sentences take the name from
    // the kind, not from what was typed.
    std::optional<K> kind = first == "maximize" ? std::optional<K>(K::fullscreen) : kindFromName(first);
    if (!kind) return unexpected("'" + unicode::logQuote(first) + "' is not an action; the actions are " + kindList() + ".");
    return fromKindAndPayload(*kind, words);
}

std::string summary() {
    std::string text;
    for (std::size_t i = 0; i < Action::kindCount; ++i) {
        const K kind = static_cast<K>(i);
        // A cycle cannot be given as plain words, so the JSON line at the end stands for it.
        if (kind == K::cycle) continue;
        text += "  ";
        text += kindName(kind);
        if (const std::string payload = payloadOf(kind); !payload.empty()) text += " " + payload;
        if (kind == K::custom) text += "  (fractions of the screen, 0 to 1)";
        text += '\n';
    }
    text += "  '{\"type\":\"cycle\",\"steps\":[…]}'  (any action as the config file writes it)\n";
    return text;
}

}  // namespace qorl::ActionWords
