// Typed reads of window properties: a missing, mistyped or wrongly sized property is an empty optional.
#include "platform/x11/X11Properties.hpp"

#include <cstdlib>
#include <memory>

namespace qorl::x11 {

namespace {

// xcb allocates replies with malloc, so their owner has to end them with free; delete would not
// match.
struct Free {
    void operator()(void* p) const noexcept { std::free(p); }
};
using Reply = std::unique_ptr<xcb_get_property_reply_t, Free>;

// Each cookie can be redeemed once. The error is asked for so that xcb hands it over here, and a
// null result then stands for a failed request.
Reply reply(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    xcb_generic_error_t* error = nullptr;
    Reply r(xcb_get_property_reply(c, cookie, &error));
    std::free(error);  // a vanished window: the property is simply not there
    return r;
}

}  // namespace

// Reads from the start without deleting the property. maxItems counts 32-bit units even for text,
// so the default 64 yields at most 256 bytes, and a longer value comes back cut off.
xcb_get_property_cookie_t askProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                      std::uint32_t maxItems) {
    return xcb_get_property(c, 0, window, property, type, 0, maxItems);
}

std::optional<std::vector<std::uint32_t>> readValues(xcb_connection_t* c, xcb_get_property_cookie_t cookie,
                                                     xcb_atom_t type) {
    Reply r = reply(c, cookie);
    // On a type mismatch the server still replies, naming the real type with no value, so the type
    // has to be compared.
    if (!r || r->type != type || r->format != 32) return std::nullopt;
    const int length = xcb_get_property_value_length(r.get());
    // The length is in bytes: 16 make four items, and 0 makes an empty list, not a missing one.
    if (length < 0 || length % 4 != 0) return std::nullopt;
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
    return std::vector<std::uint32_t>(data, data + length / 4);
}

std::optional<std::uint32_t> readValue(xcb_connection_t* c, xcb_get_property_cookie_t cookie, xcb_atom_t type) {
    auto values = readValues(c, cookie, type);
    if (!values || values->empty()) return std::nullopt;
    return values->front();
}

std::optional<std::string> readText(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    Reply r = reply(c, cookie);
    // Accepts whatever type has 8-bit items; the request decides whether the type is restricted.
    if (!r || r->type == XCB_ATOM_NONE || r->format != 8) return std::nullopt;
    const int length = xcb_get_property_value_length(r.get());
    if (length < 0) return std::nullopt;
    // Built with its length, so NULs inside the value survive.
    return std::string(static_cast<const char*>(xcb_get_property_value(r.get())), static_cast<std::size_t>(length));
}

bool readPresent(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    Reply r = reply(c, cookie);
    // A property of another type still counts, since the reply names that type.
    return r && r->type != XCB_ATOM_NONE;
}

}  // namespace qorl::x11
