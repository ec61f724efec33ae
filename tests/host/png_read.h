// Reading the host's PNG files (8-bit RGB, filter "none") in the tests.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host_run_util.h"

struct Png {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;  // w * h * 3
    // Returns 0xRRGGBB. The caller must keep x and y inside the image, since they are not checked.
    uint32_t at(int x, int y) const {
        const uint8_t *p = &rgb[((size_t)y * w + x) * 3];
        return (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
    }
};

// On false, png may already hold the size from the header, so use it only after true.
inline bool load_png(const std::string &path, Png *png) {
    const std::string data = read_file(path);
    if (data.size() < 8 || data.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
    // PNG numbers are big-endian. The uint8_t casts keep bytes from 0x80 up from being
    // sign-extended where char is signed.
    auto be = [&](size_t a) {
        return (uint32_t)(uint8_t)data[a] << 24 | (uint32_t)(uint8_t)data[a + 1] << 16 |
               (uint32_t)(uint8_t)data[a + 2] << 8 | (uint8_t)data[a + 3];
    };
    std::string idat;
    for (size_t at = 8; at + 12 <= data.size();) {
        const uint32_t len = be(at);
        const std::string type = data.substr(at + 4, 4);
        if (type == "IHDR") {
            png->w = (int)be(at + 8);
            png->h = (int)be(at + 12);
            if (data[at + 16] != 8 || data[at + 17] != 2) return false;  // 8-bit RGB
        } else if (type == "IDAT") {
            // One zlib stream may be split over several IDAT chunks, so they are joined before
            // unpacking.
            idat += data.substr(at + 8, len);
        }
        // The 12 covers length, type and CRC, 4 bytes each.
        at += 12 + len;
    }
    // Each row is a filter byte plus 3 bytes a pixel: 961 bytes at width 320.
    std::vector<uint8_t> raw((size_t)png->h * (1 + (size_t)png->w * 3));
    uLongf raw_len = raw.size();
    if (uncompress(raw.data(), &raw_len, (const Bytef *)idat.data(), idat.size()) != Z_OK || raw_len != raw.size())
        return false;
    png->rgb.resize((size_t)png->w * png->h * 3);
    for (int y = 0; y < png->h; ++y) {
        if (raw[(size_t)y * (1 + png->w * 3)] != 0) return false;  // filter "none"
        memcpy(&png->rgb[(size_t)y * png->w * 3], &raw[(size_t)y * (1 + png->w * 3) + 1], (size_t)png->w * 3);
    }
    return true;
}
