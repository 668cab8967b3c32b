// What the config file's "apps" and "layouts" take, beside their types in ConfigModels: layout names as users
// call them, the text an app id or a name may be, the displays a place may name.
#pragma once

#include "actions/ConfigModels.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace qorl::AppPlaces {

// Display numbers count the monitors of one desktop, from 1.
inline constexpr int largestDisplay = 100;

// What two names of one layout have in common: "Coding" and "coding", "Straße" and "STRASSE", a composed
// and a decomposed "é" all give the same text (full case folding, canonical equivalence). Told apart by
// this text, a list of names is checked with one folding per name.
std::string layoutNameKey(std::string_view name);

// The layout of that name, or nothing.
const Layout* findLayout(const std::vector<Layout>& layouts, std::string_view name);

// An app id with a NUL character, which no desktop reports and no desktop entry is named by; it would be cut
// there when the app is started.
bool hasNul(std::string_view text) noexcept;

// White space at either end of a name or an app id, which a user would never type into a call or see in a
// desktop's list of windows.
bool hasSpacesAround(std::string_view text) noexcept;

}  // namespace qorl::AppPlaces
