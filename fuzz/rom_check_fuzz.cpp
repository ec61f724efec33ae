// The ROM check on arbitrary files: size limits, identity hashes, refusals.
#include <vector>

#include "../host/rom_check.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *path = fuzz_write_scratch("rom_check", data, size);
    if (!path) return 0;
    std::vector<uint8_t> image;
    rom_load_verified(path, genesis_expected_rom_identity(), &image);
    return 0;
}
