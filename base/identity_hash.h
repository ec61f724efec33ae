// ROM identity and content hashes: CRC-32 (IEEE 802.3, reflected), SHA-1
// (FIPS 180-4) and FNV-1a. Pure functions with no dependencies, shared by the
// host's ROM check, the build tools and the snapshot code.
#pragma once

#include <cstddef>
#include <cstdint>

// CRC-32: polynomial 0xEDB88320, start 0xFFFFFFFF, final inversion.
uint32_t genesis_crc32(const void *data, size_t length);
// Continues a running CRC-32: pass the previous result (0 to start).
uint32_t genesis_crc32_update(uint32_t crc, const void *data, size_t length);
// The mod runtime's C name for the same CRC-32.
extern "C" uint32_t tmod_crc32_compute(const uint8_t *data, size_t length);

struct Sha1Context {
    uint32_t h[5];
    uint64_t total;      // bytes fed so far
    uint32_t buffered;   // bytes waiting in block
    uint8_t block[64];
};

// Whether the processor has the SHA extensions the block functions use when
// they can.
bool genesis_cpu_has_sha_ext(void);

void genesis_sha1_init(Sha1Context *ctx);
// The compression function over one 64-byte block (FIPS 180-4).
void sha1_block(uint32_t state[5], const uint8_t block[64]);
void genesis_sha1_update(Sha1Context *ctx, const void *data, size_t length);
// Writes the 20-byte digest (each chaining word big-endian).
void genesis_sha1_final(Sha1Context *ctx, uint8_t digest[20]);
// One-shot: 40 lower-case hex digits (the five words as "%08x") plus NUL.
void genesis_sha1_hex(const void *data, size_t length, char out[41]);

inline constexpr uint64_t kFnv64OffsetBasis = 0xcbf29ce484222325ull;
// The chain start used by digests and state hashes (not the usual basis).
inline constexpr uint64_t kFnv64ChainStart = 0x14650FB0739D0383ull;
inline constexpr uint64_t kFnv64Prime = 0x100000001b3ull;
inline constexpr uint32_t kFnv32OffsetBasis = 0x811c9dc5u;
inline constexpr uint32_t kFnv32Prime = 0x01000193u;

uint64_t genesis_fnv1a64(const void *data, size_t length, uint64_t hash = kFnv64OffsetBasis);
uint32_t genesis_fnv1a32(const void *data, size_t length, uint32_t hash = kFnv32OffsetBasis);
// Folds a 64-bit value into an FNV-1a 64 chain, least significant byte first.
uint64_t genesis_fnv1a64_u64(uint64_t hash, uint64_t value);
