// The limits the loader sets through each decoding library, and what an error inside a library
// leaves behind: nothing, the next picture loads as it would have.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "main/maps/ImageLoader.h"
#include "main/maps/PictureDecoders.h"
#include "platform/Error.h"
#include "tests/main/maps/ImageFiles.h"

namespace ventoria {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const fs::path kPictures = fs::path(VENTORIA_TEST_DATA) / "pictures";

Bytes fixture(const char* name) {
    return testimg::readBytes(kPictures / name);
}

// A PNG chunk with its checksum.
Bytes chunk(const char type[4], const Bytes& data) {
    Bytes out = {uint8_t(data.size() >> 24), uint8_t(data.size() >> 16),
                 uint8_t(data.size() >> 8),  uint8_t(data.size()),
                 uint8_t(type[0]),           uint8_t(type[1]),
                 uint8_t(type[2]),           uint8_t(type[3])};
    out.insert(out.end(), data.begin(), data.end());
    const uint32_t crc = testimg::crc32(out.data() + 4, out.size() - 4);
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(crc >> (24 - 8 * i)));
    return out;
}

Bytes deflated(const Bytes& raw) {
    uLongf size = compressBound(uLong(raw.size()));
    Bytes out(size);
    compress2(out.data(), &size, raw.data(), uLong(raw.size()), 9);
    out.resize(size);
    return out;
}

// The scan headers and data of a JPEG file: the positions of its start-of-scan markers.
std::vector<size_t> scanStarts(const Bytes& jpeg) {
    std::vector<size_t> starts;
    for (size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) starts.push_back(i);
    return starts;
}

class PictureLimitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir =
            fs::temp_directory_path() / ("ventoria-picture-limits-" + std::to_string(std::random_device{}()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Loads the bytes; nothing when the loader refuses them with error 999.
    std::optional<RgbImage> load(const Bytes& bytes, const char* name = "prova") {
        testimg::writeBytes(m_dir / name, bytes);
        try {
            return loadPicture(m_dir / name, 0xC0FFC0);
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), err::PictureLoad);
            return std::nullopt;
        }
    }

    fs::path m_dir;
};

TEST_F(PictureLimitsTest, ProgressiveJpegWithMoreScansThanTheLimitIsRefused) {
    const Bytes progressive = fixture("progressive.jpg");
    const std::vector<size_t> starts = scanStarts(progressive);
    ASSERT_GE(starts.size(), 2u);
    // The last scan (a refinement) repeated: a valid file, as costly as its scans are many.
    const Bytes lastScan(progressive.begin() + long(starts.back()), progressive.end() - 2);
    auto withScans = [&](size_t total) {
        Bytes out(progressive.begin(), progressive.end() - 2);
        for (size_t n = starts.size(); n < total; ++n)
            out.insert(out.end(), lastScan.begin(), lastScan.end());
        out.insert(out.end(), {0xFF, 0xD9});
        return out;
    };
    const auto within = load(withScans(size_t(kMaxJpegScans)));
    ASSERT_TRUE(within.has_value());
    EXPECT_EQ(PictureSize(within->width, within->height), PictureSize(16, 12));
    EXPECT_FALSE(load(withScans(size_t(kMaxJpegScans) + 1)).has_value());
}

TEST_F(PictureLimitsTest, PngCompressedChunksAreNotInflated) {
    const Bytes png = fixture("grey.png");
    const Bytes header(png.begin(), png.begin() + 33);  // signature and IHDR
    const Bytes rest(png.begin() + 33, png.end());
    // 16 MiB of text compressed into 16 KiB, before the image data.
    Bytes text = {'b', 'o', 'm', 'b', 'a', 0, 0};
    const Bytes packed = deflated(Bytes(size_t(16) << 20, 'a'));
    text.insert(text.end(), packed.begin(), packed.end());
    Bytes file = header;
    for (const Bytes& part : {chunk("zTXt", text), chunk("iCCP", text), rest})
        file.insert(file.end(), part.begin(), part.end());
    const auto withText = load(file);
    const auto plain = load(png, "plain");
    ASSERT_TRUE(withText && plain);
    EXPECT_EQ(withText->rgb, plain->rgb);
}

TEST_F(PictureLimitsTest, PngImageDataInflatesOnlyIntoThePicture) {
    // A 1 x 1 picture whose image data would inflate to 16 MiB: the first row is read, the
    // rest is never inflated.
    Bytes raw(size_t(16) << 20, 0);
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const Bytes& part : {chunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0}),
                              chunk("IDAT", deflated(raw)), chunk("IEND", {})})
        file.insert(file.end(), part.begin(), part.end());
    const auto img = load(file);
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(img->rgb, Bytes({0, 0, 0}));
}

TEST_F(PictureLimitsTest, GifImagesOutsideTheScreenAreRefused) {
    std::array<testimg::Rgba, 4> palette{
        testimg::Rgba{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {0, 0, 0, 255}};
    Bytes gif = testimg::gif(4, 2, palette, {0, 1, 2, 3, 3, 2, 1, 0}, -1);
    ASSERT_TRUE(load(gif).has_value());
    gif[6] = 3;  // the screen one pixel narrower than the image
    EXPECT_FALSE(load(gif).has_value());
}

// An error inside each library (a longjmp out of libpng, error_exit out of libjpeg, an error
// return of giflib) in the middle of a picture, then the same good picture again: the same pixels.
TEST_F(PictureLimitsTest, AnErrorInsideALibraryLeavesNothingForTheNextPicture) {
    for (const char* name : {"interlaced.png", "progressive.jpg", "baseline.jpg", "interlaced.gif"}) {
        SCOPED_TRACE(name);
        const Bytes good = fixture(name);
        const auto first = load(good);
        ASSERT_TRUE(first.has_value());
        Bytes broken = good;
        broken.resize(good.size() * 2 / 3);
        if (good[0] == 0xFF) {
            // libjpeg reads a cut-off file to its end with grey: a bad marker in the data instead.
            broken = good;
            const size_t scan = scanStarts(good).front();
            broken[scan + 20] = 0xFF;
            broken[scan + 21] = 0xC4;
            broken[scan + 22] = 0x00;
            broken[scan + 23] = 0x03;
            broken[scan + 24] = 0x55;
        }
        for (int round = 0; round < 3; ++round) {
            EXPECT_FALSE(load(broken).has_value());
            const auto again = load(good);
            ASSERT_TRUE(again.has_value());
            EXPECT_EQ(again->rgb, first->rgb);
        }
    }
}

}  // namespace
}  // namespace ventoria
