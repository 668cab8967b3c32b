// Wayfire's pieces without Wayfire: outputs, views and tiling layouts read from replies, the output a frame
// belongs on, bindings' key names, and where the socket is.
#include "platform/wayfire/WayfireDesktop.hpp"
#include "platform/wayfire/WayfireKeyNames.hpp"
#include "platform/wayfire/WayfireReplies.hpp"

#include "keys/HotKeyStringParser.hpp"
#include "tests/actions/FramePrinting.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qorl::wayfire {
namespace {

// Two outputs as Wayfire 0.10 lists them: ids in no order, the second one first, work areas per output.
const nlohmann::json kOutputs = nlohmann::json::parse(R"([
  {"id": 1, "name": "HEADLESS-2", "geometry": {"x": 1280, "y": 0, "width": 1024, "height": 768},
   "workarea": {"x": 0, "y": 30, "width": 1024, "height": 738}, "wset-index": 1,
   "workspace": {"x": 1, "y": 0, "grid_width": 3, "grid_height": 3}},
  {"id": 3, "name": "HEADLESS-1", "geometry": {"x": 0, "y": 0, "width": 1280, "height": 800},
   "workarea": {"x": 0, "y": 0, "width": 1280, "height": 800}, "wset-index": 2,
   "workspace": {"x": 0, "y": 0, "grid_width": 3, "grid_height": 3}}
])");

nlohmann::json view(std::uint64_t id, const nlohmann::json& changes = nlohmann::json::object()) {
    nlohmann::json v = nlohmann::json::parse(R"({
      "pid": 11448, "title": "foot", "app-id": "foot", "parent": -1,
      "geometry": {"x": 10, "y": 20, "width": 500, "height": 300},
      "bbox": {"x": 0, "y": 10, "width": 520, "height": 320}, "output-id": 1, "last-focus-timestamp": 0,
      "role": "toplevel", "mapped": true, "tiled-edges": 0, "fullscreen": false, "wset-index": 1,
      "min-size": {"width": 6, "height": 13}, "max-size": {"width": 0, "height": 0}, "type": "toplevel"})");
    v["id"] = id;
    if (changes.is_object()) v.update(changes);
    return v;
}

TEST(WayfireOutputs, ComeByPositionWithTheirWorkAreasOnTheDesktop) {
    const auto outputs = outputsFrom(kOutputs);
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0].id, 3u);
    EXPECT_EQ(outputs[0].screen, (Screen{{0, 0, 1280, 800}, {0, 0, 1280, 800}}));
    EXPECT_EQ(outputs[1].id, 1u);
    EXPECT_EQ(outputs[1].screen, (Screen{{1280, 0, 1024, 768}, {1280, 30, 1024, 738}}));
    EXPECT_EQ(outputs[1].wsetIndex, 1);
    EXPECT_EQ(outputs[1].workspaceX, 1);
    EXPECT_TRUE(outputsFrom(nlohmann::json::parse(R"({"error": "x"})")).empty());
    EXPECT_TRUE(outputsFrom(nlohmann::json::parse(R"([{"id": 1}, {"geometry": 3}])")).empty());
}

struct ViewCase {
    const char* name;
    nlohmann::json changes;
    bool listed;     // an application's window
    bool placeable;  // rules and layouts place it
};

class WayfireViews : public ::testing::TestWithParam<ViewCase> {};

