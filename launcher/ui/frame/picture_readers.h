// The three picture readers behind pictures.h, each on bytes in memory.
// probe: true with the size when the header is one the reader decodes; it
// reads no pixel. decode: the whole picture as 8-bit RGBA into `rgba`, which
// holds the probed width x height x 4 bytes; false (rgba partly written) on
// any fault of the file. Neither allocates more than the reader's own state;
// the caller checks the size against its caps between the two.
#pragma once

#include <cstddef>
#include <cstdint>

bool lvk_jpeg_probe(const uint8_t *data, size_t size, int *width, int *height);
// cut, when given: set when the data ended early or was damaged past the
// header; the rows that decoded are written, grey beyond.
bool lvk_jpeg_decode(const uint8_t *data, size_t size, uint8_t *rgba, bool *cut = nullptr);
bool lvk_png_probe(const uint8_t *data, size_t size, int *width, int *height);
bool lvk_png_decode(const uint8_t *data, size_t size, uint8_t *rgba);
bool lvk_tga_probe(const uint8_t *data, size_t size, int *width, int *height);
bool lvk_tga_decode(const uint8_t *data, size_t size, uint8_t *rgba);
