// The windows of a real headless GNOME Shell as the program sees them, through the program's extension and
// its link to it in the session (qorl_window_probe, which the extension is made to serve): a window opened
// appears once with its app id, a dialog is not for placing, the list follows the focus, and a window placed
// as it appears lands there.
#include "actions/Frame.hpp"
#include "tests/actions/FramePrinting.hpp"
#include "tests/platform/gnome/HeadlessGnome.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace qorl {
namespace {

using namespace std::chrono_literals;

// Runs a Shell of its own for each test and watches it through the probe's printed lines, which
// the helpers below filter by kind and parse as JSON. The tests start the probe before they open a
// window, so that the window comes as a new one.
class GnomeWindows : public ::testing::Test {
protected:
    void SetUp() override {
        std::string whyNot;
        // Passing the probe's path as the trusted program makes start() write it into the
        // installed extension in place of the tray's. Where no Shell can be started, the test is
        // skipped with the reason and does not fail.
        gnome = testing::HeadlessGnome::start(1, whyNot, testing::ProgramExtension::installed, QORL_WINDOW_PROBE);
        if (!gnome) GTEST_SKIP() << whyNot;
    }

    // The rule is an app id followed by x, y, width and height; left empty, the probe is given
    // nothing to place. The wait for the first list keeps a test from opening a window before the
    // probe has reported anything.
    void startProbe(std::vector<std::string> rule = {}) {
        std::vector<std::string> command{QORL_WINDOW_PROBE, "gnome", gnome->session().folder().string()};
        command.insert(command.end(), rule.begin(), rule.end());
        std::string whyNot;
        ASSERT_TRUE(gnome->session().start(command, whyNot)) << whyNot;
        ASSERT_TRUE(testing::waitFor([&] { return !lines("windows ").empty(); }, 10s)) << "the probe said:\n" << said();
    }

    // Returns as soon as the program is started, not when its window is there, so callers have to
    // wait for it. Qt is told to use Wayland because the Shell runs without X11.
    void open(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), QORL_TEST_WINDOW);
        std::string whyNot;
        ASSERT_TRUE(gnome->session().start(arguments, whyNot, {"QT_QPA_PLATFORM=wayland"})) << whyNot;
    }

    std::string said() {
        return gnome->session().output("qorl_window_probe") + "GNOME Shell said:" + gnome->session().lastLines("run-gnome-shell.sh");
    }

    // The kind is given with its trailing space, so that cutting off its length leaves just the
    // JSON. The last argument of parse turns exceptions off: unreadable text gives a discarded
    // value.
    std::vector<nlohmann::json> lines(const std::string& kind) {
        std::vector<nlohmann::json> found;
        std::istringstream text(said());
        for (std::string line; std::getline(text, line);) {
            if (line.starts_with(kind)) found.push_back(nlohmann::json::parse(line.substr(kind.size()), nullptr, false));
        }
        return found;
    }

    // Gives back all matches and not the first, so that a test can tell a window reported once
    // from one reported twice.
    std::vector<nlohmann::json> appeared(const std::string& title) {
        std::vector<nlohmann::json> found;
        for (const auto& line : lines("appeared ")) {
            if (line.value("title", "") == title) found.push_back(line);
        }
        return found;
    }

    // The probe's output holds older lists as well, so the last one is the current one. Before the
    // first list the result is empty.
    std::vector<std::string> listedTitles() {
        const auto all = lines("windows ");
        std::vector<std::string> titles;
        if (all.empty()) return titles;
        for (const auto& window : all.back()) titles.push_back(window.value("title", ""));
        return titles;
    }

    // Asks the Shell itself through the tests' extension, not the probe, so a placement is
    // confirmed by something other than the program that asked for it. Without such a window the
    // result is empty and equals no frame, which lets a wait go on.
    std::optional<Frame> frameOf(const std::string& title) {
        const auto window = gnome->window(title);
        return window ? std::optional<Frame>(window->frame) : std::nullopt;
    }

    std::unique_ptr<testing::HeadlessGnome> gnome;
};

TEST_F(GnomeWindows, AWindowAppearsOnceWithItsAppIdAndARuleOfItsAppPlacesItAtOnce) {
    const Frame rule{100, 50, 500, 400};
    // An ASSERT inside a helper leaves just the helper; this wrapper makes its failure end the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(startProbe({"org.quoril.ProbeA", "100", "50", "500", "400"}));
    ASSERT_NO_FATAL_FAILURE(open({"--app-id", "org.quoril.ProbeA", "first"}));
    ASSERT_NO_FATAL_FAILURE(open({"--app-id", "org.quoril.ProbeB", "second"}));
    ASSERT_TRUE(testing::waitFor([&] { return !appeared("first").empty() && !appeared("second").empty(); }, 20s))
        << said();
    // A separate wait, because the report that a window appeared can come before its new frame has
    // taken effect.
    ASSERT_TRUE(testing::waitFor([&] { return frameOf("first") == rule; }, 5s))
        << "the window is on " << ::testing::PrintToString(frameOf("first")) << "; the probe said:\n" << said();
    // The second window has another app id, so the rule must leave it alone; the single placed
    // line at the end confirms it.
    EXPECT_NE(frameOf("second"), rule);
    EXPECT_EQ(appeared("first").size(), 1u);
    EXPECT_EQ(appeared("first")[0]["appId"], "org.quoril.ProbeA");
    EXPECT_EQ(appeared("first")[0]["placeable"], true);
    EXPECT_EQ(appeared("second")[0]["appId"], "org.quoril.ProbeB");
    EXPECT_EQ(lines("placed ").size(), 1u) << said();
}

// The dialog has the same app id as its main window, so the id cannot tell them apart; placeable
// has to.
TEST_F(GnomeWindows, ADialogOfAnAppIsNotForPlacing) {
    ASSERT_NO_FATAL_FAILURE(startProbe());
    ASSERT_NO_FATAL_FAILURE(open({"--app-id", "org.quoril.ProbeA", "--dialog", "main"}));
    ASSERT_TRUE(testing::waitFor([&] { return !appeared("main").empty() && !appeared("main dialog").empty(); }, 20s))
        << said();
    EXPECT_EQ(appeared("main")[0]["placeable"], true);
    EXPECT_EQ(appeared("main dialog")[0]["placeable"], false);
    EXPECT_EQ(appeared("main dialog")[0]["appId"], "org.quoril.ProbeA");
}

// The older window must be listed before the newer one is opened, or the order in which they got
// the focus would be left to chance. Activating the older one then has to turn the list round.
TEST_F(GnomeWindows, TheListHasTheMostRecentlyFocusedWindowFirst) {
    ASSERT_NO_FATAL_FAILURE(startProbe());
    ASSERT_NO_FATAL_FAILURE(open({"--app-id", "org.quoril.ProbeA", "older"}));
    ASSERT_TRUE(testing::waitFor([&] { return listedTitles() == std::vector<std::string>{"older"}; }, 20s)) << said();
    ASSERT_NO_FATAL_FAILURE(open({"--app-id", "org.quoril.ProbeB", "newer"}));
    ASSERT_TRUE(testing::waitFor([&] { return listedTitles() == std::vector<std::string>{"newer", "older"}; }, 20s))
        << said();
    std::string whyNot;
    ASSERT_TRUE(gnome->testCall("Activate", {"older"}, whyNot)) << whyNot;
    EXPECT_TRUE(testing::waitFor([&] { return listedTitles() == std::vector<std::string>{"older", "newer"}; }, 5s))
        << said();
}

}  // namespace
}  // namespace qorl
