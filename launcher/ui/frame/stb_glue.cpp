// Our own compile of stb_image_write, for the PNGs the launcher writes (its
// own pixels only: stb_image, the reader, is not compiled here).
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include "stb_glue.h"

bool lvk_png_write_rgb(const char *path, int width, int height, const uint8_t *rgb) {
    return stbi_write_png(path, width, height, 3, rgb, width * 3) != 0;
}
