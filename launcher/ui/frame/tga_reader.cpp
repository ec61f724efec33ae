// TGA (Truevision's format, the 18-byte header of versions 1 and 2):
// colour-mapped (types 1, 9), true-colour (2, 10) and grey (3, 11), raw or
// run-length. Decided beyond the format: a file whose pixels end early is
// refused (no zeros are made up); a run may cross rows and is cut at the
// image's end; a colour-map index outside the map takes entry 0; 15- and
// 16-bit colours are opaque (their attribute bit is mostly garbage) and a
// 32-bit pixel's alpha is taken as stored, whatever the header's alpha-bit
// count says; the right-to-left bit is ignored (no writer sets it).
#include <cstring>

#include "le_bytes.h"
#include "picture_readers.h"

namespace {

constexpr size_t kHeaderBytes = 18;

// Image types; the run-length forms are these plus 8.
enum : uint8_t { kTgaMapped = 1, kTgaTrueColour = 2, kTgaGrey = 3, kTgaRunLength = 8 };
// Descriptor byte (offset 17): --T-aaaa, T set when the first row stored is
// the top one, aaaa the alpha bits per pixel.
constexpr uint8_t kTgaTopFirst = 0x20;

struct TgaHeader {
    size_t id_length;   // 0: bytes of free text after the header
    uint8_t map_type;   // 1: 1 when a colour map follows the text
    uint8_t type;       // 2: kTga* (+ kTgaRunLength)
    unsigned map_first; // 3-4: the index of the map's first entry
    unsigned map_count; // 5-6: entries in the map
    unsigned map_bits;  // 7: bits of one map entry
    int width, height;  // 12-13, 14-15 (8-11: the screen origin, unused)
    unsigned bits;      // 16: bits of one pixel (of one index when mapped)
    uint8_t descriptor; // 17
};

unsigned bytes_of(unsigned bits) { return (bits + 7) / 8; }

// The header when it is one this reader decodes, the sizes it implies
// checked against the file.
bool read_header(const uint8_t *d, size_t size, TgaHeader *h, size_t *pixels_at) {
    if (size < kHeaderBytes) return false;
    *h = TgaHeader{d[0], d[1], d[2], le_get16(d + 3), le_get16(d + 5), d[7], le_get16(d + 12), le_get16(d + 14),
                   d[16], d[17]};
    if (h->width < 1 || h->height < 1) return false;
    const uint8_t kind = h->type & (uint8_t)~kTgaRunLength;
    if (h->map_type == 1) {
        const unsigned b = h->map_bits;
        if (kind != kTgaMapped || h->map_count < 1) return false;
        if (b != 8 && b != 15 && b != 16 && b != 24 && b != 32) return false;
        if (h->bits != 8 && h->bits != 16) return false;
    } else if (h->map_type == 0) {
        if (kind == kTgaTrueColour) {
            if (h->bits != 15 && h->bits != 16 && h->bits != 24 && h->bits != 32) return false;
        } else if (kind == kTgaGrey) {
            if (h->bits != 8 && h->bits != 16) return false;
        } else {
            return false;
        }
    } else {
        return false;
    }
    const size_t map_bytes = h->map_type ? (size_t)h->map_count * bytes_of(h->map_bits) : 0;
    *pixels_at = kHeaderBytes + h->id_length + map_bytes;
    return *pixels_at <= size;
}

// One stored colour of `bits` to RGBA; `grey` for the grey forms (8 bits of
// grey, or grey then alpha).
void colour(const uint8_t *p, unsigned bits, bool grey, uint8_t *out) {
    if (grey) {
        out[0] = out[1] = out[2] = p[0];
        out[3] = bits == 16 ? p[1] : 255;
        return;
    }
    switch (bits) {
        case 15:
        case 16: {
            // -RRRRRGG GGGBBBBB, little-endian.
            const unsigned v = le_get16(p);
            out[0] = (uint8_t)(((v >> 10) & 31) * 255 / 31);
            out[1] = (uint8_t)(((v >> 5) & 31) * 255 / 31);
            out[2] = (uint8_t)((v & 31) * 255 / 31);
            out[3] = 255;
            return;
        }
        case 24:
        case 32:
            // Blue, green, red (, alpha).
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
            out[3] = bits == 32 ? p[3] : 255;
            return;
    }
}

// The colour of one stored pixel at `p` (its bytes known to be there).
void pixel(const TgaHeader &h, const uint8_t *data, const uint8_t *p, uint8_t *out) {
    const uint8_t kind = h.type & (uint8_t)~kTgaRunLength;
    if (kind != kTgaMapped) {
        colour(p, h.bits, kind == kTgaGrey, out);
        return;
    }
    const unsigned index = h.bits == 8 ? p[0] : le_get16(p);
    const unsigned entry = index >= h.map_first && index - h.map_first < h.map_count ? index - h.map_first : 0;
    const uint8_t *map = data + kHeaderBytes + h.id_length;
    colour(map + (size_t)entry * bytes_of(h.map_bits), h.map_bits, h.map_bits == 8, out);
}

void flip_rows(uint8_t *rgba, int width, int height) {
    const size_t row = (size_t)width * 4;
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        uint8_t *a = rgba + (size_t)top * row, *b = rgba + (size_t)bottom * row;
        for (size_t i = 0; i < row; ++i) {
            const uint8_t t = a[i];
            a[i] = b[i];
            b[i] = t;
        }
    }
}

}  // namespace

bool lvk_tga_probe(const uint8_t *data, size_t size, int *width, int *height) {
    TgaHeader h;
    size_t at = 0;
    if (!read_header(data, size, &h, &at)) return false;
    *width = h.width;
    *height = h.height;
    return true;
}

bool lvk_tga_decode(const uint8_t *data, size_t size, uint8_t *rgba) {
    TgaHeader h;
    size_t at = 0;
    if (!read_header(data, size, &h, &at)) return false;
    const bool runs = (h.type & kTgaRunLength) != 0;
    const size_t step = bytes_of(h.bits), count = (size_t)h.width * h.height;
    for (size_t done = 0; done < count;) {
        // A raw form is one raw packet of every pixel.
        size_t n = count - done;
        bool repeat = false;
        if (runs) {
            if (at >= size) return false;
            const uint8_t packet = data[at++];
            repeat = (packet & 0x80) != 0;
            const size_t stored = (size_t)(packet & 0x7F) + 1;
            if (stored < n) n = stored;
        }
        uint8_t *out = rgba + done * 4;
        if (repeat) {
            if (size - at < step) return false;
            pixel(h, data, data + at, out);
            at += step;
            for (size_t i = 1; i < n; ++i) memcpy(out + i * 4, out, 4);
        } else {
            if ((size - at) / step < n) return false;
            for (size_t i = 0; i < n; ++i, at += step) pixel(h, data, data + at, out + i * 4);
        }
        done += n;
    }
    if (!(h.descriptor & kTgaTopFirst)) flip_rows(rgba, h.width, h.height);
    return true;
}
