// settings.ini and debug.ini readers, and the settings rewrite over an
// existing file, on arbitrary bytes.
#include "../host/debug_ini.h"
#include "../host/settings.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *path = fuzz_write_scratch("settings_ini", data, size);
    if (!path) return 0;
    app_config_set_defaults();
    input_map_set_defaults();
    app_config_load(path);
    DebugIni ini;
    debug_ini_read(path, &ini);
    // The rewrite reads the file as well: every line it does not set stays.
    if (const char *kept = fuzz_write_scratch("settings_ini_saved", data, size)) app_config_save(kept);
    return 0;
}
