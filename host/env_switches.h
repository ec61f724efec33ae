// Environment switches the host reads during start-up and on the first frame,
// all of them from one table in env_switches.cpp (docs/names.md lists every
// switch of the program, with the ones lower layers read themselves).
#pragma once

struct AppConfig;

// The data directory's longest accepted name, and its buffer (with the
// separator the host adds). Every buffer that joins it with a file name is
// sized from these.
enum { kDataDirMax = 510, kDataDirSize = kDataDirMax + 2 };

// Values as read; a value a switch does not take gets one line naming it and
// the values allowed, and reads as unset. Texts point into the environment.
struct HostEnv {
    int owner_review;           // GENESIS_OWNER_REVIEW exactly "1"
    const char *appimage;       // APPIMAGE when set and not empty
    int yield_log;              // GENESIS_YIELD_LOG on
    const char *yield_log_path; // its text unless "1"
    int run_as_original;        // QZ5_RUN_AS_ORIGINAL set
    int no_launcher;            // GENESIS_NO_LAUNCHER set
    int widescreen_on;          // GENESIS_WIDESCREEN asks for widescreen
    int widescreen_columns;     // GENESIS_WIDESCREEN_COLUMNS when the whole text is 1..12, else 0
    int ws_bgdiag;              // GENESIS_WS_BGDIAG on
    const char *ws_bars;        // GENESIS_WS_BARS when set and not empty
    int window_hidden;          // LVK_SCRIPT and LVK_TEST_HIDDEN both set
    int internal_scale_set;     // GENESIS_INTERNAL_SCALE set at all
    int internal_scale;         // its value when the whole text is 1..64, else 0
    int render_driver_set;      // SDL_RENDER_DRIVER set
    int audio_buffer_trace;     // GENESIS_AUDIO_BUFFER_TRACE set, not empty, not "0"
    int evidence_fresh;         // GENESIS_EVIDENCE_FRESH on
    int audio_shadow;           // GENESIS_AUDIO_SHADOW on
    int fm_ladder_free;         // GENESIS_FM_LADDER "off"
    int engine_workers_off;     // GENESIS_ENGINE_WORKERS "off" or "0"
    const char *screen;         // GENESIS_SCREEN
    int rb_digest_every;        // GENESIS_RB_DIGEST_EVERY on
    int rewind_off;             // ZERUVUZODUVIR_REWIND starts with '0'
    const char *rewind_depth;   // ZERUVUZODUVIR_REWIND_DEPTH when the whole text is a number
    const char *rewind_interval;// ZERUVUZODUVIR_REWIND_INTERVAL when the whole text is a number
    const char *present_trace;  // GENESIS_PRESENT_TRACE when set and not empty
    const char *test_keys;      // GENESIS_TEST_KEYS
    const char *video_hashes;   // QZ5_VIDEO_HASHES
    int host_timing_dump;       // GENESIS_HOST_TIMING_DUMP on
    int run_done;               // GENESIS_RUN_DONE on
    const char *screenshot_at_exit; // GENESIS_SCREENSHOT_AT_EXIT
    int display_trace;          // GENESIS_DISPLAY_TRACE set
};

void host_env_read(HostEnv *env);

// 0 for null or empty; 1 for '/' or '\' first, or a letter and ':'.
int path_is_absolute(const char *p);

// GENESIS_USER_DIR into dir ("%s/", or empty when unset or empty); a relative
// name gets the current folder in front. Returns 0 after printing the message
// when the path comes to more than 510 characters (exit code 1), else 1.
int host_env_data_dir(char *dir);

enum { kWidescreenMaxCells = 12 };

struct HostWidescreen {
    int on;
    int cells;     // columns per side, 1..12
    int bar_black; // side bars black (1) or backdrop colour (0)
    int bgdiag;
};

// Widescreen from [video] and the environment; says a bad bars value, and
// in debug mode what was settled.
void host_env_settle_widescreen(const AppConfig *config, const HostEnv *env, HostWidescreen *ws);
// The columns a side that settling gives, or -1 with widescreen off; prints
// nothing.
int host_env_widescreen_cells(const AppConfig *config, const HostEnv *env);

// Internal scale of the GPU renderer and whether that renderer is wanted.
void host_env_internal_scale(const AppConfig *config, const HostEnv *env, int *scale, int *hd_requested);

// Colour model kind 0..4 from GENESIS_SCREEN; prints the line for 1..4.
int host_env_screen_model(const HostEnv *env);

// The snapshots rewind keeps and the frames between two: a stored value
// outside is used at the nearer end.
enum { kRewindDepthMin = 4, kRewindDepthMax = 240, kRewindIntervalMin = 1, kRewindIntervalMax = 60 };

struct HostRewind {
    int enabled;
    int depth;    // kRewindDepthMin..kRewindDepthMax
    int interval; // kRewindIntervalMin..kRewindIntervalMax frames
};

void host_env_settle_rewind(const AppConfig *config, const HostEnv *env, HostRewind *rewind);
