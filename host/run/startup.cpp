// Start-up: everything from process start to the first frame, in the order
// the subsystems depend on each other.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "le_bytes.h"
#include "atomic_file.h"
#include "audio_mixer.h"
#include "audio_output.h"
#include "command_server.h"
#include "evidence.h"
#include "feedback_replay.h"
#include "replay_text.h"
#include "fm_shadow.h"
#include "hd_capture.h"
#include "host_runtime.h"
#include "digest.h"
#include "load_hold.h"
#include "identity_hash.h"
#include "input_script.h"
#include "launcher_ui.h"
#include "machine.h"
#include "machine_services.h"
#include "pad_input.h"
#include "pad_input_links.h"
#include "png_writer.h"
#include "screenshot.h"
#include "genesis_sim.h"
#include "rb_probe.h"
#include "rom_check.h"
#include "row_sink.h"
#include "runner_paths.h"
#include "host_stream.h"
#include "sega_psg.h"
#include "settings.h"
#include "snapshot.h"
#include "sram_persist.h"
#include "tmod_sha256.h"
#include "vdp_render.h"
#include "user_file.h"
#include "video_mods.h"
#include "widescreen.h"
#include "ym2612_front.h"
#include "rewind_history.h"
#include "slot_files.h"

HostRun g_host;

// The host's folders and the runner's: one path buffer holds either with any
// one file name.
static_assert(kDataDirSize <= kRunnerDirSize && kExeDirSize <= kRunnerDirSize && kRunnerPathBuffer == kRunnerPathSize,
              "the files' folder and any one file name fit the runner's path buffer");

namespace {

constexpr const char *kGameId = "QZ5";
constexpr uint32_t kRomImageSize = 0x100000;

char s_game_image_hash[65];


// Crash-report names from "annotations_from_disasm.csv" beside the ROM.
void load_crash_symbols(const char *rom_path) {
    char path[1200];
    const char *cut = nullptr;
    for (const char *p = rom_path; *p; ++p)
        if (*p == '/' || *p == '\\') cut = p;
    const int dir_len = cut ? (int)(cut - rom_path + 1) : 0;
    snprintf(path, sizeof path, "%.*s%s", dir_len, rom_path, "annotations_from_disasm.csv");
    FILE *f = user_file_open_noted("[crash_report]", path, 64u << 20, nullptr);
    if (!f) return;
    for (int i = 0; i < s_symbol_count; ++i) free((void *)s_symbols[i].name);
    free(s_symbols);
    s_symbols = nullptr;
    s_symbol_count = 0;
    int capacity = 0;
    char line[512];
    while (fgets(line, sizeof line, f)) {
        // A line longer than this names no symbol; its rest is no line of its own.
        if (strlen(line) == sizeof line - 1 && line[sizeof line - 2] != '\n') {
            int c;
            while ((c = fgetc(f)) != EOF && c != '\n') {
            }
            continue;
        }
        char *p = line;
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p || *p == '\n' || *p == '\r' || *p == '#') continue;
        if (strncmp(p, "addr,", 5) == 0 || strncmp(p, "address,", 8) == 0) continue;
        char *comma = strchr(p, ',');
        if (!comma) continue;
        *comma = '\0';
        const uint32_t address = (uint32_t)strtoul(p, nullptr, 16);
        if (address == 0 && p[0] != '0') continue;
        char *name = comma + 1;
        char *end = strchr(name, ',');
        if (end) *end = '\0';
        size_t n = strlen(name);
        while (n > 0 && (name[n - 1] == ' ' || name[n - 1] == '\t' || name[n - 1] == '\r' || name[n - 1] == '\n'))
            name[--n] = '\0';
        if (n == 0) continue;
        if (s_symbol_count == capacity) {
            const int grown = capacity ? capacity * 2 : 1024;
            auto *table = static_cast<CrashSymbol *>(realloc(s_symbols, sizeof(CrashSymbol) * grown));
            if (!table) break;
            s_symbols = table;
            capacity = grown;
        }
        char *copy = strdup(name);
        if (!copy) break;
        s_symbols[s_symbol_count++] = CrashSymbol{address, copy};
    }
    fclose(f);
    if (s_symbol_count > 0) {
        qsort(s_symbols, s_symbol_count, sizeof(CrashSymbol), symbol_cmp);
        fprintf(stderr, "[crash_report] loaded %d symbols from %s\n", s_symbol_count, path);
    }
}

