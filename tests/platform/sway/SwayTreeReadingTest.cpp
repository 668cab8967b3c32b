// The readings of sway's replies behind the window system: outer frames, the focused window, screens
// and their order, and the command list of a move.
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

// The one builder for every rect in these fixtures, whether of a node, a title bar, an output or a
// workspace, so the four key names are spelled in one place.
json rect(int x, int y, int w, int h) { return {{"x", x}, {"y", y}, {"width", w}, {"height", h}}; }

struct FrameCase {
    std::string name;
    // googletest finds this friend by argument-dependent lookup and prints the case's name when a
    // test fails, instead of the raw bytes of the struct.
    friend void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }
    json node;
    // Empty where the node must give no frame at all, which is not the same as a frame of zeros.
    std::optional<Frame> expected;
};

class OuterFrameTest : public ::testing::TestWithParam<FrameCase> {};

// The title bar's height moves the top edge up and is added to the height, while x and width stay
// as they are. In the titled case y is 118 - 25 = 93 and the height is 363 + 25 = 388.
TEST_P(OuterFrameTest, IsTheRectWithTheTitleBarAbove) { EXPECT_EQ(outerFrameOfNode(GetParam().node), GetParam().expected); }

// The last argument turns each case's name into part of the test's name, so names must be unique
// within the suite and hold only letters, digits and underscores. The cases without a usable rect
// expect an empty result, not an exception.
INSTANTIATE_TEST_SUITE_P(
    Nodes, OuterFrameTest,
    ::testing::Values(
        // deco_rect's position is relative to the workspace; only its height counts.
        FrameCase{"titled", {{"rect", rect(33, 118, 640, 363)}, {"deco_rect", rect(33, 70, 640, 25)}},
                  Frame{33, 93, 640, 388}},
        FrameCase{"noTitle", {{"rect", rect(10, 20, 300, 200)}, {"deco_rect", rect(0, 0, 0, 0)}}, Frame{10, 20, 300, 200}},
        FrameCase{"noDecoRect", {{"rect", rect(10, 20, 300, 200)}}, Frame{10, 20, 300, 200}},
        FrameCase{"noRect", {{"deco_rect", rect(0, 0, 10, 25)}}, std::nullopt},
        FrameCase{"rectNotNumbers", {{"rect", {{"x", "a"}, {"y", 0}, {"width", 1}, {"height", 1}}}}, std::nullopt},
        FrameCase{"notAnObject", json::array(), std::nullopt}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return info.param.name; });

// Gives a node the keys common to the whole tree, with empty child lists so that children can be
// pushed straight in.
json node(std::uint64_t id, const std::string& type, bool focused, json extra = json::object()) {
    json n = {{"id", id}, {"type", type}, {"focused", focused}, {"nodes", json::array()},
              {"floating_nodes", json::array()}, {"rect", rect(0, 0, 100, 100)}};
    // Keys in `extra` are added, or replace the default of the same name as a whole. It has to be
    // a JSON object, because update() throws on other types.
    n.update(extra);
    return n;
}

// Nests root 1, output 3 and workspace 4 around the given children. Those ids are taken, so
// children need others, such as the 5 and 6 used below. A null floatingChild leaves the
// workspace's floating list empty.
json treeWith(json workspaceChild, json floatingChild = nullptr) {
    json workspace = node(4, "workspace", false);
    workspace["nodes"].push_back(std::move(workspaceChild));
    if (!floatingChild.is_null()) workspace["floating_nodes"].push_back(std::move(floatingChild));
    json output = node(3, "output", false);
    // push_back copies here, so the workspace must have its children before this line, and the
    // output must have its workspace before it goes into the root. Later changes would not reach
    // the tree.
    output["nodes"].push_back(workspace);
    json root = node(1, "root", false);
    root["nodes"].push_back(output);
    return root;
}

struct FocusCase {
    std::string name;
    friend void PrintTo(const FocusCase& c, std::ostream* os) { *os << c.name; }
    json tree;
    std::optional<std::uint64_t> expected;
};

class FocusedWindowTest : public ::testing::TestWithParam<FocusCase> {};

