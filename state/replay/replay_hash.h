// The replay writer's 64-bit hash of snapshots and frame parts: one lane of
// XXH64's round, byte step and final mix with its own start value and no
// 4-byte step, so its values are not XXH64's. The streaming form gives the
// same value as the one-shot form however the bytes are split. Pure; no
// allocation; any thread.
#pragma once

#include <cstdint>

namespace tarvex::diagnostics {

struct ReplayHash {
    uint64_t acc = 0x9E3779B185EBCA87ull;
    uint64_t total = 0;  // bytes fed so far
    uint8_t buffer[8] = {};
    uint32_t buffered = 0;  // bytes of buffer in use, 0 to 7 between calls

    void update(const void *data, uint64_t length);
    // The hash of everything fed so far; more bytes may follow.
    uint64_t finish() const;
};

uint64_t replay_hash(const void *data, uint64_t length);

}  // namespace tarvex::diagnostics
