#include "kb_profiles.h"

#include <SDL.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ini_files.h"
#include "kb_adapter.h"
#include "launcher_model.h"
#include "bad_value.h"
#include "user_file.h"

TuiKbProfiles g_kb_profiles;

namespace {

enum { kMaxKeys = 64 };  // 32 buttons x 2 keys

char s_dir[kKbpPathSize];
int32_t s_generation = 1;

// In-use answers per player, valid while nothing they depend on changed.
struct UseEntry {
    bool valid;
    int32_t generation;
    uint32_t stamp;
    std::string console, dir, binds;
    char result[kKbpNameMax + 1];
};
UseEntry s_use[8];

char fold(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

bool ieq(const char *a, const char *b) {
    for (; *a && *b; a++, b++)
        if (fold(*a) != fold(*b)) return false;
    return *a == *b;
}

char *trim(char *s) {
    while (isspace((unsigned char)*s)) s++;
    size_t n = strlen(s);
    while (n > 0 && isspace((unsigned char)s[n - 1])) s[--n] = '\0';
    return s;
}

bool allowed_byte(unsigned char c) {
    return c == ' ' || c == '(' || c == ')' || c == '+' || c == '-' || c == '.' || c == '_' ||
           (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The operations a profile needs from an adapter.
bool usable(const KbAdapter *a) {
    return a && a->id && a->get && a->def && a->apply && a->ids && a->buttons >= 1 && a->buttons <= 32 &&
           a->keys >= 1 && a->keys <= 2;
}

void copy_name(char *out, const char *name) {
    size_t n = strnlen(name, kKbpNameMax);
    memcpy(out, name, n);
    out[n] = '\0';
}

bool equals_defaults(const KbAdapter *a, const char *binds, int player) {
    if (a->is_default) return a->is_default(a, binds, player) != 0;
    for (int b = 0; b < a->buttons; b++)
        for (int s = 0; s < a->keys; s++)
            if (a->get(a, binds, player, b, s) != a->def(a, player, b, s)) return false;
    return true;
}

bool equals_current(const KbAdapter *a, const char *binds, int player, const int32_t *keys) {
    for (int b = 0; b < a->buttons; b++)
        for (int s = 0; s < a->keys; s++)
            if (a->get(a, binds, player, b, s) != keys[b * a->keys + s]) return false;
    return true;
}

void make_dirs(const char *dir) {
    std::string path = dir;
    for (size_t i = 1; i < path.size(); i++)
        if (path[i] == '/' || path[i] == '\\') mkdir(path.substr(0, i).c_str(), 0755);
    mkdir(dir, 0755);
}

bool write_profile(const KbAdapter *a, const char *binds, int player, const char *path) {
    // Composed in memory and put in place whole: a failed write keeps the old profile.
    char *text = nullptr;
    size_t length = 0;
    FILE *f = open_memstream(&text, &length);
    if (!f) return false;
    fprintf(f,
            "# %s keyboard profile: one player's keys. The file name is the\n"
            "# profile's name. Values are SDL key names, which name a key by its\n"
            "# place on the keyboard; \"None\" leaves an input unbound%s.\n\n[player1]\n",
            a->id, a->keys == 2 ? "; a second name after a comma is the alternate key" : "");
    for (int b = 0; b < a->buttons; b++) {
        char main_name[64], alt_name[64];
        kbp_key_name(a, a->get(a, binds, player, b, 0), main_name);
        int32_t alt = a->keys == 2 ? a->get(a, binds, player, b, 1) : 0;
        if (alt < 1) {
            fprintf(f, "%-9s = %s\n", a->ids[b], main_name);
        } else {
            kbp_key_name(a, alt, alt_name);
            fprintf(f, "%-9s = %s, %s\n", a->ids[b], main_name, alt_name);
        }
    }
    bool ok = ferror(f) == 0;
    if (fclose(f) != 0) ok = false;
    if (ok) ok = ini_write_whole(path, text, length) == 1;
    free(text);
    return ok;
}

}  // namespace

void tui_kbp_bump_generation(void) { s_generation++; }
const char *tui_kbp_current_dir(void) { return s_dir; }

const char *tui_kbp_dir(const KbAdapter *adapter) {
    s_dir[0] = '\0';
    if (!adapter || !adapter->id || !*adapter->id) return s_dir;
    const char *v;
    std::string out;
    if (adapter->dir_env && (v = getenv(adapter->dir_env)) && *v) {
        out = v;
    } else if ((v = getenv("TARVEX_UI_KEYBOARD_PROFILES_DIR")) && *v) {
        out = std::string(v) + "/" + adapter->id;
    } else {
        char sub[300];
        if (adapter->dir_sub && *adapter->dir_sub)
            snprintf(sub, sizeof sub, "%s", adapter->dir_sub);
        else
            snprintf(sub, sizeof sub, "tarvex-ui/keyboard-profiles/%s", adapter->id);
        if ((v = getenv("XDG_CONFIG_HOME")) && *v)
            out = std::string(v) + "/" + sub;
        else if ((v = getenv("HOME")) && *v)
            out = std::string(v) + "/.config/" + sub;
    }
    if (!out.empty() && out.size() < kKbpPathSize) memcpy(s_dir, out.c_str(), out.size() + 1);
    return s_dir;
}

int kbp_check_name(const char *name) {
    size_t n = name ? strlen(name) : 0;
    if (n == 0 || n > kKbpNameMax) return kKbpInvalidName;
    for (size_t i = 0; i < n; i++)
        if (!allowed_byte((unsigned char)name[i])) return kKbpInvalidName;
    if (name[0] == ' ' || name[0] == '.' || name[n - 1] == ' ' || name[n - 1] == '.') return kKbpInvalidName;
    size_t stem = strcspn(name, ".");
    char low[5] = {0};
    for (size_t i = 0; i < stem && i < 4; i++) low[i] = fold(name[i]);
    if (stem == 3 && (!strcmp(low, "con") || !strcmp(low, "prn") || !strcmp(low, "aux") || !strcmp(low, "nul")))
        return kKbpInvalidName;
    if (stem == 4 && (!strncmp(low, "com", 3) || !strncmp(low, "lpt", 3)) && low[3] >= '0' && low[3] <= '9')
        return kKbpInvalidName;
    if (ieq(name, "Default")) return kKbpReserved;
    return kKbpDone;
}

int kbp_order(const char *a, const char *b) {
    for (size_t i = 0;; i++) {
        unsigned char ca = (unsigned char)fold(a[i]), cb = (unsigned char)fold(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (!ca) break;
    }
    int c = strcmp(a, b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int kbp_files(const char *dir, char names[][kKbpNameMax + 1]) {
    if (!dir || !*dir) return 0;
    DIR *d = opendir(dir);
    if (!d) return 0;
    int count = 0;
    // Entries that name no profile do not fill the list: the entries looked
    // at are bounded too (kKbpEntriesMax says why), or a folder of other
    // files would be read to its end at every listing.
    for (int seen = 0; count < kKbpScanMax; seen++) {
        struct dirent *e = readdir(d);
        if (!e) break;
        if (seen == kKbpEntriesMax) {
            fprintf(stderr, "[launcher] %s: looked at its first %d entries; the rest are not listed\n", dir,
                    kKbpEntriesMax);
            break;
        }
        size_t n = strlen(e->d_name);
        if (n <= 4 || n - 4 > kKbpNameMax) continue;
        if (!ieq(e->d_name + n - 4, ".ini")) continue;
        char stem[kKbpNameMax + 1];
        memcpy(stem, e->d_name, n - 4);
        stem[n - 4] = '\0';
        if (kbp_check_name(stem) != kKbpDone) continue;
        memcpy(names[count++], stem, n - 3);
    }
    closedir(d);
    qsort(names, (size_t)count, sizeof names[0],
          [](const void *a, const void *b) { return kbp_order((const char *)a, (const char *)b); });
    return count;
}

int tui_kbp_list(const char *dir) {
    static char files[kKbpScanMax][kKbpNameMax + 1];
    copy_name(g_kb_profiles.names[0], "Default");
    int n = kbp_files(dir, files);
    int count = 1;
    for (int i = 0; i < n && count < kKbpListMax; i++) copy_name(g_kb_profiles.names[count++], files[i]);
    g_kb_profiles.count = count;
    return count;
}

int kbp_find(const char *dir, const char *name, char *out_path) {
    static char files[kKbpScanMax][kKbpNameMax + 1];
    if (!name) return 0;
    int n = kbp_files(dir, files);
    for (int i = 0; i < n; i++) {
        if (!ieq(name, files[i])) continue;
        int len = snprintf(out_path, kKbpPathSize, "%s%c%s.ini", dir, '/', files[i]);
        return len >= 1 && len < kKbpPathSize;
    }
    return 0;
}

int32_t kbp_scancode_of(const KbAdapter *adapter, const char *name) {
    if (!name || !*name) return 0;
    SDL_Scancode sc = SDL_GetScancodeFromName(name);
    if (sc != SDL_SCANCODE_UNKNOWN) return (int32_t)sc;
    char low[40];
    size_t n = 0;
    for (; name[n] && n < sizeof low - 1; n++) low[n] = fold(name[n]);
    low[n] = '\0';
    static const struct {
        const char *name;
        int32_t code;
    } kAliases[] = {
        {"enter", 40},  {"return", 40},  {"tab", 43},       {"space", 44}, {"lshift", 225},
        {"rshift", 229}, {"lctrl", 224}, {"rctrl", 228},    {"lalt", 226}, {"ralt", 230},
        {"backslash", 49}, {"escape", 41}, {"esc", 41},     {"backspace", 42},
        // The writer's names for the two keys SDL names with a comma, which
        // the value syntax cannot hold.
        {"comma", 54},  {"keypad comma", 133},
    };
    for (const auto &a : kAliases)
        if (strcmp(low, a.name) == 0) return a.code;
    bool snes = adapter && adapter->id && strcmp(adapter->id, "snes") == 0;
    if (snes && strncmp(low, "mouse", 5) == 0 && low[5] >= '1' && low[5] <= '5' && low[6] == '\0')
        return 512 + (low[5] - '0');
    return 0;
}

void kbp_key_name(const KbAdapter *adapter, int32_t code, char *out) {
    bool snes = adapter && adapter->id && strcmp(adapter->id, "snes") == 0;
    const char *name = nullptr;
    if (snes && code >= 513 && code <= 517) {
        snprintf(out, 64, "Mouse%d", code - 512);
        return;
    }
    if (code == 54) name = "comma";
    else if (code == 133) name = "keypad comma";
    else if (code >= 1 && code <= 511) name = SDL_GetScancodeName((SDL_Scancode)code);
    snprintf(out, 64, "%s", name && *name ? name : "None");
}

namespace {

// A profile line's key: a name no key has is said, and the key it held stays.
int32_t profile_key(const KbAdapter *adapter, const char *path, int player, const char *button,
                    const char *value, int32_t held) {
    const int32_t code = kbp_scancode_of(adapter, value);
    if (code || !*value || ieq(value, "None")) return code;
    char name[1200], used[64];
    snprintf(name, sizeof name, "%s [player%d] %s", path, player + 1, button);
    kbp_key_name(adapter, held, used);
    bad_value_say(name, value, "a key's name as the keyboard page shows it, or None", used);
    return held;
}

}  // namespace

int kbp_generic_read(const KbAdapter *adapter, int player, const char *path, int32_t *keys) {
    if (!usable(adapter) || !path || !keys) return 0;
    // Whole lines, split as the settings reader and the rewriters split them:
    // a long comment is one comment, never a binding in its tail.
    std::vector<std::string> lines = ini_read_lines(path);
    if (lines.empty()) return 0;
    const int K = adapter->keys, n = adapter->buttons * K;
    int32_t sets[8][kMaxKeys];
    bool present[8] = {};
    int matched[8] = {};
    for (int p = 0; p < 8; p++) {
        int from = p < adapter->players ? p : 0;
        for (int b = 0; b < adapter->buttons; b++)
            for (int s = 0; s < K; s++) sets[p][b * K + s] = adapter->def(adapter, from, b, s);
    }
    int current = -1;
    for (std::string &whole : lines) {
        char *line = trim(whole.data());
        if (!*line || *line == '#' || *line == ';') continue;
        if (*line == '[') {
            current = -1;
            char *close = strchr(line, ']');
            if (!close) continue;
            *close = '\0';
            if (strncmp(line + 1, "player", 6) != 0) continue;
            long number = strtol(line + 7, nullptr, 10);
            if (number >= 1 && number <= 8) {
                current = (int)number - 1;
                present[current] = true;
            }
            continue;
        }
        char *eq = strchr(line, '=');
        if (current < 0 || !eq) continue;
        *eq = '\0';
        char *key = trim(line), *value = trim(eq + 1), *alt = nullptr;
        char *comma = strchr(value, ',');
        if (comma) {
            *comma = '\0';
            alt = trim(comma + 1);
            value = trim(value);
        }
        for (int b = 0; b < adapter->buttons; b++) {
            if (!adapter->ids[b] || !ieq(key, adapter->ids[b])) continue;
            int32_t *set = &sets[current][b * K];
            set[0] = profile_key(adapter, path, current, key, value, set[0]);
            if (K == 2) set[1] = alt ? profile_key(adapter, path, current, key, alt, set[1]) : 0;
            matched[current]++;
            break;
        }
    }
    int chosen = player >= 0 && player < 8 && present[player] ? player : present[0] ? 0 : -1;
    if (chosen < 0 || matched[chosen] == 0) return 0;
    memcpy(keys, sets[chosen], sizeof(int32_t) * (size_t)n);
    return 1;
}

int tui_kbp_save(LauncherModel *model, int player, const char *name, bool may_replace) {
    const char *binds = "";
    const KbAdapter *a = kb_adapter(model, &binds);
    if (!a || player < 1 || player > a->players) return kKbpFailed;
    const char *dir = tui_kbp_dir(a);
    int check = kbp_check_name(name);
    if (check != kKbpDone) return check;
    int p = player - 1;
    if (!usable(a) || p >= 8 || !*dir) return kKbpFailed;
    char target[kKbpPathSize];
    if (kbp_find(dir, name, target)) {
        if (!may_replace) return kKbpExists;
    } else {
        int len = snprintf(target, sizeof target, "%s%c%s.ini", dir, '/', name);
        if (len >= kKbpPathSize) return kKbpFailed;
        make_dirs(dir);
    }
    // Both writers replace the file whole through a synced temporary.
    bool ok = a->save_profile ? a->save_profile(a, binds, p, target) != 0 : write_profile(a, binds, p, target);
    if (!ok) return kKbpFailed;
    s_generation++;
    return kKbpDone;
}

int tui_kbp_load(LauncherModel *model, int player, const char *name) {
    const char *binds = "";
    const KbAdapter *a = kb_adapter(model, &binds);
    if (!a || player < 1 || player > a->players) return kKbpFailed;
    const char *dir = tui_kbp_dir(a);
    int p = player - 1;
    if (!usable(a) || p >= 8) return kKbpFailed;
    if (name && ieq(name, "Default")) {
        if (a->reset_keys) {
            a->reset_keys(a, binds, p);
        } else {
            int32_t keys[kMaxKeys];
            for (int b = 0; b < a->buttons; b++)
                for (int s = 0; s < a->keys; s++) keys[b * a->keys + s] = a->def(a, p, b, s);
            a->apply(a, binds, p, keys);
        }
        s_generation++;
        return equals_defaults(a, binds, p) ? kKbpDone : kKbpFailed;
    }
    if (kbp_check_name(name) != kKbpDone) return kKbpInvalidName;
    char path[kKbpPathSize];
    if (!kbp_find(dir, name, path)) return kKbpMissing;
    if (a->load_profile) {
        bool ok = a->load_profile(a, binds, p, path) != 0;
        s_generation++;
        return ok ? kKbpDone : kKbpUnreadable;
    }
    int32_t keys[kMaxKeys];
    if (!kbp_generic_read(a, p, path, keys)) {
        s_generation++;
        return kKbpUnreadable;
    }
    a->apply(a, binds, p, keys);
    s_generation++;
    // Keys the console's file did not take were put back: not done.
    return equals_current(a, binds, p, keys) ? kKbpDone : kKbpFailed;
}

void tui_kbp_in_use(const KbAdapter *a, const char *dir, const char *binds, int player) {
    g_kb_profiles.in_use[0] = '\0';
    if (!usable(a) || player < 0 || player >= a->players || player > 7) return;
    if (!dir) dir = "";
    if (!binds) binds = "";
    uint32_t stamp = kb_keys_fold(a, binds, player);
    UseEntry &e = s_use[player];
    if (e.valid && e.generation == s_generation && e.stamp == stamp && e.console == a->id && e.dir == dir &&
        e.binds == binds) {
        copy_name(g_kb_profiles.in_use, e.result);
        return;
    }
    char result[kKbpNameMax + 1] = "";
    if (equals_defaults(a, binds, player)) {
        copy_name(result, "Default");
    } else {
        static char files[kKbpScanMax][kKbpNameMax + 1];
        int n = kbp_files(dir, files);
        for (int i = 0; i < n && !result[0]; i++) {
            char path[kKbpPathSize];
            int len = snprintf(path, sizeof path, "%s%c%s.ini", dir, '/', files[i]);
            if (len >= kKbpPathSize) continue;
            bool match;
            if (a->matches_file) {
                match = a->matches_file(a, binds, player, path) != 0;
            } else {
                int32_t keys[kMaxKeys];
                match = kbp_generic_read(a, player, path, keys) && equals_current(a, binds, player, keys);
            }
            if (match) copy_name(result, files[i]);
        }
    }
    e.valid = true;
    e.generation = s_generation;
    e.stamp = stamp;
    e.console = a->id;
    e.dir = dir;
    e.binds = binds;
    copy_name(e.result, result);
    copy_name(g_kb_profiles.in_use, result);
}
