// The launcher's PNG encoder: stb_image_write compiled static in one
// translation unit of our own. Pictures are read by pictures.h.
#pragma once

#include <cstdint>

// 8-bit RGB PNG of width x height rows; true when written.
bool lvk_png_write_rgb(const char *path, int width, int height, const uint8_t *rgb);
