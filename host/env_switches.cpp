#include "env_switches.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "settings.h"

namespace {

const char *env_text(const char *name) {
    const char *v = getenv(name);
    return (v && v[0]) ? v : nullptr;
}

// The whole text must be a base-10 number in lo..hi; else 0.
int whole_number_in(const char *text, long lo, long hi) {
    if (!text || !text[0]) return 0;
    char *end = nullptr;
    long v = strtol(text, &end, 10);
    if (*end != '\0' || v < lo || v > hi) return 0;
    return (int)v;
}

int clamp_int(long v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : (int)v); }

}  // namespace

int host_env_on(const char *name) {
    const char *v = getenv(name);
    return v && v[0] && v[0] != '0';
}

int host_env_set(const char *name) { return getenv(name) != nullptr; }

void host_env_read(HostEnv *env) {
    memset(env, 0, sizeof *env);
    const char *review = getenv("GENESIS_OWNER_REVIEW");
    env->owner_review = review && strcmp(review, "1") == 0;
    env->appimage = env_text("APPIMAGE");

    env->yield_log = host_env_on("GENESIS_YIELD_LOG");
    if (env->yield_log) {
        const char *v = getenv("GENESIS_YIELD_LOG");
        if (strcmp(v, "1") != 0) env->yield_log_path = v;
    }
    env->run_as_original = host_env_set("QZ5_RUN_AS_ORIGINAL");
    env->no_launcher = host_env_set("GENESIS_NO_LAUNCHER");

    if (const char *ws = getenv("GENESIS_WIDESCREEN")) {
        env->widescreen_on = ws[0] != '\0' && strchr("1TtYy", ws[0]) != nullptr;
        if (strcasecmp(ws, "on") == 0) env->widescreen_on = 1;
    }
    if (const char *cols = env_text("GENESIS_WIDESCREEN_COLUMNS")) {
        long v = strtol(cols, nullptr, 10);
        env->widescreen_columns = v > 0 ? clamp_int(v, 0, 0x7FFFFFFF) : 0;
    }
    env->ws_bgdiag = host_env_on("GENESIS_WS_BGDIAG");
    env->ws_bars = env_text("GENESIS_WS_BARS");
    env->window_hidden = host_env_set("LVK_SCRIPT") && host_env_set("LVK_TEST_HIDDEN");

    env->internal_scale_set = host_env_set("GENESIS_INTERNAL_SCALE");
    env->internal_scale = whole_number_in(env_text("GENESIS_INTERNAL_SCALE"), 1, 64);
    env->render_driver_set = host_env_set("SDL_RENDER_DRIVER");

    const char *trace = getenv("GENESIS_AUDIO_BUFFER_TRACE");
    env->audio_buffer_trace = trace && trace[0] && strcmp(trace, "0") != 0;
    env->evidence_fresh = host_env_on("GENESIS_EVIDENCE_FRESH");
    env->audio_shadow = host_env_on("GENESIS_AUDIO_SHADOW");
    const char *ladder = getenv("GENESIS_FM_LADDER");
    env->fm_ladder_free = ladder && strcmp(ladder, "off") == 0;
    const char *workers = getenv("GENESIS_ENGINE_WORKERS");
    env->engine_workers_off = workers && (strcmp(workers, "off") == 0 || strcmp(workers, "0") == 0);
    env->screen = getenv("GENESIS_SCREEN");
    env->rb_digest_every = host_env_on("GENESIS_RB_DIGEST_EVERY");

    const char *rewind = getenv("ZERUVUZODUVIR_REWIND");
    env->rewind_off = rewind && rewind[0] == '0';
    env->rewind_depth = env_text("ZERUVUZODUVIR_REWIND_DEPTH");
    env->rewind_interval = env_text("ZERUVUZODUVIR_REWIND_INTERVAL");

    env->present_trace = env_text("GENESIS_PRESENT_TRACE");
    env->test_keys = getenv("GENESIS_TEST_KEYS");
    env->video_hashes = getenv("QZ5_VIDEO_HASHES");
    env->host_timing_dump = host_env_on("GENESIS_HOST_TIMING_DUMP");
    env->run_done = host_env_on("GENESIS_RUN_DONE");
    env->screenshot_at_exit = getenv("GENESIS_SCREENSHOT_AT_EXIT");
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
    if (!path_is_absolute(v) || strlen(v) > 510) {
        fprintf(stderr, "GENESIS_USER_DIR must be an absolute directory path\n");
        return 0;
    }
    snprintf(dir, kDataDirSize, "%s/", v);
    return 1;
}

void host_env_settle_widescreen(const AppConfig *config, const HostEnv *env, HostWidescreen *ws) {
    ws->on = config->widescreen != 0 || env->widescreen_on;
    if (env->widescreen_columns > 0)
        ws->cells = env->widescreen_columns;
    else
        ws->cells = config->widescreen_cells > 0 ? config->widescreen_cells : 8;
    // The widened canvas holds at most 12 columns a side (a 16:9 picture).
    if (ws->cells > kWidescreenMaxCells) ws->cells = kWidescreenMaxCells;

    ws->bar_black = 1;
    if (env->ws_bars) {
        if (strcmp(env->ws_bars, "backdrop") == 0)
            ws->bar_black = 0;
        else if (strcmp(env->ws_bars, "black") != 0)
            fprintf(stderr, "[VIDEO-WIDESCREEN] unknown GENESIS_WS_BARS=%s (use black|backdrop); using black\n",
                    env->ws_bars);
    }
    ws->bgdiag = env->ws_bgdiag;
    if (ws->bgdiag) fprintf(stderr, "[VIDEO-WIDESCREEN] Plane B diagnostic ON (constant hscroll + wrap marker)\n");
    if (ws->on)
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
    static const char *const kScreenNames[] = {"raw", "crt", "trinitron", "composite", "linear"};
    if (!env->screen) return 0;
    for (int kind = 1; kind < 5; kind++) {
        if (strcmp(env->screen, kScreenNames[kind]) == 0) {
            fprintf(stderr,
                    "[VIDEO-SCREEN] present-time color model '%s' ENABLED (present-only; raw VDP output unchanged "
                    "+ still the oracle)\n",
                    kScreenNames[kind]);
            return kind;
        }
    }
    return 0;
}

void host_env_settle_rewind(const AppConfig *config, const HostEnv *env, HostRewind *rewind) {
    long depth = config->rewind_depth;
    long interval = config->rewind_interval;
    if (env->rewind_depth) depth = strtol(env->rewind_depth, nullptr, 10);
    if (env->rewind_interval) interval = strtol(env->rewind_interval, nullptr, 10);
    rewind->enabled = config->rewind_enabled != 0 && !env->rewind_off;
    rewind->depth = clamp_int(depth, 4, 240);
    rewind->interval = clamp_int(interval, 1, 60);
}
