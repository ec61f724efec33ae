#include "env_switches.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>

#include "bad_value.h"
#include "debug_ini.h"
#include "settings.h"

namespace {

const char *env_text(const char *name) {
    const char *v = getenv(name);
    return (v && v[0]) ? v : nullptr;
}

// The whole text a base-10 number, by the rule settings.ini's values follow
// too (bad_value_integer); false for anything else ("abc", "4x", " 4").
bool whole_number(const char *text, long *out) {
    int64_t v = 0;
    if (!bad_value_integer(text, false, &v)) return false;
    *out = (long)v;
    return true;
}

// The whole text must be a base-10 number in lo..hi; else 0.
int whole_number_in(const char *text, long lo, long hi) {
    long v = 0;
    if (!whole_number(text, &v) || v < lo || v > hi) return 0;
    return (int)v;
}

int clamp_int(long v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : (int)v); }

}  // namespace

namespace {

// How a switch's text becomes its field.
enum class EnvParse : uint8_t {
    kSet,          // present, any value
    kAndSet,       // present, and the field already true (a pair of switches)
    kOn,           // set, not empty, not starting with '0'
    kNotZero,      // set, not empty, not exactly "0"
    kExactlyOne,   // exactly "1"
    kFirstZero,    // starts with '0'
    kOff,          // exactly "off"
    kOffOrZero,    // "off" or "0"
    kWidescreen,   // first character 1, T, t, Y or y, or "on" in any case
    kNumber,       // the whole text a number in lo..hi, else 0
    kText,         // the text when set and not empty
    kRawText,      // the text as set, empty included
    kPathUnlessOne,// the text when on and not exactly "1"
    kWord,         // the text when one of the row's words, else unset
    kNumberText,   // the text when a number, used at the nearer end of lo..hi; else unset
};

struct EnvSwitch {
    const char *name;
    EnvParse parse;
    size_t field;  // offset in HostEnv: an int, or a const char * for the text kinds
    // The values it takes, as the user is told them (kWord: the words
    // themselves, ", " and " or " between); null when every value means
    // something. A value outside gets one line and reads as unset.
    const char *allowed;
    const char *unset_means; // what is used instead, in that line
    long lo, hi;             // the numbers of kNumber and kNumberText
};

#define ENV_SWITCH(name, parse, field) \
    EnvSwitch{name, EnvParse::parse, offsetof(HostEnv, field), nullptr, nullptr, 0, 0}
#define ENV_CHECKED(name, parse, field, allowed, unset_means, lo, hi) \
    EnvSwitch{name, EnvParse::parse, offsetof(HostEnv, field), allowed, unset_means, lo, hi}
// Every switch the host reads, in the order of start-up; host_env_read reads
// each one here and nowhere else.
const EnvSwitch kEnvSwitches[] = {
    ENV_CHECKED("GENESIS_OWNER_REVIEW", kExactlyOne, owner_review, "1 or 0", "0 (off)", 0, 0),
    ENV_SWITCH("APPIMAGE", kText, appimage),
    ENV_SWITCH("GENESIS_YIELD_LOG", kOn, yield_log),
    ENV_SWITCH("GENESIS_YIELD_LOG", kPathUnlessOne, yield_log_path),
    ENV_SWITCH("QZ5_RUN_AS_ORIGINAL", kSet, run_as_original),
    ENV_SWITCH("GENESIS_NO_LAUNCHER", kSet, no_launcher),
    ENV_CHECKED("GENESIS_WIDESCREEN", kWidescreen, widescreen_on, "on, off, yes, no, true, false, 1 or 0",
                "settings.ini's widescreen", 0, 0),
    ENV_CHECKED("GENESIS_WIDESCREEN_COLUMNS", kNumber, widescreen_columns, "a whole number from 1 to 12",
                "settings.ini's widescreen_cells", 1, kWidescreenMaxCells),
    ENV_SWITCH("GENESIS_WS_BGDIAG", kOn, ws_bgdiag),
    ENV_CHECKED("GENESIS_WS_BARS", kWord, ws_bars, "black or backdrop", "black", 0, 0),
    ENV_SWITCH("LVK_SCRIPT", kSet, window_hidden),
    ENV_SWITCH("LVK_TEST_HIDDEN", kAndSet, window_hidden),
    ENV_SWITCH("GENESIS_INTERNAL_SCALE", kSet, internal_scale_set),
    ENV_CHECKED("GENESIS_INTERNAL_SCALE", kNumber, internal_scale, "a whole number from 1 to 64",
                "settings.ini's internal_scale", 1, 64),
    ENV_SWITCH("SDL_RENDER_DRIVER", kSet, render_driver_set),
    ENV_SWITCH("GENESIS_AUDIO_BUFFER_TRACE", kNotZero, audio_buffer_trace),
    ENV_SWITCH("GENESIS_EVIDENCE_FRESH", kOn, evidence_fresh),
    ENV_SWITCH("GENESIS_AUDIO_SHADOW", kOn, audio_shadow),
    ENV_CHECKED("GENESIS_FM_LADDER", kOff, fm_ladder_free, "off or on", "on", 0, 0),
    ENV_CHECKED("GENESIS_ENGINE_WORKERS", kOffOrZero, engine_workers_off, "off, on, 0 or 1", "on", 0, 0),
    ENV_CHECKED("GENESIS_SCREEN", kWord, screen, "raw, crt, trinitron, composite or linear", "raw", 0, 0),
    ENV_SWITCH("GENESIS_RB_DIGEST_EVERY", kOn, rb_digest_every),
    ENV_SWITCH("ZERUVUZODUVIR_REWIND", kFirstZero, rewind_off),
    ENV_CHECKED("ZERUVUZODUVIR_REWIND_DEPTH", kNumberText, rewind_depth, "a whole number from 4 to 240",
                "settings.ini's [rewind] depth", kRewindDepthMin, kRewindDepthMax),
    ENV_CHECKED("ZERUVUZODUVIR_REWIND_INTERVAL", kNumberText, rewind_interval, "a whole number from 1 to 60",
                "settings.ini's [rewind] interval", kRewindIntervalMin, kRewindIntervalMax),
    ENV_SWITCH("GENESIS_PRESENT_TRACE", kText, present_trace),
    ENV_SWITCH("GENESIS_TEST_KEYS", kRawText, test_keys),
    ENV_SWITCH("QZ5_VIDEO_HASHES", kRawText, video_hashes),
    ENV_SWITCH("GENESIS_HOST_TIMING_DUMP", kOn, host_timing_dump),
    ENV_SWITCH("GENESIS_RUN_DONE", kOn, run_done),
    ENV_SWITCH("GENESIS_SCREENSHOT_AT_EXIT", kRawText, screenshot_at_exit),
    ENV_SWITCH("GENESIS_DISPLAY_TRACE", kSet, display_trace),
};
#undef ENV_SWITCH
#undef ENV_CHECKED

int parse_flag(const EnvSwitch &sw, const char *v, int current) {
    const bool text = v && v[0];
    switch (sw.parse) {
    case EnvParse::kSet: return v != nullptr;
    case EnvParse::kAndSet: return current && v != nullptr;
    case EnvParse::kOn: return text && v[0] != '0';
    case EnvParse::kNotZero: return text && strcmp(v, "0") != 0;
    case EnvParse::kExactlyOne: return v && strcmp(v, "1") == 0;
    case EnvParse::kFirstZero: return v && v[0] == '0';
    case EnvParse::kOff: return v && strcmp(v, "off") == 0;
    case EnvParse::kOffOrZero: return v && (strcmp(v, "off") == 0 || strcmp(v, "0") == 0);
    case EnvParse::kWidescreen:
        return v && ((v[0] != '\0' && strchr("1TtYy", v[0]) != nullptr) || strcasecmp(v, "on") == 0);
    case EnvParse::kNumber: return whole_number_in(text ? v : nullptr, sw.lo, sw.hi);
    default: return 0;
    }
}

const char *parse_text(EnvParse parse, const char *v) {
    switch (parse) {
    case EnvParse::kText:
    case EnvParse::kWord:
    case EnvParse::kNumberText: return (v && v[0]) ? v : nullptr;
    case EnvParse::kRawText: return v;
    case EnvParse::kPathUnlessOne: return (v && v[0] && v[0] != '0' && strcmp(v, "1") != 0) ? v : nullptr;
    default: return nullptr;
    }
}

bool is_text(EnvParse parse) {
    return parse == EnvParse::kText || parse == EnvParse::kRawText || parse == EnvParse::kPathUnlessOne ||
           parse == EnvParse::kWord || parse == EnvParse::kNumberText;
}

bool is_word_of(const char *v, const char *words) {
    const size_t n = strlen(v);
    for (const char *p = words; *p;) {
        const size_t len = strcspn(p, ", ");
        if (len == n && strncmp(p, v, n) == 0) return true;
        p += len;
        p += strspn(p, ", ");
        if (strncmp(p, "or ", 3) == 0) p += 3;
    }
    return false;
}

// Whether a set, non-empty value is one the row takes.
bool env_value_allowed(const EnvSwitch &sw, const char *v) {
    switch (sw.parse) {
    case EnvParse::kExactlyOne: return strcmp(v, "1") == 0 || strcmp(v, "0") == 0;
    case EnvParse::kOff: return strcmp(v, "off") == 0 || strcmp(v, "on") == 0;
    case EnvParse::kOffOrZero: return is_word_of(v, sw.allowed);
    case EnvParse::kWidescreen:
        return parse_flag(sw, v, 0) || strchr("0FfNn", v[0]) != nullptr || strcasecmp(v, "off") == 0;
    case EnvParse::kNumber:
    case EnvParse::kNumberText: return whole_number_in(v, sw.lo, sw.hi) != 0;
    case EnvParse::kWord: return is_word_of(v, sw.allowed);
    default: return true;
    }
}

// The line a value outside its row's values gets, once however often the
// table is read (start-up and the launcher's window fit both read it); the
// value then reads as unset, but for a number of a kNumberText row, used at
// the nearer end of its range (as settings.ini's rewind keys are). Text that
// is no number reads as unset there too, so the setting's own value holds.
const char *env_value_checked(const EnvSwitch &sw, const char *v) {
    if (!sw.allowed || !v || !v[0] || env_value_allowed(sw, v)) return v;
    long number = 0;
    if (sw.parse != EnvParse::kNumberText || !whole_number(v, &number)) {
        bad_value_say_once(sw.name, v, sw.allowed, sw.unset_means);
        return nullptr;
    }
    char used[16];
    snprintf(used, sizeof used, "%d", clamp_int(number, (int)sw.lo, (int)sw.hi));
    bad_value_say_once(sw.name, v, sw.allowed, used);
    return v;
}

}  // namespace

