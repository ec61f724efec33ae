// Single-lane replay hash: XXH64's round, byte step and final mix.
#include "replay_hash.h"

#include <cstring>

#include "xxh64_steps.h"

namespace tarvex::diagnostics {

namespace {

using namespace xxh64_steps;

// Hashes bytes through one 64-bit accumulator: whole 8-byte words go through round, then
// tail_and_mix takes the last 0 to 7 bytes, a step that the streaming and one-shot forms share so
// their values agree.
uint64_t tail_and_mix(uint64_t h, const uint8_t *tail, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        h ^= tail[i] * kP3;
        h = rotl(h, 11) * kP1;
    }
    return avalanche(h);
}

}  // namespace

void ReplayHash::update(const void *data, uint64_t length) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    total += length;
    if (length == 0) return;
    if (buffered > 0) {
        // Feeding 5 bytes and then 6 copies 3 here to complete a word, rounds it and leaves 3
        // buffered, just as 11 bytes in one call would.
        uint64_t take = 8 - buffered;
        if (take > length) take = length;
        std::memcpy(buffer + buffered, p, take);
        buffered += uint32_t(take);
        p += take;
        length -= take;
        if (buffered < 8) return;
        acc = round(acc, rd64(buffer));
        buffered = 0;
    }
    for (; length >= 8; p += 8, length -= 8) acc = round(acc, rd64(p));
    if (length) std::memcpy(buffer, p, length);
    buffered = uint32_t(length);
}

// The total goes in before the tail, in the same order as replay_hash.
uint64_t ReplayHash::finish() const { return tail_and_mix(acc ^ (total * kP1), buffer, buffered); }

uint64_t replay_hash(const void *data, uint64_t length) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    uint64_t acc = kP1;
    uint64_t words = length / 8;
    for (uint64_t i = 0; i < words; ++i) acc = round(acc, rd64(p + i * 8));
    return tail_and_mix(acc ^ (length * kP1), p + words * 8, uint32_t(length % 8));
}

}  // namespace tarvex::diagnostics
