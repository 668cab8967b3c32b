// qorl_gnome_bench: times a shortcut press to the window on its frame under a headless GNOME Shell, for
// qorl and for the floor, side by side in one run.
//
//   qorl_gnome_bench [PRESSES]
//
// A private GNOME Shell with the program's extension and the tests' one (the tests' fixture, HeadlessGnome),
// one 1280 x 800 monitor, a Qt window focused, and qorl started on a config of two halves (ctrl+cmd+h and
// ctrl+cmd+l). The floor is the tests' extension moving the window from accelerators of its own (Super+Alt+H
// and L), through the same move as the program's extension, with no program asked. Each press is typed through the Shell's own key
// handling and timed on the Shell's clock from the key press to the window on the half's frame, so both
// methods pay the same typing and the same report; the difference is the round trip through qorl. The
// methods take turns, a press each way per turn (PRESSES per method, 60 unless told), so that a slower
// moment of the machine falls on both.
#include "actions/Frame.hpp"
#include "bench/ProbeSupport.hpp"
#include "tests/platform/gnome/HeadlessGnome.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qorl::Frame;
using qorl::testing::HeadlessGnome;

constexpr std::uint32_t kSuper = 0xffeb, kControl = 0xffe3, kAlt = 0xffe9, kH = 0x68, kL = 0x6c;
constexpr const char* kTitle = "qorl-bench";

std::string keyvals(const std::vector<std::uint32_t>& keys) {
    std::string list = "[";
    for (std::uint32_t key : keys) list += (list.size() > 1 ? ", uint32 " : "uint32 ") + std::to_string(key);
    return list + "]";
}

std::string json(const Frame& f) {
    return nlohmann::json{{"x", f.x}, {"y", f.y}, {"width", f.width}, {"height", f.height}}.dump();
}

// Milliseconds from the press to the window on `target`, on the Shell's clock; nothing when it did not get there.
std::optional<double> timeMove(HeadlessGnome& gnome, const std::vector<std::uint32_t>& keys, const Frame& target) {
    std::string whyNot;
    const auto reply = gnome.testCall("TimeMove", {keyvals(keys), std::string("'") + kTitle + "'", "'" + json(target) + "'"}, whyNot);
    const auto at = reply ? reply->find("int64 ") : std::string::npos;
    if (at == std::string::npos) return std::nullopt;
    const long long microseconds = std::atoll(reply->c_str() + at + 6);
    if (microseconds < 0) return std::nullopt;
    return static_cast<double>(microseconds) / 1000.0;
}

