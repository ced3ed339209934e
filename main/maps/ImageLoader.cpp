/*
 * Loads a picture file as an opaque RGB image at a requested size. readFile reads the bounded
 * bytes, formatOf picks a decoder by the file's signature, and decodeOver blends the decoded RGBA
 * over the background colour. LoadPictureGDIPlus then returns the image as it is, or scales it
 * bicubically and copies it to the top-left of a canvas of the target size filled with the
 * background. Every failure throws Error naming the file.
 */
#include "main/maps/ImageLoader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "main/maps/PictureDecoders.h"
#include "main/maps/PictureScaler.h"
#include "platform/Error.h"
#include "platform/Form.h"

namespace ventoria {
namespace {

[[noreturn]] void failLoading(const std::filesystem::path& file) {
    const std::u8string text = file.u8string();
    // The path's UTF-8 bytes are copied one by one into the message.
    throw Error(err::PictureLoad, "Error loading picture " + std::string(text.begin(), text.end()));
}

// The whole file, or nothing when it is missing, empty, unreadable or too large.
std::optional<std::vector<uint8_t>> readFile(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    const auto size = std::filesystem::file_size(file, ec);
    // The size is checked before the buffer is allocated, so an oversized file never costs its
    // size in memory.
    if (ec || size == 0 || size > uint64_t(kMaxPictureFileBytes)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes(size);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
    // A short read keeps the bytes that did arrive; a read that gives none counts as unreadable.
    if (in.gcount() <= 0) return std::nullopt;
    bytes.resize(size_t(in.gcount()));
    return bytes;
}

enum class Format { Png, Gif, Jpeg, Other };

// The format by the file's signature: only the three formats pictures come in are decoded.
Format formatOf(const std::vector<uint8_t>& b) {
    static const uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto startsWith = [&](const void* sig, size_t n) {
        return b.size() >= n && std::memcmp(b.data(), sig, n) == 0;
    };
    if (startsWith(kPng, sizeof kPng)) return Format::Png;
    if (startsWith("GIF87a", 6) || startsWith("GIF89a", 6)) return Format::Gif;
    if (startsWith("\xFF\xD8\xFF", 3)) return Format::Jpeg;
    return Format::Other;
}

// Decodes to RGBA and composes it over the background: an opaque RGB image of natural size.
std::optional<RgbImage> decodeOver(const std::vector<uint8_t>& bytes, Rgb back) {
    std::optional<RgbaPicture> rgba;
    switch (formatOf(bytes)) {
        case Format::Png:
            rgba = decodePng(bytes);
            break;
        case Format::Gif:
            rgba = decodeGif(bytes);
            break;
        case Format::Jpeg:
            rgba = decodeJpeg(bytes);
            break;
        case Format::Other:
            return std::nullopt;
    }
    // The decoder's dimensions and buffer length are checked again, so the loop below never reads
    // past the RGBA data.
    if (!rgba || !pictureWithinLimits(rgba->width, rgba->height)) return std::nullopt;
    const size_t pixels = size_t(rgba->width) * size_t(rgba->height);
    if (rgba->rgba.size() != pixels * 4) return std::nullopt;

    RgbImage out;
    out.width = rgba->width;
    out.height = rgba->height;
    out.rgb.resize(pixels * 3);
    const uint8_t* src = rgba->rgba.data();
    uint8_t* dst = out.rgb.data();
    const unsigned bg[3] = {back.r, back.g, back.b};
    for (size_t i = 0; i < pixels; ++i, src += 4, dst += 3) {
        const unsigned a = src[3];
        // Blends with rounding: colour 200 at alpha 128 over background 0 gives (25600 + 127) /
        // 255 = 100.
        for (int c = 0; c < 3; ++c) dst[c] = uint8_t((src[c] * a + bg[c] * (255 - a) + 127) / 255);
    }
    return out;
}

RgbImage filled(PictureSize size, Rgb colour) {
    RgbImage out;
    out.width = size.width;
    out.height = size.height;
    out.rgb.resize(size_t(size.width) * size_t(size.height) * 3);
    for (size_t i = 0; i < out.rgb.size(); i += 3) {
        out.rgb[i] = colour.r;
        out.rgb[i + 1] = colour.g;
        out.rgb[i + 2] = colour.b;
    }
    return out;
}

}  // namespace

// Works in 64 bits, so the product of two valid sides cannot overflow.
bool pictureWithinLimits(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

// With keepRatio, fits the natural proportions inside the target: natural 400×200 (ratio 2) in a
// 300×300 target gives 300×150; without it, or with no usable natural size, the target itself.
PictureSize drawnSize(PictureSize natural, PictureSize target, bool keepRatio) {
    if (!keepRatio || natural.width <= 0 || natural.height <= 0 || target.height <= 0) return target;
    const double imageRatio = double(natural.width) / double(natural.height);
    const double targetRatio = double(target.width) / double(target.height);
    if (targetRatio < imageRatio) {
        return {target.width, int32_t(std::lround(target.width / imageRatio))};
    }
    return {int32_t(std::lround(target.height * imageRatio)), target.height};
}

RgbImage LoadPictureGDIPlus(const std::filesystem::path& file, int32_t& width, int32_t& height,
                            uint32_t backColour, bool keepRatio) {
    const auto bytes = readFile(file);
    if (!bytes) failLoading(file);
    const Rgb back = oleToRgb(backColour);
    auto image = decodeOver(*bytes, back);
    if (!image) failLoading(file);

    // -1 for either side means natural size for both, and the sizes used are written back through
    // the caller's references.
    if (width == -1 || height == -1) {
        width = image->width;
        height = image->height;
    }
    const PictureSize target{width, height};
    if (!pictureWithinLimits(target.width, target.height)) failLoading(file);
    const PictureSize drawn = drawnSize({image->width, image->height}, target, keepRatio);
    const bool natural = drawn == PictureSize{image->width, image->height};
    // At natural size with nothing to pad, the decoded image is returned without any copy.
    if (natural && drawn == target) return std::move(*image);

    RgbImage picture = filled(target, back);
    // Rounding can leave a side at 0 (a 4000×1 picture fitted into 100×100 gives 100×0); then the
    // background alone is returned.
    if (drawn.width <= 0 || drawn.height <= 0) return picture;
    std::vector<uint8_t> scaled;
    if (natural) {
        scaled = std::move(image->rgb);
    } else {
        scaled.resize(size_t(drawn.width) * size_t(drawn.height) * 3);
        if (!scaleBicubic(image->rgb.data(), image->width, image->height, scaled.data(), drawn.width,
                          drawn.height)) {
            failLoading(file);
        }
    }
    // Copies no more than both widths and both heights allow, so each row stays within both
    // buffers; the rest of the canvas keeps the background.
    const size_t rowBytes = size_t(std::min(drawn.width, target.width)) * 3;
    for (int32_t y = 0; y < std::min(drawn.height, target.height); ++y) {
        std::memcpy(picture.rgb.data() + size_t(y) * size_t(target.width) * 3,
                    scaled.data() + size_t(y) * size_t(drawn.width) * 3, rowBytes);
    }
    return picture;
}

RgbImage loadPicture(const std::filesystem::path& file, uint32_t backColour, std::optional<PictureSize> size,
                     bool keepRatio) {
    // No size asks for the natural size, passed on as -1.
    int32_t width = size ? size->width : -1;
    int32_t height = size ? size->height : -1;
    return LoadPictureGDIPlus(file, width, height, backColour, keepRatio);
}

}  // namespace ventoria
