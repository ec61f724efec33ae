// Frame-hash lines: a digest of the picture and of work RAM per frame, so two
// runs can be compared frame by frame.
#include <cstdlib>

#include "row_sink.h"
#include "tmod_sha256.h"

namespace {

uint8_t s_swapped[kRamSize];

void write_hex(FILE *stream, const uint8_t digest[32]) {
    char text[65];
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) {
        text[2 * i] = kHex[digest[i] >> 4];
        text[2 * i + 1] = kHex[digest[i] & 15];
    }
    text[64] = 0;
    std::fputs(text, stream);
}

inline uint16_t to_rgb565(uint32_t p) {
    const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    const uint32_t r5 = (r * 31 + 127) / 255, g6 = (g * 63 + 127) / 255, b5 = (b * 31 + 127) / 255;
    return (uint16_t)(r5 << 11 | g6 << 5 | b5);
}

}  // namespace

void qz5_write_frame_hash(FILE *stream, unsigned frame_number, const uint32_t *pixels, unsigned stride,
                          unsigned width, unsigned height) {
    if (width > (unsigned)s_frame_stride) {
        std::fprintf(stderr, "Unsupported comparison width %u\n", width);
        std::exit(2);
    }
    Sha256Context ctx;
    tmod_sha256_init(&ctx);
    uint8_t row[kFrameBufWidth * 2];
    for (unsigned y = 0; y < height; ++y) {
        const uint32_t *src = pixels + (size_t)y * stride;
        for (unsigned x = 0; x < width; ++x) {
            const uint16_t v = to_rgb565(src[x]);
            row[2 * x] = (uint8_t)v;
            row[2 * x + 1] = (uint8_t)(v >> 8);
        }
        tmod_sha256_update(&ctx, row, (size_t)width * 2);
    }
    uint8_t digest[32];
    tmod_sha256_final(&ctx, digest);
    std::fprintf(stream, "%u,%u,%u,", frame_number, width, height);
    write_hex(stream, digest);

    for (uint32_t i = 0; i < kRamSize; i += 2) {
        s_swapped[i] = g_ram[i + 1];
        s_swapped[i + 1] = g_ram[i];
    }
    tmod_sha256_compute(s_swapped, kRamSize, digest);
    std::fputc(',', stream);
    write_hex(stream, digest);
    std::fputc('\n', stream);
}
