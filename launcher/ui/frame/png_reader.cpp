// PNG through libpng's row reader (not its simplified png_image API, whose
// conversions carried the library's recent faults). Decided beyond the
// format: a damaged critical chunk (bad CRC, bad header, data cut short)
// refuses the file; a damaged ancillary chunk is dropped, as libpng does;
// no gamma or colour-profile correction (pictures are shown as stored);
// 16-bit samples keep their high byte; compressed data far beyond what the
// picture's rows need refuses the file (compressed_bound).
#include <png.h>

#include <cstring>

#include "le_bytes.h"
#include "picture_readers.h"
#include "pictures.h"

namespace {

// The compressed bytes a picture of its size may have: its rows as stored
// (a filter byte and the packed samples, pass by pass when interlaced), 16
// bytes a row for an encoder that flushes every row, and 64 KiB for the
// stream's headers and blocks. libpng inflates whatever follows the last row
// before it returns it, so 62 MB of compressed zeros behind 16 x 16 pixels
// held the launcher for minutes; past the bound the file is refused.
// In double: 2^31 rows of 2^34 bytes do not fit 64 bits, and only a bound
// under the file's size matters.
double compressed_bound(const uint8_t *ihdr) {
    const uint32_t w = be_get32(ihdr), h = be_get32(ihdr + 4);
    static const uint8_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    const uint64_t bits = (uint64_t)ihdr[8] * kChannels[ihdr[9] <= 6 ? ihdr[9] : 1];
    double bound = 64 << 10;
    for (int pass = 0; pass < (ihdr[12] ? 7 : 1); ++pass) {
        const uint64_t rows = ihdr[12] ? PNG_PASS_ROWS(h, pass) : h, cols = ihdr[12] ? PNG_PASS_COLS(w, pass) : w;
        if (rows && cols) bound += (double)rows * (double)(1 + (cols * bits + 7) / 8 + 16);
    }
    return bound;
}

// The IDAT chunks' bytes in all, walking the chunks as laid out; a chunk
// that runs past the end is left for libpng to refuse.
uint64_t idat_bytes(const uint8_t *data, size_t size) {
    uint64_t total = 0;
    for (size_t at = 8; size - at >= 12;) {
        const uint32_t length = be_get32(data + at);
        if (length > PNG_UINT_31_MAX || length > size - at - 12) break;
        if (memcmp(data + at + 4, "IDAT", 4) == 0) total += length;
        if (memcmp(data + at + 4, "IEND", 4) == 0) break;
        at += 12 + (size_t)length;
    }
    return total;
}

// An ancillary chunk kept in memory while reading (a colour profile, text):
// a real one is a few KiB, a camera's profile under 1 MiB.
constexpr png_alloc_size_t kChunkMax = 8u << 20;

struct PngSource {
    const uint8_t *data;
    size_t size, at;
};

void read_bytes(png_structp png, png_bytep out, size_t n) {
    auto *s = static_cast<PngSource *>(png_get_io_ptr(png));
    if (n > s->size - s->at) png_error(png, "cut short");
    memcpy(out, s->data + s->at, n);
    s->at += n;
}

// libpng's own handlers print; a refused picture is the callers' to report.
[[noreturn]] void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

// The read set up on the bytes, or null: signature checked, sides capped at
// what the caller's pixel cap may take (libpng's own default is 1,000,000).
png_structp open_read(PngSource *src, png_infop *info) {
    if (src->size < 8 || png_sig_cmp(src->data, 0, 8) != 0) return nullptr;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (!png) return nullptr;
    *info = png_create_info_struct(png);
    if (!*info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }
    png_set_read_fn(png, src, read_bytes);
    png_set_user_limits(png, kLvkMaxImagePixels, kLvkMaxImagePixels);
    png_set_chunk_malloc_max(png, kChunkMax);
    return png;
}

}  // namespace

bool lvk_png_probe(const uint8_t *data, size_t size, int *width, int *height) {
    // The signature and IHDR alone, laid out as every PNG starts
    // (length 13, the type, width, height, depth, colour type, compression,
    // filter, interlace); the CRC and everything after are the decode's.
    if (size < 33 || png_sig_cmp(data, 0, 8) != 0 || be_get32(data + 8) != 13 || memcmp(data + 12, "IHDR", 4) != 0)
        return false;
    const uint32_t w = be_get32(data + 16), h = be_get32(data + 20);
    const uint8_t depth = data[24], colour = data[25];
    if (w < 1 || h < 1 || w > PNG_UINT_31_MAX || h > PNG_UINT_31_MAX) return false;
    if (data[26] != 0 || data[27] != 0 || data[28] > 1) return false;
    // Depths each colour type allows: grey 1-16, palette 1-8, the rest 8 or 16.
    const bool low = depth == 1 || depth == 2 || depth == 4;
    const bool ok = colour == 0   ? low || depth == 8 || depth == 16
                    : colour == 3 ? low || depth == 8
                                  : (colour == 2 || colour == 4 || colour == 6) && (depth == 8 || depth == 16);
    if (!ok) return false;
    *width = (int)w;
    *height = (int)h;
    return true;
}

bool lvk_png_decode(const uint8_t *data, size_t size, uint8_t *rgba) {
    int w = 0, h = 0;
    if (lvk_png_probe(data, size, &w, &h) && (double)idat_bytes(data, size) > compressed_bound(data + 16))
        return false;
    PngSource src{data, size, 0};
    png_infop info = nullptr;
    png_structp png = open_read(&src, &info);
    if (!png) return false;
    volatile bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_read_info(png, info);
        const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
        // Every kind of PNG to 8-bit RGBA: palette and low-depth grey
        // expanded, transparency made alpha, 16 bits cut to 8, grey to RGB,
        // an opaque alpha added where there is none; interlaced passes
        // merged by png_read_image.
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        const int passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        if (png_get_rowbytes(png, info) != (size_t)w * 4) png_error(png, "not RGBA after conversion");
        // Rows one at a time, so no table of row pointers is allocated; each
        // interlaced pass goes over every row again and fills its own pixels.
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < h; ++y) png_read_row(png, rgba + (size_t)y * w * 4, nullptr);
        ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}
