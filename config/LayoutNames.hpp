// Layout names as users write and call them: "Coding" and "coding" name one layout.
#pragma once

#include "actions/ConfigModels.hpp"

#include <string_view>
#include <vector>

namespace qorl::LayoutNames {

// Equal once lowercased, by canonical equivalence.
bool same(std::string_view a, std::string_view b);

// The layout of that name, or nothing.
const Layout* find(const std::vector<Layout>& layouts, std::string_view name);

}  // namespace qorl::LayoutNames
