// The "state.toml" reader over arbitrary bytes, with one installed package so
// that resource blocks without a feature look their owner up.
#include <cstddef>
#include <cstdint>
#include <string>

#include "mod_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    TarvexMod::Runtime runtime;
    TarvexMod::Package &package = runtime.catalog["demo"]["1.0"];
    package.id = "demo";
    package.version = "1.0";
    package.features.push_back({});
    package.features.back().id = "f";
    package.resources.push_back({});
    package.resources.back().feature = "f";
    package.resources.back().id = "disc";
    TarvexMod::read_state_text(runtime, std::string(reinterpret_cast<const char *>(data), size));
    TarvexMod::validate(runtime);
    return 0;
}