// Save RAM the cartridge header declares: "RA", an even start below the end,
// at most 16 KiB.
void set_sram_window_from_header(const uint8_t *rom) {
    if (rom[0x1B0] != 'R' || rom[0x1B1] != 'A') return;
    const uint32_t start = be_get32(rom + 0x1B4), end = be_get32(rom + 0x1B8);
    if ((start & 1) || start >= end || end - start >= sizeof g_machine.bus.sram) return;
    machine_set_sram_window(start, end);
}

int frame_source(RunnerFrameView *out) {
    out->pixels = s_framebuf;
    out->width = s_screen_width;
    out->height = s_screen_height;
    out->stride = s_frame_stride;
    return s_framebuf != nullptr && s_screen_width > 0 && s_screen_height > 0;
}

int sram_replay_line(const char *text) { return genesis_replay_line(text); }
void sram_diagnostics_off(void) { g_app_config.diagnostics_enabled = 0; }
const RunnerSramHooks kSramHooks = {sram_replay_line, sram_diagnostics_off};

const HostStreamWorkerOps kStreamWorkerOps = {genesis_worker_create, genesis_worker_submit, genesis_worker_join,
                                               genesis_worker_destroy};

int create_window(void) {
    const RunOptions &o = g_host.opt;
    int w = 0, h = 0;
    // A scale too large for the screen opens at the largest that fits.
    int scale = host_window_fit_scale(nullptr, g_app_config.window_scale);
    host_window_size(scale, &w, &h);
    const bool sized_by_scale = !(g_host.measure && o.measure_w > 0) && !g_host.capture;
    if (g_host.measure && o.measure_w > 0) {
        w = o.measure_w;
        h = o.measure_h;
    }
    if (g_host.capture) {
        w = o.capture_w;
        h = o.capture_h;
    }
    const bool headless = g_host.capture || g_host.benchmark;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= (headless || g_host.env.window_hidden) ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    char title[kWindowTitleSize];
    game_window_title(title);
    g_host.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!g_host.window) {
        fprintf(stderr, "SDL_CreateWindow: %s\n", SDL_GetError());
        return 1;
    }
    // Centred on the usable area, not the whole screen, with the window
    // manager's frame (known now the window is shown) counted in.
    if (sized_by_scale && !headless) {
        scale = host_window_show_scale(g_host.window, g_app_config.window_scale);
        SDL_GetWindowSize(g_host.window, &w, &h);
    }
    app_config_say_in_effect(&g_app_config.window_scale, scale);
    g_host.window_w = w;
    g_host.window_h = h;
    host_remember_windowed_size(w, h);
    s_game_window = g_host.window;
    if (s_debug_enabled) fprintf(stderr, "[VIDEO] window %dx%d (%s)\n", w, h, g_host.ws.on ? "16:9 widescreen" : "4:3");
    return 0;
}

