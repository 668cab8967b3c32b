// The config reader: every word of the file, every error sentence, and hand-edited files that are broken.
#include "common/Unicode.hpp"
#include "config/ConfigLoader.hpp"
#include "config/ConfigParser.hpp"
#include "config/JsonReader.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace qorl {
namespace {

using namespace std::string_literals;
using A = Action;
using testing::HasSubstr;
using testing::StartsWith;

// A file with one binding of the keys ctrl+cmd+u to the given action object.
std::string fileWithAction(const std::string& action) {
    return R"({"shortcuts": [{"keys": "ctrl+cmd+u", "action": )" + action + "}]}";
}

std::string descriptionOf(const std::string& file) {
    const auto result = ConfigParser::parse(file);
    return result ? "(parsed)" : result.error().description();
}

TEST(ConfigParser, ReadsTheDefaultFile) {
    const auto config = ConfigParser::parse(ConfigLoader::defaultConfigJSON);
    ASSERT_TRUE(config) << config.error().description();
    const QorlConfig expected{{
        {"ctrl+cmd+u", A::fullscreen()},
        {"ctrl+cmd+up", A::cycle({A::quarter(A::Corner::topLeft), A::quarter(A::Corner::topRight),
                                  A::quarter(A::Corner::bottomRight), A::quarter(A::Corner::bottomLeft)})},
        {"ctrl+cmd+right", A::nextScreen()},
    }};
    EXPECT_EQ(*config, expected);
}

struct Accepted {
    const char* name;
    std::string file;
    QorlConfig expected;
};

void PrintTo(const Accepted& c, std::ostream* os) { *os << c.name; }

class AcceptedFiles : public testing::TestWithParam<Accepted> {};

TEST_P(AcceptedFiles, ReadAsExpected) {
    const auto config = ConfigParser::parse(GetParam().file);
    ASSERT_TRUE(config) << config.error().description();
    EXPECT_EQ(*config, GetParam().expected);
}

QorlConfig one(A action, std::string keys = "ctrl+cmd+u") { return QorlConfig{{{std::move(keys), std::move(action)}}}; }

QorlConfig withPlaces(std::vector<AppPlace> apps, std::vector<Layout> layouts) {
    QorlConfig config;
    config.apps = std::move(apps);
    config.layouts = std::move(layouts);
    return config;
}

INSTANTIATE_TEST_SUITE_P(
    ConfigParser, AcceptedFiles,
    testing::Values(
        Accepted{"emptyShortcuts", R"({"shortcuts": []})", QorlConfig{}},
        Accepted{"maximizeIsFullscreen", fileWithAction(R"({"type": "maximize"})"), one(A::fullscreen())},
        Accepted{"customIntegersAreDoubles", fileWithAction(R"({"type": "custom", "x": 0, "y": 1, "w": 0.5, "h": -2})"),
                 one(A::custom(0.0, 1.0, 0.5, -2.0))},
        Accepted{"customNumbersOutOfRangeAreKept",
                 fileWithAction(R"({"type": "custom", "x": 1e300, "y": 18446744073709551615, "w": -0.0, "h": 2.5e-308})"),
                 one(A::custom(1e300, 18446744073709551615.0, -0.0, 2.5e-308))},
        Accepted{"emptyCycle", fileWithAction(R"({"type": "cycle", "steps": []})"), one(A::cycle({}))},
        Accepted{"maximizeAsCycleStep", fileWithAction(R"({"type": "cycle", "steps": [{"type": "maximize"}]})"),
                 one(A::cycle({A::fullscreen()}))},
        Accepted{"unknownMembersIgnored",
                 R"({"version": 2, "shortcuts": [{"name": "x", "keys": "a", "action": {"type": "quarter", "corner": "topLeft", "side": "left"}}]})",
                 one(A::quarter(A::Corner::topLeft), "a")},
        Accepted{"emptyKeysAndEqualKeysAreKept",
                 R"({"shortcuts": [{"keys": "", "action": {"type": "restore"}}, {"keys": "", "action": {"type": "larger"}}]})",
                 QorlConfig{{{"", A::restore()}, {"", A::larger()}}}},
        Accepted{"keysAreNotInterpreted", R"({"shortcuts": [{"keys": "\u00e9 \/x\n", "action": {"type": "restore"}}]})",
                 one(A::restore(), "\xC3\xA9 /x\n")},
        Accepted{"repeatedMemberKeepsTheLast", fileWithAction(R"({"type": "half", "side": "left", "side": "right"})"),
                 one(A::half(A::Side::right))},
        Accepted{"byteOrderMarkAndWhitespace", "\xEF\xBB\xBF \n\t{\"shortcuts\" : [ ] }\r\n", QorlConfig{}},
        Accepted{"gaps", R"({"gaps": 12, "shortcuts": []})", QorlConfig{{}, 12}},
        Accepted{"gapsWrittenWithAFraction", R"({"shortcuts": [], "gaps": 12.0})", QorlConfig{{}, 12}},
        Accepted{"gapsOfZero", R"({"gaps": -0, "shortcuts": []})", QorlConfig{}},
        Accepted{"gapsAtTheLargest", R"({"gaps": 1000, "shortcuts": []})", QorlConfig{{}, 1000}},
        Accepted{"acrossDisplays", R"({"acrossDisplays": true, "shortcuts": []})", QorlConfig{{}, 0, true}},
        Accepted{"acrossDisplaysOff", R"({"shortcuts": [], "acrossDisplays": false})", QorlConfig{}},
        Accepted{"acrossDisplaysWithGaps", R"({"gaps": 8, "acrossDisplays": true, "shortcuts": []})",
                 QorlConfig{{}, 8, true}},
        Accepted{"emptyAppsAndLayouts", R"({"shortcuts": [], "apps": [], "layouts": []})", QorlConfig{}},
        Accepted{"apps",
                 R"({"shortcuts": [], "apps": [{"app": "org.gnome.Terminal.desktop", "action": {"type": "half", "side": "left"}},
                     {"app": "Firefox", "action": {"type": "cycle", "steps": [{"type": "maximize"}]}, "display": 2}]})",
                 withPlaces({{"org.gnome.Terminal.desktop", A::half(A::Side::left)},
                             {"Firefox", A::cycle({A::fullscreen()}), 2}},
                            {})},
        Accepted{"layouts",
                 R"({"shortcuts": [], "layouts": [
                     {"name": "coding", "keys": "ctrl+alt+1", "places": [
                       {"app": "code", "action": {"type": "twoThirds", "position": "first"}, "launch": true},
                       {"app": "foot", "action": {"type": "third", "position": "last"}, "display": 1, "launch": false}]},
                     {"name": "Chat", "keys": "ctrl+alt+2", "places": [{"app": "chat", "action": {"type": "restore"}}]}]})",
                 withPlaces({},
                            {{"coding", "ctrl+alt+1",
                              {{"code", A::twoThirds(A::ThirdPosition::first), std::nullopt, true},
                               {"foot", A::third(A::ThirdPosition::last), 1}}},
                             {"Chat", "ctrl+alt+2", {{"chat", A::restore()}}}})},
        Accepted{"displayWrittenWithAFraction",
                 R"({"shortcuts": [], "apps": [{"app": "a", "action": {"type": "restore"}, "display": 100.0}]})",
                 withPlaces({{"a", A::restore(), 100}}, {})},
        Accepted{"unknownMembersOfPlacesAndLayoutsIgnored",
                 R"({"shortcuts": [], "apps": [{"app": "a", "action": {"type": "restore"}, "note": 1}],
                     "layouts": [{"name": "n", "keys": "cmd+1", "places": [{"app": "b", "action": {"type": "larger"}, "when": "now"}], "icon": null}]})",
                 withPlaces({{"a", A::restore()}}, {{"n", "cmd+1", {{"b", A::larger()}}}})},
        Accepted{"appIdsAndNamesKeptAsWritten",
                 R"({"shortcuts": [], "apps": [{"app": "Org.Gnome.Nautilus", "action": {"type": "restore"}}],
                     "layouts": [{"name": "Mail \u00e9", "keys": "cmd+2", "places": [{"app": "x y", "action": {"type": "restore"}}]}]})",
                 withPlaces({{"Org.Gnome.Nautilus", A::restore()}}, {{"Mail \u00e9", "cmd+2", {{"x y", A::restore()}}}})}),
    [](const auto& info) { return std::string(info.param.name); });

