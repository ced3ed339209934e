// PNG through libpng. libpng reports errors by longjmp to the setjmp of the caller: the two
// functions holding a setjmp below keep only plain values in their frames and call nothing that
// owns memory, so a jump leaves no C++ object behind; the reader's structures are freed by the
// owner in decodePng, outside them.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "main/maps/ImageLoader.h"
#include "main/maps/PictureDecoders.h"

namespace ventoria {
namespace {

struct MemoryInput {
    const uint8_t* data;
    size_t size;
    size_t at;
};

void readFromMemory(png_structp png, png_bytep out, size_t length) {
    auto* in = static_cast<MemoryInput*>(png_get_io_ptr(png));
    if (length > in->size - in->at) png_error(png, "read past the end of the file");
    std::memcpy(out, in->data + in->at, length);
    in->at += length;
}

[[noreturn]] void failQuietly(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void warnQuietly(png_structp, png_const_charp) {}

// The reader's structures, freed on every way out.
class PngReader {
public:
    PngReader() {
        m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failQuietly, warnQuietly);
        if (m_png) m_info = png_create_info_struct(m_png);
    }
    ~PngReader() { png_destroy_read_struct(&m_png, m_info ? &m_info : nullptr, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    bool ok() const { return m_png && m_info; }
    png_structp png() const { return m_png; }
    png_infop info() const { return m_info; }

private:
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
};

// Compressed ancillary chunks the picture does not need: skipped, never inflated.
const png_byte kSkipped[] = "iCCP\0iTXt\0tEXt\0zTXt\0sPLT\0eXIf\0";

// Reads the header and sets the reading to 8-bit RGBA. False on any error of libpng.
bool readHeader(png_structp png, png_infop info, MemoryInput* in, uint32_t* width, uint32_t* height) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, in, readFromMemory);
    png_set_user_limits(png, uint32_t(kMaxPictureSide), uint32_t(kMaxPictureSide));
    png_set_chunk_cache_max(png, kMaxPngCachedChunks);
    png_set_chunk_malloc_max(png, kMaxPngChunkBytes);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped, int(sizeof kSkipped / 5));
    png_read_info(png, info);
    const int colourType = png_get_color_type(png, info);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(png_get_image_width(png, info)) * 4) return false;
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    return true;
}

// Reads every row (all passes of an interlaced picture); what follows the image data is not
// read. False on any error of libpng.
bool readRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    return true;
}

}  // namespace

std::optional<RgbaPicture> decodePng(const std::vector<uint8_t>& file) {
    PngReader reader;
    if (!reader.ok()) return std::nullopt;
    MemoryInput in{file.data(), file.size(), 0};
    uint32_t width = 0, height = 0;
    if (!readHeader(reader.png(), reader.info(), &in, &width, &height)) return std::nullopt;
    if (!pictureWithinLimits(width, height)) return std::nullopt;

    RgbaPicture picture;
    picture.width = int32_t(width);
    picture.height = int32_t(height);
    picture.rgba.resize(size_t(width) * height * 4);
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y) rows[y] = picture.rgba.data() + size_t(y) * width * 4;
    if (!readRows(reader.png(), rows.data())) return std::nullopt;
    return picture;
}

}  // namespace ventoria