TEST_P(FocusedWindowTest, IsAFocusedWindowNodeOnly) {
    // The tree is read in place from the test parameter, which outlives this body, so a pointer
    // into it stays valid for the checks below.
    const json* found = focusedWindowNode(GetParam().tree);
    if (!GetParam().expected) {
        EXPECT_EQ(found, nullptr);
        return;
    }
    // Stops the test here on null, since the next line dereferences the pointer.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ((*found)["id"], *GetParam().expected);
}

// A numeric pid or an X11 window number marks a node as a window. Focus alone is not enough: the
// split container is focused, but its pid and app_id are null, so nothing is found.
INSTANTIATE_TEST_SUITE_P(
    Trees, FocusedWindowTest,
    ::testing::Values(
        FocusCase{"tiledWaylandWindow", treeWith(node(5, "con", true, {{"pid", 7}, {"app_id", "foot"}})), 5},
        FocusCase{"floatingX11Window",
                  treeWith(node(5, "con", false, {{"pid", 7}}), node(6, "floating_con", true, {{"window", 42}})), 6},
        FocusCase{"focusedWorkspace", [] {
                      // treeWith always builds its workspace unfocused, so the flag is set
                      // afterwards, on the path root, first output, first workspace.
                      json t = treeWith(node(5, "con", false, {{"pid", 7}}));
                      t["nodes"][0]["nodes"][0]["focused"] = true;
                      return t;
                  }(),
                  std::nullopt},
        FocusCase{"focusedSplitContainer", treeWith(node(5, "con", true, {{"pid", nullptr}, {"app_id", nullptr}})),
                  std::nullopt},
        FocusCase{"nothingFocused", treeWith(node(5, "con", false, {{"pid", 7}})), std::nullopt}),
    [](const ::testing::TestParamInfo<FocusCase>& info) { return info.param.name; });

// Id 6 sits in the workspace's floating_nodes and id 5 in its nodes, so both lists have to be
// searched. An id that is nowhere in the tree gives null.
TEST(FindNodeTest, FindsFloatingAndNestedNodesAndNothingElse) {
    const json tree = treeWith(node(5, "con", false, {{"pid", 7}}), node(6, "floating_con", false, {{"pid", 8}}));
    ASSERT_NE(findNode(tree, 6), nullptr);
    EXPECT_EQ((*findNode(tree, 6))["pid"], 8);
    ASSERT_NE(findNode(tree, 5), nullptr);
    EXPECT_EQ(findNode(tree, 99), nullptr);
}

json output(const std::string& name, bool active, json r) {
    return {{"name", name}, {"active", active}, {"rect", std::move(r)}};
}
// `output` holds the name of an output, which is what ties a workspace to its screen.
json workspace(const std::string& output, bool visible, json r) {
    return {{"output", output}, {"visible", visible}, {"rect", std::move(r)}};
}

struct ScreensCase {
    std::string name;
    friend void PrintTo(const ScreensCase& c, std::ostream* os) { *os << c.name; }
    json outputs, workspaces;
    // Each Screen is the output's whole rect followed by the part its workspace leaves for
    // windows.
    std::vector<Screen> expected;
};

class ScreensFromTest : public ::testing::TestWithParam<ScreensCase> {};

TEST_P(ScreensFromTest, AreActiveOutputsInPositionOrderWithTheirVisibleWorkspace) {
    // Whole vectors are compared, so a wrong order or an extra screen fails as well as a wrong
    // rect.
    EXPECT_EQ(screensFrom(GetParam().outputs, GetParam().workspaces), GetParam().expected);
}

// In barOnTop the hidden workspace comes first and must be passed over for the visible one, which
// starts at 23 and is 800 - 23 = 777 high. In the ordering case x decides before y, so R, B, L
// come out as L, B, R; with no workspaces listed, each visible frame falls back to the output's
// own rect.
INSTANTIATE_TEST_SUITE_P(
    Replies, ScreensFromTest,
    ::testing::Values(
        ScreensCase{"barOnTop",
                    json::array({output("A", true, rect(0, 0, 1280, 800))}),
                    json::array({workspace("A", false, rect(0, 0, 1280, 800)), workspace("A", true, rect(0, 23, 1280, 777))}),
                    {{{0, 0, 1280, 800}, {0, 23, 1280, 777}}}},
        ScreensCase{"leftToRightThenTopToBottom",
                    json::array({output("R", true, rect(1280, 0, 1024, 768)), output("B", true, rect(0, 800, 800, 600)),
                                 output("L", true, rect(0, 0, 1280, 800))}),
                    json::array(),
                    {{{0, 0, 1280, 800}, {0, 0, 1280, 800}},
                     {{0, 800, 800, 600}, {0, 800, 800, 600}},
                     {{1280, 0, 1024, 768}, {1280, 0, 1024, 768}}}},
        ScreensCase{"inactiveOutputLeftOut",
                    json::array({output("A", false, rect(0, 0, 0, 0)), output("B", true, rect(0, 0, 800, 600))}),
                    json::array({workspace("B", true, rect(0, 0, 800, 570))}),
                    {{{0, 0, 800, 600}, {0, 0, 800, 570}}}},
        ScreensCase{"notArrays", json::object(), json::object(), {}}),
    [](const ::testing::TestParamInfo<ScreensCase>& info) { return info.param.name; });

