#include "settings.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher_entry.h"
#include "user_file.h"

AppConfig g_app_config;
PlayerInputMap g_input_map[kGenMaxPlayers];

const uint16_t k_btn_bit[kGenButtonCount] = {1, 2, 4, 8, 64, 16, 32, 128, 256, 512, 1024, 2048};

const char *const custom_aspects[4] = {"fit", "16:9", "21:9", "32:9"};

namespace {

// The enhancement defaults live apart so the provider's reset has one source.
int s_default_custom_widescreen = 0;
int s_default_custom_aspect = 0;

enum Section {
    kSecNone,
    kSecVideo,
    kSecAudio,
    kSecLauncher,
    kSecModsWidescreen,
    kSecRewind,
    kSecModsDiagnostics,
    kSecGameplay,
    kSecPlayer1,  // kSecPlayer1 + n for player n + 1
};

struct SectionName {
    const char *name;
    int section;
};

const SectionName kSectionNames[] = {
    {"video", kSecVideo},
    {"audio", kSecAudio},
    {"launcher", kSecLauncher},
    {"mods.widescreen", kSecModsWidescreen},
    {"rewind", kSecRewind},
    {"mods.diagnostics", kSecModsDiagnostics},
    {"gameplay", kSecGameplay},
    {"input.p1", kSecPlayer1 + 0},
    {"input.p2", kSecPlayer1 + 1},
    {"input.p3", kSecPlayer1 + 2},
    {"input.p4", kSecPlayer1 + 3},
    {"input.p5", kSecPlayer1 + 4},
    {"input.p6", kSecPlayer1 + 5},
};

enum LoadRule {
    kRuleAsRead,
    kRuleClamp0To2,
    kRuleInternalScale,
    kRuleFill,
    kRuleNonzeroIsOne,
    kRuleOnlyOneIsOne,
    kRuleAspect,
    kRulePresentationRate,
    kRuleFrequency,
};

struct SettingKey {
    int section;
    const char *key;
    size_t offset;
    LoadRule rule;
};

const SettingKey kSettingKeys[] = {
    {kSecVideo, "window_scale", offsetof(AppConfig, window_scale), kRuleAsRead},
    {kSecVideo, "fullscreen", offsetof(AppConfig, fullscreen), kRuleClamp0To2},
    {kSecVideo, "linear_filter", offsetof(AppConfig, linear_filter), kRuleAsRead},
    {kSecVideo, "internal_scale", offsetof(AppConfig, internal_scale), kRuleInternalScale},
    {kSecVideo, "integer_scale", offsetof(AppConfig, integer_scale), kRuleAsRead},
    {kSecVideo, "widescreen", offsetof(AppConfig, widescreen), kRuleAsRead},
    {kSecVideo, "widescreen_cells", offsetof(AppConfig, widescreen_cells), kRuleAsRead},
    {kSecVideo, "widescreen_fill", offsetof(AppConfig, widescreen_fill), kRuleFill},
    {kSecVideo, "widescreen_adaptive", offsetof(AppConfig, widescreen_adaptive), kRuleNonzeroIsOne},
    {kSecModsWidescreen, "enabled", offsetof(AppConfig, custom_widescreen), kRuleOnlyOneIsOne},
    {kSecModsWidescreen, "aspect", offsetof(AppConfig, custom_aspect), kRuleAspect},
    {kSecVideo, "presentation_rate", offsetof(AppConfig, presentation_rate), kRulePresentationRate},
    {kSecGameplay, "run_as_original", offsetof(AppConfig, run_as_original), kRuleNonzeroIsOne},
    {kSecAudio, "volume", offsetof(AppConfig, volume), kRuleAsRead},
    {kSecAudio, "frequency", offsetof(AppConfig, frequency), kRuleFrequency},
    {kSecAudio, "bypass_filter", offsetof(AppConfig, bypass_filter), kRuleOnlyOneIsOne},
    {kSecLauncher, "skip_launcher", offsetof(AppConfig, skip_launcher), kRuleAsRead},
    {kSecRewind, "enabled", offsetof(AppConfig, rewind_enabled), kRuleNonzeroIsOne},
    {kSecRewind, "depth", offsetof(AppConfig, rewind_depth), kRuleAsRead},
    {kSecRewind, "interval", offsetof(AppConfig, rewind_interval), kRuleAsRead},
    {kSecModsDiagnostics, "enabled", offsetof(AppConfig, diagnostics_enabled), kRuleNonzeroIsOne},
};

// Base-10 like strtol, saturated to the 32-bit field width so a huge number
// cannot wrap into a small one.
long settings_read_number(const char *text) {
    long v = strtol(text, nullptr, 10);
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    return v;
}

int32_t settings_apply_rule(LoadRule rule, const char *value) {
    if (rule == kRuleAspect) {
        int index = app_config_aspect_index(value);
        return index < 0 ? 0 : index;
    }
    long v = settings_read_number(value);
    switch (rule) {
    case kRuleClamp0To2: return v < 0 ? 0 : (v > 2 ? 2 : (int32_t)v);
    case kRuleInternalScale: return (v >= 1 && v <= 64) ? (int32_t)v : 1;
    case kRuleFill: return (v >= 0 && v <= 2) ? (int32_t)v : 0;
    case kRuleNonzeroIsOne: return v != 0 ? 1 : 0;
    case kRuleOnlyOneIsOne: return v == 1 ? 1 : 0;
    case kRulePresentationRate: return (v == 120 || v == 144 || v == -1) ? (int32_t)v : 0;
    case kRuleFrequency: return (v == 32000 || v == 32040 || v == 44100) ? (int32_t)v : 48000;
    default: return (int32_t)v;
    }
}

// A value with no number at its start (strtol would read nothing and give 0)
// keeps the field as it is, with one line saying so.
bool has_number(const char *key, const char *value) {
    char *end = nullptr;
    (void)strtol(value, &end, 10);
    if (end != value) return true;
    fprintf(stderr, "[settings] %s = '%s' is not a number; keeping the current value\n", key, value);
    return false;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_trailing_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Trims in place: leading blanks and tabs, trailing blanks, tabs, CR, LF.
char *trim(char *s) {
    while (is_blank(*s)) s++;
    size_t n = strlen(s);
    while (n > 0 && is_trailing_space(s[n - 1])) s[--n] = '\0';
    return s;
}

int button_index(const char *name) {
    for (int i = 0; i < kGenButtonCount; i++)
        if (strcmp(name, kGenKeyName[i]) == 0) return i;
    return -1;
}

void load_player_key(PlayerInputMap *p, const char *key, const char *value) {
    if (strncmp(key, "pad.", 4) != 0 && !has_number(key, value)) return;
    if (strcmp(key, "device") == 0) {
        p->device = (int32_t)settings_read_number(value);
    } else if (strcmp(key, "pad_type") == 0) {
        p->pad_type = (int32_t)settings_read_number(value);
    } else if (strcmp(key, "deadzone") == 0) {
        p->deadzone = (int32_t)settings_read_number(value);
    } else if (strncmp(key, "key.", 4) == 0) {
        int b = button_index(key + 4);
        if (b >= 0) p->keys[b] = (int32_t)settings_read_number(value);
    } else if (strncmp(key, "pad.", 4) == 0) {
        int b = button_index(key + 4);
        if (b >= 0) gen_parse_pad(value, &p->pad_binds[b]);
    }
}

void load_line(char *raw, int *section) {
    char *line = trim(raw);
    if (line[0] == '\0' || line[0] == '#' || line[0] == ';') return;
    if (line[0] == '[') {
        char *close = strchr(line, ']');
        if (!close) return;
        *close = '\0';
        *section = kSecNone;
        for (const SectionName &s : kSectionNames)
            if (strcmp(line + 1, s.name) == 0) *section = s.section;
        return;
    }
    char *eq = strchr(line, '=');
    if (!eq) return;
    *eq = '\0';
    char *key = trim(line);
    char *value = trim(eq + 1);
    if (*section >= kSecPlayer1) {
        load_player_key(&g_input_map[*section - kSecPlayer1], key, value);
        return;
    }
    for (const SettingKey &k : kSettingKeys) {
        if (k.section == *section && strcmp(k.key, key) == 0) {
            if (k.rule != kRuleAspect && !has_number(key, value)) return;
            int32_t v = settings_apply_rule(k.rule, value);
            memcpy(reinterpret_cast<char *>(&g_app_config) + k.offset, &v, sizeof v);
            return;
        }
    }
}

const char *aspect_text(int32_t index) { return (index >= 0 && index <= 3) ? custom_aspects[index] : "fit"; }

}  // namespace

void app_config_set_defaults() {
    AppConfig &c = g_app_config;
    c.window_scale = 2;
    c.fullscreen = 0;
    c.linear_filter = 0;
    c.internal_scale = 1;
    c.integer_scale = 0;
    c.widescreen = 1;
    c.widescreen_cells = 8;
    c.widescreen_fill = 0;
    c.widescreen_adaptive = 1;
    c.custom_widescreen = s_default_custom_widescreen;
    c.custom_aspect = s_default_custom_aspect;
    c.presentation_rate = 0;
    c.run_as_original = 0;
    c.volume = 100;
    c.frequency = 48000;
    c.bypass_filter = 0;
    c.skip_launcher = 0;
    c.rewind_enabled = 1;
    c.rewind_depth = 60;
    c.rewind_interval = 6;
    c.diagnostics_enabled = 1;
}

void input_map_set_defaults() {
    memset(g_input_map, 0, sizeof g_input_map);
    PlayerInputMap &p1 = g_input_map[0];
    p1.device = 3;
    p1.pad_type = 0;
    p1.deadzone = 25;
    memcpy(p1.keys, kGenDefaultKeyP1, sizeof p1.keys);
    memcpy(p1.pad_binds, kGenDefaultPad, sizeof p1.pad_binds);

    PlayerInputMap &p2 = g_input_map[1];
    p2.device = 0;
    p2.pad_type = 0;
    p2.deadzone = 25;
    memcpy(p2.keys, kGenDefaultKeyP2, sizeof p2.keys);
    memcpy(p2.pad_binds, kGenDefaultPad, sizeof p2.pad_binds);

    for (int i = 2; i < kGenMaxPlayers; i++) {
        g_input_map[i] = p1;
        g_input_map[i].device = 2;
        memset(g_input_map[i].keys, 0, sizeof g_input_map[i].keys);
    }
}

int app_config_aspect_index(const char *text) {
    if (!text) return -1;
    if (strcmp(text, "adaptive") == 0 || strcmp(text, "fit") == 0) return 0;
    for (int i = 1; i < 4; i++)
        if (strcmp(text, custom_aspects[i]) == 0) return i;
    return -1;
}

void app_config_load(const char *path) {
    FILE *f = path ? user_file_open_noted("[settings]", path, kSettingsFileMax, nullptr) : nullptr;
    if (!f) return;
    // A line longer than the buffer arrives in pieces; each piece is a line.
    char buf[512];
    int section = kSecNone;
    while (fgets(buf, sizeof buf, f)) load_line(buf, &section);
    fclose(f);
}

void app_config_replay_text(char *out, size_t room) {
    static const char *const kAspects[4] = {"fit", "16:9", "21:9", "32:9"};
    const AppConfig &c = g_app_config;
    const char *aspect = c.custom_aspect >= 0 && c.custom_aspect <= 3 ? kAspects[c.custom_aspect] : "fit";
    std::snprintf(out, room,
                  "[video]\nwindow_scale = %d\nfullscreen = 0\nlinear_filter = %d\nwidescreen = %d\nwidescreen_cells = "
                  "%d\npresentation_rate = %d\n[audio]\nvolume = %d\nbypass_filter = %d\n[launcher]\nskip_launcher = "
                  "1\n[rewind]\nenabled = 0\n[mods.widescreen]\nenabled = %d\naspect = %s\n[mods.diagnostics]\nenabled "
                  "= 0\n",
                  c.window_scale, c.linear_filter, c.widescreen, c.widescreen_cells, c.presentation_rate, c.volume,
                  c.bypass_filter, c.custom_widescreen, aspect);
}

int app_config_save(const char *path) {
    if (!path) return 0;
    // Written whole in memory, then put in place: a failed write keeps the
    // old file rather than a cut-off one.
    char *text = nullptr;
    size_t length = 0;
    FILE *f = open_memstream(&text, &length);
    if (!f) return 0;
    const AppConfig &c = g_app_config;
    fputs("# segagenesistarvex launcher settings. Edited by the launcher;\n"
          "# hand-editable. SDL scancodes are numeric (see SDL_scancode.h).\n"
          "\n",
          f);
    fprintf(f,
            "[video]\nwindow_scale = %d\nfullscreen = %d\nlinear_filter = %d\ninternal_scale = %d\n"
            "integer_scale = %d\nwidescreen = %d\nwidescreen_cells = %d\nwidescreen_adaptive = %d\n"
            "widescreen_fill = %d\npresentation_rate = %d\n\n",
            c.window_scale, c.fullscreen, c.linear_filter, c.internal_scale, c.integer_scale, c.widescreen,
            c.widescreen_cells, c.widescreen_adaptive, c.widescreen_fill, c.presentation_rate);
    fprintf(f, "[audio]\nvolume = %d\nfrequency = %d\nbypass_filter = %d\n\n", c.volume, c.frequency,
            c.bypass_filter);
    fprintf(f, "[launcher]\nskip_launcher = %d\n\n", c.skip_launcher);
    fprintf(f, "[rewind]\nenabled = %d\ndepth = %d\ninterval = %d\n\n", c.rewind_enabled, c.rewind_depth,
            c.rewind_interval);
    fprintf(f, "[mods.widescreen]\nenabled = %d\naspect = %s\n\n", c.custom_widescreen, aspect_text(c.custom_aspect));
    fprintf(f, "[gameplay]\nrun_as_original = %d\n\n", c.run_as_original);
    fprintf(f, "[mods.diagnostics]\nenabled = %d\n\n", c.diagnostics_enabled);
    for (int n = 0; n < kGenMaxPlayers; n++) {
        const PlayerInputMap &p = g_input_map[n];
        fprintf(f, "[input.p%d]\n", n + 1);
        fprintf(f, "device = %d        ; 0 none, 1 keyboard, 2 gamepad, 3 both\n", p.device);
        fprintf(f, "pad_type = %d      ; 0 = 3-button, 1 = 6-button\n", p.pad_type);
        fprintf(f, "deadzone = %d\n", p.deadzone);
        for (int b = 0; b < kGenButtonCount; b++) fprintf(f, "key.%s = %d\n", kGenKeyName[b], p.keys[b]);
        for (int b = 0; b < kGenButtonCount; b++) {
            char text[kPadBindTextSize];
            format_pad_bind(&p.pad_binds[b], text);
            fprintf(f, "pad.%s = %s\n", kGenKeyName[b], text);
        }
        fputc('\n', f);
    }
    int why = ferror(f) ? ENOMEM : 0;
    if (fclose(f) != 0) why = ENOMEM;
    if (why == 0) why = user_file_replace(path, text, length);
    free(text);
    if (why != 0)
        fprintf(stderr, "[settings] could not write %s (%s); the file is as it was\n", path, user_file_reason(why));
    return why == 0 ? 1 : 0;
}

void app_config_apply_video(const VideoExtensionCallbacks *callbacks) {
    if (!callbacks) return;
    if (callbacks->set_presentation_rate) callbacks->set_presentation_rate(g_app_config.presentation_rate != 0 ? 1 : 0);
    if (callbacks->set_widescreen)
        callbacks->set_widescreen(g_app_config.custom_widescreen == 0 ? "off" : aspect_text(g_app_config.custom_aspect));
}
