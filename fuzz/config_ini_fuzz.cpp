// A console's config.ini on arbitrary bytes, mapped onto the settings block
// with every gate open: no crash; each number row is untouched or inside its
// row's range, and each text row stays terminated within its capacity.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "../launcher/core/launcher_config_files.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *path = fuzz_write_scratch("config_ini", data, size);
    if (!path) return 0;
    TarvexLauncherCConfig config{};
    config.console_name = "SUPER NINTENDO";
    config.config_path = path;
    config.has_shader = config.has_aspect_option = config.has_frame_blending = config.has_vsync = 1;
    config.has_renderer_choice = config.has_msu1 = config.has_run_ahead = config.has_rewind = 1;
    static TarvexLauncherCSettings settings;
    memset(&settings, 0x5A, sizeof settings);
    const int32_t untouched = 0x5A5A5A5A;
    for (const LauncherSettingRow &row : kSettings)
        if (row.kind == kSetText) ((char *)&settings)[row.offset + row.capacity - 1] = '\0';
    launcher_settings_read_config_ini(&config, &settings);
    for (const LauncherSettingRow &row : kSettings) {
        const char *field = (const char *)&settings + row.offset;
        if (row.kind == kSetText) {
            if (strnlen(field, row.capacity) >= row.capacity) abort();
            continue;
        }
        int32_t v;
        memcpy(&v, field, sizeof v);
        if (v != untouched && (v < row.min || v > row.max)) abort();
    }
    return 0;
}
