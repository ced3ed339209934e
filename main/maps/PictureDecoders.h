#pragma once
#include <cstdint>
#include <optional>
#include <vector>

namespace ventoria {

// The decoders of the three formats pictures come in, each the system's library for it: libpng,
// libjpeg-turbo and giflib. Each takes the whole file, decodes it to 8-bit RGBA at its natural
// size, and gives nothing for a file it cannot decode or that lies beyond the loader's limits
// (kMaxPictureSide, kMaxPicturePixels); none throws. An error inside a library ends its decoding
// there: what it had allocated is freed and nothing is left for the next picture.
struct RgbaPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
};

// Limits given to the libraries beside the size limits.
// libpng: the most one chunk may take in memory once read and decompressed (a text or colour
// profile chunk); the image data itself only ever inflates into the rows of the declared picture.
inline constexpr uint32_t kMaxPngChunkBytes = 1024 * 1024;
// libpng: the most ancillary chunks of one file it keeps.
inline constexpr uint32_t kMaxPngCachedChunks = 128;
// libjpeg-turbo: the most memory its decoder may take (a progressive picture keeps all its
// coefficients, 2 bytes per pixel and component: 96 MiB for 16 Mpixels in full colour) and the
// most scans a progressive file may have (encoders write about ten).
inline constexpr int64_t kMaxJpegDecoderBytes = int64_t(128) * 1024 * 1024;
inline constexpr int32_t kMaxJpegScans = 100;

std::optional<RgbaPicture> decodePng(const std::vector<uint8_t>& file);
std::optional<RgbaPicture> decodeJpeg(const std::vector<uint8_t>& file);
std::optional<RgbaPicture> decodeGif(const std::vector<uint8_t>& file);

// True when width x height lies within the loader's limits.
bool pictureWithinLimits(int64_t width, int64_t height);

}  // namespace ventoria
