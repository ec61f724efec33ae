// XXH64, the published 64-bit xxHash, one-shot and streamed. Used by the
// determinism digests and the replay hashes.
#pragma once

#include <cstddef>
#include <cstdint>

struct Xxh64State {
    uint64_t total;
    uint64_t v[4];
    uint64_t seed;
    uint8_t buffer[32];
    uint32_t buffered;
};

void xxh64_reset(Xxh64State *state, uint64_t seed);
void xxh64_update(Xxh64State *state, const void *data, size_t length);
uint64_t xxh64_digest(const Xxh64State *state);
uint64_t xxh64(const void *data, size_t length, uint64_t seed);
// Low half XOR high half.
inline uint32_t xxh64_fold32(uint64_t h) { return static_cast<uint32_t>(h) ^ static_cast<uint32_t>(h >> 32); }