int create_renderer(void) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, g_app_config.linear_filter ? "1" : "0");
    host_env_internal_scale(&g_app_config, &g_host.env, &s_hd_scale, &s_hd_requested);
    const bool no_vsync = g_host.capture || g_host.benchmark || host_unpaced(g_host);
    const Uint32 flags = SDL_RENDERER_ACCELERATED | (no_vsync ? 0 : SDL_RENDERER_PRESENTVSYNC);
    SDL_Renderer *r = nullptr;
    if (s_hd_requested && !g_host.env.render_driver_set) {
        char previous[64] = {0};
        const char *old = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
        if (old) snprintf(previous, sizeof previous, "%s", old);
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
        r = SDL_CreateRenderer(g_host.window, -1, flags);
        if (old)
            SDL_SetHint(SDL_HINT_RENDER_DRIVER, previous);
        else
            SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
    }
    if (!r) r = SDL_CreateRenderer(g_host.window, -1, flags);
    if (!r) r = SDL_CreateRenderer(g_host.window, -1, SDL_RENDERER_ACCELERATED);
    // Without a GPU (headless machines, SDL's dummy video driver) the
    // software renderer still presents every frame.
    if (!r) r = SDL_CreateRenderer(g_host.window, -1, SDL_RENDERER_SOFTWARE);
    if (!r) {
        fprintf(stderr, "SDL_CreateRenderer: %s\n", SDL_GetError());
        return 1;
    }
    g_host.renderer = r;
    if (no_vsync) SDL_RenderSetVSync(r, 0);
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(r, &info);
    g_host.want_vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) ? 1 : 0;
    g_host.applied_vsync = g_host.want_vsync;
    g_host.display_vsync = g_host.want_vsync;
    // Benchmark and measurement results name their renderer; a run's only in
    // debug mode.
    if (g_host.benchmark || g_host.measure || s_debug_enabled)
        fprintf(stderr, "%s name=%s vsync=%d\n",
                g_host.benchmark ? "ZERUVUZODUVIR_BENCHMARK_RENDERER" : "[VIDEO] renderer",
                info.name ? info.name : "(unknown)", g_host.want_vsync);
    s_video_renderer = r;
    update_render_logical_size(r);
    s_frame_texture_filtered = g_app_config.linear_filter ? 1 : 0;
    // A benchmark never presents: a texture would only be a megabyte to clear.
    if (g_host.benchmark) return 0;
    g_host.texture = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, s_frame_stride,
                                       kFrameBufHeight);
    if (!g_host.texture) {
        fprintf(stderr, "SDL_CreateTexture: %s\n", SDL_GetError());
        return 1;
    }
    s_video_texture = g_host.texture;
    return 0;
}

void open_logs(void) {
    const RunOptions &o = g_host.opt;
    if (o.frame_log_path) g_host.frame_log = user_file_create_noted("--framelog", o.frame_log_path, false, nullptr);
    if (o.yield_log) {
        const char *path = g_host.env.yield_log_path;
        char name[kHostPathSize];
        if (path && path[0] && strcmp(path, "1") != 0)
            snprintf(name, sizeof name, "%s", path);
        else
            snprintf(name, sizeof name, "%s", exe_relative("yield_log_native.log"));
        g_host.yield_log = user_file_create_noted("[yield-log]", name, false, nullptr);
        if (g_host.yield_log) {
            fputs("# frame cycle_acc v_vblank_count vbla_routine\n", g_host.yield_log);
            fprintf(stderr, "[yield-log] writing %s\n", name);
        }
    }
}

// The machine as it powered on, kept for the replay's rematch.
std::vector<uint8_t> s_cold_blob;

void capture_cold_machine(void) {
    s_cold_blob.resize(genesis_rb_bound());
    const size_t size = genesis_rb_save(s_cold_blob.data(), s_cold_blob.size());
    if (size == 0) {
        fputs("[session] could not capture the cold machine; rematch will be refused\n", stderr);
        s_cold_blob.clear();
    }
    s_cold_blob.resize(size);
}

// Saves cut short by a kill leave their temporaries in the data directory
// (else the executable directory); those older than this process go.
void remove_stale_temporaries(timespec started) {
    const char *dir = exe_relative("");
    const int removed = tarvex_atomic_file_sweep(dir, started);
    if (removed > 0) fprintf(stderr, "Removed %d temporary file(s) of interrupted saves from %s\n", removed, dir);
}

// A benchmark run records no feedback replay: it tracks no save RAM, so its
// replay could not be played back, and its rotation would push out the
// replays of real sessions a player may still want to attach.
int replay_diagnostics_enabled(void) { return g_app_config.diagnostics_enabled && !g_host.benchmark; }

// A recording that stops says so in the save box, where the player looks.
void replay_stopped(const char *, const char *words) {
    slot_notice_say(g_hold_ops.ticks_ms(), kRecordingStoppedNotice, 0, words);
}

}  // namespace

size_t host_game_stack_high_water(void) { return fiber_stack_high_water(s_game_fiber); }

void host_attach_replay_settings(void) {
    static const ReplaySettingsSource kSource = {replay_diagnostics_enabled, app_config_replay_text};
    genesis_replay_set_settings_source(&kSource);
    genesis_replay_set_stop_hook(replay_stopped);
}

