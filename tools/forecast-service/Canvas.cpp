/*
 * Rasterises filled rectangles, circles, polygons and block-font text into an RGBA byte buffer,
 * then encodes that buffer as PNG or GIF. Each shape routine turns its geometry into half-open
 * horizontal pixel spans and writes them through put, which drops out-of-range pixels, so callers
 * may draw partly off the surface. encodePng hands the buffer to stb_image_write through a
 * callback that collects the bytes in a string. encodeGif builds a palette of at most 255 opaque
 * colours, reserves index 0 for alpha-0 pixels and writes an LZW stream made only of literal
 * codes.
 */
#include "tools/forecast-service/Canvas.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_easy_font.h>
#pragma GCC diagnostic pop

namespace ventoria::forecastservice {

// The byte count is computed in size_t, so width * height is not multiplied as int. Every 4-byte
// pixel is then set to fill; for example, a 2x1 canvas gets 8 bytes.
Canvas::Canvas(int width, int height, Rgba fill)
    : m_width(width), m_height(height), m_pixels(static_cast<size_t>(width) * height * 4) {
    for (size_t i = 0; i < m_pixels.size(); i += 4) {
        m_pixels[i] = fill.r;
        m_pixels[i + 1] = fill.g;
        m_pixels[i + 2] = fill.b;
        m_pixels[i + 3] = fill.a;
    }
}

void Canvas::put(int x, int y, Rgba c) {
    // This is the only clipping, so every drawing routine may pass coordinates outside the
    // surface. Rows are stored top first, so pixel (x, y) starts at byte (y * width + x) * 4.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    uint8_t* p = &m_pixels[(static_cast<size_t>(y) * m_width + x) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
}

void Canvas::fillRect(double x, double y, double w, double h, Rgba c) {
    const int x0 = std::max(0, static_cast<int>(std::lround(x)));
    const int y0 = std::max(0, static_cast<int>(std::lround(y)));
    const int x1 = std::min(m_width, static_cast<int>(std::lround(x + w)));
    const int y1 = std::min(m_height, static_cast<int>(std::lround(y + h)));
    for (int py = y0; py < y1; ++py) {
        for (int px = x0; px < x1; ++px) put(px, py, c);
    }
}

void Canvas::fillCircle(double cx, double cy, double r, Rgba c) {
    // Rows are clamped to the surface here; y1 is inclusive, unlike the exclusive x1 of each span
    // below.
    const int y0 = std::max(0, static_cast<int>(std::floor(cy - r)));
    const int y1 = std::min(m_height - 1, static_cast<int>(std::ceil(cy + r)));
    for (int py = y0; py <= y1; ++py) {
        // Each row is tested at its centre, and the half chord gives the span. For example, cx =
        // cy = 10, r = 3 and py = 10 give dy = 0.5 and half = sqrt(8.75) ≈ 2.96. That makes x0 =
        // lround(7.04) = 7 and x1 = lround(12.96) = 13, so columns 7 to 12 are filled.
        const double dy = py + 0.5 - cy;
        // The floor/ceil row range can include rows whose centre lies outside the circle. Skipping
        // them keeps the argument of sqrt non-negative.
        if (dy * dy > r * r) continue;
        const double half = std::sqrt(r * r - dy * dy);
        const int x0 = std::max(0, static_cast<int>(std::lround(cx - half)));
        const int x1 = std::min(m_width, static_cast<int>(std::lround(cx + half)));
        for (int px = x0; px < x1; ++px) put(px, py, c);
    }
}

void Canvas::fillPolygon(const std::vector<std::pair<double, double>>& points, Rgba c) {
    // Fewer than three points enclose no area, so nothing is drawn.
    if (points.size() < 3) return;
    double top = points[0].second, bottom = points[0].second;
    for (const auto& p : points) {
        top = std::min(top, p.second);
        bottom = std::max(bottom, p.second);
    }
    // The scan range covers the vertical extent of all points, clamped to the surface rows.
    const int y0 = std::max(0, static_cast<int>(std::floor(top)));
    const int y1 = std::min(m_height - 1, static_cast<int>(std::ceil(bottom)));
    std::vector<double> xs;
    for (int py = y0; py <= y1; ++py) {
        const double y = py + 0.5;
        xs.clear();
        for (size_t i = 0; i < points.size(); ++i) {
            const auto& [ax, ay] = points[i];
            const auto& [bx, by] = points[(i + 1) % points.size()];
            // The crossing test is half-open in y, so a horizontal edge never matches and by - ay
            // is never zero in the interpolation below.
            if ((ay <= y && by > y) || (by <= y && ay > y))
                xs.push_back(ax + (y - ay) * (bx - ax) / (by - ay));
        }
        std::sort(xs.begin(), xs.end());
        // After sorting, crossings pair up as enter/leave, which gives the even-odd rule. For a
        // square from (2,2) to (6,6), each middle row yields xs = {2, 6}, filling columns 2 to 5.
        // An unpaired last crossing is left out by the i + 1 bound.
        for (size_t i = 0; i + 1 < xs.size(); i += 2) {
            const int x0 = std::max(0, static_cast<int>(std::lround(xs[i])));
            const int x1 = std::min(m_width, static_cast<int>(std::lround(xs[i + 1])));
            for (int px = x0; px < x1; ++px) put(px, py, c);
        }
    }
}

// The font lays text out from the origin. Each returned quad is reduced to its bounding box,
// scaled, moved to (x, y) and filled with fillRect, so strokes snap to whole pixels and c replaces
// the font's own colour.
void Canvas::drawText(double x, double y, std::string_view text, double scale, Rgba c) {
    // The block font yields one quad per stroke: 4 vertices of 16 bytes (x, y, z, colour).
    struct Vertex {
        float x, y, z;
        unsigned char colour[4];
    };
    // stb_easy_font_print takes a non-const char pointer, so the view is copied into a mutable,
    // null-terminated string.
    std::string buffer(text);
    std::vector<Vertex> vertices(buffer.size() * 70 * 4 + 4);
    // The buffer size is passed in bytes. The return value is the number of quads written, each
    // stored as four consecutive vertices.
    const int quads = stb_easy_font_print(0, 0, buffer.data(), nullptr, vertices.data(),
                                          static_cast<int>(vertices.size() * sizeof(Vertex)));
    for (int q = 0; q < quads; ++q) {
        const Vertex* v = &vertices[static_cast<size_t>(q) * 4];
        const float left = std::min({v[0].x, v[1].x, v[2].x, v[3].x});
        const float right = std::max({v[0].x, v[1].x, v[2].x, v[3].x});
        const float up = std::min({v[0].y, v[1].y, v[2].y, v[3].y});
        const float down = std::max({v[0].y, v[1].y, v[2].y, v[3].y});
        fillRect(x + left * scale, y + up * scale, (right - left) * scale, (down - up) * scale, c);
    }
}

double Canvas::textWidth(std::string_view text, double scale) {
    // This uses the same copy as drawText. The font width is in font units, so multiplying by
    // scale gives pixels, matching the scaling drawText applies.
    std::string buffer(text);
    return stb_easy_font_width(buffer.data()) * scale;
}

// With alpha, the RGBA buffer is passed straight through. Without it, each pixel's alpha byte is
// dropped rather than blended; for example, bytes 10 20 30 0 become 10 20 30.
std::string encodePng(const Canvas& canvas, bool withAlpha) {
    std::vector<uint8_t> rgb;
    const uint8_t* data = canvas.pixels().data();
    if (!withAlpha) {
        rgb.reserve(canvas.pixels().size() / 4 * 3);
        for (size_t i = 0; i < canvas.pixels().size(); i += 4) {
            rgb.insert(rgb.end(), {canvas.pixels()[i], canvas.pixels()[i + 1], canvas.pixels()[i + 2]});
        }
        data = rgb.data();
    }
    const int comp = withAlpha ? 4 : 3;
    std::string out;
    // stb_image_write may call this several times with successive chunks; appending each one to
    // out assembles the whole file.
    auto write = [](void* context, void* bytes, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(bytes),
                                                   static_cast<size_t>(size));
    };
    // The row stride is width * comp because the buffer is tightly packed. A zero return from the
    // writer becomes an exception instead of an empty result.
    if (!stbi_write_png_to_func(write, &out, canvas.width(), canvas.height(), comp, data,
                                canvas.width() * comp)) {
        throw std::runtime_error("PNG encoding failed");
    }
    return out;
}

