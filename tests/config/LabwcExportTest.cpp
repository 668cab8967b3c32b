// The rc.xml for labwc: the element of every action, keys in labwc's words, what is named as not exported,
// rounding to whole percents, hostile text from the file, and a document that parses.
#include "config/ConfigLoader.hpp"
#include "config/ConfigParser.hpp"
#include "config/LabwcExport.hpp"
#include "platform/XkbKeyNames.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qorl {
namespace {

using A = Action;
using testing::HasSubstr;
using testing::Not;

std::string exported(const QorlConfig& config) { return LabwcExport::rcXml(config, xkbKeyName); }

QorlConfig oneShortcut(const std::string& keys, const Action& action) { return QorlConfig{{{keys, action}}}; }

// The lines of the text, each without its indentation.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        line.erase(0, line.find_first_not_of(' '));
        out.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// No comment holds "--" or ends in "-": the document stays well-formed whatever the file says.
void expectCommentsWellFormed(const std::string& xml) {
    for (std::size_t open = xml.find("<!--"); open != std::string::npos; open = xml.find("<!--", open + 4)) {
        const auto close = xml.find("-->", open + 4);
        ASSERT_NE(close, std::string::npos) << xml;
        const std::string body = xml.substr(open + 4, close - open - 4);
        EXPECT_EQ(body.find("--"), std::string::npos) << body;
        EXPECT_NE(body.back(), '-') << body;
    }
}

struct ActionCase {
    const char* name;
    Action action;
    std::vector<std::string> expected;  // whole lines of the document
};

class ActionExport : public testing::TestWithParam<ActionCase> {};

TEST_P(ActionExport, GivesItsElementBoundToTheKeys) {
    const std::string xml = exported(oneShortcut("ctrl+cmd+u", GetParam().action));
    const auto all = lines(xml);
    for (const std::string& line : GetParam().expected) EXPECT_THAT(all, testing::Contains(line)) << xml;
    expectCommentsWellFormed(xml);
}

const std::string keybind = R"(<keybind key="W-C-u">)";
std::string snap(const std::string& region) { return R"(<action name="SnapToRegion" region=")" + region + R"("/>)"; }
std::string region(const std::string& name, int x, int y, int w, int h) {
    return R"(<region name=")" + name + R"(" x=")" + std::to_string(x) + R"(%" y=")" + std::to_string(y) +
           R"(%" width=")" + std::to_string(w) + R"(%" height=")" + std::to_string(h) + R"(%"/>)";
}
std::string notExported(const std::string& kind, const std::string& why) {
    return R"(<!-- "ctrl+cmd+u" ()" + kind + ") is not exported: " + why + ". -->";
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, ActionExport,
    testing::Values(
        ActionCase{"fullscreen", A::fullscreen(),
                   {keybind, snap("qorl-fullscreen"), region("qorl-fullscreen", 0, 0, 100, 100)}},
        ActionCase{"almostMaximize", A::almostMaximize(),
                   {snap("qorl-almostMaximize"), region("qorl-almostMaximize", 5, 5, 90, 90)}},
        ActionCase{"halfLeft", A::half(A::Side::left), {snap("qorl-half-left"), region("qorl-half-left", 0, 0, 50, 100)}},
        ActionCase{"halfTop", A::half(A::Side::top), {region("qorl-half-top", 0, 0, 100, 50)}},
        ActionCase{"halfBottom", A::half(A::Side::bottom), {region("qorl-half-bottom", 0, 50, 100, 50)}},
        ActionCase{"halfCenter", A::half(A::Side::center), {region("qorl-half-center", 25, 0, 50, 100)}},
        ActionCase{"quarter", A::quarter(A::Corner::bottomRight), {region("qorl-quarter-bottomRight", 50, 50, 50, 50)}},
        ActionCase{"thirdCenter", A::third(A::ThirdPosition::center), {region("qorl-third-center", 33, 0, 34, 100)}},
        ActionCase{"twoThirdsLast", A::twoThirds(A::ThirdPosition::last), {region("qorl-twoThirds-last", 33, 0, 67, 100)}},
        ActionCase{"fourth", A::fourth(A::FourthPosition::second), {region("qorl-fourth-second", 25, 0, 25, 100)}},
        ActionCase{"threeFourths", A::threeFourths(A::ThreeFourthsPosition::last),
                   {region("qorl-threeFourths-last", 25, 0, 75, 100)}},
        ActionCase{"sixthTop", A::sixth(A::SixthPosition::topCenter), {region("qorl-sixth-topCenter", 33, 0, 34, 50)}},
        ActionCase{"sixthBottom", A::sixth(A::SixthPosition::bottomRight),
                   {region("qorl-sixth-bottomRight", 67, 50, 33, 50)}},
        // x, y locate the bottom-left corner in the file; labwc counts y from the top.
        ActionCase{"custom", A::custom(0.1, 0.2, 0.5, 0.3),
                   {snap("qorl-custom-10-50-50-30"), region("qorl-custom-10-50-50-30", 10, 50, 50, 30)}},
        // Edges past the screen are cut to it; a place wholly beyond it is none.
        ActionCase{"customPartlyOutside", A::custom(0.75, 0, 0.5, 1), {region("qorl-custom-75-0-25-100", 75, 0, 25, 100)}},
        ActionCase{"customOutside", A::custom(1.25, 0, 0.5, 1),
                   {notExported("custom", "the place lies outside the screen")}},
        ActionCase{"maximizeHeight", A::maximizeHeight(), {keybind, R"(<action name="Maximize" direction="vertical"/>)"}},
        ActionCase{"moveToCenter", A::moveToCenter(), {R"(<action name="AutoPlace" policy="center"/>)"}},
        ActionCase{"moveToEdge", A::moveToEdge(A::Edge::top), {R"(<action name="MoveToEdge" direction="up" snapWindows="no"/>)"}},
        ActionCase{"nextScreen", A::nextScreen(), {R"(<action name="MoveToOutput" direction="right" wrap="yes"/>)"}},
        ActionCase{"previousScreen", A::previousScreen(), {R"(<action name="MoveToOutput" direction="left" wrap="yes"/>)"}},
        ActionCase{"restore", A::restore(), {keybind, R"(<action name="UnSnap"/>)"}},
        ActionCase{"cycle", A::cycle({A::half(A::Side::left), A::half(A::Side::right)}),
                   {notExported("cycle", "a labwc key runs the same actions on every press, so it cannot step through a cycle")}},
        ActionCase{"larger", A::larger(),
                   {notExported("larger", "labwc cannot grow or shrink a window on every side within the screen")}},
        ActionCase{"smaller", A::smaller(),
                   {notExported("smaller", "labwc cannot grow or shrink a window on every side within the screen")}}),
    [](const testing::TestParamInfo<ActionCase>& info) { return std::string(info.param.name); });

