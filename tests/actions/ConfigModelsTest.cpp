// Equality, hashing, raw texts and the placement set of the action model.
#include "actions/ConfigModels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>

namespace qorl {
namespace {

using A = Action;

TEST(ActionEquality, CustomZeroAndNegativeZeroAreOneActionWithOneHash) {
    const A a = A::custom(0.0, 0.5, 0.5, 1);
    const A b = A::custom(-0.0, 0.5, 0.5, 1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(hashValue(a), hashValue(b));
    std::unordered_set<A> set{a, b};
    EXPECT_EQ(set.size(), 1u);
}

TEST(ActionEquality, CustomWithNanIsNotEqualToItself) {
    const A a = A::custom(std::nan(""), 0, 1, 1);
    EXPECT_FALSE(a == a);
    EXPECT_FALSE(A::cycle({a}) == A::cycle({a}));
}

struct UnequalPair {
    const char* name;
    A a;
    A b;
};

class ActionsThatDiffer : public testing::TestWithParam<UnequalPair> {};

TEST_P(ActionsThatDiffer, AreNotEqual) {
    EXPECT_FALSE(GetParam().a == GetParam().b);
    EXPECT_FALSE(GetParam().b == GetParam().a);
}

const A topLeft = A::quarter(A::Corner::topLeft);
const A topRight = A::quarter(A::Corner::topRight);

INSTANTIATE_TEST_SUITE_P(
    Model, ActionsThatDiffer,
    testing::Values(
        UnequalPair{"cycleOrder", A::cycle({topLeft, topRight}), A::cycle({topRight, topLeft})},
        UnequalPair{"cycleLength", A::cycle({topLeft, topRight}), A::cycle({topLeft})},
        UnequalPair{"samePositionOtherCase", A::third(A::ThirdPosition::first), A::twoThirds(A::ThirdPosition::first)},
        UnequalPair{"payloadDiffers", A::half(A::Side::left), A::half(A::Side::right)},
        UnequalPair{"customOneNumber", A::custom(0, 0, 0.5, 1), A::custom(0, 0, 0.5, 0.9)},
        UnequalPair{"edgeAndHalf", A::moveToEdge(A::Edge::left), A::half(A::Side::left)},
        UnequalPair{"noPayloadCases", A::larger(), A::smaller()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ActionEquality, EqualActionsHashAlike) {
    const A cycle1 = A::cycle({topLeft, A::custom(0, 0, 0.25, 1), A::fullscreen()});
    const A cycle2 = A::cycle({topLeft, A::custom(-0.0, 0, 0.25, 1), A::fullscreen()});
    EXPECT_EQ(cycle1, cycle2);
    EXPECT_EQ(hashValue(cycle1), hashValue(cycle2));
}

TEST(BindingEquality, KeysCompareByCanonicalEquivalence) {
    const ShortcutBinding composed{"ctrl+\xC3\xA9", A::fullscreen()};     // é as one code point
    const ShortcutBinding decomposed{"ctrl+e\xCC\x81", A::fullscreen()};  // e + combining acute
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(hashValue(composed), hashValue(decomposed));
    EXPECT_FALSE((ShortcutBinding{"ctrl+e", A::fullscreen()} == composed));
    EXPECT_FALSE((ShortcutBinding{"Ctrl+e", A::fullscreen()} == ShortcutBinding{"ctrl+e", A::fullscreen()}));
}

TEST(BindingEquality, InvalidUtf8KeysCompareByBytes) {
    const ShortcutBinding a{"ctrl+\xFF", A::restore()};
    const ShortcutBinding b{"ctrl+\xFE", A::restore()};
    EXPECT_EQ(a, a);
    EXPECT_FALSE(a == b);
}

TEST(ConfigEquality, ComparesBindingsInOrder) {
    const ShortcutBinding one{"ctrl+cmd+u", A::fullscreen()};
    const ShortcutBinding two{"ctrl+cmd+left", A::half(A::Side::left)};
    EXPECT_EQ((QorlConfig{{one, two}}), (QorlConfig{{one, two}}));
    EXPECT_EQ(hashValue(QorlConfig{{one, two}}), hashValue(QorlConfig{{one, two}}));
    EXPECT_FALSE((QorlConfig{{one, two}} == QorlConfig{{two, one}}));
    EXPECT_FALSE((QorlConfig{{one}} == QorlConfig{{one, two}}));
}

TEST(RawValues, MatchExactly) {
    EXPECT_EQ(fromRaw<A::Side>("left"), A::Side::left);
    EXPECT_EQ(fromRaw<A::Side>("Left"), std::nullopt);
    EXPECT_EQ(fromRaw<A::Side>(" left"), std::nullopt);
    EXPECT_EQ(fromRaw<A::Corner>("bottomRight"), A::Corner::bottomRight);
    EXPECT_EQ(fromRaw<A::ThreeFourthsPosition>("center"), std::nullopt);
    EXPECT_EQ(fromRaw<A::SixthPosition>("topCenter"), A::SixthPosition::topCenter);
    EXPECT_EQ(fromRaw<A::Edge>("center"), std::nullopt);
}

template <typename E>
void expectRoundTrip() {
    for (E value : allCases<E>()) EXPECT_EQ(fromRaw<E>(toRaw(value)), value) << toRaw(value);
}

TEST(RawValues, EveryCaseRoundTrips) {
    expectRoundTrip<A::Side>();
    expectRoundTrip<A::Corner>();
    expectRoundTrip<A::ThirdPosition>();
    expectRoundTrip<A::FourthPosition>();
    expectRoundTrip<A::ThreeFourthsPosition>();
    expectRoundTrip<A::SixthPosition>();
    expectRoundTrip<A::Edge>();
    EXPECT_EQ(allCases<A::SixthPosition>().size(), 6u);
}

TEST(KindNames, EveryKindRoundTripsAndMaximizeIsNotAKindName) {
    for (std::size_t i = 0; i < A::kindCount; ++i) {
        const auto kind = static_cast<A::Kind>(i);
        EXPECT_EQ(kindFromName(kindName(kind)), kind);
    }
    EXPECT_EQ(kindName(A::Kind::almostMaximize), "almostMaximize");
    EXPECT_EQ(kindFromName("maximize"), std::nullopt);
}

TEST(Placement, ExactlyTheTenPlacingKinds) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < A::kindCount; ++i) count += isPlacement(static_cast<A::Kind>(i));
    EXPECT_EQ(count, 10u);
    EXPECT_TRUE(isPlacement(A::fullscreen()));
    EXPECT_TRUE(isPlacement(A::almostMaximize()));
    EXPECT_TRUE(isPlacement(A::custom(0, 0, 1, 1)));
    EXPECT_FALSE(isPlacement(A::maximizeHeight()));
    EXPECT_FALSE(isPlacement(A::moveToCenter()));
    EXPECT_FALSE(isPlacement(A::moveToEdge(A::Edge::top)));
    EXPECT_FALSE(isPlacement(A::cycle({topLeft})));
}

}  // namespace
}  // namespace qorl
