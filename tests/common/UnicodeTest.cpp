// Case folding: which texts become one under full Unicode folding and canonical equivalence, and which stay apart.
#include "common/Unicode.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace qorl {
namespace {

struct FoldCase {
    const char* name;
    std::string a;
    std::string b;
    bool same;
};

void PrintTo(const FoldCase& c, std::ostream* os) { *os << c.name; }

class CaseFolding : public testing::TestWithParam<FoldCase> {};

TEST_P(CaseFolding, TellsTextsApartOnlyByMoreThanCase) {
    const std::string a = unicode::foldCase(GetParam().a);
    const std::string b = unicode::foldCase(GetParam().b);
    EXPECT_EQ(a == b, GetParam().same) << a << " / " << b;
    EXPECT_EQ(unicode::foldCase(a), a) << "folding a folded text changes nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CaseFolding,
    testing::Values(
        FoldCase{"asciiUpperAndLower", "Coding", "cODING", true},
        FoldCase{"sharpSAndDoubleS", "Stra\u00dfe", "STRASSE", true},
        FoldCase{"capitalSharpS", "STRA\u1e9eE", "strasse", true},
        FoldCase{"accentedCapital", "\u00c9diteur", "\u00e9diteur", true},
        FoldCase{"composedAndDecomposed", "caf\u00e9", "CAFE\u0301", true},
        FoldCase{"finalSigma", "\u039f\u0394\u039f\u03a3", "\u03bf\u03b4\u03bf\u03c2", true},
        FoldCase{"cyrillic", "\u0420\u0435\u0434\u0430\u043a\u0442\u043e\u0440", "\u0440\u0415\u0414\u0410\u041a\u0422\u041e\u0420", true},
        // The iota subscript is ordered after an acute accent before it becomes a letter iota.
        FoldCase{"iotaSubscriptBeforeAMark", "\u03b1\u0345\u0301", "\u03b1\u0301\u0345", true},
        FoldCase{"greekCapitalWithProsgegrammeni", "\u1fbc", "\u03b1\u03b9", true},
        FoldCase{"accentStillCounts", "\u00e9diteur", "editeur", false},
        FoldCase{"differentLetters", "coding", "codinh", false},
        FoldCase{"ligatureFoldsToItsLetters", "\ufb01le", "file", true},
        FoldCase{"fullWidthStaysApart", "\uff21", "a", false},
        FoldCase{"notUtf8ComparesByAsciiFold", "Caf\xe9", "caf\xe9", true},
        FoldCase{"notUtf8StaysApartFromUtf8", "caf\xe9", "caf\u00e9", false},
        FoldCase{"empty", "", "", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CaseFolding, GivesComposedText) {
    EXPECT_EQ(unicode::foldCase("CAFE\u0301"), "caf\u00e9");
    EXPECT_EQ(unicode::foldCase("Stra\u00dfe"), "strasse");
}

}  // namespace
}  // namespace qorl
