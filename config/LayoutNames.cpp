// Layout names as users write and call them: "Coding" and "coding" name one layout.
#include "config/LayoutNames.hpp"

#include "common/Unicode.hpp"

namespace qorl::LayoutNames {

bool same(std::string_view a, std::string_view b) {
    return unicode::canonicallyEqual(unicode::toLower(a), unicode::toLower(b));
}

const Layout* find(const std::vector<Layout>& layouts, std::string_view name) {
    for (const Layout& layout : layouts) {
        if (same(layout.name, name)) return &layout;
    }
    return nullptr;
}

}  // namespace qorl::LayoutNames
