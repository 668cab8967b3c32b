// One request to Hyprland's request socket: a connection of its own, answered within a time bound.
#pragma once

#include "common/Expected.hpp"

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace qorl::hyprland {

// The folder of one Hyprland instance's sockets: `$XDG_RUNTIME_DIR/hypr/<signature>`.
std::filesystem::path instanceFolder(const std::filesystem::path& runtimeFolder, std::string_view signature);

// Hyprland answers each connection once and then closes it: the request is written whole, and the reply
// is everything read until the peer closes. Never longer than `timeout` in all; a sentence when the socket
// cannot be reached, the time runs out, or the reply grows past a bound no real reply comes near.
class HyprlandRequestSocket {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{1000};

    explicit HyprlandRequestSocket(std::filesystem::path path, std::chrono::milliseconds timeout = defaultTimeout)
        : path_(std::move(path)), timeout_(timeout) {}

    Expected<std::string, std::string> ask(std::string_view request) const;

    const std::filesystem::path& path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
    std::chrono::milliseconds timeout_;
};

}  // namespace qorl::hyprland
