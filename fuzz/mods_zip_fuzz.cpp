// The archive path of package installation without disk writes: the central
// directory, then every file member decoded in memory and CRC-checked.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::vector<uint8_t> archive(data, data + size);
    std::vector<tarvex::mods::ZipEntry> entries;
    std::string error;
    if (!tarvex::mods::parse_zip(archive, entries, &error)) return 0;
    std::vector<uint8_t> scratch;
    // Members sharing one payload may expand to 256 MiB in all; a few MiB per
    // input keeps each run short without losing a decoding path.
    uint64_t budget = 16u << 20;
    for (const tarvex::mods::ZipEntry &entry : entries) {
        if (entry.is_directory) continue;
        if (entry.uncompressed_size > budget) break;
        budget -= entry.uncompressed_size;
        const uint8_t *bytes = nullptr;
        if (tarvex::mods::zip_entry_data(archive, entry, scratch, bytes, &error) && entry.method == 8 &&
            scratch.size() != entry.uncompressed_size)
            __builtin_trap();
    }
    return 0;
}
