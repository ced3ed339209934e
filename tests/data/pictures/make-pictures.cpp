// Writes the small pictures of tests/data/pictures/ with the reference encoders (libpng, libjpeg,
// giflib): one of each kind the loader must read the same way whatever decodes it.
//
//   g++ -std=c++20 -O1 make-pictures.cpp -o /tmp/make-pictures -lpng -ljpeg -lgif
//   (cd tests/data/pictures && /tmp/make-pictures)
#include <cstdio>
// jpeglib.h needs FILE declared first.
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdlib>
#include <vector>

namespace {

// Every picture is 16 × 12 pixels, and the buffers in main are sized from these two values.
constexpr int W = 16, H = 12;

// A colourful pattern: gradients in x and y, a diagonal stripe.
void rgbAt(int x, int y, unsigned char* p) {
    // Red runs 0 to 255 across x (x = 15 gives 15 × 255 / 15 = 255), green 0 to 255 down y; blue
    // is 230 on cells where (x + y) is a multiple of 5 and 40 elsewhere.
    p[0] = (unsigned char)(x * 255 / (W - 1));
    p[1] = (unsigned char)(y * 255 / (H - 1));
    p[2] = (unsigned char)((x + y) % 5 == 0 ? 230 : 40);
}

void png(const char* name, int colourType, int depth, bool interlaced, const std::vector<unsigned char>& rows,
         const std::vector<png_color>& palette = {}, const std::vector<unsigned char>& paletteAlpha = {}) {
    FILE* f = std::fopen(name, "wb");
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    png_init_io(p, f);
    png_set_IHDR(p, info, W, H, depth, colourType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(p, info, palette.data(), int(palette.size()));
    if (!paletteAlpha.empty()) png_set_tRNS(p, info, paletteAlpha.data(), int(paletteAlpha.size()), nullptr);
    png_write_info(p, info);
    // Rows are packed back to back, so the stride is the buffer size divided by H: RGBA at 8 bits
    // gives 768 / 12 = 64 bytes, 1-bit grey 24 / 12 = 2.
    const size_t stride = rows.size() / H;
    std::vector<png_bytep> pointers;
    for (int y = 0; y < H; ++y) pointers.push_back(const_cast<png_bytep>(rows.data() + y * stride));
    png_write_image(p, pointers.data());
    png_write_end(p, nullptr);
    png_destroy_write_struct(&p, &info);
    std::fclose(f);
}

void jpeg(const char* name, int components, J_COLOR_SPACE space, bool progressive,
          const std::vector<unsigned char>& pixels) {
    FILE* f = std::fopen(name, "wb");
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = W;
    c.image_height = H;
    c.input_components = components;
    c.in_color_space = space;
    jpeg_set_defaults(&c);
    // TRUE forces baseline quantisation, keeping every table value within 1 to 255.
    jpeg_set_quality(&c, 90, TRUE);
    // Replaces the default single scan with the library's standard progressive scan script.
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // Each scanline starts at next_scanline × W × components in the packed buffer; one row
        // goes out per call.
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + c.next_scanline * W * components);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

// A frame's rectangle on the screen and its palette indices, width × height of them row by row.
struct GifFrame {
    int left, top, width, height;
    bool interlaced;
    int transparent;  // -1: none
    std::vector<GifByteType> indices;
};

void gif(const char* name, int screenW, int screenH, const std::vector<GifColorType>& colours, int background,
         const std::vector<GifFrame>& frames) {
    int error = 0;
    GifFileType* g = EGifOpenFileName(name, false, &error);
    // GIF89a is needed for the graphics control extension that carries transparency and delay.
    EGifSetGifVersion(g, true);
    ColorMapObject* map = GifMakeMapObject(int(colours.size()), colours.data());
    EGifPutScreenDesc(g, screenW, screenH, 8, background, map);
    for (const GifFrame& fr : frames) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        // The delay is in hundredths of a second, so 50 is half a second.
        gcb.DelayTime = 50;
        gcb.TransparentColor = fr.transparent >= 0 ? fr.transparent : NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        // The extension's bytes are built in ext and n gives how many were written.
        const size_t n = EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, int(n), ext);
        // No local colour map: the frame uses the screen's map.
        EGifPutImageDesc(g, fr.left, fr.top, fr.width, fr.height, fr.interlaced, nullptr);
        // Interlaced lines go out in pass order: rows 0, 8, ...; 4, 12, ...; 2, 6, ...; 1, 3, ...
        std::vector<int> order;
        if (fr.interlaced) {
            // Steps are 8, 8, 4 and 2; for a height of 12 the order is 0, 8, 4, 2, 6, 10, 1, 3, 5,
            // 7, 9, 11, each row once.
            for (int start : {0, 4, 2, 1})
                for (int y = start; y < fr.height; y += start == 0 ? 8 : start == 4 ? 8 : start == 2 ? 4 : 2)
                    order.push_back(y);
        } else {
            for (int y = 0; y < fr.height; ++y) order.push_back(y);
        }
        // Whatever the pass order, row y is read from y × width in the frame's own index buffer.
        for (int y : order)
            EGifPutLine(g, const_cast<GifByteType*>(fr.indices.data() + y * fr.width), fr.width);
    }
    GifFreeMapObject(map);
    EGifCloseFile(g, &error);
}

}  // namespace

