// The program's command line: run options, their cross-checks and the frame
// limit, the launcher decision and the file-picker fallback.
#pragma once

#include <cstdint>
#include <cstdio>

#include "file_picker.h"
#include "launcher_entry.h"

struct AppConfig;

enum {
    kMaxCaptureFrames = 64,
};

struct RunOptions {
    const char *rom_path;

    uint32_t capture_frames[kMaxCaptureFrames];
    int capture_frame_count;
    const char *present_hash_path;
    FILE *present_hash_file;   // opened by the cross-check
    const char *capture_out_dir;
    int capture_w, capture_h;
    int measure_w, measure_h;
    uint32_t capture_from, capture_to, capture_every;
    int capture_to_given;
    const char *capture_wav_path;
    uint32_t exit_at_frame;
    const char *load_state_path;
    int32_t max_frames;
    int runtime_uncapped;
    uint32_t measure_runtime_frames;
    int32_t benchmark_frames;
    const char *frame_log_path;
    int turbo;
    int launcher;
    const char *replay_path;
    int no_launcher;
    int32_t port;
    double target_fps;
    int32_t snd_dump_frame;
    int32_t snd_dump_vint;
    int32_t psg_vol_div;       // 0 unless given within 1..64
    int32_t script_start_frame;
    int32_t script_right_frame;
    const char *mem_write_log_spec;
    const char *wav_path;
    const char *pacing_text;   // null when not given; may be empty
    const char *interlace_text;// null when not given; may be empty
    int32_t hash_frames;
    int hash_on_mode;
    const char *input_script_path;
    const char *exec_coverage_path;
    int yield_log;             // preset from GENESIS_YIELD_LOG
    int fresh_evidence;

    int capture_mode;
    uint32_t frame_limit;
    int32_t benchmark_count;

    // Storage for a ROM path that did not come from argv.
    char cached_rom_path[kRomCfgPathSize];
    char picked_path[kPickedPathSize];
};

void run_options_defaults(RunOptions *o);

// cmdline_parse's answer to "--help" or "-h": the options were listed on
// standard output, and the program ends with exit code 0.
constexpr int kCmdlineHelp = -2;

// Reads argv[1..argc-1] into o. Returns 0, kCmdlineHelp, or the exit code
// after printing the option's message (2). A second
// ROM path is such an error (2), before anything is opened.
int cmdline_parse(int argc, char **argv, RunOptions *o);

// The usage line and one line per option, from the table the parser reads.
void cmdline_print_help(FILE *out);

// Cross-checks after the whole line was read; fixes capture mode's outputs,
// the frame limit, turbo, no-launcher and the benchmark count. Returns 0 or
// the exit code after printing the message. Only when every check passed does
// it create the capture directory and open the present-hash file.
int cmdline_cross_check(RunOptions *o);

// Both of the above; prints and exits with the code on an error, and with 0
// after --help.
void cmdline_parse_or_exit(int argc, char **argv, RunOptions *o);

// Whether the launcher may be considered at all.
int launcher_considered(const RunOptions *o, int env_no_launcher);

// The launcher decision and the picker fallback. Returns -1 with
// o->rom_path set to go on, or the exit code: 0 when the launcher was
// closed, 1 (after a line naming `scripts/run <rom.bin>`) when no ROM path
// could be found.
int host_resolve_rom_path(RunOptions *o, const AppConfig *config, int env_no_launcher, const char *title,
                          const char *settings_path, const char *rom_cfg_path, PickerRunFn picker_run);
