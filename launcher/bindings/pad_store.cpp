#include "pad_store.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bad_value.h"
#include "binding_files.h"
#include "ini_files.h"
#include "launcher_model.h"
#include "user_file.h"

const char *const kPsxPadKeyName[24] = {"up",     "down",    "left",     "right",  "triangle", "circle",
                                        "cross",  "square",  "l1",       "l2",     "r1",       "r2",
                                        "l3",     "r3",      "start",    "select", "ls_up",    "ls_down",
                                        "ls_left", "ls_right", "rs_up",  "rs_down", "rs_left", "rs_right"};
const char *const kPsxPadDefaults[24] = {"dpup",         "dpdown",        "dpleft",       "dpright",
                                         "y",            "b",             "a",            "x",
                                         "leftshoulder", "lefttrigger",   "rightshoulder", "righttrigger",
                                         "leftstick",    "rightstick",    "start",        "back",
                                         "lefty-",       "lefty+",        "leftx-",       "leftx+",
                                         "righty-",      "righty+",       "rightx-",      "rightx+"};
const char *const kN64PadKeyName[18] = {"a",         "b",         "z",          "start",     "dpad_up",
                                        "dpad_down", "dpad_left", "dpad_right", "l",         "r",
                                        "c_up",      "c_down",    "c_left",     "c_right",   "stick_up",
                                        "stick_down", "stick_left", "stick_right"};
const char *const kN64PadDefaults[18] = {"a",       "b",       "lefttrigger+", "start",   "dpup",   "dpdown",
                                         "dpleft",  "dpright", "leftshoulder", "rightshoulder", "righty-",
                                         "righty+", "rightx-", "rightx+",      "lefty-",  "lefty+", "leftx-",
                                         "leftx+"};
const char *const kTuiGbaPadKeys[20] = {"up",     "down",     "left",     "right",     "a",      "b",     "l",
                                        "r",      "start",    "select",   "up_alt",    "down_alt", "left_alt",
                                        "right_alt", "a_alt", "b_alt",    "l_alt",     "r_alt",  "start_alt",
                                        "select_alt"};
const char *const kTuiGbaPadDefaults[20] = {"dpup", "dpdown", "dpleft", "dpright", "a", "b", "leftshoulder",
                                            "rightshoulder", "start", "back", "", "", "", "", "", "", "", "", "",
                                            ""};

const char kPsxSeed[] =
    "; PSXTarvex input mapping. PSX buttons are active when any listed\n"
    "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
    "; [gamepads] lists previously used pads (guid = display name).\n\n"
    "[controller]\nenabled = true\ndevice = 0\ndeadzone = 3277\n\n";
const char kN64Seed[] =
    "; Dremix input mapping. An N64 input is active when its listed source is\n"
    "; pressed. Per-device overrides live in [mapping.<guid>], keyed by SDL\n"
    "; joystick GUID so each controller keeps its own layout.\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "; Keyboard binds are NOT here \xE2\x80\x94 they stay in the runners' own input.cfg.\n\n";

static const char *const kPsxLegacyProbe[] = {"ls_", "rs_", nullptr};

const PadSpec kPsxPadSpec = {kPsxPadKeyName, kPsxPadDefaults, 24, 4, 10, 9, kPsxSeed, kPsxLegacyProbe, 0};
const PadSpec kN64PadSpec = {kN64PadKeyName, kN64PadDefaults, 18, 4, 15, 0, kN64Seed, nullptr, 4};
const PadSpec kTuiGbaPadSpec = {kTuiGbaPadKeys, kTuiGbaPadDefaults, 20, 4, 20, 0, nullptr, nullptr, 0};