int main() {
    // Sizes for 16 × 12: RGB 576 bytes, RGBA and CMYK 768, grey and palette 192.
    std::vector<unsigned char> rgb(W * H * 3), rgba(W * H * 4), grey(W * H), cmyk(W * H * 4);
    // 16-bit RGB takes 6 bytes a pixel, 1152 in all; 1-bit grey packs 16 pixels into (16 + 7) / 8
    // = 2 bytes a row, 24 in all.
    std::vector<unsigned char> rgb16(W * H * 6), palette8(W * H), grey1((W + 7) / 8 * H);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const int i = y * W + x;
            rgbAt(x, y, &rgb[i * 3]);
            for (int c = 0; c < 3; ++c) rgba[i * 4 + c] = rgb[i * 3 + c];
            // Alpha: opaque left, transparent right, partly transparent between.
            rgba[i * 4 + 3] = (unsigned char)(x < 4 ? 255 : x >= 12 ? 0 : (x - 4) * 32 + y * 3);
            grey[i] = (unsigned char)((x * 16 + y * 7) & 0xFF);
            for (int c = 0; c < 3; ++c) {
                // Times 257 spreads an 8-bit value over 16 bits, and the x and y term makes the
                // low byte differ from the high one: red 17 at x = 1, y = 0 gives 4369 + 37 =
                // 0x1136, stored high byte first.
                const unsigned v = rgb[i * 3 + c] * 257u + unsigned(x * 37 + y * 11);
                rgb16[i * 6 + c * 2] = (unsigned char)(v >> 8);
                rgb16[i * 6 + c * 2 + 1] = (unsigned char)v;
            }
            // Indices stay in 0 to 5, one for each of the six palette colours.
            palette8[i] = (unsigned char)((x / 2 + y) % 6);
            cmyk[i * 4 + 0] = (unsigned char)(255 - x * 12);
            cmyk[i * 4 + 1] = (unsigned char)(255 - y * 15);
            cmyk[i * 4 + 2] = (unsigned char)(120 + x * 5);
            cmyk[i * 4 + 3] = (unsigned char)(255 - (x + y) * 4);
            // Most significant bit first: x = 9, y = 0 sets bit 0x80 >> 1 = 0x40 of the row's
            // second byte.
            if ((x + y) % 3 == 0) grey1[y * ((W + 7) / 8) + x / 8] |= (unsigned char)(0x80 >> (x % 8));
        }
    }
    const std::vector<png_color> colours = {{255, 0, 0}, {0, 200, 0}, {0, 0, 255},
                                            {250, 250, 0}, {20, 20, 20}, {128, 64, 200}};
    png("alpha.png", PNG_COLOR_TYPE_RGBA, 8, false, rgba);
    // One alpha value for each palette entry: entry 2 fully transparent, entry 3 half, entry 5
    // about a quarter, the rest opaque.
    png("palette.png", PNG_COLOR_TYPE_PALETTE, 8, false, palette8, colours, {255, 255, 0, 128, 255, 64});
    png("grey.png", PNG_COLOR_TYPE_GRAY, 8, false, grey);
    png("grey-1bit.png", PNG_COLOR_TYPE_GRAY, 1, false, grey1);
    png("rgb-16bit.png", PNG_COLOR_TYPE_RGB, 16, false, rgb16);
    // The same pixels as alpha.png, written with Adam7 interlacing.
    png("interlaced.png", PNG_COLOR_TYPE_RGBA, 8, true, rgba);

    jpeg("baseline.jpg", 3, JCS_RGB, false, rgb);
    jpeg("progressive.jpg", 3, JCS_RGB, true, rgb);
    jpeg("grey.jpg", 1, JCS_GRAYSCALE, false, grey);
    // Four components per pixel written as CMYK.
    jpeg("cmyk.jpg", 4, JCS_CMYK, false, cmyk);

    std::vector<GifColorType> gifColours;
    for (const png_color& c : colours) gifColours.push_back({c.red, c.green, c.blue});
    // GifMakeMapObject wants a power-of-two count, so the six colours are padded with black up to
    // 8.
    gifColours.resize(8, GifColorType{0, 0, 0});
    // Index 2 is transparent and the screen background is index 1.
    GifFrame whole{0, 0, W, H, false, 2, palette8};
    gif("transparent.gif", W, H, gifColours, 1, {whole});
    GifFrame interlaced = whole;
    interlaced.interlaced = true;
    interlaced.transparent = -1;
    gif("interlaced.gif", W, H, gifColours, 1, {interlaced});
    // Two frames: only the first is shown. The first covers part of the screen, the rest of
    // which is transparent whatever the screen's background colour says.
    GifFrame first{2, 1, 10, 8, false, 5, {}};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) first.indices.push_back((unsigned char)((x + y) % 6));
    // A full-screen frame of index 3.
    GifFrame second{0, 0, W, H, false, -1, std::vector<GifByteType>(W * H, 3)};
    gif("animated.gif", W, H, gifColours, 4, {first, second});
    return 0;
}
