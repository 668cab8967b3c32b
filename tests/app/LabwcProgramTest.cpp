// The whole program on a real headless labwc, which lets no program move a window: it keeps running with its
// editor within reach, and says once what labwc can do instead.
#include "tests/platform/PrivateSession.hpp"
#include "tests/platform/UnixSocketWaiting.hpp"
#include "tests/platform/labwc/HeadlessLabwc.hpp"
#include "tests/platform/labwc/Screenshot.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qorl {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kEmptyDesktop = 0x000000;  // labwc without a wallpaper

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

TEST(LabwcProgram, KeepsRunningWithItsEditorAndSaysOnceWhatLabwcCanDoInstead) {
    if (!testing::programOnPath("labwc")) GTEST_SKIP() << "labwc is not installed (Debian package labwc)";
    if (!testing::programOnPath("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
    std::string whyNot;
    auto labwc = testing::HeadlessLabwc::start("<?xml version=\"1.0\"?>\n<labwc_config/>\n", "", 1, whyNot);
    if (!labwc) GTEST_SKIP() << whyNot;

    const std::string socket = (labwc->runtimeFolder() / "bus").string();
    ASSERT_TRUE(labwc->startClient({"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + socket}, whyNot))
        << whyNot;
    ASSERT_TRUE(testing::waitFor([&] { return testing::acceptsConnections(socket); }, 10s));
    // labwc names itself to the programs it starts; these are the test's, so they are told.
    const std::vector<std::string> environment{"DBUS_SESSION_BUS_ADDRESS=unix:path=" + socket,
                                               "XDG_CURRENT_DESKTOP=wlroots:labwc", "QT_QPA_PLATFORM=wayland"};
    const auto qorl = labwc->startClient({QORL_PROGRAM}, whyNot, environment);
    ASSERT_TRUE(qorl) << whyNot;

    const auto command = [&](const std::vector<std::string>& arguments) -> std::optional<int> {
        std::vector<std::string> argv{QORL_PROGRAM};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const auto pid = labwc->startClient(argv, whyNot, environment);
        if (!pid) return std::nullopt;
        const auto status = labwc->clientStatusWithin(*pid, 20);
        return status && WIFEXITED(*status) ? std::optional<int>(WEXITSTATUS(*status)) : std::nullopt;
    };
    // Answering on the bus, the program runs.
    ASSERT_TRUE(testing::waitFor([&] { return command({"reload"}) == 0; }, 20s)) << labwc->clientOutput("qorl");

    EXPECT_EQ(command({"edit"}), 0) << labwc->clientOutput("qorl");
    std::optional<testing::PixelBox> shown;
    EXPECT_TRUE(testing::waitFor(
        [&] {
            const auto shot = labwc->screenshot(whyNot);
            shown = shot ? shot->boxOfAllBut(kEmptyDesktop) : std::nullopt;
            return shown && shown->width >= 700 && shown->height >= 400;
        },
        20s))
        << "no editor on the screen; the program said:\n" << labwc->clientOutput("qorl");

    const std::string said = labwc->clientOutput("qorl");
    EXPECT_EQ(occurrences(said, "labwc lets no other program move a window or take a shortcut"), 1u) << said;
    EXPECT_EQ(occurrences(said, "`qorl export labwc`"), 1u) << said;
    EXPECT_FALSE(labwc->clientStatusWithin(*qorl, 0)) << "the program ended:\n" << said;
}

}  // namespace
}  // namespace qorl
