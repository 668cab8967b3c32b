// The open windows as a layout's places: each frame as the named place it is in, or as a custom one.
#pragma once

#include "actions/ConfigModels.hpp"
#include "actions/Frame.hpp"
#include "platform/WindowSystem.hpp"

#include <optional>
#include <vector>

namespace qorl::LayoutCapture {

// A window and where it is, in desktop coordinates (as WindowSystem gives them).
struct OpenWindow {
    WindowInfo info;
    Frame frame;
};

// A window the layout leaves out, with why: it could not be named in the file.
struct Skipped {
    enum class Reason { noAppId, appIdNotWritable };
    WindowInfo info;
    Reason reason = Reason::noAppId;
};

struct Captured {
    std::vector<AppPlace> places;  // in the order of the windows given
    std::vector<Skipped> skipped;
};

// Custom fractions are kept to this many decimals: a ten-thousandth of a display is under a pixel.
inline constexpr double kCustomPrecision = 10000;

// The named place (maximise, a half, quarter, third, two thirds, fourth, three fourths or sixth) whose frame
// on `visibleFrame` with `gaps` is within the cycles' tolerance of `frame`, the nearest when several are;
// nothing when none is. Screen coordinates.
std::optional<Action> namedPlace(const Frame& frame, const Frame& visibleFrame, double gaps);

// Each placeable window with an app id becomes one place, in the order given (a layout's places take the
// most recently focused window of their app first, so the focus order comes back as it was): its named place,
// else a custom place rounded to kCustomPrecision, on the display its centre is on. The display's number
// (counted from 1 left to right, as a layout reads it) is written only when there is more than one display.
// Dialogs are left out silently; windows whose app id is empty or cannot be written are named in `skipped`.
Captured capture(const std::vector<OpenWindow>& windows, const std::vector<Screen>& screens, double gaps);

}  // namespace qorl::LayoutCapture
