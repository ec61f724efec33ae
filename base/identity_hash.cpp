#include "identity_hash.h"

#include <cstdio>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

inline uint32_t rol32(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void sha1_block_portable(uint32_t state[5], const uint8_t block[64]) {
    const uint8_t *p = block;
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = (uint32_t)p[4 * i] << 24 | (uint32_t)p[4 * i + 1] << 16 | (uint32_t)p[4 * i + 2] << 8 | p[4 * i + 3];
    for (int i = 16; i < 80; ++i) w[i] = rol32(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) { f = (b & c) | (~b & d); k = 0x5A827999u; }
        else if (i < 40) { f = b ^ c ^ d; k = 0x6ED9EBA1u; }
        else if (i < 60) { f = (b & c) | (b & d) | (c & d); k = 0x8F1BBCDCu; }
        else { f = b ^ c ^ d; k = 0xCA62C1D6u; }
        uint32_t t = rol32(a, 5) + f + e + k + w[i];
        e = d; d = c; c = rol32(b, 30); b = a; a = t;
    }
    state[0] += a; state[1] += b; state[2] += c; state[3] += d; state[4] += e;
}


#if defined(__x86_64__)
// Four rounds per instruction with the SHA extensions; A sits in the top lane.
// Words 4g..4g+3 of the schedule from the sixteen before them (w holds
// groups g-4..g-1 at their index mod 4).
__attribute__((target("sha,sse4.1,ssse3"))) inline __m128i sha1_next_words(const __m128i w[4], int g) {
    if (g < 4) return w[g];
    __m128i m = _mm_xor_si128(_mm_sha1msg1_epu32(w[g & 3], w[(g + 1) & 3]), w[(g + 2) & 3]);
    return _mm_sha1msg2_epu32(m, w[(g + 3) & 3]);
}

#define SHA1_GROUP(func)                                                          \
    do {                                                                          \
        e = _mm_sha1nexte_epu32(prev, w[g & 3] = sha1_next_words(w, g));         \
        prev = abcd;                                                              \
        abcd = _mm_sha1rnds4_epu32(abcd, e, func);                                \
        ++g;                                                                      \
    } while (0)

__attribute__((target("sha,sse4.1,ssse3"))) void sha1_block_sha_ext(uint32_t state[5], const uint8_t block[64]) {
    const __m128i reverse = _mm_set_epi64x(0x0001020304050607ll, 0x08090a0b0c0d0e0fll);
    const __m128i abcd_in = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(state)), 0x1B);
    const __m128i e_in = _mm_set_epi32((int)state[4], 0, 0, 0);
    __m128i w[4];
    for (int i = 0; i < 4; ++i)
        w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 16 * i)), reverse);
    __m128i abcd = abcd_in;
    __m128i prev = abcd;
    __m128i e = _mm_add_epi32(e_in, w[0]);
    abcd = _mm_sha1rnds4_epu32(abcd, e, 0);
    int g = 1;
    for (int i = 1; i < 5; ++i) SHA1_GROUP(0);
    for (int i = 0; i < 5; ++i) SHA1_GROUP(1);
    for (int i = 0; i < 5; ++i) SHA1_GROUP(2);
    for (int i = 0; i < 5; ++i) SHA1_GROUP(3);
    e = _mm_sha1nexte_epu32(prev, e_in);
    abcd = _mm_add_epi32(abcd, abcd_in);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = (uint32_t)_mm_extract_epi32(e, 3);
}
#undef SHA1_GROUP

#endif

}  // namespace

bool genesis_cpu_has_sha_ext(void) {
#if defined(__x86_64__)
    // cpuid directly: not every compiler knows "sha" as a __builtin_cpu_supports name.
    static const bool s_has = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
        const bool ssse3 = (c >> 9) & 1, sse41 = (c >> 19) & 1;
        if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
        return ssse3 && sse41 && ((b >> 29) & 1);
    }();
    return s_has;
#else
    return false;
#endif
}

void sha1_block(uint32_t state[5], const uint8_t block[64]) {
#if defined(__x86_64__)
    if (genesis_cpu_has_sha_ext()) {
        sha1_block_sha_ext(state, block);
        return;
    }
#endif
    sha1_block_portable(state, block);
}

void genesis_sha1_init(Sha1Context *ctx) {
    ctx->h[0] = 0x67452301u; ctx->h[1] = 0xEFCDAB89u; ctx->h[2] = 0x98BADCFEu;
    ctx->h[3] = 0x10325476u; ctx->h[4] = 0xC3D2E1F0u;
    ctx->total = 0;
    ctx->buffered = 0;
}

