// `qorl export labwc` on a real headless labwc: the built program's elements in labwc's rc.xml, read without a
// complaint, and every exported shortcut pressed with wtype on a foot window and every app rule met by a new
// window, each window measured to the pixel in a screenshot and compared with the frame Quoril's own dispatch
// gives it on a desktop of the same outputs.
#include "actions/ActionDispatcher.hpp"
#include "actions/ConfigModels.hpp"
#include "actions/Frame.hpp"
#include "actions/WholePixels.hpp"
#include "config/ConfigParser.hpp"
#include "keys/HotKey.hpp"
#include "keys/HotKeyStringParser.hpp"
#include "platform/WindowSystem.hpp"
#include "platform/XkbKeyNames.hpp"
#include "platform/fake/FakeWindowSystem.hpp"
#include "tests/platform/FixtureStep.hpp"
#include "tests/platform/labwc/HeadlessLabwc.hpp"
#include "tests/platform/labwc/Screenshot.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace qorl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::PixelBox;

// Borders, title bar and foot's background in one colour that nothing else on the screen has, so that a window's
// whole frame is the box of that colour.
constexpr std::uint32_t kFrameColour = 0x3c8a5e;
constexpr const char* kFrameColourText = "3c8a5e";
constexpr std::uint32_t kEmptyDesktop = 0x000000;  // labwc without a wallpaper
constexpr int kOutputs = 2;

const std::string kTheme =
    "border.width: 3\n"
    "window.active.border.color: #3c8a5e\n"
    "window.inactive.border.color: #3c8a5e\n"
    "window.active.title.bg.color: #3c8a5e\n"
    "window.inactive.title.bg.color: #3c8a5e\n";

// How far labwc may be from Quoril, as the export says in a comment: whole percents, or gaps that labwc halves.
enum class Near { no, percents, gaps, both };

struct Press {
    std::string keys;
    std::string action;               // the config file's JSON
    std::vector<std::string> before;  // keys of other shortcuts pressed first on the new window
    Near near = Near::no;
};

struct Rule {
    std::string app;     // as the config file names it
    std::string window;  // the app id the window has
    std::string action;
    Near near = Near::no;
};

struct Desktop {
    const char* name;
    int gaps;
    std::vector<Press> presses;
    std::vector<Rule> rules;
};

// Test names and failures name the desktop, not its bytes.
void PrintTo(const Desktop& desktop, std::ostream* os) { *os << desktop.name; }

std::string configJson(const Desktop& desktop) {
    std::string text = "{\"gaps\": " + std::to_string(desktop.gaps) + ", \"shortcuts\": [";
    for (std::size_t i = 0; i < desktop.presses.size(); ++i) {
        text += std::string(i ? "," : "") + "\n{\"keys\": \"" + desktop.presses[i].keys +
                "\", \"action\": " + desktop.presses[i].action + "}";
    }
    text += "], \"apps\": [";
    for (std::size_t i = 0; i < desktop.rules.size(); ++i) {
        text += std::string(i ? "," : "") + "\n{\"app\": \"" + desktop.rules[i].app +
                "\", \"action\": " + desktop.rules[i].action + "}";
    }
    return text + "]}";
}

// The built program's `export labwc` for the config, in a home of its own; its output, or nothing.
std::optional<std::string> qorlExport(const std::string& config, std::string& whyNot) {
    std::array<char, 32> name{"/tmp/qorl-labwc-XXXXXX"};
    if (::mkdtemp(name.data()) == nullptr) return std::nullopt;
    const fs::path home = name.data();
    fs::create_directories(home / ".config/qorl");
    std::ofstream(home / ".config/qorl/config.json") << config;
    const std::string command =
        "env -i HOME='" + home.string() + "' " QORL_PROGRAM " export labwc 2>'" + (home / "err").string() + "'";
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::array<char, 4096> buffer{};
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) out.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    std::ifstream errors(home / "err");
    const std::string err{std::istreambuf_iterator<char>(errors), std::istreambuf_iterator<char>()};
    fs::remove_all(home);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !err.empty()) {
        whyNot = "qorl export labwc said: " + err;
        return std::nullopt;
    }
    return out;
}

// The exported elements inside a test rc.xml that gives the windows square corners.
std::string testRcXml(const std::string& exported) {
    const std::string open = "<labwc_config>\n";
    const auto from = exported.find(open);
    const auto to = exported.rfind("</labwc_config>");
    if (from == std::string::npos || to == std::string::npos) return {};
    return "<?xml version=\"1.0\"?>\n<labwc_config>\n  <theme><cornerRadius>0</cornerRadius></theme>\n" +
           exported.substr(from + open.size(), to - from - open.size()) + "</labwc_config>\n";
}

