// Our own compile of stb_image (JPEG, PNG, TGA only) and stb_image_write.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb_image.h>
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include "stb_glue.h"
#include "user_file.h"

uint8_t *lvk_image_load_rgba(const char *path, int *width, int *height) {
    FILE *file = path ? user_file_open_noted("[launcher]", path, kLvkMaxImageFileBytes, nullptr) : nullptr;
    if (!file) return nullptr;
    uint8_t *pixels = lvk_image_load_rgba_file(file, width, height);
    fclose(file);
    return pixels;
}

uint8_t *lvk_image_load_rgba_file(FILE *file, int *width, int *height) {
    // The header decides the allocation and the decode time: a few bytes can
    // claim gigapixels, so the size is checked before anything is decoded.
    int w = 0, h = 0;
    if (!lvk_image_probe(file, &w, &h) || w < 1 || h < 1 || (long long)w * h > kLvkMaxImagePixels) return nullptr;
    // The decoders read zeros past the end of a file cut short, so a few
    // bytes claiming millions of pixels would be decoded in full: the file
    // must be large enough to hold the pixels it claims.
    const long start = ftell(file);
    if (start < 0 || fseek(file, 0, SEEK_END) != 0) return nullptr;
    const long end = ftell(file);
    if (end < start || fseek(file, start, SEEK_SET) != 0) return nullptr;
    if ((long long)w * h > (long long)(end - start) * kLvkMaxPixelsPerByte) return nullptr;
    int channels = 0;
    return stbi_load_from_file(file, width, height, &channels, 4);
}

void lvk_image_free(uint8_t *pixels) { stbi_image_free(pixels); }

bool lvk_image_probe(FILE *file, int *width, int *height) {
    const long start = ftell(file);
    int (*const probes[3])(stbi__context *, int *, int *, int *) = {stbi__jpeg_info, stbi__png_info, stbi__tga_info};
    bool ok = false;
    for (auto probe : probes) {
        // A fresh context per reader: each may read past stb's first buffer.
        fseek(file, start, SEEK_SET);
        stbi__context s;
        stbi__start_file(&s, file);
        int comp = 0;
        if (probe(&s, width, height, &comp)) {
            ok = true;
            break;
        }
    }
    fseek(file, start, SEEK_SET);
    return ok;
}

bool lvk_png_write_rgb(const char *path, int width, int height, const uint8_t *rgb) {
    return stbi_write_png(path, width, height, 3, rgb, width * 3) != 0;
}
