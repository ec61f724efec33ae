// CRC-32 as in ZIP and PNG (IEEE 802.3, reflected 0xEDB88320, all-ones
// start, final complement): the one table every reader and writer uses.
#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// Slicing by eight: row 0 is the reflected IEEE polynomial's byte table, row
// k advances a byte's contribution by k more zero bytes, so eight bytes fold
// in with eight independent lookups. Built by the compiler.
constexpr std::array<std::array<uint32_t, 256>, 8> crc32_slices() {
    std::array<std::array<uint32_t, 256>, 8> t{};
    t[0] = crc32_table();
    for (int k = 1; k < 8; ++k)
        for (uint32_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    return t;
}

constexpr std::array<std::array<uint32_t, 256>, 8> s_slices = crc32_slices();
static_assert(s_slices[0][1] == 0x77073096u && s_slices[0][255] == 0x2D02EF8Du);

inline uint32_t le32(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

#if defined(__x86_64__)
bool cpu_has_clmul(void) {
    static const bool s_has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return s_has;
}

inline __m128i load(const uint8_t *q) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(q)); }

// A lane carried ahead by the distance k's halves stand for, joined with the
// lane that sits there.
__attribute__((target("pclmul"))) inline __m128i fold(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// Folding with carry-less multiplies: four 16-byte lanes are carried 64
// bytes ahead at a time (x^(512+32) and x^(512-32) mod P, bit-reflected),
// then folded into one lane, cut to 64 bits and reduced to the 32-bit
// remainder by Barrett's method. Takes the running (inverted) register and
// at least 64 bytes, a multiple of 16; returns the register after them.
__attribute__((target("pclmul,sse4.1"))) uint32_t crc32_fold(uint32_t c, const uint8_t *p, size_t length) {
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128((int)c));
    __m128i x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
    for (p += 64, length -= 64; length >= 64; p += 64, length -= 64) {
        x1 = fold(x1, k1k2, load(p));
        x2 = fold(x2, k1k2, load(p + 16));
        x3 = fold(x3, k1k2, load(p + 32));
        x4 = fold(x4, k1k2, load(p + 48));
    }
    x1 = fold(fold(fold(x1, k3k4, x2), k3k4, x3), k3k4, x4);
    for (; length >= 16; p += 16, length -= 16) x1 = fold(x1, k3k4, load(p));
    // 128 bits to 64: the low half moves up by x^64 and joins the high one.
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
    // 64 to 32 plus the remainder's input, then Barrett.
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
    return (uint32_t)_mm_extract_epi32(_mm_xor_si128(x1, t), 1);
}
#endif

}  // namespace

uint32_t genesis_crc32_update(uint32_t crc, const void *data, size_t length) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    uint32_t c = ~crc;
#if defined(__x86_64__)
    if (length >= 64 && cpu_has_clmul()) {
        const size_t whole = length & ~(size_t)15;
        c = crc32_fold(c, p, whole);
        p += whole;
        length -= whole;
    }
#endif
    for (; length >= 8; p += 8, length -= 8) {
        const uint32_t lo = le32(p) ^ c, hi = le32(p + 4);
        c = s_slices[7][lo & 0xFF] ^ s_slices[6][(lo >> 8) & 0xFF] ^ s_slices[5][(lo >> 16) & 0xFF] ^
            s_slices[4][lo >> 24] ^ s_slices[3][hi & 0xFF] ^ s_slices[2][(hi >> 8) & 0xFF] ^
            s_slices[1][(hi >> 16) & 0xFF] ^ s_slices[0][hi >> 24];
    }
    for (size_t i = 0; i < length; ++i) c = s_slices[0][(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

uint32_t genesis_crc32(const void *data, size_t length) { return genesis_crc32_update(0, data, length); }

extern "C" uint32_t tmod_crc32_compute(const uint8_t *data, size_t length) { return genesis_crc32(data, length); }
