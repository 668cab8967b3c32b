// Readable gtest output for shortcut values, so a failing case shows the target and mask.
#pragma once

#include "common/Expected.hpp"
#include "keys/HotKey.hpp"

#include <ostream>

namespace qorl {

// Lets gtest print shortcut values readably, through overloads it finds by argument-dependent
// lookup. A parse result passes its value or its error to the overload for that type, and a parsed
// shortcut prints its target before its mask.
inline void PrintTo(const HotKeyTarget& target, std::ostream* os) {
    if (const auto* character = target.asCharacter()) {
        *os << "character \"" << character->text << "\"";
    } else {
        *os << "keyCode " << target.asKeyCode()->code;
    }
}

inline void PrintTo(const ParsedHotKey& hotKey, std::ostream* os) {
    // The target goes out before std::hex, which sticks to the stream until std::dec, so key code
    // 126 with mask 0x1B00 prints as "keyCode 126 modifiers 0x1b00".
    PrintTo(hotKey.target, os);
    *os << " modifiers 0x" << std::hex << hotKey.modifiers << std::dec;
}

inline void PrintTo(const HotKeyParseError& error, std::ostream* os) {
    switch (error.kind) {
        case HotKeyParseError::Kind::unknownToken: *os << "unknownToken"; break;
        case HotKeyParseError::Kind::noKeyToken: *os << "noKeyToken"; break;
        case HotKeyParseError::Kind::empty: *os << "empty"; break;
    }
    *os << " \"" << error.text << "\"";
}

inline void PrintTo(const Expected<ParsedHotKey, HotKeyParseError>& result, std::ostream* os) {
    if (result) {
        PrintTo(result.value(), os);
    } else {
        PrintTo(result.error(), os);
    }
}

}  // namespace qorl