// What a file that loads writes in vain: members written twice, keys bound twice.
struct Warned {
    const char* name;
    std::string file;
    std::vector<std::string> warnings;
};

void PrintTo(const Warned& c, std::ostream* os) { *os << c.name; }

class LoadWarnings : public testing::TestWithParam<Warned> {};

TEST_P(LoadWarnings, NameWhatNeverCountsInOneLineEach) {
    const auto loaded = ConfigParser::parseWithWarnings(GetParam().file);
    ASSERT_TRUE(loaded) << loaded.error().description();
    EXPECT_EQ(loaded->warnings, GetParam().warnings);
    // The warnings change nothing of what is read.
    EXPECT_EQ(loaded->config, *ConfigParser::parse(GetParam().file));
}

const std::string kRepeated = "the config file writes these members more than once in one object, and only the last of each counts: ";
const std::string kShadowed = "these shortcuts never run, since one before them in the config file has the same keys: ";
const std::string kLayoutShadowed =
    "these layouts do not run by their keys, since a shortcut or a layout before them has the same keys: ";

std::string binding(const std::string& keys, const std::string& type = "restore") {
    return R"({"keys": ")" + keys + R"(", "action": {"type": ")" + type + R"("}})";
}

std::string layout(const std::string& name, const std::string& keys) {
    return R"({"name": ")" + name + R"(", "keys": ")" + keys + R"(", "places": [{"app": "a", "action": {"type": "restore"}}]})";
}

