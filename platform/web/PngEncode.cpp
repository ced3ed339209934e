// PNG encoding of the pictures the page shows (stb_image_write, private to this file).
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include "platform/web/WebView.h"

namespace ventoria {

std::string encodePng(const RgbImage& image) {
    if (image.empty() || image.rgb.size() < size_t(image.width) * size_t(image.height) * 3) return {};
    std::string out;
    auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
    };
    if (!stbi_write_png_to_func(append, &out, image.width, image.height, 3, image.rgb.data(), image.width * 3))
        return {};
    return out;
}

}  // namespace ventoria
