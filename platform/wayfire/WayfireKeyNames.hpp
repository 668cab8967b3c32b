// A shortcut of the grammar as a Wayfire key binding ("<super> <ctrl> KEY_LEFT"): keys by their Linux input
// event code, found from the character through an xkb keymap.
#pragma once

#include "common/Expected.hpp"
#include "keys/HotKey.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qorl::wayfire {

// The keyboard's layout as xkb names it; an empty field takes xkb's default (from XKB_DEFAULT_* or "us").
struct KeymapNames {
    std::string rules;
    std::string model;
    std::string layout;
    std::string variant;
    std::string options;
};

// Which key types which character, on the first layout of a keymap.
class WayfireKeymap {
public:
    static Expected<WayfireKeymap, std::string> make(const KeymapNames& names);
    ~WayfireKeymap();
    WayfireKeymap(WayfireKeymap&&) noexcept;
    WayfireKeymap& operator=(WayfireKeymap&&) noexcept;

    // The Linux input event code of the key that types `character` (one code point, compared in lower
    // case) at the base level, or at the Shift level when `shifted`; the lowest such code; nothing when none does.
    std::optional<std::uint32_t> codeTyping(std::string_view character, bool shifted) const;

private:
    struct Keymap;
    explicit WayfireKeymap(std::unique_ptr<Keymap> keymap);
    std::unique_ptr<Keymap> keymap_;
};

// The name Wayfire reads for a Linux input event code of a key ("KEY_A", "KEY_LEFT"); nothing for codes of
// no key a shortcut could use.
std::optional<std::string_view> inputEventCodeName(std::uint32_t code);

// Modifiers first (<super> <alt> <ctrl> <shift>), then the key: an arrow or Escape by its code, a character
// by the code of the key that types it in `keymap`. A sentence when no key types it.
Expected<std::string, std::string> wayfireBinding(const ParsedHotKey& hotKey, const WayfireKeymap& keymap);

}  // namespace qorl::wayfire
