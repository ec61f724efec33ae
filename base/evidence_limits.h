// The bound every reader of an evidence file keeps: the game's store, which
// writes the files, and the build, which takes their addresses back.
#pragma once

#include <cstdint>

// Far above what the 24-bit address space can fill with noted entries; a
// larger file is no evidence file.
inline constexpr uint64_t kEvidenceFileMax = 256u << 20;
