#include "psx_keybinds.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "binding_dispatch.h"
#include "binding_files.h"
#include "binding_labels.h"
#include "ini_files.h"
#include "kb_adapter.h"
#include "launcher_model.h"
#include "pad_store.h"
#include "psx_pad_sources.h"

const char *const kPsxKbKeyName[24] = {"up",    "down",    "left",    "right",    "triangle", "circle",
                                       "cross", "square",  "l1",      "l2",       "r1",       "r2",
                                       "l3",    "r3",      "start",   "select",   "ls_up",    "ls_down",
                                       "ls_left", "ls_right", "rs_up", "rs_down", "rs_left",  "rs_right"};
int32_t s_psx_binds[5][24];
int32_t s_psx_binds_alt[5][24];
int s_psx_binds_init = 0;
uint32_t s_psx_kb_seen_players = 0;

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string trim(const std::string &s) {
    size_t a = 0, b = s.size();
    while (a < b && blank(s[a])) a++;
    while (b > a && blank(s[b - 1])) b--;
    return s.substr(a, b - a);
}

void set_defaults(int32_t main[5][24], int32_t alt[5][24]) {
    for (int p = 0; p < 5; p++)
        for (int i = 0; i < 24; i++) {
            main[p][i] = kPsxDefaults[i];
            alt[p][i] = 0;
        }
}

std::string key_name(int32_t code) {
    if (code >= 513 && code <= 517) return "Mouse" + std::to_string(code - 512);
    const char *name = code > 0 && code < SDL_NUM_SCANCODES ? SDL_GetScancodeName((SDL_Scancode)code) : nullptr;
    return name && *name ? name : "None";
}

void input_line(std::string &out, int32_t main, int32_t alt, int input) {
    char line[160];
    if (alt)
        snprintf(line, sizeof line, "%-9s = %s, %s\n", kPsxKbKeyName[input], key_name(main).c_str(),
                 key_name(alt).c_str());
    else
        snprintf(line, sizeof line, "%-9s = %s\n", kPsxKbKeyName[input], key_name(main).c_str());
    out += line;
}

bool counted(int input) { return (input >= 4 && input <= 8) || input == 10 || input >= 16; }

bool player_ok(int player) { return player >= 0 && player < 5; }

void ensure(const char *path) {
    if (!s_psx_binds_init) tui_psx_binds_init(path);
}

struct PlayerKeys {
    int32_t main[24], alt[24];
};

PlayerKeys keys_of(int player) {
    PlayerKeys k;
    memcpy(k.main, s_psx_binds[player], sizeof k.main);
    memcpy(k.alt, s_psx_binds_alt[player], sizeof k.alt);
    return k;
}

// Writes the file; a change it did not take is taken back, so the screen
// never shows it. True when written.
bool write_or_restore(const char *path, int player, const PlayerKeys &before) {
    if (psx_kb_write_ini(path)) return true;
    memcpy(s_psx_binds[player], before.main, sizeof before.main);
    memcpy(s_psx_binds_alt[player], before.alt, sizeof before.alt);
    launcher_binds_report_unwritten(path);
    return false;
}

}  // namespace

int32_t psx_kb_name_to_scancode(const char *name) {
    if (!name || !*name) return 0;
    int32_t code = (int32_t)SDL_GetScancodeFromName(name);
    if (code) return code;
    char n[32];
    size_t len = 0;
    for (; name[len] && len < 31; len++) n[len] = (char)tolower((unsigned char)name[len]);
    n[len] = '\0';
    static const struct {
        const char *alias;
        int32_t code;
    } kAliases[] = {{"enter", 40},  {"return", 40}, {"tab", 43},   {"space", 44},      {"lshift", 225},
                    {"rshift", 229}, {"lctrl", 224}, {"rctrl", 228}, {"lalt", 226},     {"ralt", 230},
                    {"backslash", 49}, {"escape", 41}, {"esc", 41}, {"backspace", 42}, {"none", 0},
                    {"lmb", 513},   {"mmb", 514},   {"rmb", 515}};
    for (const auto &a : kAliases)
        if (strcmp(n, a.alias) == 0) return a.code;
    if (len == 6 && memcmp(n, "mouse", 5) == 0 && n[5] >= '1' && n[5] <= '5') return 512 + (n[5] - '0');
    return 0;
}

