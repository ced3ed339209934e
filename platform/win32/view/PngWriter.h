#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Image.h"

namespace ventoria::win32 {

// The bytes of a PNG file of the picture: 8-bit RGB, no interlace, every row with filter 0,
// the data deflated by zlib. Empty for an empty or short picture.
std::string encodePng(const RgbImage& image);
// Writes it to a file; false when the picture is empty or the file cannot be written.
bool writePng(const RgbImage& image, const std::string& utf8Path);

}  // namespace ventoria::win32
