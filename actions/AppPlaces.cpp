// What the config file's "apps" and "layouts" take: layout names, app id and name texts.
#include "actions/AppPlaces.hpp"

#include "common/Unicode.hpp"

namespace qorl::AppPlaces {

bool sameLayoutName(std::string_view a, std::string_view b) {
    return unicode::canonicallyEqual(unicode::toLower(a), unicode::toLower(b));
}

const Layout* findLayout(const std::vector<Layout>& layouts, std::string_view name) {
    for (const Layout& layout : layouts) {
        if (sameLayoutName(layout.name, name)) return &layout;
    }
    return nullptr;
}

bool hasSpacesAround(std::string_view text) noexcept {
    constexpr std::string_view spaces = " \t\n\r\f\v";
    return !text.empty() &&
           (spaces.find(text.front()) != std::string_view::npos || spaces.find(text.back()) != std::string_view::npos);
}

}  // namespace qorl::AppPlaces
