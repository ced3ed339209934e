// Picture files built to make a decoder overrun its tables or reserve memory the file does not
// hold (the faults fuzzing found in the decoder the program used before): each is refused with
// error 999 or loads as the picture it is, and the pictures around them still load.
#include <gtest/gtest.h>

#include <random>

#include "main/maps/ImageLoader.h"
#include "platform/Error.h"
#include "tests/main/maps/ImageFiles.h"

namespace ventoria {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The big-endian length counts its own two bytes plus the payload. For example, a payload of 9
// bytes gives 0x00, 0x0B.
Bytes segment(uint8_t marker, const Bytes& payload) {
    Bytes out = {0xFF, marker, uint8_t((payload.size() + 2) >> 8), uint8_t(payload.size() + 2)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// One Huffman table definition: class and slot, then 16 counts of codes and the codes' values.
Bytes table(uint8_t classAndSlot, uint8_t countEach) {
    // With countEach 17, the 16 counts declare 272 codes, which is the size the cases name. All
    // the code values are zero.
    Bytes t = {classAndSlot};
    t.insert(t.end(), 16, countEach);
    t.insert(t.end(), size_t(countEach) * 16, 0);
    return t;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A scan header: components (selector, tables), spectral start, successive approximation high.
Bytes scan(std::initializer_list<std::pair<uint8_t, uint8_t>> components, uint8_t start, uint8_t high) {
    // A DC scan (start 0) ends its spectral band at 0, and any other start ends at 63. high fills
    // the upper nibble, and the lower nibble is 0.
    Bytes h = {uint8_t(components.size())};
    for (auto [id, tables] : components) h.insert(h.end(), {id, tables});
    h.insert(h.end(), {start, uint8_t(start == 0 ? 0 : 63), uint8_t(high << 4)});
    // A short run of fixed entropy-coded bytes follows the header, so the decoder has data to read
    // after it.
    return concat({segment(0xDA, h), {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56}});
}

class HostilePicturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A random suffix keeps test runs from sharing one folder.
        m_dir = fs::temp_directory_path() /
                ("ventoria-hostile-pictures-" + std::to_string(std::random_device{}()));
        fs::create_directories(m_dir);
        // A 24 x 24 noise photo is one of the two sizes loads accepts.
        testimg::writeJpeg(m_dir / "foto.jpg", 24, 24, testimg::noise(24, 24, 3));
        m_foto = testimg::readBytes(m_dir / "foto.jpg");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // The photo without its Huffman table definitions.
    Bytes withoutTables() const {
        // The walk keeps SOI, then steps segment by segment until the scan marker 0xDA, dropping
        // each 0xC4 segment. It relies on the encoder writing segments back to back. The scan and
        // everything after it are copied whole.
        Bytes out(m_foto.begin(), m_foto.begin() + 2);
        size_t i = 2;
        while (m_foto[i + 1] != 0xDA) {
            const size_t length = size_t(m_foto[i + 2]) << 8 | m_foto[i + 3];
            if (m_foto[i + 1] != 0xC4)
                out.insert(out.end(), m_foto.begin() + long(i), m_foto.begin() + long(i + 2 + length));
            i += 2 + length;
        }
        out.insert(out.end(), m_foto.begin() + long(i), m_foto.end());
        return out;
    }

    fs::path m_dir;
    Bytes m_foto;
};

// Loads the file: true when it loads as a 24 x 24 or 8 x 8 picture, false when it is refused
// with error 999; anything else fails the test.
bool loads(const fs::path& file, const Bytes& bytes, const char* what) {
    // Every case overwrites the same file.
    testimg::writeBytes(file, bytes);
    try {
        const RgbImage img = loadPicture(file, 0xFFFFFF);
        EXPECT_TRUE(img.width == img.height && (img.width == 24 || img.width == 8)) << what;
        EXPECT_EQ(img.rgb.size(), size_t(img.width) * size_t(img.height) * 3) << what;
        return true;
    } catch (const Error& e) {
        // A refusal must carry err::PictureLoad. Any exception other than Error escapes and fails
        // the test.
        EXPECT_EQ(e.number(), err::PictureLoad) << what;
        return false;
    }
}

TEST_F(HostilePicturesTest, JpegTablesOverlongOrMissing) {
    const Bytes soi = {0xFF, 0xD8}, eoi = {0xFF, 0xD9};
    // body is the photo without its first two and last two bytes (SOI and EOI), so cases can wrap
    // it in other segments.
    const Bytes body(m_foto.begin() + 2, m_foto.end() - 2);
    // The progressive frame shared by the hand-built cases.
    const Bytes sof2 = segment(0xC2, {8, 0, 8, 0, 8, 1, 1, 0x11, 0});
    // A DC table in slot 0, declaring 16 codes.
    const Bytes dc0 = segment(0xC4, table(0x00, 1));
    struct Case {
        const char* what;
        Bytes file;
        bool loads;
    } cases[] = {
        {"a photo as the encoder writes it", m_foto, true},
        {"a table of 272 codes before the frame", concat({soi, segment(0xC4, table(0x10, 17)), body, eoi}),
         false},
        {"a table of 257 codes, the last ones past the end",
         concat({soi, {0xFF, 0xC4, 0x01, 0xA2, 0x00, 0xF1, 0x10}}), false},
        {"a table of 272 codes after the scan", concat({soi, body, segment(0xC4, table(0x10, 17)), eoi}),
         false},
        {"the same bytes inside a comment",
         concat({soi, segment(0xFE, segment(0xC4, table(0x10, 17))), body, eoi}), true},
        {"an invalid table class first",
         concat({soi, segment(0xC4, concat({table(0x40, 1), table(0x10, 17)})), body, eoi}), false},
        {"a baseline scan without any table", withoutTables(),
         true},  // the standard tables, as motion JPEG has it
        {"a progressive first DC scan with its DC table",
         concat({soi, sof2, dc0, scan({{1, 0x01}}, 0, 0), eoi}), false},
        {"a progressive DC refinement without tables", concat({soi, sof2, scan({{1, 0x23}}, 0, 1), eoi}),
         false},
        {"a progressive first DC scan without its DC table",
         concat({soi, sof2, dc0, scan({{1, 0x11}}, 0, 0), eoi}), false},
        {"a progressive AC scan without its AC table", concat({soi, sof2, dc0, scan({{1, 0x01}}, 1, 0), eoi}),
         false},
        {"a later AC scan after its table",
         concat({soi, sof2, dc0, scan({{1, 0x01}}, 0, 0), segment(0xC4, table(0x11, 1)),
                 scan({{1, 0x01}}, 1, 0), eoi}),
         false},
    };
    // A case that loads is checked for size and pixel count inside loads. The result must also
    // match the case's own verdict.
    for (const Case& c : cases) EXPECT_EQ(loads(m_dir / "prova.jpg", c.file, c.what), c.loads) << c.what;
}

TEST_F(HostilePicturesTest, PngChunksLongerThanTheFile) {
    testimg::writePng(m_dir / "icona.png", 8, 8, std::vector<testimg::Rgba>(64, testimg::Rgba{1, 2, 3, 255}));
    const Bytes png = testimg::readBytes(m_dir / "icona.png");
    const Bytes iend = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    // The encoder's file must end with exactly this 12-byte IEND chunk, or the slices below would
    // cut in the wrong place.
    ASSERT_TRUE(std::equal(iend.begin(), iend.end(), png.end() - 12));
    // The first 33 bytes are the 8-byte signature and the 25-byte IHDR chunk.
    const Bytes header(png.begin(), png.begin() + 33);  // signature and IHDR
    const Bytes rest(png.begin() + 33, png.end());
    // body is the whole file except its IEND chunk.
    const Bytes body(png.begin(), png.end() - 12);
    struct Case {
        const char* what;
        Bytes file;
        bool loads;
    } cases[] = {
        {"a picture as the encoder writes it", png, true},
        {"a data chunk declaring 1.5 GiB before the picture's data",
         concat({header, {0x60, 0, 0, 0, 'I', 'D', 'A', 'T', 0x78}, rest}), false},
        {"a text chunk declaring 1.5 GiB before the picture's data",
         concat({header, {0x60, 0, 0, 0, 't', 'E', 'X', 't', 'a'}, rest}), false},
        {"a data chunk declaring 1.5 GiB after the picture's data",
         concat({body, {0x60, 0, 0, 0, 'I', 'D', 'A', 'T', 0x78}, iend}), true},
        {"a text chunk running past the end", concat({body, {0, 0, 1, 0, 't', 'E', 'X', 't', 'a'}}), true},
        {"a picture cut off inside a chunk", Bytes(png.begin(), png.end() - 20), false},
        {"an end chunk declaring a length", concat({body, {0x7F, 0, 0, 0, 'I', 'E', 'N', 'D'}}), true},
        {"bytes after the end chunk", concat({png, {0xFF, 0xFF, 0xFF, 0xFF, 'I', 'D', 'A', 'T'}}), true},
    };
    // Each case writes to the same prova.png.
    for (const Case& c : cases) EXPECT_EQ(loads(m_dir / "prova.png", c.file, c.what), c.loads) << c.what;
}

}  // namespace
}  // namespace ventoria