namespace {

constexpr int kGoOn = -1;  // a start-up step's "no exit code, carry on"

// The verified ROM image between the steps that read it: it is read
// straight into the machine's ROM area, which nothing else writes.
struct StartImage {
    const RomIdentity *identity;
    const uint8_t *image;
    uint32_t rom_crc;
};

// Environment, executable and data directories, debug.ini and the default
// key map.
int read_environment(HostRun &h, int argc, char **argv, timespec started) {
    h.argc = argc;
    h.argv = argv;
    host_env_read(&h.env);
    h.owner_review = h.env.owner_review;
    review_init(h.owner_review);
    load_hold_attach();

    host_find_exe_dir(h.env.appimage, argc > 0 ? argv[0] : nullptr, s_exe_dir);
    SDL_SetHintWithPriority("SDL_JOYSTICK_HIDAPI_PS5_RUMBLE", "0", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority("SDL_JOYSTICK_HIDAPI_PS4_RUMBLE", "0", SDL_HINT_OVERRIDE);
    snprintf(app_icon_path, sizeof app_icon_path, "%sassets/img/dezudedodur.png", s_exe_dir);

    if (!host_env_data_dir(s_data_dir)) return 1;
    if (s_data_dir[0] && !host_make_data_dir(s_data_dir)) return 1;
    remove_stale_temporaries(started);
    // Debug mode before the first line a developer would want: the window's,
    // renderer's, fiber's, evidence store's and rewind's notes need it.
    s_debug_enabled = h.owner_review ? 1 : 0;
    if (debug_ini_read(exe_relative("debug.ini"), &h.ini)) s_debug_enabled = 1;
    g_machine_dev_notes = s_debug_enabled;

    input_map_set_defaults();
    s_gameplay_blocked = 0;
    return kGoOn;
}

int parse_command_line(HostRun &h, int argc, char **argv) {
    run_options_defaults(&h.opt);
    h.opt.yield_log = h.env.yield_log;
    cmdline_parse_or_exit(argc, argv, &h.opt);
    RunOptions &o = h.opt;
    h.benchmark = o.benchmark_count > 0;
    h.measure = o.measure_runtime_frames > 0;
    h.uncapped = h.measure && o.runtime_uncapped;
    h.replay_check = o.replay_path != nullptr;
    h.capture = o.capture_mode;

    // The check reads the data directory's settings and slots: a folder of
    // its own keeps the user's out of it.
    if (o.replay_path && !s_data_dir[0]) {
        fputs("[feedback-replay] --replay-diagnostic needs GENESIS_USER_DIR set to a directory of its own, such as "
              "the one the replay's four files were copied into\n",
              stderr);
        return kReplayCheckFailed;
    }
    return kGoOn;
}

// Without DISPLAY or WAYLAND_DISPLAY, SDL falls back to a driver that shows
// nothing, and a run left to itself would play on unseen, for ever. A video
// driver chosen in SDL_VIDEODRIVER, and the runs that show nothing anyway
// (a capture, measurement, benchmark or replay check), go on.
bool set_in_environment(const char *name) {
    const char *value = getenv(name);
    return value && *value;
}

int check_desktop(const HostRun &h) {
    if (set_in_environment("DISPLAY") || set_in_environment("WAYLAND_DISPLAY")) return kGoOn;
    if (set_in_environment("SDL_VIDEODRIVER")) return kGoOn;
    if (h.capture || h.benchmark || h.measure || h.replay_check) return kGoOn;
    fputs("No desktop to open the window on: neither DISPLAY nor WAYLAND_DISPLAY is set. Without one, these run "
          "headless: --max-frames N with SDL_VIDEODRIVER=dummy, --capture-out DIR, --measure-runtime N, "
          "--benchmark N and --replay-diagnostic FILE\n",
          stderr);
    return 1;
}

void load_settings(HostRun &h) {
    snprintf(h.settings_path, sizeof h.settings_path, "%s", exe_relative("settings.ini"));
    char cfg_name[64];
    snprintf(cfg_name, sizeof cfg_name, "rom-%s.cfg", kGameId);
    snprintf(h.rom_cfg_path, sizeof h.rom_cfg_path, "%s", exe_relative(cfg_name));
    app_config_set_defaults();
    app_config_load(h.settings_path);
    // The environment's switch holds for this run only; the setting stays the user's.
    run_as_original = g_app_config.run_as_original != 0 || h.env.run_as_original;
}

// The ROM path from the command line, the launcher, the cache or a picker.
int choose_rom(HostRun &h, StartImage *rom) {
    RunOptions &o = h.opt;
    const RomIdentity &identity = genesis_expected_rom_identity();
    rom->identity = &identity;
    const int resolved = host_resolve_rom_path(&o, &g_app_config, h.env.no_launcher, identity.title,
                                               h.settings_path, h.rom_cfg_path, nullptr);
    if (resolved >= 0) return resolved;
    snprintf(h.rom_path, sizeof h.rom_path, "%s", o.rom_path);
    return kGoOn;
}

int read_rom(HostRun &h, StartImage *rom) {
    const RunOptions &o = h.opt;
    const RomIdentity &identity = *rom->identity;
    if (int rc = rom_load_verified_into(h.rom_path, identity, g_rom); rc != 0) return rc;
    rom->image = g_rom;
    // The check above has just matched the image's CRC-32 with this one.
    rom->rom_crc = identity.crc32;
    // The image the game now runs is the one its launcher offers next time.
    char verified[PATH_MAX];
    if (realpath(h.rom_path, verified) && strlen(verified) < kRomCfgPathSize)
        rom_cfg_remember(h.rom_cfg_path, verified);
    // The replay's files and header before anything reads them (the mods
    // here, the save RAM and the playback later), so that the one line of a
    // refusal names its cause.
    if (o.replay_path) {
        if (const int code = genesis_replay_check_files(o.replay_path, rom->rom_crc, kRomImageSize)) return code;
        if (!genesis_replay_mods(app_config_video_mods(nullptr, h.settings_path), o.replay_path))
            return kReplayCheckFailed;
    }

    // A script the user named and we cannot follow would make the run prove nothing.
    if (o.input_script_path && !input_script_load(o.input_script_path)) return 2;
    s_script_start_frame = o.script_start_frame > 0 ? (uint32_t)o.script_start_frame : 0;
    s_script_right_frame = o.script_right_frame > 0 ? (uint32_t)o.script_right_frame : 0;

    load_crash_symbols(h.rom_path);
    return kGoOn;
}

int open_sdl(void) {
    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
        fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }

    s_player_limit = 2;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_IsGameController(i)) open_pad_index(i);
    menu_pause_request = -1;
    return kGoOn;
}

