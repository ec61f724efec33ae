// Reading the ROM file and refusing any image but the one the build was made for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct RomIdentity {
    const char *title;
    uint32_t size;
    uint32_t crc32;
    const char *sha1;  // 40 lower-case hex digits
};

// The identity this build's routines were generated from.
const RomIdentity &genesis_expected_rom_identity();

// Reads and verifies the image at path. On success fills image, prints
// "ROM verified: <title> (SHA-1 ...)" and returns 0; otherwise prints the reason to
// standard error (for another image, with the title and SHA-1 of the one
// this build plays and the command that builds for another), keeps nothing
// and returns the exit code (1).
int rom_load_verified(const char *path, const RomIdentity &expected, std::vector<uint8_t> *image);

// Why `size` bytes are no Genesis image at all, as the check above says it:
// none or more than 8 MiB, too few to hold the cartridge header at $100, or
// no "SEGA" where that header starts. Writes the sentence (no newline) to
// out and returns true; false for bytes that may be a Genesis image, which
// the check then compares with the one this build plays. `bytes` may be null
// when only the size is known.
bool rom_not_genesis_reason(const uint8_t *bytes, uint64_t size, char *out, size_t cap);

// The same check reading the image straight into dest (kRomImageSize bytes,
// 1 MiB). On a refusal dest's bytes are unspecified.
int rom_load_verified_into(const char *path, const RomIdentity &expected, uint8_t *dest);
