// The game host's run: start-up, the frame loop, presentation and pacing,
// capture and measurement outputs, and shut-down. `main` calls the three
// phases in order; everything here runs on the main thread.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstdio>

#include "color_model.h"
#include "command_line.h"
#include "debug_ini.h"
#include "env_switches.h"
#include "widescreen.h"

// Hands the feedback replay the settings' diagnostics switch and header
// text, and the stop hook that puts a stopped recording in the save box;
// start-up does it before the recorder starts.
void host_attach_replay_settings(void);
// The deepest the game fiber's stack was used, in bytes (0 without one);
// between frames, on the main thread.
size_t host_game_stack_high_water(void);

// ---------------------------------------------------------------------------
// Paths

enum {
    kExeDirSize = 512,
    kIconPathSize = 640,
    kWindowTitleSize = 200,
    kHostPathSize = 600,
    kRunnerPathBuffer = kDataDirSize + 256,  // the data directory and a name of up to 255 bytes
};

extern char s_exe_dir[kExeDirSize];
extern char s_data_dir[kDataDirSize];
extern char app_icon_path[kIconPathSize];

// The directory of the running program: APPIMAGE, else /proc/self/exe, else
// argv0; cut after the last separator ("./" without one).
void host_find_exe_dir(const char *appimage, const char *argv0, char out[kExeDirSize]);
// Makes the data directory the user named, and any missing parents, for the
// owner only. 0 after saying why it cannot be used.
int host_make_data_dir(const char *dir);
// The data directory (else the executable directory) followed by name, in one
// shared buffer that the next call overwrites.
const char *exe_relative(const char *name);
// Absolute paths as given; others under the data (else executable) directory
// in buf (kRunnerPathBuffer bytes). Null when the result does not fit: a path
// is never cut into another file's name.
const char *resolve_runner_path(const char *path, char *buf);
// "%s · v%s" of the game's title and the program's version.
void game_window_title(char *buf);

// ---------------------------------------------------------------------------
// Presentation and pacing

struct FramePacer {
    uint64_t next_deadline;
    uint64_t period;
    double fraction;
    double fraction_acc;
    uint64_t rational_acc;
    uint32_t rational_num;
    uint32_t rational_den;
    int32_t started;
};

// Zeroes the pacer and sets its period from the counter frequency and the
// frame-rate target (no pacing when the frequency is below the target).
void pavrin_frame_pacer_setup(FramePacer *pacer, uint64_t frequency, double target_fps);
uint64_t pavrin_frame_pacer_deadline(FramePacer *pacer, uint64_t now);
void genesis_host_wait_until(uint64_t deadline, uint64_t frequency);

// Presentation state read by the logical-size and copy rules.
extern int s_ws_user_on;
extern int s_ws_user_cells;
extern int s_ws_last_hud_rows;
extern int s_ws_bgdiag_on;       // background diagnostic asked for at start-up
extern int s_presentation_mode;  // 0 widescreen off, 1 fixed columns, 2 adaptive
extern int s_interlace_raw;      // interlace display: 0 "tv", 1 "raw"
extern SDL_Window *s_game_window;
extern SDL_Renderer *s_video_renderer;
extern SDL_Texture *s_video_texture;
extern int s_frame_texture_filtered;