namespace {

// Writes the value little-endian, as GIF requires: 300 becomes 0x2C then 0x01. Only the low 16
// bits are kept.
void put16(std::string& out, int v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>((v >> 8) & 0xff));
}

// LZW data made of literal codes only: a clear code every 254 literals keeps the code
// width at 9 bits, which every decoder reads. Larger than real compression, but simple.
std::string lzwLiterals(const std::vector<uint8_t>& indexes) {
    constexpr unsigned kClear = 256, kEnd = 257, kWidth = 9, kRun = 254;
    std::string bytes;
    uint32_t bits = 0;
    unsigned count = 0;
    // Codes are packed least-significant bit first. Emitting 256 into an empty accumulator gives
    // bits = 0x100 and count = 9; byte 0x00 is written, leaving one pending bit of value 1.
    auto emit = [&](unsigned code) {
        bits |= code << count;
        count += kWidth;
        while (count >= 8) {
            bytes.push_back(static_cast<char>(bits & 0xff));
            bits >>= 8;
            count -= 8;
        }
    };
    // run starts full, so the first index is preceded by a clear code. An empty input emits only
    // the end code, two bytes in all.
    unsigned run = kRun;
    for (uint8_t index : indexes) {
        if (run == kRun) {
            emit(kClear);
            run = 0;
        }
        emit(index);
        ++run;
    }
    emit(kEnd);
    // Any leftover bits are flushed as a final byte padded with zero bits.
    if (count > 0) bytes.push_back(static_cast<char>(bits & 0xff));
    return bytes;
}

}  // namespace

