// A table of good pictures of every kind the loader reads (tests/data/pictures/, written by
// make-pictures.cpp there): each must give the pixels recorded in tests/data/pictures/expected/,
// at natural size and scaled, within the rounding a decoder may differ by.
//
// The expectations were recorded with the loader's earlier decoder; to record them again, run
// this test with VENTORIA_RECORD_PICTURES=1 (the test then writes them and is skipped).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "main/maps/ImageLoader.h"
#include "platform/Error.h"

namespace ventoria {
namespace {

namespace fs = std::filesystem;

const fs::path kPictures = fs::path(VENTORIA_TEST_DATA) / "pictures";
constexpr uint32_t kPanelColour = 0xC0FFC0;

void writePpm(const fs::path& file, const RgbImage& img) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "P6\n" << img.width << " " << img.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(img.rgb.data()), std::streamsize(img.rgb.size()));
}

RgbImage readPpm(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    RgbImage img;
    in >> magic >> img.width >> img.height >> maxValue;
    in.get();
    if (!in || magic != "P6" || maxValue != 255) return {};
    img.rgb.resize(size_t(img.width) * size_t(img.height) * 3);
    in.read(reinterpret_cast<char*>(img.rgb.data()), std::streamsize(img.rgb.size()));
    return in ? img : RgbImage{};
}

// The largest difference of one colour value between the two pictures.
int largestDifference(const RgbImage& a, const RgbImage& b) {
    int most = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) most = std::max(most, std::abs(int(a.rgb[i]) - int(b.rgb[i])));
    return most;
}

struct Good {
    const char* file;
    int tolerance;  // largest difference of one colour value allowed
};

// PNG and GIF are lossless: the same pixels. JPEG decoders may differ in the rounding of the
// inverse DCT, of the chroma upsampling and of the colour conversion (up to 2 at natural size
// here, 3 once scaled up 2.5 times).
const Good kGood[] = {
    {"alpha.png", 0},     {"palette.png", 0},    {"grey.png", 0},        {"grey-1bit.png", 0},
    {"rgb-16bit.png", 0}, {"interlaced.png", 0}, {"baseline.jpg", 3},    {"progressive.jpg", 3},
    {"grey.jpg", 1},      {"cmyk.jpg", 1},       {"transparent.gif", 0}, {"interlaced.gif", 0},
    {"animated.gif", 0},
};

struct Variant {
    const char* suffix;
    std::optional<PictureSize> size;
    bool keepRatio;
};

const Variant kVariants[] = {
    {"", std::nullopt, false},
    {"-stretched", PictureSize{23, 7}, false},
    {"-fitted", PictureSize{40, 40}, true},
};

TEST(PictureTable, GoodPicturesGiveTheRecordedPixels) {
    const bool record = std::getenv("VENTORIA_RECORD_PICTURES") != nullptr;
    for (const Good& good : kGood) {
        for (const Variant& v : kVariants) {
            const std::string name = std::string(good.file) + v.suffix;
            SCOPED_TRACE(name);
            const RgbImage got = loadPicture(kPictures / good.file, kPanelColour, v.size, v.keepRatio);
            const fs::path expectedFile = kPictures / "expected" / (name + ".ppm");
            if (record) {
                fs::create_directories(expectedFile.parent_path());
                writePpm(expectedFile, got);
                continue;
            }
            const RgbImage expected = readPpm(expectedFile);
            ASSERT_FALSE(expected.rgb.empty()) << "no expectation " << expectedFile;
            ASSERT_EQ(PictureSize(got.width, got.height), PictureSize(expected.width, expected.height));
            EXPECT_LE(largestDifference(got, expected), good.tolerance);
        }
    }
    if (record) GTEST_SKIP() << "expectations recorded in " << kPictures / "expected";
}

}  // namespace
}  // namespace ventoria
