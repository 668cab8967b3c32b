// A shortcut of the grammar as a Wayfire key binding ("<super> <ctrl> KEY_LEFT"): keys by their Linux input
// event code, found from the character through an xkb keymap.
#include "platform/wayfire/WayfireKeyNames.hpp"

#include "platform/XkbKeyNames.hpp"

#include <linux/input-event-codes.h>
#include <unicode/uchar.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <utility>

namespace qorl::wayfire {
namespace {

// xkb numbers keys by their Linux input event code plus 8, the X server's old offset.
constexpr std::uint32_t kXkbOffset = 8;

#define QORL_KEY(name) std::pair<std::uint32_t, std::string_view>{name, #name}
// The keys of a keyboard's main block, its arrows and keypad: every key that types a character or that the
// grammar names.
constexpr std::array kCodeNames{
    QORL_KEY(KEY_ESC), QORL_KEY(KEY_1), QORL_KEY(KEY_2), QORL_KEY(KEY_3), QORL_KEY(KEY_4), QORL_KEY(KEY_5),
    QORL_KEY(KEY_6), QORL_KEY(KEY_7), QORL_KEY(KEY_8), QORL_KEY(KEY_9), QORL_KEY(KEY_0), QORL_KEY(KEY_MINUS),
    QORL_KEY(KEY_EQUAL), QORL_KEY(KEY_TAB), QORL_KEY(KEY_Q), QORL_KEY(KEY_W), QORL_KEY(KEY_E), QORL_KEY(KEY_R),
    QORL_KEY(KEY_T), QORL_KEY(KEY_Y), QORL_KEY(KEY_U), QORL_KEY(KEY_I), QORL_KEY(KEY_O), QORL_KEY(KEY_P),
    QORL_KEY(KEY_LEFTBRACE), QORL_KEY(KEY_RIGHTBRACE), QORL_KEY(KEY_ENTER), QORL_KEY(KEY_A), QORL_KEY(KEY_S),
    QORL_KEY(KEY_D), QORL_KEY(KEY_F), QORL_KEY(KEY_G), QORL_KEY(KEY_H), QORL_KEY(KEY_J), QORL_KEY(KEY_K),
    QORL_KEY(KEY_L), QORL_KEY(KEY_SEMICOLON), QORL_KEY(KEY_APOSTROPHE), QORL_KEY(KEY_GRAVE),
    QORL_KEY(KEY_BACKSLASH), QORL_KEY(KEY_Z), QORL_KEY(KEY_X), QORL_KEY(KEY_C), QORL_KEY(KEY_V), QORL_KEY(KEY_B),
    QORL_KEY(KEY_N), QORL_KEY(KEY_M), QORL_KEY(KEY_COMMA), QORL_KEY(KEY_DOT), QORL_KEY(KEY_SLASH),
    QORL_KEY(KEY_KPASTERISK), QORL_KEY(KEY_SPACE), QORL_KEY(KEY_KP7), QORL_KEY(KEY_KP8), QORL_KEY(KEY_KP9),
    QORL_KEY(KEY_KPMINUS), QORL_KEY(KEY_KP4), QORL_KEY(KEY_KP5), QORL_KEY(KEY_KP6), QORL_KEY(KEY_KPPLUS),
    QORL_KEY(KEY_KP1), QORL_KEY(KEY_KP2), QORL_KEY(KEY_KP3), QORL_KEY(KEY_KP0), QORL_KEY(KEY_KPDOT),
    QORL_KEY(KEY_102ND), QORL_KEY(KEY_KPSLASH), QORL_KEY(KEY_KPEQUAL), QORL_KEY(KEY_KPCOMMA),
    QORL_KEY(KEY_UP), QORL_KEY(KEY_LEFT), QORL_KEY(KEY_RIGHT), QORL_KEY(KEY_DOWN),
};
#undef QORL_KEY

std::optional<std::uint32_t> namedKeyCode(std::uint32_t code) {
    switch (code) {
    case KeyCode::upArrow: return KEY_UP;
    case KeyCode::downArrow: return KEY_DOWN;
    case KeyCode::leftArrow: return KEY_LEFT;
    case KeyCode::rightArrow: return KEY_RIGHT;
    case KeyCode::escape: return KEY_ESC;
    default: return std::nullopt;
    }
}

}  // namespace

struct WayfireKeymap::Keymap {
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    ~Keymap() {
        if (keymap) xkb_keymap_unref(keymap);
        if (context) xkb_context_unref(context);
    }
};

WayfireKeymap::WayfireKeymap(std::unique_ptr<Keymap> keymap) : keymap_(std::move(keymap)) {}
WayfireKeymap::~WayfireKeymap() = default;
WayfireKeymap::WayfireKeymap(WayfireKeymap&&) noexcept = default;
WayfireKeymap& WayfireKeymap::operator=(WayfireKeymap&&) noexcept = default;

Expected<WayfireKeymap, std::string> WayfireKeymap::make(const KeymapNames& names) {
    auto made = std::make_unique<Keymap>();
    made->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!made->context) return unexpected(std::string("xkbcommon cannot start (no memory?)."));
    const auto field = [](const std::string& text) { return text.empty() ? nullptr : text.c_str(); };
    const xkb_rule_names rules{field(names.rules), field(names.model), field(names.layout), field(names.variant),
                               field(names.options)};
    made->keymap = xkb_keymap_new_from_names(made->context, &rules, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!made->keymap) {
        return unexpected("xkbcommon has no keymap for the layout \"" + names.layout + "\" (variant \"" +
                          names.variant + "\"); is xkb-data installed?");
    }
    return WayfireKeymap(std::move(made));
}

