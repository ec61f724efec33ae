// Reading the ROM file and refusing any image but the one the build was made for.
#pragma once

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

// The same check reading the image straight into dest (kRomImageSize bytes,
// 1 MiB). On a refusal dest's bytes are unspecified.
int rom_load_verified_into(const char *path, const RomIdentity &expected, uint8_t *dest);