// wtype's arguments for a shortcut of the config, its key by the name the export binds.
std::vector<std::string> wtypeArguments(const std::string& keys) {
    const auto parsed = HotKeyStringParser::parse(keys);
    if (!parsed) return {};
    std::vector<std::string> modifiers;
    if (parsed->modifiers & ModifierMask::command) modifiers.push_back("logo");
    if (parsed->modifiers & ModifierMask::control) modifiers.push_back("ctrl");
    if (parsed->modifiers & ModifierMask::option) modifiers.push_back("alt");
    if (parsed->modifiers & ModifierMask::shift) modifiers.push_back("shift");
    const auto key = xkbKeyName(parsed->target);
    if (!key) return {};
    std::vector<std::string> args;
    for (const auto& m : modifiers) args.insert(args.end(), {"-M", m});
    args.insert(args.end(), {"-k", *key});
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) args.insert(args.end(), {"-m", *it});
    return args;
}

Frame frameOf(const PixelBox& b) {
    return {static_cast<double>(b.x), static_cast<double>(b.y), static_cast<double>(b.width),
            static_cast<double>(b.height)};
}

PixelBox boxOf(const Frame& f) {
    const Frame p = WholePixels::snapped(f);
    return {std::lround(p.x), std::lround(p.y), std::lround(p.width), std::lround(p.height)};
}

// Pixels each edge may be off: whole percents are up to half a percent of the output's side from the exact place,
// and labwc cuts the pixel off; gaps inside the output are halved on each side, up to half a gap.
struct Slack {
    long across = 0, down = 0;
};

Slack slackOf(Near near, long outputWidth, long outputHeight, int gaps) {
    Slack s;
    if (near == Near::percents || near == Near::both) {
        s.across += (outputWidth + 199) / 200 + 1;
        s.down += (outputHeight + 199) / 200 + 1;
    }
    if (near == Near::gaps || near == Near::both) {
        s.across += (gaps + 1) / 2;
        s.down += (gaps + 1) / 2;
    }
    return s;
}

bool within(const PixelBox& a, const PixelBox& b, const Slack& s) {
    return std::labs(a.x - b.x) <= s.across && std::labs(a.x + a.width - b.x - b.width) <= s.across &&
           std::labs(a.y - b.y) <= s.down && std::labs(a.y + a.height - b.y - b.height) <= s.down;
}

// What the export's comment for a shortcut or rule says of how close labwc comes.
Near nearInExport(const std::string& exported, const std::string& who) {
    const auto at = exported.find("<!-- " + who + ": ");
    if (at == std::string::npos) return Near::no;
    const std::string line = exported.substr(at, exported.find('\n', at) - at);
    const bool percents = line.find("whole percents") != std::string::npos;
    const bool gaps = line.find("half a gap") != std::string::npos;
    return percents && gaps ? Near::both : percents ? Near::percents : gaps ? Near::gaps : Near::no;
}

const char* nearName(Near near) {
    switch (near) {
    case Near::no: return "exact";
    case Near::percents: return "whole percents";
    case Near::gaps: return "half a gap";
    case Near::both: return "whole percents and half a gap";
    }
    return "";
}

class LabwcExport : public ::testing::TestWithParam<Desktop> {
protected:
    void SetUp() override {
        std::string whyNot;
        if (!testing::programOnPath("labwc")) GTEST_SKIP() << "labwc is not installed (Debian package labwc)";
        if (!testing::programOnPath("foot")) GTEST_SKIP() << "foot is not installed (Debian package foot)";
        const auto out = qorlExport(configJson(GetParam()), whyNot);
        ASSERT_TRUE(out) << whyNot;
        exported = *out;
        const std::string rc = testRcXml(exported);
        ASSERT_FALSE(rc.empty()) << exported;
        labwc = testing::HeadlessLabwc::start(rc, kTheme, kOutputs, whyNot);
        if (!labwc) GTEST_SKIP() << whyNot;
        const auto shot = labwc->screenshot(whyNot);
        ASSERT_TRUE(shot) << whyNot;
        outputWidth = shot->width / kOutputs;
        outputHeight = shot->height;
        shownOnEmptyDesktop = shot->boxOfAllBut(kEmptyDesktop);
        auto config = ConfigParser::parse(configJson(GetParam()));
        ASSERT_TRUE(config) << config.error().description();
        parsed = std::move(config).value();
        // Quoril's desktop: the same outputs side by side, nothing reserved on them.
        for (int i = 0; i < kOutputs; ++i) {
            const Frame output{static_cast<double>(i * outputWidth), 0, static_cast<double>(outputWidth),
                               static_cast<double>(outputHeight)};
            quoril.screenList.push_back({output, output});
        }
    }

