// The readings of i3's replies: a window's outer frame is its container's rect (a floating one's container
// is wrapped in a floating_con), the focused window, floating states, and the primary output first.
#include "platform/sway/SwayWindowSystem.hpp"
#include "tests/actions/FramePrinting.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace qorl {

namespace sway {
namespace {

using nlohmann::json;

// The keys are the ones i3 uses in its JSON. nlohmann::json reads a braced list of pairs that each
// start with a string as an object, so this gives an object with four members and not an array of
// arrays.
json rect(int x, int y, int w, int h) { return {{"x", x}, {"y", y}, {"width", w}, {"height", h}}; }

// A window's container as i3 4.22 reports it, with a title bar of 18 and borders of 3.
json windowCon(std::uint64_t id, bool focused, const std::string& floating, json r, std::uint32_t window = 6291500) {
    // Only rect follows the argument; deco_rect and window_rect stay the same whatever frame is
    // asked for. A reading that added or subtracted them would therefore miss the expected frame,
    // even where the container is 1280 wide and the title bar still says 640.
    return {{"id", id},           {"type", "con"},          {"focused", focused},
            {"floating", floating}, {"window", window},     {"rect", std::move(r)},
            {"deco_rect", rect(0, 0, 640, 18)},             {"window_rect", rect(3, 18, 632, 377)},
            {"fullscreen_mode", 0}, {"nodes", json::array()}, {"floating_nodes", json::array()}};
}

// A container that holds no X11 window: window is null and focused is false, so a case that needs
// the focus on a split or a workspace sets it afterwards. The rect is the whole 1280 x 800 unless
// the caller replaces it.
json container(std::uint64_t id, const std::string& type, json children, json floating = json::array()) {
    return {{"id", id},          {"type", type},          {"focused", false},
            {"floating", "auto_off"}, {"window", nullptr}, {"rect", rect(0, 0, 1280, 800)},
            {"nodes", std::move(children)}, {"floating_nodes", std::move(floating)}};
}

// root > output > content > workspace, with a top dock holding a bar-like window beside the content.
json tree(json tiled, json floating = json::array()) {
    json workspace = container(40, "workspace", std::move(tiled), std::move(floating));
    json content = container(30, "con", json::array({workspace}));
    // The dock comes before the content, and its window (99) is never focused. A search that
    // simply took the first window it met would return container 32 and fail the cases below.
    json dock = container(31, "dockarea", json::array({windowCon(32, false, "auto_off", rect(0, 0, 1280, 30), 99)}));
    json output = container(20, "output", json::array({dock, content}));
    return container(1, "root", json::array({output}));
}

// GoogleTest finds the friend PrintTo through the argument's type, so a failing case prints its
// short name instead of the whole JSON node. An empty expected means that no frame can be read, as
// for the node without a rect.
struct FrameCase {
    std::string name;
    friend void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }
    json node;
    std::optional<Frame> expected;
};

class I3OuterFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(I3OuterFrameTest, IsTheContainersRectWithTheTitleBarInside) {
    // The tiled case shows the point: its rect is 800 high and its deco_rect 18, and the answer
    // must stay 800, neither 818 nor 782.
    EXPECT_EQ(outerFrameOfNode(GetParam().node, Dialect::i3), GetParam().expected);
}

// The last argument turns each case's name into the end of the test's name, so names must be
// unique within the list and made of letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Nodes, I3OuterFrameTest,
    ::testing::Values(
        FrameCase{"tiled", windowCon(5, true, "auto_off", rect(0, 0, 1280, 800)), Frame{0, 0, 1280, 800}},
        FrameCase{"floating", windowCon(5, true, "user_on", rect(100, 50, 400, 300)), Frame{100, 50, 400, 300}},
        // Full screen leaves deco_rect as it was; the rect is the whole output.
        FrameCase{"fullscreen", [] {
                      json n = windowCon(5, true, "user_off", rect(0, 0, 1280, 800));
                      // i3 reports 0 for a window that is not full screen and 1 for one that fills
                      // its output.
                      n["fullscreen_mode"] = 1;
                      n["deco_rect"] = rect(0, 0, 800, 18);
                      return n;
                  }(),
                  Frame{0, 0, 1280, 800}},
        FrameCase{"noRect", json{{"deco_rect", rect(0, 0, 10, 18)}}, std::nullopt}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return info.param.name; });

