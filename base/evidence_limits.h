// The bounds every reader of an evidence file keeps: the game's store, which
// writes the files, and the build, which takes their addresses back. Beyond
// them a reader drops the rest, says so in one line and goes on.
#pragma once

#include <cstdint>

// Addresses one table keeps: a 1 MiB image half of which is code at C-compiled
// density (a routine per 52 bytes) has about 10,000 routines; room to spare.
inline constexpr int kEvidenceEntriesMax = 16384;
// A file the game writes: the header and kEvidenceEntriesMax lines of at most
// 1,023 characters (the readers' line) come to 16 MiB; twice that.
inline constexpr uint64_t kEvidenceFileMax = 32u << 20;
// Earlier files the game keeps beside a table under numbered names
// ("<name>.prev.<n>.toml"), moved aside one per build.
inline constexpr int kEvidenceSparesMax = 999;
// Bytes a build reads of one table's files together: the table and its
// spares, or the generator's files. The build takes one table's worth of
// addresses from all of them, and a real user's files hold each address about
// once (a build translates what they named, so the next table notes new
// misses; the few it cannot take come back): about one full table, at most
// 16 MiB at the readers' longest line and under 1 MiB as the game writes
// lines. Four times the longest, 64 MiB, read and parsed in about half a
// second; what lies beyond is not read.
inline constexpr uint64_t kEvidenceReadMax = 64u << 20;

// The ROM area the game's 1 MiB image fills, where the machine notes its
// gaps; declined interpreter runs are noted in work RAM too.
inline constexpr uint32_t kEvidenceRomEnd = 0x100000;
inline constexpr uint32_t kEvidenceWorkRam = 0xFF0000;
// The first address code may have: the vectors and the cartridge header
// take $000000-$0001FF.
inline constexpr uint32_t kEvidenceCodeStart = 0x200;

// An address the build may translate as an entry: an instruction's (even)
// after the header and inside an image of `image_end` bytes.
inline bool evidence_code_address(uint32_t address, uint32_t image_end)
{
    return !(address & 1) && address >= kEvidenceCodeStart && address < image_end;
}
