#include "identity_hash.h"

#include <cstdio>
#include <cstring>

namespace {

struct Crc32Table {
    uint32_t v[256];
    constexpr Crc32Table() : v() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            v[i] = c;
        }
    }
};
constexpr Crc32Table kCrc32Table;

inline uint32_t rol32(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

void sha1_block(uint32_t state[5], const uint8_t block[64]) {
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

uint32_t genesis_fnv1a32(const void *data, size_t length, uint32_t hash) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < length; ++i) hash = (hash ^ p[i]) * kFnv32Prime;
    return hash;
}

uint64_t genesis_fnv1a64_u64(uint64_t hash, uint64_t value) {
    for (int i = 0; i < 8; ++i) hash = (hash ^ ((value >> (8 * i)) & 0xFF)) * kFnv64Prime;
    return hash;
}
