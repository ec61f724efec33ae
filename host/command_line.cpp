#include "command_line.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "debug_ini.h"
#include "settings.h"
#include "user_file.h"

namespace {

int32_t read_i32(const char *text) {
    long v = strtol(text, nullptr, 10);
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    return (int32_t)v;
}

uint32_t read_u32(const char *text) { return (uint32_t)strtoul(text, nullptr, 10); }

bool all_digits(const char *text) {
    if (!text[0]) return false;
    for (const char *p = text; *p; p++)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// A frame number for "--capture-frame": the whole text, 1..4294967295.
bool parse_capture_frame(const char *text, uint32_t *out) {
    if (!text[0] || strchr(text, '-')) return false;
    errno = 0;
    char *end = nullptr;
    unsigned long v = strtoul(text, &end, 10);
    if (*end != '\0' || errno == ERANGE || v < 1 || v > 0xFFFFFFFFul) return false;
    *out = (uint32_t)v;
    return true;
}

// "WxH", each 64..16384; exact demands nothing after the height.
bool parse_size(const char *text, bool exact, int *w, int *h) {
    char *end = nullptr;
    errno = 0;
    long a = strtol(text, &end, 10);
    if (end == text || *end != 'x' || errno == ERANGE) return false;
    const char *second = end + 1;
    long b = strtol(second, &end, 10);
    if (end == second || errno == ERANGE) return false;
    if (exact && *end != '\0') return false;
    if (a < 64 || a > 16384 || b < 64 || b > 16384) return false;
    *w = (int)a;
    *h = (int)b;
    return true;
}

int fail(const char *message, int code) {
    fputs(message, stderr);
    return code;
}

// mkdir -p without a shell; errors are left for the writer to meet.
void make_directories(const char *dir) {
    char path[4096];
    size_t n = strlen(dir);
    if (n == 0 || n >= sizeof path) return;
    memcpy(path, dir, n + 1);
    for (size_t i = 1; i < n; i++) {
        if (path[i] != '/') continue;
        path[i] = '\0';
        mkdir(path, 0755);
        path[i] = '/';
    }
    mkdir(path, 0755);
}

}  // namespace

void run_options_defaults(RunOptions *o) {
    memset(o, 0, sizeof *o);
    o->capture_w = 1920;
    o->capture_h = 1080;
    o->capture_to = 0xFFFFFFFFu;
    o->capture_every = 1;
}

namespace {

// What a step made of one argument: not one of its options, taken, or else
// the exit code.
constexpr int kNotMine = -1;
constexpr int kTaken = 0;

// Options whose value is glued on or that take none.
int take_bare_option(const char *arg, RunOptions *o) {
    if (strncmp(arg, "--pacing=", 9) == 0) {
        o->pacing_text = arg + 9;
    } else if (strncmp(arg, "--interlace-display=", 20) == 0) {
        o->interlace_text = arg + 20;
    } else if (strncmp(arg, "--audio-backend=", 16) == 0) {
        fprintf(stderr, "[audio] --audio-backend is obsolete (one backend)\n");
    } else if (strcmp(arg, "--widescreen") == 0) {
        return fail("--widescreen requires off, fit, stage, or W:H and a custom renderer\n", 2);
    } else if (strcmp(arg, "--runtime-uncapped") == 0) {
        o->runtime_uncapped = 1;
    } else if (strcmp(arg, "--turbo") == 0) {
        o->turbo = 1;
    } else if (strcmp(arg, "--launcher") == 0) {
        o->launcher = 1;
    } else if (strcmp(arg, "--no-launcher") == 0) {
        o->no_launcher = 1;
    } else if (strcmp(arg, "--hash-on-mode") == 0) {
        o->hash_on_mode = 1;
    } else if (strcmp(arg, "--yield-log") == 0) {
        o->yield_log = 1;
    } else if (strcmp(arg, "--fresh-evidence") == 0) {
        o->fresh_evidence = 1;
    } else {
        return kNotMine;
    }
    return kTaken;
}

// Counts that are checked even when nothing follows them.
int take_counted_option(const char *arg, const char *next, int &i, RunOptions *o) {
    if (strcmp(arg, "--measure-runtime") == 0) {
        if (!next) return fail("--measure-runtime requires a positive frame count\n", 2);
        i++;
        errno = 0;
        unsigned long n = all_digits(next) ? strtoul(next, nullptr, 10) : 0;
        if (errno == ERANGE || n < 1 || n > 1000000) return fail("--measure-runtime requires 1..1000000 frames\n", 2);
        o->measure_runtime_frames = (uint32_t)n;
    } else if (strcmp(arg, "--benchmark") == 0) {
        if (!next) return fail("--benchmark requires a positive frame count\n", 2);
        i++;
        o->benchmark_frames = read_i32(next);
        // A negative count is no more a frame count than 0 is.
        if (o->benchmark_frames <= 0) return fail("--benchmark requires a positive frame count\n", 2);
    } else {
        return kNotMine;
    }
    return kTaken;
}

// Capture options and the measured window's size, with their value.
int take_capture_option(const char *arg, const char *next, char **argv, int &i, RunOptions *o) {
    if (strcmp(arg, "--capture-frame") == 0) {
        i++;
        uint32_t frame = 0;
        bool ok = parse_capture_frame(next, &frame) && o->capture_frame_count < kMaxCaptureFrames &&
                  (o->capture_frame_count == 0 || frame > o->capture_frames[o->capture_frame_count - 1]);
        if (!ok) return fail("--capture-frame needs increasing positive frame numbers\n", 2);
        o->capture_frames[o->capture_frame_count++] = frame;
    } else if (strcmp(arg, "--capture-present-hashes") == 0) {
        // Opened only after every option was checked.
        i++;
        o->present_hash_path = next;
        o->capture_mode = 1;
    } else if (strcmp(arg, "--capture-out") == 0) {
        i++;
        if (!next[0]) return fail("--capture-out requires a directory\n", 2);
        o->capture_out_dir = next;
        o->capture_mode = 1;
    } else if (strcmp(arg, "--measure-size") == 0) {
        i++;
        if (!parse_size(next, true, &o->measure_w, &o->measure_h)) return fail("--measure-size requires WxH\n", 1);
    } else if (strcmp(arg, "--capture-size") == 0) {
        i++;
        if (!parse_size(next, false, &o->capture_w, &o->capture_h)) return fail("--capture-size requires WxH\n", 2);
        o->capture_mode = 1;
    } else if (strcmp(arg, "--capture-from") == 0) {
        o->capture_from = read_u32(argv[++i]);
    } else if (strcmp(arg, "--capture-to") == 0) {
        o->capture_to = read_u32(argv[++i]);
        o->capture_to_given = 1;
    } else if (strcmp(arg, "--capture-every") == 0) {
        o->capture_every = read_u32(argv[++i]);
        if (o->capture_every == 0) o->capture_every = 1;
    } else if (strcmp(arg, "--capture-wav") == 0) {
        o->capture_wav_path = argv[++i];
        o->capture_mode = 1;
    } else if (strcmp(arg, "--exit-at-frame") == 0) {
        o->exit_at_frame = read_u32(argv[++i]);
    } else {
        return kNotMine;
    }
    return kTaken;
}

// Run, pacing and diagnostic options with their value.
int take_run_option(const char *arg, char **argv, int &i, RunOptions *o) {
    if (strcmp(arg, "--load-state") == 0) {
        o->load_state_path = argv[++i];
    } else if (strcmp(arg, "--max-frames") == 0) {
        // 0 is no limit; a negative or non-numeric count is a mistake, not
        // another way of saying none.
        if (!all_digits(argv[++i])) return fail("--max-frames requires a frame count of 0 or more\n", 2);
        o->max_frames = read_i32(argv[i]);
    } else if (strcmp(arg, "--framelog") == 0) {
        o->frame_log_path = argv[++i];
    } else if (strcmp(arg, "--replay-diagnostic") == 0) {
        o->replay_path = argv[++i];
        o->no_launcher = 1;
    } else if (strcmp(arg, "--port") == 0) {
        // A TCP port is 16 bits: anything else would listen somewhere else.
        errno = 0;
        const unsigned long port = all_digits(argv[++i]) ? strtoul(argv[i], nullptr, 10) : 0;
        if (errno == ERANGE || port < 1 || port > 65535)
            return fail("--port requires a number from 1 to 65535\n", 2);
        o->port = (int32_t)port;
    } else if (strcmp(arg, "--target-fps") == 0) {
        if (!debug_parse_target_fps(argv[++i], &o->target_fps))
            return fail("--target-fps requires a rate from 1 to 100000 frames per second\n", 2);
        static_assert(kTargetFpsMin == 1.0 && kTargetFpsMax == 100000.0, "the message names the rates");
    } else if (strcmp(arg, "--snd-dump-frame") == 0) {
        o->snd_dump_frame = read_i32(argv[++i]);
    } else if (strcmp(arg, "--snd-dump-vint") == 0) {
        o->snd_dump_vint = read_i32(argv[++i]);
    } else if (strcmp(arg, "--psg-vol-div") == 0) {
        int32_t n = read_i32(argv[++i]);
        if (n >= 1 && n <= 64) o->psg_vol_div = n;
        fprintf(stderr, "[audio] PSG vol div = %d\n", n);
    } else if (strcmp(arg, "--script-start") == 0) {
        o->script_start_frame = read_i32(argv[++i]);
    } else if (strcmp(arg, "--script-right") == 0) {
        o->script_right_frame = read_i32(argv[++i]);
    } else if (strcmp(arg, "--mem-write-log") == 0) {
        o->mem_write_log_spec = argv[++i];
    } else if (strcmp(arg, "--wav") == 0) {
        o->wav_path = argv[++i];
    } else if (strcmp(arg, "--pacing") == 0) {
        o->pacing_text = argv[++i];
    } else if (strcmp(arg, "--interlace-display") == 0) {
        o->interlace_text = argv[++i];
    } else if (strcmp(arg, "--hash-frames") == 0) {
        o->hash_frames = read_i32(argv[++i]);
    } else if (strcmp(arg, "--input-script") == 0) {
        o->input_script_path = argv[++i];
    } else if (strcmp(arg, "--exec-coverage-out") == 0) {
        o->exec_coverage_path = argv[++i];
    } else {
        return kNotMine;
    }
    return kTaken;
}

// Options that take the next argument as their value.
constexpr const char *kValueOptions[] = {
    "--capture-frame", "--capture-present-hashes", "--capture-out", "--measure-size", "--capture-size",
    "--capture-from",  "--capture-to",             "--capture-every", "--capture-wav", "--exit-at-frame",
    "--load-state",    "--max-frames",             "--framelog",    "--replay-diagnostic", "--port",
    "--target-fps",    "--snd-dump-frame",         "--snd-dump-vint", "--psg-vol-div", "--script-start",
    "--script-right",  "--mem-write-log",          "--wav",         "--pacing",        "--interlace-display",
    "--hash-frames",   "--input-script",           "--exec-coverage-out",
};

bool takes_value(const char *arg) {
    for (const char *name : kValueOptions)
        if (strcmp(arg, name) == 0) return true;
    return false;
}

}  // namespace

int cmdline_parse(int argc, char **argv, RunOptions *o) {
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (arg[0] != '-') {
            // A second image is most often the value of a mistyped option
            // (said as unknown above): playing either could be the wrong one.
            if (o->rom_path) {
                fprintf(stderr, "two ROM images named, '%s' and '%s': name one (the second may be the value of a "
                                "mistyped option)\n",
                        o->rom_path, arg);
                return 2;
            }
            o->rom_path = arg;
            continue;
        }
        const char *next = (i + 1 < argc) ? argv[i + 1] : nullptr;

        int rc = take_bare_option(arg, o);
        if (rc == kNotMine) rc = take_counted_option(arg, next, i, o);
        // A value option written last (a command line built from an empty
        // variable) would run something else than was asked; an unknown
        // option is ignored.
        if (rc == kNotMine && !next && takes_value(arg)) {
            fprintf(stderr, "%s requires a value\n", arg);
            return 2;
        }
        if (rc == kNotMine && next) rc = take_capture_option(arg, next, argv, i, o);
        if (rc == kNotMine && next) rc = take_run_option(arg, argv, i, o);
        if (rc > 0) return rc;
        // Still ignored, but said: a mistyped option would otherwise pass its
        // value on as the ROM path without a word.
        if (rc == kNotMine) fprintf(stderr, "ignoring unknown option %s\n", arg);
    }
    return 0;
}

