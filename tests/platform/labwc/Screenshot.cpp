// A binary PPM read, and the rectangle a colour covers.
#include "tests/platform/labwc/Screenshot.hpp"

#include <algorithm>
#include <cstddef>
#include <sstream>

namespace qorl::testing {
namespace {

bool hasColour(const std::uint8_t* pixel, std::uint32_t colour) {
    return pixel[0] == ((colour >> 16) & 0xff) && pixel[1] == ((colour >> 8) & 0xff) && pixel[2] == (colour & 0xff);
}

}  // namespace

std::optional<PixelBox> Screenshot::boxWhere(bool ofColour, std::uint32_t colour) const {
    long left = width, right = -1, top = height, bottom = -1;
    for (long y = 0; y < height; ++y) {
        const std::uint8_t* row = rgb.data() + static_cast<std::size_t>(y * width * 3);
        for (long x = 0; x < width; ++x) {
            if (hasColour(row + x * 3, colour) != ofColour) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = y;
        }
    }
    if (right < 0) return std::nullopt;
    return PixelBox{left, top, right - left + 1, bottom - top + 1};
}

std::optional<PixelBox> Screenshot::boxOf(std::uint32_t colour) const { return boxWhere(true, colour); }

std::optional<PixelBox> Screenshot::boxOfAllBut(std::uint32_t colour) const { return boxWhere(false, colour); }

std::optional<Screenshot> readPpm(const std::string& bytes) {
    std::istringstream in(bytes);
    std::string magic;
    long width = 0, height = 0, levels = 0;
    if (!(in >> magic >> width >> height >> levels) || magic != "P6" || levels != 255 || width <= 0 || height <= 0) {
        return std::nullopt;
    }
    // One whitespace character ends the header.
    const auto start = static_cast<std::size_t>(in.tellg()) + 1;
    const auto size = static_cast<std::size_t>(width * height * 3);
    if (bytes.size() < start + size) return std::nullopt;
    Screenshot shot{width, height, {}};
    shot.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                    bytes.begin() + static_cast<std::ptrdiff_t>(start + size));
    return shot;
}

}  // namespace qorl::testing