    std::optional<PixelBox> frameOnScreen() {
        std::string whyNot;
        const auto shot = labwc->screenshot(whyNot);
        if (!shot) return std::nullopt;
        return shot->boxOf(kFrameColour);
    }

    // Opens a foot window of the app and waits for its frame to show and hold still.
    std::optional<PixelBox> openWindow(const std::string& appId, pid_t& foot) {
        std::string whyNot;
        const auto pid = labwc->startClient(testing::footInColour(kFrameColourText, appId), whyNot);
        EXPECT_TRUE(pid) << whyNot;
        if (!pid) return std::nullopt;
        foot = *pid;
        std::optional<PixelBox> last, now;
        testing::waitFor(
            [&] {
                last = std::exchange(now, frameOnScreen());
                return now && last == now;
            },
            10s);
        EXPECT_TRUE(now) << "foot showed no window; labwc said:\n" << labwc->log();
        return now;
    }

    void closeWindow(pid_t foot) {
        labwc->endClient(foot);
        EXPECT_TRUE(testing::waitFor([&] { return !frameOnScreen(); }, 5s)) << "foot's window stayed";
    }

    // Waits, bounded, for the window to be within the slack of the frame; where it is then.
    std::optional<PixelBox> frameNear(const PixelBox& expected, const Slack& slack) {
        std::optional<PixelBox> now;
        testing::waitFor(
            [&] {
                now = frameOnScreen();
                return now && within(*now, expected, slack);
            },
            3s);
        return now;
    }

    const Press* pressOf(const std::string& keys) const {
        for (const Press& p : GetParam().presses) {
            if (p.keys == keys) return &p;
        }
        return nullptr;
    }

    std::string exported;
    std::unique_ptr<testing::HeadlessLabwc> labwc;
    long outputWidth = 0, outputHeight = 0;
    std::optional<PixelBox> shownOnEmptyDesktop;
    QorlConfig parsed;
    FakeWindowSystem quoril;
};

TEST_P(LabwcExport, LabwcReadsTheElementsWithoutAComplaint) {
    // wlroots' Xwayland may find the host's X servers' sockets taken (the abstract ones are shared), which says
    // nothing of the config.
    std::istringstream log(labwc->log());
    std::string complaints;
    for (std::string line; std::getline(log, line);) {
        if (line.find("[xwayland/") == std::string::npos) complaints += line + "\n";
    }
    EXPECT_EQ(complaints, "") << "the rc.xml given to labwc:\n" << testRcXml(exported);
    // labwc 0.20 shows its config errors in a bar across the output; labwc 0.8 draws the pointer into the image.
    if (shownOnEmptyDesktop) {
        EXPECT_LE(shownOnEmptyDesktop->width, 64) << "shown on the empty desktop: " << *shownOnEmptyDesktop;
        EXPECT_LE(shownOnEmptyDesktop->height, 64) << "shown on the empty desktop: " << *shownOnEmptyDesktop;
    }
}

