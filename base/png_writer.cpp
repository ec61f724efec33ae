/*
 * Turns a pixel buffer into a complete PNG in memory and hands it to the file replacer in one
 * call. encode() works out all sizes first, builds the raw scanlines and their checksum, then lays
 * out signature, header, image data and end chunks in a single buffer. Both path and folder
 * writers encode before touching the disk, so a picture that fails to encode leaves an existing
 * file alone. The streaming chunk writer is independent of that path.
 */
#include "png_writer.h"

#include <cerrno>

#include <cstdlib>
#include <cstring>

#include "identity_hash.h"
#include "user_file.h"

static void put_be32(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// The CRC runs over the type and is then continued over the data, because the two lie in separate
// buffers. A zero length skips the data entirely, so data may then be null.
void png_write_chunk(FILE *file, const char *type, const void *data, uint32_t length) {
    uint8_t head[8];
    put_be32(head, length);
    memcpy(head + 4, type, 4);
    uint32_t crc = genesis_crc32(head + 4, 4);
    if (length) crc = genesis_crc32_update(crc, data, length);
    uint8_t tail[4];
    put_be32(tail, crc);
    fwrite(head, 1, 8, file);
    if (length) fwrite(data, 1, length, file);
    fwrite(tail, 1, 4, file);
}

// Frames a chunk whose data already sits at `p + 8`; returns the bytes used.
static size_t frame_chunk(uint8_t *p, const char *type, uint32_t length) {
    put_be32(p, length);
    memcpy(p + 4, type, 4);
    // The CRC covers the type and data in place, so the data must be complete before this call;
    // only the 12 bytes around it are added here.
    put_be32(p + 8 + length, genesis_crc32(p + 4, 4 + static_cast<size_t>(length)));
    return 12 + static_cast<size_t>(length);
}

// The whole file in memory (the caller frees it), or null.
static uint8_t *encode(const uint32_t *pixels, int width, int height, int stride, size_t *size) {
    // A PNG has at least one pixel; anything else would be an invalid file.
    if (!pixels || width <= 0 || height <= 0 || stride < width) return nullptr;
    // One filter byte precedes the pixels of a row. A 2x2 picture has rows of 7 bytes, raw_size
    // 14, one block, zlib_size 2 + 14 + 5 + 4 = 25 and file_size 82. In 64 bits these sums cannot
    // wrap for any int width and height.
    const uint64_t row = 1 + 3 * static_cast<uint64_t>(width);
    const uint64_t raw_size = row * static_cast<uint64_t>(height);
    const uint64_t blocks = (raw_size + 65534) / 65535;
    const uint64_t zlib_size = 2 + raw_size + 5 * blocks + 4;
    const uint64_t file_size = 8 + 25 + 12 + zlib_size + 12;
    if (zlib_size > 0x7FFFFFFFu) return nullptr;  // a chunk's length field is 31 bits

    uint8_t *raw = static_cast<uint8_t *>(malloc(static_cast<size_t>(raw_size)));
    if (!raw) return nullptr;
    uint8_t *o = raw;
    for (int y = 0; y < height; ++y) {
        const uint32_t *src = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
        *o++ = 0;
        for (int x = 0; x < width; ++x) {
            uint32_t px = src[x];
            *o++ = static_cast<uint8_t>(px >> 16);
            *o++ = static_cast<uint8_t>(px >> 8);
            *o++ = static_cast<uint8_t>(px);
        }
    }
    // Adler-32 of the uncompressed rows, filter bytes included. Reducing at each step keeps both
    // sums below 65521, so they fit the two 16-bit halves packed after the last block.
    uint32_t a = 1, b = 0;
    for (uint64_t i = 0; i < raw_size; ++i) {
        a = (a + raw[i]) % 65521u;
        b = (b + a) % 65521u;
    }

    uint8_t *file = static_cast<uint8_t *>(malloc(static_cast<size_t>(file_size)));
    if (!file) {
        free(raw);
        return nullptr;
    }
    static const uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    uint8_t *p = file;
    memcpy(p, kSignature, 8);
    p += 8;
    uint8_t *ihdr = p + 8;
    put_be32(ihdr, static_cast<uint32_t>(width));
    put_be32(ihdr + 4, static_cast<uint32_t>(height));
    ihdr[8] = 8;   // bit depth
    ihdr[9] = 2;   // RGB
    ihdr[10] = 0;  // deflate
    ihdr[11] = 0;  // filter method 0
    ihdr[12] = 0;  // not interlaced
    p += frame_chunk(p, "IHDR", 13);

    // The stream is written straight into the place of the chunk's data; p stays at the chunk's
    // start for frame_chunk().
    uint8_t *z = p + 8;
    *z++ = 0x78;
    *z++ = 0x01;
    uint64_t left = raw_size;
    const uint8_t *src = raw;
    while (left > 0) {
        // A stored block's length field has 16 bits, so 70000 bytes become blocks of 65535 and
        // 4465, and only the second carries the final flag. The length is followed by its
        // complement, low bytes first, unlike the big-endian fields elsewhere in the file.
        uint32_t len = left > 65535 ? 65535u : static_cast<uint32_t>(left);
        *z++ = left == len ? 1 : 0;
        z[0] = static_cast<uint8_t>(len);
        z[1] = static_cast<uint8_t>(len >> 8);
        z[2] = static_cast<uint8_t>(~len);
        z[3] = static_cast<uint8_t>(~len >> 8);
        z += 4;
        memcpy(z, src, len);
        z += len;
        src += len;
        left -= len;
    }
    put_be32(z, (b << 16) | a);
    free(raw);
    p += frame_chunk(p, "IDAT", static_cast<uint32_t>(zlib_size));
    p += frame_chunk(p, "IEND", 0);
    *size = static_cast<size_t>(p - file);
    return file;
}

// An encoding that failed: a picture a PNG cannot hold, else no memory.
static int unencoded(const uint32_t *pixels, int width, int height, int stride) {
    return !pixels || width <= 0 || height <= 0 || stride < width ? EINVAL : ENOMEM;
}

int png_write_argb(const char *path, const uint32_t *pixels, int width, int height, int stride) {
    if (!path || !*path) return ENOENT;
    size_t size = 0;
    uint8_t *file = encode(pixels, width, height, stride, &size);
    // Never replaces a device or FIFO named as the picture (/dev/null), nor
    // writes through a link.
    const int why = file ? user_file_replace_unlinked(path, file, size) : unencoded(pixels, width, height, stride);
    free(file);
    return why;
}

int png_write_argb_at(int dir, const char *name, const uint32_t *pixels, int width, int height, int stride) {
    if (!name || !*name) return ENOENT;
    size_t size = 0;
    uint8_t *file = encode(pixels, width, height, stride, &size);
    const int why = file ? user_file_replace_at(dir, name, file, size) : unencoded(pixels, width, height, stride);
    free(file);
    return why;
}