// Widescreen settings, the window with its icon, the renderer and the
// in-game menu.
int open_window(HostRun &h) {
    host_env_settle_widescreen(&g_app_config, &h.env, &h.ws);
    s_ws_user_on = h.ws.on;
    s_ws_user_cells = h.ws.cells;
    s_ws_bar_black = h.ws.bar_black;
    s_ws_bgdiag_on = h.ws.bgdiag;
    s_presentation_mode = !h.ws.on ? 0 : g_app_config.widescreen_adaptive ? 2 : 1;
    if (create_window() != 0) return 1;
    {
        // The game's window takes the launcher's icon.
        LauncherPlatform holder{};
        holder.window = h.window;
        launcher_platform_set_icon(&holder, app_icon_path);
    }
    if (create_renderer() != 0) return 1;
    // Fullscreen from the settings the way the hot key makes it, so that it
    // covers the screen with or without a window manager; after the renderer,
    // which may make the window anew for OpenGL.
    if (!h.capture && !h.benchmark && (g_app_config.fullscreen == 1 || g_app_config.fullscreen == 2))
        host_set_fullscreen(h.window, g_app_config.fullscreen == 2 ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP);
    runtime_menu_create();
    return kGoOn;
}

int open_audio(HostRun &h) {
    const RunOptions &o = h.opt;
    if (!h.capture && !h.benchmark) {
        audio_set_buffer_trace(h.env.audio_buffer_trace);
        h.audio_ok = audio_open(g_app_config.frequency, g_app_config.volume);
        if (h.measure && !h.audio_ok) {
            fputs("--measure-runtime requires a working audio device/mixer\n", stderr);
            SDL_Quit();
            return 2;
        }
    }
    int volume = g_app_config.volume < 0 ? 0 : g_app_config.volume > 100 ? 100 : g_app_config.volume;
    audio_set_master_volume(volume);
    if (o.psg_vol_div) audio_set_psg_vol_div(o.psg_vol_div);
    return kGoOn;
}