TEST_P(LabwcExport, EachShortcutPutsTheWindowWhereQuorilWould) {
    const PlacementSettings settings{static_cast<double>(GetParam().gaps), false};
    for (std::size_t i = 0; i < GetParam().presses.size(); ++i) {
        const Press& press = GetParam().presses[i];
        SCOPED_TRACE(press.keys + " " + press.action);
        const std::string who =
            "\"" + press.keys + "\" (" + std::string(kindName(parsed.shortcuts.at(i).action.kind())) + ")";
        EXPECT_EQ(nearName(nearInExport(exported, who)), std::string(nearName(press.near))) << exported;
        pid_t foot = -1;
        const auto opened = openWindow("qorl-plain", foot);
        if (!opened) continue;
        // Quoril's window starts where labwc put the new one, and takes every press labwc takes.
        quoril.windowList.clear();
        const WindowRef window = quoril.addFocusedWindow(frameOf(*opened));
        ActionDispatcher dispatcher(quoril);
        std::vector<std::string> keys = press.before;
        keys.push_back(press.keys);
        for (const std::string& k : keys) {
            const Press* p = pressOf(k);
            ASSERT_NE(p, nullptr) << k;
            const std::size_t index = static_cast<std::size_t>(p - GetParam().presses.data());
            const auto before = frameOnScreen();
            ASSERT_TRUE(before);
            quoril.windowList[window.id].frame = frameOf(*before);
            quoril.moves.clear();
            dispatcher.handle(parsed.shortcuts.at(index), settings);
            ASSERT_FALSE(quoril.moves.empty()) << "Quoril does not move the window for " << k;
            const PixelBox expected = boxOf(quoril.moves.back().frame);
            std::string whyNot;
            ASSERT_TRUE(labwc->press(wtypeArguments(k), whyNot)) << whyNot;
            const auto now = frameNear(expected, slackOf(p->near, outputWidth, outputHeight, GetParam().gaps));
            ASSERT_TRUE(now) << "the window is gone after " << k;
            EXPECT_TRUE(within(*now, expected, slackOf(p->near, outputWidth, outputHeight, GetParam().gaps)))
                << "after " << k << " labwc shows the window at " << *now << ", Quoril puts it at " << expected
                << " (" << nearName(p->near) << ")";
        }
        closeWindow(foot);
    }
}

TEST_P(LabwcExport, AnAppRulePlacesTheAppsNewWindow) {
    const PlacementSettings settings{static_cast<double>(GetParam().gaps), false};
    for (std::size_t i = 0; i < GetParam().rules.size(); ++i) {
        const Rule& rule = GetParam().rules[i];
        SCOPED_TRACE(rule.app + " " + rule.action);
        const std::string who =
            "The rule for \"" + rule.app + "\" (" + std::string(kindName(parsed.apps.at(i).action.kind())) + ")";
        EXPECT_EQ(nearName(nearInExport(exported, who)), std::string(nearName(rule.near))) << exported;
        pid_t foot = -1;
        const auto opened = openWindow(rule.window, foot);
        if (!opened) continue;
        quoril.windowList.clear();
        quoril.moves.clear();
        const WindowRef window = quoril.addFocusedWindow(Frame{100, 100, 300, 200});
        ActionDispatcher(quoril).place(window, parsed.apps.at(i).action, settings);
        ASSERT_FALSE(quoril.moves.empty());
        const PixelBox expected = boxOf(quoril.moves.back().frame);
        const Slack slack = slackOf(rule.near, outputWidth, outputHeight, GetParam().gaps);
        EXPECT_TRUE(within(*opened, expected, slack))
            << "labwc opens the window at " << *opened << ", Quoril puts it at " << expected << " ("
            << nearName(rule.near) << ")";
        closeWindow(foot);
    }
}

