// Picture files through the launcher's loader (JPEG, PNG or TGA by their
// headers): no crash, no read or write outside a buffer, and a picture that
// loads has the size its header gave, within the caps, every pixel written.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_file.h"
#include "pictures.h"

// Where the pixel sum goes, so the reads are not optimised away.
volatile unsigned g_picture_sum;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *path = fuzz_write_scratch("picture_file", data, size);
    if (!path) return 0;
    int pw = 0, ph = 0;
    bool probed = false;
    if (FILE *f = fopen(path, "rb")) {
        probed = lvk_image_probe(f, &pw, &ph);
        fclose(f);
    }
    int w = 0, h = 0;
    uint8_t *pixels = lvk_image_load_rgba(path, &w, &h);
    if (!pixels) return 0;
    if (!probed || w != pw || h != ph || w < 1 || h < 1 || (long long)w * h > kLvkMaxImagePixels) abort();
    // Every byte read once: a short buffer is an ASan report, an unwritten
    // one a difference between runs (MSan would name it).
    unsigned sum = 0;
    for (size_t i = 0, n = (size_t)w * h * 4; i < n; ++i) sum += pixels[i];
    g_picture_sum = sum;
    lvk_image_free(pixels);
    return 0;
}
