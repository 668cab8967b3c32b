// qorl-place: carries out one window action on the focused window of $DISPLAY, for trying by hand.
#include "actions/ActionDispatcher.hpp"
#include "platform/PollRunLoop.hpp"
#include "platform/x11/X11Connection.hpp"
#include "platform/x11/X11WindowSystem.hpp"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using qorl::Action;

// The enum E is deduced from the factory pointer, so the case that passes &Action::half also
// settles which words fromRaw accepts. A missing word and a word the enum does not know both give
// nothing, and the factory is then never called.
template <typename E>
std::optional<Action> withPayload(std::optional<std::string_view> word, Action (*make)(E)) {
    if (!word) return std::nullopt;
    const std::optional<E> value = qorl::fromRaw<E>(*word);
    if (!value) return std::nullopt;
    return make(*value);
}

// The whole word must be a number: for "0.5x" from_chars stops at the x, end falls short of the
// word's end, and the result is nothing. An empty word fails through the error code. The decimal
// point is a dot whatever the locale.
std::optional<double> number(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// One action from its config-file words: a kind, then its payload ("half left", "custom 0 0 0.5 1").
// A cycle's steps are single words, kind and payload joined by a colon ("quarter:topLeft").
std::optional<Action> parseAction(const std::vector<std::string_view>& words) {
    // This check must come first, since the kind is read from words[0]. The views are not copies:
    // they point into argv, or into a step's word inside it, and both outlive the parse.
    if (words.empty()) return std::nullopt;
    const std::optional<Action::Kind> kind = qorl::kindFromName(words[0]);
    if (!kind) return std::nullopt;
    const std::optional<std::string_view> payload =
        words.size() > 1 ? std::optional<std::string_view>(words[1]) : std::nullopt;
    // Payload words this kind must have. A cycle takes however many follow it, so its count always
    // agrees with the check below; its steps are checked one at a time when each is parsed.
    const std::size_t payloadWords = *kind == Action::Kind::custom   ? 4
                                     : *kind == Action::Kind::cycle  ? words.size() - 1
                                     : qorl::isPlacement(*kind) && *kind != Action::Kind::fullscreen &&
                                               *kind != Action::Kind::almostMaximize
                                         ? 1
                                     : *kind == Action::Kind::moveToEdge ? 1
                                                                         : 0;
    // Exact match, so surplus words are refused as well as missing ones: "half left" has 2 words
    // for 1 + 1 and passes, "fullscreen left" has 2 for 0 + 1 and fails. The custom case relies on
    // this to index words[1] to words[4].
    if (words.size() != payloadWords + 1) return std::nullopt;
    switch (*kind) {
    case Action::Kind::half: return withPayload(payload, &Action::half);
    case Action::Kind::quarter: return withPayload(payload, &Action::quarter);
    case Action::Kind::third: return withPayload(payload, &Action::third);
    case Action::Kind::twoThirds: return withPayload(payload, &Action::twoThirds);
    case Action::Kind::fourth: return withPayload(payload, &Action::fourth);
    case Action::Kind::threeFourths: return withPayload(payload, &Action::threeFourths);
    case Action::Kind::sixth: return withPayload(payload, &Action::sixth);
    case Action::Kind::moveToEdge: return withPayload(payload, &Action::moveToEdge);
    case Action::Kind::custom: {
        std::optional<double> v[4];
        for (int i = 0; i < 4; ++i) {
            // Assigns and tests in one step. One bad number refuses the action, so all four values
            // are set when they are dereferenced below.
            if (!(v[i] = number(words[static_cast<std::size_t>(i) + 1]))) return std::nullopt;
        }
        return Action::custom(*v[0], *v[1], *v[2], *v[3]);
    }
    case Action::Kind::cycle: {
        std::vector<Action> steps;
        for (std::size_t i = 1; i < words.size(); ++i) {
            std::vector<std::string_view> stepWords;
            std::string_view rest = words[i];
            // Each colon cuts off the word before it, and what is left after the last colon is
            // added below. "quarter:topLeft" gives "quarter" and "topLeft"; "custom:0:0:0.5:1"
            // gives the five words the custom case expects.
            for (std::size_t colon; (colon = rest.find(':')) != std::string_view::npos; rest.remove_prefix(colon + 1)) {
                stepWords.push_back(rest.substr(0, colon));
            }
            stepWords.push_back(rest);
            // Each step goes back through this same function, so it meets the same payload rules
            // as an action typed alone. One bad step refuses the whole cycle.
            const std::optional<Action> step = parseAction(stepWords);
            if (!step) return std::nullopt;
            steps.push_back(*step);
        }
        return Action::cycle(std::move(steps));
    }
    case Action::Kind::fullscreen: return Action::fullscreen();
    case Action::Kind::almostMaximize: return Action::almostMaximize();
    case Action::Kind::maximizeHeight: return Action::maximizeHeight();
    case Action::Kind::larger: return Action::larger();
    case Action::Kind::smaller: return Action::smaller();
    case Action::Kind::moveToCenter: return Action::moveToCenter();
    case Action::Kind::nextScreen: return Action::nextScreen();
    case Action::Kind::previousScreen: return Action::previousScreen();
    case Action::Kind::restore: return Action::restore();
    }
    // The switch has no default, which lets a compiler warn when a new kind is added without a
    // case. Only a value outside the cases gets here.
    return std::nullopt;
}

void printFrame(const char* label, const std::optional<qorl::Frame>& f) {
    if (f) {
        std::fprintf(stderr, "%s %g,%g %gx%g\n", label, f->x, f->y, f->width, f->height);
    } else {
        std::fprintf(stderr, "%s none\n", label);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> words(argv + 1, argv + argc);
    // The flag counts only as the first word, and is removed because parseAction expects the kind
    // there.
    const bool verbose = !words.empty() && words.front() == "-v";
    if (verbose) words.erase(words.begin());
    const std::optional<Action> action = parseAction(words);
    // Parsing comes before the display is opened, so a mistyped action gets the usage text and
    // status 2 even where no X server runs. A missing display gives status 1.
    if (!action) {
        std::fprintf(stderr,
                     "usage: qorl-place [-v] ACTION [PAYLOAD...]\n"
                     "  for example: half left | quarter topRight | custom 0 0 0.5 1 | nextScreen |\n"
                     "               cycle quarter:topLeft quarter:topRight\n"
                     "  -v prints the window's frame before and after, and the X round trips.\n");
        return 2;
    }
    auto connection = qorl::x11::X11Connection::open();
    if (!connection) {
        std::fprintf(stderr, "qorl-place needs an X11 display; none answered at DISPLAY.\n");
        return 1;
    }
    // Each object from here on uses ones declared before it. Locals are destroyed in reverse, so
    // the dispatcher and the window system go before the watch, the loop and the connection they
    // depend on; keep this order.
    qorl::PollRunLoop loop;
    auto watch = connection->watch(loop);
    qorl::x11::X11WindowSystem windows(*connection, loop);
    qorl::ActionDispatcher dispatcher(windows);
    // The window is remembered before the action runs, so both frames printed are of the same
    // window even if the focus moves meanwhile.
    std::optional<qorl::WindowRef> window;
    if (verbose) {
        window = windows.focusedWindow();
        printFrame("before:", window ? windows.frame(*window) : std::nullopt);
    }
    // Read after the "before" lookup and subtracted before the "after" one, so the printed count
    // leaves out the round trips made for the verbose frames.
    const auto trips = connection->roundTrips();
    dispatcher.handle({"", *action});
    // The manager's answer comes through the loop; it is bounded, so this ends.
    loop.runUntil([&] { return !windows.moveUnanswered(); }, std::chrono::seconds(2));
    if (verbose) {
        std::fprintf(stderr, "round trips: %llu\n", static_cast<unsigned long long>(connection->roundTrips() - trips));
        printFrame("after:", window ? windows.frame(*window) : std::nullopt);
    }
    return 0;
}
