// settings.ini and debug.ini readers, the mod provider's scan for the
// settings file's refused mod sections, the launcher's reader of the
// players' bindings, and the settings rewrite over an existing file, by the
// game's save and by the launcher's bindings, on arbitrary bytes.
#include "../host/debug_ini.h"
#include "../launcher/bindings/genesis_binds.h"
#include "../host/settings.h"
#include "../host/video_mods.h"
#include "fuzz_file.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *path = fuzz_write_scratch("settings_ini", data, size);
    if (!path) return 0;
    app_config_set_defaults();
    input_map_set_defaults();
    app_config_load(path);
    const AppConfig read_config = g_app_config;
    PlayerInputMap read_map[kGenMaxPlayers];
    memcpy(read_map, g_input_map, sizeof read_map);
    // The launcher reads the players' lines by the game's rule: it shows the
    // bindings the game plays with.
    gen_binds_init(path);
    for (int p = 0; p < kGenMaxPlayers; p++)
        for (int b = 0; b < kGenButtonCount; b++) {
            const PadBinding pad = gen_binds_pad(nullptr, p, b);
            if (gen_binds_key(nullptr, p, b) != read_map[p].keys[b] ||
                memcmp(&pad, &read_map[p].pad_binds[b], sizeof pad) != 0)
                abort();
        }
    DebugIni ini;
    debug_ini_read(path, &ini);
    TarvexLauncherCModProvider *mods = app_config_video_mods(nullptr, path);
    for (int i = 0, n = mods->failed_package_count(mods->user_data); i < n; ++i) {
        LauncherFailedPackage failed;
        if (!mods->failed_package_at(mods->user_data, i, &failed) || !memchr(failed.message, 0, sizeof failed.message))
            abort();
        // However long the name, the sentence keeps its end.
        static const char kEnd[] = "] section of settings.ini is ignored.";
        const size_t length = strlen(failed.message);
        if (length < sizeof kEnd - 1 || strcmp(failed.message + length - (sizeof kEnd - 1), kEnd) != 0) abort();
    }
    // The rewrite reads the file as well: every line it does not set stays,
    // and the rewritten file reads back as the records it was written from.
    if (const char *kept = fuzz_write_scratch("settings_ini_saved", data, size)) {
        if (app_config_save(kept)) {
            app_config_set_defaults();
            input_map_set_defaults();
            app_config_load(kept);
            if (memcmp(&g_app_config, &read_config, sizeof read_config) != 0 ||
                memcmp(g_input_map, read_map, sizeof read_map) != 0)
                abort();
        }
    }
    // The launcher's rewrite of a player's bindings is the same rewrite: the
    // file it leaves reads back as the game read the one it was given.
    if (const char *bound = fuzz_write_scratch("settings_ini_bound", data, size)) {
        gen_binds_init(bound);
        if (gen_write_player(bound, 0)) {
            app_config_set_defaults();
            input_map_set_defaults();
            app_config_load(bound);
            if (memcmp(&g_app_config, &read_config, sizeof read_config) != 0 ||
                memcmp(g_input_map, read_map, sizeof read_map) != 0)
                abort();
        }
    }
    return 0;
}
