// What the config file's "apps" and "layouts" take, beside their types in ConfigModels: layout names as users
// call them, the text an app id or a name may be, the displays a place may name.
#pragma once

#include "actions/ConfigModels.hpp"

#include <string_view>
#include <vector>

namespace qorl::AppPlaces {

// Display numbers count the monitors of one desktop, from 1.
inline constexpr int largestDisplay = 100;

// "Coding" and "coding" name one layout: equal once lowercased, by canonical equivalence.
bool sameLayoutName(std::string_view a, std::string_view b);

// The layout of that name, or nothing.
const Layout* findLayout(const std::vector<Layout>& layouts, std::string_view name);

// White space at either end of a name or an app id, which a user would never type into a call or see in a
// desktop's list of windows.
bool hasSpacesAround(std::string_view text) noexcept;

}  // namespace qorl::AppPlaces
