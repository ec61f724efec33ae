#include "command_line.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "bad_value.h"
#include "debug_ini.h"
#include "settings.h"
#include "user_file.h"

namespace {

// The whole text base-10 digits making a number in lo..hi (no sign, no
// space: "-1" is no frame and "12x" no count).
bool whole_number(const char *text, int64_t lo, int64_t hi, int64_t *out) {
    if (!text || !text[0]) return false;
    for (const char *p = text; *p; p++)
        if (*p < '0' || *p > '9') return false;
    errno = 0;
    const unsigned long long v = strtoull(text, nullptr, 10);
    if (errno == ERANGE || v > (unsigned long long)INT64_MAX || (int64_t)v < lo || (int64_t)v > hi) return false;
    *out = (int64_t)v;
    return true;
}

// Exactly "WxH": each side whole digits in lo..hi, nothing before, between or
// after ("640x480junk" is no size).
bool parse_size(const char *text, int64_t lo, int64_t hi, int *w, int *h) {
    const char *x = text ? strchr(text, 'x') : nullptr;
    if (!x || x == text) return false;
    char width[24];
    const size_t n = (size_t)(x - text);
    if (n >= sizeof width) return false;
    memcpy(width, text, n);
    width[n] = '\0';
    int64_t a = 0, b = 0;
    if (!whole_number(width, lo, hi, &a) || !whole_number(x + 1, lo, hi, &b)) return false;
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

constexpr int kTaken = 0;

// How an option takes its value.
enum class OptForm : uint8_t {
    kSwitch,  // none
    kNext,    // the next argument; written last, the option is an error
    kCounted, // the next argument, checked by the option even when none follows
    kGlued,   // the text after the name ("--pacing=accurate")
};

// Where a value goes: a field of RunOptions, or the option's own function.
enum class OptStore : uint8_t {
    kText,  // the text as given
    kInt,   // a number of the row's range, into an int32_t
    kUint,  // the same, into a uint32_t
    kWord,  // one of the row's words as given, or empty: the mode stays as it is
    kFlag,  // on
    kTake,  // the row's function, which holds the value to the row's range
};

struct CmdOption;
using TakeFn = int (*)(const CmdOption &opt, const char *value, RunOptions *o);

// A value outside an option's range is said in one line naming the option
// as typed. When the value decides what the run does or when it stops (a
// frame, a count, a port, a size) the option is refused, exit 2: running
// anyway would run something else than was asked. A preference with a
// default (the mix, the pacing, the interlace display) is said with the
// default, which is used, as settings.ini's and the environment's are.
struct CmdOption {
    const char *name;
    OptForm form;
    const char *value;    // the value's name in the list
    const char *help;
    OptStore store;
    size_t field;         // offset in RunOptions
    const char *allowed;  // numbers: what they are ("a frame count"); kWord: the words
    int64_t lo, hi;       // numbers: the values taken
    const char *instead;  // null: a value outside refuses the option; else the default used
    int (*word)(const char *text);  // kWord: the word's mode, or -1
    TakeFn take;          // kTake: kTaken, kCmdlineHelp or the exit code
};

// The option as the user typed it: "--pacing" for "--pacing=fast".
void typed_name(const CmdOption &opt, char *out, size_t room) {
    const size_t n = strlen(opt.name);
    snprintf(out, room, "%.*s", (int)(n > 1 && opt.name[n - 1] == '=' ? n - 1 : n), opt.name);
}

void range_text(const CmdOption &opt, char *out, size_t room) {
    snprintf(out, room, "%s from %lld to %lld", opt.allowed, (long long)opt.lo, (long long)opt.hi);
}

// The row's number in text: true with *out set. Otherwise false with *rc the
// option's answer: the refusal's exit code after its line, or kTaken after
// the line naming the default, which stays in the field.
bool read_number(const CmdOption &opt, const char *text, int64_t *out, int *rc) {
    if (whole_number(text, opt.lo, opt.hi, out)) return true;
    char name[48], allowed[96];
    typed_name(opt, name, sizeof name);
    range_text(opt, allowed, sizeof allowed);
    if (opt.instead && text) {
        bad_value_say(name, text, allowed, opt.instead);
        *rc = kTaken;
    } else {
        fprintf(stderr, "%s requires %s\n", name, allowed);
        *rc = 2;
    }
    return false;
}

// Options that check their value or set more than their field.
int take_capture_present_hashes(const CmdOption &, const char *v, RunOptions *o) {
    o->present_hash_path = v;  // opened only after every option was checked
    o->capture_mode = 1;
    return kTaken;
}
int take_capture_out(const CmdOption &, const char *v, RunOptions *o) {
    if (!v[0]) return fail("--capture-out requires a directory\n", 2);
    o->capture_out_dir = v;
    o->capture_mode = 1;
    return kTaken;
}
int take_capture_wav(const CmdOption &, const char *v, RunOptions *o) {
    o->capture_wav_path = v;
    o->capture_mode = 1;
    return kTaken;
}
int take_replay(const CmdOption &, const char *v, RunOptions *o) {
    o->replay_path = v;
    o->no_launcher = 1;
    return kTaken;
}

int take_capture_frame(const CmdOption &opt, const char *v, RunOptions *o) {
    int64_t frame = 0;
    bool ok = whole_number(v, opt.lo, opt.hi, &frame) && o->capture_frame_count < kMaxCaptureFrames &&
              (o->capture_frame_count == 0 || frame > o->capture_frames[o->capture_frame_count - 1]);
    if (!ok) return fail("--capture-frame needs increasing positive frame numbers\n", 2);
    o->capture_frames[o->capture_frame_count++] = (uint32_t)frame;
    return kTaken;
}
// A size refused names its range, as a number's does.
bool take_size(const CmdOption &opt, const char *v, int *w, int *h) {
    if (parse_size(v, opt.lo, opt.hi, w, h)) return true;
    char range[96];
    range_text(opt, range, sizeof range);
    fprintf(stderr, "%s requires WxH, %s\n", opt.name, range);
    return false;
}
int take_measure_size(const CmdOption &opt, const char *v, RunOptions *o) {
    return take_size(opt, v, &o->measure_w, &o->measure_h) ? kTaken : 2;
}
int take_capture_size(const CmdOption &opt, const char *v, RunOptions *o) {
    if (!take_size(opt, v, &o->capture_w, &o->capture_h)) return 2;
    o->capture_mode = 1;
    return kTaken;
}
int take_capture_to(const CmdOption &opt, const char *v, RunOptions *o) {
    int64_t n = 0;
    int rc = kTaken;
    if (!read_number(opt, v, &n, &rc)) return rc;
    o->capture_to = (uint32_t)n;
    o->capture_to_given = 1;
    return kTaken;
}
int take_capture_every(const CmdOption &opt, const char *v, RunOptions *o) {
    int64_t n = 0;
    int rc = kTaken;
    if (!read_number(opt, v, &n, &rc)) return rc;
    o->capture_every = n == 0 ? 1 : (uint32_t)n;  // 0 counts as every frame
    return kTaken;
}
int take_measure_runtime(const CmdOption &opt, const char *v, RunOptions *o) {
    if (!v) return fail("--measure-runtime requires a positive frame count\n", 2);
    int64_t n = 0;
    int rc = kTaken;
    if (!read_number(opt, v, &n, &rc)) return rc;
    o->measure_runtime_frames = (uint32_t)n;
    return kTaken;
}
int take_target_fps(const CmdOption &, const char *v, RunOptions *o) {
    static_assert(kTargetFpsMin == 1.0 && kTargetFpsMax == 100000.0, "the row and the message name the rates");
    if (!debug_parse_target_fps(v, &o->target_fps))
        return fail("--target-fps requires a rate from 1 to 100000 frames per second\n", 2);
    return kTaken;
}

int take_audio_backend(const CmdOption &, const char *, RunOptions *) {
    fprintf(stderr, "--audio-backend is no longer an option (there is one sound output); ignoring it\n");
    return kTaken;
}
int take_widescreen(const CmdOption &, const char *, RunOptions *) {
    return fail("--widescreen is no longer an option: widescreen is set on the launcher's Settings page or in "
                "settings.ini ([video] widescreen = 1)\n",
                2);
}
int take_help(const CmdOption &, const char *, RunOptions *) { return kCmdlineHelp; }

constexpr int64_t kI32Max = INT32_MAX;
constexpr int64_t kU32Max = UINT32_MAX;

#define TEXT(name, form, value, help, field) \
    {name, OptForm::form, value, help, OptStore::kText, offsetof(RunOptions, field), nullptr, 0, 0, nullptr, nullptr, nullptr}
#define INT(name, form, help, field, allowed, lo, hi, instead)                                                    \
    {name, OptForm::form, "N", help, OptStore::kInt, offsetof(RunOptions, field), allowed, lo, hi, instead, nullptr, \
     nullptr}
#define UINT(name, help, field, allowed, lo, hi)                                                                   \
    {name, OptForm::kNext, "N", help, OptStore::kUint, offsetof(RunOptions, field), allowed, lo, hi, nullptr,      \
     nullptr, nullptr}
#define WORD(name, form, help, field, words, word, instead)                                                        \
    {name, OptForm::form, "MODE", help, OptStore::kWord, offsetof(RunOptions, field), words, 0, 0, instead, word,  \
     nullptr}
#define FLAG(name, help, field) \
    {name, OptForm::kSwitch, nullptr, help, OptStore::kFlag, offsetof(RunOptions, field), nullptr, 0, 0, nullptr, nullptr, nullptr}
#define TAKE(name, form, value, help, take) \
    {name, OptForm::form, value, help, OptStore::kTake, 0, nullptr, 0, 0, nullptr, nullptr, take}
#define TAKE_IN(name, form, value, help, allowed, lo, hi, take) \
    {name, OptForm::form, value, help, OptStore::kTake, 0, allowed, lo, hi, nullptr, nullptr, take}

// Every option the command line takes, with the values it takes: the parser
// finds each argument here and checks its value against the row, and --help
// lists this table, so the three say the same.
const CmdOption kOptions[] = {
    TAKE("--help", kSwitch, nullptr, "this list, then the program ends", take_help),
    TAKE("-h", kSwitch, nullptr, "the same as --help", take_help),
    FLAG("--launcher", "open the launcher even when it is set to be skipped", launcher),
    FLAG("--no-launcher", "never open the launcher", no_launcher),
    TEXT("--load-state", kNext, "FILE", "load a save state before the first frame", load_state_path),
    INT("--max-frames", kNext, "stop after N frames (0: no limit)", max_frames, "a frame count", 0, kI32Max, nullptr),
    FLAG("--turbo", "run as fast as the computer can (fast forward throughout)", turbo),
    TEXT("--wav", kNext, "FILE", "record the whole run's sound into FILE (WAV)", wav_path),
    TEXT("--input-script", kNext, "FILE", "press the buttons FILE names on the frames it names", input_script_path),
    INT("--script-start", kNext, "press Start on frame N (0: never)", script_start_frame, "a frame number", 0,
        kI32Max, nullptr),
    INT("--script-right", kNext, "hold Right from frame N on (0: never)", script_right_frame, "a frame number", 0,
        kI32Max, nullptr),
    WORD("--pacing", kNext, "frame pacing (fiber by default)", pacing_text, kPacingWords, debug_pacing_word, "fiber"),
    WORD("--pacing=", kGlued, "the same as --pacing MODE", pacing_text, kPacingWords, debug_pacing_word, "fiber"),
    WORD("--interlace-display", kNext, "interlaced pictures (tv by default)", interlace_text, kInterlaceWords,
         debug_interlace_word, "tv"),
    WORD("--interlace-display=", kGlued, "the same as --interlace-display MODE", interlace_text, kInterlaceWords,
         debug_interlace_word, "tv"),
    TAKE_IN("--target-fps", kNext, "X", "the frame rate to keep, in frames per second (default 59.94)", "a rate", (int64_t)kTargetFpsMin,
            (int64_t)kTargetFpsMax, take_target_fps),
    TAKE_IN("--capture-frame", kNext, "N", "in a capture run, a PNG of frame N (up to 64 frames, in increasing order)",
            "a frame number", 1, kU32Max, take_capture_frame),
    TAKE("--capture-out", kNext, "DIR", "a capture run: its PNGs go into DIR", take_capture_out),
    TAKE("--capture-present-hashes", kNext, "FILE", "a capture run: a hash of every picture shown, into FILE",
         take_capture_present_hashes),
    TAKE("--capture-wav", kNext, "FILE", "a capture run: the sound of its frames, into FILE (WAV)", take_capture_wav),
    TAKE_IN("--capture-size", kNext, "WxH", "a capture run: the window's size (default 1920x1080)",
            "each side a number", 64, 16384, take_capture_size),
    UINT("--capture-from", "the first frame a capture run keeps", capture_from, "a frame number", 0, kU32Max),
    TAKE_IN("--capture-to", kNext, "N", "the last frame a capture run keeps", "a frame number", 0, kU32Max,
            take_capture_to),
    TAKE_IN("--capture-every", kNext, "N", "a PNG every N frames of those kept (0: every frame)", "a frame count", 0,
            kU32Max, take_capture_every),
    UINT("--exit-at-frame", "end a capture run after frame N", exit_at_frame, "a frame number", 0, kU32Max),
    TAKE_IN("--measure-runtime", kCounted, "N", "run N frames and say how long they took", "a frame count", 1,
            1000000, take_measure_runtime),
    FLAG("--runtime-uncapped", "with --measure-runtime: without keeping the frame rate", runtime_uncapped),
    TAKE_IN("--measure-size", kNext, "WxH", "with --measure-runtime: the window's size", "each side a number", 64,
            16384, take_measure_size),
    INT("--benchmark", kCounted, "run N frames as fast as possible, showing none", benchmark_frames, "a frame count",
        1, kI32Max, nullptr),
    TEXT("--framelog", kNext, "FILE", "a line for every frame, into FILE", frame_log_path),
    INT("--hash-frames", kNext, "say a hash of the picture every N frames (0: never)", hash_frames, "a frame count",
        0, kI32Max, nullptr),
    TEXT("--exec-coverage-out", kNext, "FILE", "the addresses of the game's code the interpreter ran, into FILE",
         exec_coverage_path),
    FLAG("--yield-log", "log each wait of the game for the next frame", yield_log),
    FLAG("--fresh-evidence", "start afresh the files that note code the translation missed", fresh_evidence),
    TAKE("--replay-diagnostic", kNext, "FILE",
         "play a recorded replay back and check it (needs GENESIS_USER_DIR); exit code 0: every frame matched, 1: "
         "the replay is another ROM's, or its checkpoints are out of order, 2: a frame diverged, or the replay "
         "cannot be played (a file missing or damaged, another build's), 3: incomplete (the replay ends early, or "
         "the check was stopped)",
         take_replay),
    INT("--port", kNext, "the automation command server's port (default 4378)", port, "a number", 1, 65535, nullptr),
    INT("--psg-vol-div", kNext, "the square-wave chip's share of the mix, 1/N (default 8)", psg_vol_div,
        "a whole number", 1, 64, "8"),
    INT("--snd-dump-frame", kNext, "frame at which to dump the sound chips (no dump in this build)", snd_dump_frame,
        "a frame number", 0, kI32Max, nullptr),
    INT("--snd-dump-vint", kNext, "kept for old scripts: it only keeps the launcher closed", snd_dump_vint,
        "a whole number", 0, kI32Max, nullptr),
    FLAG("--hash-on-mode", "kept for old scripts: it only keeps the launcher closed", hash_on_mode),
    TEXT("--mem-write-log", kNext, "SPEC", "a log of memory writes (not in this build)", mem_write_log_spec),
    TAKE("--audio-backend=", kGlued, "NAME", "no longer an option (there is one sound output); ignored",
         take_audio_backend),
    TAKE("--widescreen", kSwitch, nullptr, "no longer an option: widescreen is a setting", take_widescreen),
};
#undef TEXT
#undef INT
#undef UINT
#undef WORD
#undef FLAG
#undef TAKE
#undef TAKE_IN

// A mode the row does not know is said, and left empty: the mode stays as
// it is, without asking debug.ini (as an empty one does).
const char *checked_word(const CmdOption &opt, const char *value) {
    if (!value[0] || opt.word(value) >= 0) return value;
    char name[48];
    typed_name(opt, name, sizeof name);
    bad_value_say(name, value, opt.allowed, opt.instead);
    return "";
}

// The option's value into its place.
int store_option(const CmdOption &opt, const char *value, RunOptions *o) {
    char *field = reinterpret_cast<char *>(o) + opt.field;
    int rc = kTaken;
    int64_t n = 0;
    switch (opt.store) {
    case OptStore::kText: memcpy(field, &value, sizeof value); return kTaken;
    case OptStore::kWord: {
        const char *text = checked_word(opt, value);
        memcpy(field, &text, sizeof text);
        return kTaken;
    }
    case OptStore::kInt: {
        if (!read_number(opt, value, &n, &rc)) return rc;
        const int32_t v = (int32_t)n;
        memcpy(field, &v, sizeof v);
        return kTaken;
    }
    case OptStore::kUint: {
        if (!read_number(opt, value, &n, &rc)) return rc;
        const uint32_t v = (uint32_t)n;
        memcpy(field, &v, sizeof v);
        return kTaken;
    }
    case OptStore::kFlag: {
        const int on = 1;
        memcpy(field, &on, sizeof on);
        return kTaken;
    }
    case OptStore::kTake: break;
    }
    return opt.take(opt, value, o);
}

const CmdOption *find_option(const char *arg) {
    for (const CmdOption &opt : kOptions) {
        if (opt.form == OptForm::kGlued ? strncmp(arg, opt.name, strlen(opt.name)) == 0 : strcmp(arg, opt.name) == 0)
            return &opt;
    }
    return nullptr;
}

}  // namespace

void cmdline_print_help(FILE *out) {
    fputs("Usage: genesis [options] [rom.bin]\n"
          "Plays the game from the ROM image this build was made for; scripts/run <image> builds the game for "
          "another.\nWithout an image, the launcher opens (or the image chosen last, when it is set to be "
          "skipped).\n\nOptions:\n",
          out);
    for (const CmdOption &opt : kOptions) {
        char left[64], values[128] = "";
        snprintf(left, sizeof left, "%s%s%s", opt.name, opt.value && opt.form != OptForm::kGlued ? " " : "",
                 opt.value ? opt.value : "");
        if (opt.store == OptStore::kWord) {
            snprintf(values, sizeof values, "; %s %s", opt.value, opt.allowed);
        } else if (opt.allowed) {
            char range[96];
            range_text(opt, range, sizeof range);
            snprintf(values, sizeof values, "; %s: %s", opt.value, range);
        }
        fprintf(out, "  %-30s %s%s\n", left, opt.help, values);
    }
}

int cmdline_parse(int argc, char **argv, RunOptions *o) {
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (arg[0] != '-') {
            // A second image is most often the value of a mistyped option
            // (said as unknown below): playing either could be the wrong one.
            if (o->rom_path) {
                fprintf(stderr, "two ROM images named, '%s' and '%s': name one (the second may be the value of a "
                                "mistyped option)\n",
                        o->rom_path, arg);
                return 2;
            }
            o->rom_path = arg;
            continue;
        }
        const CmdOption *opt = find_option(arg);
        if (!opt) {
            // Ignored, but said: a mistyped option would otherwise pass its
            // value on as the ROM path without a word.
            fprintf(stderr, "ignoring unknown option %s (--help lists the options)\n", arg);
            continue;
        }
        const char *value = nullptr;
        if (opt->form == OptForm::kGlued) {
            value = arg + strlen(opt->name);
        } else if (opt->form != OptForm::kSwitch) {
            value = (i + 1 < argc) ? argv[++i] : nullptr;
            // A value option written last (a command line built from an
            // empty variable) would run something else than was asked.
            if (!value && opt->form == OptForm::kNext) {
                fprintf(stderr, "%s requires a value\n", arg);
                return 2;
            }
        }
        const int rc = store_option(*opt, value, o);
        if (rc == kCmdlineHelp) {
            cmdline_print_help(stdout);
            return rc;
        }
        if (rc != kTaken) return rc;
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
        int why = 0;
        o->present_hash_file = user_file_create(o->present_hash_path, false, &why);
        if (!o->present_hash_file) {
            fprintf(stderr, "%s: %s\n", o->present_hash_path, user_file_reason(why));
            return 2;
        }
    }
    if (o->capture_out_dir) make_directories(o->capture_out_dir);
    return 0;
}

}  // namespace

int cmdline_cross_check(RunOptions *o) {
    if (int rc = check_outputs(o)) return rc;
    // A window that ends before it starts keeps no frame: the run would write
    // nothing and end as if it had.
    if (o->capture_to_given && o->capture_to < o->capture_from) {
        fprintf(stderr, "--capture-to %u is before --capture-from %u: no frame would be kept\n", o->capture_to,
                o->capture_from);
        return 2;
    }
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
    if (rc == kCmdlineHelp) exit(0);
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