// Every action kind labwc can do, and keys of every sort (arrows, letters, digits, punctuation).
const Desktop kEveryKind{
    "EveryKind",
    0,
    {
        {"ctrl+alt+f", R"({"type": "fullscreen"})", {}, Near::no},
        {"ctrl+alt+m", R"({"type": "almostMaximize"})", {}, Near::no},
        {"ctrl+alt+left", R"({"type": "half", "side": "left"})", {}, Near::no},
        {"ctrl+alt+right", R"({"type": "half", "side": "right"})", {}, Near::no},
        {"ctrl+alt+up", R"({"type": "half", "side": "top"})", {}, Near::no},
        {"ctrl+alt+down", R"({"type": "half", "side": "bottom"})", {}, Near::no},
        {"ctrl+alt+c", R"({"type": "half", "side": "center"})", {}, Near::no},
        {"ctrl+alt+u", R"({"type": "quarter", "corner": "topLeft"})", {}, Near::no},
        {"ctrl+alt+i", R"({"type": "quarter", "corner": "topRight"})", {}, Near::no},
        {"ctrl+alt+j", R"({"type": "quarter", "corner": "bottomLeft"})", {}, Near::no},
        {"ctrl+alt+k", R"({"type": "quarter", "corner": "bottomRight"})", {}, Near::no},
        {"ctrl+alt+1", R"({"type": "third", "position": "first"})", {}, Near::percents},
        {"ctrl+alt+2", R"({"type": "third", "position": "center"})", {}, Near::percents},
        {"ctrl+alt+3", R"({"type": "third", "position": "last"})", {}, Near::percents},
        {"ctrl+alt+4", R"({"type": "twoThirds", "position": "first"})", {}, Near::percents},
        {"ctrl+alt+5", R"({"type": "twoThirds", "position": "last"})", {}, Near::percents},
        {"ctrl+alt+q", R"({"type": "fourth", "position": "first"})", {}, Near::no},
        {"ctrl+alt+w", R"({"type": "fourth", "position": "second"})", {}, Near::no},
        {"ctrl+alt+e", R"({"type": "fourth", "position": "third"})", {}, Near::no},
        {"ctrl+alt+r", R"({"type": "fourth", "position": "last"})", {}, Near::no},
        {"ctrl+alt+t", R"({"type": "threeFourths", "position": "first"})", {}, Near::no},
        {"ctrl+alt+y", R"({"type": "threeFourths", "position": "last"})", {}, Near::no},
        {"ctrl+alt+a", R"({"type": "sixth", "position": "topLeft"})", {}, Near::percents},
        {"ctrl+alt+s", R"({"type": "sixth", "position": "topCenter"})", {}, Near::percents},
        {"ctrl+alt+d", R"({"type": "sixth", "position": "bottomRight"})", {}, Near::percents},
        {"ctrl+alt+,", R"({"type": "custom", "x": 0.1, "y": 0.2, "w": 0.3, "h": 0.4})", {}, Near::no},
        {"ctrl+alt+v", R"({"type": "maximizeHeight"})", {}, Near::no},
        {"ctrl+alt+h", R"({"type": "moveToEdge", "edge": "left"})", {}, Near::no},
        {"ctrl+alt+l", R"({"type": "moveToEdge", "edge": "right"})", {}, Near::no},
        {"ctrl+alt+o", R"({"type": "moveToEdge", "edge": "top"})", {}, Near::no},
        {"ctrl+alt+p", R"({"type": "moveToEdge", "edge": "bottom"})", {}, Near::no},
        {"ctrl+alt+x", R"({"type": "moveToCenter"})", {"ctrl+alt+h", "ctrl+alt+o"}, Near::no},
        {"ctrl+alt+.", R"({"type": "nextScreen"})", {"ctrl+alt+u"}, Near::no},
        {"ctrl+alt+/", R"({"type": "previousScreen"})", {"ctrl+alt+j", "ctrl+alt+."}, Near::no},
        {"ctrl+alt+z", R"({"type": "restore"})", {"ctrl+alt+k"}, Near::no},
    },
    {
        {"qorl-ruled", "qorl-ruled", R"({"type": "quarter", "corner": "bottomRight"})", Near::no},
        {"qorl-third.desktop", "qorl-third", R"({"type": "third", "position": "center"})", Near::percents},
    },
};

// Gaps: labwc keeps a full gap at the output's edges and half a gap on each side of an edge between windows.
const Desktop kGaps{
    "Gaps",
    8,
    {
        {"ctrl+alt+left", R"({"type": "half", "side": "left"})", {}, Near::no},
        {"ctrl+alt+right", R"({"type": "half", "side": "right"})", {}, Near::no},
        {"ctrl+alt+f", R"({"type": "fullscreen"})", {}, Near::no},
        {"ctrl+alt+i", R"({"type": "quarter", "corner": "topRight"})", {}, Near::no},
        {"ctrl+alt+1", R"({"type": "third", "position": "first"})", {}, Near::both},
        {"ctrl+alt+w", R"({"type": "fourth", "position": "second"})", {}, Near::gaps},
        {"ctrl+alt+m", R"({"type": "almostMaximize"})", {}, Near::gaps},
        {"ctrl+alt+h", R"({"type": "moveToEdge", "edge": "left"})", {}, Near::no},
        {"ctrl+alt+p", R"({"type": "moveToEdge", "edge": "bottom"})", {}, Near::no},
        {"ctrl+alt+x", R"({"type": "moveToCenter"})", {"ctrl+alt+h"}, Near::no},
        {"ctrl+alt+.", R"({"type": "nextScreen"})", {"ctrl+alt+left"}, Near::no},
        {"ctrl+alt+z", R"({"type": "restore"})", {"ctrl+alt+i"}, Near::no},
    },
    {
        {"qorl-ruled", "qorl-ruled", R"({"type": "half", "side": "right"})", Near::no},
    },
};

INSTANTIATE_TEST_SUITE_P(Desktops, LabwcExport, ::testing::Values(kEveryKind, kGaps),
                         [](const ::testing::TestParamInfo<Desktop>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qorl
