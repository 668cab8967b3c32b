// Human-readable names of actions and the presets the editor's picker offers.
#include "editor/ActionCatalog.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace qorl::ActionCatalog {
namespace {

using A = Action;

std::vector<Section> buildSections() {
    using Side = A::Side;
    using Corner = A::Corner;
    using TP = A::ThirdPosition;
    using FP = A::FourthPosition;
    using TFP = A::ThreeFourthsPosition;
    using SP = A::SixthPosition;
    using Edge = A::Edge;
    return {
        {
            {"Left Half", A::half(Side::left)},
            {"Right Half", A::half(Side::right)},
            {"Center Half", A::half(Side::center)},
            {"Top Half", A::half(Side::top)},
            {"Bottom Half", A::half(Side::bottom)},
        },
        {
            {"Top Left Quarter", A::quarter(Corner::topLeft)},
            {"Top Right Quarter", A::quarter(Corner::topRight)},
            {"Bottom Left Quarter", A::quarter(Corner::bottomLeft)},
            {"Bottom Right Quarter", A::quarter(Corner::bottomRight)},
        },
        {
            {"First Third", A::third(TP::first)},
            {"Center Third", A::third(TP::center)},
            {"Last Third", A::third(TP::last)},
            {"First Two Thirds", A::twoThirds(TP::first)},
            {"Center Two Thirds", A::twoThirds(TP::center)},
            {"Last Two Thirds", A::twoThirds(TP::last)},
        },
        {
            {"First Fourth", A::fourth(FP::first)},
            {"Second Fourth", A::fourth(FP::second)},
            {"Third Fourth", A::fourth(FP::third)},
            {"Last Fourth", A::fourth(FP::last)},
            {"First Three Fourths", A::threeFourths(TFP::first)},
            {"Last Three Fourths", A::threeFourths(TFP::last)},
        },
        {
            {"Top Left Sixth", A::sixth(SP::topLeft)},
            {"Top Center Sixth", A::sixth(SP::topCenter)},
            {"Top Right Sixth", A::sixth(SP::topRight)},
            {"Bottom Left Sixth", A::sixth(SP::bottomLeft)},
            {"Bottom Center Sixth", A::sixth(SP::bottomCenter)},
            {"Bottom Right Sixth", A::sixth(SP::bottomRight)},
        },
        {
            {"Maximize", A::fullscreen()},
            {"Almost Maximize", A::almostMaximize()},
            {"Maximize Height", A::maximizeHeight()},
            {"Larger", A::larger()},
            {"Smaller", A::smaller()},
            {"Move to Center", A::moveToCenter()},
            {"Restore", A::restore()},
        },
        {
            {"Move to Left Edge", A::moveToEdge(Edge::left)},
            {"Move to Right Edge", A::moveToEdge(Edge::right)},
            {"Move to Top Edge", A::moveToEdge(Edge::top)},
            {"Move to Bottom Edge", A::moveToEdge(Edge::bottom)},
        },
        {
            {"Next Display", A::nextScreen()},
            {"Previous Display", A::previousScreen()},
        },
    };
}

// A fraction as a whole percentage, halves away from zero, in plain ASCII digits whatever the locale.
// The numbers come unbounded from a hand-edited file: a value that is not a number, is infinite, or
// lies outside the 64-bit integers after rounding is still written, never converted to an integer.
std::string percent(double v) {
    const double rounded = std::round(v * 100);
    if (std::isnan(rounded)) return "not a number";
    if (std::isinf(rounded)) return rounded > 0 ? "\u221E%" : "-\u221E%";

    char buffer[64];
    std::to_chars_result result;
    // -2^63 and 2^63 are exact doubles; the range is half-open because 2^63 itself does not fit.
    if (rounded >= -0x1p63 && rounded < 0x1p63) {
        result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(rounded));
    } else {
        result = std::to_chars(buffer, buffer + sizeof buffer, rounded);
    }
    // 64 characters hold any int64 and any shortest double, so the conversion never runs out of room.
    return std::string(buffer, result.ptr) + "%";
}

}  // namespace

const std::vector<Section>& sections() {
    static const std::vector<Section> table = buildSections();
    return table;
}

std::string title(const Action& action) {
    switch (action.kind()) {
    case Action::Kind::custom: {
        const auto& r = action.customRect();
        return "Custom (x " + percent(r.x) + ", y " + percent(r.y) + ", w " + percent(r.w) + ", h " +
               percent(r.h) + ")";
    }
    case Action::Kind::cycle: {
        std::string text = "Cycle: ";
        const auto& steps = action.steps();
        for (std::size_t i = 0; i < steps.size(); ++i) {
            if (i > 0) text += " \u2192 ";
            text += title(steps[i]);
        }
        return text;
    }
    default:
        break;
    }
    for (const Section& section : sections()) {
        for (const ActionPreset& preset : section) {
            if (preset.action == action) return preset.title;
        }
    }
    // Only a payload cast from outside its enumeration gets here; its case name still says what it is.
    return std::string(kindName(action.kind()));
}

}  // namespace qorl::ActionCatalog