std::optional<std::uint32_t> WayfireKeymap::codeTyping(std::string_view character, bool shifted) const {
    const auto wanted = onlyCodePoint(character);
    if (!wanted) return std::nullopt;
    const UChar32 folded = u_tolower(static_cast<UChar32>(*wanted));
    xkb_keymap* keymap = keymap_->keymap;
    const xkb_level_index_t level = shifted ? 1 : 0;
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= xkb_keymap_max_keycode(keymap); ++key) {
        if (key < kXkbOffset || level >= xkb_keymap_num_levels_for_key(keymap, key, 0)) continue;
        const xkb_keysym_t* syms = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(keymap, key, 0, level, &syms);
        for (int i = 0; i < count; ++i) {
            const std::uint32_t typed = xkb_keysym_to_utf32(syms[i]);
            if (typed != 0 && u_tolower(static_cast<UChar32>(typed)) == folded) return key - kXkbOffset;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> inputEventCodeName(std::uint32_t code) {
    for (const auto& [known, name] : kCodeNames) {
        if (known == code) return name;
    }
    return std::nullopt;
}

Expected<std::string, std::string> wayfireBinding(const ParsedHotKey& hotKey, const WayfireKeymap& keymap) {
    std::string text;
    static constexpr std::array<std::pair<std::uint32_t, std::string_view>, 4> modifiers{{
        {ModifierMask::command, "<super> "},
        {ModifierMask::option, "<alt> "},
        {ModifierMask::control, "<ctrl> "},
        {ModifierMask::shift, "<shift> "},
    }};
    for (const auto& [bit, name] : modifiers) {
        if ((hotKey.modifiers & bit) != 0) text += name;
    }
    std::optional<std::uint32_t> code;
    if (const auto* named = hotKey.target.asKeyCode()) {
        code = namedKeyCode(named->code);
        if (!code) return unexpected("The key with code " + std::to_string(named->code) + " has no name in Wayfire.");
    } else {
        const std::string& character = hotKey.target.asCharacter()->text;
        code = keymap.codeTyping(character, (hotKey.modifiers & ModifierMask::shift) != 0);
        if (!code) {
            return unexpected("No key of the keyboard layout types \"" + character + "\"" +
                              ((hotKey.modifiers & ModifierMask::shift) != 0 ? " with Shift." : " without Shift."));
        }
    }
    const auto name = inputEventCodeName(*code);
    if (!name) return unexpected("The key with input code " + std::to_string(*code) + " has no name Wayfire reads here.");
    return text.append(*name);
}

}  // namespace qorl::wayfire
