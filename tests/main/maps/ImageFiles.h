#pragma once
#include <stb_image_write.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

// Test pictures written on the fly: PNG and JPEG through stb_image_write, GIF by hand.
namespace ventoria::testimg {

struct Rgba {
    uint8_t r, g, b, a;
};

inline void writeBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writePng(const std::filesystem::path& file, int w, int h, const std::vector<Rgba>& pixels) {
    stbi_write_png(file.string().c_str(), w, h, 4, pixels.data(), w * 4);
}

inline void writeJpeg(const std::filesystem::path& file, int w, int h, const std::vector<Rgba>& pixels) {
    std::vector<uint8_t> rgb;
    for (const Rgba& p : pixels) rgb.insert(rgb.end(), {p.r, p.g, p.b});
    stbi_write_jpg(file.string().c_str(), w, h, 3, rgb.data(), 95);
}

// Opaque noise: compresses badly, so that a cut-off file is really missing data.
inline std::vector<Rgba> noise(int w, int h, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<Rgba> out(size_t(w) * size_t(h));
    for (Rgba& p : out) p = {uint8_t(gen()), uint8_t(gen()), uint8_t(gen()), 255};
    return out;
}

inline void put16(std::vector<uint8_t>& out, int v) {
    out.insert(out.end(), {uint8_t(v & 0xFF), uint8_t(v >> 8)});
}

// A GIF89a with a four-colour global palette and one image; pixels are palette indices. The LZW
// stream sends a clear code before every second pixel, so every code stays three bits wide.
inline std::vector<uint8_t> gif(int w, int h, const std::array<Rgba, 4>& palette,
                                const std::vector<uint8_t>& indices, int transparentIndex) {
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    put16(out, w);
    put16(out, h);
    out.insert(out.end(), {0x91, 0, 0});
    for (const Rgba& c : palette) out.insert(out.end(), {c.r, c.g, c.b});
    if (transparentIndex >= 0) out.insert(out.end(), {0x21, 0xF9, 4, 1, 0, 0, uint8_t(transparentIndex), 0});
    out.push_back(0x2C);
    put16(out, 0);
    put16(out, 0);
    put16(out, w);
    put16(out, h);
    out.insert(out.end(), {0, 2});
    std::vector<uint8_t> lzw;
    uint32_t acc = 0;
    int bits = 0;
    auto code = [&](uint32_t c) {
        acc |= c << bits;
        for (bits += 3; bits >= 8; bits -= 8, acc >>= 8) lzw.push_back(uint8_t(acc));
    };
    for (size_t i = 0; i < indices.size(); ++i) {
        if (i % 2 == 0) code(4);
        code(indices[i]);
    }
    code(5);
    if (bits > 0) lzw.push_back(uint8_t(acc));
    for (size_t i = 0; i < lzw.size(); i += 255) {
        const size_t n = std::min<size_t>(255, lzw.size() - i);
        out.push_back(uint8_t(n));
        out.insert(out.end(), lzw.begin() + long(i), lzw.begin() + long(i + n));
    }
    out.insert(out.end(), {0, 0x3B});
    return out;
}

// A GIF header declaring a logical screen of w x h and nothing else.
inline std::vector<uint8_t> gifHeaderOnly(int w, int h) {
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    put16(out, w);
    put16(out, h);
    out.insert(out.end(), {0, 0, 0, 0x3B});
    return out;
}

inline uint32_t crc32(const uint8_t* data, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A valid PNG whose header is rewritten to declare w x h pixels (checksum kept right).
inline std::vector<uint8_t> pngDeclaring(const std::filesystem::path& scratch, uint32_t w, uint32_t h) {
    writePng(scratch, 1, 1, {{1, 2, 3, 255}});
    std::vector<uint8_t> b = readBytes(scratch);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
    };
    put32(16, w);  // IHDR: length at 8, type at 12, width at 16, height at 20, CRC at 29
    put32(20, h);
    put32(29, crc32(b.data() + 12, 17));
    return b;
}

}  // namespace ventoria::testimg
