// App ids and layout names as the config file and the desktops name them: what counts as one app, one layout.
#include "actions/AppIds.hpp"
#include "actions/AppPlaces.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace qorl {
namespace {

struct NamePair {
    const char* name;
    std::string a;
    std::string b;
    bool same;
};

void PrintTo(const NamePair& c, std::ostream* os) { *os << c.name; }

class AppIdsCompared : public testing::TestWithParam<NamePair> {};

TEST_P(AppIdsCompared, NameOneAppOnlyWhenTheyDifferInCaseOrDesktopSuffix) {
    EXPECT_EQ(AppIds::normalized(GetParam().a) == AppIds::normalized(GetParam().b), GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, AppIdsCompared,
    testing::Values(
        NamePair{"asciiCase", "org.gnome.Terminal", "Org.gnome.terminal", true},
        NamePair{"desktopSuffix", "org.gnome.Terminal.desktop", "org.gnome.terminal", true},
        NamePair{"desktopSuffixInCapitals", "firefox.DESKTOP", "Firefox", true},
        NamePair{"accentedCapital", "\u00c9diteur", "\u00e9diteur", true},
        NamePair{"accentedCapitalWithSuffix", "\u00c9DITEUR.desktop", "\u00e9diteur", true},
        NamePair{"composedAndDecomposed", "e\u0301diteur", "\u00c9diteur", true},
        NamePair{"sharpS", "Stra\u00dfe", "STRASSE", true},
        NamePair{"accentStillCounts", "\u00e9diteur", "editeur", false}),
    [](const auto& info) { return std::string(info.param.name); });

class LayoutNamesCompared : public testing::TestWithParam<NamePair> {};

TEST_P(LayoutNamesCompared, AreOneNameOnlyWhenTheyDifferInCaseOrComposition) {
    EXPECT_EQ(AppPlaces::layoutNameKey(GetParam().a) == AppPlaces::layoutNameKey(GetParam().b), GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(
    Names, LayoutNamesCompared,
    testing::Values(
        NamePair{"asciiCase", "Coding", "CODING", true},
        NamePair{"sharpS", "Stra\u00dfe", "STRASSE", true},
        NamePair{"accentedCapital", "\u00c9diteur", "\u00e9diteur", true},
        NamePair{"composedAndDecomposed", "caf\u00e9", "CAFE\u0301", true},
        NamePair{"desktopSuffixCounts", "coding.desktop", "coding", false},
        NamePair{"accentStillCounts", "caf\u00e9", "cafe", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LayoutNames, AreFoundByAnyCaseAndComposition) {
    const std::vector<Layout> layouts{{"coding", "ctrl+alt+1", {}}, {"Stra\u00dfe", "ctrl+alt+2", {}}};
    EXPECT_EQ(AppPlaces::findLayout(layouts, "STRASSE"), &layouts[1]);
    EXPECT_EQ(AppPlaces::findLayout(layouts, "Coding"), &layouts[0]);
    EXPECT_EQ(AppPlaces::findLayout(layouts, "mail"), nullptr);
}

}  // namespace
}  // namespace qorl
