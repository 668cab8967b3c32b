// The backend chosen from the environment at start.
#include "app/BackendChoice.hpp"

#include <gtest/gtest.h>

#include <map>

namespace qorl {
namespace {

using B = BackendChoice::Backend;

struct Case {
    const char* name;
    std::map<std::string, std::string> variables;
    B expected;
};

class BackendChoiceTest : public ::testing::TestWithParam<Case> {};

TEST_P(BackendChoiceTest, FollowsTheSession) {
    const auto& variables = GetParam().variables;
    const BackendChoice::Environment environment = [&](std::string_view name) -> std::optional<std::string> {
        auto it = variables.find(std::string(name));
        if (it == variables.end()) return std::nullopt;
        return it->second;
    };
    EXPECT_EQ(BackendChoice::choose(environment), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, BackendChoiceTest,
    ::testing::Values(Case{"x11", {{"DISPLAY", ":0"}}, B::x11},
                      Case{"x11SessionType", {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}, B::x11},
                      Case{"emptyWaylandDisplay", {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", ""}}, B::x11},
                      Case{"waylandWithItsX11Display", {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}},
                           B::unsupportedWayland},
                      Case{"waylandSessionType", {{"XDG_SESSION_TYPE", "wayland"}}, B::unsupportedWayland}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qorl
