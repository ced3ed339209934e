// GIF through giflib: the first image of the file, drawn where its descriptor places it on the
// logical screen, which starts fully transparent; the screen outside the image takes the
// background colour the file names. Every size is checked before anything of that
// size is allocated; giflib reports errors by return value.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "main/maps/ImageLoader.h"
#include "main/maps/PictureDecoders.h"

namespace ventoria {
namespace {

struct MemoryInput {
    const uint8_t* data;
    size_t size;
    size_t at;
};

int readFromMemory(GifFileType* gif, GifByteType* out, int length) {
    auto* in = static_cast<MemoryInput*>(gif->UserData);
    const size_t n = std::min(size_t(length < 0 ? 0 : length), in->size - in->at);
    std::memcpy(out, in->data + in->at, n);
    in->at += n;
    return int(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifFile = std::unique_ptr<GifFileType, GifCloser>;

// The rows of an image in the order they are stored: interlaced images in four passes.
std::vector<int> storedRowOrder(int height, bool interlaced) {
    std::vector<int> order;
    order.reserve(size_t(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y) order.push_back(y);
        return order;
    }
    const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = starts[pass]; y < height; y += steps[pass]) order.push_back(y);
    return order;
}

// Draws the image whose descriptor has just been read onto the transparent screen.
bool drawFirstImage(GifFileType* gif, int transparentIndex, RgbaPicture& picture) {
    const GifImageDesc& d = gif->Image;
    if (d.Left < 0 || d.Top < 0 || d.Width <= 0 || d.Height <= 0 || d.Left + d.Width > picture.width ||
        d.Top + d.Height > picture.height)
        return false;
    const ColorMapObject* colours = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!colours || !colours->Colors) return false;
    std::vector<GifByteType> line(size_t(d.Width));
    for (int y : storedRowOrder(d.Height, d.Interlace)) {
        if (DGifGetLine(gif, line.data(), d.Width) != GIF_OK) return false;
        uint8_t* out = picture.rgba.data() + (size_t(d.Top + y) * size_t(picture.width) + size_t(d.Left)) * 4;
        for (int x = 0; x < d.Width; ++x, out += 4) {
            const int index = line[size_t(x)];
            // The transparent index and indices past the colour table leave the screen transparent.
            if (index == transparentIndex || index >= colours->ColorCount) continue;
            const GifColorType& c = colours->Colors[index];
            out[0] = c.Red;
            out[1] = c.Green;
            out[2] = c.Blue;
            out[3] = 255;
        }
    }
    return true;
}

// The screen around the first image takes the screen's background colour, opaque, unless that
// is colour 0: then it stays transparent. A background colour missing from the global colour
// table is black.
void fillAroundImage(const GifFileType* gif, RgbaPicture& picture) {
    const int background = gif->SBackGroundColor;
    if (background <= 0) return;
    GifColorType colour{0, 0, 0};
    const ColorMapObject* table = gif->SColorMap;
    if (table && table->Colors && background < table->ColorCount) colour = table->Colors[background];
    const GifImageDesc& d = gif->Image;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (x >= d.Left && x < d.Left + d.Width && y >= d.Top && y < d.Top + d.Height) continue;
            uint8_t* out = picture.rgba.data() + (size_t(y) * size_t(picture.width) + size_t(x)) * 4;
            out[0] = colour.Red;
            out[1] = colour.Green;
            out[2] = colour.Blue;
            out[3] = 255;
        }
    }
}

}  // namespace

std::optional<RgbaPicture> decodeGif(const std::vector<uint8_t>& file) {
    MemoryInput in{file.data(), file.size(), 0};
    int error = 0;
    GifFile gif(DGifOpen(&in, readFromMemory, &error));
    if (!gif || !pictureWithinLimits(gif->SWidth, gif->SHeight)) return std::nullopt;

    int transparentIndex = -1;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) != GIF_OK) return std::nullopt;
        if (record == TERMINATE_RECORD_TYPE) return std::nullopt;  // no image at all
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) != GIF_OK) return std::nullopt;
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4) {
                GraphicsControlBlock control{};
                if (DGifExtensionToGCB(4, block + 1, &control) == GIF_OK)
                    transparentIndex = control.TransparentColor;
            }
            while (block) {
                if (DGifGetExtensionNext(gif.get(), &block) != GIF_OK) return std::nullopt;
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) return std::nullopt;
        if (DGifGetImageDesc(gif.get()) != GIF_OK) return std::nullopt;
        RgbaPicture picture;
        picture.width = gif->SWidth;
        picture.height = gif->SHeight;
        picture.rgba.assign(size_t(picture.width) * size_t(picture.height) * 4, 0);
        if (!drawFirstImage(gif.get(), transparentIndex, picture)) return std::nullopt;
        fillAroundImage(gif.get(), picture);
        return picture;
    }
}

}  // namespace ventoria
