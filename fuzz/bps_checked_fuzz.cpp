// The BPS applier with its checksums made to hold: the fuzzer's bytes become
// "BPS1" + header + actions, and the three footer CRCs are filled in (the
// target CRC from the input's last four bytes, so a good one is reachable
// only through the actions), so every action path runs. No crash, no read
// outside the inputs, output within the cap and of the declared length.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../launcher/core/rom_patch.h"
#include "identity_hash.h"

namespace {

void put_le32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static uint8_t source[256];
    for (size_t i = 0; i < sizeof source; ++i) source[i] = (uint8_t)(i * 13 + 7);
    if (size < 4) return 0;
    size_t body = size - 4;
    size_t patch_size = 4 + body + 12;
    uint8_t *patch = (uint8_t *)malloc(patch_size);
    memcpy(patch, "BPS1", 4);
    memcpy(patch + 4, data, body);
    uint8_t *footer = patch + 4 + body;
    put_le32(footer, genesis_crc32(source, sizeof source));
    memcpy(footer + 4, data + body, 4);
    put_le32(footer + 8, genesis_crc32(patch, patch_size - 4));

    uint8_t *out = nullptr;
    size_t out_size = 0;
    if (bps_apply(source, sizeof source, patch, patch_size, &out, &out_size)) {
        if (out_size > rom_patch_output_cap(sizeof source)) abort();
        if (genesis_crc32(out, out_size) != (uint32_t)(data[body] | data[body + 1] << 8 | data[body + 2] << 16 |
                                                       (uint32_t)data[body + 3] << 24))
            abort();
        free(out);
    }
    free(patch);
    return 0;
}