TEST_P(WayfireViews, ReadAsTheirKindSays) {
    const auto read = viewFrom(view(7, GetParam().changes), outputsFrom(kOutputs));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->toplevel, GetParam().listed);
    EXPECT_EQ(read->info.placeable, GetParam().placeable);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WayfireViews,
    ::testing::Values(ViewCase{"ordinary", {}, true, true},
                    ViewCase{"dialogWithAParent", {{"parent", 3}}, true, false},
                    ViewCase{"fixedSize", {{"min-size", {{"width", 300}, {"height", 200}}},
                                           {"max-size", {{"width", 300}, {"height", 200}}}}, true, false},
                    ViewCase{"onlyAMaximumSize", {{"max-size", {{"width", 300}, {"height", 200}}}}, true, true},
                    ViewCase{"panel", {{"role", "desktop-environment"}, {"type", "panel"}}, false, false},
                    ViewCase{"unmanaged", {{"role", "unmanaged"}, {"type", "unmanaged"}}, false, false},
                    ViewCase{"unmapped", {{"mapped", false}}, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WayfireViewFrames, AreTheGeometryMovedOntoTheDesktopByTheirOutput) {
    const auto outputs = outputsFrom(kOutputs);
    const auto onSecond = viewFrom(view(7), outputs);
    ASSERT_TRUE(onSecond);
    // `geometry`, not `bbox`: the frame configure-view takes.
    EXPECT_EQ(onSecond->frame, (Frame{1290, 20, 500, 300}));
    EXPECT_EQ(onSecond->info.appId, "foot");
    EXPECT_EQ(onSecond->info.title, "foot");
    const auto onFirst = viewFrom(view(7, {{"output-id", 3}}), outputs);
    EXPECT_EQ(onFirst->frame, (Frame{10, 20, 500, 300}));
    EXPECT_FALSE(viewFrom(view(7, {{"geometry", nullptr}}), outputs));
    EXPECT_FALSE(viewFrom(nlohmann::json::parse(R"({"id": -1})"), outputs));
}

TEST(WayfireWindowList, GoesByLastFocusThenNeverFocusedNewestFirstWithoutPanels) {
    const nlohmann::json views = nlohmann::json::array({
        view(3, {{"last-focus-timestamp", 100}}),
        view(4, {{"last-focus-timestamp", 0}}),
        view(5, {{"last-focus-timestamp", 300}}),
        view(6, {{"role", "desktop-environment"}, {"last-focus-timestamp", 900}}),
        view(8, {{"last-focus-timestamp", 0}}),
        view(9, {{"last-focus-timestamp", 200}, {"parent", 5}}),
    });
    std::vector<std::uint64_t> order;
    for (const auto& window : windowsInFocusOrder(views, outputsFrom(kOutputs))) order.push_back(window.info.window.id);
    EXPECT_EQ(order, (std::vector<std::uint64_t>{5, 9, 3, 8, 4}));
}

TEST(WayfireOutputFor, TakesTheCentreElseTheLargestOverlapElseTheFirst) {
    const auto outputs = outputsFrom(kOutputs);
    EXPECT_EQ(outputFor(outputs, {1000, 0, 600, 300})->id, 1u);   // centre at 1300
    EXPECT_EQ(outputFor(outputs, {1200, 0, 100, 300})->id, 3u);   // centre at 1250
    EXPECT_EQ(outputFor(outputs, {1200, 700, 500, 300})->id, 1u);  // centre below both, more on the second
    EXPECT_EQ(outputFor(outputs, {-900, -900, 10, 10})->id, 3u);
    EXPECT_EQ(outputFor({}, {0, 0, 10, 10}), nullptr);
}

struct LayoutCase {
    const char* name;
    const char* layout;                 // as get-layout gives it
    std::optional<std::string> without;  // as set-layout is to take it, view 7 left out
};

class TilingLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(TilingLayouts, LoseTheViewAndKeepTheRestWeighted) {
    const auto left = layoutWithout(nlohmann::json::parse(GetParam().layout), 7);
    if (!GetParam().without) {
        EXPECT_FALSE(left) << left->dump();
        return;
    }
    ASSERT_TRUE(left);
    EXPECT_EQ(*left, nlohmann::json::parse(*GetParam().without));
}

INSTANTIATE_TEST_SUITE_P(
    Trees, TilingLayouts,
    ::testing::Values(
        LayoutCase{"notThere", R"({"percent": 1.0, "vertical-split": []})", std::nullopt},
        LayoutCase{"theOnlyView",
                   R"({"percent": 1.0, "vertical-split": [{"percent": 1.0, "view-id": 7, "geometry": {}}]})",
                   R"({"vertical-split": []})"},
        LayoutCase{"besideAnother",
                   R"({"percent": 1.0, "geometry": {}, "vertical-split": [
                        {"percent": 0.5, "view-id": 3}, {"percent": 0.5, "view-id": 7}]})",
                   R"({"vertical-split": [{"weight": 0.5, "view-id": 3}]})"},
        LayoutCase{"aloneInANestedSplit",
                   R"({"percent": 1.0, "vertical-split": [{"percent": 0.6, "view-id": 3},
                        {"percent": 0.4, "horizontal-split": [{"percent": 1.0, "view-id": 7}]}]})",
                   R"({"vertical-split": [{"weight": 0.6, "view-id": 3}]})"},
        LayoutCase{"inANestedSplitWithOthers",
                   R"({"percent": 1.0, "horizontal-split": [{"percent": 0.5, "view-id": 3},
                        {"percent": 0.5, "vertical-split": [{"percent": 0.25, "view-id": 7},
                                                             {"percent": 0.75, "view-id": 4}]}]})",
                   R"({"horizontal-split": [{"weight": 0.5, "view-id": 3},
                        {"weight": 0.5, "vertical-split": [{"weight": 0.75, "view-id": 4}]}]})"}),
    [](const auto& info) { return std::string(info.param.name); });