// Power-on, the evidence store, the ROM image on the bus, the entry points
// and the game coroutine.
int power_on_machine(const HostRun &h, const StartImage &rom) {
    const RunOptions &o = h.opt;
    const RomIdentity &identity = *rom.identity;
    const uint8_t *const image = rom.image;
    genesis_power_on();

    runtime_evidence_configure(exe_relative(""), kGameId, identity.title,
                               genesis_fnv1a32(image, kRomImageSize), o.fresh_evidence || h.env.evidence_fresh);
    runtime_evidence_set_worker_ops(&kStreamWorkerOps);
    runtime_evidence_init();

    remove(exe_relative("interp_fallbacks.log"));

    // Generated routines register the game's entries with their table; a
    // build without them runs the whole program in the interpreter from the
    // ROM's own vectors.
    if (s_dispatch_rows == 0) setenv("GENESIS_FORCE_INTERP", "1", 0);
    if (g_reset_entry == 0)
        tarvex_set_entry_points(be_get32(image + 4), be_get32(image + 0x78), be_get32(image + 0x70));

    // A game fiber that cannot be mapped has already said why.
    if (!machine_start_coroutines()) return 2;
    if (s_debug_enabled)
        fprintf(stderr, "[fiber] game stack %zu bytes (engine-owned, committed, guard page)\n", kFiberStackBytes);

    // HD frame slots for the GPU renderer; switching the capture resets it.
    gvdp_hd_set_enabled(s_hd_requested && gvdp_hd_allocate_slots());
    return kGoOn;
}

// The sound chips and the mixer's filter, then the colour model.
void create_sound_chips_and_colours(HostRun &h) {
    ym2612_init();
    sega_psg_reset(get_psg());
    if (h.env.audio_shadow) fm_shadow_arm(h.env.fm_ladder_free);
    audio_mixer_init_filter(kFmRate / 200, kPsgRate / 200);
    audio_mixer_set_filter_bypass(g_app_config.bypass_filter != 0);
    // The worker registers its own clean-up at exit.
    if (fm_shadow_armed() && !h.benchmark && !h.env.engine_workers_off) genesis_install_shadow_worker();

    h.screen_kind = host_env_screen_model(&h.env);
    color_lut_build(h.screen_kind);
    s_color_lut_on = h.screen_kind != 0;
}

// Host file streams, then save RAM from the header's window and its file.
void open_save_ram(const HostRun &h, const StartImage &rom) {
    const RunOptions &o = h.opt;
    genesis_host_stream_set_worker_ops(&kStreamWorkerOps);
    runner_paths_set(s_data_dir, s_exe_dir);
    // Builds for other images share the data directory: states name theirs.
    runner_set_game_image(rom.identity->sha1);
    runner_set_frame_source(frame_source);
    set_sram_window_from_header(rom.image);
    runner_sram_set_hooks(&kSramHooks);
    runner_sram_set_replay_playback(o.replay_path, genesis_build_exe_fingerprint());
    runner_sram_init_and_load(h.rom_path);
}

// The game's identity for guarded mods.
int hash_game_image(const StartImage &rom) {
    uint8_t digest[32];
    if (!tmod_sha256_bytes(rom.image, kRomImageSize, digest)) {
        fputs("Cannot bind guarded mods to the verified original ROM\n", stderr);
        return 1;
    }
    for (int i = 0; i < 32; ++i) snprintf(s_game_image_hash + 2 * i, 3, "%02x", digest[i]);
    return kGoOn;
}

// The command server's file actions. A refused state save or load answers
// with the reason the screens give, in lower case.
const char *review_words(const char *words) {
    static char s_text[64];
    size_t n = 0;
    for (; words[n] && n + 1 < sizeof s_text; ++n) s_text[n] = (char)tolower((unsigned char)words[n]);
    s_text[n] = '\0';
    return s_text;
}

int review_save_state(int dir, const char *name, const char *shown, const char **why) {
    SaveRefusal refused = SaveRefusal::none;
    if (runner_save_state_file_at(dir, name, shown, &refused)) return 1;
    // A path, not a slot.
    *why = refused == SaveRefusal::is_link      ? "the path is a link"
           : refused == SaveRefusal::not_a_file ? "the path is not a regular file"
                                                : review_words(save_refusal_words(refused));
    return 0;
}

