// Picture files to RGBA: read once, sized from the header, checked against
// the caps, then decoded by the reader of the format the header names.
#include "pictures.h"

#include <cstdlib>
#include <vector>

#include "picture_readers.h"
#include "user_file.h"

namespace {

enum PictureFormat { kPictureNone, kPictureJpeg, kPicturePng, kPictureTga };

// The bytes from the stream's position to its end; false when reading fails
// or the rest is over the picture file cap (a stream not opened through
// user_file has no cap of its own).
bool read_rest(FILE *file, std::vector<uint8_t> *bytes) {
    bytes->clear();
    uint8_t chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) {
        if (bytes->size() + got > kLvkMaxImageFileBytes) return false;
        bytes->insert(bytes->end(), chunk, chunk + got);
    }
    return !ferror(file);
}

// JPEG and PNG carry a signature; TGA has none, so it is tried last.
PictureFormat probe_bytes(const std::vector<uint8_t> &b, int *w, int *h) {
    if (lvk_jpeg_probe(b.data(), b.size(), w, h)) return kPictureJpeg;
    if (lvk_png_probe(b.data(), b.size(), w, h)) return kPicturePng;
    if (lvk_tga_probe(b.data(), b.size(), w, h)) return kPictureTga;
    return kPictureNone;
}

}  // namespace

uint8_t *lvk_image_load_rgba(const char *path, int *width, int *height) {
    FILE *file = path ? user_file_open_noted("[launcher]", path, kLvkMaxImageFileBytes, nullptr) : nullptr;
    if (!file) return nullptr;
    uint8_t *pixels = lvk_image_load_rgba_file(file, width, height);
    fclose(file);
    return pixels;
}

uint8_t *lvk_image_load_rgba_file(FILE *file, int *width, int *height, bool *cut, LvkPictureRefusal *why) {
    LvkPictureRefusal refused = kLvkPictureTaken;
    LvkPictureRefusal &said = why ? *why : refused;
    said = kLvkPictureTaken;
    std::vector<uint8_t> bytes;
    if (!read_rest(file, &bytes)) {
        said = kLvkPictureUnreadable;
        return nullptr;
    }
    // The header decides the allocation and the decode time: a few bytes can
    // claim gigapixels, so the size is checked before anything is decoded,
    // and the file must be large enough to hold the pixels it claims.
    int w = 0, h = 0;
    const PictureFormat format = probe_bytes(bytes, &w, &h);
    if (format == kPictureNone || w < 1 || h < 1) {
        said = kLvkPictureUnknown;
        return nullptr;
    }
    const long long pixels_claimed = (long long)w * h;
    if (pixels_claimed > kLvkMaxImagePixels || pixels_claimed > (long long)bytes.size() * kLvkMaxPixelsPerByte) {
        said = pixels_claimed > kLvkMaxImagePixels ? kLvkPictureTooLarge : kLvkPictureBomb;
        *width = w;
        *height = h;
        return nullptr;
    }
    auto *pixels = static_cast<uint8_t *>(malloc((size_t)w * h * 4));
    if (!pixels) {
        said = kLvkPictureNoMemory;
        return nullptr;
    }
    bool ok = false;
    switch (format) {
        case kPictureJpeg: ok = lvk_jpeg_decode(bytes.data(), bytes.size(), pixels, cut); break;
        case kPicturePng: ok = lvk_png_decode(bytes.data(), bytes.size(), pixels); break;
        case kPictureTga: ok = lvk_tga_decode(bytes.data(), bytes.size(), pixels); break;
        case kPictureNone: break;
    }
    if (!ok) {
        free(pixels);
        said = kLvkPictureDamaged;
        return nullptr;
    }
    *width = w;
    *height = h;
    return pixels;
}

void lvk_image_free(uint8_t *pixels) { free(pixels); }

bool lvk_image_probe(FILE *file, int *width, int *height) {
    const long start = ftell(file);
    std::vector<uint8_t> bytes;
    const bool ok = start >= 0 && read_rest(file, &bytes) && probe_bytes(bytes, width, height) != kPictureNone;
    if (start >= 0) fseek(file, start, SEEK_SET);
    return ok;
}
