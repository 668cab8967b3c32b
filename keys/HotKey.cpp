// Equality of shortcut key characters by Unicode canonical equivalence.
#include "keys/HotKey.hpp"

#include "common/Unicode.hpp"

namespace qorl {

bool operator==(const HotKeyTarget::Character& a, const HotKeyTarget::Character& b) {
    return unicode::canonicallyEqual(a.text, b.text);
}

}  // namespace qorl
