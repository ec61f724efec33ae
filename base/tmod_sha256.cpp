/*
 * Computes SHA-256 over data that may arrive in pieces of any size. The context carries the
 * running state, the byte count and a partly filled block between calls: init must come first,
 * then any number of updates, then final, which pads the message and so changes the state; another
 * message needs init again. Full blocks go through one dispatcher that picks the CPU's SHA
 * instructions or the portable rounds, and both give the same state.
 */
#include "tmod_sha256.h"

#include "identity_hash.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie in 1 to 31: a count of 0 would shift by 32, which is undefined for a 32-bit value.
inline uint32_t ror(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void sha256_block_portable(uint32_t state[8], const uint8_t block[64]) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = (uint32_t)block[4 * i] << 24 | (uint32_t)block[4 * i + 1] << 16 |
               (uint32_t)block[4 * i + 2] << 8 | block[4 * i + 3];
    // Each later word depends on words up to 16 places back, so the schedule has to be filled in
    // ascending order.
    for (int i = 16; i < 64; ++i) {
        uint32_t s0 = ror(w[i - 15], 7) ^ ror(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = ror(w[i - 2], 17) ^ ror(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        uint32_t t1 = h + (ror(e, 6) ^ ror(e, 11) ^ ror(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
        uint32_t t2 = (ror(a, 2) ^ ror(a, 13) ^ ror(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // The order matters: each variable takes its neighbour's old value before that neighbour
        // is overwritten, and e needs d before d becomes c.
        h = g; g = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
    }
    state[0] += a; state[1] += b; state[2] += c; state[3] += d;
    state[4] += e; state[5] += f; state[6] += g; state[7] += h;
}

#if defined(__x86_64__)
// The same compression with the SHA extensions: two rounds per instruction,
// the state kept as the ABEF and CDGH halves the instructions expect.
__attribute__((target("sha,sse4.1,ssse3"))) void sha256_block_sha_ext(uint32_t state[8], const uint8_t block[64]) {
    // Reverses the bytes inside each 32-bit lane, since the message words are big-endian and the
    // lanes little-endian.
    const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bll, 0x0405060700010203ll);
    __m128i abcd = _mm_loadu_si128(reinterpret_cast<const __m128i *>(state));
    __m128i efgh = _mm_loadu_si128(reinterpret_cast<const __m128i *>(state + 4));
    abcd = _mm_shuffle_epi32(abcd, 0xB1);                 // B A D C
    efgh = _mm_shuffle_epi32(efgh, 0x1B);                 // H G F E
    __m128i abef = _mm_alignr_epi8(abcd, efgh, 8);        // lanes F E B A
    __m128i cdgh = _mm_blend_epi16(efgh, abcd, 0xF0);     // lanes H G D C
    const __m128i abef_in = abef, cdgh_in = cdgh;
    __m128i w[4];
    for (int g = 0; g < 16; ++g) {
        __m128i m;
        if (g < 4) {
            m = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 16 * g)), byte_swap);
        } else {
            // w is a ring of the last 16 schedule words, with w[g & 3] the oldest four. At g = 4
            // the new words are 16 to 19: msg1 combines words 0 to 4, the alignr picks words 9 to
            // 12 (seven back), and msg2 adds the part that depends on the words two back,
            // including those it has just made.
            m = _mm_sha256msg1_epu32(w[g & 3], w[(g + 1) & 3]);
            m = _mm_add_epi32(m, _mm_alignr_epi8(w[(g + 3) & 3], w[(g + 2) & 3], 4));
            m = _mm_sha256msg2_epu32(m, w[(g + 3) & 3]);
        }
        w[g & 3] = m;
        __m128i wk = _mm_add_epi32(m, _mm_loadu_si128(reinterpret_cast<const __m128i *>(K + 4 * g)));
        // Each instruction does two rounds with the low two lanes of wk and returns the new ABEF,
        // while the old ABEF serves as the new CDGH. The variables therefore swap roles after the
        // first call and swap back after the second, for which the shuffle brings down the upper
        // two lanes.
        cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
        abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wk, 0x0E));
    }
    abef = _mm_add_epi32(abef, abef_in);
    cdgh = _mm_add_epi32(cdgh, cdgh_in);
    __m128i lo = _mm_shuffle_epi32(abef, 0x1B);           // A B E F
    __m128i hi = _mm_shuffle_epi32(cdgh, 0xB1);           // G H C D
    _mm_storeu_si128(reinterpret_cast<__m128i *>(state), _mm_blend_epi16(lo, hi, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(state + 4), _mm_alignr_epi8(hi, lo, 8));
}

#endif

}  // namespace