namespace {

bool same_file(const char *a, const char *b) {
    struct stat sa, sb;
    return a && b && stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// An output that names a file the run reads (a mistyped command line can make
// the ROM an option's value) would destroy it: refused before anything opens.
int check_outputs(const RunOptions *o) {
    const struct {
        const char *option, *path;
    } outputs[] = {{"--capture-present-hashes", o->present_hash_path}, {"--framelog", o->frame_log_path},
                   {"--wav", o->wav_path}, {"--capture-wav", o->capture_wav_path},
                   {"--exec-coverage-out", o->exec_coverage_path}};
    const char *inputs[] = {o->rom_path, o->load_state_path, o->input_script_path, o->replay_path};
    for (const auto &out : outputs) {
        for (const char *in : inputs) {
            if (!same_file(out.path, in)) continue;
            fprintf(stderr, "%s %s: that file is read by this run; refusing to overwrite it\n", out.option, out.path);
            return 2;
        }
    }
    return 0;
}

// Files of capture mode, created once every option has been checked.
int open_capture_outputs(RunOptions *o) {
    if (o->present_hash_path) {
        o->present_hash_file = fopen(o->present_hash_path, "w");
        if (!o->present_hash_file) {
            perror(o->present_hash_path);
            return 2;
        }
    }
    if (o->capture_out_dir) make_directories(o->capture_out_dir);
    return 0;
}

}  // namespace

int cmdline_cross_check(RunOptions *o) {
    if (int rc = check_outputs(o)) return rc;
    const char *kCaptureCombine = "--capture-* cannot combine with --benchmark/--measure-runtime\n";
    if (o->measure_runtime_frames > 0) {
        if (o->max_frames != 0 || o->benchmark_frames != 0 || o->turbo)
            return fail("--measure-runtime cannot combine with --benchmark, --turbo or --max-frames\n", 2);
        o->frame_limit = o->measure_runtime_frames;
        o->no_launcher = 1;
        o->turbo = 0;
        if (o->capture_mode) return fail(kCaptureCombine, 2);
        return 0;
    }
    if (o->runtime_uncapped) return fail("--runtime-uncapped requires --measure-runtime\n", 2);
    if (o->benchmark_frames != 0) {
        if (o->capture_mode) return fail(kCaptureCombine, 2);
        o->turbo = 1;
        o->no_launcher = 1;
        o->frame_limit = (uint32_t)o->benchmark_frames;
        o->benchmark_count = o->benchmark_frames;
        return 0;
    }
    if (o->capture_mode) {
        if (o->exit_at_frame != 0)
            o->frame_limit = o->exit_at_frame;
        else if (o->max_frames != 0)
            o->frame_limit = (uint32_t)o->max_frames;
        else if (o->capture_to_given)
            o->frame_limit = o->capture_to + 1;
        else
            return fail("capture mode needs --exit-at-frame, --capture-to or --max-frames\n", 2);
        o->turbo = 1;
        o->no_launcher = 1;
        return open_capture_outputs(o);
    }
    if (o->capture_frame_count > 0)
        return fail("--capture-frame needs a capture output (--capture-out or --capture-present-hashes)\n", 2);
    o->frame_limit = (uint32_t)o->max_frames;
    return 0;
}

void cmdline_parse_or_exit(int argc, char **argv, RunOptions *o) {
    int rc = cmdline_parse(argc, argv, o);
    if (rc == 0) rc = cmdline_cross_check(o);
    if (rc != 0) exit(rc);
}

int launcher_considered(const RunOptions *o, int env_no_launcher) {
    if (o->rom_path) return 0;
    bool blocked = o->input_script_path || o->hash_on_mode || o->wav_path || o->mem_write_log_spec ||
                   o->target_fps != 0 || o->snd_dump_frame != 0 || o->script_start_frame != 0 ||
                   o->script_right_frame != 0 || o->frame_limit != 0 || o->snd_dump_vint != 0 ||
                   o->hash_frames != 0 || o->no_launcher || o->turbo || o->port != 0;
    return !blocked && !env_no_launcher;
}

int host_resolve_rom_path(RunOptions *o, const AppConfig *config, int env_no_launcher, const char *title,
                          const char *settings_path, const char *rom_cfg_path, PickerRunFn picker_run) {
    if (launcher_considered(o, env_no_launcher)) {
        bool skipped = false;
        if (config->skip_launcher != 0 && !o->launcher && rom_cfg_read(rom_cfg_path, o->cached_rom_path)) {
            FILE *f = user_file_open(o->cached_rom_path, UINT64_MAX, nullptr);
            if (f) {
                fclose(f);
                o->rom_path = o->cached_rom_path;
                skipped = true;
            }
        }
        if (!skipped) {
            char cached[kRomCfgPathSize] = {0};
            rom_cfg_read(rom_cfg_path, cached);
            const char *chosen = nullptr;
            int result = run_tarvex_launcher(title, cached, &chosen, settings_path, rom_cfg_path);
            if (result == kLaunchClosed) return 0;
            if (chosen && chosen[0]) o->rom_path = chosen;
        }
    }
    if (!o->rom_path) {
        int ran = 0;
        if (!file_picker_pick(o->picked_path, picker_run, &ran)) {
            // This program plays only the image it was built for, and another
            // needs a build of its own: the command named is the one that
            // builds for an image and plays it.
            if (ran)
                fputs("No ROM image was chosen; name one on the command line: scripts/run <rom.bin>\n", stderr);
            else
                fputs("Usage: scripts/run <rom.bin>  (or install zenity/kdialog for a file picker)\n", stderr);
            return 1;
        }
        o->rom_path = o->picked_path;
    }
    return -1;
}
