// A frame read from a desktop's JSON report ({"x":…,"y":…,"width":…,"height":…}), by the KWin and GNOME backends.
#pragma once

#include "actions/Frame.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

namespace qorl {

// The frame under `key`; nothing when it is missing, a field is not a number, or a size is negative.
inline std::optional<Frame> jsonFrame(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_object()) return std::nullopt;
    Frame frame;
    for (auto [field, value] : {std::pair{"x", &frame.x}, std::pair{"y", &frame.y}, std::pair{"width", &frame.width},
                                std::pair{"height", &frame.height}}) {
        const auto f = it->find(field);
        if (f == it->end() || !f->is_number()) return std::nullopt;
        *value = f->get<double>();
    }
    if (frame.width < 0 || frame.height < 0) return std::nullopt;
    return frame;
}

}  // namespace qorl
