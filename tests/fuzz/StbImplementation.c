/* stb's PNG, GIF and JPEG decoder and its scaler, built into the picture loader's fuzz target
   so that they are instrumented like the loader (the system's libstb is not). Same settings as
   the system's build: the defaults. */
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