namespace pad_store {

static PadStore s_stores[TUI_PAD_MAX_STORES];

static int spec_count(const PadSpec *spec) { return std::min<int>(std::max<int>(spec->count, 0), kPadMaxInputs); }

// Bounded copy that always terminates.
static void copy_text(char *out, size_t capacity, const char *text) {
    size_t n = text ? strnlen(text, capacity - 1) : 0;
    if (n) memcpy(out, text, n);
    out[n] = '\0';
}

// Pad names come from device descriptors and typed text; a line break in one
// would add lines or sections to the file the game reads, so every control
// character is dropped. The file's reader trims blanks around a value, so the
// name is kept trimmed too: what is saved reads back the same.
static void copy_name(char *out, size_t capacity, const char *text) {
    lm_sanitize_name(out, capacity, text);
    size_t start = strspn(out, " "), n = strlen(out);
    while (n > start && out[n - 1] == ' ') --n;
    memmove(out, out + start, n - start);
    out[n - start] = '\0';
}

static void lower(char *text) {
    for (; *text; ++text) *text = (char)tolower((unsigned char)*text);
}

static const char *skip_blank(const char *p) {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f') ++p;
    return p;
}

static void strip_right(char *text) {
    size_t n = strlen(text);
    while (n && isspace((unsigned char)text[n - 1])) text[--n] = '\0';
}

void pad_store_clear_all(void) { memset(s_stores, 0, sizeof s_stores); }

PadStore *store_for(const PadSpec *spec) {
    for (PadStore &s : s_stores)
        if (s.spec == spec) return &s;
    for (PadStore &s : s_stores)
        if (!s.spec) {
            memset(&s, 0, sizeof s);
            s.spec = spec;
            return &s;
        }
    fprintf(stderr, "[pad_binds] no free store for spec %p \xE2\x80\x94 raise TUI_PAD_MAX_STORES\n", (const void *)spec);
    return nullptr;
}

PadMap *find_map(PadStore *store, const char *guid) {
    if (!store || !guid || !*guid) return nullptr;
    for (PadMap &m : store->maps)
        if (m.used && strcmp(m.guid, guid) == 0) return &m;
    return nullptr;
}

// A pad id is written back as a "[gamepads]" key and a "[mapping.<id>]"
// header: one that would read back as another header, a comment or a
// key/value split is refused, or every save would add a line to the file.
static bool storable_id(const char *guid) {
    if (!guid || !*guid || *guid == '#' || *guid == ';') return false;
    for (const char *p = guid; *p; ++p)
        if (*p <= ' ' || *p > '~' || *p == '[' || *p == ']' || *p == '=') return false;
    return true;
}

PadMap *alloc_map(PadStore *store, const char *guid) {
    if (!store || !storable_id(guid)) return nullptr;
    if (PadMap *m = find_map(store, guid)) return m;
    for (PadMap &m : store->maps) {
        if (m.used) continue;
        memset(&m, 0, sizeof m);
        m.used = 1;
        m.deadzone = store->spec->deadzone;
        copy_text(m.guid, sizeof m.guid, guid);
        int count = spec_count(store->spec);
        for (int i = 0; i < count; ++i) {
            copy_text(m.sources[i], sizeof m.sources[i], store->spec->defaults[i]);
            if (store->base_sources[i][0]) copy_text(m.sources[i], sizeof m.sources[i], store->base_sources[i]);
        }
        return &m;
    }
    return nullptr;
}

void parse_mapping_line(const PadSpec *spec, char sources[kPadMaxInputs][kPadSourceMax + 1], const char *key,
                        const char *value) {
    char k[32];
    copy_text(k, sizeof k, key);
    lower(k);
    int count = spec_count(spec), input = -1;
    for (int i = 0; i < count && input < 0; ++i)
        if (strcmp(k, spec->inputs[i]) == 0) input = i;
    if (input < 0) return;
    char v[kPadSourceMax + 1];
    copy_text(v, sizeof v, value);
    if (char *comma = strchr(v, ',')) *comma = '\0';
    strip_right(v);
    const char *start = skip_blank(v);
    memmove(v, start, strlen(start) + 1);
    lower(v);
    if (strcmp(v, "none") == 0 || strcmp(v, "disabled") == 0) v[0] = '\0';
    copy_text(sources[input], kPadSourceMax + 1, v);
}

int heal_cardinals(const PadSpec *spec, char sources[kPadMaxInputs][kPadSourceMax + 1]) {
    int first = std::max<int>(spec->cardinal_first, 0);
    int end = std::min<int>(spec_count(spec), first + std::max<int>(spec->cardinal_count, 0));
    auto own_default = [&](int i) { return spec->defaults[i] ? spec->defaults[i] : ""; };
    int changed = 0;
    for (int i = first; i < end; ++i) {
        if (!sources[i][0] || strcmp(sources[i], own_default(i)) == 0) continue;
        for (int j = first; j < end; ++j) {
            if (j == i || strcmp(sources[j], own_default(j)) != 0) continue;
            if (strcmp(sources[i], own_default(j)) != 0) continue;
            copy_text(sources[i], kPadSourceMax + 1, own_default(i));
            changed = 1;
            break;
        }
    }
    return changed;
}

// The reader and the writer see a line the same way: its text up to the
// first NUL, blanks trimmed at both ends. Otherwise the writer could keep a
// line the reader takes for one of the store's headers, and every save would
// add a section.
static std::string line_text(const std::string &raw) {
    std::string line(raw.c_str());
    while (!line.empty() && isspace((unsigned char)line.back())) line.pop_back();
    return skip_blank(line.c_str());
}

// A "[...]" line's lowered name, at most 95 characters; false for any other.
static bool header_name(const std::string &line, char section[96]) {
    if (line.empty() || line[0] != '[') return false;
    size_t end = line.find(']', 1);
    size_t len = std::min((end == std::string::npos ? line.size() : end) - 1, (size_t)95);
    memcpy(section, line.data() + 1, len);
    section[len] = '\0';
    lower(section);
    return true;
}

// "[mapping]", "[mapping.*]" and "[gamepads]" belong to the store.
static bool store_section(const char *section) {
    return strcmp(section, "mapping") == 0 || strncmp(section, "mapping.", 8) == 0 || strcmp(section, "gamepads") == 0;
}

// A deadzone by the settings' number rule (bad_value_integer): text that
// is no number keeps the pad's default; a number outside 0..100 is used at
// the nearer end. Either is said in one line.
static void read_deadzone(const char *path, const char *section, const char *value, PadMap *m) {
    int64_t v = 0;
    const bool number = bad_value_integer(value, true, &v);
    if (number && v >= 0 && v <= 100) {
        m->deadzone = (int)v;
        return;
    }
    if (number) m->deadzone = v < 0 ? 0 : 100;
    char name[160], used[16];
    snprintf(name, sizeof name, "%s [%.64s] deadzone", path, section);
    snprintf(used, sizeof used, "%d", m->deadzone);
    bad_value_say_once(name, value, "a whole number from 0 to 100", used);
}

void load_ini(PadStore *store, const char *path) {
    const PadSpec *spec = store->spec;
    int count = spec_count(spec);
    memset(store->base_sources, 0, sizeof store->base_sources);
    for (int i = 0; i < count; ++i) copy_text(store->base_sources[i], kPadSourceMax + 1, spec->defaults[i]);
    memset(store->maps, 0, sizeof store->maps);
    FILE *f = user_file_open_noted("[launcher]", path, kIniFileMax, nullptr);
    if (!f) return;
    std::string raw;
    char section[96] = "";
    int c = 0;
    while (c != EOF) {
        // The opener caps the file's size, so whole lines are read.
        raw.clear();
        while ((c = fgetc(f)) != EOF && c != '\n') raw += (char)c;
        if (c == EOF && raw.empty()) break;
        const std::string line = line_text(raw);
        const char *p = line.c_str();
        if (!*p || *p == '#' || *p == ';') continue;
        if (header_name(line, section)) {
            if (strncmp(section, "mapping.", 8) == 0 && section[8]) alloc_map(store, section + 8);
            continue;
        }
        const char *eq = strchr(p, '=');
        if (!eq) continue;
        std::string key(p, (size_t)(eq - p));
        while (!key.empty() && isspace((unsigned char)key.back())) key.pop_back();
        std::string value(skip_blank(eq + 1));
        if (strcmp(section, "mapping") == 0) {
            parse_mapping_line(spec, store->base_sources, key.c_str(), value.c_str());
        } else if (strncmp(section, "mapping.", 8) == 0 && section[8]) {
            PadMap *m = find_map(store, section + 8);
            if (!m) continue;
            char k[32];
            copy_text(k, sizeof k, key.c_str());
            lower(k);
            if (strcmp(k, "deadzone") == 0) {
                read_deadzone(path, section, value.c_str(), m);
            } else if (strcmp(k, "name_custom") == 0) {
                m->name_custom = atoi(value.c_str()) != 0;
            } else if (strcmp(k, "name") == 0) {
                if (!m->name[0]) copy_name(m->name, sizeof m->name, value.c_str());
            } else {
                parse_mapping_line(spec, m->sources, key.c_str(), value.c_str());
            }
        } else if (strcmp(section, "gamepads") == 0) {
            char guid[kPadGuidMax + 1];
            copy_text(guid, sizeof guid, key.c_str());
            lower(guid);
            if (PadMap *m = alloc_map(store, guid)) copy_name(m->name, sizeof m->name, value.c_str());
        }
    }
    fclose(f);
}

static void append_line(std::string &out, int width, const char *key, const char *value) {
    char buf[160];
    snprintf(buf, sizeof buf, "%-*s = %s\n", width, key, value);
    out += buf;
}

void write_ini(PadStore *store, const char *path) {
    const PadSpec *spec = store->spec;
    int count = spec_count(spec);
    int width = spec->key_width;
    if (width <= 0) {
        width = 11;
        for (int i = 0; i < count; ++i) width = std::max<int>(width, (int)strlen(spec->inputs[i]));
    }
    std::string out;
    size_t length = 0;
    char *text = ini_read_whole(path, &length);
    bool kept_any = false;
    if (text) {
        bool drop = false;
        size_t pos = 0;
        while (pos < length) {
            size_t nl = pos;
            while (nl < length && text[nl] != '\n') ++nl;
            std::string line(text + pos, nl - pos);
            pos = nl + 1;
            if (line.empty()) continue;
            char section[96];
            if (header_name(line_text(line), section)) drop = store_section(section);
            if (drop) continue;
            out += line;
            out += '\n';
            kept_any = true;
        }
        free(text);
    }
    if (!kept_any && spec->seed_text) out = spec->seed_text;

    // Names set by a screen are held as the file will give them back.
    bool any_name = false;
    for (PadMap &m : store->maps) {
        if (!m.used) continue;
        copy_name(m.name, sizeof m.name, m.name);
        any_name |= m.name[0] != 0;
    }
    if (any_name) {
        out += "[gamepads]\n";
        for (const PadMap &m : store->maps)
            if (m.used && m.name[0]) out += std::string(m.guid) + " = " + m.name + "\n";
        out += "\n";
    }
    out += "[mapping]\n";
    for (int i = 0; i < count; ++i)
        append_line(out, width, spec->inputs[i], store->base_sources[i][0] ? store->base_sources[i] : "none");
    out += "\n";
    // Named pads first, as "[gamepads]" lists them: the order a reader takes
    // them in, so loading the file and saving it again changes nothing.
    for (int named = 1; named >= 0; --named) {
        for (const PadMap &m : store->maps) {
            if (!m.used || (m.name[0] != 0) != (named != 0)) continue;
            out += std::string("[mapping.") + m.guid + "]\n";
            append_line(out, width, "deadzone", std::to_string(std::clamp<int>(m.deadzone, 0, 100)).c_str());
            append_line(out, width, "name_custom", m.name_custom ? "1" : "0");
            for (int i = 0; i < count; ++i)
                append_line(out, width, spec->inputs[i], m.sources[i][0] ? m.sources[i] : "none");
            out += "\n";
        }
    }
    // An unwritable file keeps the change in memory only.
    ini_write_whole(path, out.data(), out.size());
}

static bool has_probed_line(const PadSpec *spec, const char *path) {
    size_t length = 0;
    char *text = ini_read_whole(path, &length);
    if (!text) return false;
    bool found = false;
    for (const std::string &line : ini_split_lines(text, length)) {
        const char *p = skip_blank(line.c_str());
        for (const char *const *probe = spec->legacy_probes; *probe && !found; ++probe)
            found = strncmp(p, *probe, strlen(*probe)) == 0;
        if (found) break;
    }
    free(text);
    return found;
}

PadStore *ensure_init(const PadSpec *spec, const char *path) {
    PadStore *store = store_for(spec);
    if (!store) return nullptr;
    if (store->ready && path && store->path[0] && strcmp(store->path, path) == 0) return store;
    copy_text(store->path, sizeof store->path, path ? path : "input.ini");
    load_ini(store, store->path);
    int healed = heal_cardinals(spec, store->base_sources);
    for (PadMap &m : store->maps)
        if (m.used) healed |= heal_cardinals(spec, m.sources);
    FILE *f = user_file_open(store->path, kIniFileMax, nullptr);
    bool exists = f != nullptr;
    if (f) fclose(f);
    if (exists && !healed) {
        if (!spec->legacy_probes || has_probed_line(spec, store->path)) {
            store->ready = 1;
            return store;
        }
    }
    write_ini(store, store->path);
    store->ready = 1;
    return store;
}

}  // namespace pad_store

