/*
 * Checks the picture loader end to end on real files written into a fresh temporary folder for
 * each test. It covers decoding PNG, GIF and JPEG with transparency blended over a given back
 * colour, natural and scaled output sizes, the fit-or-stretch size rule, and the single error
 * raised for anything that cannot be loaded. Each test writes its inputs through the testimg
 * helpers, calls LoadPictureGDIPlus or loadPicture, and reads results back through pixel, which
 * indexes the packed buffer of three bytes per pixel. Table-driven tests loop over their cases
 * under SCOPED_TRACE, so a failure names its case.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>

#include "main/maps/ImageLoader.h"
#include "platform/Error.h"
#include "platform/Form.h"
#include "tests/main/maps/ImageFiles.h"

namespace ventoria {
namespace {

namespace fs = std::filesystem;
using testimg::Rgba;

// Expected colours as exact RGB triples, compared against decoded pixels after blending.
constexpr Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// Reads the pixel at column x, row y from rows of width * 3 bytes; e.g. x 2, y 1 in a 4-wide image
// starts at (1 * 4 + 2) * 3 = 18. at() throws on an index past the buffer instead of reading it.
Rgb pixel(const RgbImage& img, int x, int y) {
    const size_t at = (size_t(y) * size_t(img.width) + size_t(x)) * 3;
    return {img.rgb.at(at), img.rgb.at(at + 1), img.rgb.at(at + 2)};
}

// A point to sample and the colour expected there.
struct Probe {
    int x, y;
    Rgb colour;
};

// Checks the buffer length first so every later probe indexes real data, then compares each
// channel within tolerance and tags failures with the coordinates.
void expectPixels(const RgbImage& img, const std::vector<Probe>& probes, int tolerance) {
    // An ASSERT inside a void helper returns only from this helper; the calling test goes on.
    ASSERT_EQ(img.rgb.size(), size_t(img.width) * size_t(img.height) * 3);
    for (const Probe& p : probes) {
        const Rgb got = pixel(img, p.x, p.y);
        EXPECT_NEAR(got.r, p.colour.r, tolerance) << "red at " << p.x << "," << p.y;
        EXPECT_NEAR(got.g, p.colour.g, tolerance) << "green at " << p.x << "," << p.y;
        EXPECT_NEAR(got.b, p.colour.b, tolerance) << "blue at " << p.x << "," << p.y;
    }
}

class ImageLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A random suffix keeps repeated or parallel runs from sharing a folder; TearDown removes
        // it together with every file the test wrote.
        m_dir = fs::temp_directory_path() / ("ventoria-images-" + std::to_string(std::random_device{}()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path file(const std::string& name) const { return m_dir / name; }

    // 200 x 100, left half red, right half blue.
    fs::path halves() {
        // Pixels are row-major, so i % 200 is the column: columns 0 to 99 are red and 100 to 199
        // blue on every row.
        std::vector<Rgba> px(200 * 100);
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = i % 200 < 100 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255};
        testimg::writePng(file("halves.png"), 200, 100, px);
        return file("halves.png");
    }

    fs::path m_dir;
};

// One decoding case: write builds the file inside the given folder and returns its path,
// backColour is what transparent parts are blended over, natural is the expected size and
// tolerance the allowed error per channel.
struct DecodeCase {
    const char* name;
    std::function<fs::path(const fs::path& dir)> write;
    uint32_t backColour;
    PictureSize natural;
    std::vector<Probe> probes;
    int tolerance;
};

// Shared by two cases, so the same four pixels are checked against two back colours.
fs::path alphaPng(const fs::path& dir) {
    // opaque red, fully transparent blue, half-transparent green, opaque blue
    testimg::writePng(dir / "alpha.png", 4, 1,
                      {{255, 0, 0, 255}, {0, 0, 255, 0}, {0, 255, 0, 128}, {0, 0, 255, 255}});
    return dir / "alpha.png";
}

TEST_F(ImageLoaderTest, DecodesAndComposesOverTheBackground) {
    const std::array<Rgba, 4> palette{
        Rgba{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {0, 0, 0, 255}};
    // Worked blend for pixel 2 (green, alpha 128) over white: red and blue are 255 * 127 / 255 ≈
    // 127 and green stays 255. Over the button face, which oleToRgb maps to 240 grey, red is 240 *
    // 127 / 255 ≈ 120 and green 128 + 120 ≈ 248, each within tolerance 1.
    const std::vector<DecodeCase> cases = {
        {"png with alpha over white",
         alphaPng,
         0xFFFFFF,
         {4, 1},
         {{0, 0, kRed}, {1, 0, kWhite}, {2, 0, {127, 255, 127}}, {3, 0, kBlue}},
         1},
        {"png with alpha over the button face",
         alphaPng,
         kButtonFace,
         {4, 1},
         {{1, 0, oleToRgb(kButtonFace)}, {2, 0, {120, 248, 120}}, {0, 0, kRed}},
         1},
        {"gif with a transparent index over the panel colour",
         [&](const fs::path& dir) {
             // Indices 0, 1, 2 fill the top row red, green, blue. Index 3 is declared transparent
             // by the last argument and covers the first two pixels of the second row, which must
             // show the back colour; the last index, 0, is red again.
             testimg::writeBytes(dir / "icon.gif", testimg::gif(3, 2, palette, {0, 1, 2, 3, 3, 0}, 3));
             return dir / "icon.gif";
         },
         0xC0FFC0,
         {3, 2},
         {{0, 0, kRed},
          {1, 0, {0, 255, 0}},
          {2, 0, kBlue},
          {0, 1, {192, 255, 192}},
          {1, 1, {192, 255, 192}},
          {2, 1, kRed}},
         0},
        {"gif without transparency",
         [&](const fs::path& dir) {
             // With -1 there is no transparent index, so index 3 draws as the opaque black of the
             // palette.
             testimg::writeBytes(dir / "plain.gif", testimg::gif(2, 1, palette, {3, 1}, -1));
             return dir / "plain.gif";
         },
         0xFFFFFF,
         {2, 1},
         {{0, 0, {0, 0, 0}}, {1, 0, {0, 255, 0}}},
         0},
        {"jpeg",
         [](const fs::path& dir) {
             // JPEG is lossy, so a flat colour is checked with tolerance 6 at two opposite
             // corners.
             testimg::writeJpeg(dir / "map.jpg", 16, 8, std::vector<Rgba>(16 * 8, Rgba{200, 40, 40, 255}));
             return dir / "map.jpg";
         },
         0xFFFFFF,
         {16, 8},
         {{0, 0, {200, 40, 40}}, {15, 7, {200, 40, 40}}},
         6},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = c.write(m_dir);
        // Negative sizes ask for the natural size. The loader writes back the size it produced,
        // and that size is checked against both the returned values and the image.
        int32_t width = -1, height = -1;
        const RgbImage img = LoadPictureGDIPlus(path, width, height, c.backColour, false);
        EXPECT_EQ(PictureSize(width, height), c.natural);
        EXPECT_EQ(PictureSize(img.width, img.height), c.natural);
        expectPixels(img, c.probes, c.tolerance);
    }
}

TEST_F(ImageLoaderTest, NaturalSizeIsACopyPixelForPixel) {
    // The two-argument loadPicture must return the image at its natural size, so every pixel has
    // to match exactly, with no blending at the red-blue edge.
    const RgbImage img = loadPicture(halves(), 0xFFFFFF);
    ASSERT_EQ(PictureSize(img.width, img.height), PictureSize(200, 100));
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) ASSERT_EQ(pixel(img, x, y), x < 100 ? kRed : kBlue) << x << "," << y;
    }
}

TEST(DrawnSize, FitsOrStretches) {
    struct Case {
        PictureSize natural, target;
        bool keepRatio;
        PictureSize drawn;
    };
    // Worked: 200 x 100 into 100 x 100 with the ratio kept scales by the smaller factor, 0.5, to
    // 100 x 50. Into 300 x 100 the smaller factor is 1, so there is no enlargement. 3 x 1 into 10
    // x 10 gives 10 x 3, and without keepRatio the target is used as is.
    const Case cases[] = {
        {{200, 100}, {100, 100}, true, {100, 50}},   {{200, 100}, {300, 100}, true, {200, 100}},
        {{200, 100}, {100, 100}, false, {100, 100}}, {{100, 200}, {100, 100}, true, {50, 100}},
        {{3, 1}, {10, 10}, true, {10, 3}},           {{64, 64}, {32, 16}, true, {16, 16}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(drawnSize(c.natural, c.target, c.keepRatio), c.drawn)
            << c.natural.width << "x" << c.natural.height << " in " << c.target.width << "x"
            << c.target.height;
    }
}

TEST_F(ImageLoaderTest, ScalesToTheAskedSizeKeepingOrDroppingTheRatio) {
    struct Case {
        const char* name;
        int32_t width, height;
        bool keepRatio;
        PictureSize picture;
        std::vector<Probe> probes;
    };
    // Every case starts from the 200 x 100 halves. With the ratio kept, the picture still takes
    // the asked size and the area outside the drawn rectangle is filled with the white back
    // colour, so probes just past the drawn edge expect white.
    const std::vector<Case> cases = {
        {"either side -1 asks for the natural size",
         -1,
         50,
         true,
         {200, 100},
         {{0, 0, kRed}, {199, 99, kBlue}}},
        {"ratio kept, narrower target: drawn 100 x 50 at the top",
         100,
         100,
         true,
         {100, 100},
         {{0, 0, kRed}, {99, 0, kBlue}, {0, 49, kRed}, {99, 49, kBlue}, {0, 50, kWhite}, {99, 99, kWhite}}},
        {"ratio kept, wider target: drawn 200 x 100 at the left",
         300,
         100,
         true,
         {300, 100},
         {{0, 0, kRed}, {199, 99, kBlue}, {200, 0, kWhite}, {299, 99, kWhite}}},
        {"ratio dropped: stretched over the whole picture",
         100,
         100,
         false,
         {100, 100},
         {{0, 0, kRed}, {0, 99, kRed}, {99, 0, kBlue}, {99, 99, kBlue}}},
        {"ratio dropped, enlarged",
         400,
         300,
         false,
         {400, 300},
         {{0, 0, kRed}, {399, 299, kBlue}, {190, 150, kRed}}},
    };
    const fs::path path = halves();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t width = c.width, height = c.height;
        // Tolerance 2 allows for resampling; probes stay away from the red-blue edge, e.g. x 190
        // of 400 maps back to column 95, still red.
        const RgbImage img = LoadPictureGDIPlus(path, width, height, 0xFFFFFF, c.keepRatio);
        EXPECT_EQ(PictureSize(width, height), c.picture);
        EXPECT_EQ(PictureSize(img.width, img.height), c.picture);
        expectPixels(img, c.probes, 2);
    }
}

TEST_F(ImageLoaderTest, UnloadablePicturesRaise999WithThePath) {
    struct Case {
        const char* name;
        std::function<fs::path()> write;
        PictureSize size;
    };
    // -1 x -1 asks for the natural size, so the file itself must be what fails.
    const PictureSize natural{-1, -1};
    const std::vector<Case> cases = {
        {"missing", [&] { return file("missing.png"); }, natural},
        {"empty",
         [&] {
             testimg::writeBytes(file("empty.png"), {});
             return file("empty.png");
         },
         natural},
        {"a folder",
         [&] {
             fs::create_directory(file("folder.png"));
             return file("folder.png");
         },
         natural},
        {"text",
         [&] {
             testimg::writeBytes(file("page.png"), {'<', 'h', 't', 'm', 'l', '>'});
             return file("page.png");
         },
         natural},
        {"png signature then garbage",
         [&] {
             std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
             b.resize(300, 0xA5);
             testimg::writeBytes(file("garbage.png"), b);
             return file("garbage.png");
         },
         natural},
        {"truncated png",
         [&] {
             testimg::writePng(file("full.png"), 64, 64, testimg::noise(64, 64, 7));
             std::vector<uint8_t> b = testimg::readBytes(file("full.png"));
             b.resize(b.size() / 2);
             testimg::writeBytes(file("cut.png"), b);
             return file("cut.png");
         },
         natural},
        {"a format other than png, gif and jpeg",
         [&] {
             const uint8_t px[] = {10, 20, 30};
             // Writes a valid 1 x 1 BMP with stb_image_write; it must still be refused because
             // only PNG, GIF and JPEG are accepted.
             stbi_write_bmp(file("icon.bmp").string().c_str(), 1, 1, 3, px);
             return file("icon.bmp");
         },
         natural},
        {"png declaring 100000 x 100000",
         [&] {
             testimg::writeBytes(file("huge.png"),
                                 testimg::pngDeclaring(file("scratch.png"), 100000, 100000));
             return file("huge.png");
         },
         natural},
        {"png one pixel wider than the limit",
         [&] {
             // One pixel past kMaxPictureSide must fail, while PicturesAtTheLimitLoad shows that a
             // side exactly at the limit loads.
             testimg::writePng(file("wide.png"), kMaxPictureSide + 1, 1,
                               std::vector<Rgba>(kMaxPictureSide + 1));
             return file("wide.png");
         },
         natural},
        {"gif declaring 8000 x 8000",
         [&] {
             testimg::writeBytes(file("huge.gif"), testimg::gifHeaderOnly(8000, 8000));
             return file("huge.gif");
         },
         natural},
        {"a picture asked far too wide", [&] { return alphaPng(m_dir); }, {100000, 10}},
        {"a picture asked with no height", [&] { return alphaPng(m_dir); }, {10, 0}},
    };
    // The last two cases use a valid picture but ask for a size that must be refused: one side
    // 100000 wide, or a height of 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = c.write();
        int32_t width = c.size.width, height = c.size.height;
        try {
            LoadPictureGDIPlus(path, width, height, 0xFFFFFF, false);
            // Reached only if no exception was thrown; any exception other than Error escapes the
            // loop and fails the test.
            ADD_FAILURE() << "loaded";
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), 999);
            // Every failure, whatever its cause, carries the same number 999 and this message with
            // the path as given.
            EXPECT_EQ(e.description(), "Error loading picture " + path.string());
        }
    }
}

TEST_F(ImageLoaderTest, PicturesAtTheLimitLoad) {
    // Fully transparent pixels make the result pure back colour, so the last column must read
    // 0xC0FFC0 exactly as 192, 255, 192.
    testimg::writePng(file("wide.png"), kMaxPictureSide, 1,
                      std::vector<Rgba>(kMaxPictureSide, Rgba{0, 0, 0, 0}));
    const RgbImage img = loadPicture(file("wide.png"), 0xC0FFC0);
    EXPECT_EQ(PictureSize(img.width, img.height), PictureSize(kMaxPictureSide, 1));
    expectPixels(img, {{kMaxPictureSide - 1, 0, {192, 255, 192}}}, 0);
}

TEST_F(ImageLoaderTest, EveryCutOffFileLoadsOrRaises999) {
    testimg::writePng(file("full.png"), 24, 24, testimg::noise(24, 24, 1));
    testimg::writeJpeg(file("full.jpg"), 24, 24, testimg::noise(24, 24, 2));
    std::vector<uint8_t> indices(24 * 24);
    // i * 7 % 4 cycles through 0, 3, 2, 1, so all four palette entries appear, including the
    // transparent index 2.
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t(i * 7 % 4);
    testimg::writeBytes(
        file("full.gif"),
        testimg::gif(24, 24, {Rgba{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}, {0, 0, 0, 255}}, indices,
                     2));
    for (const char* name : {"full.png", "full.jpg", "full.gif"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> whole = testimg::readBytes(file(name));
        ASSERT_GT(whole.size(), 100u);
        const fs::path cut = file(std::string("cut-") + name);
        int loaded = 0;
        // Every length through the headers, then a spread of lengths up to the whole file.
        std::vector<size_t> lengths;
        // Worked: for a 1000-byte file the lengths are 0 to 63 one by one, then steps of 1000 / 64
        // = 15 (64, 79, ...). The max keeps the step at least 1 for files under 64 bytes, and the
        // whole length is added after the loop.
        for (size_t n = 0; n < whole.size(); n += n < 64 ? 1 : std::max<size_t>(1, whole.size() / 64)) {
            lengths.push_back(n);
        }
        lengths.push_back(whole.size());
        for (size_t n : lengths) {
            // long(n) converts the length for iterator arithmetic; each prefix overwrites the same
            // cut file.
            testimg::writeBytes(cut, std::vector<uint8_t>(whole.begin(), whole.begin() + long(n)));
            try {
                const RgbImage img = loadPicture(cut, 0xFFFFFF);
                EXPECT_EQ(PictureSize(img.width, img.height), PictureSize(24, 24)) << n << " bytes";
                ++loaded;
            } catch (const Error& e) {
                ASSERT_EQ(e.number(), 999) << n << " bytes";
                ASSERT_LT(n, whole.size()) << "the whole file must load";
            }
        }
        EXPECT_GE(loaded, 1);
    }
}

}  // namespace
}  // namespace ventoria
