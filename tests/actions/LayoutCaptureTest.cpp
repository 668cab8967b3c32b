// The open windows as a layout's places: named places recognised, custom frames rounded, displays, skipped windows.
#include "actions/LayoutCapture.hpp"

#include "actions/ActionResolver.hpp"
#include "actions/CoordinateConverter.hpp"
#include "FramePrinting.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace qorl {
namespace {

using LayoutCapture::capture;
using LayoutCapture::OpenWindow;

// Desktop coordinates, y down: a panel along the top of the landscape screen, one along the bottom of the portrait one.
const Screen kLandscape{{0, 0, 1920, 1080}, {0, 30, 1920, 1050}};
const Screen kPortrait{{0, 0, 1080, 1920}, {0, 0, 1080, 1880}};

// Where the action puts a window on the screen, in desktop coordinates (the screen listed first).
Frame placed(const Action& action, const Screen& screen, double gaps) {
    const double h = screen.frame.height;
    const Frame visible = CoordinateConverter::convert(screen.visibleFrame, h);
    return CoordinateConverter::convert(*ActionResolver::rect(action, visible, gaps), h);
}

std::vector<Action> everyNamedPlace() {
    std::vector<Action> places{Action::fullscreen()};
    for (auto v : allCases<Action::Side>()) places.push_back(Action::half(v));
    for (auto v : allCases<Action::Corner>()) places.push_back(Action::quarter(v));
    for (auto v : allCases<Action::ThirdPosition>()) places.push_back(Action::third(v));
    for (auto v : allCases<Action::ThirdPosition>()) places.push_back(Action::twoThirds(v));
    for (auto v : allCases<Action::FourthPosition>()) places.push_back(Action::fourth(v));
    for (auto v : allCases<Action::ThreeFourthsPosition>()) places.push_back(Action::threeFourths(v));
    for (auto v : allCases<Action::SixthPosition>()) places.push_back(Action::sixth(v));
    return places;
}

struct NamedCase {
    Action place;
    Screen screen;
    double gaps;
};

std::ostream& operator<<(std::ostream& os, const NamedCase& c) {
    return os << std::string(kindName(c.place.kind())) << " #" << std::hash<Action>{}(c.place) << " on "
              << c.screen.frame << " gaps " << c.gaps;
}

std::vector<NamedCase> namedCases() {
    std::vector<NamedCase> cases;
    for (const Action& place : everyNamedPlace()) {
        for (const Screen& screen : {kLandscape, kPortrait}) {
            for (double gaps : {0.0, 8.0}) cases.push_back({place, screen, gaps});
        }
    }
    return cases;
}

class NamedPlace : public testing::TestWithParam<NamedCase> {};

TEST_P(NamedPlace, IsSavedAsItselfWhereverTheWindowIsWithinTheTolerance) {
    const NamedCase& c = GetParam();
    const Frame exact = placed(c.place, c.screen, c.gaps);
    // A window that took its place a few pixels off (a size increment, a border) is still there.
    for (const Frame& frame : {exact, Frame{exact.x + 4, exact.y - 3, exact.width - 7, exact.height + 5}}) {
        SCOPED_TRACE(testing::Message() << frame);
        const auto captured = capture({{{WindowRef{1}, "foot", "~"}, frame}}, {c.screen}, c.gaps);
        ASSERT_EQ(captured.places.size(), 1u);
        EXPECT_EQ(captured.places[0].action, c.place);
        EXPECT_EQ(captured.places[0].app, "foot");
        EXPECT_EQ(captured.places[0].display, std::nullopt);
    }
}

TEST_P(NamedPlace, IsNotSavedAsItselfPastTheTolerance) {
    const NamedCase& c = GetParam();
    const Frame exact = placed(c.place, c.screen, c.gaps);
    const Frame off{exact.x + 11, exact.y, exact.width - 11, exact.height};
    const auto captured = capture({{{WindowRef{1}, "foot", "~"}, off}}, {c.screen}, c.gaps);
    ASSERT_EQ(captured.places.size(), 1u);
    EXPECT_NE(captured.places[0].action, c.place);
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, NamedPlace, testing::ValuesIn(namedCases()));

// Custom fractions of the visible frame, bottom-left origin, four decimals; placed again within a pixel.
TEST(CustomPlace, IsRoundedToFourDecimalsAndLandsWithinAPixel) {
    const Frame window{100, 200, 700, 500};
    for (double gaps : {0.0, 12.0}) {
        SCOPED_TRACE(gaps);
        const auto captured = capture({{{WindowRef{1}, "code", "main.cpp"}, window}}, {kLandscape}, gaps);
        ASSERT_EQ(captured.places.size(), 1u);
        const Action& action = captured.places[0].action;
        ASSERT_EQ(action.kind(), Action::Kind::custom);
        for (double v : {action.customRect().x, action.customRect().y, action.customRect().w, action.customRect().h}) {
            EXPECT_DOUBLE_EQ(v, std::round(v * 10000) / 10000);
        }
        const Frame back = placed(action, kLandscape, gaps);
        EXPECT_NEAR(back.x, window.x, 1);
        EXPECT_NEAR(back.y, window.y, 1);
        EXPECT_NEAR(back.width, window.width, 1);
        EXPECT_NEAR(back.height, window.height, 1);
    }
    // Without gaps the fractions are the plain ones: 380 of 1050 up from the visible frame's bottom.
    const auto plain = capture({{{WindowRef{1}, "code", "main.cpp"}, window}}, {kLandscape}, 0);
    const Action::CustomRect r = plain.places[0].action.customRect();
    EXPECT_DOUBLE_EQ(r.x, 0.0521);
    EXPECT_DOUBLE_EQ(r.y, 0.3619);
    EXPECT_DOUBLE_EQ(r.w, 0.3646);
    EXPECT_DOUBLE_EQ(r.h, 0.4762);
}

// The primary display on the right is listed first; displays count from the left, as a layout reads them.
TEST(TwoDisplays, EachPlaceNamesTheDisplayItsWindowsCentreIsOn) {
    const Screen right{{1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}};
    const Screen left{{0, 0, 1920, 1080}, {0, 30, 1920, 1050}};
    const std::vector<Screen> screens{right, left};
    const std::vector<OpenWindow> windows{
        {{WindowRef{1}, "foot", ""}, {1920 + 640, 0, 640, 1024}},  // the right half of the right display
        {{WindowRef{2}, "code", ""}, {0, 30, 1920, 1050}},         // the left display, maximised
        // Mostly on the left display, its centre on the right one.
        {{WindowRef{3}, "firefox", ""}, {1500, 100, 900, 400}},
    };
    const auto captured = capture(windows, screens, 0);
    ASSERT_EQ(captured.places.size(), 3u);
    EXPECT_EQ(captured.places[0].action, Action::half(Action::Side::right));
    EXPECT_EQ(captured.places[0].display, 2);
    EXPECT_EQ(captured.places[1].action, Action::fullscreen());
    EXPECT_EQ(captured.places[1].display, 1);
    EXPECT_EQ(captured.places[2].display, 2);
    const Action::CustomRect r = captured.places[2].action.customRect();
    EXPECT_DOUBLE_EQ(r.x, std::round((1500.0 - 1920) / 1280 * 10000) / 10000);
}

TEST(Windows, WithoutAnAppIdAreNamedAndDialogsLeftOutTheRestInTheirOrder) {
    const Frame somewhere{300, 300, 500, 400};
    const std::vector<OpenWindow> windows{
        {{WindowRef{1}, "code", "editor"}, somewhere},
        {{WindowRef{2}, "", "no class\x1b[31m"}, somewhere},
        {{WindowRef{3}, "code", "Open File", false}, somewhere},
        {{WindowRef{4}, " padded", "odd"}, somewhere},
        {{WindowRef{5}, "foot", "shell"}, somewhere},
        {{WindowRef{6}, "code", "second editor"}, somewhere},
    };
    const auto captured = capture(windows, {kLandscape}, 0);
    ASSERT_EQ(captured.places.size(), 3u);
    EXPECT_EQ(captured.places[0].app, "code");
    EXPECT_EQ(captured.places[1].app, "foot");
    EXPECT_EQ(captured.places[2].app, "code");
    ASSERT_EQ(captured.skipped.size(), 2u);
    EXPECT_EQ(captured.skipped[0].info.window, WindowRef{2});
    EXPECT_EQ(captured.skipped[0].reason, LayoutCapture::Skipped::Reason::noAppId);
    EXPECT_EQ(captured.skipped[1].info.window, WindowRef{4});
    EXPECT_EQ(captured.skipped[1].reason, LayoutCapture::Skipped::Reason::appIdNotWritable);
}

}  // namespace
}  // namespace qorl
