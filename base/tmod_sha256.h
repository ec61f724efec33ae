// SHA-256 (FIPS 180-4) with a C interface, used for the game's image identity,
// the frame-hash lines and by the mod runtime.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct Sha256Context {
    uint32_t state[8];
    uint64_t total;     // bytes fed so far
    uint64_t buffered;  // bytes waiting in block
    uint8_t block[64];
};

void tmod_sha256_init(Sha256Context *context);
void tmod_sha256_update(Sha256Context *context, const void *data, size_t length);
// Pads and writes the raw 32-byte digest; the context is not reset.
void tmod_sha256_final(Sha256Context *context, uint8_t digest[32]);
void tmod_sha256_compute(const void *data, size_t length, uint8_t digest[32]);
// 0 when digest is missing, or data is missing with a nonzero length; else 1.
int tmod_sha256_bytes(const void *data, size_t length, uint8_t *digest);
void sha256_block(Sha256Context *context, const uint8_t block[64]);

}  // extern "C"
