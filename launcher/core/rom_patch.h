// ROM patch appliers (IPS, IPS32, BPS) and the whole-file reader they share
// with the Play flow. Patches are outside data: every applier checks each
// field against the patch's end before reading it and refuses rather than
// guess. On success the output is a new heap buffer the caller frees with
// free(); on refusal nothing is allocated for the caller.
#pragma once

#include <cstddef>
#include <cstdint>

// No patch may grow the game beyond this or twice the source, whichever is
// larger: a few bytes of header could otherwise ask for gigabytes.
inline constexpr uint64_t kPatchOutputFloor = 64ull << 20;
inline uint64_t rom_patch_output_cap(size_t source_size) {
    uint64_t twice = (uint64_t)source_size * 2;
    return twice > kPatchOutputFloor ? twice : kPatchOutputFloor;
}

// IPS ("PATCH", 3-byte offsets, "EOF") or IPS32 ("IPS32", 4-byte offsets,
// "EEOF"). The output is max(source size, furthest record end) long. A patch
// without its terminator, or with a record cut short, is refused. Bytes after
// the terminator are ignored, and a record whose offset reads as the
// terminator ends the patch (the format cannot tell them apart).
bool ips_apply(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size, uint8_t **output,
               size_t *output_size);

// BPS ("BPS1"): the patch, source and target CRC-32s must all hold.
bool bps_apply(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size, uint8_t **output,
               size_t *output_size);

// A game or patch read whole: at most twice the output floor, 128 MiB.
inline constexpr uint64_t kLmWholeFileMax = 2 * kPatchOutputFloor;
// The whole file in a new heap buffer (one byte for an empty file, size 0),
// read as a user's file of at most kLmWholeFileMax bytes; a refusal other
// than a missing file is said on standard error.
bool lm_read_whole_file(const char *path, uint8_t **buffer, size_t *size);