extern "C" {

void sha256_block(Sha256Context *context, const uint8_t block[64]) {
#if defined(__x86_64__)
    // The vector version is compiled for its own target whatever the build's flags, so it may run
    // only after this check; without the instructions it would fault.
    if (genesis_cpu_has_sha_ext()) {
        sha256_block_sha_ext(context->state, block);
        return;
    }
#endif
    sha256_block_portable(context->state, block);
}

void tmod_sha256_init(Sha256Context *context) {
    memcpy(context->state, initial, sizeof initial);
    context->total = 0;
    context->buffered = 0;
}

// An empty update returns before data is looked at, so a null pointer is fine with length 0.
void tmod_sha256_update(Sha256Context *context, const void *data, size_t length) {
    if (length == 0) return;
    const uint8_t *p = static_cast<const uint8_t *>(data);
    context->total += length;
    if (context->buffered) {
        // Tops up a waiting partial block first. With 60 bytes buffered and 10 given, 4 complete
        // the block, it is compressed, and the other 6 are buffered below.
        size_t take = 64 - context->buffered;
        if (take > length) take = length;
        memcpy(context->block + context->buffered, p, take);
        context->buffered += take;
        p += take;
        length -= take;
        if (context->buffered < 64) return;
        sha256_block(context, context->block);
        context->buffered = 0;
    }
    for (; length >= 64; p += 64, length -= 64) sha256_block(context, p);
    // Nothing is buffered at this point, so the rest goes to the block's start. It is under 64
    // bytes, which leaves final room for its padding byte.
    if (length) {
        memcpy(context->block, p, length);
        context->buffered = length;
    }
}

void tmod_sha256_final(Sha256Context *context, uint8_t digest[32]) {
    // Padding is written directly into the block and not through update, so total still counts
    // message bytes alone.
    uint64_t bits = context->total * 8;
    uint8_t *blk = context->block;
    size_t n = context->buffered;
    blk[n++] = 0x80;
    // The last 8 bytes of the final block hold the bit length. With 55 bytes buffered the marker
    // ends at 56 and one block is enough; with 56 it ends at 57, so this block is zero-filled and
    // compressed and the length goes into another.
    if (n > 56) {
        memset(blk + n, 0, 64 - n);
        sha256_block(context, blk);
        n = 0;
    }
    memset(blk + n, 0, 56 - n);
    for (int i = 0; i < 8; ++i) blk[56 + i] = (uint8_t)(bits >> (56 - 8 * i));
    sha256_block(context, blk);
    context->buffered = 0;
    for (int i = 0; i < 8; ++i) {
        digest[4 * i] = (uint8_t)(context->state[i] >> 24);
        digest[4 * i + 1] = (uint8_t)(context->state[i] >> 16);
        digest[4 * i + 2] = (uint8_t)(context->state[i] >> 8);
        digest[4 * i + 3] = (uint8_t)context->state[i];
    }
}

void tmod_sha256_compute(const void *data, size_t length, uint8_t digest[32]) {
    Sha256Context ctx;
    tmod_sha256_init(&ctx);
    tmod_sha256_update(&ctx, data, length);
    tmod_sha256_final(&ctx, digest);
}

int tmod_sha256_bytes(const void *data, size_t length, uint8_t *digest) {
    // Null data with length 0 is accepted and gives the digest of the empty message.
    if (!digest || (!data && length)) return 0;
    tmod_sha256_compute(data, length, digest);
    return 1;
}

}  // extern "C"
