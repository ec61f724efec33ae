// The gamepad binding store's reader, d-pad repair and writer over random
// file text: load, write and load again must reach a fixpoint after one pass.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "fuzz_file.h"
#include "ini_files.h"
#include "pad_store.h"

using namespace pad_store;

static std::string pass(const PadSpec *spec, const char *path) {
    PadStore *store = store_for(spec);
    if (!store) abort();
    load_ini(store, path);
    heal_cardinals(spec, store->base_sources);
    for (PadMap &m : store->maps)
        if (m.used) heal_cardinals(spec, m.sources);
    write_ini(store, path);
    size_t length = 0;
    char *text = ini_read_whole(path, &length);
    std::string out = text ? std::string(text, length) : std::string();
    free(text);
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string path = fuzz_scratch_path("input.ini");
    static const PadSpec *const specs[] = {&kPsxPadSpec, &kN64PadSpec, &kTuiGbaPadSpec};
    const PadSpec *spec = specs[size ? data[0] % 3 : 0];
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size > 1) fwrite(data + 1, 1, size - 1, f);
    fclose(f);
    pad_store_clear_all();
    pass(spec, path.c_str());
    std::string second = pass(spec, path.c_str());
    std::string third = pass(spec, path.c_str());
    if (second != third) abort();
    return 0;
}