void genesis_sha1_update(Sha1Context *ctx, const void *data, size_t length) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    ctx->total += length;
    if (ctx->buffered) {
        size_t take = 64 - ctx->buffered;
        if (take > length) take = length;
        memcpy(ctx->block + ctx->buffered, p, take);
        ctx->buffered += (uint32_t)take;
        p += take;
        length -= take;
        if (ctx->buffered < 64) return;
        sha1_block(ctx->h, ctx->block);
        ctx->buffered = 0;
    }
    while (length >= 64) {
        sha1_block(ctx->h, p);
        p += 64;
        length -= 64;
    }
    if (length) {
        memcpy(ctx->block, p, length);
        ctx->buffered = (uint32_t)length;
    }
}

void genesis_sha1_final(Sha1Context *ctx, uint8_t digest[20]) {
    uint64_t bits = ctx->total * 8;
    uint8_t pad[72] = {0x80};
    size_t padlen = (ctx->buffered < 56) ? 56 - ctx->buffered : 120 - ctx->buffered;
    uint8_t len[8];
    for (int i = 0; i < 8; ++i) len[i] = (uint8_t)(bits >> (56 - 8 * i));
    uint64_t keep = ctx->total;
    genesis_sha1_update(ctx, pad, padlen);
    genesis_sha1_update(ctx, len, 8);
    ctx->total = keep;
    for (int i = 0; i < 5; ++i) {
        digest[4 * i] = (uint8_t)(ctx->h[i] >> 24);
        digest[4 * i + 1] = (uint8_t)(ctx->h[i] >> 16);
        digest[4 * i + 2] = (uint8_t)(ctx->h[i] >> 8);
        digest[4 * i + 3] = (uint8_t)ctx->h[i];
    }
}

void genesis_sha1_hex(const void *data, size_t length, char out[41]) {
    Sha1Context ctx;
    genesis_sha1_init(&ctx);
    genesis_sha1_update(&ctx, data, length);
    uint8_t d[20];
    genesis_sha1_final(&ctx, d);
    for (int i = 0; i < 5; ++i)
        snprintf(out + 8 * i, 9, "%08x", (unsigned)ctx.h[i]);
    (void)d;
}

uint64_t genesis_fnv1a64(const void *data, size_t length, uint64_t hash) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < length; ++i) hash = (hash ^ p[i]) * kFnv64Prime;
    return hash;
}

