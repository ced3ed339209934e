// JPEG through libjpeg-turbo. Its errors end in error_exit, which jumps back to the setjmp of the
// function that started the step: those functions keep only plain values in their frames, so a
// jump leaves no C++ object behind; the decompressor is destroyed by its owner in decodeJpeg.
#include <cstdio>
// jpeglib.h needs FILE declared first.
#include <jpeglib.h>

#include <csetjmp>

#include "main/maps/ImageLoader.h"
#include "main/maps/PictureDecoders.h"

namespace ventoria {
namespace {

struct ErrorJump {
    jpeg_error_mgr manager;  // first: libjpeg sees a jpeg_error_mgr*
    std::jmp_buf jump;
};

[[noreturn]] void jumpOut(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
}

void noMessage(j_common_ptr) {}

// Called by libjpeg while it reads: a progressive file with more scans than any encoder writes
// is refused before it makes the decoder go over the picture again and again.
void countScans(j_common_ptr info) {
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->progressive_mode && decompress->input_scan_number > kMaxJpegScans) jumpOut(info);
}

// The decompressor, destroyed on every way out.
class JpegReader {
public:
    JpegReader() {
        m_info.err = jpeg_std_error(&m_error.manager);
        m_error.manager.error_exit = jumpOut;
        m_error.manager.output_message = noMessage;
        m_progress.progress_monitor = countScans;
    }
    ~JpegReader() {
        if (m_created) jpeg_destroy_decompress(&m_info);
    }
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;
    j_decompress_ptr info() { return &m_info; }
    ErrorJump* error() { return &m_error; }
    jpeg_progress_mgr* progress() { return &m_progress; }
    void created() { m_created = true; }

private:
    jpeg_decompress_struct m_info{};
    ErrorJump m_error{};
    jpeg_progress_mgr m_progress{};
    bool m_created = false;
};

bool create(j_decompress_ptr info, ErrorJump* error) {
    if (setjmp(error->jump)) return false;
    jpeg_create_decompress(info);
    return true;
}

// Reads the header and starts decompressing to RGB, or to CMYK for a four-colour file.
bool start(j_decompress_ptr info, ErrorJump* error, jpeg_progress_mgr* progress, const uint8_t* data,
           unsigned long size) {
    if (setjmp(error->jump)) return false;
    info->mem->max_memory_to_use = long(kMaxJpegDecoderBytes);
    info->progress = progress;
    jpeg_mem_src(info, data, size);
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) return false;
    if (!pictureWithinLimits(info->image_width, info->image_height)) return false;
    const bool fourColours = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    info->out_color_space = fourColours ? JCS_CMYK : JCS_EXT_RGBX;
    jpeg_start_decompress(info);
    return info->output_components == 4 && info->output_width == info->image_width &&
           info->output_height == info->image_height;
}

// Reads every row into rows of width * 4 bytes and ends the decompression.
bool readRows(j_decompress_ptr info, ErrorJump* error, uint8_t* out) {
    if (setjmp(error->jump)) return false;
    const size_t stride = size_t(info->output_width) * 4;
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = out + size_t(info->output_scanline) * stride;
        if (jpeg_read_scanlines(info, &row, 1) != 1) return false;
    }
    jpeg_finish_decompress(info);
    return true;
}

// c * k / 255 rounded, for Adobe's inverted CMYK (255 is no ink).
uint8_t inkTimesBlack(unsigned c, unsigned k) {
    const unsigned t = c * k + 128;
    return uint8_t((t + (t >> 8)) >> 8);
}

}  // namespace

std::optional<RgbaPicture> decodeJpeg(const std::vector<uint8_t>& file) {
    JpegReader reader;
    if (!create(reader.info(), reader.error())) return std::nullopt;
    reader.created();
    j_decompress_ptr info = reader.info();
    if (!start(info, reader.error(), reader.progress(), file.data(), static_cast<unsigned long>(file.size())))
        return std::nullopt;

    RgbaPicture picture;
    picture.width = int32_t(info->output_width);
    picture.height = int32_t(info->output_height);
    picture.rgba.resize(size_t(picture.width) * size_t(picture.height) * 4);
    const bool cmyk = info->out_color_space == JCS_CMYK;
    if (!readRows(info, reader.error(), picture.rgba.data())) return std::nullopt;
    for (size_t i = 0; i < picture.rgba.size(); i += 4) {
        uint8_t* p = &picture.rgba[i];
        if (cmyk) {
            const unsigned k = p[3];
            for (int c = 0; c < 3; ++c) p[c] = inkTimesBlack(p[c], k);
        }
        p[3] = 255;
    }
    return picture;
}

}  // namespace ventoria