void host_env_read(HostEnv *env) {
    memset(env, 0, sizeof *env);
    char *base = reinterpret_cast<char *>(env);
    for (const EnvSwitch &sw : kEnvSwitches) {
        const char *v = env_value_checked(sw, getenv(sw.name));
        if (is_text(sw.parse)) {
            const char *text = parse_text(sw.parse, v);
            memcpy(base + sw.field, &text, sizeof text);
        } else {
            int current;
            memcpy(&current, base + sw.field, sizeof current);
            const int value = parse_flag(sw, v, current);
            memcpy(base + sw.field, &value, sizeof value);
        }
    }
}

int path_is_absolute(const char *p) {
    if (!p || !p[0]) return 0;
    if (p[0] == '/' || p[0] == '\\') return 1;
    bool letter = (p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z');
    return letter && p[1] == ':';
}

int host_env_data_dir(char *dir) {
    dir[0] = '\0';
    const char *v = env_text("GENESIS_USER_DIR");
    if (!v) return 1;
    // A relative name is that folder in the one the program is started from,
    // as every relative name the user gives is; the folder is put in front.
    char here[PATH_MAX] = "";
    if (!path_is_absolute(v) && !getcwd(here, sizeof here)) {
        fprintf(stderr, "GENESIS_USER_DIR %s: the current folder cannot be named (%s)\n", v, strerror(errno));
        return 0;
    }
    const size_t length = (here[0] ? strlen(here) + 1 : 0) + strlen(v);
    if (length > kDataDirMax) {
        fprintf(stderr, "GENESIS_USER_DIR is %zu characters long%s; at most %d are allowed\n", length,
                here[0] ? " with the current folder in front" : "", kDataDirMax);
        return 0;
    }
    snprintf(dir, kDataDirSize, "%s%s%s/", here, here[0] ? "/" : "", v);
    return 1;
}

namespace {

int widescreen_columns(const AppConfig *config, const HostEnv *env) {
    const int cells = env->widescreen_columns > 0    ? env->widescreen_columns
                      : config->widescreen_cells > 0 ? config->widescreen_cells
                                                     : 8;
    // The widened canvas holds at most 12 columns a side (a 16:9 picture).
    return cells > kWidescreenMaxCells ? kWidescreenMaxCells : cells;
}

}  // namespace

int host_env_widescreen_cells(const AppConfig *config, const HostEnv *env) {
    return config->widescreen != 0 || env->widescreen_on ? widescreen_columns(config, env) : -1;
}

void host_env_settle_widescreen(const AppConfig *config, const HostEnv *env, HostWidescreen *ws) {
    ws->on = config->widescreen != 0 || env->widescreen_on;
    ws->cells = widescreen_columns(config, env);

    ws->bar_black = 1;
    // Any other value was said when it was read.
    if (env->ws_bars && strcmp(env->ws_bars, "backdrop") == 0) ws->bar_black = 0;
    ws->bgdiag = env->ws_bgdiag;
    if (ws->bgdiag) fprintf(stderr, "[VIDEO-WIDESCREEN] Plane B diagnostic ON (constant hscroll + wrap marker)\n");
    if (ws->on && s_debug_enabled)
        fprintf(stderr,
                "[VIDEO-WIDESCREEN] requested ON (%d cells/side, %s bars); 16:9 window always (gameplay widened, "
                "other screens pillarboxed); content widening active only for widescreen-capable games in "
                "gameplay modes\n",
                ws->cells, ws->bar_black ? "black" : "backdrop");
}

void host_env_internal_scale(const AppConfig *config, const HostEnv *env, int *scale, int *hd_requested) {
    int s = (config->internal_scale >= 1 && config->internal_scale <= 64) ? config->internal_scale : 1;
    if (env->internal_scale > 0) s = env->internal_scale;
    *scale = s;
    *hd_requested = s > 1 || env->internal_scale_set;
}

int host_env_screen_model(const HostEnv *env) {
    // The words of GENESIS_SCREEN's row, in the order of the model's kinds.
    static const char *const kScreenNames[] = {"raw", "crt", "trinitron", "composite", "linear"};
    if (!env->screen) return 0;
    for (int kind = 1; kind < 5; kind++) {
        if (strcmp(env->screen, kScreenNames[kind]) == 0) {
            fprintf(stderr, "Screen colours: %s (GENESIS_SCREEN)\n", kScreenNames[kind]);
            return kind;
        }
    }
    return 0;
}

void host_env_settle_rewind(const AppConfig *config, const HostEnv *env, HostRewind *rewind) {
    long depth = config->rewind_depth;
    long interval = config->rewind_interval;
    // The table let through only whole numbers (env_value_checked).
    if (env->rewind_depth) whole_number(env->rewind_depth, &depth);
    if (env->rewind_interval) whole_number(env->rewind_interval, &interval);
    rewind->enabled = config->rewind_enabled != 0 && !env->rewind_off;
    rewind->depth = clamp_int(depth, kRewindDepthMin, kRewindDepthMax);
    rewind->interval = clamp_int(interval, kRewindIntervalMin, kRewindIntervalMax);
}
