// The exchanges recorded from a real Hyprland in data/recorded/: each request with its reply, and the events.
#include "tests/platform/hyprland/RecordedHyprland.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qorl::testing {
namespace {

const std::filesystem::path kFolder = std::filesystem::path(QORL_HYPRLAND_DATA) / "recorded";

std::string bytesOf(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("no recorded file " + path.string());
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

}  // namespace

RecordedExchange recordedExchange(std::string_view label) {
    for (const auto& entry : std::filesystem::directory_iterator(kFolder)) {
        const std::string name = entry.path().filename().string();
        const auto dash = name.find('-');
        if (entry.path().extension() != ".request" || dash == std::string::npos ||
            name.substr(dash + 1) != std::string(label) + ".request") {
            continue;
        }
        std::filesystem::path reply = entry.path();
        reply.replace_extension(".reply");
        return RecordedExchange{bytesOf(entry.path()), bytesOf(reply)};
    }
    throw std::runtime_error("no recorded exchange " + std::string(label));
}

std::string recordedEvents() { return bytesOf(kFolder / "socket2.raw"); }

}  // namespace qorl::testing
