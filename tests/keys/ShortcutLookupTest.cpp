// Finding a binding by its keys as a key press would: spelling and order do not matter, meaning does.
#include "keys/ShortcutLookup.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qorl {
namespace {

const std::vector<ShortcutBinding> kBindings = {
    {"ctrl+cmd+u", Action::fullscreen()},
    {"nonsense+", Action::restore()},  // does not parse: never found
    {"ctrl+cmd+up", Action::half(Action::Side::left)},
    {"Control+Command+Up", Action::half(Action::Side::right)},  // the same keys again: the first wins
    {"alt+é", Action::nextScreen()},
};

TEST(ShortcutLookup, FindsTheFirstBindingWithTheSameKeys) {
    struct Case {
        const char* keys;
        std::size_t index;
    };
    for (const Case& c : {Case{"ctrl+cmd+u", 0}, Case{"Ctrl+Super+Up", 2}, Case{"up+command+control", 2},
                          Case{"option+e\xcc\x81", 4}}) {  // é written as e and a combining accent
        const auto found = ShortcutLookup::find(kBindings, c.keys);
        ASSERT_TRUE(found) << c.keys << ": " << found.error();
        EXPECT_EQ(*found, &kBindings[c.index]) << c.keys;
    }
}

TEST(ShortcutLookup, SaysWhyNothingIsFound) {
    struct Case {
        const char* keys;
        const char* error;
    };
    for (const Case& c : {Case{"ctrl+cmd+x", "No shortcut of the loaded config has the keys 'ctrl+cmd+x'."},
                          Case{"hyper+x", "'hyper' is neither a modifier (ctrl, alt, shift, cmd) nor a key."},
                          Case{"ctrl+shift", "'ctrl+shift' names no key, only modifiers."},
                          Case{"", "The keys are empty; write them as in the config file, such as ctrl+cmd+up."}}) {
        const auto found = ShortcutLookup::find(kBindings, c.keys);
        ASSERT_FALSE(found) << c.keys;
        EXPECT_EQ(found.error(), c.error);
    }
}

}  // namespace
}  // namespace qorl
