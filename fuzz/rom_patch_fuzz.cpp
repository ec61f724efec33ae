// The IPS/IPS32 and BPS appliers on arbitrary patches over a small fixed
// source: no crash, no read outside the inputs (ASan), the output never past
// the cap, and an IPS output exactly max(source, furthest record end) long,
// accepted only when its records end at the terminator.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../launcher/core/rom_patch.h"

namespace {

const uint8_t *fixed_source(size_t &size) {
    static uint8_t source[300];
    for (size_t i = 0; i < sizeof source; ++i) source[i] = (uint8_t)(i * 29 + 3);
    size = sizeof source;
    return source;
}

// The furthest record end of a patch ips_apply accepted, walked independently;
// the walk must stop at the terminator.
uint64_t ips_furthest_end(const uint8_t *p, size_t n) {
    bool ips32 = memcmp(p, "IPS32", 5) == 0;
    size_t width = ips32 ? 4 : 3, pos = 5;
    uint64_t furthest = 0;
    while (n - pos >= width && memcmp(p + pos, ips32 ? "EEOF" : "EOF", width) != 0) {
        uint64_t offset = 0;
        for (size_t i = 0; i < width; ++i) offset = offset << 8 | p[pos + i];
        pos += width;
        uint64_t size = (uint64_t)p[pos] << 8 | p[pos + 1], count = size;
        pos += 2;
        if (size)
            pos += size;
        else {
            count = (uint64_t)p[pos] << 8 | p[pos + 1];
            pos += 3;
        }
        if (offset + count > furthest) furthest = offset + count;
    }
    if (n - pos < width) abort();  // accepted without a terminator
    return furthest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    size_t source_size;
    const uint8_t *source = fixed_source(source_size);
    // The first byte picks the source length, so empty and short sources are reached too.
    if (size < 1) return 0;
    size_t used = data[0] % 4 == 0 ? 0 : source_size - data[0] % 64;
    const uint8_t *patch = data + 1;
    size_t patch_size = size - 1;
    // Copies so ASan sees the exact bounds of the patch.
    uint8_t *exact = (uint8_t *)malloc(patch_size ? patch_size : 1);
    if (patch_size) memcpy(exact, patch, patch_size);

    uint8_t *out = nullptr;
    size_t out_size = 0;
    if (ips_apply(used ? source : nullptr, used, exact, patch_size, &out, &out_size)) {
        if (out_size > rom_patch_output_cap(used)) abort();
        uint64_t furthest = ips_furthest_end(exact, patch_size);
        if (out_size != (furthest > used ? furthest : used)) abort();
        if (memcmp(exact, "PATCH", 5) != 0 && memcmp(exact, "IPS32", 5) != 0) abort();
        free(out);
    }
    out = nullptr;
    if (bps_apply(used ? source : nullptr, used, exact, patch_size, &out, &out_size)) {
        if (out_size > rom_patch_output_cap(used)) abort();
        free(out);
    }
    free(exact);
    return 0;
}