using namespace pad_store;

PadStore *tui_pad_binds_init(const PadSpec *spec, const char *path) {
    if (PadStore *store = store_for(spec)) store->ready = 0;
    return ensure_init(spec, path);
}

void tui_pad_binds_set(const PadSpec *spec, const char *path, const char *pad, int input, int kind, int value,
                       int sign) {
    PadStore *store = ensure_init(spec, path);
    if (!store || !pad || !*pad || input < 0 || input >= spec_count(spec)) return;
    PadMap *m = alloc_map(store, pad);
    if (!m) return;
    char *source = m->sources[input];
    source[0] = '\0';
    if (kind == 1) {
        copy_text(source, kPadSourceMax + 1, SDL_GameControllerGetStringForButton((SDL_GameControllerButton)value));
    } else if (kind == 2) {
        const char *axis = SDL_GameControllerGetStringForAxis((SDL_GameControllerAxis)value);
        snprintf(source, kPadSourceMax + 1, "%s%s", axis ? axis : "axis", sign == -1 ? "-" : "+");
    }
    write_ini(store, store->path);
}

void tui_pad_binds_reset(const PadSpec *spec, const char *path, const char *pad) {
    PadStore *store = ensure_init(spec, path);
    if (!store || !pad || !*pad) return;
    PadMap *m = alloc_map(store, pad);
    if (!m) return;
    int count = spec_count(spec);
    for (int i = 0; i < count; ++i) copy_text(m->sources[i], kPadSourceMax + 1, spec->defaults[i]);
    write_ini(store, store->path);
}

