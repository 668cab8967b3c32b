// The vocabulary of the program: actions, shortcut bindings and the configuration, as plain values.
#include "actions/ConfigModels.hpp"

#include "common/Unicode.hpp"

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <utility>

namespace qorl {
namespace {

constexpr std::array<std::string_view, Action::kindCount> kindNames = {
    "fullscreen", "almostMaximize", "half", "quarter", "third", "twoThirds", "fourth",
    "threeFourths", "sixth", "custom", "cycle", "maximizeHeight", "larger", "smaller",
    "moveToCenter", "moveToEdge", "nextScreen", "previousScreen", "restore",
};

constexpr std::array<std::string_view, 5> sideNames = {"left", "right", "top", "bottom", "center"};
constexpr std::array<std::string_view, 4> cornerNames = {"topLeft", "topRight", "bottomLeft", "bottomRight"};
constexpr std::array<std::string_view, 3> thirdNames = {"first", "center", "last"};
constexpr std::array<std::string_view, 4> fourthNames = {"first", "second", "third", "last"};
constexpr std::array<std::string_view, 2> threeFourthsNames = {"first", "last"};
constexpr std::array<std::string_view, 6> sixthNames = {"topLeft", "topCenter", "topRight",
                                                         "bottomLeft", "bottomCenter", "bottomRight"};
constexpr std::array<std::string_view, 4> edgeNames = {"left", "right", "top", "bottom"};

template <typename E>
constexpr const auto& namesOf() {
    if constexpr (std::is_same_v<E, Action::Side>) return sideNames;
    else if constexpr (std::is_same_v<E, Action::Corner>) return cornerNames;
    else if constexpr (std::is_same_v<E, Action::ThirdPosition>) return thirdNames;
    else if constexpr (std::is_same_v<E, Action::FourthPosition>) return fourthNames;
    else if constexpr (std::is_same_v<E, Action::ThreeFourthsPosition>) return threeFourthsNames;
    else if constexpr (std::is_same_v<E, Action::SixthPosition>) return sixthNames;
    else return edgeNames;
}

template <typename E>
std::string_view rawOf(E value) noexcept {
    const auto& names = namesOf<E>();
    const auto i = static_cast<std::size_t>(value);
    return i < names.size() ? names[i] : std::string_view{};
}

// The payload reader that holds a case's enumeration text, or nothing for cases without one.
std::optional<std::string_view> payloadRaw(const Action& a) noexcept {
    switch (a.kind()) {
    case Action::Kind::half: return rawOf(a.side());
    case Action::Kind::quarter: return rawOf(a.corner());
    case Action::Kind::third:
    case Action::Kind::twoThirds: return rawOf(a.thirdPosition());
    case Action::Kind::fourth: return rawOf(a.fourthPosition());
    case Action::Kind::threeFourths: return rawOf(a.threeFourthsPosition());
    case Action::Kind::sixth: return rawOf(a.sixthPosition());
    case Action::Kind::moveToEdge: return rawOf(a.edge());
    default: return std::nullopt;
    }
}

void combine(std::size_t& seed, std::size_t value) noexcept {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

std::size_t hashDouble(double d) noexcept {
    // -0.0 equals 0.0, so both must hash alike.
    return std::hash<double>{}(d == 0.0 ? 0.0 : d);
}

}  // namespace

Action Action::custom(double x, double y, double w, double h) {
    Action a(Kind::custom);
    a.rect_ = CustomRect{x, y, w, h};
    return a;
}

Action Action::cycle(std::vector<Action> steps) {
    Action a(Kind::cycle);
    a.steps_ = std::move(steps);
    return a;
}

bool operator==(const Action& a, const Action& b) {
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
    case Action::Kind::custom:
        // Plain floating-point comparison: 0.0 == -0.0, and NaN equals nothing.
        return a.rect_.x == b.rect_.x && a.rect_.y == b.rect_.y && a.rect_.w == b.rect_.w && a.rect_.h == b.rect_.h;
    case Action::Kind::cycle:
        return a.steps_ == b.steps_;
    default:
        return a.position_ == b.position_;
    }
}

bool operator==(const ShortcutBinding& a, const ShortcutBinding& b) {
    return a.action == b.action && unicode::canonicallyEqual(a.keys, b.keys);
}

bool isPlacement(Action::Kind kind) noexcept {
    switch (kind) {
    case Action::Kind::fullscreen:
    case Action::Kind::almostMaximize:
    case Action::Kind::half:
    case Action::Kind::quarter:
    case Action::Kind::third:
    case Action::Kind::twoThirds:
    case Action::Kind::fourth:
    case Action::Kind::threeFourths:
    case Action::Kind::sixth:
    case Action::Kind::custom:
        return true;
    case Action::Kind::cycle:
    case Action::Kind::maximizeHeight:
    case Action::Kind::larger:
    case Action::Kind::smaller:
    case Action::Kind::moveToCenter:
    case Action::Kind::moveToEdge:
    case Action::Kind::nextScreen:
    case Action::Kind::previousScreen:
    case Action::Kind::restore:
        return false;
    }
    return false;
}

bool isPlacement(const Action& action) noexcept { return isPlacement(action.kind()); }

std::string_view kindName(Action::Kind kind) noexcept {
    const auto i = static_cast<std::size_t>(kind);
    return i < kindNames.size() ? kindNames[i] : std::string_view{};
}

std::optional<Action::Kind> kindFromName(std::string_view name) noexcept {
    for (std::size_t i = 0; i < kindNames.size(); ++i) {
        if (kindNames[i] == name) return static_cast<Action::Kind>(i);
    }
    return std::nullopt;
}

std::string_view toRaw(Action::Side v) noexcept { return rawOf(v); }
std::string_view toRaw(Action::Corner v) noexcept { return rawOf(v); }
std::string_view toRaw(Action::ThirdPosition v) noexcept { return rawOf(v); }
std::string_view toRaw(Action::FourthPosition v) noexcept { return rawOf(v); }
std::string_view toRaw(Action::ThreeFourthsPosition v) noexcept { return rawOf(v); }
std::string_view toRaw(Action::SixthPosition v) noexcept { return rawOf(v); }
std::string_view toRaw(Action::Edge v) noexcept { return rawOf(v); }

template <typename E>
std::optional<E> fromRaw(std::string_view text) noexcept {
    const auto& names = namesOf<E>();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == text) return static_cast<E>(i);
    }
    return std::nullopt;
}

