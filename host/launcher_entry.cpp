// The seam between the game host and the launcher: the settings block and
// launch description built from the host's records, the launcher run, and
// the hand-back of the edited settings and the chosen ROM. Also the reader of
// the cached ROM path file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host_runtime.h"
#include "launcher_entry.h"
#include "launcher_ui.h"
#include "rom_check.h"
#include "settings.h"
#include "user_file.h"
#include "video_mods.h"

namespace {

LauncherWindowRunFn s_window_run = tarvex_launcher_run_window;

const char *const kRomPatterns[5] = {"*.bin", "*.md", "*.gen", "*.smd", "*.68k"};

void build_settings(TarvexLauncherCSettings *s) {
    const AppConfig &c = g_app_config;
    s->video_backend = 2;
    s->window_scale = c.window_scale;
    s->fullscreen = c.fullscreen;
    s->linear_filter = c.linear_filter;
    s->widescreen = c.widescreen;
    s->enable_audio = 1;
    s->frequency = c.frequency;
    s->volume = c.volume;
    for (int p = 0; p < kGenMaxPlayers; ++p) {
        const PlayerInputMap &m = g_input_map[p];
        s->player_source[p] = m.device == 0 ? 0 : 2 - (m.device & 1);
        s->player_deadzone[p] = m.deadzone;
        s->player_pad_type[p] = m.pad_type == 1 ? 1 : 0;
    }
    s->skip_launcher = c.skip_launcher;
    s->widescreen_cells = c.widescreen_cells;
    s->rewind_depth = c.rewind_depth;
    s->rewind_interval = c.rewind_interval;
    s->rewind_enabled = c.rewind_enabled;
}

void hand_back(const TarvexLauncherCSettings &s, int max_players, const char *settings_path) {
    AppConfig &c = g_app_config;
    // Enhancement switches a mod commit changed in memory survive the reload.
    const AppConfig kept = c;
    app_config_load(settings_path);
    c.custom_widescreen = kept.custom_widescreen;
    c.custom_aspect = kept.custom_aspect;
    c.presentation_rate = kept.presentation_rate;
    c.run_as_original = kept.run_as_original;
    c.bypass_filter = kept.bypass_filter;
    c.diagnostics_enabled = kept.diagnostics_enabled;

    c.window_scale = s.window_scale;
    c.fullscreen = s.fullscreen;
    c.linear_filter = s.linear_filter;
    c.widescreen = s.widescreen;
    c.widescreen_cells = s.widescreen_cells;
    c.volume = s.volume;
    c.frequency = s.frequency;
    c.skip_launcher = s.skip_launcher;
    c.rewind_enabled = s.rewind_enabled != 0 ? 1 : 0;
    c.rewind_depth = s.rewind_depth;
    c.rewind_interval = s.rewind_interval;
    for (int p = 0; p < max_players && p < kGenMaxPlayers; ++p) {
        PlayerInputMap &m = g_input_map[p];
        const int source = s.player_source[p];
        m.device = (source == 1 && m.device == 3) ? 3 : source == 1 ? 1 : source == 2 ? 2 : 0;
        m.pad_type = s.player_pad_type[p] == 1 ? 1 : 0;
        m.deadzone = s.player_deadzone[p];
    }
    app_config_save(settings_path);
}

}  // namespace

void launcher_entry_set_window_run(LauncherWindowRunFn fn) { s_window_run = fn ? fn : tarvex_launcher_run_window; }

int run_tarvex_launcher(const char *title, const char *cached_rom_path_text, const char **rom_path_out,
                        const char *settings_path, const char *rom_cfg_path) {
    TarvexLauncherCSettings settings;
    memset(&settings, 0, sizeof settings);
    build_settings(&settings);

    const RomIdentity &identity = genesis_expected_rom_identity();
    const char *sha1_list[1] = {identity.sha1};
    char assets_dir[600];
    snprintf(assets_dir, sizeof assets_dir, "%sassets", s_exe_dir);

    TarvexLauncherCConfig config;
    memset(&config, 0, sizeof config);
    config.title = identity.title;
    config.region = "NTSC-U (USA)";
    config.expected_crc32 = identity.crc32;
    config.has_expected_crc32 = 1;
    config.expected_sha1 = sha1_list;
    config.expected_sha1_count = 1;
    config.kept_flag = 1;
    config.max_players = 2;
    config.console_name = "SEGA GENESIS";
    config.platform_id = "genesis";
    config.media_noun = "ROM";
    config.settings_path = settings_path;
    config.has_pad_modes = 1;
    config.pad_mode_per_player = 1;
    config.has_rewind = 1;
    // The built-in enhancements, offered as mod packages.
    config.mod_provider = app_config_video_mods(nullptr, settings_path);
    // The host remembers the ROM in its own cached path file: no rom.cfg
    // side files in the current or program directory.
    config.keeps_setup_paths = 1;
    config.window_icon = app_icon_path;
    config.file_patterns = kRomPatterns;
    config.file_pattern_count = 5;
    config.file_filter_label = "Sega Genesis ROM (.bin/.md/.gen/.smd/.68k)";

    const int result = s_window_run(title, &settings, &config, assets_dir, cached_rom_path_text);
    if (result != 0 && result != 1) return result;
    if (result == 0 && picked[0] && rom_path_out) *rom_path_out = picked;
    hand_back(settings, config.max_players, settings_path);
    if (result == 1) return 1;
    if (rom_path_out && *rom_path_out && (*rom_path_out)[0] && rom_cfg_path)
        rom_cfg_remember(rom_cfg_path, *rom_path_out);
    return 0;
}

void rom_cfg_remember(const char *path, const char *rom_path) {
    char current[kRomCfgPathSize];
    if (rom_cfg_read(path, current) && strcmp(current, rom_path) == 0) return;
    const std::string line = std::string(rom_path) + "\n";
    const int why = user_file_replace(path, line.data(), line.size());
    if (why != 0)
        fprintf(stderr, "[launcher] could not write %s (%s); the file is as it was\n", path, user_file_reason(why));
}

int rom_cfg_read(const char *path, char *buffer) {
    buffer[0] = '\0';
    // One path on one line; far more is no path file.
    FILE *f = path ? user_file_open_noted("[launcher]", path, 64 << 10, nullptr) : nullptr;
    if (!f) return 0;
    char *line = nullptr;
    size_t cap = 0;
    ssize_t n = getline(&line, &cap, f);
    fclose(f);
    if (n <= 0) {
        free(line);
        return 0;
    }
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
    // A line the buffer cannot hold is no path, not a cut-off one.
    if (n > kRomCfgPathSize - 1) {
        free(line);
        return 0;
    }
    const char *start = line;
    while (*start == ' ' || *start == '\t') start++;
    size_t len = strlen(start);
    while (len > 0 && (start[len - 1] == ' ' || start[len - 1] == '\t')) len--;
    memcpy(buffer, start, len);
    buffer[len] = '\0';
    free(line);
    return len > 0 ? 1 : 0;
}