struct KeyCase {
    const char* keys;  // the grammar's text
    std::string binding;  // Wayfire's; empty: none
};

class WayfireBindings : public ::testing::TestWithParam<KeyCase> {};

TEST_P(WayfireBindings, NameTheKeyByTheCodeThatTypesItOnAUsKeyboard) {
    static const auto keymap = WayfireKeymap::make({"evdev", "pc105", "us", "", ""});
    ASSERT_TRUE(keymap) << keymap.error();
    const auto hotKey = HotKeyStringParser::parse(GetParam().keys);
    ASSERT_TRUE(hotKey) << GetParam().keys;
    const auto binding = wayfireBinding(*hotKey, *keymap);
    if (GetParam().binding.empty()) {
        EXPECT_FALSE(binding) << *binding;
        return;
    }
    ASSERT_TRUE(binding) << binding.error();
    EXPECT_EQ(*binding, GetParam().binding);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, WayfireBindings,
    ::testing::Values(KeyCase{"ctrl+cmd+left", "<super> <ctrl> KEY_LEFT"},
                    KeyCase{"cmd+alt+ctrl+shift+up", "<super> <alt> <ctrl> <shift> KEY_UP"},
                    KeyCase{"ctrl+alt+down", "<alt> <ctrl> KEY_DOWN"},
                    KeyCase{"ctrl+alt+u", "<alt> <ctrl> KEY_U"},
                    KeyCase{"ctrl+alt+shift+u", "<alt> <ctrl> <shift> KEY_U"},
                    KeyCase{"ctrl+alt+,", "<alt> <ctrl> KEY_COMMA"},
                    KeyCase{"ctrl+alt+=", "<alt> <ctrl> KEY_EQUAL"},
                    KeyCase{"ctrl+alt+9", "<alt> <ctrl> KEY_9"},
                    // Shift+1 types "!" here: only with Shift held does a key type it.
                    KeyCase{"ctrl+shift+!", "<ctrl> <shift> KEY_1"},
                    KeyCase{"ctrl+!", ""},
                    KeyCase{"ctrl+alt+é", ""}),
    [](const auto& info) {
        std::string name;
        for (const char c : std::string(info.param.keys)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name + "_" + std::to_string(info.index);
    });

TEST(WayfireKeyNames, AFrenchLayoutTypesItsOwnCharacters) {
    const auto keymap = WayfireKeymap::make({"evdev", "pc105", "fr", "", ""});
    ASSERT_TRUE(keymap) << keymap.error();
    const auto hotKey = HotKeyStringParser::parse("ctrl+alt+é");
    ASSERT_TRUE(hotKey);
    const auto binding = wayfireBinding(*hotKey, *keymap);
    ASSERT_TRUE(binding) << binding.error();
    EXPECT_EQ(*binding, "<alt> <ctrl> KEY_2");
    EXPECT_EQ(*wayfireBinding(*HotKeyStringParser::parse("ctrl+a"), *keymap), "<ctrl> KEY_Q");
}

TEST(WayfireSocket, IsWayfiresVariableElseTheRuntimeFolderAndDisplay) {
    const auto from = [](std::map<std::string, std::string> variables) {
        return wayfireSocketPath([variables](std::string_view name) -> std::optional<std::string> {
            const auto it = variables.find(std::string(name));
            if (it == variables.end()) return std::nullopt;
            return it->second;
        });
    };
    EXPECT_EQ(from({{"WAYFIRE_SOCKET", "/tmp/w.socket"}, {"XDG_RUNTIME_DIR", "/run/user/1"}}),
              std::filesystem::path("/tmp/w.socket"));
    EXPECT_EQ(from({{"XDG_RUNTIME_DIR", "/run/user/1"}, {"WAYLAND_DISPLAY", "wayland-1"}}),
              std::filesystem::path("/run/user/1/wayfire-wayland-1-.socket"));
    EXPECT_EQ(from({{"WAYFIRE_SOCKET", ""}, {"XDG_RUNTIME_DIR", "/run/user/1"}, {"WAYLAND_DISPLAY", "wayland-0"}}),
              std::filesystem::path("/run/user/1/wayfire-wayland-0-.socket"));
    EXPECT_EQ(from({{"XDG_RUNTIME_DIR", "/run/user/1"}}), std::nullopt);
    EXPECT_EQ(from({{"WAYLAND_DISPLAY", "wayland-1"}}), std::nullopt);
}

}  // namespace
}  // namespace qorl::wayfire
