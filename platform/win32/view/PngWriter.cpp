/*
 * Encodes an RgbImage as a minimal PNG (signature, IHDR, one IDAT, IEND) and writes it to a file
 * named by a UTF-8 path. putChunk frames each chunk with its big-endian length and a zlib CRC-32
 * over its type and data.
 */
#include "platform/win32/view/PngWriter.h"

#include <zlib.h>

#include <cstdio>

#include "platform/win32/view/Win32ViewSupport.h"

namespace ventoria::win32 {

namespace {
// Most significant byte first: 0x0102 becomes the bytes 00 00 01 02.
void putBe32(std::string& out, uint32_t v) {
    out += char(v >> 24);
    out += char(v >> 16);
    out += char(v >> 8);
    out += char(v);
}

void putChunk(std::string& out, const char type[4], const std::string& data) {
    putBe32(out, uint32_t(data.size()));
    // The CRC covers the type and the data but not the length.
    std::string body(type, 4);
    body += data;
    out += body;
    putBe32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}
}  // namespace

std::string encodePng(const RgbImage& image) {
    // Bytes beyond width*height*3 are ignored; fewer bytes than that give an empty result.
    if (image.empty() || image.rgb.size() < size_t(image.width) * size_t(image.height) * 3) return {};
    size_t row = size_t(image.width) * 3;
    std::string raw;
    // Each row is one filter byte plus width*3 bytes: a 10x2 picture gives 2*31 = 62 bytes.
    raw.reserve((row + 1) * size_t(image.height));
    for (int y = 0; y < image.height; ++y) {
        raw += '\0';  // filter: none
        raw.append(reinterpret_cast<const char*>(image.rgb.data()) + row * size_t(y), row);
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::string packed(packedSize, '\0');
    // compressBound sizes the buffer; compress2 at level 6 sets packedSize to the length it
    // actually used, which the resize below keeps.
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                  uLong(raw.size()), 6) != Z_OK)
        return {};
    packed.resize(packedSize);

    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    putBe32(header, uint32_t(image.width));
    putBe32(header, uint32_t(image.height));
    header += char(8);  // bit depth
    header += char(2);  // colour type: RGB
    header += std::string(3, '\0');  // deflate, adaptive filtering, no interlace
    putChunk(out, "IHDR", header);
    putChunk(out, "IDAT", packed);
    putChunk(out, "IEND", {});
    return out;
}

bool writePng(const RgbImage& image, const std::string& utf8Path) {
    std::string bytes = encodePng(image);
    if (bytes.empty()) return false;
    FILE* f = _wfopen(toWide(utf8Path).c_str(), L"wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // A failing fclose also makes the result false, since buffered bytes may fail to be written
    // when the file closes.
    ok = fclose(f) == 0 && ok;
    return ok;
}

}  // namespace ventoria::win32