int psx_kb_parse_text(const char *text, size_t length, int32_t main[5][24], int32_t alt[5][24], uint32_t *seen) {
    int count = 0, player = -1;
    std::string raw;
    for (size_t i = 0; i <= length; i++) {
        bool end = i == length || text[i] == '\n' || raw.size() == 255;
        if (!end) {
            raw.push_back(text[i]);
            continue;
        }
        if (i < length && text[i] != '\n') raw.push_back(text[i]);
        std::string line = trim(raw);
        raw.clear();
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            std::string name = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            player = -1;
            if (name.compare(0, 6, "player") == 0 && name.size() > 6 && isdigit((unsigned char)name[6])) {
                long n = 0;
                for (size_t k = 6; k < name.size() && isdigit((unsigned char)name[k]) && n < 100; k++)
                    n = n * 10 + (name[k] - '0');
                if (n >= 1 && n <= 5) {
                    player = (int)n - 1;
                    if (seen) *seen |= 1u << player;
                }
            }
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos || player < 0) continue;
        std::string key = trim(line.substr(0, eq));
        for (char &c : key) c = (char)tolower((unsigned char)c);
        std::string value = trim(line.substr(eq + 1));
        int input = -1;
        for (int k = 0; k < 24; k++)
            if (key == kPsxKbKeyName[k]) input = k;
        if (input < 0) continue;
        size_t comma = value.find(',');
        std::string m = trim(value.substr(0, comma));
        main[player][input] = psx_kb_name_to_scancode(m.c_str());
        alt[player][input] =
            comma == std::string::npos ? 0 : psx_kb_name_to_scancode(trim(value.substr(comma + 1)).c_str());
        if (counted(input)) count++;
    }
    return count;
}

int psx_kb_parse_ini(const char *path, int32_t main[5][24], int32_t alt[5][24], uint32_t *seen) {
    size_t n = 0;
    char *text = path ? ini_read_whole(path, &n) : nullptr;
    if (!text) return 0;
    int count = psx_kb_parse_text(text, n, main, alt, seen);
    free(text);
    return count;
}

void psx_kb_write_player_keys(std::string &out, int player) {
    if (!player_ok(player)) return;
    for (int i = 0; i < 24; i++) input_line(out, s_psx_binds[player][i], s_psx_binds_alt[player][i], i);
}

int psx_kb_write_ini(const char *path) {
    std::string out =
        "# PSXTarvex Keyboard Keybinds (keyboard -> DualShock).\n"
        "# Written by the tarvex-ui launcher in the format of the game runtime's keybinds reader;\n"
        "# also read/regenerated by the game's own runtime. Edit values and\n"
        "# restart, or rebind live in the launcher's Controls page.\n"
        "# Use SDL key names, or \"None\" to leave an input unbound.\n"
        "\n";
    for (int p = 0; p < 5; p++) {
        out += "[player" + std::to_string(p + 1) + "]\n";
        psx_kb_write_player_keys(out, p);
        out += "\n";
    }
    return ini_write_whole(path, out.data(), out.size());
}

void tui_psx_binds_init(const char *path) {
    set_defaults(s_psx_binds, s_psx_binds_alt);
    s_psx_kb_seen_players = 0;
    size_t n = 0;
    char *text = path ? ini_read_whole(path, &n) : nullptr;
    if (!text) {
        if (path) psx_kb_write_ini(path);
        s_psx_binds_init = 1;
        return;
    }
    int count = psx_kb_parse_text(text, n, s_psx_binds, s_psx_binds_alt, &s_psx_kb_seen_players);
    free(text);
    if (count > 0) {
        for (int p = 0; p < 5; p++) {
            bool any = false;
            for (int i = 0; i < 24; i++) any = any || s_psx_binds[p][i];
            if (!any) memcpy(s_psx_binds[p], kPsxDefaults, sizeof s_psx_binds[p]);
        }
    } else {
        set_defaults(s_psx_binds, s_psx_binds_alt);
        psx_kb_write_ini(path);
    }
    s_psx_binds_init = 1;
}

