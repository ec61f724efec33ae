// Readers and writers of the launcher's small configuration files: the
// remembered window size, theme colour overrides, a console's config.ini
// mapped onto the settings block, and its KeyMap hotkey texts.
#include "launcher_config_files.h"

#include <SDL_keyboard.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bad_value.h"
#include "ini_files.h"
#include "user_file.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The file's first `limit` bytes plus a NUL; null when it cannot be read.
char *read_text_file(const char *path, size_t limit, size_t *length) {
    char *text = nullptr;
    bool more = false;
    const int why = user_file_read_head(path, false, UINT64_MAX, limit, &text, length, &more);
    if (why != 0 && why != ENOENT) fprintf(stderr, "[launcher] cannot read %s: %s\n", path, user_file_reason(why));
    return text;
}

// Calls fn(line, length) for each line of text (CR/LF stripped by callers' trims).
template <typename Fn>
void each_line(char *text, size_t length, Fn fn) {
    size_t start = 0;
    while (start < length) {
        size_t end = start;
        while (end < length && text[end] != '\n') ++end;
        fn(text + start, end - start);
        start = end + 1;
    }
}

}  // namespace

// ============================================================================
// Text helpers
// ============================================================================

int ieq(const char *data, size_t length, const char *text) {
    if (!data || !text || strlen(text) != length) return 0;
    for (size_t i = 0; i < length; ++i)
        if (tolower((unsigned char)data[i]) != tolower((unsigned char)text[i])) return 0;
    return 1;
}

int equal(const char *a, const char *b) { return a && b && ieq(a, strlen(a), b); }

char *lm_trim(char *text) {
    size_t n = strlen(text);
    while (n && blank(text[n - 1])) text[--n] = '\0';
    while (blank(*text)) ++text;
    return text;
}

void lm_trim_shift(char *text) {
    char *start = lm_trim(text);
    if (start != text) memmove(text, start, strlen(start) + 1);
}

// ============================================================================
// launcher-window.ini
// ============================================================================

namespace {

const char kWindowFile[] = "launcher-window.ini";

// The directory part of the configuration path (through its last separator)
// plus the file name; 0 when it does not fit in 1,024 bytes.
int window_file_path(const char *config_path, char *out, size_t size) {
    const char *cut = nullptr;
    for (const char *c = config_path; *c; ++c)
        if (*c == '/' || *c == '\\') cut = c + 1;
    int dir_length = cut ? (int)(cut - config_path) : 0;
    int n = snprintf(out, size, "%.*s%s", dir_length, config_path, kWindowFile);
    return n > 0 && (size_t)n < size;
}

bool window_side_ok(int v) { return v >= 200 && v <= 16384; }

// One side's line; a value it cannot take is said, and 0 keeps the default.
int window_side_of(const char *path, const char *key, const char *text) {
    const int v = launcher_window_dimension(text);
    if (v || !*text) return v;
    char name[1100], used[48];
    snprintf(name, sizeof name, "%s %s", path, key);
    snprintf(used, sizeof used, "the default size %dx%d", kLauncherWindowDefaultW, kLauncherWindowDefaultH);
    bad_value_say(name, text, "a whole number from 200 to 16384", used);
    return 0;
}

}  // namespace