TEST(LabwcExportTest, ActionsLabwcCannotDoBindNoKey) {
    for (const Action& action : {A::cycle({A::fullscreen()}), A::larger(), A::smaller()}) {
        EXPECT_THAT(exported(oneShortcut("ctrl+cmd+u", action)), Not(HasSubstr("<keybind"))) << kindName(action.kind());
    }
}

TEST(LabwcExportTest, APlaceBetweenWholePercentsIsTheNearestWithACommentSayingSo) {
    const auto all = lines(exported(oneShortcut("ctrl+cmd+u", A::third(A::ThirdPosition::first))));
    EXPECT_THAT(all, testing::Contains(region("qorl-third-first", 0, 0, 33, 100)));
    EXPECT_THAT(all, testing::Contains(
                         R"(<!-- "ctrl+cmd+u" (third): labwc takes whole percents, so qorl-third-first is the nearest )"
                         "to x 0 %, y 0 %, width 33.33 %, height 100 %. -->"));
    // A place on whole percents gets no such comment.
    EXPECT_THAT(exported(oneShortcut("ctrl+cmd+u", A::half(A::Side::left))), Not(HasSubstr("whole percents")));
}

// What a real labwc was seen to do differently: gaps halved at edges inside the output, a vertical maximise that
// goes back to the width from before a region and leaves no gaps, a move to an edge already reached that goes on
// to the next output.
TEST(LabwcExportTest, WhereLabwcOnlyComesCloseTheCommentSaysHowFar) {
    struct Case {
        Action action;
        double gaps;
        std::string says;  // the comment's text after the keys and kind; empty for none
    };
    const std::string halfAGap =
        "ith gaps, labwc keeps a window half a gap from each edge of its region inside the output, where Quoril "
        "shares the gaps so that the windows of a row are of one size: up to half a gap (4 pixels) from Quoril's "
        "place.";
    const std::string natural =
        "on a window in a region, labwc's vertical maximise takes the width and place across that the window had "
        "before it went there";
    const Case cases[] = {
        {A::half(A::Side::left), 8, ""},
        {A::quarter(A::Corner::bottomRight), 8, ""},
        {A::fullscreen(), 8, ""},
        {A::fourth(A::FourthPosition::second), 8, "W" + halfAGap},
        {A::almostMaximize(), 8, "W" + halfAGap},
        {A::fourth(A::FourthPosition::second), 0, ""},
        {A::third(A::ThirdPosition::first), 8,
         "labwc takes whole percents, so qorl-third-first is the nearest to x 0 %, y 0 %, width 33.33 %, height "
         "100 %; and w" + halfAGap},
        {A::maximizeHeight(), 0, natural + "."},
        {A::maximizeHeight(), 8, natural + ", and labwc's vertical maximise takes the output's whole height, without "
                                           "the gaps."},
        {A::moveToEdge(A::Edge::left), 0,
         "pressed with the window already at that edge, labwc moves it on to the facing edge of the output beyond."},
    };
    for (const Case& c : cases) {
        QorlConfig config = oneShortcut("ctrl+cmd+u", c.action);
        config.gaps = c.gaps;
        const std::string xml = exported(config);
        const std::string who = R"(<!-- "ctrl+cmd+u" ()" + std::string(kindName(c.action.kind())) + "): ";
        if (c.says.empty()) {
            EXPECT_THAT(xml, Not(HasSubstr(who))) << kindName(c.action.kind()) << " with gaps " << c.gaps;
        } else {
            EXPECT_THAT(lines(xml), testing::Contains(who + c.says + " -->")) << xml;
        }
        expectCommentsWellFormed(xml);
    }
}