int psx_kb_read_profile_row(const char *path, int player, int32_t main[24], int32_t alt[24]) {
    if (player < 0) return 0;
    int32_t m[5][24], a[5][24];
    set_defaults(m, a);
    uint32_t seen = 0;
    int count = psx_kb_parse_ini(path, m, a, &seen);
    int chosen = player < 5 && (seen & (1u << player)) ? player : (seen & 1u) ? 0 : -1;
    if (chosen < 0) return 0;
    memcpy(main, m[chosen], sizeof m[chosen]);
    memcpy(alt, a[chosen], sizeof a[chosen]);
    return count > 0;
}

int32_t psx_get(const KbAdapter *, const char *path, int player, int input, int slot) {
    if (!player_ok(player) || input < 0 || input > 23) return 0;
    ensure(path);
    return slot == 1 ? s_psx_binds_alt[player][input] : s_psx_binds[player][input];
}

int32_t psx_default(const KbAdapter *, int player, int input, int slot) {
    if (!player_ok(player) || input < 0 || input > 23 || slot == 1) return 0;
    return kPsxDefaults[input];
}

void psx_apply(const KbAdapter *, const char *path, int player, const int32_t *keys) {
    if (!player_ok(player)) return;
    ensure(path);
    const PlayerKeys before = keys_of(player);
    for (int i = 0; i < 24; i++) {
        int32_t &m = s_psx_binds[player][i], &a = s_psx_binds_alt[player][i];
        a = 0;
        m = keys[2 * i];
        if (m && m == a) a = 0;
        a = keys[2 * i + 1];
        if (a && a == m) m = 0;
    }
    // One write at the end: the same file as one after every step.
    write_or_restore(path, player, before);
}

void psx_reset(const KbAdapter *, const char *path, int player) {
    if (!player_ok(player)) return;
    ensure(path);
    const PlayerKeys before = keys_of(player);
    memcpy(s_psx_binds[player], kPsxDefaults, sizeof s_psx_binds[player]);
    memset(s_psx_binds_alt[player], 0, sizeof s_psx_binds_alt[player]);
    write_or_restore(path, player, before);
}

int psx_save_file(const KbAdapter *, const char *path, int player, const char *file) {
    if (!player_ok(player) || !file || !*file) return 0;
    ensure(path);
    std::string out =
        "# psxtarvex keyboard profile: one player's keys (keyboard -> DualShock).\n"
        "# The file name is the profile's name. Values are SDL key names, which\n"
        "# name a key by its place on the keyboard; \"None\" leaves an input\n"
        "# unbound; a second name after a comma is the alternate key.\n\n[player1]\n";
    psx_kb_write_player_keys(out, player);
    return ini_write_whole(file, out.data(), out.size());
}

int psx_load_file(const KbAdapter *, const char *path, int player, const char *file) {
    if (!player_ok(player)) return 0;
    ensure(path);
    int32_t m[24], a[24];
    if (!psx_kb_read_profile_row(file, player, m, a)) return 0;
    const PlayerKeys before = keys_of(player);
    memcpy(s_psx_binds[player], m, sizeof m);
    memcpy(s_psx_binds_alt[player], a, sizeof a);
    return write_or_restore(path, player, before) ? 1 : 0;
}

int psx_matches_file(const KbAdapter *, const char *path, int player, const char *file) {
    if (!player_ok(player)) return 0;
    ensure(path);
    int32_t m[24], a[24];
    if (!psx_kb_read_profile_row(file, player, m, a)) return 0;
    return memcmp(m, s_psx_binds[player], sizeof m) == 0 && memcmp(a, s_psx_binds_alt[player], sizeof a) == 0;
}

