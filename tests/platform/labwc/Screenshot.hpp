// A screenshot as grim writes it (binary PPM), and the rectangle a colour covers in it.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qorl::testing {

struct PixelBox {
    long x = 0, y = 0, width = 0, height = 0;  // pixels, from the desktop's top left
    friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const PixelBox& b) {
    return os << "(" << b.x << ", " << b.y << ", " << b.width << " x " << b.height << ")";
}

struct Screenshot {
    long width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // rows from the top, three bytes a pixel

    // The smallest rectangle holding every pixel of exactly this colour (0xRRGGBB); nothing when none has it.
    std::optional<PixelBox> boxOf(std::uint32_t colour) const;
    // The smallest rectangle holding every pixel of another colour; nothing when all have this one.
    std::optional<PixelBox> boxOfAllBut(std::uint32_t colour) const;

private:
    std::optional<PixelBox> boxWhere(bool ofColour, std::uint32_t colour) const;
};

// The image of a binary PPM file (P6, 255 levels); nothing when the text is not one.
std::optional<Screenshot> readPpm(const std::string& bytes);

}  // namespace qorl::testing
