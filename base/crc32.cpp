// CRC-32 as in ZIP and PNG (IEEE 802.3, reflected 0xEDB88320, all-ones
// start, final complement): the one table every reader and writer uses.
#include <array>

#include "identity_hash.h"

namespace {

constexpr std::array<uint32_t, 256> crc32_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// The reflected IEEE polynomial's table, built by the compiler.
constexpr std::array<uint32_t, 256> s_table = crc32_table();
static_assert(s_table[1] == 0x77073096u && s_table[255] == 0x2D02EF8Du);

// Slicing by eight: row k advances a byte's contribution by k more zero
// bytes, so eight bytes fold in with eight independent lookups.
constexpr std::array<std::array<uint32_t, 256>, 8> crc32_slices() {
    std::array<std::array<uint32_t, 256>, 8> t{};
    t[0] = crc32_table();
    for (int k = 1; k < 8; ++k)
        for (uint32_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    return t;
}

constexpr std::array<std::array<uint32_t, 256>, 8> s_slices = crc32_slices();

inline uint32_t le32(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

}  // namespace

uint32_t genesis_crc32_update(uint32_t crc, const void *data, size_t length) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    uint32_t c = ~crc;
    for (; length >= 8; p += 8, length -= 8) {
        const uint32_t lo = le32(p) ^ c, hi = le32(p + 4);
        c = s_slices[7][lo & 0xFF] ^ s_slices[6][(lo >> 8) & 0xFF] ^ s_slices[5][(lo >> 16) & 0xFF] ^
            s_slices[4][lo >> 24] ^ s_slices[3][hi & 0xFF] ^ s_slices[2][(hi >> 8) & 0xFF] ^
            s_slices[1][(hi >> 16) & 0xFF] ^ s_slices[0][hi >> 24];
    }
    for (size_t i = 0; i < length; ++i) c = s_table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

uint32_t genesis_crc32(const void *data, size_t length) { return genesis_crc32_update(0, data, length); }

extern "C" uint32_t tmod_crc32_compute(const uint8_t *data, size_t length) { return genesis_crc32(data, length); }
