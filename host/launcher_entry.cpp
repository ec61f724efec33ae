// The seam between the game host and the launcher: the settings block and
// launch description built from the host's records, the launcher run, and
// the hand-back of the edited settings and the chosen ROM. Also the reader of
// the cached ROM path file.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host_runtime.h"
#include "launcher_entry.h"
#include "launcher_fields.h"
#include "launcher_ui.h"
#include "rom_check.h"
#include "settings.h"
#include "user_file.h"
#include "video_mods.h"
#include "window_fit.h"

namespace {

LauncherWindowRunFn s_window_run = tarvex_launcher_run_window;

const char *const kRomPatterns[5] = {"*.bin", "*.md", "*.gen", "*.smd", "*.68k"};

// A file the launcher cannot match is told what the ROM check tells the
// terminal when it is no Genesis image at all.
int describe_not_genesis(void *, const uint8_t *data, size_t size, char *out, int out_size) {
    return out_size > 0 && rom_not_genesis_reason(data, size, out, (size_t)out_size) ? 2 : 0;
}

}  // namespace

void launcher_entry_set_window_run(LauncherWindowRunFn fn) { s_window_run = fn ? fn : tarvex_launcher_run_window; }

int run_tarvex_launcher(const char *title, const char *cached_rom_path_text, const char **rom_path_out,
                        const char *settings_path, const char *rom_cfg_path) {
    TarvexLauncherCSettings settings;
    memset(&settings, 0, sizeof settings);
    settings.video_backend = 2;  // OpenGL
    settings.enable_audio = 1;
    app_config_to_block(&settings);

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
    // As the terminal says it when the game refuses an image: another image
    // needs a build of its own.
    config.rom_hint = "scripts/run <image> builds the game for another.";
    config.describe_fn = describe_not_genesis;
    config.settings_path = settings_path;
    config.has_pad_modes = 1;
    config.pad_mode_per_player = 1;
    config.has_rewind = 1;
    config.window_scale_fn = window_fit_scale_at_open;
    // The built-in enhancements, offered as mod packages.
    config.mod_provider = app_config_video_mods(nullptr, settings_path);
    // The host remembers the ROM in its own cached path file: no rom.cfg
    // side files in the current or program directory.
    config.keeps_setup_paths = 1;
    config.window_icon = app_icon_path;
    config.file_patterns = kRomPatterns;
    config.file_pattern_count = 5;
    config.file_filter_label = "Sega Genesis ROM (.bin/.md/.gen/.smd/.68k)";

    const TarvexLauncherCSettings given = settings;
    const int result = s_window_run(title, &settings, &config, assets_dir, cached_rom_path_text);
    if (result != kLaunchPlay && result != kLaunchClosed) return result;
    if (result == kLaunchPlay && picked[0] && rom_path_out) *rom_path_out = picked;
    // Edits written to settings.ini during the run (bindings, or the user's
    // own by hand) are read, then what the user changed in the launcher goes
    // on top. Nothing changed, a file there is not rewritten: a hand-written
    // one keeps its own lines, without the defaults a save would add. A fresh
    // folder gets its file, with the values in effect.
    app_config_reload(settings_path);
    struct stat st;
    const bool absent = settings_path && lstat(settings_path, &st) != 0 && errno == ENOENT;
    if (app_config_from_block(settings, given, config.max_players) > 0 || absent) app_config_save(settings_path);
    if (result == kLaunchClosed) return kLaunchClosed;
    if (rom_path_out && *rom_path_out && (*rom_path_out)[0] && rom_cfg_path)
        rom_cfg_remember(rom_cfg_path, *rom_path_out);
    return kLaunchPlay;
}

void rom_cfg_remember(const char *path, const char *rom_path) {
    char current[kRomCfgPathSize];
    if (rom_cfg_read(path, current) && strcmp(current, rom_path) == 0) return;
    const std::string line = std::string(rom_path) + "\n";
    const int why = user_file_replace_unlinked(path, line.data(), line.size());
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
