// stb's resizer compiled into the program (its functions kept private to this file), so that the
// program needs none of the rest of Debian's libstb, and the picture decoder in particular.
#include "main/maps/PictureScaler.h"

// The header's warnings (unused functions among them, reported at the end of the file) are
// not ours: silenced for the whole file.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>

namespace ventoria {

bool scaleBicubic(const uint8_t* from, int width, int height, uint8_t* to, int toWidth, int toHeight) {
    return stbir_resize_uint8_generic(from, width, height, 0, to, toWidth, toHeight, 0, 3,
                                      STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_CATMULLROM,
                                      STBIR_COLORSPACE_LINEAR, nullptr) != 0;
}

}  // namespace ventoria