TEST(LabwcExportTest, KeysInLabwcsWords) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"ctrl+cmd+up", "W-C-Up"},
        {"Command+Option+Left", "W-A-Left"},
        {"shift+alt+down", "A-S-Down"},
        {"ctrl+<", "C-less"},
        {"alt+&", "A-ampersand"},
        {"super+control+option+shift+u", "W-C-A-S-u"},
        {"ctrl+,", "C-comma"},
        {"alt+é", "A-eacute"},
    };
    for (const auto& [keys, labwc] : cases) {
        EXPECT_THAT(exported(oneShortcut(keys, A::fullscreen())), HasSubstr("<keybind key=\"" + labwc + "\">")) << keys;
    }
}

TEST(LabwcExportTest, ShortcutsThatCannotBeBoundAreNamed) {
    const QorlConfig config{{{"ctrl+cmd+left", A::half(A::Side::left)},
                             {"cmd+ctrl+Left", A::half(A::Side::right)},
                             {"ctrl+hyper+x", A::fullscreen()}}};
    const auto all = lines(exported(config));
    EXPECT_THAT(all, testing::Contains(R"(<!-- "cmd+ctrl+Left" (half) is not exported: an earlier shortcut has the )"
                                       "same keys, and only that one runs. -->"));
    EXPECT_THAT(all, testing::Contains(R"(<!-- "ctrl+hyper+x" (fullscreen) is not exported: its keys do not read as a )"
                                       "shortcut. -->"));
    EXPECT_THAT(all, Not(testing::Contains(snap("qorl-half-right"))));
}

TEST(LabwcExportTest, GapsAppRulesLayoutsAndAcrossDisplays) {
    QorlConfig config;
    config.gaps = 8;
    config.acrossDisplays = true;
    config.apps = {{"org.gnome.Terminal.desktop", A::half(A::Side::right)},
                   {"firefox", A::quarter(A::Corner::topLeft), 2},
                   {"editor", A::cycle({A::fullscreen()})}};
    config.layouts = {{"coding", "ctrl+alt+c", {{"firefox", A::fullscreen()}}}, {"desk", "", {{"foot", A::fullscreen()}}}};
    const std::string xml = exported(config);
    const auto all = lines(xml);
    EXPECT_THAT(xml, HasSubstr("<core>\n    <gap>8</gap>\n  </core>\n"));
    EXPECT_THAT(all, testing::Contains(R"(<!-- "acrossDisplays" is not exported: labwc's regions keep a window on its output. -->)"));
    EXPECT_THAT(xml, HasSubstr("<windowRule identifier=\"org.gnome.Terminal\" type=\"normal\">\n      " + snap("qorl-half-right") +
                               "\n    </windowRule>\n"));
    EXPECT_THAT(xml, HasSubstr("<windowRule identifier=\"firefox\" type=\"normal\">\n      " + snap("qorl-quarter-topLeft")));
    EXPECT_THAT(all, testing::Contains(
                         R"(<!-- The rule for "firefox" (quarter): its display 2 is not exported, since labwc names )"
                         "outputs rather than counting them; put a MoveToOutput action with the output's name before the "
                         "place. -->"));
    EXPECT_THAT(all, testing::Contains(R"(<!-- The rule for "editor" (cycle) is not exported: a labwc key runs the same )"
                                       "actions on every press, so it cannot step through a cycle. -->"));
    EXPECT_THAT(all, testing::Contains(R"(<!-- The layout "coding" ("ctrl+alt+c") is not exported: labwc cannot place )"
                                       "several apps' windows from one key. -->"));
    EXPECT_THAT(all, testing::Contains(R"(<!-- The layout "desk" is not exported: labwc cannot place several apps' )"
                                       "windows from one key. -->"));
    EXPECT_THAT(exported(QorlConfig{}), Not(HasSubstr("<gap>")));
}