template <typename E>
const std::vector<E>& allCases() {
    static const std::vector<E> cases = [] {
        std::vector<E> all;
        for (std::size_t i = 0; i < namesOf<E>().size(); ++i) all.push_back(static_cast<E>(i));
        return all;
    }();
    return cases;
}

#define QORL_PAYLOAD_TYPE(E)                                          \
    template std::optional<E> fromRaw<E>(std::string_view) noexcept; \
    template const std::vector<E>& allCases<E>();
QORL_PAYLOAD_TYPE(Action::Side)
QORL_PAYLOAD_TYPE(Action::Corner)
QORL_PAYLOAD_TYPE(Action::ThirdPosition)
QORL_PAYLOAD_TYPE(Action::FourthPosition)
QORL_PAYLOAD_TYPE(Action::ThreeFourthsPosition)
QORL_PAYLOAD_TYPE(Action::SixthPosition)
QORL_PAYLOAD_TYPE(Action::Edge)
#undef QORL_PAYLOAD_TYPE

std::size_t hashValue(const Action& action) {
    std::size_t seed = static_cast<std::size_t>(action.kind());
    if (auto raw = payloadRaw(action)) {
        combine(seed, std::hash<std::string_view>{}(*raw));
    } else if (action.kind() == Action::Kind::custom) {
        const auto& r = action.customRect();
        for (double d : {r.x, r.y, r.w, r.h}) combine(seed, hashDouble(d));
    } else if (action.kind() == Action::Kind::cycle) {
        combine(seed, action.steps().size());
        for (const Action& step : action.steps()) combine(seed, hashValue(step));
    }
    return seed;
}

std::size_t hashValue(const ShortcutBinding& binding) {
    std::size_t seed = unicode::canonicalHash(binding.keys);
    combine(seed, hashValue(binding.action));
    return seed;
}

bool isValidGaps(double gaps) noexcept { return gaps >= 0 && gaps <= kLargestGaps && std::floor(gaps) == gaps; }

PlacementSettings placementSettings(const QorlConfig& config) noexcept { return {config.gaps, config.acrossDisplays}; }

std::size_t hashValue(const QorlConfig& config) {
    std::size_t seed = config.shortcuts.size();
    combine(seed, hashDouble(config.gaps));
    combine(seed, config.acrossDisplays ? 1 : 0);
    for (const ShortcutBinding& b : config.shortcuts) combine(seed, hashValue(b));
    const auto combinePlace = [&seed](const AppPlace& p) {
        combine(seed, std::hash<std::string>{}(p.app));
        combine(seed, hashValue(p.action));
        combine(seed, static_cast<std::size_t>(p.display.value_or(0)));
        combine(seed, p.launch ? 1 : 0);
    };
    for (const AppPlace& p : config.apps) combinePlace(p);
    for (const Layout& l : config.layouts) {
        combine(seed, std::hash<std::string>{}(l.name));
        combine(seed, unicode::canonicalHash(l.keys));
        for (const AppPlace& p : l.places) combinePlace(p);
    }
    return seed;
}

}  // namespace qorl