void tui_pad_binds_save_profile(const PadSpec *spec, const char *path, const char *guid, const char *name,
                                int name_custom, int deadzone) {
    PadStore *store = ensure_init(spec, path);
    if (!store || !guid || !*guid) return;
    PadMap *m = alloc_map(store, guid);
    if (!m) return;
    if (name && *name) copy_name(m->name, sizeof m->name, name);
    m->name_custom = name_custom != 0;
    m->deadzone = std::clamp(deadzone, 0, 100);
    write_ini(store, store->path);
}

void tui_pad_binds_delete(const PadSpec *spec, const char *path, const char *guid) {
    PadStore *store = ensure_init(spec, path);
    PadMap *m = find_map(store, guid);
    if (!m) return;
    memset(m, 0, sizeof *m);
    write_ini(store, store->path);
}

void tui_pad_binds_remember(const PadSpec *spec, const char *path, const char *guid, const char *name) {
    PadStore *store = ensure_init(spec, path);
    if (!store || !guid || !*guid) return;
    PadMap *m = alloc_map(store, guid);
    if (!m) return;
    bool usable = name && *name && strcmp(name, "Gamepad") != 0;
    if (usable && (!m->name_custom || !m->name[0])) copy_name(m->name, sizeof m->name, name);
    write_ini(store, store->path);
}