int psx_is_default(const KbAdapter *, const char *path, int player) {
    if (!player_ok(player)) return 0;
    ensure(path);
    for (int i = 0; i < 24; i++)
        if (s_psx_binds[player][i] != kPsxDefaults[i] || s_psx_binds_alt[player][i]) return 0;
    return 1;
}

const KbAdapter kPsxAdapter = {
    .id = "psx", .dir_env = "PSXTARVEX_KEYBOARD_PROFILES_DIR", .dir_sub = "psxtarvex/keyboard-profiles", .players = 5, .buttons = 24, .keys = 2, .ids = kPsxKbKeyName,
    .get = psx_get, .def = psx_default, .apply = psx_apply, .reset_keys = psx_reset,
    .save_profile = psx_save_file, .load_profile = psx_load_file, .matches_file = psx_matches_file,
    .is_default = psx_is_default,
};
const KbAdapter kPs2Adapter = {
    .id = "ps2", .players = 5, .buttons = 24, .keys = 2, .ids = kPsxKbKeyName,
    .get = psx_get, .def = psx_default, .apply = psx_apply, .reset_keys = psx_reset,
    .save_profile = psx_save_file, .load_profile = psx_load_file, .matches_file = psx_matches_file,
    .is_default = psx_is_default,
};

// ============================================================================
// The psx and ps2 rows of the back-end table: keys of players 1-5 in the
// keybinds file, pads of every player in the gamepad binding store.
// ============================================================================

namespace {

const char *keys_path() { return launcher_keybinds_path_or("keybinds.ini"); }

}  // namespace

void psx_backend_labels(const LauncherBindBackend *, LauncherModel *m, int player) {
    if (player < 1 || player > kLmMaxPlayers) return;
    int p = player - 1;
    if (player_ok(p)) ensure(keys_path());
    const char *pads = psx_input_ini_path();
    for (int i = 0; i < 24; i++) {
        launcher_binds_key_label(player_ok(p) ? s_psx_binds[p][i] : 0, m->key_labels[p][i]);
        launcher_binds_key_label(player_ok(p) ? s_psx_binds_alt[p][i] : 0, m->key_alt_labels[p][i]);
        tui_pad_binds_label(&kPsxPadSpec, pads, m->settings.player_pad_guid[p], i, m->pad_labels[p][i]);
    }
}

void psx_backend_set_button_slot(const LauncherBindBackend *self, LauncherModel *m, int player, int row, int slot,
                                 int code) {
    if (player < 1 || player > kLmMaxPlayers || row < 0 || row > 23 || code < 0) return;
    int p = player - 1;
    const char *path = keys_path();
    ensure(path);
    if (player_ok(p)) {
        const PlayerKeys before = keys_of(p);
        int32_t &mine = slot == 1 ? s_psx_binds_alt[p][row] : s_psx_binds[p][row];
        int32_t &other = slot == 1 ? s_psx_binds[p][row] : s_psx_binds_alt[p][row];
        mine = code;
        if (code && other == code) other = 0;
        write_or_restore(path, p, before);
    }
    psx_backend_labels(self, m, player);
}

void psx_backend_reset(const LauncherBindBackend *self, LauncherModel *m, int player) {
    if (player < 1 || player > kLmMaxPlayers) return;
    int p = player - 1;
    const char *guid = m->settings.player_pad_guid[p];
    if (guid[0]) tui_pad_binds_reset(&kPsxPadSpec, psx_input_ini_path(), guid);
    else psx_reset(nullptr, keys_path(), p);
    psx_backend_labels(self, m, player);
}

void psx_backend_init(const LauncherBindBackend *, LauncherModel *m) {
    tui_psx_binds_init(keys_path());
    tui_pad_binds_init(&kPsxPadSpec, psx_input_ini_path());
    launcher_binds_hydrate_psx_pad_names(m);
}
