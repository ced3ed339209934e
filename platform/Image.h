#pragma once
#include <cstdint>
#include <vector>

namespace ventoria {

// A picture ready to show: 8-bit RGB, rows top to bottom, no padding.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3
    bool empty() const { return width <= 0 || height <= 0; }
};

}  // namespace ventoria
