// The windows of a real headless KWin as the program sees them, through the program's script and backend
// running in the session (qorl_window_probe): a window opened appears once with its app id, a dialog is not
// for placing, the list follows the focus, and a window placed as it appears lands there.
#include "actions/Frame.hpp"
#include "tests/actions/FramePrinting.hpp"
#include "tests/platform/kwin/HeadlessKWin.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace qorl {
namespace {

using namespace std::chrono_literals;

class KWinWindows : public ::testing::Test {
protected:
    void SetUp() override {
        std::string whyNot;
        kwin = testing::HeadlessKWin::start(1, whyNot);
        if (!kwin) GTEST_SKIP() << whyNot;
    }

    void startProbe(std::vector<std::string> rule = {}) {
        const std::filesystem::path folder = kwin->session().folder() / "scripts";
        std::filesystem::create_directories(folder);
        kwin->session().handOver(folder);
        std::vector<std::string> command{QORL_WINDOW_PROBE, "kwin", folder.string()};
        command.insert(command.end(), rule.begin(), rule.end());
        std::string whyNot;
        ASSERT_TRUE(kwin->session().start(command, whyNot)) << whyNot;
        ASSERT_TRUE(testing::waitFor([&] { return !lines("windows ").empty(); }, 10s)) << "the probe said:\n" << said();
    }

    void open(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), QORL_TEST_WINDOW);
        std::string whyNot;
        ASSERT_TRUE(kwin->session().start(arguments, whyNot, {"QT_QPA_PLATFORM=wayland"})) << whyNot;
    }

    std::string said() { return kwin->session().output("qorl_window_probe"); }

    // The JSON of every line of the probe's that starts with `kind`.
    std::vector<nlohmann::json> lines(const std::string& kind) {
        std::vector<nlohmann::json> found;
        std::istringstream text(said());
        for (std::string line; std::getline(text, line);) {
            if (line.starts_with(kind)) found.push_back(nlohmann::json::parse(line.substr(kind.size()), nullptr, false));
        }
        return found;
    }

    std::vector<nlohmann::json> appeared(const std::string& title) {
        std::vector<nlohmann::json> found;
        for (const auto& line : lines("appeared ")) {
            if (line.value("title", "") == title) found.push_back(line);
        }
        return found;
    }

    // The titles of the last list of windows.
    std::vector<std::string> listedTitles() {
        const auto all = lines("windows ");
        std::vector<std::string> titles;
        if (all.empty()) return titles;
        for (const auto& window : all.back()) titles.push_back(window.value("title", ""));
        return titles;
    }

    std::optional<Frame> frameOf(const std::string& caption) {
        std::string whyNot;
        const auto value = kwin->evaluate(
            "var list = workspace.windowList !== undefined ? workspace.windowList() : workspace.clientList();\n"
            "for (var i = 0; i < list.length; ++i) if (list[i].caption === '" + caption + "') {\n"
            "  var g = list[i].frameGeometry; result = {x: g.x, y: g.y, width: g.width, height: g.height}; }",
            whyNot);
        if (!value || value->empty() || *value == "null" || *value == "undefined") return std::nullopt;
        const auto r = nlohmann::json::parse(*value, nullptr, false);
        if (!r.is_object()) return std::nullopt;
        return Frame{r["x"].get<double>(), r["y"].get<double>(), r["width"].get<double>(), r["height"].get<double>()};
    }

    void activate(const std::string& caption) {
        std::string whyNot;
        ASSERT_TRUE(kwin->evaluate(
            "var list = workspace.windowList !== undefined ? workspace.windowList() : workspace.clientList();\n"
            "for (var i = 0; i < list.length; ++i) if (list[i].caption === '" + caption + "') {\n"
            "  if (workspace.activeWindow !== undefined) workspace.activeWindow = list[i]; else workspace.activeClient = list[i]; }",
            whyNot))
            << whyNot;
    }

    std::unique_ptr<testing::HeadlessKWin> kwin;
};

TEST_F(KWinWindows, AWindowAppearsOnceWithItsAppIdAndARuleOfItsAppPlacesItAtOnce) {
    const Frame rule{100, 50, 500, 400};
    ASSERT_NO_FATAL_FAILURE(startProbe({"org.quoril.ProbeA", "100", "50", "500", "400"}));
    ASSERT_NO_FATAL_FAILURE(open({"--app-id", "org.quoril.ProbeA", "first"}));
    ASSERT_NO_FATAL_FAILURE(open({"--app-id", "org.quoril.ProbeB", "second"}));
    ASSERT_TRUE(testing::waitFor([&] { return !appeared("first").empty() && !appeared("second").empty(); }, 10s))
        << said();
    ASSERT_TRUE(testing::waitFor([&] { return frameOf("first") == rule; }, 5s))
        << "the window is on " << ::testing::PrintToString(frameOf("first")) << "; the probe said:\n" << said();
    EXPECT_NE(frameOf("second"), rule);
    EXPECT_EQ(appeared("first").size(), 1u);
    EXPECT_EQ(appeared("first")[0]["appId"], "org.quoril.ProbeA");
    EXPECT_EQ(appeared("first")[0]["placeable"], true);
    EXPECT_EQ(appeared("second")[0]["appId"], "org.quoril.ProbeB");
    EXPECT_EQ(lines("placed ").size(), 1u) << said();
}

TEST_F(KWinWindows, ADialogOfAnAppIsNotForPlacing) {
    ASSERT_NO_FATAL_FAILURE(startProbe());
    ASSERT_NO_FATAL_FAILURE(open({"--app-id", "org.quoril.ProbeA", "--dialog", "main"}));
    ASSERT_TRUE(testing::waitFor([&] { return !appeared("main").empty() && !appeared("main dialog").empty(); }, 10s))
        << said();
    EXPECT_EQ(appeared("main")[0]["placeable"], true);
    EXPECT_EQ(appeared("main dialog")[0]["placeable"], false);
    EXPECT_EQ(appeared("main dialog")[0]["appId"], "org.quoril.ProbeA");
}

TEST_F(KWinWindows, TheListHasTheMostRecentlyFocusedWindowFirst) {
    ASSERT_NO_FATAL_FAILURE(open({"--app-id", "org.quoril.ProbeA", "older"}));
    ASSERT_TRUE(testing::waitFor([&] { return frameOf("older").has_value(); }, 10s));
    ASSERT_NO_FATAL_FAILURE(startProbe());
    ASSERT_NO_FATAL_FAILURE(open({"--app-id", "org.quoril.ProbeB", "newer"}));
    ASSERT_TRUE(testing::waitFor([&] { return listedTitles() == std::vector<std::string>{"newer", "older"}; }, 10s))
        << said();
    ASSERT_NO_FATAL_FAILURE(activate("older"));
    EXPECT_TRUE(testing::waitFor([&] { return listedTitles() == std::vector<std::string>{"older", "newer"}; }, 5s))
        << said();
}

}  // namespace
}  // namespace qorl
