// What the config file's "apps" and "layouts" take: layout names, app id and name texts.
#include "actions/AppPlaces.hpp"

#include "common/Unicode.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace qorl::AppPlaces {

std::string layoutNameKey(std::string_view name) { return unicode::foldCase(name); }

const Layout* findLayout(const std::vector<Layout>& layouts, std::string_view name) {
    const std::string wanted = layoutNameKey(name);
    for (const Layout& layout : layouts) {
        if (layoutNameKey(layout.name) == wanted) return &layout;
    }
    return nullptr;
}

bool hasNul(std::string_view text) noexcept { return text.find('\0') != std::string_view::npos; }

bool hasSpacesAround(std::string_view text) noexcept {
    constexpr std::string_view spaces = " \t\n\r\f\v";
    return !text.empty() &&
           (spaces.find(text.front()) != std::string_view::npos || spaces.find(text.back()) != std::string_view::npos);
}

}  // namespace qorl::AppPlaces
