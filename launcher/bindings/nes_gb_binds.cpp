#include "nes_gb_binds.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "binding_dispatch.h"
#include "binding_labels.h"
#include "ini_files.h"
#include "kb_adapter.h"
#include "launcher_model.h"
#include "user_file.h"

const char *const kGbActionName[8] = {"up", "down", "left", "right", "a", "b", "start", "select"};
const char *const kNesCameraKeyName[12] = {"look_up",  "look_down", "look_left",      "look_right",
                                           "roll_left", "roll_right", "zoom_in",       "zoom_out",
                                           "sprite_smaller", "sprite_larger", "reset", "toggle"};
const int32_t kNesDefaultsP1[8] = {82, 81, 80, 79, 29, 27, 40, 49};
const int32_t kNesDefaultsP2[8] = {26, 22, 4, 7, 14, 15, 49, 229};
const int32_t kNesCameraDefaults[12] = {96, 90, 92, 94, 95, 97, 87, 86, 89, 91, 93, 98};
const int32_t kGbDefaults[8][2] = {{82, 26}, {81, 22}, {80, 4}, {79, 7}, {29, 13}, {27, 14}, {40, 0}, {42, 229}};

int32_t s_nes_binds[4][8];
int32_t s_nes_camera_binds[12];
uint8_t s_nes_camera_seen[12];
int s_nes_zapper_mouse = 1;
int s_nes_zapper_crosshair = 1;
int s_nes_binds_init = 0;

int32_t s_gb_binds[8][2];
int s_gb_binds_init = 0;