int review_load_state(int dir, const char *name, const char *shown, const char **why) {
    LoadRefusal refused = LoadRefusal::none;
    if (runner_load_state_file_at(dir, name, shown, &refused)) return 1;
    // A path, not a slot: "the slot is empty" would name the wrong thing.
    *why = refused == LoadRefusal::missing ? "there is no such file" : review_words(load_refusal_words(refused, false));
    return 0;
}

// Said as a state save's reasons are, in the same lower-case words.
int review_screenshot(int dir, const char *name, const char *shown, const char **why) {
    int error = 0;
    if (runner_write_screenshot_file_at(dir, name, shown, &error)) return 1;
    *why = error == kUserFileIsLink                                ? "the path is a link"
           : error == kUserFileNotRegular || error == EISDIR ? "the path is not a regular file"
           : error == ENODATA                                      ? "no picture yet"
                                                                   : review_words(user_file_reason(error));
    return 0;
}

// debug.ini's values (the file is read with the environment) under the
// command line: interlace, frame rate, port and pacing; then the command
// server. Owner review without its port ends the run: the game would stay
// held before frame 0 with no one able to release it.
int settle_debug_ini(HostRun &h) {
    const RunOptions &o = h.opt;
    debug_settle_interlace(o.interlace_text, &h.ini, &s_interlace_raw);
    h.target_fps = debug_settle_target_fps(o.target_fps, &h.ini);
    h.command_port = debug_settle_port(o.port, &h.ini);
    debug_settle_pacing(o.pacing_text, &h.ini, &g_pacing_mode);
    if (s_debug_enabled && review.active) {
        static const ReviewFileOps kReviewFiles = {review_save_state, review_load_state, review_screenshot,
                                                   runner_file_dir};
        review_set_file_ops(&kReviewFiles);
        review_set_stack_probe(host_game_stack_high_water);
        if (!review_open(h.command_port)) {
            fputs("[owner_review] no port to review on; ending the run\n", stderr);
            return 2;
        }
    }
    // The co-simulation's vertical-blank wait keeps its cycle count only in
    // accurate pacing.
    g_slice.host_pacing = g_pacing_mode;
    return kGoOn;
}

// A relative --load-state name is taken from the current folder, as every
// file option's is; when that file is missing but the data directory holds
// one of that name (where earlier builds looked), say where it is.
void note_slot_of_that_name(const char *path, LoadRefusal refused) {
    char buffer[kRunnerPathSize];
    const char *in_data = path_is_absolute(path) ? nullptr : runner_resolve_path(path, buffer);
    struct stat st;
    if (refused == LoadRefusal::missing && in_data && stat(in_data, &st) == 0)
        fprintf(stderr, "--load-state %s: a relative name is taken from the current folder; the data directory's is "
                "%s\n", path, in_data);
}

// The initial state, WAV capture, the frame and yield logs, rewind settings.
int load_state_and_open_logs(HostRun &h) {
    const RunOptions &o = h.opt;
    if (o.mem_write_log_spec)
        fprintf(stderr, "--mem-write-log %s: this build keeps no log of memory writes\n", o.mem_write_log_spec);

    LoadRefusal refused = LoadRefusal::none;
    if (o.load_state_path && !runner_load_named_state(o.load_state_path, false, &refused)) {
        note_slot_of_that_name(o.load_state_path, refused);
        fprintf(stderr, "--load-state %s: the state was not loaded, so the run ends\n", o.load_state_path);
        return 2;
    }
    if (const int why = o.wav_path ? audio_wav_start(o.wav_path) : 0)
        fprintf(stderr, "--wav %s: the file cannot be written (%s); the run goes on without it\n", o.wav_path,
                user_file_reason(why));

    open_logs();
    g_tk_diag.yield_log = h.yield_log;
    host_env_settle_rewind(&g_app_config, &h.env, &h.rewind);
    return kGoOn;
}

