#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/Image.h"

namespace ventoria {

struct PictureSize {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const PictureSize&) const = default;
};

// Limits that keep a hostile or broken file from exhausting memory. Files, images and requested
// pictures beyond them are refused as unloadable (error 999).
inline constexpr int32_t kMaxPictureSide = 8192;
inline constexpr int64_t kMaxPicturePixels = int64_t(16) * 1024 * 1024;
inline constexpr int64_t kMaxPictureFileBytes = int64_t(64) * 1024 * 1024;

// Loads a PNG, GIF or JPEG file and draws it onto an opaque picture of width x height pixels filled
// with backColour (an OLE colour number; a system colour is resolved). Transparent and partly
// transparent pixels blend with the background. A width or height of -1 asks for the image's natural
// size: both are then replaced by it and the image is copied 1:1. Otherwise the image is scaled with a
// Catmull-Rom bicubic filter: stretched over the whole picture when keepRatio is false, or, when it is
// true, fitted with its aspect ratio at the top-left corner (see drawnSize), the rest keeping the
// background colour.
// Throws Error(999, "Error loading picture " + file) for a missing, empty or unreadable file, a file
// that is not a decodable PNG, GIF or JPEG image, and for an image or a requested size beyond the
// limits above; it reports no other error.
RgbImage LoadPictureGDIPlus(const std::filesystem::path& file, int32_t& width, int32_t& height,
                            uint32_t backColour, bool keepRatio);

// The same with a value interface: no size means the natural size.
RgbImage loadPicture(const std::filesystem::path& file, uint32_t backColour,
                     std::optional<PictureSize> size = std::nullopt, bool keepRatio = false);

// The size the image takes inside the picture. Without keepRatio it is the picture's size. With it,
// when target width / height is smaller than the image's ratio the image spans the width (height =
// width / ratio), otherwise it spans the height (width = height * ratio); rounded to whole pixels.
PictureSize drawnSize(PictureSize natural, PictureSize target, bool keepRatio);

}  // namespace ventoria