TEST(I3FloatingWindowTest, IsFoundInsideItsFloatingConWithTheWindowsOwnFrame) {
    // The wrapper keeps its size while the window inside is full screen: only the window's own rect counts.
    json inner = windowCon(5, true, "user_on", rect(0, 0, 1280, 800));
    inner["fullscreen_mode"] = 1;
    // The wrapper is neither focused nor has a window, so the search has to go through
    // floating_nodes and then through the wrapper's own nodes to reach container 5. Its 706 x 521
    // differs from the inner 1280 x 800, which shows whose rect was read.
    json wrapper = container(6, "floating_con", json::array({inner}));
    wrapper["rect"] = rect(0, 0, 706, 521);
    const json t = tree(json::array(), json::array({wrapper}));

    const json* focused = focusedWindowNode(t);
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ((*focused)["id"], 5);
    EXPECT_TRUE(isFloatingNode(*focused));
    ASSERT_NE(findNode(t, 5), nullptr);
    EXPECT_EQ(outerFrameOfNode(*findNode(t, 5), Dialect::i3), (Frame{0, 0, 1280, 800}));
}

// An empty expected means that no window has the focus, which is a normal answer and not an error.
struct FocusCase {
    std::string name;
    friend void PrintTo(const FocusCase& c, std::ostream* os) { *os << c.name; }
    json tree;
    std::optional<std::uint64_t> expected;
};

class I3FocusedWindowTest : public ::testing::TestWithParam<FocusCase> {};

