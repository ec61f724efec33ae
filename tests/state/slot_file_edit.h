// Slot files changed by hand in tests, as a writer would have left them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "slot_files.h"
#include "tmod_sha256.h"

// The file's check made again after a change, as the writer makes it.
inline std::string resealed(std::string file) {
    std::memset(file.data() + kSlotCheckSumAt, 0, 8);
    uint8_t sum[32];
    tmod_sha256_compute(file.data(), file.size(), sum);
    std::memcpy(file.data() + kSlotCheckSumAt, sum, 8);
    return file;
}