std::string encodeGif(const Canvas& canvas) {
    const std::vector<uint8_t>& px = canvas.pixels();
    std::map<uint32_t, uint8_t> palette;  // colour -> index; index 0 is the transparent colour
    std::vector<uint8_t> indexes(px.size() / 4);
    bool transparent = false;
    for (size_t i = 0; i < indexes.size(); ++i) {
        const uint8_t* p = &px[i * 4];
        // Any pixel with alpha 0 maps to index 0 whatever its colour. Any other alpha counts as
        // opaque, and only its RGB matters.
        if (p[3] == 0) {
            transparent = true;
            indexes[i] = 0;
            continue;
        }
        // RGB is packed into one key; for example, (255, 128, 0) becomes 0xFF8000.
        const uint32_t colour = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
        auto it = palette.find(colour);
        if (it == palette.end()) {
            // Indexes are handed out from 1 in first-seen pixel order. With index 0 reserved, 255
            // distinct opaque colours fill the table, and a 256th throws.
            if (palette.size() == 255) throw std::runtime_error("too many colours for a GIF picture");
            it = palette.emplace(colour, static_cast<uint8_t>(palette.size() + 1)).first;
        }
        indexes[i] = it->second;
    }
    // A full 256-entry table is always written, matching the fixed-size flag below. Entries no
    // colour uses, index 0 among them, stay zero.
    std::string table(256 * 3, '\0');
    for (const auto& [colour, index] : palette) {
        table[index * 3] = static_cast<char>(colour >> 16);
        table[index * 3 + 1] = static_cast<char>((colour >> 8) & 0xff);
        table[index * 3 + 2] = static_cast<char>(colour & 0xff);
    }

    // The header is followed by the logical screen descriptor: width, height, then the flags,
    // background and aspect bytes.
    std::string out = "GIF89a";
    put16(out, canvas.width());
    put16(out, canvas.height());
    out += "\xf7";  // global colour table of 256 entries, 8 bits per primary
    out += '\0';    // background colour index
    out += '\0';    // pixel aspect ratio
    out += table;
    // The extension is written only when some pixel had alpha 0, so fully opaque pictures carry no
    // transparency.
    if (transparent) {  // graphic control extension: colour 0 is transparent
        out += std::string("\x21\xf9\x04\x01\x00\x00\x00\x00", 8);
    }
    // The single image covers the whole screen from (0, 0). The zero flags byte after its size
    // means no local colour table and no interlacing.
    out += '\x2c';  // image descriptor
    put16(out, 0);
    put16(out, 0);
    put16(out, canvas.width());
    put16(out, canvas.height());
    out += '\0';
    out += '\x08';  // LZW minimum code size
    const std::string data = lzwLiterals(indexes);
    // GIF data sub-blocks hold at most 255 bytes, each preceded by its length; for example, 600
    // bytes become blocks of 255, 255 and 90.
    for (size_t pos = 0; pos < data.size(); pos += 255) {
        const size_t n = std::min<size_t>(255, data.size() - pos);
        out.push_back(static_cast<char>(n));
        out.append(data, pos, n);
    }
    // A zero-length sub-block ends the image data before the trailer.
    out += '\0';
    out += '\x3b';  // trailer
    return out;
}

}  // namespace ventoria::forecastservice