// Here workspaces carry no visible flag: the output's current_workspace picks one by name, so
// HEADLESS-2 takes "5" at y 190, not "4". The __i3 output has no active key and is left out like
// the inactive one.
TEST(SwayScreensFromTree, AreTheActiveOutputsWithTheirCurrentWorkspacesAsFromTheOutputListsInPositionOrder) {
    const json tree = json::parse(R"({"type": "root", "nodes": [
      {"type": "output", "name": "__i3", "rect": {"x": 0, "y": 0, "width": 1280, "height": 800},
       "nodes": [{"type": "workspace", "name": "__i3_scratch", "rect": {"x": 0, "y": 0, "width": 1280, "height": 800}}]},
      {"type": "output", "name": "HEADLESS-2", "active": true, "primary": false, "current_workspace": "5",
       "rect": {"x": 1280, "y": 160, "width": 1024, "height": 768},
       "nodes": [{"type": "workspace", "name": "4", "rect": {"x": 1280, "y": 160, "width": 1024, "height": 768}},
                 {"type": "workspace", "name": "5", "rect": {"x": 1280, "y": 190, "width": 1024, "height": 738}}]},
      {"type": "output", "name": "HEADLESS-1", "active": true, "primary": false, "current_workspace": "1",
       "rect": {"x": 0, "y": 0, "width": 1280, "height": 800},
       "nodes": [{"type": "workspace", "name": "1", "rect": {"x": 0, "y": 30, "width": 1280, "height": 770}}]},
      {"type": "output", "name": "OFF-1", "active": false, "rect": {"x": 0, "y": 0, "width": 0, "height": 0}, "nodes": []}
    ]})");

    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments. HEADLESS-1 is listed second but comes first, as its x is 0.
    EXPECT_EQ(screensFromTree(tree), (std::vector<Screen>{{{0, 0, 1280, 800}, {0, 30, 1280, 770}},
                                                           {{1280, 160, 1024, 768}, {1280, 190, 1024, 738}}}));
    EXPECT_TRUE(screensFromTree(json::array()).empty());
}

struct CommandCase {
    std::string name;
    friend void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }
    // Each flag adds one command ahead of the resize: `floating enable` for the first, `fullscreen
    // disable` for the second.
    bool leaveTiling, leaveFullscreen;
    std::string expected;
};

class PlacementCommandTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(PlacementCommandTest, ResizesBeforeMovingUnderOneCriterion) {
    // The text is compared exactly, so order and spacing count. Commas keep the leading con_id
    // criterion in force for the whole list, where a semicolon would end it.
    EXPECT_EQ(placementCommand(17, {0, 23, 640, 389}, GetParam().leaveTiling, GetParam().leaveFullscreen),
              GetParam().expected);
}

// With both flags set, full screen is left first, then tiling. Floating has to come before the
// move, because sway gives absolute positions only to floating containers.
INSTANTIATE_TEST_SUITE_P(
    States, PlacementCommandTest,
    ::testing::Values(
        CommandCase{"floating", false, false,
                    "[con_id=17] resize set width 640 px height 389 px, move absolute position 0 px 23 px"},
        CommandCase{"tiled", true, false,
                    "[con_id=17] floating enable, resize set width 640 px height 389 px, move absolute position 0 px 23 px"},
        CommandCase{"fullscreen", true, true,
                    "[con_id=17] fullscreen disable, floating enable, resize set width 640 px height 389 px, "
                    "move absolute position 0 px 23 px"}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

}  // namespace
}  // namespace sway
}  // namespace qorl
