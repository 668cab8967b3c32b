// A launch's startup id on X11: its time, and the messages a launcher and a window manager read, on a real server.
#include "XServer.hpp"
#include "platform/x11/X11Activation.hpp"
#include "platform/x11/X11Connection.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qorl::x11 {
namespace {

using namespace std::chrono_literals;

TEST(StartupId, TimeIsTheNumberAfterTheLastTimeMark) {
    const struct {
        std::string_view id;
        std::uint32_t time;
    } cases[] = {
        {"launcher-42_TIME1234", 1234},
        {"a_TIME5_TIME77", 77},
        {"no-time", 0},
        {"_TIME", 0},
        {"x_TIME12ab", 0},
        {"x_TIME99999999999", 0},  // beyond a server time: no time rather than a wrong one
    };
    for (const auto& c : cases) EXPECT_EQ(startupIdTime(c.id), c.time) << c.id;
}

TEST(StartupId, RemoveMessageQuotesTheId) {
    EXPECT_EQ(startupRemoveMessage("plain_TIME1"), R"(remove: ID="plain_TIME1")");
    EXPECT_EQ(startupRemoveMessage(R"(a "b" \c)"), R"(remove: ID="a \"b\" \\c")");
}

// A launcher's view: the pieces of startup messages sent to the root window, put together.
class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::haveProgram("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
        server_ = testing::XServer::startXvfb(640, 480);
        ASSERT_TRUE(server_) << "Xvfb did not start";
        connection_ = X11Connection::open(server_->display().c_str());
        ASSERT_TRUE(connection_);
        launcher_ = xcb_connect(server_->display().c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(launcher_), 0);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(launcher_, connection_->root(), XCB_CW_EVENT_MASK, &mask);
        sync(launcher_);
    }
    void TearDown() override {
        if (launcher_) xcb_disconnect(launcher_);
    }

    // The next whole startup message the launcher reads, or nothing within a bound.
    std::optional<std::string> nextStartupMessage() {
        const xcb_atom_t begin = connection_->atom("_NET_STARTUP_INFO_BEGIN");
        const xcb_atom_t more = connection_->atom("_NET_STARTUP_INFO");
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline) {
            std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(xcb_poll_for_event(launcher_), &std::free);
            if (!event) {
                pollfd readable{xcb_get_file_descriptor(launcher_), POLLIN, 0};
                ::poll(&readable, 1, 50);
                continue;
            }
            if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) continue;
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
            if (message->type == begin) text.clear();
            if (message->type != begin && message->type != more) continue;
            const char* bytes = reinterpret_cast<const char*>(message->data.data8);
            const std::size_t length = strnlen(bytes, 20);
            text.append(bytes, length);
            if (length < 20) return text;
        }
        return std::nullopt;
    }

    // A round trip, after which the server has the requests before it.
    static void sync(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

    std::optional<testing::XServer> server_;
    std::unique_ptr<X11Connection> connection_;
    xcb_connection_t* launcher_ = nullptr;
};

TEST_F(LauncherTest, ALongIdReachesTheLauncherWholeInPiecesAndMarksTheWindow) {
    const std::string id = "a-launcher/with \"quotes\" and more than twenty bytes_TIME4242";
    xcb_connection_t* c = connection_->get();
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, connection_->root(), 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    activateForLaunch(*connection_, window, id);
    EXPECT_EQ(nextStartupMessage(), startupRemoveMessage(id));

    const xcb_atom_t property = connection_->atom("_NET_STARTUP_ID");
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr),
        &std::free);
    ASSERT_TRUE(reply);
    EXPECT_EQ(std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get())),
              id);

    // A first start, which shows no window, ends its launch from the root.
    endLaunchFeedback(*connection_, connection_->root(), "first-start_TIME1");
    EXPECT_EQ(nextStartupMessage(), R"(remove: ID="first-start_TIME1")");
}

}  // namespace
}  // namespace qorl::x11
