// The "manifest.toml" reader over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "mod_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    TarvexMod::Package package;
    std::string error;
    const bool ok = TarvexMod::read_manifest_text(std::string(reinterpret_cast<const char *>(data), size), package,
                                                  &error);
    // A manifest that passed has every rule of the whole-package check.
    if (ok && (!TarvexMod::valid_id(package.id) || package.targets.empty() || package.features.empty()))
        __builtin_trap();
    if (!ok && error.empty()) __builtin_trap();
    return 0;
}
