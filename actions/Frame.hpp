// A rectangle of four doubles (origin and size) and its measures; plain arithmetic, no rounding.
#pragma once

namespace qorl {

struct Frame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    friend bool operator==(const Frame&, const Frame&) = default;
};

constexpr double minX(const Frame& f) noexcept { return f.x; }
constexpr double midX(const Frame& f) noexcept { return f.x + f.width / 2; }
constexpr double maxX(const Frame& f) noexcept { return f.x + f.width; }
constexpr double minY(const Frame& f) noexcept { return f.y; }
constexpr double midY(const Frame& f) noexcept { return f.y + f.height / 2; }
constexpr double maxY(const Frame& f) noexcept { return f.y + f.height; }

}  // namespace qorl