TEST_P(I3FocusedWindowTest, IsTheFocusedContainerWithAnX11Window) {
    const json* found = focusedWindowNode(GetParam().tree);
    // Without an expected id there is nothing to compare, and found must not be dereferenced.
    if (!GetParam().expected) {
        EXPECT_EQ(found, nullptr);
        return;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ((*found)["id"], *GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, I3FocusedWindowTest,
    ::testing::Values(
        FocusCase{"tiled", tree(json::array({windowCon(5, true, "auto_off", rect(0, 0, 1280, 800))})), 5},
        FocusCase{"floatingBesideTiled",
                  tree(json::array({windowCon(5, false, "auto_off", rect(0, 0, 1280, 800))}),
                       json::array({container(6, "floating_con",
                                              json::array({windowCon(7, true, "user_on", rect(9, 9, 99, 99))}))})),
                  7},
        FocusCase{"emptyWorkspace", [] {
                      json t = tree(json::array());
                      // From the root: nodes[0] is the output, nodes[1] its content (nodes[0]
                      // would be the dock), and nodes[0] of that the workspace. i3 focuses the
                      // workspace itself when it is empty, and that is no window.
                      t["nodes"][0]["nodes"][1]["nodes"][0]["focused"] = true;
                      return t;
                  }(),
                  std::nullopt},
        FocusCase{"splitContainer", [] {
                      json split = container(8, "con", json::array({windowCon(5, false, "auto_off", rect(0, 0, 640, 800))}));
                      // The split has the focus and its child, window 5, does not: the answer is
                      // nothing, not the window inside.
                      split["focused"] = true;
                      return tree(json::array({split}));
                  }(),
                  std::nullopt}),
    [](const ::testing::TestParamInfo<FocusCase>& info) { return info.param.name; });

struct FloatingCase {
    std::string name;
    friend void PrintTo(const FloatingCase& c, std::ostream* os) { *os << c.name; }
    json node;
    bool floating;
};

class FloatingNodeTest : public ::testing::TestWithParam<FloatingCase> {};

TEST_P(FloatingNodeTest, ReadsBothDesktopsWays) { EXPECT_EQ(isFloatingNode(GetParam().node), GetParam().floating); }

// i3 says it in the text of "floating", where the part after the underscore decides, while sway
// says it by the type floating_con. A "floating" that is not text counts as not floating and must
// not throw.
INSTANTIATE_TEST_SUITE_P(
    States, FloatingNodeTest,
    ::testing::Values(FloatingCase{"i3UserOn", {{"type", "con"}, {"floating", "user_on"}}, true},
                      FloatingCase{"i3AutoOn", {{"type", "con"}, {"floating", "auto_on"}}, true},
                      FloatingCase{"i3UserOff", {{"type", "con"}, {"floating", "user_off"}}, false},
                      FloatingCase{"i3AutoOff", {{"type", "con"}, {"floating", "auto_off"}}, false},
                      FloatingCase{"swayFloatingCon", {{"type", "floating_con"}}, true},
                      FloatingCase{"swayTiled", {{"type", "con"}}, false},
                      FloatingCase{"floatingNotText", {{"type", "con"}, {"floating", true}}, false}),
    [](const ::testing::TestParamInfo<FloatingCase>& info) { return info.param.name; });

json output(const std::string& name, bool active, bool primary, json r) {
    return {{"name", name}, {"active", active}, {"primary", primary}, {"rect", std::move(r)}};
}
// The output's name is what ties a workspace's rect to its output.
json workspace(const std::string& output, json r) { return {{"output", output}, {"visible", true}, {"rect", std::move(r)}}; }

struct ScreensCase {
    std::string name;
    friend void PrintTo(const ScreensCase& c, std::ostream* os) { *os << c.name; }
    json outputs;
    std::vector<Screen> expected;
};

class I3ScreensTest : public ::testing::TestWithParam<ScreensCase> {};

TEST_P(I3ScreensTest, ComePrimaryFirstThenByPosition) {
    // A dock on the left output: its workspace is shorter than the output.
    const json workspaces = json::array({workspace("left", rect(0, 30, 640, 770)), workspace("right", rect(640, 0, 640, 800))});
    // Both workspaces are passed in every case, so in inactivePrimaryLeftOut the left one belongs
    // to an inactive output and must not bring a screen with it. Vectors compare in order, so the
    // order of the screens is tested too.
    EXPECT_EQ(screensFrom(GetParam().outputs, workspaces), GetParam().expected);
}

// The frame first, then the visible frame: 30 pixels of dock at the top leave 800 - 30 = 770.
const Screen kLeft{{0, 0, 640, 800}, {0, 30, 640, 770}};
const Screen kRight{{640, 0, 640, 800}, {640, 0, 640, 800}};
// i3 lists the whole X screen as an inactive output of its own.
const json kXroot = output("xroot-0", false, false, rect(0, 0, 1280, 800));

// The outputs are listed out of order on purpose: in noPrimary the right one comes first in the
// reply, yet the left one leads the answer, since its x is 0 and the other's 640. Being primary
// counts for nothing on an inactive output.
INSTANTIATE_TEST_SUITE_P(
    Replies, I3ScreensTest,
    ::testing::Values(
        ScreensCase{"primaryOnTheRight",
                    json::array({kXroot, output("left", true, false, rect(0, 0, 640, 800)),
                                 output("right", true, true, rect(640, 0, 640, 800))}),
                    {kRight, kLeft}},
        ScreensCase{"primaryOnTheLeft",
                    json::array({output("right", true, false, rect(640, 0, 640, 800)), kXroot,
                                 output("left", true, true, rect(0, 0, 640, 800))}),
                    {kLeft, kRight}},
        ScreensCase{"noPrimary",
                    json::array({output("right", true, false, rect(640, 0, 640, 800)),
                                 output("left", true, false, rect(0, 0, 640, 800)), kXroot}),
                    {kLeft, kRight}},
        ScreensCase{"inactivePrimaryLeftOut",
                    json::array({output("right", true, false, rect(640, 0, 640, 800)),
                                 output("left", false, true, rect(0, 0, 640, 800))}),
                    {kRight}}),
    [](const ::testing::TestParamInfo<ScreensCase>& info) { return info.param.name; });

}  // namespace
}  // namespace sway
}  // namespace qorl
