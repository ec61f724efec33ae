// Our TGA reader on arbitrary bytes, from memory: the header's size within
// the loader's caps is decoded into a buffer of exactly that size.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "picture_readers.h"
#include "pictures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    int w = 0, h = 0;
    if (!lvk_tga_probe(data, size, &w, &h)) return 0;
    if (w < 1 || h < 1) abort();
    // The loader's two caps, so a few bytes cannot ask for gigapixels here.
    if ((long long)w * h > kLvkMaxImagePixels || (long long)w * h > (long long)size * kLvkMaxPixelsPerByte) return 0;
    std::vector<uint8_t> rgba((size_t)w * h * 4);
    lvk_tga_decode(data, size, rgba.data());
    return 0;
}
