// The launcher's PNG encoder: stb_image_write compiled static in one
// translation unit of our own. Pictures are read by pictures.h.
#pragma once

#include <cstdint>

// 8-bit RGB PNG of width x height rows, written as user_file_replace_unlinked
// writes (never through a link). 0 when written, else the reason as
// user_file.h gives it (EINVAL: the picture could not be encoded).
int lvk_png_write_rgb(const char *path, int width, int height, const uint8_t *rgb);
