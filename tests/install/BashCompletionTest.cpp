// The bash completion offers exactly the words the program accepts: subcommands, action words, key names.
#include "actions/ConfigModels.hpp"
#include "keys/HotKeyStringParser.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qorl {
namespace {

using Words = std::set<std::string>;

// What the completion offers for the words typed so far; the last word is the one being completed.
Words complete(const std::vector<std::string>& typed) {
    std::string script = "source '" QORL_BASH_COMPLETION "' && COMP_WORDS=(";
    for (const auto& word : typed) script += " '" + word + "'";
    script += ") && COMP_CWORD=" + std::to_string(typed.size() - 1) + " && _qorl && printf '%s\\n' \"${COMPREPLY[@]}\"";
    const std::string command = "bash --norc --noprofile <<'QORL_SCRIPT'\n" + script + "\nQORL_SCRIPT\n";

    Words words;
    FILE* out = ::popen(command.c_str(), "r");
    if (out == nullptr) {
        ADD_FAILURE() << "cannot run bash";
        return words;
    }
    std::string line;
    for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) {
        if (c != '\n') {
            line += static_cast<char>(c);
        } else if (!line.empty()) {
            words.insert(std::exchange(line, {}));
        }
    }
    EXPECT_EQ(::pclose(out), 0) << "bash failed on: " << script;
    return words;
}

template <typename E>
Words rawWords() {
    Words words;
    for (E value : allCases<E>()) words.insert(std::string(toRaw(value)));
    return words;
}

TEST(BashCompletion, OffersEveryActionTypeThatTakesWords) {
    Words expected;
    for (std::size_t i = 0; i < Action::kindCount; ++i) {
        const auto kind = static_cast<Action::Kind>(i);
        // A cycle's steps can only be written as JSON.
        if (kind != Action::Kind::cycle) expected.insert(std::string(kindName(kind)));
    }
    EXPECT_EQ(complete({"qorl", "run", ""}), expected);
}

struct ArgumentCase {
    Action::Kind kind;
    Words arguments;
};

class BashCompletionArgument : public ::testing::TestWithParam<ArgumentCase> {};

// The argument words are the config file's own raw texts, so a new one is offered as soon as it exists.
TEST_P(BashCompletionArgument, OffersTheConfigFilesWordsForTheActionsArgument) {
    EXPECT_EQ(complete({"qorl", "run", std::string(kindName(GetParam().kind)), ""}), GetParam().arguments);
}

std::vector<ArgumentCase> argumentCases() {
    using K = Action::Kind;
    std::vector<ArgumentCase> cases = {
        {K::half, rawWords<Action::Side>()},
        {K::quarter, rawWords<Action::Corner>()},
        {K::third, rawWords<Action::ThirdPosition>()},
        {K::twoThirds, rawWords<Action::ThirdPosition>()},
        {K::fourth, rawWords<Action::FourthPosition>()},
        {K::threeFourths, rawWords<Action::ThreeFourthsPosition>()},
        {K::sixth, rawWords<Action::SixthPosition>()},
        {K::moveToEdge, rawWords<Action::Edge>()},
    };
    // Every other action takes no word (custom takes numbers), so nothing is offered after it.
    for (std::size_t i = 0; i < Action::kindCount; ++i) {
        const auto kind = static_cast<Action::Kind>(i);
        bool listed = false;
        for (const auto& c : cases) listed = listed || c.kind == kind;
        if (!listed && kind != Action::Kind::cycle) cases.push_back({kind, {}});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Actions, BashCompletionArgument, ::testing::ValuesIn(argumentCases()),
                         [](const auto& info) { return std::string(kindName(info.param.kind)); });

struct LineCase {
    const char* name;
    std::vector<std::string> typed;
    Words expected;
};

class BashCompletionLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(BashCompletionLine, CompletesTheLastWord) {
    EXPECT_EQ(complete(GetParam().typed), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BashCompletionLine,
    ::testing::Values(
        LineCase{"subcommands", {"qorl", ""}, {"run", "key", "layout", "windows", "list", "export", "reload", "edit", "--help", "--version"}},
        LineCase{"subcommandPrefix", {"qorl", "re"}, {"reload"}},
        LineCase{"actionPrefix", {"qorl", "run", "th"}, {"third", "threeFourths"}},
        LineCase{"argumentPrefix", {"qorl", "run", "sixth", "bottomC"}, {"bottomCenter"}},
        LineCase{"nothingAfterAWholeAction", {"qorl", "run", "half", "left", ""}, {}},
        LineCase{"nothingAfterList", {"qorl", "list", ""}, {}},
        LineCase{"exportFormat", {"qorl", "export", ""}, {"labwc"}},
        LineCase{"nothingAfterExportFormat", {"qorl", "export", "labwc", ""}, {}},
        LineCase{"firstKeyPiece", {"qorl", "key", "c"}, {"ctrl", "control", "cmd", "command"}},
        LineCase{"keyPieceAfterPlus", {"qorl", "key", "ctrl+cmd+u"}, {"ctrl+cmd+up"}},
        LineCase{"onlyOneKeysArgument", {"qorl", "key", "ctrl+up", ""}, {}},
        LineCase{"layoutSave", {"qorl", "layout", ""}, {"save"}},
        LineCase{"noNameForANewLayout", {"qorl", "layout", "save", ""}, {}},
        LineCase{"savedLayoutsKeys", {"qorl", "layout", "save", "work", "ctrl+a"}, {"ctrl+alt"}},
        LineCase{"replaceAnywhereAfterSave", {"qorl", "layout", "save", "--r"}, {"--replace"}},
        LineCase{"replaceAfterTheKeys", {"qorl", "layout", "save", "work", "ctrl+alt+1", "-"}, {"--replace"}},
        LineCase{"nothingAfterTheKeys", {"qorl", "layout", "save", "work", "ctrl+alt+1", ""}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every key name offered for "qorl key" is one the shortcut grammar reads.
TEST(BashCompletion, OffersOnlyKeyNamesTheShortcutGrammarReads) {
    const Words names = complete({"qorl", "key", ""});
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(complete({"qorl", "layout", "save", "work", ""}), names);
    for (const auto& name : names) {
        // A modifier alone is not a shortcut, so each name is tried alone and before a key.
        EXPECT_TRUE(HotKeyStringParser::parse(name).hasValue() || HotKeyStringParser::parse(name + "+a").hasValue())
            << name;
    }
}

}  // namespace
}  // namespace qorl
