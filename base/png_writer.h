// Pictures as PNG files without a compression library: 8-bit RGB, the image
// data one zlib stream of stored deflate blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// One chunk: big-endian length, type, data, CRC-32 of type and data.
void png_write_chunk(FILE *file, const char *type, const void *data, uint32_t length);
// 0xAARRGGBB pixels, row y starting `stride` pixels after row y - 1; alpha is
// dropped. The file is replaced atomically, never through a link
// (user_file_replace_unlinked). 0 on success, else the reason as user_file.h
// gives it (user_file_reason has its text): EINVAL for a picture a PNG
// cannot hold.
int png_write_argb(const char *path, const uint32_t *pixels, int width, int height, int stride);
// The same for `name` in the folder open as `dir`, never through a link
// (user_file_replace_at).
int png_write_argb_at(int dir, const char *name, const uint32_t *pixels, int width, int height, int stride);
