// stb's resizer compiled into the program (its functions kept private to this file), so that the
// program needs none of the rest of Debian's libstb, and the picture decoder in particular.
#include "main/maps/PictureScaler.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#endif
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace ventoria {

bool scaleBicubic(const uint8_t* from, int width, int height, uint8_t* to, int toWidth, int toHeight) {
    return stbir_resize_uint8_generic(from, width, height, 0, to, toWidth, toHeight, 0, 3, STBIR_ALPHA_CHANNEL_NONE,
                                      0, STBIR_EDGE_CLAMP, STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR,
                                      nullptr) != 0;
}

}  // namespace ventoria