struct Method {
    const char* label;
    std::vector<std::uint32_t> left, right;
    std::vector<double> times;
    int missed = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
    const int presses = argc > 1 ? std::atoi(argv[1]) : 60;
    std::string whyNot;
    auto gnome = HeadlessGnome::start(1, whyNot);
    if (!gnome) {
        std::fprintf(stderr, "qorl_gnome_bench: %s\n", whyNot.c_str());
        return 1;
    }
    gnome->session().writeConfig(R"({"shortcuts": [
  {"keys": "ctrl+cmd+h", "action": {"type": "half", "side": "left"}},
  {"keys": "ctrl+cmd+l", "action": {"type": "half", "side": "right"}}]})");
    if (!gnome->session().start({QORL_TEST_WINDOW, kTitle}, whyNot, {"QT_QPA_PLATFORM=wayland"})) {
        std::fprintf(stderr, "qorl_gnome_bench: %s\n", whyNot.c_str());
        return 1;
    }
    const bool focused = qorl::testing::waitFor(
        [&] {
            const auto w = gnome->window(kTitle);
            if (w) gnome->testCall("Activate", {std::string("'") + kTitle + "'"}, whyNot);
            return w && w->focused;
        },
        20s);
    const auto areas = gnome->workAreas();
    if (!focused || areas.size() != 1) {
        std::fprintf(stderr, "qorl_gnome_bench: the window never took the focus\n");
        return 1;
    }
    const Frame area = areas[0];
    const Frame left{area.x, area.y, area.width / 2, area.height};
    const Frame right{area.x + area.width / 2, area.y, area.width / 2, area.height};
    const auto grabbed = gnome->testCall("GrabFloor", {"['<Super><Alt>h', '<Super><Alt>l']",
                                                       "'[" + json(left) + ", " + json(right) + "]'"},
                                         whyNot);
    if (!grabbed || grabbed->find("true") == std::string::npos) {
        std::fprintf(stderr, "qorl_gnome_bench: the tests' extension could not grab the floor's keys: %s\n", whyNot.c_str());
        return 1;
    }
    const auto qorl = gnome->session().start({QORL_PROGRAM}, whyNot);
    if (!qorl) {
        std::fprintf(stderr, "qorl_gnome_bench: %s\n", whyNot.c_str());
        return 1;
    }
    // The first presses may come before qorl has taken its shortcuts.
    const bool ready = qorl::testing::waitFor(
        [&] { return timeMove(*gnome, {kSuper, kControl, kH}, left) || timeMove(*gnome, {kSuper, kControl, kL}, right); },
        20s);
    if (!ready) {
        std::fprintf(stderr, "qorl_gnome_bench: qorl's shortcuts never moved the window; it said:\n%s",
                     gnome->session().output("qorl").c_str());
        return 1;
    }

    std::vector<Method> methods{
        {"the tests' extension moving the window from its own accelerator (the floor)", {kSuper, kAlt, kH}, {kSuper, kAlt, kL}, {}, 0},
        {"qorl: ctrl+cmd+h / ctrl+cmd+l", {kSuper, kControl, kH}, {kSuper, kControl, kL}, {}, 0}};
    // Where the last press left the window: each press moves it to the other half.
    bool onLeft = false;
    for (int round = 0; round < (presses + 1) / 2; ++round) {
        for (Method& method : methods) {
            for (int i = 0; i < 2; ++i) {
                const Frame& target = onLeft ? right : left;
                const auto took = timeMove(*gnome, onLeft ? method.right : method.left, target);
                if (took) {
                    method.times.push_back(*took);
                    onLeft = !onLeft;
                } else {
                    ++method.missed;
                    onLeft = gnome->window(kTitle) && gnome->window(kTitle)->frame == left;
                }
            }
        }
    }

    std::string shellVersion = "?";
    if (const auto version = gnome->busCall({"--dest", "org.gnome.Shell", "--object-path", "/org/gnome/Shell", "--method",
                                             "org.freedesktop.DBus.Properties.Get", "org.gnome.Shell", "ShellVersion"},
                                            whyNot)) {
        const auto from = version->find('\'');
        const auto to = version->rfind('\'');
        if (from != std::string::npos && to > from) shellVersion = version->substr(from + 1, to - from - 1);
    }
    std::printf("GNOME Shell %s headless, one 1280x800 monitor; a Qt window; %u cores\n", shellVersion.c_str(),
                std::thread::hardware_concurrency());
    std::vector<double> medians;
    for (const Method& method : methods) {
        const int done = static_cast<int>(method.times.size());
        std::printf("%s: %d/%d presses moved the window\n", method.label, done, done + method.missed);
        if (method.times.empty()) return 1;
        std::printf("  key press to window on its frame   %8.2f %8.2f %8.2f  (min / median / max, ms)\n",
                    qorl::bench::percentile(method.times, 0), qorl::bench::percentile(method.times, 0.5),
                    qorl::bench::percentile(method.times, 1));
        medians.push_back(qorl::bench::percentile(method.times, 0.5));
    }
    std::printf("median against the floor: %s %.2f / %.2f ms = %.2f\n", methods[1].label, medians[1], medians[0],
                medians[1] / medians[0]);
    return 0;
}
