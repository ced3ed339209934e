#pragma once
#include <cstdint>

namespace ventoria {

// Scales an RGB picture (3 bytes a pixel, rows without padding) from width x height to
// toWidth x toHeight with stb's resizer: Catmull-Rom bicubic filter, edges clamped, values taken
// as linear. False when the resizer fails.
bool scaleBicubic(const uint8_t* from, int width, int height, uint8_t* to, int toWidth, int toHeight);

}  // namespace ventoria
