// CRC-32 of ZIP members, table-driven one byte at a time.
#include <array>

#include "tmod_runtime.h"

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

}  // namespace

extern "C" uint32_t tmod_crc32_compute(const uint8_t *data, size_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) crc = s_table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}