// Text of the file reaches attributes escaped and comments without "--" or control characters, and the whole
// document still parses.
TEST(LabwcExportTest, HostileTextStaysInsideItsAttributeOrComment) {
    QorlConfig config;
    config.shortcuts = {{"ctrl+<!--&\"", A::fullscreen()}, {"ctrl+x-", A::fullscreen()}};
    config.apps = {{"a\"<b>&c--d'", A::fullscreen()}, {"term\x1b]0;x\x07", A::fullscreen()}, {"fire*", A::fullscreen()}, {"[ab]c", A::fullscreen()},
                   {"odd\xEF\xBF\xBE", A::fullscreen()}};
    config.layouts = {{"--><evil/><!--", "ctrl+\n-", {}}, {"\xEF\xBF\xBF", "ctrl+l", {}}};
    const std::string xml = exported(config);
    expectCommentsWellFormed(xml);
    EXPECT_THAT(xml, HasSubstr(R"(<windowRule identifier="a&quot;&lt;b&gt;&amp;c--d&apos;" type="normal">)"));
    EXPECT_THAT(xml, HasSubstr(R"(The rule for "term\x1b]0;x\x07" (fullscreen) is not exported: its app id holds a )"
                               "character that rc.xml cannot hold."));
    EXPECT_THAT(xml, HasSubstr("The rule for \"odd\uFFFD\" (fullscreen) is not exported: its app id holds a character "
                               "that rc.xml cannot hold."));
    for (const char* app : {"fire*", "[ab]c"}) {
        EXPECT_THAT(xml, HasSubstr("The rule for \"" + std::string(app) +
                                   "\" (fullscreen) is not exported: labwc reads *, ? and [ in an app id as patterns"));
    }
    EXPECT_THAT(xml, Not(HasSubstr("\x1b")));

    char path[] = "/tmp/qorl-labwc-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::ofstream(path) << xml;
    // The layout's name closes no comment: the only elements are those written on purpose.
    const std::string check = "python3 -c 'import sys, xml.dom.minidom; "
                              "assert not xml.dom.minidom.parse(sys.argv[1]).getElementsByTagName(\"evil\")' " +
                              std::string(path);
    EXPECT_EQ(std::system(check.c_str()), 0) << xml;
    std::filesystem::remove(path);
}

TEST(LabwcExportTest, TheDefaultConfig) {
    const auto config = ConfigParser::parse(ConfigLoader::defaultConfigJSON);
    ASSERT_TRUE(config);
    EXPECT_EQ(exported(*config),
              "<?xml version=\"1.0\"?>\n"
              "<!-- Made by qorl export labwc. Paste the elements inside labwc_config into ~/.config/labwc/rc.xml (into "
              "its own elements of the same names, where it has them), then run labwc -r to make labwc read it again. -->\n"
              "<labwc_config>\n"
              "  <regions>\n"
              "    <region name=\"qorl-fullscreen\" x=\"0%\" y=\"0%\" width=\"100%\" height=\"100%\"/>\n"
              "  </regions>\n"
              "  <keyboard>\n"
              "    <!-- labwc's own keys: keep this once in your keyboard, unless you bind every key yourself. -->\n"
              "    <default/>\n"
              "    <keybind key=\"W-C-u\">\n"
              "      <action name=\"SnapToRegion\" region=\"qorl-fullscreen\"/>\n"
              "    </keybind>\n"
              "    <!-- \"ctrl+cmd+up\" (cycle) is not exported: a labwc key runs the same actions on every press, so it "
              "cannot step through a cycle. -->\n"
              "    <!-- \"ctrl+cmd+right\" (nextScreen): labwc takes the output to the right, wrapping around, which is "
              "the next display when the displays stand side by side. -->\n"
              "    <keybind key=\"W-C-Right\">\n"
              "      <action name=\"MoveToOutput\" direction=\"right\" wrap=\"yes\"/>\n"
              "    </keybind>\n"
              "  </keyboard>\n"
              "</labwc_config>\n");
}

}  // namespace
}  // namespace qorl