void tui_pad_binds_label(const PadSpec *spec, const char *path, const char *guid, int input, char out[32]) {
    PadStore *store = ensure_init(spec, path);
    out[0] = '\0';
    if (store && input >= 0 && input < spec_count(spec)) {
        const PadMap *m = find_map(store, guid);
        const char *source = nullptr;
        if (m && m->sources[input][0]) source = m->sources[input];
        else if (store->base_sources[input][0]) source = store->base_sources[input];
        else if (spec->defaults[input] && spec->defaults[input][0]) source = spec->defaults[input];
        if (source) {
            copy_text(out, 32, source);
            return;
        }
    }
    copy_text(out, 32, "(unbound)");
}

int tui_pad_binds_known_at(const char *path, int n, char out_guid[40], char out_label[64]) {
    PadStore *store = ensure_init(&kPsxPadSpec, path);
    if (!store || n < 0) return 0;
    for (const PadMap &m : store->maps) {
        if (!m.used || n-- > 0) continue;
        copy_text(out_guid, 40, m.guid);
        size_t len = strlen(m.guid);
        if (m.name[0] && strcmp(m.name, "Gamepad") != 0) copy_text(out_label, 64, m.name);
        else if (len < 8) copy_text(out_label, 64, "Controller");
        else snprintf(out_label, 64, "Controller \xE2\x80\xA6%s", m.guid + len - 8);
        return 1;
    }
    return 0;
}