INSTANTIATE_TEST_SUITE_P(
    ConfigParser, LoadWarnings,
    testing::Values(
        Warned{"none", std::string(ConfigLoader::defaultConfigJSON), {}},
        Warned{"shortcutsTwice",
               R"({"shortcuts": [)" + binding("cmd+left") + R"(], "shortcuts": [)" + binding("cmd+right") + "]}",
               {kRepeated + "shortcuts"}},
        Warned{"gapsAndShortcutsTwiceInOneLine",
               R"({"gaps": 4, "shortcuts": [], "gaps": 8, "shortcuts": [], "shortcuts": []})",
               {kRepeated + "gaps, shortcuts"}},
        Warned{"aMemberOfAnAction",
               R"({"shortcuts": [)" + binding("a") + R"(, {"keys": "b", "action": {"type": "half", "side": "left", "side": "right"}}]})",
               {kRepeated + "shortcuts[1].action.side"}},
        Warned{"sameKeysSpelledAlike", R"({"shortcuts": [)" + binding("cmd+left") + ", " + binding("cmd+left", "larger") + "]}",
               {kShadowed + "'cmd+left'"}},
        Warned{"sameKeysSpelledOtherwise",
               R"({"shortcuts": [)" + binding("cmd+ctrl+u") + ", " + binding("ctrl+command+U") + ", " +
                   binding("option+shift+Left") + ", " + binding("shift+alt+left") + "]}",
               {kShadowed + "'ctrl+command+U' (as 'cmd+ctrl+u'), 'shift+alt+left' (as 'option+shift+Left')"}},
        Warned{"canonicallyEqualCharacters",
               R"({"shortcuts": [)" + binding("ctrl+\u00e9") + ", " + binding("ctrl+e\u0301") + "]}",
               {kShadowed + "'ctrl+e\xCC\x81' (as 'ctrl+\xC3\xA9')"}},
        Warned{"otherModifiersOrKeysAreOtherBindings",
               R"({"shortcuts": [)" + binding("cmd+u") + ", " + binding("ctrl+u") + ", " + binding("cmd+shift+u") + ", " +
                   binding("cmd+i") + ", " + binding("cmd+up") + "]}",
               {}},
        Warned{"keysThatDoNotParseAreNotCompared",
               R"({"shortcuts": [)" + binding("cmd+") + ", " + binding("cmd+") + ", " + binding("") + ", " + binding("") + "]}",
               {}},
        Warned{"bothKinds",
               R"({"shortcuts": [)" + binding("cmd+left") + ", " + binding("cmd+left") + R"(], "gaps": 2, "gaps": 3})",
               {kRepeated + "gaps", kShadowed + "'cmd+left'"}},
        Warned{"aLongListIsCut",
               [] {
                   std::string file = R"({"shortcuts": [)" + binding("cmd+u");
                   for (int i = 0; i < 12; ++i) file += ", " + binding("cmd+u");
                   return file + "]}";
               }(),
               {kShadowed + "'cmd+u', 'cmd+u', 'cmd+u', 'cmd+u', 'cmd+u', 'cmd+u', 'cmd+u', 'cmd+u', 'cmd+u', 'cmd+u' and 2 more"}},
        Warned{"layoutKeysOfAShortcutOrAnEarlierLayoutHoweverSpelled",
               R"({"shortcuts": [)" + binding("ctrl+alt+1") + R"(], "layouts": [)" + layout("coding", "alt+ctrl+1") + ", " +
                   layout("mail", "cmd+m") + ", " + layout("chat", "command+M") + "]}",
               {kLayoutShadowed + "'coding' (the shortcut 'ctrl+alt+1'), 'chat' (the layout 'mail')"}},
        Warned{"layoutsOfOtherKeysAreNotNamed",
               R"({"shortcuts": [)" + binding("ctrl+alt+1") + R"(], "layouts": [)" + layout("a", "ctrl+alt+2") + ", " +
                   layout("b", "ctrl+shift+1") + "]}",
               {}},
        Warned{"shortcutsAndLayoutsEachInTheirLine",
               R"({"shortcuts": [)" + binding("cmd+u") + ", " + binding("cmd+u") + R"(], "layouts": [)" +
                   layout("a", "cmd+u") + "]}",
               {kShadowed + "'cmd+u'", kLayoutShadowed + "'a' (the shortcut 'cmd+u')"}},
        Warned{"aMemberOfAPlaceWrittenTwice",
               R"({"shortcuts": [], "apps": [{"app": "a", "app": "b", "action": {"type": "restore"}}]})",
               {kRepeated + "apps[0].app"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every type word with every word of its payload.
TEST(ConfigParser, ReadsEveryWordOfTheVocabulary) {
    struct Simple {
        const char* type;
        A action;
    };
    for (const Simple& s : {Simple{"fullscreen", A::fullscreen()}, Simple{"almostMaximize", A::almostMaximize()},
                            Simple{"maximizeHeight", A::maximizeHeight()}, Simple{"larger", A::larger()},
                            Simple{"smaller", A::smaller()}, Simple{"moveToCenter", A::moveToCenter()},
                            Simple{"nextScreen", A::nextScreen()}, Simple{"previousScreen", A::previousScreen()},
                            Simple{"restore", A::restore()}}) {
        EXPECT_EQ(ConfigParser::parse(fileWithAction(std::string(R"({"type": ")") + s.type + "\"}")), one(s.action))
            << s.type;
    }
    const auto check = [](const std::string& type, const std::string& member, auto make, const auto& cases) {
        for (const auto value : cases) {
            const std::string file =
                fileWithAction("{\"type\": \"" + type + "\", \"" + member + "\": \"" + std::string(toRaw(value)) + "\"}");
            EXPECT_EQ(ConfigParser::parse(file), one(make(value))) << file;
        }
    };
    check("half", "side", &A::half, allCases<A::Side>());
    check("quarter", "corner", &A::quarter, allCases<A::Corner>());
    check("third", "position", &A::third, allCases<A::ThirdPosition>());
    check("twoThirds", "position", &A::twoThirds, allCases<A::ThirdPosition>());
    check("fourth", "position", &A::fourth, allCases<A::FourthPosition>());
    check("threeFourths", "position", &A::threeFourths, allCases<A::ThreeFourthsPosition>());
    check("sixth", "position", &A::sixth, allCases<A::SixthPosition>());
    check("moveToEdge", "edge", &A::moveToEdge, allCases<A::Edge>());
}

struct Rejected {
    const char* name;
    std::string file;
    std::string description;
};

void PrintTo(const Rejected& c, std::ostream* os) { *os << c.name; }

class RejectedFiles : public testing::TestWithParam<Rejected> {};

TEST_P(RejectedFiles, FailWithTheirSentence) { EXPECT_EQ(descriptionOf(GetParam().file), GetParam().description); }

std::string nulByteAt(int line, int column) {
    return "invalid JSON: parse error at line " + std::to_string(line) + ", column " + std::to_string(column) +
           ": a NUL byte cannot appear in JSON text (in a string it is written \\u0000)";
}

std::string badGaps(const std::string& value) {
    return "'gaps' is " + value +
           ", but it must be a whole number of pixels from 0 to 1000 - write it as a number such as 8, or leave it out";
}

std::string notABoolean(const std::string& value) {
    return "'acrossDisplays' is " + value + ", but it must be true or false - write true to turn it on, or leave it out";
}

// A file with the given "apps" member, and one with a layout of the given places.
std::string withApps(const std::string& apps) { return R"({"shortcuts": [], "apps": )" + apps + "}"; }
std::string withLayoutPlaces(const std::string& places) {
    return R"({"shortcuts": [], "layouts": [{"name": "coding", "keys": "ctrl+alt+1", "places": )" + places + "}]}";
}
std::string withLayouts(const std::string& layouts) { return R"({"shortcuts": [], "layouts": )" + layouts + "}"; }

const std::string kRestore = R"({"type": "restore"})";
const std::string kAppExpected =
    "the app's id without spaces around it, such as \"firefox\" - 'qorl windows' lists the ids of the open windows";
const std::string kAppWithoutNul = "the app's id without a NUL character in it, such as \"firefox\" - 'qorl windows' "
                                   "lists the ids of the open windows";
const std::string kActionExpected = "an action written as in a shortcut, such as {\"type\": \"half\", \"side\": \"left\"}";
const std::string kDisplayExpected =
    "a whole number from 1 to 100, 1 being the leftmost display - or leave it out for the display the window is on";
const std::string kPlaceExpected = "an object with an \"app\" and an \"action\"";
const std::string kPlacesExpected = "a list of one or more places, each an object with an \"app\" and an \"action\"";
const std::string kKeysExpected = "keys written as in a shortcut, such as \"ctrl+alt+1\"";

const std::string restoreInCycle = "cycle steps cannot be type 'restore' - only actions that place a window on the screen can be cycled";

INSTANTIATE_TEST_SUITE_P(
    ConfigParser, RejectedFiles,
    testing::Values(
        Rejected{"topLevelArray", R"([{"shortcuts": []}])", "invalid JSON: top level is not an object"},
        Rejected{"negativeGaps", R"({"gaps": -4, "shortcuts": []})", badGaps("-4")},
        Rejected{"gapsOfHalfAPixel", R"({"gaps": 7.5, "shortcuts": []})", badGaps("7.5")},
        Rejected{"gapsPastTheLargest", R"({"gaps": 1001, "shortcuts": []})", badGaps("1001")},
        Rejected{"hugeGaps", R"({"gaps": 1e300, "shortcuts": []})", badGaps("1e+300")},
        Rejected{"gapsAsText", R"({"gaps": "12", "shortcuts": []})", badGaps("\"12\"")},
        Rejected{"gapsAsABoolean", R"({"gaps": true, "shortcuts": []})", badGaps("true")},
        Rejected{"gapsAsNull", R"({"gaps": null, "shortcuts": []})", badGaps("null")},
        Rejected{"acrossDisplaysAsText", R"({"acrossDisplays": "true", "shortcuts": []})", notABoolean("\"true\"")},
        Rejected{"acrossDisplaysAsANumber", R"({"acrossDisplays": 1, "shortcuts": []})", notABoolean("1")},
        Rejected{"acrossDisplaysAsNull", R"({"acrossDisplays": null, "shortcuts": []})", notABoolean("null")},
        Rejected{"topLevelFragment", R"("shortcuts")", "invalid JSON: top level is not an object"},
        Rejected{"noShortcuts", R"({"shortcut": []})", "missing field 'shortcuts' in top level"},
        Rejected{"shortcutsHoldsAString", R"({"shortcuts": ["ctrl+u"]})", "missing field 'shortcuts' in top level"},
        Rejected{"shortcutsIsAnObject", R"({"shortcuts": {}})", "missing field 'shortcuts' in top level"},
        // Every element must be an object before any binding is read.
        Rejected{"nonObjectAfterBadBinding", R"({"shortcuts": [{"keys": 1}, 2]})", "missing field 'shortcuts' in top level"},
        Rejected{"keysIsANumber", R"({"shortcuts": [{"keys": 1, "action": {"type": "restore"}}]})",
                 "missing field 'keys' in shortcut"},
        Rejected{"emptyBinding", R"({"shortcuts": [{}]})", "missing field 'keys' in shortcut"},
        Rejected{"noAction", R"({"shortcuts": [{"keys": "ctrl+cmd+u"}]})", "missing field 'action' in shortcut 'ctrl+cmd+u'"},
        Rejected{"actionIsAString", fileWithAction(R"("restore")"), "missing field 'action' in shortcut 'ctrl+cmd+u'"},
        Rejected{"noType", fileWithAction(R"({"side": "left"})"), "missing field 'type' in action"},
        Rejected{"typeIsANumber", fileWithAction(R"({"type": 3})"), "missing field 'type' in action"},
        Rejected{"typeWithCapital", fileWithAction(R"({"type": "Fullscreen"})"), "unknown action type 'Fullscreen'"},
        Rejected{"typeWithSpace", fileWithAction(R"({"type": "restore "})"), "unknown action type 'restore '"},
        Rejected{"halfMiddle", fileWithAction(R"({"type": "half", "side": "middle"})"), "missing field 'side' in action 'half'"},
        Rejected{"halfSideNotAString", fileWithAction(R"({"type": "half", "side": 1})"), "missing field 'side' in action 'half'"},
        Rejected{"quarterLowerCaseL", fileWithAction(R"({"type": "quarter", "corner": "topleft"})"),
                 "missing field 'corner' in action 'quarter'"},
        Rejected{"sixthNoPosition", fileWithAction(R"({"type": "sixth"})"), "missing field 'position' in action 'sixth'"},
        Rejected{"twoThirdsSecond", fileWithAction(R"({"type": "twoThirds", "position": "second"})"),
                 "missing field 'position' in action 'twoThirds'"},
        Rejected{"moveToEdgeCenter", fileWithAction(R"({"type": "moveToEdge", "edge": "center"})"),
                 "missing field 'edge' in action 'moveToEdge'"},
        Rejected{"customNoH", fileWithAction(R"({"type": "custom", "x": 0, "y": 0, "w": 1})"),
                 "missing field 'x/y/w/h' in action 'custom'"},
        Rejected{"customNumberAsText", fileWithAction(R"({"type": "custom", "x": "0", "y": 0, "w": 1, "h": 1})"),
                 "missing field 'x/y/w/h' in action 'custom'"},
        Rejected{"customBoolean", fileWithAction(R"({"type": "custom", "x": true, "y": 0, "w": 1, "h": 1})"),
                 "missing field 'x/y/w/h' in action 'custom'"},
        Rejected{"customNull", fileWithAction(R"({"type": "custom", "x": null, "y": 0, "w": 1, "h": 1})"),
                 "missing field 'x/y/w/h' in action 'custom'"},
        Rejected{"restoreInCycle", fileWithAction(R"({"type": "cycle", "steps": [{"type": "half", "side": "left"}, {"type": "restore"}]})"),
                 restoreInCycle},
        Rejected{"nestedCycle",
                 fileWithAction(R"({"type": "cycle", "steps": [{"type": "cycle", "steps": [{"type": "fullscreen"}]}]})"),
                 "cycle steps cannot be type 'cycle' - only actions that place a window on the screen can be cycled"},
        Rejected{"stepOwnErrorFirst", fileWithAction(R"({"type": "cycle", "steps": [{"type": "quarter"}]})"),
                 "missing field 'corner' in action 'quarter'"},
        Rejected{"stepBodyBeforePlacementRule", fileWithAction(R"({"type": "cycle", "steps": [{"type": "moveToEdge"}]})"),
                 "missing field 'edge' in action 'moveToEdge'"},
        Rejected{"stepWithoutType", fileWithAction(R"({"type": "cycle", "steps": [{}]})"), "missing field 'type' in action"},
        Rejected{"stepUnknownType", fileWithAction(R"({"type": "cycle", "steps": [{"type": "Half"}]})"),
                 "unknown action type 'Half'"},
        Rejected{"noSteps", fileWithAction(R"({"type": "cycle"})"), "missing field 'steps' in action 'cycle'"},
        Rejected{"stepsHoldsAString", fileWithAction(R"({"type": "cycle", "steps": [{"type": "restore"}, "fullscreen"]})"),
                 "missing field 'steps' in action 'cycle'"},
        // The JSON library stops at a NUL byte as if the text ended there, which would drop whatever follows.
        Rejected{"nulAfterTheDocument", "{\"shortcuts\":[]}\0{\"shortcuts\": [{\"keys\": \"x\"}]}"s, nulByteAt(1, 17)},
        Rejected{"nulInTheDocument", "{\n  \"shortcuts\": [\0]}"s, nulByteAt(2, 17)},
        Rejected{"nulInAString", fileWithAction("{\"type\": \"restore\0\"}"s), nulByteAt(1, 66)},
        Rejected{"nulFirst", "\0{\"shortcuts\": []}"s, nulByteAt(1, 1)},
        Rejected{"errorBeforeTheNulWins", "{\"shortcuts\": [],}\0"s,
                 "invalid JSON: parse error at line 1, column 18: syntax error while parsing object key - unexpected '}'; "
                 "expected string literal"},
        // Texts from the file are quoted by their first 80 characters, however long they are.
        Rejected{"longTypeQuotedShort", fileWithAction(R"({"type": ")" + std::string(100000, 't') + R"("})"),
                 "unknown action type '" + std::string(80, 't') + "\u2026'"},
        Rejected{"longKeysQuotedShort", R"({"shortcuts": [{"keys": ")" + std::string(100000, 'k') + R"("}]})",
                 "missing field 'action' in shortcut '" + std::string(80, 'k') + "\u2026'"},
        // "apps": each place and each of its members.
        Rejected{"appsIsAnObject", withApps("{}"),
                 "'apps' is {}, but it must be a list of app places, each an object with an \"app\" and an \"action\""},
        Rejected{"appsIsNull", withApps("null"),
                 "'apps' is null, but it must be a list of app places, each an object with an \"app\" and an \"action\""},
        Rejected{"appIsAString", withApps(R"([{"app": "a", "action": )" + kRestore + R"(}, "firefox"])"),
                 "'apps[1]' is \"firefox\", but it must be " + kPlaceExpected},
        Rejected{"appWithoutId", withApps("[{\"action\": " + kRestore + "}]"), "'apps[0].app' is missing - it must be " + kAppExpected},
        Rejected{"appIdANumber", withApps("[{\"app\": 7, \"action\": " + kRestore + "}]"),
                 "'apps[0].app' is 7, but it must be " + kAppExpected},
        Rejected{"appIdEmpty", withApps("[{\"app\": \"\", \"action\": " + kRestore + "}]"),
                 "'apps[0].app' is \"\", but it must be " + kAppExpected},
        Rejected{"appIdWithSpacesAround", withApps("[{\"app\": \"firefox \", \"action\": " + kRestore + "}]"),
                 "'apps[0].app' is \"firefox \", but it must be " + kAppExpected},
        Rejected{"appIdWithANul", withApps(R"([{"app": "fire\u0000fox", "action": {"type": "restore"}}])"),
                 "'apps[0].app' is \"fire\\u0000fox\", but it must be " + kAppWithoutNul},
        Rejected{"appIdAnArray", withApps(R"([{"app": ["a", "b"], "action": {"type": "restore"}}])"),
                 "'apps[0].app' is [\u2026], but it must be " + kAppExpected},
        Rejected{"appWithoutAction", withApps(R"([{"app": "a"}])"), "'apps[0].action' is missing - it must be " + kActionExpected},
        Rejected{"appActionAString", withApps(R"([{"app": "a", "action": "restore"}])"),
                 "'apps[0].action' is \"restore\", but it must be " + kActionExpected},
        Rejected{"appActionOfItsOwnError", withApps(R"([{"app": "a", "action": {"type": "half", "side": "middle"}}])"),
                 "'apps[0].action' is not an action a shortcut could run: missing field 'side' in action 'half'"},
        Rejected{"appActionACycleOfRestore",
                 withApps(R"([{"app": "a", "action": {"type": "cycle", "steps": [{"type": "restore"}]}}])"),
                 "'apps[0].action' is not an action a shortcut could run: " + restoreInCycle},
        Rejected{"displayZero", withApps(R"([{"app": "a", "action": {"type": "restore"}, "display": 0}])"),
                 "'apps[0].display' is 0, but it must be " + kDisplayExpected},
        Rejected{"displayNegative", withApps(R"([{"app": "a", "action": {"type": "restore"}, "display": -1}])"),
                 "'apps[0].display' is -1, but it must be " + kDisplayExpected},
        Rejected{"displayAFraction", withApps(R"([{"app": "a", "action": {"type": "restore"}, "display": 1.5}])"),
                 "'apps[0].display' is 1.5, but it must be " + kDisplayExpected},
        Rejected{"displayPastTheLargest", withApps(R"([{"app": "a", "action": {"type": "restore"}, "display": 101}])"),
                 "'apps[0].display' is 101, but it must be " + kDisplayExpected},
        Rejected{"displayHuge", withApps(R"([{"app": "a", "action": {"type": "restore"}, "display": 1e300}])"),
                 "'apps[0].display' is 1e+300, but it must be " + kDisplayExpected},
        Rejected{"displayAsText", withApps(R"([{"app": "a", "action": {"type": "restore"}, "display": "2"}])"),
                 "'apps[0].display' is \"2\", but it must be " + kDisplayExpected},
        Rejected{"displayAsABoolean", withApps(R"([{"app": "a", "action": {"type": "restore"}, "display": true}])"),
                 "'apps[0].display' is true, but it must be " + kDisplayExpected},
        Rejected{"displayAsNull", withApps(R"([{"app": "a", "action": {"type": "restore"}, "display": null}])"),
                 "'apps[0].display' is null, but it must be " + kDisplayExpected},
        Rejected{"launchInApps", withApps(R"([{"app": "a", "action": {"type": "restore"}, "launch": true}])"),
                 "'apps[0].launch' is true, but it must be left out - only the places of a layout start their app"},
        Rejected{"launchFalseInAppsToo", withApps(R"([{"app": "a", "action": {"type": "restore"}, "launch": false}])"),
                 "'apps[0].launch' is false, but it must be left out - only the places of a layout start their app"},
        // "layouts": each layout, its members and its places.
        Rejected{"layoutsIsAString", withLayouts(R"("coding")"),
                 "'layouts' is \"coding\", but it must be a list of layouts, each an object with a \"name\", \"keys\" and \"places\""},
        Rejected{"layoutIsAList", withLayouts("[[1]]"),
                 "'layouts[0]' is [\u2026], but it must be an object with a \"name\", \"keys\" and \"places\""},
        Rejected{"layoutWithoutName", withLayouts(R"([{"keys": "ctrl+alt+1", "places": [{"app": "a", "action": {"type": "restore"}}]}])"),
                 "'layouts[0].name' is missing - it must be a name without spaces around it, such as \"coding\""},
        Rejected{"layoutNameBlank", withLayouts(R"([{"name": " ", "keys": "ctrl+alt+1", "places": []}])"),
                 "'layouts[0].name' is \" \", but it must be a name without spaces around it, such as \"coding\""},
        Rejected{"layoutNameTwiceInOtherCase",
                 withLayouts("[" + layout("Coding", "ctrl+alt+1") + ", " + layout("mail", "ctrl+alt+2") + ", " +
                             layout("CODING", "ctrl+alt+3") + "]"),
                 "'layouts[2].name' is \"CODING\", but it must be a name of its own: layouts[0] is called 'Coding' (names "
                 "are told apart by more than upper and lower case)"},
        Rejected{"layoutNameTwiceCanonicallyEqual",
                 withLayouts("[" + layout("caf\\u00e9", "ctrl+alt+1") + ", " + layout("CAFE\\u0301", "ctrl+alt+2") + "]"),
                 "'layouts[1].name' is \"CAFE\u0301\", but it must be a name of its own: layouts[0] is called 'caf\u00e9' (names "
                 "are told apart by more than upper and lower case)"},
        Rejected{"layoutNameTwiceByCaseFolding",
                 withLayouts("[" + layout("Stra\u00dfe", "ctrl+alt+1") + ", " + layout("STRASSE", "ctrl+alt+2") + "]"),
                 "'layouts[1].name' is \"STRASSE\", but it must be a name of its own: layouts[0] is called 'Stra\u00dfe' (names "
                 "are told apart by more than upper and lower case)"},
        Rejected{"layoutNameTwiceAccentedCapital",
                 withLayouts("[" + layout("\u00e9diteur", "ctrl+alt+1") + ", " + layout("\u00c9DITEUR", "ctrl+alt+2") + "]"),
                 "'layouts[1].name' is \"\u00c9DITEUR\", but it must be a name of its own: layouts[0] is called '\u00e9diteur' (names "
                 "are told apart by more than upper and lower case)"},
        Rejected{"layoutKeysANumber", withLayouts(R"([{"name": "coding", "keys": 1, "places": []}])"),
                 "'layouts[0].keys' is 1, but it must be " + kKeysExpected},
        Rejected{"layoutKeysEmpty", withLayouts("[" + layout("coding", "") + "]"),
                 "'layouts[0].keys' is \"\", but it must be " + kKeysExpected +
                     ": The keys are empty; write them as in the config file, such as ctrl+cmd+up."},
        Rejected{"layoutKeysOnlyModifiers", withLayouts("[" + layout("coding", "ctrl+alt") + "]"),
                 "'layouts[0].keys' is \"ctrl+alt\", but it must be " + kKeysExpected + ": 'ctrl+alt' names no key, only modifiers."},
        Rejected{"layoutKeysUnknownWord", withLayouts("[" + layout("coding", "ctrl+hyper+1") + "]"),
                 "'layouts[0].keys' is \"ctrl+hyper+1\", but it must be " + kKeysExpected +
                     ": 'hyper' is neither a modifier (ctrl, alt, shift, cmd) nor a key."},
        Rejected{"layoutWithoutPlaces", withLayouts(R"([{"name": "coding", "keys": "ctrl+alt+1"}])"),
                 "'layouts[0].places' is missing - it must be " + kPlacesExpected},
        Rejected{"layoutWithNoPlaces", withLayoutPlaces("[]"), "'layouts[0].places' is [], but it must be " + kPlacesExpected},
        Rejected{"layoutPlacesAnObject", withLayoutPlaces(R"({"app": "a"})"),
                 "'layouts[0].places' is {\u2026}, but it must be " + kPlacesExpected},
        Rejected{"layoutPlaceANumber", withLayoutPlaces("[3]"), "'layouts[0].places[0]' is 3, but it must be " + kPlaceExpected},
        Rejected{"layoutPlaceWithoutApp", withLayoutPlaces(R"([{"app": "a", "action": {"type": "restore"}}, {"action": {"type": "restore"}}])"),
                 "'layouts[0].places[1].app' is missing - it must be " + kAppExpected},
        Rejected{"layoutPlaceAppIdWithANul",
                 withLayoutPlaces(R"([{"app": "a", "action": {"type": "restore"}}, {"app": "\u0000", "action": {"type": "restore"}}])"),
                 "'layouts[0].places[1].app' is \"\\u0000\", but it must be " + kAppWithoutNul},
        Rejected{"layoutPlaceActionOfItsOwnError", withLayoutPlaces(R"([{"app": "a", "action": {"type": "Half"}}])"),
                 "'layouts[0].places[0].action' is not an action a shortcut could run: unknown action type 'Half'"},
        Rejected{"layoutPlaceDisplayZero", withLayoutPlaces(R"([{"app": "a", "action": {"type": "restore"}, "display": 0}])"),
                 "'layouts[0].places[0].display' is 0, but it must be " + kDisplayExpected},
        Rejected{"layoutPlaceLaunchAsText", withLayoutPlaces(R"([{"app": "a", "action": {"type": "restore"}, "launch": "yes"}])"),
                 "'layouts[0].places[0].launch' is \"yes\", but it must be true or false - write true to start the app when "
                 "none of its windows is open"},
        Rejected{"longAppIdQuotedShort", withApps(R"([{"app": " )" + std::string(100000, 'a') + R"(", "action": {"type": "restore"}}])"),
                 "'apps[0].app' is \" " + std::string(78, 'a') + "\u2026, but it must be " + kAppExpected},
        // The first problem in file order wins, and nothing of the file is kept.
        Rejected{"firstBadBindingWins",
                 R"({"shortcuts": [{"keys": "a", "action": {"type": "restore"}}, {"keys": "b"}, {"keys": "c", "action": {"type": "x"}}]})",
                 "missing field 'action' in shortcut 'b'"}),
    [](const auto& info) { return std::string(info.param.name); });

struct NotJson {
    const char* name;
    std::string file;
    std::string hint;  // a part of the JSON reader's own wording that names the problem
};

void PrintTo(const NotJson& c, std::ostream* os) { *os << c.name; }

class TextThatIsNotJson : public testing::TestWithParam<NotJson> {};

TEST_P(TextThatIsNotJson, IsInvalidJsonWithAReadableReason) {
    const std::string description = descriptionOf(GetParam().file);
    EXPECT_THAT(description, StartsWith("invalid JSON: "));
    EXPECT_THAT(description, HasSubstr(GetParam().hint));
    EXPECT_TRUE(unicode::isValidUtf8(description));
    EXPECT_LT(description.size(), 300u);
}

INSTANTIATE_TEST_SUITE_P(
    ConfigParser, TextThatIsNotJson,
    testing::Values(
        NotJson{"empty", "", "unexpected end of input"},
        NotJson{"truncated", std::string(ConfigLoader::defaultConfigJSON.substr(0, 200)), "unexpected end of input"},
        NotJson{"trailingComma", R"({"shortcuts": [],})", "line 1, column 18"},
        NotJson{"trailingText", R"({"shortcuts": []} x)", "end of input"},
        NotJson{"comment", "{\"shortcuts\": [] // mine\n}", "line 1"},
        NotJson{"singleQuotes", "{'shortcuts': []}", "invalid literal"},
        NotJson{"nan", fileWithAction(R"({"type": "custom", "x": NaN, "y": 0, "w": 1, "h": 1})"), "invalid literal"},
        NotJson{"infinity", fileWithAction(R"({"type": "custom", "x": -Infinity, "y": 0, "w": 1, "h": 1})"), "invalid number"},
        NotJson{"hugeNumber", fileWithAction(R"({"type": "custom", "x": 1e400, "y": 0, "w": 1, "h": 1})"),
                "number overflow parsing '1e400'"},
        NotJson{"invalidUtf8InString", "{\"shortcuts\": [{\"keys\": \"ctrl+\xFF\"}]}", "UTF-8"},
        NotJson{"invalidUtf8OutsideString", "{\"shortcuts\": \xC3\x28}", "invalid literal"},
        NotJson{"loneSurrogate", R"({"shortcuts": [{"keys": "\ud800"}]})", "surrogate"},
        NotJson{"controlCharacterInString", "{\"shortcuts\": [{\"keys\": \"a\tb\"}]}", "control character"},
        NotJson{"utf16", std::string("\xFF\xFE{\0}\0", 6), "invalid literal"},
        NotJson{"longBrokenString", "{\"shortcuts\": [{\"keys\": \"" + std::string(1 << 20, 'k') + "\xFF\"}]}", "..."},
        NotJson{"longStringThenWrongToken", "{\"" + std::string(1 << 20, 'k') + "\" 1}", "; expected ':'"},
        NotJson{"tooDeep", std::string(JsonReader::maxNestingDepth + 1, '['), "nested more than 512 levels deep"},
        NotJson{"tenMegabytesOfBrackets", std::string(10 << 20, '['), "nested more than 512 levels deep"},
        NotJson{"tenMegabytesOfGarbage", std::string(10 << 20, 'x'), "invalid literal"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigParseError, EqualOnlyForTheSameCaseWithEqualPayloads) {
    using E = ConfigParseError;
    EXPECT_EQ(E::missingField("x/y/w/h", "action 'custom'"), E::missingField("x/y/w/h", "action 'custom'"));
    EXPECT_NE(E::missingField("keys", "shortcut"), E::missingField("keys", "action"));
    EXPECT_NE(E::unknownActionType("cycle"), E::notAllowedInCycle("cycle"));
    const auto refused = ConfigParser::parse(fileWithAction(R"({"type": "cycle", "steps": [{"type": "larger"}]})"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().value(), E::Case(E::NotAllowedInCycle{"larger"}));
}

TEST(ConfigParser, NestingUpToTheLimitIsStillJson) {
    const std::size_t depth = JsonReader::maxNestingDepth;
    const std::string arrays = std::string(depth - 2, '[') + std::string(depth - 2, ']');
    EXPECT_EQ(descriptionOf(R"({"shortcuts": [], "deep": )" + arrays + "}"), "(parsed)");
}

TEST(ConfigParser, ReadsATenMegabyteFile) {
    std::string file = R"({"shortcuts": [)";
    std::size_t count = 0;
    while (file.size() < (10u << 20)) {
        if (count++ > 0) file += ",\n";
        file += R"({"keys": "ctrl+cmd+)" + std::to_string(count) +
                R"(", "action": {"type": "cycle", "steps": [{"type": "custom", "x": 0.125, "y": 0, "w": 0.5, "h": 1}]}})";
    }
    file += "]}";
    const auto config = ConfigParser::parse(file);
    ASSERT_TRUE(config) << config.error().description();
    ASSERT_EQ(config->shortcuts.size(), count);
    EXPECT_EQ(config->shortcuts.back().keys, "ctrl+cmd+" + std::to_string(count));
}

// A file of about a megabyte: `before`, then items made from their index until the size is reached, then `after`.
struct BigFile {
    std::string text;
    std::size_t items = 0;
};

BigFile megabyteOf(const std::string& before, const std::function<std::string(std::size_t)>& item,
                   const std::string& after) {
    BigFile file{before};
    while (file.text.size() < (1u << 20)) {
        if (file.items > 0) file.text += ",\n";
        file.text += item(file.items++);
    }
    file.text += after;
    return file;
}

std::string layoutNamed(const std::string& name, std::size_t i) {
    return R"({"name": ")" + name + R"(", "keys": "ctrl+alt+)" + std::to_string(i % 10) +
           R"(", "places": [{"app": "editor", "action": {"type": "half", "side": "left"}}]})";
}

// Names that differ from each other by more than case, ASCII or not.
std::string asciiName(std::size_t i) { return "Layout " + std::to_string(i); }
std::string accentedName(std::size_t i) { return "\u00c9diteur Stra\u00dfe \u0395\u03a3 " + std::to_string(i); }

class MegabyteOfLayouts : public testing::TestWithParam<std::string (*)(std::size_t)> {};

TEST_P(MegabyteOfLayouts, LoadsWithEveryName) {
    const auto name = GetParam();
    const BigFile file = megabyteOf(R"({"shortcuts": [], "layouts": [)", [&](std::size_t i) { return layoutNamed(name(i), i); }, "]}");
    const auto loaded = ConfigParser::parseWithWarnings(file.text);
    ASSERT_TRUE(loaded) << loaded.error().description();
    ASSERT_EQ(loaded->config.layouts.size(), file.items);
    // Keys repeat every ten layouts: one line names the first ten shadowed and counts the others.
    ASSERT_EQ(loaded->warnings.size(), 1u);
    EXPECT_THAT(loaded->warnings[0], testing::EndsWith(" and " + std::to_string(file.items - 20) + " more"));
}

TEST_P(MegabyteOfLayouts, RefusesTheLastNameWrittenInCapitals) {
    const auto name = GetParam();
    const BigFile file = megabyteOf(R"({"shortcuts": [], "layouts": [)", [&](std::size_t i) { return layoutNamed(name(i), i); },
                                    ", " + layoutNamed(unicode::toUpper(name(1)), 0) + "]}");
    const std::string said = descriptionOf(file.text);
    EXPECT_THAT(said, StartsWith("'layouts[" + std::to_string(file.items) + "].name' is "));
    EXPECT_THAT(said, HasSubstr("layouts[1] is called"));
}

INSTANTIATE_TEST_SUITE_P(ConfigParser, MegabyteOfLayouts, testing::Values(&asciiName, &accentedName),
                         [](const auto& info) { return info.index == 0 ? "asciiNames" : "accentedNames"; });

TEST(ConfigParser, LoadsAMegabyteOfAppRules) {
    const BigFile file = megabyteOf(R"({"shortcuts": [], "apps": [)", [](std::size_t i) {
        return R"({"app": "org.example.\u00c9diteur)" + std::to_string(i) + R"(", "action": {"type": "half", "side": "left"}})";
    }, "]}");
    const auto loaded = ConfigParser::parseWithWarnings(file.text);
    ASSERT_TRUE(loaded) << loaded.error().description();
    ASSERT_EQ(loaded->config.apps.size(), file.items);
    EXPECT_EQ(loaded->config.apps.back().app, "org.example.\u00c9diteur" + std::to_string(file.items - 1));
    EXPECT_TRUE(loaded->warnings.empty());
}

TEST(ConfigParser, LoadsAMegabyteOfShortcutsAndNamesTheShadowedInOneLine) {
    // Ten keys, each written again and again: all but the first ten never run.
    const BigFile file = megabyteOf(R"({"shortcuts": [)", [](std::size_t i) {
        return R"({"keys": "ctrl+cmd+)" + std::to_string(i % 10) + R"(", "action": {"type": "half", "side": "left"}})";
    }, "]}");
    const auto loaded = ConfigParser::parseWithWarnings(file.text);
    ASSERT_TRUE(loaded) << loaded.error().description();
    ASSERT_EQ(loaded->config.shortcuts.size(), file.items);
    ASSERT_EQ(loaded->warnings.size(), 1u);
    EXPECT_THAT(loaded->warnings[0], StartsWith(kShadowed + "'ctrl+cmd+0', 'ctrl+cmd+1'"));
    EXPECT_THAT(loaded->warnings[0], testing::EndsWith(" and " + std::to_string(file.items - 20) + " more"));
}

}  // namespace
}  // namespace qorl
