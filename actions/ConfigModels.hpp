// The vocabulary of the program: actions, shortcut bindings and the configuration, as plain values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorl {

class Action {
public:
    // Declaration order is part of the contract: the catalog and the file follow it.
    enum class Kind : std::uint8_t {
        fullscreen,
        almostMaximize,
        half,
        quarter,
        third,
        twoThirds,
        fourth,
        threeFourths,
        sixth,
        custom,
        cycle,
        maximizeHeight,
        larger,
        smaller,
        moveToCenter,
        moveToEdge,
        nextScreen,
        previousScreen,
        restore,
    };
    static constexpr std::size_t kindCount = 19;

    enum class Side : std::uint8_t { left, right, top, bottom, center };
    enum class Corner : std::uint8_t { topLeft, topRight, bottomLeft, bottomRight };
    enum class ThirdPosition : std::uint8_t { first, center, last };
    enum class FourthPosition : std::uint8_t { first, second, third, last };
    enum class ThreeFourthsPosition : std::uint8_t { first, last };
    enum class SixthPosition : std::uint8_t { topLeft, topCenter, topRight, bottomLeft, bottomCenter, bottomRight };
    enum class Edge : std::uint8_t { left, right, top, bottom };

    // Fractions of the screen's visible area; x and y locate the bottom-left corner.
    struct CustomRect {
        double x = 0;
        double y = 0;
        double w = 0;
        double h = 0;
    };

    static Action fullscreen() { return Action(Kind::fullscreen); }
    static Action almostMaximize() { return Action(Kind::almostMaximize); }
    static Action half(Side side) { return Action(Kind::half, static_cast<std::uint8_t>(side)); }
    static Action quarter(Corner corner) { return Action(Kind::quarter, static_cast<std::uint8_t>(corner)); }
    static Action third(ThirdPosition p) { return Action(Kind::third, static_cast<std::uint8_t>(p)); }
    static Action twoThirds(ThirdPosition p) { return Action(Kind::twoThirds, static_cast<std::uint8_t>(p)); }
    static Action fourth(FourthPosition p) { return Action(Kind::fourth, static_cast<std::uint8_t>(p)); }
    static Action threeFourths(ThreeFourthsPosition p) { return Action(Kind::threeFourths, static_cast<std::uint8_t>(p)); }
    static Action sixth(SixthPosition p) { return Action(Kind::sixth, static_cast<std::uint8_t>(p)); }
    static Action custom(double x, double y, double w, double h);
    static Action cycle(std::vector<Action> steps);
    static Action maximizeHeight() { return Action(Kind::maximizeHeight); }
    static Action larger() { return Action(Kind::larger); }
    static Action smaller() { return Action(Kind::smaller); }
    static Action moveToCenter() { return Action(Kind::moveToCenter); }
    static Action moveToEdge(Edge edge) { return Action(Kind::moveToEdge, static_cast<std::uint8_t>(edge)); }
    static Action nextScreen() { return Action(Kind::nextScreen); }
    static Action previousScreen() { return Action(Kind::previousScreen); }
    static Action restore() { return Action(Kind::restore); }

    Kind kind() const noexcept { return kind_; }

    // Payload readers; each is meaningful only for the case(s) named beside it.
    Side side() const noexcept { return static_cast<Side>(position_); }                       // half
    Corner corner() const noexcept { return static_cast<Corner>(position_); }                 // quarter
    ThirdPosition thirdPosition() const noexcept { return static_cast<ThirdPosition>(position_); }  // third, twoThirds
    FourthPosition fourthPosition() const noexcept { return static_cast<FourthPosition>(position_); }  // fourth
    ThreeFourthsPosition threeFourthsPosition() const noexcept {                              // threeFourths
        return static_cast<ThreeFourthsPosition>(position_);
    }
    SixthPosition sixthPosition() const noexcept { return static_cast<SixthPosition>(position_); }  // sixth
    Edge edge() const noexcept { return static_cast<Edge>(position_); }                       // moveToEdge
    const CustomRect& customRect() const noexcept { return rect_; }                           // custom
    const std::vector<Action>& steps() const noexcept { return steps_; }                      // cycle

