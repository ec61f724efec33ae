// JPEG through libjpeg-turbo's TurboJPEG API. Decided beyond the format: a
// progressive file of more than 500 scans is refused (TurboJPEG's own limit:
// each scan walks the whole coefficient buffer, so a small file of many
// empty scans would take minutes); a file whose data ends early or is
// damaged past the header shows what decoded, grey beyond it, as a viewer
// would; CMYK and YCCK files are taken as the Adobe programs write them
// (inverted), which is nearly every such file.
#include <turbojpeg.h>

#include "picture_readers.h"

namespace {

struct Decompressor {
    tjhandle handle = tjInitDecompress();
    ~Decompressor() {
        if (handle) tjDestroy(handle);
    }
};

bool header(tjhandle tj, const uint8_t *data, size_t size, int *width, int *height, int *colorspace) {
    int subsampling = 0;
    return tjDecompressHeader3(tj, data, (unsigned long)size, width, height, &subsampling, colorspace) == 0;
}

// A decode that only warned (corrupt data, a premature end) has every row
// written; an error leaves rows unwritten.
bool decoded(tjhandle tj, int result) { return result == 0 || tjGetErrorCode(tj) == TJERR_WARNING; }

}  // namespace

bool lvk_jpeg_probe(const uint8_t *data, size_t size, int *width, int *height) {
    // Start of image: the check TurboJPEG would make, without a handle.
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
    Decompressor d;
    int w = 0, h = 0, colorspace = 0;
    if (!d.handle || !header(d.handle, data, size, &w, &h, &colorspace)) return false;
    *width = w;
    *height = h;
    return true;
}

bool lvk_jpeg_decode(const uint8_t *data, size_t size, uint8_t *rgba, bool *cut) {
    Decompressor d;
    int w = 0, h = 0, colorspace = 0;
    if (!d.handle || !header(d.handle, data, size, &w, &h, &colorspace)) return false;
    const bool ink = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    const int flags = TJFLAG_LIMITSCANS;
    const int result =
        tjDecompress2(d.handle, data, (unsigned long)size, rgba, w, w * 4, h, ink ? TJPF_CMYK : TJPF_RGBA, flags);
    if (!decoded(d.handle, result)) return false;
    if (cut) *cut = result != 0;
    if (ink) {
        // Inverted ink: each stored value is the light left, so a channel is
        // its colour value times the black value.
        for (size_t i = 0, n = (size_t)w * h * 4; i < n; i += 4) {
            const unsigned k = rgba[i + 3];
            rgba[i] = (uint8_t)(rgba[i] * k / 255);
            rgba[i + 1] = (uint8_t)(rgba[i + 1] * k / 255);
            rgba[i + 2] = (uint8_t)(rgba[i + 2] * k / 255);
            rgba[i + 3] = 255;
        }
    }
    return true;
}
