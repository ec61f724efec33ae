// One launcher run: the environment hand-offs, the window, the model and the
// console's bindings, the frame loop, the teardown, the settings copy-back,
// the game-file sidecar and the result code.
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ini_files.h"
#include "launcher_binds_upkeep.h"
#include "launcher_config_files.h"
#include "launcher_frame.h"
#include "native_pickers.h"
#include "user_file.h"

// Takes one launcher run from the caller's settings and config to a result code. Two environment
// variables are looked at before any window exists: one runs the picker self-test, the other
// settles a netplay match from a record file, and both return without a frame loop. Otherwise the
// settings go into a LauncherModel, the frame loop works on that model, and its settings are
// copied back after the window closes, unless the run was stopped. The path to play and the
// executable for a restart leave through global buffers beside the result code.
char picked[kPickedSize];
char g_last_relaunch_exe[kRelaunchExeSize];
char s_assets_directory[kAssetsDirSize];

namespace {

// 4 MiB (4 x 1024 x 1024 bytes), the size limit passed to user_file_read for a launch record.
constexpr uint64_t kMaxLaunchRecord = 4194304;

// Static storage starts it at zero, so the state begins undecided. The two times mean something
// only while state is 1.
struct BootTiming {
    int state;  // 0 undecided, 1 on, 2 off
    double start_ms, last_ms;
} s_timing;

// Uses the monotonic clock, so setting the system time does not disturb the differences. 12 s and
// 345600000 ns give 12345.6. When ok comes back false the returned number has no meaning.
double now_ms(bool *ok) {
    timespec ts;
    *ok = clock_gettime(CLOCK_MONOTONIC, &ts) == 0;
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// Unset, empty, "0" and "false" are off and anything else is on. The comparison is exact, so
// "False" counts as on.
bool env_on(const char *name) {
    const char *v = getenv(name);
    return v && *v && strcmp(v, "0") != 0 && strcmp(v, "false") != 0;
}

// The picker self-test: which native picker exists and what it returns.
int picker_selftest() {
    const bool zenity = linux_have_cmd("zenity");
    // kdialog is not looked for once zenity is found, so at most one of the two flags is true.
    const bool kdialog = !zenity && linux_have_cmd("kdialog");
    printf("[picker-selftest] native_available=%d\n", (zenity || kdialog) ? 1 : 0);
    // Stays -1 when neither picker exists, which the last line printed reports as the built-in
    // fallback.
    int result = -1;
    char path[4096] = "";
    if (zenity)
        result = linux_pick_open_zenity("Select game file", nullptr, 0, nullptr, path, sizeof path);
    else if (kdialog)
        result = linux_pick_open_kdialog("Select game file", nullptr, 0, nullptr, path, sizeof path);
    printf("[picker-selftest] result=%d path=[%s]\n", result, path);
    printf("[picker-selftest] builtin_fallback=%s\n", result == -1 ? "yes" : "no");
    fflush(stdout);
    return kLaunchNotRun;
}

// The netplay launch record hand-off; the result code of the run.
int netplay_handoff(const char *record_path, TarvexLauncherCSettings *settings, const TarvexLauncherCConfig *config,
                    const char *incoming_path) {
    // An empty why is the mark of success: each failing branch below writes a reason, and the
    // check after them looks at nothing else.
    char why[512] = "";
    const TarvexLauncherCNetplayCallbacks *np = config ? config->netplay : nullptr;
    // Raw bytes aligned for NetplayStartInfo, so the callback can fill them in place and the same
    // 248 bytes can then be copied into the settings.
    alignas(NetplayStartInfo) uint8_t seat[248] = {};
    if (!np || !np->launch_handoff || !np->take_pending_start) {
        snprintf(why, sizeof why, "%s",
                 "this build of the game cannot start a match it did not negotiate itself; update the game");
    } else {
        char *text = nullptr;
        size_t size = 0;
        const int read = user_file_read(record_path, kMaxLaunchRecord, &text, &size);
        if (read == kUserFileTooLarge || (read == 0 && size < 1)) {
            snprintf(why, sizeof why, "the launch record %.400s is empty or too large", record_path);
            free(text);
            // Nulling text skips the hand-off below and with it a second free.
            text = nullptr;
        } else if (read != 0) {
            // Cutting the path to 400 characters keeps room for the cause: 30 + 400 + 2 characters
            // leave 79 of the 511 usable ones for the reason.
            snprintf(why, sizeof why, "cannot read the launch record %.400s: %s", record_path, user_file_reason(read));
        }
        if (text) {
            if (np->launch_handoff(np->user_data, text, why, (int)sizeof why) != 0) {
                // The callback may have written its own reason, which is more exact than this
                // general one and is kept.
                if (!why[0]) snprintf(why, sizeof why, "%s", "the game refused the launch record");
            } else if (!np->take_pending_start(np->user_data, reinterpret_cast<NetplayStartInfo *>(seat)) || (seat[0] | seat[1] | seat[2] | seat[3]) == 0) {
                // Reached when no start was pending, or when the first four bytes of the seat are
                // all zero, which counts as no match.
                const char *err = np->last_error ? np->last_error(np->user_data) : nullptr;
                const bool has = err && *err;
                snprintf(why, sizeof why, "the game could not settle the match%s%s", has ? ": " : "", has ? err : "");
            } else if (config->mod_provider && config->mod_provider->clear_for_match &&
                       !config->mod_provider->clear_for_match(config->mod_provider->user_data, incoming_path)) {
                snprintf(why, sizeof why, "%s", "the game's mods could not be cleared for the match");
            }
            free(text);
        }
    }
    if (why[0]) {
        fprintf(stderr, "netplay handoff: %s\n", why);
        handoff_status(record_path, false, why);
        return kLaunchClosed;
    }
    if (np->clear_pending_start) np->clear_pending_start(np->user_data);
    memcpy(settings->netplay_seat, seat, sizeof seat);
    snprintf(picked, sizeof picked, "%s", incoming_path ? incoming_path : "");
    uint32_t session = 0;
    int32_t slot = 0;
    // memcpy reads the numbers out of the byte array without breaking alignment or aliasing rules.
    // They serve the log line alone; the caller gets the whole seat.
    memcpy(&session, seat + 4, 4);
    memcpy(&slot, seat + 8, 4);
    fprintf(stderr, "netplay handoff: %s -> session %u, slot %d\n", record_path, session, slot);
    handoff_status(record_path, true, nullptr);
    return kLaunchPlay;
}

// The console's key and pad bindings through the binding store's back-end
// table (labels of players 1 to 8 included); a NES game that supplies its
// zapper settings keeps them from the block.
void load_bindings(LauncherModel *model, const TarvexLauncherCSettings *settings) {
    const char *id = launcher_binds_platform(model);
    if (id && strcmp(id, "nes") == 0 && model->zapper_from_game) {
        model->zapper_mouse = settings->zapper_mouse_setting >= 0;
        model->zapper_crosshair = settings->zapper_crosshair_setting >= 0;
    }
    launcher_binds_window_start(model);
    launcher_binds_refresh_camera(model);
}

// True when the config gives something to check a game file against: a CRC, a SHA list or at least
// one supported dump. write_sidecars then asks for a verified file.
bool has_expected_identity(const TarvexLauncherCConfig *c) {
    if (c->has_expected_crc32 || c->expected_sha256_count || c->expected_sha1_count) return true;
    for (int i = 0; i < c->rom_dump_count; ++i)
        if (c->rom_dumps && c->rom_dumps[i].supported) return true;
    return false;
}

// "rom.cfg" beside the program and in the current directory, for games
// that do not keep their own remembered path.
void write_sidecars(const LauncherModel *model, const TarvexLauncherCConfig *config) {
    if (config->bios_flow_enabled || config->keeps_setup_paths || model->disc_count > 1) return;
    if (model->profile && model->profile->disc_based == 1) return;
    if (!model->has_rom || !model->rom_path[0]) return;
    FILE *probe = user_file_open(model->rom_path, UINT64_MAX, nullptr);  // only whether it opens
    if (!probe) return;
    fclose(probe);
    // With an expected identity, a file that merely opens is not remembered; it must have been
    // verified in this run's model.
    if (has_expected_identity(config) && model->rom_verdict != kVerdictVerified) return;
    char real[PATH_MAX];
    // The stored path is absolute, because the sidecar may be read from another working directory.
    // One longer than 1023 characters is dropped, not cut, since a cut path would name a different
    // file.
    if (!realpath(model->rom_path, real) || strlen(real) > 1023) return;
    const char *name = model->rom_cfg_name && *model->rom_cfg_name ? model->rom_cfg_name : "rom.cfg";
    char exe_dir[1024];
    lm_running_exe_dir(exe_dir, sizeof exe_dir);
    char beside[2048];
    snprintf(beside, sizeof beside, "%s/%s", exe_dir, name);
    const bool has_separator = strchr(name, '/') != nullptr;
    // With "rom.cfg" and a program in /opt/game, the targets are rom.cfg in the current directory
    // and /opt/game/rom.cfg. A name holding a slash is already a path, so the program's directory
    // is not put before it.
    for (const char *target : {name, has_separator ? name : (const char *)beside}) {
        if (FILE *f = user_file_create_noted("[launcher]", target, false, nullptr)) {
            fprintf(f, "%s\n", real);
            fclose(f);
        }
    }
}

}  // namespace

bool launcher_boot_timing_on(void) {
    if (s_timing.state == 0) {
        bool ok = true;
        const char *v = getenv("PSX_LAUNCHER_BOOT_TIMING");
        // The second variable counts only when the first is unset or empty; a first one of "0"
        // settles it as off. Just the first character is tested, so unlike in env_on, "false"
        // turns timing on.
        if (!v || !*v) v = getenv("LVK_BOOT_TIMING");
        s_timing.state = (v && *v && v[0] != '0') ? 1 : 2;
        if (s_timing.state == 1) {
            s_timing.start_ms = s_timing.last_ms = now_ms(&ok);
            // Without a working clock there is no start time to measure from, so timing goes off
            // for the rest of the process.
            if (!ok) s_timing.state = 2;
        }
    }
    return s_timing.state == 1;
}

// Prints the time since the previous mark and since the start. With a start at 1000 ms, marks at
// 1012.5 and 1020 print +12.5 total 12.5, then +7.5 total 20.0.
void launcher_boot_timing_mark(const char *label) {
    if (!launcher_boot_timing_on()) return;
    bool ok = true;
    const double t = now_ms(&ok);
    fprintf(stderr, "[boot-timing] +%7.1f ms  total %7.1f ms  %s\n", t - s_timing.last_ms, t - s_timing.start_ms,
            label && *label ? label : "?");
    fflush(stderr);
    s_timing.last_ms = t;
}

void handoff_status(const char *record_path, bool ok, const char *why) {
    if (!record_path || !*record_path) return;
    char path[1100];
    // The run passes a record path of at most 1023 characters, so with ".status" and the
    // terminator it needs 1031 bytes at most.
    snprintf(path, sizeof path, "%s.status", record_path);
    FILE *f = user_file_create_noted("[launcher]", path, false, nullptr);
    if (!f) return;
    if (ok) {
        fputs("{\"ok\":true}\n", f);
    } else {
        fputs("{\"ok\":false,\"why\":\"", f);
        for (const char *p = why ? why : ""; *p; ++p) {
            const unsigned char c = (unsigned char)*p;
            // JSON strings may not hold raw control characters, so a newline in the reason becomes
            // a space. Quotes and backslashes are escaped, and bytes above 127 pass unchanged.
            if (c >= 1 && c <= 31)
                fputc(' ', f);
            else if (c == '"' || c == '\\')
                fprintf(f, "\\%c", c);
            else
                fputc(c, f);
        }
        fputs("\"}\n", f);
    }
    fclose(f);
}

// settings must not be null; config and assets_dir may be. The order matters: settings are read
// before the model is built from them, and copied back after the loop has ended.
int tarvex_launcher_run_window(const char *window_title, TarvexLauncherCSettings *settings,
                               const TarvexLauncherCConfig *config, const char *assets_dir,
                               const char *incoming_path) {
    g_last_relaunch_exe[0] = '\0';
    // An all-zero config has null paths and callbacks and zero counts, so the code below needs no
    // separate null checks on config itself.
    static const TarvexLauncherCConfig kNoConfig = {};
    if (!config) config = &kNoConfig;
    if (env_on("TARVEX_UI_PICKER_SELFTEST")) return picker_selftest();
    if (const char *v = getenv("TARVEX_NETPLAY_LAUNCH"); v && *v) {
        char record[1024];
        // Copied first because the pointer from getenv need not survive unsetenv. Removing the
        // variable keeps a later run in this process, or a child process, from taking the same
        // record again.
        snprintf(record, sizeof record, "%s", v);
        unsetenv("TARVEX_NETPLAY_LAUNCH");
        return netplay_handoff(record, settings, config, incoming_path);
    }
    launcher_boot_timing_mark("tui:run_window:enter");
    int width = kLauncherWindowDefaultW, height = kLauncherWindowDefaultH;
    launcher_window_size_load(config->config_path, &width, &height);

    LauncherPlatform platform;
    memset(&platform, 0, sizeof platform);
    if (!launcher_platform_open(&platform, window_title, width, height)) return kLaunchNotRun;
    launcher_platform_set_icon(&platform, config->window_icon);

    const bool config_ini = launcher_settings_supported(config) != 0;
    if (config_ini) launcher_settings_read_config_ini(config, settings);
    auto model_store = std::make_unique<LauncherModel>();
    LauncherModel *model = model_store.get();
    launcher_model_init(model, settings, config, incoming_path);
    model->has_config_ini = config_ini;
    g_launcher_config_path = config->config_path;
    g_launcher_keybinds_path = config->settings_path;

    model->start_entry = -1;
    load_bindings(model, settings);
    launcher_hotkeys_load(model, settings, config->config_path);
    // Taken after the bindings and hotkeys are loaded and before the frame loop, so it holds the
    // starting state that the config.ini write receives beside the final settings.
    auto snapshot = std::make_unique<TarvexLauncherCSettings>(model->settings);
    launcher_boot_timing_mark("tui:model+binds_ready");

    launcher_theme_overrides_load(assets_dir ? assets_dir : "");
    const LauncherTheme theme = launcher_theme_for_game(model->profile ? model->profile->id : nullptr);

    snprintf(s_assets_directory, sizeof s_assets_directory, "%s", assets_dir ? assets_dir : "");
    const LaunchOutcome outcome = launch_outcome_of((int32_t)launcher_backend_run(&platform, model, &theme));
    s_assets_directory[0] = '\0';

    if (config->config_path && *config->config_path) {
        // The size has to be read while the window still exists, so this comes before the platform
        // is closed. It is saved even for a run that was stopped.
        int w = 0, h = 0;
        SDL_GetWindowSize(platform.window, &w, &h);
        launcher_window_size_save(config->config_path, w, h);
    }
    launcher_platform_close(&platform);
    launcher_boot_timing_mark("tui:platform_closed");

    // A stopped run leaves here, before the copy-back, the sidecars and the config.ini write, so
    // the model's changes are discarded.
    if (model->closing) return kLaunchStopped;
    *settings = model->settings;
    write_sidecars(model, config);
    if (config_ini) launcher_settings_write_config_ini(config, settings, snapshot.get());

    if (outcome != kLaunchClosed) {
        // A patched file wins over the chosen one, and the path handed in by the caller is the
        // last resort.
        const char *path = model->patched_rom_path[0] ? model->patched_rom_path
                           : model->rom_path[0]       ? model->rom_path
                                                      : (incoming_path ? incoming_path : "");
        snprintf(picked, sizeof picked, "%s", path);
        if (outcome == kLaunchRestart && model->relaunch_exe[0])
            snprintf(g_last_relaunch_exe, sizeof g_last_relaunch_exe, "%s", model->relaunch_exe);
        return outcome;
    }
    // A closed run has no match to join, so a seat from the model must not reach the caller. The
    // other settings have already been copied back and are kept.
    memset(settings->netplay_seat, 0, sizeof settings->netplay_seat);
    return kLaunchClosed;
}
