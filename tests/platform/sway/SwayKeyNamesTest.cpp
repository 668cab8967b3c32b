// The grammar's shortcuts as sway's binding keys: modifiers, named keys, characters by keysym name.
#include "platform/sway/SwayKeyNames.hpp"

#include "keys/HotKeyStringParser.hpp"

#include <gtest/gtest.h>

namespace qorl::sway {
namespace {

// Feeds shortcut strings through HotKeyStringParser and then bindsymKeys, and compares the result
// with the text sway expects after bindsym. A null expectation means that the key has no name to
// bind, which must give an error instead of keys.
struct KeyCase {
    const char* shortcut;
    const char* keys;  // nullptr: refused
};

class SwayKeyNames : public testing::TestWithParam<KeyCase> {};

TEST_P(SwayKeyNames, TranslatesTheGrammarToBindsymKeys) {
    const auto parsed = HotKeyStringParser::parse(GetParam().shortcut);
    // Parsing must succeed for the refused cases too, so that the refusal is known to come from
    // bindsymKeys.
    ASSERT_TRUE(parsed);
    const auto keys = bindsymKeys(*parsed);
    if (GetParam().keys) {
        ASSERT_TRUE(keys) << keys.error();
        EXPECT_EQ(*keys, GetParam().keys);
    } else {
        ASSERT_FALSE(keys);
        // Only the two ends of the sentence are compared, as the key quoted between them differs
        // from case to case.
        EXPECT_TRUE(keys.error().starts_with("The key \"")) << keys.error();
        EXPECT_TRUE(keys.error().ends_with("\" has no key name that sway could bind.")) << keys.error();
    }
}

// Modifiers come out in one fixed order however they were typed: "shift+ctrl+alt+cmd+u" becomes
// "Mod4+Mod1+Ctrl+Shift+u". A capital letter is lowered without adding Shift, and a character with
// no keysym name of its own falls back to its code point, as in U0001F600.
INSTANTIATE_TEST_SUITE_P(
    Shortcuts, SwayKeyNames,
    testing::Values(KeyCase{"cmd+alt+ctrl+shift+left", "Mod4+Mod1+Ctrl+Shift+Left"},
                    KeyCase{"shift+ctrl+alt+cmd+u", "Mod4+Mod1+Ctrl+Shift+u"}, KeyCase{"super+up", "Mod4+Up"},
                    KeyCase{"ctrl+down", "Ctrl+Down"}, KeyCase{"option+right", "Mod1+Right"},
                    KeyCase{"ctrl+A", "Ctrl+a"}, KeyCase{"cmd+1", "Mod4+1"}, KeyCase{"alt+,", "Mod1+comma"},
                    KeyCase{"alt+.", "Mod1+period"}, KeyCase{"ctrl+/", "Ctrl+slash"}, KeyCase{"ctrl+-", "Ctrl+minus"},
                    KeyCase{"ctrl+=", "Ctrl+equal"}, KeyCase{"ctrl+[", "Ctrl+bracketleft"},
                    KeyCase{"ctrl+]", "Ctrl+bracketright"}, KeyCase{"ctrl+;", "Ctrl+semicolon"},
                    KeyCase{"ctrl+'", "Ctrl+apostrophe"}, KeyCase{"ctrl+`", "Ctrl+grave"},
                    KeyCase{"ctrl+\\", "Ctrl+backslash"}, KeyCase{"ctrl+ ", "Ctrl+space"},
                    KeyCase{"alt+é", "Mod1+eacute"}, KeyCase{"alt+ß", "Mod1+ssharp"},
                    KeyCase{"alt+ж", "Mod1+Cyrillic_zhe"}, KeyCase{"alt+→", "Mod1+rightarrow"},
                    KeyCase{"alt+✓", "Mod1+checkmark"}, KeyCase{"alt+😀", "Mod1+U0001F600"}, KeyCase{"u", "u"},
                    // one user-perceived character of two code points, and one of a flag's two
                    KeyCase{"alt+e\xCC\x81", nullptr}, KeyCase{"alt+\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", nullptr}));

// Builds the parsed shortcut directly from a key code, without going through the parser.
TEST(SwayKeyNamesEscape, NamesTheEscapeKey) {
    const auto keys = bindsymKeys(ParsedHotKey{HotKeyTarget::keyCode(KeyCode::escape), ModifierMask::control});
    ASSERT_TRUE(keys);
    EXPECT_EQ(*keys, "Ctrl+Escape");
}

}  // namespace
}  // namespace qorl::sway