namespace {

uint32_t fnv1a32_bytes(const uint8_t *p, size_t length, uint32_t hash) {
    for (size_t i = 0; i < length; ++i) hash = (hash ^ p[i]) * kFnv32Prime;
    return hash;
}

#if defined(__x86_64__)
constexpr int kFnvBlocks = 8;  // 64-byte blocks in flight; their chains overlap
constexpr size_t kFnvGroup = 64 * kFnvBlocks;

bool cpu_has_fnv_planes(void) {
    static const bool s_has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                              __builtin_cpu_supports("pclmul");
    return s_has;
}

// The byte-at-a-time loop waits on its multiply for every byte. Only the low
// byte of the hash feeds back through the XOR: h' = (h + e) * P with
// e = (low ^ byte) - low, so the hash is h * P^n plus a weighted sum of the e.
// The low byte's own chain is worked out as eight bit planes over a 64-byte
// block: multiplying by P's low byte 0x93 (odd) turns bit k of the factor into
// bit k of the product XOR a function of the lower bits, so each plane is a
// running XOR (a carry-less multiply by all ones) once the lower planes are
// known. Blocks depend on each other only through the low byte at their start,
// so eight of them advance plane by plane together.
__attribute__((target("avx512f,avx512bw,pclmul"))) uint32_t fnv1a32_planes(const uint8_t *p, size_t groups,
                                                                             uint32_t hash) {
    alignas(64) uint32_t weight[64];  // P^(64 - j) for the byte at j
    uint32_t power = 1;
    for (int j = 63; j >= 0; --j) weight[j] = power *= kFnv32Prime;
    const uint32_t p64 = power;
    const __m512i w0 = _mm512_load_si512(weight), w1 = _mm512_load_si512(weight + 16),
                  w2 = _mm512_load_si512(weight + 32), w3 = _mm512_load_si512(weight + 48);
    const __m512i vp64 = _mm512_set1_epi32((int)p64);
    const __m128i all_ones = _mm_set1_epi64x(-1);
    __m512i acc = _mm512_setzero_si512();
    uint32_t low = hash & 0xFF, scale = 1;
    for (size_t g = 0; g < groups; ++g, p += kFnvGroup) {
        __m512i bytes[kFnvBlocks], lows[kFnvBlocks];
        uint64_t b[kFnvBlocks][8], y[kFnvBlocks][8], c0[kFnvBlocks], c1[kFnvBlocks];
        for (int i = 0; i < kFnvBlocks; ++i) {
            bytes[i] = _mm512_loadu_si512(p + 64 * i);
            lows[i] = _mm512_setzero_si512();
            c0[i] = c1[i] = 0;
            for (int k = 0; k < 8; ++k) b[i][k] = _mm512_test_epi8_mask(bytes[i], _mm512_set1_epi8((char)(1 << k)));
        }
        for (int k = 0; k < 8; ++k) {
            uint64_t bit = (low >> k) & 1;  // this plane's bit at the block's start
            const __m512i bit_k = _mm512_set1_epi8((char)(1 << k));
            for (int i = 0; i < kFnvBlocks; ++i) {
                // Product bit k = y_k ^ y_k-1 ^ y_k-4 ^ y_k-7 ^ carry bit 0.
                uint64_t rest = c0[i];
                if (k >= 1) rest ^= y[i][k - 1];
                if (k >= 4) rest ^= y[i][k - 4];
                if (k >= 7) rest ^= y[i][k - 7];
                const uint64_t step = b[i][k] ^ rest;
                const uint64_t running = (uint64_t)_mm_cvtsi128_si64(
                    _mm_clmulepi64_si128(_mm_cvtsi64_si128((long long)step), all_ones, 0));
                const uint64_t plane = (running << 1) ^ (0 - bit);
                bit ^= running >> 63;
                y[i][k] = plane ^ b[i][k];
                lows[i] = _mm512_or_si512(lows[i], _mm512_maskz_mov_epi8(plane, bit_k));
                if (k == 7) continue;
                // Carry into the next column: (carry + y_k + y_k-1 + y_k-4) >> 1, at most 2.
                uint64_t s0 = c0[i], s1 = c1[i], s2 = 0;
                auto add = [&](uint64_t term) {
                    const uint64_t t0 = s0 & term;
                    s0 ^= term;
                    const uint64_t t1 = s1 & t0;
                    s1 ^= t0;
                    s2 ^= t1;
                };
                add(y[i][k]);
                if (k >= 1) add(y[i][k - 1]);
                if (k >= 4) add(y[i][k - 4]);
                c0[i] = s1;
                c1[i] = s2;
            }
            low = (low & ~(1u << k)) | (uint32_t)bit << k;
        }
        for (int i = 0; i < kFnvBlocks; ++i) {
            const __m512i ys = _mm512_xor_si512(lows[i], bytes[i]);
            // The zero-masked forms: the plain ones trip GCC 12's uninitialised-use warning.
#define FNV_WIDEN(v, q) _mm512_maskz_cvtepu8_epi32(0xFFFF, _mm512_maskz_extracti32x4_epi32(0xF, v, q))
#define FNV_TERM(q) _mm512_mullo_epi32(_mm512_sub_epi32(FNV_WIDEN(ys, q), FNV_WIDEN(lows[i], q)), w##q)
            const __m512i sum =
                _mm512_add_epi32(_mm512_add_epi32(FNV_TERM(0), FNV_TERM(1)), _mm512_add_epi32(FNV_TERM(2), FNV_TERM(3)));
#undef FNV_TERM
#undef FNV_WIDEN
            acc = _mm512_add_epi32(_mm512_mullo_epi32(acc, vp64), sum);
            scale *= p64;
        }
    }
    alignas(64) uint32_t lanes[16];
    _mm512_store_si512(lanes, acc);
    uint32_t sum = 0;
    for (uint32_t lane : lanes) sum += lane;
    return hash * scale + sum;
}
#endif

}  // namespace

uint32_t genesis_fnv1a32(const void *data, size_t length, uint32_t hash) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
#if defined(__x86_64__)
    if (length >= kFnvGroup && cpu_has_fnv_planes()) {
        const size_t groups = length / kFnvGroup;
        hash = fnv1a32_planes(p, groups, hash);
        p += groups * kFnvGroup;
        length -= groups * kFnvGroup;
    }
#endif
    return fnv1a32_bytes(p, length, hash);
}

uint64_t genesis_fnv1a64_u64(uint64_t hash, uint64_t value) {
    for (int i = 0; i < 8; ++i) hash = (hash ^ ((value >> (8 * i)) & 0xFF)) * kFnv64Prime;
    return hash;
}