namespace {

// Write order of a player's keys: a, b, select, start, up, down, left, right.
const int kRunnerOrder[8] = {4, 5, 7, 6, 0, 1, 2, 3};

const char *key_name_or_none(int32_t code) {
    const char *name = code > 0 && code < SDL_NUM_SCANCODES ? SDL_GetScancodeName((SDL_Scancode)code) : nullptr;
    return name && *name ? name : "None";
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string trim(const std::string &s) {
    size_t a = 0, b = s.size();
    while (a < b && is_blank(s[a])) a++;
    while (b > a && is_blank(s[b - 1])) b--;
    return s.substr(a, b - a);
}

std::string lower(std::string s, size_t max) {
    if (s.size() > max) s.resize(max);
    for (char &c : s) c = (char)tolower((unsigned char)c);
    return s;
}

// Lines of at most 255 characters, as a fixed-buffer line reader sees them: a
// longer line continues as the next line.
std::vector<std::string> read_lines_255(const char *text, size_t length) {
    std::vector<std::string> out;
    std::string cur;
    for (size_t i = 0; i < length; i++) {
        cur.push_back(text[i]);
        if (text[i] == '\n' || cur.size() == 255) {
            out.push_back(cur);
            cur.clear();
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

void nes_defaults() {
    for (int b = 0; b < 8; b++) {
        s_nes_binds[0][b] = kNesDefaultsP1[b];
        s_nes_binds[1][b] = kNesDefaultsP2[b];
        s_nes_binds[2][b] = 0;
        s_nes_binds[3][b] = 0;
    }
    for (int i = 0; i < 12; i++) {
        s_nes_camera_binds[i] = kNesCameraDefaults[i];
        s_nes_camera_seen[i] = 0;
    }
    s_nes_zapper_mouse = 1;
    s_nes_zapper_crosshair = 1;
}

void nes_ensure(const char *path) {
    if (!s_nes_binds_init) tui_nes_binds_init(path);
}

const char *nes_path() { return launcher_keybinds_path_or("keybinds.ini"); }

bool nes_active(const LauncherModel *m) {
    return m && m->profile && m->profile->id && strcmp(m->profile->id, "nes") == 0 && !m->binds_in_config;
}

}  // namespace

// ============================================================================
// NES keybinds.ini
// ============================================================================

int32_t nes_kb_name_to_scancode(const char *name) {
    if (!name || !*name) return 0;
    int32_t code = (int32_t)SDL_GetScancodeFromName(name);
    if (code) return code;
    std::string n = lower(name, 31);
    static const struct {
        const char *alias;
        int32_t code;
    } kAliases[] = {{"enter", 40},   {"return", 40},    {"tab", 43},   {"space", 44},    {"lshift", 225},
                    {"rshift", 229}, {"lctrl", 224},    {"rctrl", 228}, {"backslash", 49}, {"escape", 41},
                    {"esc", 41},     {"backspace", 42}};
    for (const auto &a : kAliases)
        if (n == a.alias) return a.code;
    return 0;
}

void nes_kb_parse(const char *text, size_t length) {
    enum { kNone, kPlayer, kZapper, kCamera } section = kNone;
    int player = 0;
    for (const std::string &raw : read_lines_255(text, length)) {
        std::string line = trim(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            size_t end = line.find(']');
            std::string name = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
            section = kNone;
            if (name.size() == 7 && name.compare(0, 6, "player") == 0 && name[6] >= '1' && name[6] <= '4') {
                section = kPlayer;
                player = name[6] - '1';
            } else if (name == "zapper") {
                section = kZapper;
            } else if (name == "camera") {
                section = kCamera;
            }
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos || section == kNone) continue;
        std::string key = lower(trim(line.substr(0, eq)), std::string::npos);
        std::string value = trim(line.substr(eq + 1));
        if (section == kPlayer) {
            for (int b = 0; b < 8; b++)
                if (key == kGbActionName[b]) s_nes_binds[player][b] = nes_kb_name_to_scancode(value.c_str());
        } else if (section == kZapper) {
            std::string v = lower(value, 15);
            int on = v == "true" || v == "1" || v == "yes";
            if (key == "mouse") s_nes_zapper_mouse = on;
            else if (key == "crosshair") s_nes_zapper_crosshair = on;
        } else {
            for (int i = 0; i < 12; i++)
                if (key == kNesCameraKeyName[i]) {
                    s_nes_camera_binds[i] = nes_kb_name_to_scancode(value.c_str());
                    s_nes_camera_seen[i] = 1;
                }
        }
    }
}

void nes_kb_load_ini(const char *path) {
    size_t n = 0;
    char *text = path ? ini_read_whole(path, &n) : nullptr;
    if (!text) return;
    nes_kb_parse(text, n);
    free(text);
}

size_t nes_kb_format_new(char *out, size_t capacity) {
    std::string s =
        "# NES Controller Keybinds\n"
        "# Edit key names to customize. Use SDL key names.\n"
        "# Common keys: Z, X, Tab, Return, Up, Down, Left, Right\n"
        "# A, B, C, ..., W, S, D, K, L, Space, Left Shift, Right Shift\n"
        "\n";
    char line[160];
    for (int p = 0; p < 2; p++) {
        snprintf(line, sizeof line, "[player%d]\n", p + 1);
        s += line;
        for (int i = 0; i < 8; i++) {
            int b = kRunnerOrder[i];
            snprintf(line, sizeof line, "%s = %s\n", kGbActionName[b], key_name_or_none(s_nes_binds[p][b]));
            s += line;
        }
        s += "\n";
    }
    s += "[zapper]\n"
         "# Mouse as the Zapper light gun (default on for Zapper games):\n"
         "# left click = trigger, mouse position = aim.  Set false to disable.\n";
    s += std::string("mouse = ") + (s_nes_zapper_mouse ? "true" : "false") + "\n";
    s += "# Show a crosshair at the aim point (and hide the OS cursor).\n";
    s += std::string("crosshair = ") + (s_nes_zapper_crosshair ? "true" : "false") + "\n\n";
    s += "[camera]\n"
         "# Optional Voxel/3D camera keys. Gamepad look defaults to the right stick.\n";
    for (int i = 0; i < 12; i++) {
        snprintf(line, sizeof line, "%s = %s\n", kNesCameraKeyName[i], key_name_or_none(s_nes_camera_binds[i]));
        s += line;
    }
    s += "\n"
         "# Gamepad bindings (SDL game-controller button names).\n"
         "# Values may list multiple buttons separated by commas, e.g. \"a,b\".\n"
         "# Valid names: a b x y back start guide leftshoulder rightshoulder\n"
         "#   leftstick rightstick dpup dpdown dpleft dpright (use \"none\" to unbind).\n"
         "# deadzone: left-stick threshold 0-32767.  analog: stick also moves the d-pad.\n"
         "# Names are positional (a=bottom, b=right, x=left, y=top on an Xbox pad).\n"
         "\n";
    for (int g = 1; g <= 2; g++) {
        snprintf(line, sizeof line, "[gamepad%d]\n", g);
        s += line;
        s += "a = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\ndown = dpdown\nleft = dpleft\n"
             "right = dpright\ndeadzone = 16000\nanalog = true\n\n";
    }
    if (out && capacity) {
        size_t n = s.size() < capacity - 1 ? s.size() : capacity - 1;
        memcpy(out, s.data(), n);
        out[n] = '\0';
    }
    return s.size();
}

void tui_nes_binds_init(const char *path) {
    nes_defaults();
    FILE *f = path ? user_file_open(path, kIniFileMax, nullptr) : nullptr;
    if (f) {
        fclose(f);
        nes_kb_load_ini(path);
        for (int i = 0; i < 12; i++)
            if (!s_nes_camera_seen[i])
                launcher_ini_kv_write(path, "camera", kNesCameraKeyName[i], key_name_or_none(s_nes_camera_binds[i]));
    } else if (path) {
        size_t n = nes_kb_format_new(nullptr, 0);
        std::string text(n + 1, '\0');
        nes_kb_format_new(text.data(), text.size());
        ini_write_whole(path, text.data(), n);
    }
    s_nes_binds_init = 1;
}

int nes_kb_write_key(const char *path, int player, int button) {
    if (player < 0 || player > 3 || button < 0 || button > 7) return 0;
    char section[16];
    snprintf(section, sizeof section, "player%d", player + 1);
    return launcher_ini_kv_write(path, section, kGbActionName[button], key_name_or_none(s_nes_binds[player][button]));
}

int32_t kbn_get(const KbAdapter *, const char *path, int player, int button, int) {
    nes_ensure(path);
    if (player < 0 || player > 3 || button < 0 || button > 7) return 0;
    return s_nes_binds[player][button];
}

int32_t kbn_def(const KbAdapter *, int player, int button, int) {
    if (button < 0 || button > 7) return 0;
    if (player == 0) return kNesDefaultsP1[button];
    if (player == 1) return kNesDefaultsP2[button];
    return 0;
}

void kbn_apply(const KbAdapter *adapter, const char *path, int player, const int32_t *keys) {
    int per = adapter && adapter->keys > 0 ? adapter->keys : 1;
    for (int b = 0; adapter && b < adapter->buttons; b++) {
        if (b > 7 || player < 0 || player > 3) continue;
        nes_ensure(path);
        s_nes_binds[player][b] = keys[b * per];
        nes_kb_write_key(path, player, b);
    }
}

void launcher_binds_refresh_camera(LauncherModel *model) {
    if (!nes_active(model)) return;
    nes_ensure(nes_path());
    for (int i = 0; i < 12; i++) launcher_binds_key_label(s_nes_camera_binds[i], model->camera_labels[i]);
}

void launcher_binds_set_camera(LauncherModel *model, int action, int scancode) {
    if (!nes_active(model) || action < 0 || action > 11) return;
    const char *path = nes_path();
    nes_ensure(path);
    int32_t before = s_nes_camera_binds[action];
    s_nes_camera_binds[action] = scancode;
    if (!launcher_ini_kv_write(path, "camera", kNesCameraKeyName[action], key_name_or_none(scancode))) {
        s_nes_camera_binds[action] = before;
        launcher_binds_report_unwritten(path);
    }
    launcher_binds_key_label(s_nes_camera_binds[action], model->camera_labels[action]);
}

// ============================================================================
// GB and GBC runtime_prefs.ini
// ============================================================================

namespace {

bool gb_key_line_name(const char *name, size_t n, int *button, int *slot) {
    for (int b = 0; b < 8; b++)
        for (int s = 0; s < 2; s++) {
            char want[32];
            int len = snprintf(want, sizeof want, "keyboard.%s.%d", kGbActionName[b], s);
            if ((size_t)len == n && memcmp(want, name, n) == 0) {
                *button = b;
                *slot = s;
                return true;
            }
        }
    return false;
}

std::string gb_line(int b, int s) {
    char line[64];
    if (s_gb_binds[b][s])
        snprintf(line, sizeof line, "keyboard.%s.%d=key:%d", kGbActionName[b], s, (int)s_gb_binds[b][s]);
    else
        snprintf(line, sizeof line, "keyboard.%s.%d=none", kGbActionName[b], s);
    return line;
}

void gb_ensure(const char *path) {
    if (!s_gb_binds_init) tui_gb_binds_init(path);
}

}  // namespace

void gb_parse_prefs(const char *text, size_t length) {
    for (const std::string &raw : read_lines_255(text, length)) {
        size_t i = 0;
        while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t')) i++;
        if (i < raw.size() && (raw[i] == '#' || raw[i] == ';')) continue;
        size_t eq = raw.find('=', i);
        if (eq == std::string::npos) continue;
        size_t name_end = eq;
        while (name_end > i && is_blank(raw[name_end - 1])) name_end--;
        int b, s;
        if (!gb_key_line_name(raw.data() + i, name_end - i, &b, &s)) continue;
        std::string value = trim(raw.substr(eq + 1));
        if (value.compare(0, 4, "key:") == 0) {
            const char *digits = value.c_str() + 4;
            char *end = nullptr;
            long v = strtol(digits, &end, 10);
            if (end != digits && v >= 0 && v <= 511) s_gb_binds[b][s] = (int32_t)v;
        } else if (value == "none") {
            s_gb_binds[b][s] = 0;
        }
    }
}

void gb_load_prefs(const char *path) {
    size_t n = 0;
    char *text = path ? ini_read_whole(path, &n) : nullptr;
    if (!text) return;
    gb_parse_prefs(text, n);
    free(text);
}

void gb_resolve_duplicates(void) {
    for (int b = 0; b < 8; b++)
        for (int s = 0; s < 2; s++) {
            int32_t key = s_gb_binds[b][s];
            if (!key) continue;
            // Rank: moved first, then slot 0, then the lower button.
            int best_b = -1, best_s = -1, best_rank = 1 << 30;
            for (int ob = 0; ob < 8; ob++)
                for (int os = 0; os < 2; os++) {
                    if (s_gb_binds[ob][os] != key) continue;
                    int moved = key != kGbDefaults[ob][os];
                    int rank = (moved ? 0 : 1000) + os * 100 + ob;
                    if (rank < best_rank) {
                        best_rank = rank;
                        best_b = ob;
                        best_s = os;
                    }
                }
            for (int ob = 0; ob < 8; ob++)
                for (int os = 0; os < 2; os++)
                    if (s_gb_binds[ob][os] == key && (ob != best_b || os != best_s)) s_gb_binds[ob][os] = 0;
        }
}

void tui_gb_binds_init(const char *path) {
    memcpy(s_gb_binds, kGbDefaults, sizeof s_gb_binds);
    if (path) gb_load_prefs(path);
    gb_resolve_duplicates();
    s_gb_binds_init = 1;
}

int gb_write_prefs(const char *path) {
    if (!path) return 0;
    size_t n = 0;
    char *text = ini_read_whole(path, &n);
    std::vector<std::string> lines = text ? ini_split_lines(text, n) : std::vector<std::string>{};
    free(text);
    for (int b = 0; b < 8; b++)
        for (int s = 0; s < 2; s++) {
            char name[32];
            int len = snprintf(name, sizeof name, "keyboard.%s.%d", kGbActionName[b], s);
            bool replaced = false;
            for (std::string &line : lines) {
                size_t i = 0;
                while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
                if (line.compare(i, (size_t)len, name) != 0) continue;
                size_t j = i + (size_t)len;
                while (j < line.size() && (line[j] == ' ' || line[j] == '\t')) j++;
                if (j >= line.size() || line[j] != '=') continue;
                line = gb_line(b, s);
                replaced = true;
                break;
            }
            if (!replaced) lines.push_back(gb_line(b, s));
        }
    std::string out = ini_join_lines(lines);
    return ini_write_whole(path, out.data(), out.size());
}

int32_t kbb_get(const KbAdapter *, const char *path, int, int button, int slot) {
    gb_ensure(path);
    if (button < 0 || button > 7 || slot < 0 || slot > 1) return 0;
    return s_gb_binds[button][slot];
}

int32_t kbb_def(const KbAdapter *, int, int button, int slot) {
    if (button < 0 || button > 7 || slot < 0 || slot > 1) return 0;
    return kGbDefaults[button][slot];
}

void kbb_apply(const KbAdapter *adapter, const char *path, int, const int32_t *keys) {
    if (!adapter) return;
    gb_ensure(path);
    memset(s_gb_binds, 0, sizeof s_gb_binds);
    int per = adapter->keys > 0 ? adapter->keys : 1;
    for (int b = 0; b < adapter->buttons && b < 8; b++)
        for (int s = 0; s < per && s < 2; s++) {
            int32_t k = keys[b * per + s];
            if (k < 1 || k > 511) continue;
            for (int ob = 0; ob < 8; ob++)
                for (int os = 0; os < 2; os++)
                    if (s_gb_binds[ob][os] == k) s_gb_binds[ob][os] = 0;
            s_gb_binds[b][s] = k;
        }
    // One rewrite at the end: the same end state as one per step.
    if (path && !gb_write_prefs(path)) launcher_binds_report_unwritten(path);
}

const KbAdapter kKbNes = {
    .id = "nes", .players = 4, .buttons = 8, .keys = 1, .ids = kGbActionName,
    .get = kbn_get, .def = kbn_def, .apply = kbn_apply,
};
const KbAdapter kKbGb = {
    .id = "gb", .players = 1, .buttons = 8, .keys = 2, .ids = kGbActionName,
    .get = kbb_get, .def = kbb_def, .apply = kbb_apply,
};
const KbAdapter kKbGbc = {
    .id = "gbc", .players = 1, .buttons = 8, .keys = 2, .ids = kGbActionName,
    .get = kbb_get, .def = kbb_def, .apply = kbb_apply,
};

// ============================================================================
// Dispatcher rows
// ============================================================================

void nes_backend_labels(const LauncherBindBackend *, LauncherModel *m, int player) {
    if (!m || player < 1 || player > kLmMaxPlayers || m->binds_in_config) return;
    if (player > 4) {
        launcher_binds_clear_labels(m, player - 1);
        return;
    }
    nes_ensure(nes_path());
    for (int b = 0; b < 8; b++) launcher_binds_key_label(s_nes_binds[player - 1][b], m->key_labels[player - 1][b]);
}

void nes_backend_set_button(const LauncherBindBackend *, LauncherModel *m, int player, int row, int code) {
    if (player < 1 || player > kLmMaxPlayers || row < 0 || row > 7) return;
    if (player <= 4) {
        const char *path = nes_path();
        nes_ensure(path);
        int p = player - 1;
        int32_t before = s_nes_binds[p][row];
        s_nes_binds[p][row] = code;
        if (!nes_kb_write_key(path, p, row)) {
            s_nes_binds[p][row] = before;
            launcher_binds_report_unwritten(path);
            code = before;
        }
    }
    launcher_binds_key_label(code, m->key_labels[player - 1][row]);
}

void nes_backend_reset(const LauncherBindBackend *self, LauncherModel *m, int player) {
    if (player < 1 || player > kLmMaxPlayers) return;
    if (player <= 4) {
        const char *path = nes_path();
        nes_ensure(path);
        int p = player - 1;
        int32_t before[8];
        memcpy(before, s_nes_binds[p], sizeof before);
        for (int b = 0; b < 8; b++) s_nes_binds[p][b] = kbn_def(nullptr, p, b, 0);
        bool ok = true;
        for (int b = 0; b < 8 && ok; b++) ok = nes_kb_write_key(path, p, b);
        if (!ok) {
            memcpy(s_nes_binds[p], before, sizeof before);
            for (int b = 0; b < 8; b++) nes_kb_write_key(path, p, b);
            launcher_binds_report_unwritten(path);
        }
    }
    nes_backend_labels(self, m, player);
}

void nes_backend_init(const LauncherBindBackend *, LauncherModel *m) {
    if (m->binds_in_config) return;
    tui_nes_binds_init(nes_path());
    launcher_binds_refresh_camera(m);
}

namespace {
const char *gb_path() { return launcher_keybinds_path_or("runtime_prefs.ini"); }
}  // namespace

void gb_backend_labels(const LauncherBindBackend *, LauncherModel *m, int player) {
    if (!m || player != 1) return;
    gb_ensure(gb_path());
    for (int b = 0; b < 8; b++) {
        launcher_binds_key_label(s_gb_binds[b][0], m->key_labels[0][b]);
        launcher_binds_key_label(s_gb_binds[b][1], m->key_alt_labels[0][b]);
    }
}

void gb_backend_set_button_slot(const LauncherBindBackend *self, LauncherModel *m, int player, int row, int slot,
                                int code) {
    if (player == 1 && row >= 0 && row <= 7 && slot >= 0 && slot <= 1 && code >= 0 && code <= 511) {
        const char *path = gb_path();
        gb_ensure(path);
        int32_t before[8][2];
        memcpy(before, s_gb_binds, sizeof before);
        if (code)
            for (int b = 0; b < 8; b++)
                for (int s = 0; s < 2; s++)
                    if (s_gb_binds[b][s] == code) s_gb_binds[b][s] = 0;
        s_gb_binds[row][slot] = code;
        if (!gb_write_prefs(path)) {
            memcpy(s_gb_binds, before, sizeof before);
            launcher_binds_report_unwritten(path);
        }
    }
    gb_backend_labels(self, m, 1);
}

void gb_backend_reset(const LauncherBindBackend *self, LauncherModel *m, int player) {
    if (player != 1) return;
    const char *path = gb_path();
    gb_ensure(path);
    int32_t before[8][2];
    memcpy(before, s_gb_binds, sizeof before);
    memcpy(s_gb_binds, kGbDefaults, sizeof s_gb_binds);
    if (!gb_write_prefs(path)) {
        memcpy(s_gb_binds, before, sizeof before);
        launcher_binds_report_unwritten(path);
    }
    gb_backend_labels(self, m, 1);
}

void gb_backend_init(const LauncherBindBackend *, LauncherModel *) { tui_gb_binds_init(gb_path()); }
