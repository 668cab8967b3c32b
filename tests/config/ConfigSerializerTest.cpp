// The config writer: its fixed layout byte for byte, and text that reads back as what was written.
#include "config/ConfigLoader.hpp"
#include "config/ConfigParser.hpp"
#include "config/ConfigSerializer.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace qorl {
namespace {

using A = Action;

QorlConfig one(A action, std::string keys = "k") { return QorlConfig{{{std::move(keys), std::move(action)}}}; }

// The line that the writer gives a binding of the keys "k".
std::string lineOf(const std::string& actionText) { return "    { \"keys\": \"k\", \"action\": " + actionText + " }"; }

TEST(ConfigSerializer, WritesNoBindingsAsTheThreeLineForm) {
    const std::string text = ConfigSerializer::serialize(QorlConfig{});
    EXPECT_EQ(text, "{\n  \"shortcuts\": []\n}\n");
    EXPECT_EQ(text.size(), 22u);
}

TEST(ConfigSerializer, WritesOneBindingAsFiveLines) {
    EXPECT_EQ(ConfigSerializer::serialize(one(A::restore(), "ctrl+cmd+r")),
              "{\n"
              "  \"shortcuts\": [\n"
              "    { \"keys\": \"ctrl+cmd+r\", \"action\": { \"type\": \"restore\" } }\n"
              "  ]\n"
              "}\n");
}

TEST(ConfigSerializer, WritesGapsFirstAndOnlyWhenThereAreAny) {
    QorlConfig config = one(A::restore(), "ctrl+cmd+r");
    const std::string withoutGaps = ConfigSerializer::serialize(config);
    config.gaps = 12;
    EXPECT_EQ(ConfigSerializer::serialize(config),
              "{\n"
              "  \"gaps\": 12,\n"
              "  \"shortcuts\": [\n"
              "    { \"keys\": \"ctrl+cmd+r\", \"action\": { \"type\": \"restore\" } }\n"
              "  ]\n"
              "}\n");
    EXPECT_EQ(ConfigSerializer::serialize(QorlConfig{{}, 8}), "{\n  \"gaps\": 8,\n  \"shortcuts\": []\n}\n");
    config.gaps = 0;
    EXPECT_EQ(ConfigSerializer::serialize(config), withoutGaps);
}

TEST(ConfigSerializer, WritesAcrossDisplaysAfterTheGapsAndOnlyWhenOn) {
    QorlConfig config = one(A::restore(), "ctrl+cmd+r");
    const std::string withoutIt = ConfigSerializer::serialize(config);
    config.acrossDisplays = true;
    EXPECT_EQ(ConfigSerializer::serialize(config),
              "{\n"
              "  \"acrossDisplays\": true,\n"
              "  \"shortcuts\": [\n"
              "    { \"keys\": \"ctrl+cmd+r\", \"action\": { \"type\": \"restore\" } }\n"
              "  ]\n"
              "}\n");
    EXPECT_EQ(ConfigSerializer::serialize(QorlConfig{{}, 8, true}),
              "{\n  \"gaps\": 8,\n  \"acrossDisplays\": true,\n  \"shortcuts\": []\n}\n");
    config.acrossDisplays = false;
    EXPECT_EQ(ConfigSerializer::serialize(config), withoutIt);
}

TEST(ConfigSerializer, WritesBindingsInOrderOnePerLine) {
    const QorlConfig config{{
        {"ctrl+cmd+u", A::fullscreen()},
        {"ctrl+cmd+up", A::cycle({A::quarter(A::Corner::topLeft), A::quarter(A::Corner::topRight)})},
        {"ctrl+cmd+right", A::nextScreen()},
    }};
    EXPECT_EQ(ConfigSerializer::serialize(config),
              "{\n"
              "  \"shortcuts\": [\n"
              "    { \"keys\": \"ctrl+cmd+u\", \"action\": { \"type\": \"fullscreen\" } },\n"
              "    { \"keys\": \"ctrl+cmd+up\", \"action\": { \"type\": \"cycle\", \"steps\": [ { \"type\": \"quarter\", "
              "\"corner\": \"topLeft\" }, { \"type\": \"quarter\", \"corner\": \"topRight\" } ] } },\n"
              "    { \"keys\": \"ctrl+cmd+right\", \"action\": { \"type\": \"nextScreen\" } }\n"
              "  ]\n"
              "}\n");
}

TEST(ConfigSerializer, WritesAppsAndLayoutsAfterTheShortcutsOnlyWhenThereAreAny) {
    QorlConfig config = one(A::restore(), "ctrl+cmd+r");
    const std::string without = ConfigSerializer::serialize(config);
    config.apps = {{"firefox", A::half(A::Side::left)}, {"chat", A::third(A::ThirdPosition::first), 2}};
    config.layouts = {{"coding", "ctrl+alt+1",
                       {{"code", A::twoThirds(A::ThirdPosition::first), std::nullopt, true},
                        {"foot", A::third(A::ThirdPosition::last), 1}}},
                      // No keys: run from the menu and the command line alone, and written without them.
                      {"chat", "", {{"chat", A::fullscreen()}}}};
    EXPECT_EQ(ConfigSerializer::serialize(config),
              "{\n"
              "  \"shortcuts\": [\n"
              "    { \"keys\": \"ctrl+cmd+r\", \"action\": { \"type\": \"restore\" } }\n"
              "  ],\n"
              "  \"apps\": [\n"
              "    { \"app\": \"firefox\", \"action\": { \"type\": \"half\", \"side\": \"left\" } },\n"
              "    { \"app\": \"chat\", \"action\": { \"type\": \"third\", \"position\": \"first\" }, \"display\": 2 }\n"
              "  ],\n"
              "  \"layouts\": [\n"
              "    {\n"
              "      \"name\": \"coding\",\n"
              "      \"keys\": \"ctrl+alt+1\",\n"
              "      \"places\": [\n"
              "        { \"app\": \"code\", \"action\": { \"type\": \"twoThirds\", \"position\": \"first\" }, \"launch\": true },\n"
              "        { \"app\": \"foot\", \"action\": { \"type\": \"third\", \"position\": \"last\" }, \"display\": 1 }\n"
              "      ]\n"
              "    },\n"
              "    {\n"
              "      \"name\": \"chat\",\n"
              "      \"places\": [\n"
              "        { \"app\": \"chat\", \"action\": { \"type\": \"fullscreen\" } }\n"
              "      ]\n"
              "    }\n"
              "  ]\n"
              "}\n");
    const auto read = ConfigParser::parse(ConfigSerializer::serialize(config));
    ASSERT_TRUE(read) << read.error().description();
    EXPECT_EQ(*read, config);
    config.layouts.clear();
    config.shortcuts.clear();
    config.gaps = 4;
    EXPECT_EQ(ConfigSerializer::serialize(config),
              "{\n"
              "  \"gaps\": 4,\n"
              "  \"shortcuts\": [],\n"
              "  \"apps\": [\n"
              "    { \"app\": \"firefox\", \"action\": { \"type\": \"half\", \"side\": \"left\" } },\n"
              "    { \"app\": \"chat\", \"action\": { \"type\": \"third\", \"position\": \"first\" }, \"display\": 2 }\n"
              "  ]\n"
              "}\n");
    config = one(A::restore(), "ctrl+cmd+r");
    config.apps = {};
    config.layouts = {};
    EXPECT_EQ(ConfigSerializer::serialize(config), without);
}

TEST(ConfigSerializer, TheDefaultFileReadsAsBeforeAndWritesWithoutPlaces) {
    const auto read = ConfigParser::parse(ConfigLoader::defaultConfigJSON);
    ASSERT_TRUE(read) << read.error().description();
    EXPECT_TRUE(read->apps.empty());
    EXPECT_TRUE(read->layouts.empty());
    const std::string written = ConfigSerializer::serialize(*read);
    EXPECT_EQ(written.find("\"apps\""), std::string::npos);
    EXPECT_EQ(written.find("\"layouts\""), std::string::npos);
}

struct Written {
    const char* name;
    A action;
    std::string text;
};

void PrintTo(const Written& c, std::ostream* os) { *os << c.name; }

class ActionObjects : public testing::TestWithParam<Written> {};

TEST_P(ActionObjects, AreWrittenWithTypeFirstThenThePayload) {
    const std::string file = ConfigSerializer::serialize(one(GetParam().action));
    EXPECT_EQ(file, "{\n  \"shortcuts\": [\n" + lineOf(GetParam().text) + "\n  ]\n}\n");
}

INSTANTIATE_TEST_SUITE_P(
    ConfigSerializer, ActionObjects,
    testing::Values(
        Written{"fullscreen", A::fullscreen(), R"({ "type": "fullscreen" })"},
        Written{"almostMaximize", A::almostMaximize(), R"({ "type": "almostMaximize" })"},
        Written{"half", A::half(A::Side::center), R"({ "type": "half", "side": "center" })"},
        Written{"quarter", A::quarter(A::Corner::bottomRight), R"({ "type": "quarter", "corner": "bottomRight" })"},
        Written{"third", A::third(A::ThirdPosition::last), R"({ "type": "third", "position": "last" })"},
        Written{"twoThirds", A::twoThirds(A::ThirdPosition::first), R"({ "type": "twoThirds", "position": "first" })"},
        Written{"fourth", A::fourth(A::FourthPosition::second), R"({ "type": "fourth", "position": "second" })"},
        Written{"threeFourths", A::threeFourths(A::ThreeFourthsPosition::last), R"({ "type": "threeFourths", "position": "last" })"},
        Written{"sixth", A::sixth(A::SixthPosition::topCenter), R"({ "type": "sixth", "position": "topCenter" })"},
        Written{"custom", A::custom(0, 0.25, 1.0 / 3, 1), R"({ "type": "custom", "x": 0, "y": 0.25, "w": 0.3333333333333333, "h": 1 })"},
        Written{"customNegativeZero", A::custom(-0.0, 1e-7, 1e21, 0.1), R"({ "type": "custom", "x": -0.0, "y": 1e-07, "w": 1e+21, "h": 0.1 })"},
        Written{"emptyCycle", A::cycle({}), R"({ "type": "cycle", "steps": [  ] })"},
        Written{"cycleKeepsStepOrder", A::cycle({A::sixth(A::SixthPosition::bottomLeft), A::fullscreen(), A::half(A::Side::left)}),
                R"({ "type": "cycle", "steps": [ { "type": "sixth", "position": "bottomLeft" }, { "type": "fullscreen" }, { "type": "half", "side": "left" } ] })"},
        Written{"maximizeHeight", A::maximizeHeight(), R"({ "type": "maximizeHeight" })"},
        Written{"larger", A::larger(), R"({ "type": "larger" })"},
        Written{"smaller", A::smaller(), R"({ "type": "smaller" })"},
        Written{"moveToCenter", A::moveToCenter(), R"({ "type": "moveToCenter" })"},
        Written{"moveToEdge", A::moveToEdge(A::Edge::bottom), R"({ "type": "moveToEdge", "edge": "bottom" })"},
        Written{"nextScreen", A::nextScreen(), R"({ "type": "nextScreen" })"},
        Written{"previousScreen", A::previousScreen(), R"({ "type": "previousScreen" })"},
        Written{"restore", A::restore(), R"({ "type": "restore" })"}),
    [](const auto& info) { return std::string(info.param.name); });

struct Keys {
    const char* name;
    std::string keys;
    std::string encoded;
};

void PrintTo(const Keys& c, std::ostream* os) { *os << c.name; }

class KeyTexts : public testing::TestWithParam<Keys> {};

TEST_P(KeyTexts, AreWrittenAsJsonStringsThatReadBack) {
    const std::string file = ConfigSerializer::serialize(one(A::restore(), GetParam().keys));
    EXPECT_NE(file.find("{ \"keys\": " + GetParam().encoded + ", \"action\""), std::string::npos) << file;
    const auto read = ConfigParser::parse(file);
    ASSERT_TRUE(read) << read.error().description();
    EXPECT_EQ(read->shortcuts.at(0).keys, GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(
    ConfigSerializer, KeyTexts,
    testing::Values(Keys{"slashUnescaped", "ctrl+cmd+/", R"("ctrl+cmd+/")"},
                    Keys{"quoteAndBackslashEscaped", R"(ctrl+"+\)", R"("ctrl+\"+\\")"},
                    Keys{"controlCharactersEscaped", std::string("a\nb\tc\x01", 6) + std::string(1, '\0'),
                         R"("a\nb\tc\u0001\u0000")"},
                    Keys{"beyondAsciiWrittenDirectly", "\xE2\x8C\x83\xE2\x8C\x98\xC3\xA9", "\"\xE2\x8C\x83\xE2\x8C\x98\xC3\xA9\""},
                    Keys{"empty", "", R"("")"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigSerializer, KeysThatAreNotUtf8StillGiveAFileThatReads) {
    const std::string file = ConfigSerializer::serialize(one(A::restore(), "ctrl+\xFF"));
    const auto read = ConfigParser::parse(file);
    ASSERT_TRUE(read) << read.error().description();
    EXPECT_EQ(read->shortcuts.at(0).keys, "ctrl+\xEF\xBF\xBD");
}

TEST(ConfigSerializer, WriteReadWriteGivesTheSameText) {
    QorlConfig config{{
        {"ctrl+cmd+u", A::fullscreen()},
        {"ctrl+cmd+up", A::cycle({A::quarter(A::Corner::topLeft), A::custom(0.1, 0.2, 0.30000000000000004, 1),
                                  A::sixth(A::SixthPosition::topRight), A::almostMaximize()})},
        {"ctrl+cmd+/", A::custom(-0.0, 5e-324, 1.7976931348623157e308, 123456789012345678.0)},
        {"ctrl+cmd+u", A::moveToEdge(A::Edge::top)},
        {"\xE2\x8C\x98\"\\", A::cycle({})},
    }};
    for (const A& a : {A::maximizeHeight(), A::larger(), A::smaller(), A::moveToCenter(), A::nextScreen(),
                       A::previousScreen(), A::restore(), A::half(A::Side::top), A::third(A::ThirdPosition::center),
                       A::twoThirds(A::ThirdPosition::last), A::fourth(A::FourthPosition::third),
                       A::threeFourths(A::ThreeFourthsPosition::first)}) {
        config.shortcuts.push_back({"alt+x", a});
    }
    config.gaps = 16;
    config.acrossDisplays = true;
    config.apps = {{"org.gnome.Terminal.desktop", A::cycle({A::half(A::Side::left), A::custom(0, 0, 0.5, 0.25)})},
                   {"\xC3\xA9\"\\", A::restore(), 3}};
    config.layouts = {{"co\"ding", "ctrl+\xE2\x8C\x98+1",
                       {{"a", A::nextScreen(), 100, true}, {"a", A::moveToEdge(A::Edge::left), std::nullopt, false}}},
                      {"Mail", "alt+m", {{"mail", A::fullscreen()}}}};
    const std::string first = ConfigSerializer::serialize(config);
    const auto read = ConfigParser::parse(first);
    ASSERT_TRUE(read) << read.error().description();
    EXPECT_EQ(*read, config);
    EXPECT_EQ(ConfigSerializer::serialize(*read), first);
}

// Reads back bit for bit, so the sign of zero, subnormals and the extremes survive too.
TEST(ConfigSerializer, NumbersReadBackAsTheSameDouble) {
    std::mt19937_64 random(20240601);
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.1, 1.0 / 3, 5e-324, 2.2250738585072014e-308,
                                  std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
                                  9007199254740993.0, 18446744073709551616.0, 1e22, 12345678901234567000.0};
    while (values.size() < 4000) {
        const double d = std::bit_cast<double>(random());
        if (std::isfinite(d)) values.push_back(d);
    }
    for (std::size_t i = 0; i + 3 < values.size(); i += 4) {
        const QorlConfig config = one(A::custom(values[i], values[i + 1], values[i + 2], values[i + 3]));
        const std::string text = ConfigSerializer::serialize(config);
        const auto read = ConfigParser::parse(text);
        ASSERT_TRUE(read) << read.error().description() << "\n" << text;
        const auto& r = read->shortcuts.at(0).action.customRect();
        const double got[] = {r.x, r.y, r.w, r.h};
        for (std::size_t k = 0; k < 4; ++k) {
            ASSERT_EQ(std::bit_cast<std::uint64_t>(got[k]), std::bit_cast<std::uint64_t>(values[i + k])) << text;
        }
        ASSERT_EQ(ConfigSerializer::serialize(*read), text);
    }
}

TEST(ConfigSerializer, NumbersThatAreNotFiniteGiveAFileTheReaderRefuses) {
    const std::string file = ConfigSerializer::serialize(one(A::custom(std::nan(""), 0, std::numeric_limits<double>::infinity(), 1)));
    EXPECT_NE(file.find(R"("x": null, "y": 0, "w": null, "h": 1)"), std::string::npos) << file;
    const auto read = ConfigParser::parse(file);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().description(), "missing field 'x/y/w/h' in action 'custom'");
}

}  // namespace
}  // namespace qorl
