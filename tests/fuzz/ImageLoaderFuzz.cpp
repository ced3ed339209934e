// The picture loader for downloaded icons and maps and the program's own pictures: PNG, GIF
// and JPEG decoded by libpng, giflib and libjpeg-turbo, composed over the background and scaled
// with stb's resizer. The loader and the resizer are instrumented; the three libraries are the
// system's builds, so the sanitizers see their allocations and what they give back, not their
// insides.
//
// Input: byte 0 bit 0 natural size, bit 1 keep the aspect ratio, bit 2 the system's button-face
// background; byte 1 and byte 2 the requested width and height minus one; the rest the file.
#include <cstdint>
#include <optional>
#include <system_error>

#include "main/maps/ImageLoader.h"
#include "platform/Error.h"
#include "tests/fuzz/FuzzSupport.h"

namespace fs = std::filesystem;
using namespace ventoria;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const bool natural = data[0] & 1;
    const bool keepRatio = data[0] & 2;
    const uint32_t back = data[0] & 4 ? 0x8000000Fu : 0x00C0FFC0u;
    const PictureSize requested{int32_t(data[1]) + 1, int32_t(data[2]) + 1};
    const fs::path file = fuzz::scratchFolder() / "immagine.png";
    fuzz::writeFile(file, fuzz::bytes(data + 3, size - 3));

    try {
        const RgbImage picture = loadPicture(
            file, back, natural ? std::nullopt : std::optional<PictureSize>(requested), keepRatio);
        if (natural) {
            FUZZ_CHECK(picture.width > 0 && picture.height > 0);
            FUZZ_CHECK(picture.width <= kMaxPictureSide && picture.height <= kMaxPictureSide);
            FUZZ_CHECK(int64_t(picture.width) * picture.height <= kMaxPicturePixels);
        } else {
            FUZZ_CHECK(picture.width == requested.width && picture.height == requested.height);
        }
        FUZZ_CHECK(picture.rgb.size() == size_t(picture.width) * size_t(picture.height) * 3);
    } catch (const Error& e) {
        // The loader reports nothing but an unloadable picture.
        FUZZ_CHECK(e.number() == err::PictureLoad);
    }
    std::error_code ec;
    fs::remove(file, ec);
    return 0;
}