// Logical size for a frame of the published size, with whether integer
// scaling applies (pure: the table of the presentation rules).
void host_logical_size(int frame_w, int frame_h, int output_w, int output_h, int *lw, int *lh, int *integer);
void update_render_logical_size(SDL_Renderer *renderer);
void present_frame(SDL_Renderer *renderer, SDL_Texture *texture, const SDL_Rect *src);
// Frame-begin hook of the frame step: the per-frame widescreen decision.
void prepare_host_view(void *user);
// Published frame width and height after a step (mode register 4, widescreen
// canvas, the VDP's output height).
void host_publish_frame_geometry(void);
// The window's size for a window scale (clamped to 1..8): 320 x 224 steps,
// or 16:9 in steps of the widened canvas while widescreen is on. Start-up and
// the menu both size the window by it.
void host_window_size(int scale, int *w, int *h);
// The scale in effect for a chosen window scale: the largest, up to the
// chosen one clamped to 1..8, whose window and its frame fit the usable area
// of the window's display (display 0 for a null window); 1 when none does.
// The chosen value itself is the user's and stays as it is.
int host_window_fit_scale(SDL_Window *window, int chosen);
// Sizes the window for the scale in effect, about its centre, and moves it
// onto its display's usable area as far as needed. In fullscreen the same is
// done to the windowed size and place that leaving fullscreen puts back.
// The scale it sized for; 0 for a null window.
int host_window_show_scale(SDL_Window *window, int chosen);
// The window's fullscreen mode as the settings count it: 0 windowed, 1
// desktop (borderless), 2 exclusive; 0 for a null window.
int host_window_fullscreen_mode(SDL_Window *window);
// 1 when a window manager looks after the window (always off X11), 0 when
// nobody does.
int host_window_manager_present(SDL_Window *window);
// Fullscreen mode flags or 0 for the window; leaving puts back the size the
// window had when it went fullscreen (or was opened with). Without a window
// manager nothing else moves the window: entering first covers the screen
// (or the exclusive mode), and leaving also puts back its place.
void host_set_fullscreen(SDL_Window *window, Uint32 mode);
void host_remember_windowed_size(int w, int h);
// The user's fullscreen choice (0 windowed, 1 desktop, 2 exclusive), by the
// menu's row or a hot key alike: [video] fullscreen takes it and the window
// follows. The caller saves the settings, as both do at once.
void host_choose_fullscreen(SDL_Window *window, int mode);
// Windowed <-> fullscreen (exclusive when [video] fullscreen is 2), chosen
// as above.
void host_toggle_fullscreen(SDL_Window *window, SDL_Renderer *renderer);
// The fullscreen hot keys: the toggle, then the settings saved, as the
// menu's row saves its choice.
void host_fullscreen_by_key(SDL_Window *window, SDL_Renderer *renderer);
// F11, Ctrl+F (Cmd+F) or Alt+Enter: the toggle's keys, taken the same over
// the game, its menu and the states screen.
bool host_is_fullscreen_key(SDL_Keycode sym, Uint16 mod);
// The feedback replay's display-policy function (apply 0 reads, 1 sets).
void replay_view(int32_t policy[7], int apply);

// ---------------------------------------------------------------------------
// The run

enum {
    kPhaseInput = 0,
    kPhaseSimulation,
    kPhaseReserved,
    kPhasePost,
    kPhaseAudio,
    kPhasePersistence,
    kPhasePresent,
    kPhaseLayout,
    kPhasePacer,
    kPhaseCount,
};

struct HostTimingEntry {
    uint32_t frame;
    uint32_t total_us;
    uint32_t phase_us[kPhaseCount];
    uint64_t conceals;
    uint64_t repeated;
    uint32_t lock_us;
    uint32_t callback_us;
    uint32_t fill_us;
};

enum { kHostTimingEntries = 128 };

struct HostRun {
    int argc;
    char **argv;
    RunOptions opt;
    HostEnv env;
    DebugIni ini;
    HostWidescreen ws;
    char settings_path[kHostPathSize];
    char rom_cfg_path[kHostPathSize];
    char rom_path[1024];  // copy of the ROM path, for restart and save RAM

    int owner_review;
    int benchmark;   // --benchmark
    int measure;     // --measure-runtime
    int uncapped;    // measurement without pacing
    int replay_check;  // --replay-diagnostic: unpaced and silent
    int capture;     // any capture output
    int audio_ok;    // device and bridge open
    int hd_unavailable;  // the GPU renderer could not be made; not retried
    int screen_kind;
    double target_fps;
    int command_port;   // --port, else debug.ini, else 4378
    HostRewind rewind;  // [rewind] with the environment's overrides

    SDL_Window *window;
    SDL_Renderer *renderer;
    SDL_Texture *texture;
    int window_w, window_h;

    // Loop state.
    int running;
    int quit_by_user;
    int failed;
    int restart_requested;
    int script_ended;      // an input script ended the run (its EXIT, a failed directive or assertion)
    int script_exit_code;  // the code it asked for
    int fast_forward;
    uint32_t frame_index;
    uint32_t frames_done;
    uint64_t presents;
    uint32_t phase_us[kPhaseCount];
    uint64_t counter_frequency;
    FramePacer pacer;
    int want_vsync;
    int applied_vsync;
    int display_vsync;  // the renderer's vsync outside fast forward
    uint64_t psg_last_count;
    uint64_t fm_last_count;

    // Capture and measurement.
    uint32_t png_count;
    int capture_list_index;
    int wav_window_started;
    int wav_window_done;
    uint32_t *readback;
    size_t readback_capacity;
    FILE *video_hashes;
    int video_hashes_checked;
    FILE *frame_log;
    FILE *yield_log;
    FILE *present_trace;
    uint64_t run_start_counter;
    double run_start_cpu;
    uint64_t run_end_counter;
    double run_end_cpu;

    // Host timing ring.
    HostTimingEntry timing[kHostTimingEntries];
    uint32_t timing_events;
    uint32_t timing_max_us;
    uint64_t timing_last_audio_word;
};

