// Typed reads of window properties: a missing, mistyped or wrongly sized property is an empty optional.
#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qorl::x11 {

// Sends the request; the reply is read by one of the functions below, so that many reads share a round trip.
xcb_get_property_cookie_t askProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                      xcb_atom_t type, std::uint32_t maxItems = 64);

// Every 32-bit item of a property of `type` (CARDINAL, WINDOW, ATOM), or nothing.
std::optional<std::vector<std::uint32_t>> readValues(xcb_connection_t* c, xcb_get_property_cookie_t cookie,
                                                     xcb_atom_t type);

// The first item, or nothing when there is none.
std::optional<std::uint32_t> readValue(xcb_connection_t* c, xcb_get_property_cookie_t cookie, xcb_atom_t type);

// Exactly N items, or nothing.
template <std::size_t N>
std::optional<std::array<std::uint32_t, N>> readExactly(xcb_connection_t* c, xcb_get_property_cookie_t cookie,
                                                        xcb_atom_t type) {
    auto values = readValues(c, cookie, type);
    if (!values || values->size() != N) return std::nullopt;
    std::array<std::uint32_t, N> result{};
    for (std::size_t i = 0; i < N; ++i) result[i] = (*values)[i];
    return result;
}

// The bytes of an 8-bit property (STRING, UTF8_STRING), or nothing.
std::optional<std::string> readText(xcb_connection_t* c, xcb_get_property_cookie_t cookie);

// Whether the property exists at all, of any type.
bool readPresent(xcb_connection_t* c, xcb_get_property_cookie_t cookie);

}  // namespace qorl::x11
