// The platform's handle of a top-level window: a plain value, equal and hashable, usable as a map key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace qorl {

struct WindowRef {
    std::uint64_t id = 0;  // chosen by the platform; the same window gives the same id

    friend bool operator==(const WindowRef&, const WindowRef&) = default;
};

}  // namespace qorl

template <>
struct std::hash<qorl::WindowRef> {
    std::size_t operator()(const qorl::WindowRef& w) const noexcept { return std::hash<std::uint64_t>{}(w.id); }
};