int launcher_window_dimension(const char *text) {
    if (!text || !isdigit((unsigned char)*text)) return 0;
    long v = 0;
    const char *p = text;
    while (isdigit((unsigned char)*p)) {
        v = v * 10 + (*p - '0');
        if (v > 16384) return 0;
        ++p;
    }
    for (; *p; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return 0;
    return window_side_ok((int)v) ? (int)v : 0;
}

void launcher_window_size_load(const char *config_path, int *width, int *height) {
    *width = kLauncherWindowDefaultW;
    *height = kLauncherWindowDefaultH;
    if (!config_path || !config_path[0]) return;
    char path[1024];
    if (!window_file_path(config_path, path, sizeof path)) return;
    int w = 0, h = 0;
    // Whole lines: the tail of a long comment is no size.
    for (const std::string &line : ini_read_lines(path)) {
        if (line.compare(0, 14, "logical_width=") == 0) w = window_side_of(path, "logical_width", line.c_str() + 14);
        if (line.compare(0, 15, "logical_height=") == 0) h = window_side_of(path, "logical_height", line.c_str() + 15);
    }
    if (w && h) {
        *width = w;
        *height = h;
    }
}

int launcher_window_size_save(const char *config_path, int width, int height) {
    if (!config_path || !config_path[0] || !window_side_ok(width) || !window_side_ok(height)) return 0;
    char path[1024];
    if (!window_file_path(config_path, path, sizeof path)) return 0;
    char text[128];
    const int n = snprintf(text, sizeof text,
                           "# Launcher dimensions in logical UI units.\nlogical_width=%d\nlogical_height=%d\n", width,
                           height);
    return n > 0 && (size_t)n < sizeof text && ini_write_whole(path, text, (size_t)n);
}

// ============================================================================
// theme_game.ini
// ============================================================================

namespace {

const char *const kThemeTokens[kThemeColorCount] = {
    "background", "background2", "panel", "panel_hovered", "control",    "control_hovered", "border", "accent",
    "accent_dim", "accent_text", "accent2", "text",        "text_muted", "good",            "warn",   "focus_ring",
};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool parse_colour(const char *v, LvkColor *out) {
    size_t n = strlen(v);
    if (v[0] != '#' || (n != 7 && n != 9)) return false;
    float parts[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < (n - 1) / 2; ++i) {
        int hi = hex_digit(v[1 + 2 * i]), lo = hex_digit(v[2 + 2 * i]);
        if (hi < 0 || lo < 0) return false;
        parts[i] = (float)(hi * 16 + lo) / 255.0f;
    }
    *out = {parts[0], parts[1], parts[2], parts[3]};
    return true;
}

void theme_line(char *raw, size_t length, bool &in_colors, LauncherThemeOverrides *out) {
    char saved = raw[length];
    raw[length] = '\0';
    char *line = lm_trim(raw);
    if (!*line || *line == ';') {
    } else if (*line == '[') {
        in_colors = strcmp(line, "[colors]") == 0;
    } else if (in_colors) {
        char *eq = strchr(line, '=');
        if (eq) {
            char whole[4096];
            snprintf(whole, sizeof whole, "%s", line);
            *eq = '\0';
            const char *token = lm_trim(line);
            char *value = eq + 1;
            while (blank(*value)) ++value;
            for (char *c = value; *c; ++c) {
                // ";" always starts a comment, "#" only after white space.
                if (*c == ';' || (*c == '#' && c > value && blank(c[-1]))) {
                    *c = '\0';
                    break;
                }
            }
            value = lm_trim(value);
            int index = -1;
            for (int i = 0; i < kThemeColorCount; ++i)
                if (strcmp(token, kThemeTokens[i]) == 0) index = i;
            LvkColor colour;
            if (index >= 0 && parse_colour(value, &colour)) {
                out->colors[index] = colour;
                out->mask |= 1u << index;
            } else if (index >= 0) {
                char name[64];
                snprintf(name, sizeof name, "theme_game.ini [colors] %s", token);
                bad_value_say(name, value, "#RRGGBB or #RRGGBBAA in hex", "the theme's own colour");
            } else {
                fprintf(stderr, "tarvex-ui: theme_game.ini: skipped \"%s\"\n", whole);
            }
        }
    }
    raw[length] = saved;
}

}  // namespace

void launcher_theme_overrides_parse(const char *text, size_t length, LauncherThemeOverrides *out) {
    memset(out, 0, sizeof *out);
    if (!text) return;
    char *copy = (char *)malloc(length + 1);
    if (!copy) return;
    memcpy(copy, text, length);
    copy[length] = '\0';
    bool in_colors = false;
    each_line(copy, length, [&](char *line, size_t n) { theme_line(line, n, in_colors, out); });
    free(copy);
}

void launcher_theme_overrides_load(const char *assets_dir) {
    if (g_game_overrides_loaded) return;
    g_game_overrides_loaded = true;
    memset(&g_game_overrides, 0, sizeof g_game_overrides);
    char dir[4096], path[4200];
    if (!launcher_assets_dir_resolve(assets_dir ? assets_dir : "", dir)) return;
    snprintf(path, sizeof path, "%s/theme_game.ini", dir);
    size_t length = 0;
    char *text = read_text_file(path, 65536, &length);
    if (!text) return;
    launcher_theme_overrides_parse(text, length, &g_game_overrides);
    free(text);
}

size_t launcher_assets_dir_resolve(const char *dir, char *out) {
    static char s_last_in[4096], s_last_out[4096];
    static bool s_have_last = false;
    out[0] = '\0';
    size_t n = dir ? strlen(dir) : 0;
    if (n == 0 || n >= 4096) return 0;
    if (s_have_last && strcmp(dir, s_last_in) == 0) {
        memcpy(out, s_last_out, strlen(s_last_out) + 1);
        return strlen(out);
    }
    char stripped[4096];
    memcpy(stripped, dir, n + 1);
    while (n > 1 && (stripped[n - 1] == '/' || stripped[n - 1] == '\\')) stripped[--n] = '\0';
    const char *answer = stripped;
    char candidate[4096];
    struct stat st;
    if (n + sizeof "/assets" <= sizeof candidate) {
        memcpy(candidate, stripped, n);
        memcpy(candidate + n, "/assets", sizeof "/assets");
        if (stat(candidate, &st) == 0 && S_ISDIR(st.st_mode)) answer = candidate;
    }
    snprintf(out, 4096, "%s", answer);
    memcpy(s_last_in, dir, strlen(dir) + 1);
    memcpy(s_last_out, out, strlen(out) + 1);
    s_have_last = true;
    return strlen(out);
}

// ============================================================================
// config.ini settings
// ============================================================================

#define SET_FIELD(f) offsetof(TarvexLauncherCSettings, f)

const LauncherSettingRow kSettings[kLauncherSettingRows] = {
    {"Graphics", "WindowScale", SET_FIELD(window_scale), 0, kGateNone, kSetInt, 1, 8},
    {"Graphics", "Fullscreen", SET_FIELD(fullscreen), 0, kGateNone, kSetInt, 0, 2},
    {"Graphics", "IgnoreAspectRatio", SET_FIELD(ignore_aspect_ratio), 0, kGateNone, kSetBool, 0, 1},
    {"Graphics", "LinearFiltering", SET_FIELD(linear_filter), 0, kGateNone, kSetBool, 0, 1},
    {"Graphics", "OutputMethod", SET_FIELD(video_backend), 0, kGateNone, kSetOutput, 0, 2},
    {"Graphics", "Shader", SET_FIELD(shader_path), 512, kGateShader, kSetText, 0, 0},
    {"Graphics", "DisplayAspect", SET_FIELD(aspect_index), 0, kGateAspect, kSetAspect, 0, 2},
    {"Graphics", "FrameBlend", SET_FIELD(frame_blending), 0, kGateFrameBlend, kSetBool, 0, 1},
    {"Graphics", "VSync", SET_FIELD(vsync_mode), 0, kGateVsync, kSetVsync, 1, 3},
    {"Graphics", "Renderer", SET_FIELD(renderer_id), 64, kGateRenderer, kSetText, 0, 0},
    {"Sound", "EnableAudio", SET_FIELD(enable_audio), 0, kGateNone, kSetBool, 0, 1},
    {"Sound", "AudioFreq", SET_FIELD(frequency), 0, kGateNone, kSetInt, 8000, 96000},
    {"Sound", "Volume", SET_FIELD(volume), 0, kGateNone, kSetInt, 0, 100},
    {"Sound", "Msu1Enabled", SET_FIELD(msu1_enabled), 0, kGateAudioTracks, kSetBool, 0, 1},
    {"Sound", "Msu1Dir", SET_FIELD(msu1_folder), 512, kGateAudioTracks, kSetText, 0, 0},
    {"General", "SkipLauncher", SET_FIELD(skip_launcher), 0, kGateNone, kSetBool, 0, 1},
    {"General", "RunAhead", SET_FIELD(run_ahead), 0, kGateRunAhead, kSetInt, 0, 4},
    {"Rewind", "Enabled", SET_FIELD(rewind_enabled), 0, kGateRewind, kSetBool, 0, 1},
    {"Rewind", "Depth", SET_FIELD(rewind_depth), 0, kGateRewind, kSetInt, 1, 600},
    {"Rewind", "Interval", SET_FIELD(rewind_interval), 0, kGateRewind, kSetInt, 1, 60},
    {"Controller", "SourceP1", SET_FIELD(player_source[0]), 0, kGateNone, kSetInt, 0, 2},
    {"Controller", "SourceP2", SET_FIELD(player_source[1]), 0, kGateNone, kSetInt, 0, 2},
    {"GamepadMap", "Deadzone", SET_FIELD(player_deadzone[0]), 0, kGateNone, kSetInt, 0, 100},
    {"GamepadMap", "DeadzoneP2", SET_FIELD(player_deadzone[1]), 0, kGateNone, kSetInt, 0, 100},
    {"Controller", "GuidP1", SET_FIELD(player_pad_guid[0]), 40, kGateNone, kSetText, 0, 0},
    {"Controller", "GuidP2", SET_FIELD(player_pad_guid[1]), 40, kGateNone, kSetText, 0, 0},
};

#undef SET_FIELD

namespace {

const char *const kOutputNames[3] = {"SDL", "SDL-Software", "OpenGL"};
const char *const kAspectNames[3] = {"4:3", "8:7", "1:1"};

struct Word {
    const char *text;
    int value;
};
const Word kVsyncWords[] = {{"1", 1}, {"true", 1}, {"0", 2}, {"false", 2}, {"adaptive", 3}};
const Word kAspectWords[] = {{"4:3", 0}, {"CRT", 0},         {"0", 0}, {"8:7", 1},         {"SquarePixels", 1},
                             {"1", 1},   {"1:1", 2},         {"2", 2}, {"SquareFrame", 2}};
const Word kBoolWords[] = {{"true", 1}, {"false", 0}};

template <size_t N>
bool word_value(const Word (&words)[N], const char *text, int *out) {
    for (const Word &w : words)
        if (equal(text, w.text)) {
            *out = w.value;
            return true;
        }
    return false;
}

bool decimal(const char *text, int *out) {
    if (!*text) return false;
    char *end = nullptr;
    errno = 0;
    long v = strtol(text, &end, 10);
    if (errno || *end || v < INT_MIN || v > INT_MAX) return false;
    *out = (int)v;
    return true;
}

const char *config_file_of(const TarvexLauncherCConfig *config) {
    return (config->config_path && config->config_path[0]) ? config->config_path : "config.ini";
}

int32_t *int_field(TarvexLauncherCSettings *s, const LauncherSettingRow &row) {
    return (int32_t *)((char *)s + row.offset);
}
const int32_t *int_field(const TarvexLauncherCSettings *s, const LauncherSettingRow &row) {
    return (const int32_t *)((const char *)s + row.offset);
}

void apply_setting(const TarvexLauncherCConfig *config, TarvexLauncherCSettings *s, const char *section,
                   const char *key, char *value) {
    for (const LauncherSettingRow &row : kSettings) {
        if (!equal(section, row.section) || !equal(key, row.key) || !launcher_setting_gate_open(config, row.gate))
            continue;
        if (row.kind == kSetText) {
            if (strlen(value) < row.capacity) memcpy((char *)s + row.offset, value, strlen(value) + 1);
            return;
        }
        value[strcspn(value, "#;")] = '\0';
        int v;
        if (launcher_setting_parse(row, lm_trim(value), &v)) *int_field(s, row) = v;
        return;
    }
}

LauncherKvWriter s_kv_writer = nullptr;

void kv_write(const char *path, const char *section, const char *key, const char *value) {
    if (s_kv_writer)
        s_kv_writer(path, section, key, value);
    else
        launcher_ini_kv_write(path, section, key, value);
}

// A text that ends within its capacity and holds no line break.
bool writable_text(const char *t, size_t capacity) {
    size_t n = strnlen(t, capacity);
    return n < capacity && !memchr(t, '\r', n) && !memchr(t, '\n', n);
}

}  // namespace

int launcher_settings_supported(const TarvexLauncherCConfig *config) {
    return config && config->console_name && equal(config->console_name, "SUPER NINTENDO");
}

int launcher_setting_gate_open(const TarvexLauncherCConfig *c, int gate) {
    switch (gate) {
    case kGateShader: return c->has_shader != 0;
    case kGateAspect: return c->has_aspect_option != 0;
    case kGateFrameBlend: return c->has_frame_blending != 0;
    case kGateVsync: return c->has_vsync != 0;
    case kGateRenderer: return c->has_renderer_choice != 0;
    case kGateAudioTracks: return c->has_msu1 != 0;
    case kGateRunAhead: return c->has_run_ahead != 0;
    case kGateRewind: return c->has_rewind != 0;
    default: return 1;
    }
}

int launcher_setting_parse(const LauncherSettingRow &row, const char *value, int *out) {
    int v;
    bool ok = false;
    switch (row.kind) {
    case kSetInt: ok = decimal(value, &v); break;
    case kSetBool: ok = word_value(kBoolWords, value, &v) || decimal(value, &v); break;
    case kSetOutput:
        for (int i = 0; i < 3; ++i)
            if (equal(value, kOutputNames[i])) {
                v = i;
                ok = true;
            }
        break;
    case kSetVsync: ok = word_value(kVsyncWords, value, &v); break;
    case kSetAspect: ok = word_value(kAspectWords, value, &v); break;
    default: return 0;
    }
    if (!ok || v < row.min || v > row.max) return 0;
    *out = v;
    return 1;
}

void launcher_settings_read_config_ini(const TarvexLauncherCConfig *config, TarvexLauncherCSettings *settings) {
    if (!config || !settings || config->game_running || !launcher_settings_supported(config)) return;
    size_t length = 0;
    char *text = read_text_file(config_file_of(config), (size_t)64 << 20, &length);
    if (!text) return;
    char section[64] = "";
    each_line(text, length, [&](char *raw, size_t n) {
        if (n > 2047) return;  // too long: ignored whole
        raw[n] = '\0';
        char *line = lm_trim(raw);
        if (!*line || *line == '#' || *line == ';') return;
        size_t ln = strlen(line);
        if (line[0] == '[' && line[ln - 1] == ']') {
            line[ln - 1] = '\0';
            snprintf(section, sizeof section, "%s", lm_trim(line + 1));
            lm_trim_shift(section);
            return;
        }
        char *eq = strchr(line, '=');
        if (!eq) return;
        *eq = '\0';
        apply_setting(config, settings, section, lm_trim(line), lm_trim(eq + 1));
    });
    free(text);
}

void launcher_settings_write_config_ini(const TarvexLauncherCConfig *config, const TarvexLauncherCSettings *s,
                                        const TarvexLauncherCSettings *snap) {
    if (!config || !s || !snap || !launcher_settings_supported(config)) return;
    const char *path = config_file_of(config);
    for (const LauncherSettingRow &row : kSettings) {
        if (!launcher_setting_gate_open(config, row.gate)) continue;
        if (row.kind == kSetText) {
            const char *now = (const char *)s + row.offset, *before = (const char *)snap + row.offset;
            if (!writable_text(now, row.capacity) || !writable_text(before, row.capacity)) continue;
            if (strcmp(now, before) != 0) kv_write(path, row.section, row.key, now);
            continue;
        }
        int v = *int_field(s, row);
        if (v == *int_field(snap, row) || v < row.min || v > row.max) continue;
        char number[16];
        const char *word = number;
        switch (row.kind) {
        case kSetOutput: word = kOutputNames[v]; break;
        case kSetAspect: word = kAspectNames[v]; break;
        case kSetVsync: word = v == 2 ? "0" : v == 3 ? "adaptive" : "1"; break;
        default: snprintf(number, sizeof number, "%d", v); break;
        }
        kv_write(path, row.section, row.key, word);
    }
    for (int p = 0; p < 2; ++p) {
        if (s->player_source[p] == snap->player_source[p]) continue;
        kv_write(path, "GamepadMap", p ? "EnableGamepad2" : "EnableGamepad1",
                 s->player_source[p] == 2 ? "true" : "false");
    }
}

void launcher_settings_set_kv_writer(LauncherKvWriter fn) { s_kv_writer = fn; }

// ============================================================================
// Hotkeys
// ============================================================================

const char *const kHotkeyKey[kLmHotkeys] = {
    "Fullscreen",    "Reset",         "Pause",        "PauseDimmed", "Turbo",     "WindowBigger", "WindowSmaller",
    "VolumeUp",      "VolumeDown",    "DisplayPerf",  "ToggleRenderer", "SolarBrighter", "SolarDimmer", "SolarLive",
    "Rewind",        "SaveStateMenu", "OpenLauncher", "TurboToggle", "QuickSave", "QuickLoad",    "Screenshot",
};
const char *const kHotkeyDef[kLmHotkeys] = {
    "Alt+Return", "Ctrl+R", "Shift+P", "P",  "Tab",    "",   "",         "Keypad +", "Keypad -", "F",          "R",
    "",           "",       "",        "F8", "F7",     "Ctrl+L", "F9",   "F5",       "Shift+F5", "PrintScreen",
};

const char *const kExtraKeyNames[4] = {"Rewind", "SaveStateMenu", "Turbo", "TurboToggle"};

namespace {

// Default scancodes of the extra keys (SDL: F8 65, F7 64, Tab 43, F9 66).
const int32_t kExtraKeyDefaults[4] = {65, 64, 43, 66};

bool psx_family(const LauncherModel *m) {
    return m->profile && m->profile->id && (strcmp(m->profile->id, "psx") == 0 || strcmp(m->profile->id, "ps2") == 0);
}

int extra_key_count(const LauncherModel *m) { return m->assist_key_count < 4 ? m->assist_key_count : 4; }

void set_extra_key(LauncherModel *m, TarvexLauncherCSettings *block, int i, int32_t code) {
    m->settings.assist_keys[i] = code;
    if (block) block->assist_keys[i] = code;
}

}  // namespace

void launcher_hotkeys_apply_keymap(LauncherModel *m, TarvexLauncherCSettings *block, const char *text,
                                   size_t length) {
    char *copy = (char *)malloc(length + 1);
    if (!copy) return;
    memcpy(copy, text, length);
    copy[length] = '\0';
    bool in_keymap = false;
    each_line(copy, length, [&](char *raw, size_t n) {
        raw[n] = '\0';
        char *line = lm_trim(raw);
        if (*line == '[') {
            char *close = strchr(line, ']');
            if (close) *close = '\0';
            in_keymap = equal(lm_trim(line + 1), "KeyMap");
            return;
        }
        if (!in_keymap || !*line || *line == '#') return;
        char *eq = strchr(line, '=');
        if (!eq) return;
        *eq = '\0';
        const char *name = lm_trim(line);
        char *value = eq + 1;
        value[strcspn(value, "#")] = '\0';
        value = lm_trim(value);
        for (int h = 0; h < kLmHotkeys; ++h) {
            if (!equal(name, kHotkeyKey[h])) continue;
            bool unbound = !*value || equal(value, "None") || equal(value, "(unbound)");
            copy_str(m->hotkey_labels[h], sizeof m->hotkey_labels[h], unbound ? "(unbound)" : value);
        }
        if (!psx_family(m)) return;
        for (int i = 0; i < extra_key_count(m); ++i) {
            if (!equal(name, kExtraKeyNames[i])) continue;
            int32_t code = strpbrk(value, "+,") ? 0 : (int32_t)SDL_GetScancodeFromName(value);
            set_extra_key(m, block, i, code);
        }
    });
    free(copy);
}

void launcher_hotkeys_load(LauncherModel *m, TarvexLauncherCSettings *block, const char *config_path) {
    for (int h = 0; h < kLmHotkeys; ++h) copy_str(m->hotkey_labels[h], sizeof m->hotkey_labels[h], kHotkeyDef[h]);
    if (psx_family(m))
        for (int i = 0; i < extra_key_count(m); ++i) set_extra_key(m, block, i, kExtraKeyDefaults[i]);
    const char *path = (config_path && config_path[0]) ? config_path : "config.ini";
    size_t length = 0;
    char *text = read_text_file(path, (size_t)64 << 20, &length);
    if (!text) return;
    launcher_hotkeys_apply_keymap(m, block, text, length);
    free(text);
}