    friend bool operator==(const Action& a, const Action& b);

private:
    explicit Action(Kind kind, std::uint8_t position = 0) : kind_(kind), position_(position) {}

    Kind kind_;
    std::uint8_t position_ = 0;
    CustomRect rect_{};
    std::vector<Action> steps_;
};

// The ten actions that place a window from the screen alone.
bool isPlacement(const Action& action) noexcept;
bool isPlacement(Action::Kind kind) noexcept;

// The case's own name, which is also its word in the config file.
std::string_view kindName(Action::Kind kind) noexcept;
std::optional<Action::Kind> kindFromName(std::string_view name) noexcept;

// Raw texts of the payload enumerations. fromRaw matches exactly: case-sensitive, no trimming.
std::string_view toRaw(Action::Side v) noexcept;
std::string_view toRaw(Action::Corner v) noexcept;
std::string_view toRaw(Action::ThirdPosition v) noexcept;
std::string_view toRaw(Action::FourthPosition v) noexcept;
std::string_view toRaw(Action::ThreeFourthsPosition v) noexcept;
std::string_view toRaw(Action::SixthPosition v) noexcept;
std::string_view toRaw(Action::Edge v) noexcept;

template <typename E>
std::optional<E> fromRaw(std::string_view text) noexcept;

// Every case of a payload enumeration, in declaration order.
template <typename E>
const std::vector<E>& allCases();

struct ShortcutBinding {
    std::string keys;  // exactly as written; parsed where it is used
    Action action;

    // keys compare by Unicode canonical equivalence.
    friend bool operator==(const ShortcutBinding& a, const ShortcutBinding& b);
};

// Where the windows of one app go: an app rule of "apps", or one place of a layout.
struct AppPlace {
    std::string app;  // the app id as written; compared through AppIds::normalized
    Action action;    // any action a shortcut takes
    // The display, counted from 1 left to right as next display steps through them; nothing: the one the
    // window is on.
    std::optional<int> display{};
    bool launch = false;  // layouts only: start the app when no window of it is open

    friend bool operator==(const AppPlace&, const AppPlace&) = default;
};

// Several apps placed at once by one key.
struct Layout {
    std::string name;
    std::string keys;  // exactly as written, like a shortcut's
    std::vector<AppPlace> places{};

    friend bool operator==(const Layout&, const Layout&) = default;
};

struct QorlConfig {
    std::vector<ShortcutBinding> shortcuts;
    // Pixels between placed windows, and between them and the visible frame's edges; 0 places them edge to edge.
    double gaps = 0;
    // A half or quarter pressed where the window already is carries it on to the neighbouring display.
    bool acrossDisplays = false;
    // Each app's window is placed when it first appears.
    std::vector<AppPlace> apps{};
    std::vector<Layout> layouts{};

    friend bool operator==(const QorlConfig&, const QorlConfig&) = default;
};

// What the configuration says of how windows are placed, handed to each dispatch at the press.
struct PlacementSettings {
    double gaps = 0;
    bool acrossDisplays = false;
};
PlacementSettings placementSettings(const QorlConfig& config) noexcept;

// The largest gaps the config file takes; a screen's own limit is the geometry's.
inline constexpr double kLargestGaps = 1000;
// Whole pixels from 0 to kLargestGaps: a fraction of a pixel would make the gaps on screen differ by one.
bool isValidGaps(double gaps) noexcept;

std::size_t hashValue(const Action& action);
std::size_t hashValue(const ShortcutBinding& binding);
std::size_t hashValue(const QorlConfig& config);

}  // namespace qorl

template <>
struct std::hash<qorl::Action> {
    std::size_t operator()(const qorl::Action& a) const { return qorl::hashValue(a); }
};
template <>
struct std::hash<qorl::ShortcutBinding> {
    std::size_t operator()(const qorl::ShortcutBinding& b) const { return qorl::hashValue(b); }
};
template <>
struct std::hash<qorl::QorlConfig> {
    std::size_t operator()(const qorl::QorlConfig& c) const { return qorl::hashValue(c); }
};
