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

#include <cerrno>
#include <vector>

#include "stb_glue.h"
#include "user_file.h"

namespace {

void append_bytes(void *context, void *data, int size) {
    auto *out = static_cast<std::vector<uint8_t> *>(context);
    out->insert(out->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
}

}  // namespace

// Encoded in memory, then written as every named output is: never through a
// link, replacing the old file only once the new one is whole.
int lvk_png_write_rgb(const char *path, int width, int height, const uint8_t *rgb) {
    if (!path || !*path) return ENOENT;
    std::vector<uint8_t> file;
    if (!stbi_write_png_to_func(append_bytes, &file, width, height, 3, rgb, width * 3) || file.empty())
        return EINVAL;
    return user_file_replace_unlinked(path, file.data(), file.size());
}