void psx_fallback_pad_label(const char *guid, char out[64]) {
    size_t len = guid ? strlen(guid) : 0;
    if (len > 7) snprintf(out, 64, "Controller \xE2\x80\xA6%s", guid + len - 8);
    else if (len) snprintf(out, 64, "Controller %s", guid);
    else copy_text(out, 64, "Controller");
}

void tui_pad_binds_sibling_path(const char *path, char out[1024]) {
    const char *slash = path ? strrchr(path, '/') : nullptr;
    if (!slash) {
        copy_text(out, 1024, "input.ini");
        return;
    }
    size_t dir = std::min<size_t>((size_t)(slash - path) + 1, kPadPathMax);
    memcpy(out, path, dir);
    out[dir] = '\0';
    snprintf(out + dir, 1024 - dir, "%s", "input.ini");
}

bool tui_pad_binds_set_player(const PadSpec *spec, const char *path, LauncherModel *m, int player, int row, int kind,
                              int index, int sign) {
    if (player < 1 || player > kLmMaxPlayers || row < 0 || row >= spec_count(spec)) return false;
    const char *guid = m->settings.player_pad_guid[player - 1];
    if (!guid[0]) return false;
    tui_pad_binds_set(spec, path, guid, row, kind, index, sign);
    tui_pad_binds_remember(spec, path, guid, m->player_pad_name[player - 1]);
    tui_pad_binds_label(spec, path, guid, row, m->pad_labels[player - 1][row]);
    return true;
}

void psx_backend_set_pad(const LauncherBindBackend *, LauncherModel *m, int player, int row, int kind, int index,
                         int sign) {
    tui_pad_binds_set_player(&kPsxPadSpec, psx_input_ini_path(), m, player, row, kind, index, sign);
}