// The replay recorder, the cold machine for its rematch, the re-simulation
// hooks and the rewind ring.
int start_replay_recorder(const HostRun &h, const StartImage &rom) {
    const RunOptions &o = h.opt;
    const uint32_t rom_crc = rom.rom_crc;
    if (!o.replay_path && !genesis_replay_mods(app_config_video_mods(nullptr, h.settings_path), nullptr)) {
        fputs("[feedback-replay] cannot capture effective mod settings; capture disabled\n", stderr);
        g_app_config.diagnostics_enabled = 0;
    }
    const char *replay_dir = s_data_dir[0] ? s_data_dir : s_exe_dir;
    host_attach_replay_settings();
    if (!genesis_replay_init(replay_dir, o.replay_path, rom_crc, kRomImageSize, g_sram.boot_image,
                             g_sram.active ? (uint32_t)g_machine.bus.sram_size : 0, g_sram.loaded_at_boot,
                             replay_view)) {
        genesis_replay_shutdown();
        return genesis_replay_check_code();
    }
    runner_sram_release_boot_image();
    // The state loaded before the recorder started is the replay's first
    // event, so playback loads it too.
    if (o.load_state_path) genesis_replay_file_loaded(o.load_state_path);
    capture_cold_machine();
    // Re-simulated probe frames draw rows but skip the host's presentation hooks.
    GenesisSimHooks resim{};
    resim.row_sink = genesis_indexed_sink_adapter;
    resim.row_sink_ctx = &s_direct_pixels;
    resim.custom_rows = &s_custom_producer;
    rb_probe_set_resim_hooks(resim);
    // The values settled with the environment, which the ring takes as they are.
    rewind_history_init(h.rewind.enabled, h.rewind.depth, h.rewind.interval);
    return kGoOn;
}

// Playback, the pacer, the present trace and the run's start marks.
void start_running(HostRun &h) {
    const RunOptions &o = h.opt;
    audio_set_playback_enabled(o.turbo || review_is_paused() ? 0 : 1);

    h.counter_frequency = SDL_GetPerformanceFrequency();
    pavrin_frame_pacer_setup(&h.pacer, h.counter_frequency, h.target_fps);

    if (h.env.present_trace) {
        h.present_trace = user_file_create_noted("GENESIS_PRESENT_TRACE", h.env.present_trace, false, nullptr);
        if (h.present_trace) fputs("guest_tick,present,phase,interpolated,counter,hash\n", h.present_trace);
    }
    h.running = 1;
    if (h.benchmark || h.measure) {
        h.run_start_counter = SDL_GetPerformanceCounter();
        h.run_start_cpu = benchmark_process_cpu_seconds();
    }
}

}  // namespace

int host_startup(int argc, char **argv) {
    // Under a file-size limit (ulimit -f) a write past it would end the game
    // by signal in the middle of a save; ignored, the write fails with EFBIG
    // like one to a full disk, and the writer keeps the old file.
    signal(SIGXFSZ, SIG_IGN);
    timespec started{};
    clock_gettime(CLOCK_REALTIME, &started);
    genesis_build_exe_fingerprint_prefetch();
    HostRun &h = g_host;
    StartImage rom{};
    int rc = kGoOn;
    if ((rc = read_environment(h, argc, argv, started)) != kGoOn) return rc;
    if ((rc = parse_command_line(h, argc, argv)) != kGoOn) return rc;
    if ((rc = check_desktop(h)) != kGoOn) return rc;
    load_settings(h);
    if ((rc = choose_rom(h, &rom)) != kGoOn) return rc;
    if ((rc = read_rom(h, &rom)) != kGoOn) return rc;
    if ((rc = open_sdl()) != kGoOn) return rc;
    if ((rc = open_window(h)) != kGoOn) return rc;
    if ((rc = open_audio(h)) != kGoOn) return rc;
    if ((rc = power_on_machine(h, rom)) != kGoOn) return rc;
    create_sound_chips_and_colours(h);
    open_save_ram(h, rom);
    if ((rc = hash_game_image(rom)) != kGoOn) return rc;
    if ((rc = settle_debug_ini(h)) != kGoOn) return rc;
    if ((rc = load_state_and_open_logs(h)) != kGoOn) return rc;
    if ((rc = start_replay_recorder(h, rom)) != kGoOn) return rc;
    start_running(h);
    return kGoOn;
}
