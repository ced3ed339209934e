#include "main/maps/ImageLoader.h"

#include <stb_image.h>
#include <stb_image_resize.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "main/maps/PictureCheck.h"
#include "platform/Error.h"
#include "platform/Form.h"

namespace ventoria {
namespace {

[[noreturn]] void failLoading(const std::filesystem::path& file) {
    const std::u8string text = file.u8string();
    throw Error(err::PictureLoad, "Error loading picture " + std::string(text.begin(), text.end()));
}

bool withinLimits(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

// The whole file, or nothing when it is missing, empty, unreadable or too large.
std::optional<std::vector<uint8_t>> readFile(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || size == 0 || size > uint64_t(kMaxPictureFileBytes)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes(size);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
    if (in.gcount() <= 0) return std::nullopt;
    bytes.resize(size_t(in.gcount()));
    return bytes;
}

// Only the three formats pictures come in are decoded; the decoder's other parsers (some of
// them without a signature to test) are kept away from downloaded bytes.
bool isPngGifOrJpeg(const std::vector<uint8_t>& b) {
    static const uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto startsWith = [&](const void* sig, size_t n) {
        return b.size() >= n && std::memcmp(b.data(), sig, n) == 0;
    };
    return startsWith(kPng, sizeof kPng) || startsWith("GIF87a", 6) || startsWith("GIF89a", 6) ||
           startsWith("\xFF\xD8\xFF", 3);
}

struct StbPixels {
    void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

// Decodes to RGBA and composes it over the background: an opaque RGB image of natural size.
std::optional<RgbImage> decodeOver(const std::vector<uint8_t>& bytes, Rgb back) {
    if (!isPngGifOrJpeg(bytes) || bytes.size() > size_t(INT32_MAX)) return std::nullopt;
    if (bytes[0] == 0xFF && !jpegSafeForDecoder(bytes)) return std::nullopt;
    if (bytes[0] == 0x89 && !pngChunksWithinFile(bytes)) return std::nullopt;
    int w = 0, h = 0, channels = 0;
    const int len = int(bytes.size());
    if (!stbi_info_from_memory(bytes.data(), len, &w, &h, &channels) || !withinLimits(w, h))
        return std::nullopt;
    std::unique_ptr<stbi_uc, StbPixels> rgba(stbi_load_from_memory(bytes.data(), len, &w, &h, &channels, 4));
    if (!rgba || !withinLimits(w, h)) return std::nullopt;

    RgbImage out;
    out.width = w;
    out.height = h;
    out.rgb.resize(size_t(w) * size_t(h) * 3);
    const stbi_uc* src = rgba.get();
    uint8_t* dst = out.rgb.data();
    const unsigned bg[3] = {back.r, back.g, back.b};
    for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i, src += 4, dst += 3) {
        const unsigned a = src[3];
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

    if (width == -1 || height == -1) {
        width = image->width;
        height = image->height;
    }
    const PictureSize target{width, height};
    if (!withinLimits(target.width, target.height)) failLoading(file);
    const PictureSize drawn = drawnSize({image->width, image->height}, target, keepRatio);
    const bool natural = drawn == PictureSize{image->width, image->height};
    if (natural && drawn == target) return std::move(*image);

    RgbImage picture = filled(target, back);
    if (drawn.width <= 0 || drawn.height <= 0) return picture;
    std::vector<uint8_t> scaled;
    if (natural) {
        scaled = std::move(image->rgb);
    } else {
        scaled.resize(size_t(drawn.width) * size_t(drawn.height) * 3);
        if (!stbir_resize_uint8_generic(image->rgb.data(), image->width, image->height, 0, scaled.data(),
                                        drawn.width, drawn.height, 0, 3, STBIR_ALPHA_CHANNEL_NONE, 0,
                                        STBIR_EDGE_CLAMP, STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR,
                                        nullptr)) {
            failLoading(file);
        }
    }
    const size_t rowBytes = size_t(std::min(drawn.width, target.width)) * 3;
    for (int32_t y = 0; y < std::min(drawn.height, target.height); ++y) {
        std::memcpy(picture.rgb.data() + size_t(y) * size_t(target.width) * 3,
                    scaled.data() + size_t(y) * size_t(drawn.width) * 3, rowBytes);
    }
    return picture;
}

RgbImage loadPicture(const std::filesystem::path& file, uint32_t backColour, std::optional<PictureSize> size,
                     bool keepRatio) {
    int32_t width = size ? size->width : -1;
    int32_t height = size ? size->height : -1;
    return LoadPictureGDIPlus(file, width, height, backColour, keepRatio);
}

}  // namespace ventoria
