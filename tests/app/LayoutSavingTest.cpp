// Saving the open windows as a layout into a real config file on the in-memory desktop: what is refused and leaves
// the file alone, what replacing keeps, and the program's own windows left out.
#include "app/LayoutSaving.hpp"

#include "config/ConfigParser.hpp"
#include "config/ConfigStore.hpp"
#include "platform/PollRunLoop.hpp"
#include "platform/fake/FakeWindowSystem.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qorl {
namespace {

using Kind = LayoutSaveRefusal::Kind;
using A = Action;

constexpr const char* kConfig = R"({ "gaps": 4, "shortcuts": [ { "keys": "ctrl+cmd+u", "action": { "type": "fullscreen" } } ],
  "layouts": [ { "name": "Work", "keys": "ctrl+alt+1", "places": [ { "app": "mail", "action": { "type": "fullscreen" } } ] },
               { "name": "play", "places": [ { "app": "game", "action": { "type": "fullscreen" } } ] } ] })";

class LayoutSaving : public testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/qorl-layout-saving-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        folder_ = folder;
        write(kConfig);
        store_ = std::make_unique<ConfigStore>(path(), [](const QorlConfig&) {}, loop_, [](std::string_view) {});
        desktop_.screenList = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}}};
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path path() const { return folder_ / "config.json"; }
    void write(const std::string& text) { std::ofstream(path()) << text; }
    std::string file() const {
        std::ifstream in(path());
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    Expected<SavedLayout, LayoutSaveRefusal> save(const LayoutSaveRequest& request) {
        return saveOpenWindows(&desktop_, "qorl-tray", store_.get(), request, [this](std::string_view line) {
            logged_.emplace_back(line);
        });
    }

    std::filesystem::path folder_;
    PollRunLoop loop_;
    FakeWindowSystem desktop_;
    std::unique_ptr<ConfigStore> store_;
    std::vector<std::string> logged_;
};

TEST_F(LayoutSaving, RefusalsLeaveTheFileAsItWas) {
    desktop_.openWindow({0, 0, 960, 1080}, "code");
    struct Case {
        const char* name;
        LayoutSaveRequest request;
        Kind kind;
    };
    const std::vector<Case> cases{
        {"a name in other case", {"WORK"}, Kind::nameTaken},
        {"no name", {""}, Kind::invalid},
        {"spaces around the name", {" desk"}, Kind::invalid},
        {"keys that do not read", {"desk", "ctrl+alt"}, Kind::invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto saved = save(c.request);
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().kind, c.kind) << saved.error().text;
        EXPECT_EQ(file(), kConfig);
    }

    // Only the program's own window and a dialog: nothing a layout could place.
    desktop_.destroy(desktop_.windows().front().window);
    desktop_.openWindow({0, 0, 700, 500}, "Qorl-tray");
    desktop_.openWindow({0, 0, 300, 200}, "code", /*placeable=*/false);
    const auto nothing = save({"desk"});
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error().kind, Kind::nothingToSave);

    // A file that does not load is not written over with the last configuration that did.
    desktop_.openWindow({0, 0, 960, 1080}, "code");
    write("{ \"shortcuts\": [ ");
    store_->reload();
    const auto broken = save({"desk"});
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().kind, Kind::cannotSave);
    EXPECT_EQ(file(), "{ \"shortcuts\": [ ");
}

TEST_F(LayoutSaving, ReplacingKeepsTheLayoutsPlaceAndKeysAndTheRestOfTheFile) {
    desktop_.openWindow({0, 0, 960, 1080}, "code");
    desktop_.openWindow({0, 0, 700, 500}, "qorl-tray");  // the program's editor, focused last
    const auto saved = save({"work", "", true});
    ASSERT_TRUE(saved) << saved.error().text;
    const auto config = ConfigParser::parse(file());
    ASSERT_TRUE(config) << config.error().description();
    ASSERT_EQ(config->layouts.size(), 2u);
    EXPECT_EQ(config->layouts[0], (Layout{"work", "ctrl+alt+1", {{"code", A::half(A::Side::left)}}}));
    EXPECT_EQ(config->layouts[1].name, "play");
    EXPECT_EQ(config->gaps, 4);
    EXPECT_EQ(config->shortcuts.size(), 1u);
    EXPECT_EQ(store_->currentConfig(), *config) << "the store reloaded";

    // New keys replace the old ones; a new name goes after the others.
    ASSERT_TRUE(save({"play", "ctrl+alt+2", true}));
    ASSERT_TRUE(save({"desk"}));
    const auto again = ConfigParser::parse(file());
    ASSERT_TRUE(again);
    ASSERT_EQ(again->layouts.size(), 3u);
    EXPECT_EQ(again->layouts[1].keys, "ctrl+alt+2");
    EXPECT_EQ(again->layouts[2].name, "desk");
    EXPECT_EQ(again->layouts[2].keys, "");
}

}  // namespace
}  // namespace qorl