extern HostRun g_host;

// Check and measurement runs that need no pacing run as fast as the machine
// allows: no pacer wait and no vsync.
inline bool host_unpaced(const HostRun &h) { return h.uncapped || h.replay_check; }

// A replay check's progress on a terminal: once `now_ms` reaches *due_ms,
// writes "[feedback-replay] frame N of M\n" ("frame N" when the replay has no
// end count), moves *due_ms a second on and returns 1; else 0.
int host_replay_progress_line(char *out, size_t size, uint32_t frame, uint32_t total, uint64_t now_ms,
                              uint64_t *due_ms);
// A replay check's window title: "Replay check: frame N of M · <game>"
// ("frame N" when the replay has no count).
void host_replay_check_title(char *out, size_t size, const char *game, uint32_t frame, uint32_t total);

// The GPU renderer: internal scale (1..64) and whether it is wanted.
extern int s_hd_scale;
extern int s_hd_requested;
// Destroys the GPU renderer; the next HD present makes it anew.
void host_hd_gpu_destroy(void);

// Start-up up to the frame loop. Returns -1 to go on, else the exit code.
int host_startup(int argc, char **argv);
// The frame loop; returns when the run ends.
void host_frame_loop(void);
// Shut-down, the one every end of a run goes through (the frame limit, the
// window closed or a signal, the command server's quit, an input script's
// end): what was asked for at exit is written there. Returns the exit code
// (or re-executes the program).
int host_shutdown(void);
// An input script ends the run with `code` (the first end asked for counts):
// the frame loop stops after this frame, and host_shutdown returns the code
// unless the shut-down itself failed (2).
void host_end_run_by_script(int code);
// Restart: replaces the process by this executable with "--no-launcher" and
// the ROM path; when that fails, says so and returns the exit code 1. The
// exec is execv unless a test puts its own here.
extern int (*g_restart_exec)(const char *path, char *const argv[]);
int host_restart_program(void);
// The picture to present this pass and its width: the frame buffer, or a
// copy through the colour model; with the menu open, the menu is drawn over
// the copy, a 256-pixel frame first widened to 320.
const uint32_t *host_compose_present(int *width);

// ---------------------------------------------------------------------------
// Capture, measurement and benchmark outputs

// Process CPU seconds, 0 when the clock cannot be read.
double benchmark_process_cpu_seconds(void);
// Whether pass `index` is in the capture window and list (advances the list).
int capture_pass_selected(uint32_t index);
// PNG capture and present hashes of the pass; set failed on error.
void capture_pass_outputs(uint32_t index, int selected);
// WAV window start/stop at the pass's frame index.
void capture_wav_window(uint32_t index);
// "QZ5_VIDEO_HASHES" and "--hash-frames" for the frame just stepped.
void capture_frame_hashes(uint32_t frame_count);
// The frame log line of the pass (frame indices up to 9999).
void capture_frame_log(uint32_t index);
// Records the pass in the host timing ring.
void capture_timing_record(uint32_t index, uint32_t total_us);
void capture_timing_report(void);
// The result line of benchmark and measurement runs.
void capture_result_line(void);

// ---------------------------------------------------------------------------
// The in-game menu on the running game

struct tarvex_runtime_ui;
struct tarvex_runtime_ui_item;

struct RuntimeUiHost {
    SDL_Window *window;
    SDL_Renderer *renderer;
    SDL_Texture *texture;
    tarvex_runtime_ui *menu;
    int mode;  // presentation mode: 0 widescreen off, 1 fixed, 2 adaptive
};

extern RuntimeUiHost s_runtime_ui;
// The live switch for the console's own CPU speed, `run_as_original`, is
// the widescreen frame preparation's (video/widescreen.h).
// The menu's save-state slot, 1..9.
extern int s_quickstate_slot;

int runtime_ui_get(void *ctx, const tarvex_runtime_ui_item *item, int32_t *value);
int runtime_ui_set(void *ctx, const tarvex_runtime_ui_item *item, int32_t value);
int runtime_ui_action(void *ctx, const tarvex_runtime_ui_item *item);
// The text of a value in effect that an item's list of choices lacks.
void runtime_ui_text(void *ctx, const tarvex_runtime_ui_item *item, char *text, int size);
void runtime_ui_save(void *ctx);
// The menu's rows as the model takes them, in menu order, at most `room`;
// how many were copied. The menu is built from these, and so are its tests.
int runtime_menu_items(tarvex_runtime_ui_item *out, int room);
// Builds the menu on g_host's window, renderer and texture (once).
void runtime_menu_create(void);
// Frees the menu at shut-down.
void runtime_menu_destroy(void);
