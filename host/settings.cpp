#include "settings.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstdarg>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bad_value.h"
#include "ini_files.h"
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

// What a key takes. A value outside it gets one line naming it and the values
// allowed. kKeep: the setting keeps what it had (its default, or an earlier
// line's), and the file's line stays as written until the setting is
// changed. kNearer: the value is kept as written and used at the nearer end
// of lo..hi, as the window, the rewind ring and the mixer take it.
enum class OutOfRange : uint8_t { kKeep, kNearer };

struct SettingKey {
    int section;
    const char *key;
    size_t offset;
    int32_t lo, hi;         // the range, when there are no choices
    OutOfRange outside;
    int32_t choices[4];     // the only values taken, when choice_count > 0
    int choice_count;
};

constexpr size_t kAspectOffset = offsetof(AppConfig, custom_aspect);  // a word: fit, 16:9, 21:9 or 32:9

#define RANGE(section, key, lo, hi, outside) \
    {section, #key, offsetof(AppConfig, key), lo, hi, OutOfRange::outside, {}, 0}
#define NAMED(section, name, field, lo, hi) \
    {section, name, offsetof(AppConfig, field), lo, hi, OutOfRange::kKeep, {}, 0}
const SettingKey kSettingKeys[] = {
    RANGE(kSecVideo, window_scale, 1, 8, kNearer),
    RANGE(kSecVideo, fullscreen, 0, 2, kKeep),
    RANGE(kSecVideo, linear_filter, 0, 1, kKeep),
    RANGE(kSecVideo, internal_scale, 1, 64, kKeep),
    RANGE(kSecVideo, integer_scale, 0, 1, kKeep),
    RANGE(kSecVideo, widescreen, 0, 1, kKeep),
    RANGE(kSecVideo, widescreen_cells, 1, 12, kKeep),
    RANGE(kSecVideo, widescreen_fill, 0, 2, kKeep),
    RANGE(kSecVideo, widescreen_adaptive, 0, 1, kKeep),
    NAMED(kSecModsWidescreen, "enabled", custom_widescreen, 0, 1),
    NAMED(kSecModsWidescreen, "aspect", custom_aspect, 0, 3),
    {kSecVideo, "presentation_rate", offsetof(AppConfig, presentation_rate), 0, 0, OutOfRange::kKeep,
     {0, -1, 120, 144}, 4},
    RANGE(kSecGameplay, run_as_original, 0, 1, kKeep),
    RANGE(kSecAudio, volume, 0, 100, kNearer),
    {kSecAudio, "frequency", offsetof(AppConfig, frequency), 0, 0, OutOfRange::kKeep, {32000, 32040, 44100, 48000}, 4},
    RANGE(kSecAudio, bypass_filter, 0, 1, kKeep),
    RANGE(kSecLauncher, skip_launcher, 0, 1, kKeep),
    NAMED(kSecRewind, "enabled", rewind_enabled, 0, 1),
    {kSecRewind, "depth", offsetof(AppConfig, rewind_depth), 4, 240, OutOfRange::kNearer, {}, 0},
    {kSecRewind, "interval", offsetof(AppConfig, rewind_interval), 1, 60, OutOfRange::kNearer, {}, 0},
    NAMED(kSecModsDiagnostics, "enabled", diagnostics_enabled, 0, 1),
};
#undef RANGE
#undef NAMED

// A player's number keys: lo..hi, kept as they were otherwise.
struct PlayerKey {
    const char *key;
    size_t offset;  // in PlayerInputMap
    int32_t lo, hi;
};
const PlayerKey kPlayerKeys[] = {
    {"device", offsetof(PlayerInputMap, device), 0, 3},
    {"pad_type", offsetof(PlayerInputMap, pad_type), 0, 1},
    {"deadzone", offsetof(PlayerInputMap, deadzone), 0, 100},
};

// Base-10 like strtol (what follows the number is the user's note),
// saturated to the 32-bit field width so a huge number cannot wrap into a
// small one. False when the text does not start with a number.
bool settings_read_number(const char *text, int32_t *out) {
    char *end = nullptr;
    errno = 0;
    long v = strtol(text, &end, 10);
    if (end == text) return false;
    if (errno == ERANGE || v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    *out = (int32_t)v;
    return true;
}

// The values a key takes, as the user is told them.
void allowed_text(const SettingKey &k, char *out, size_t room) {
    if (k.offset == kAspectOffset) {
        snprintf(out, room, "fit, adaptive, 16:9, 21:9 or 32:9");
    } else if (k.choice_count > 0) {
        size_t n = 0;
        for (int i = 0; i < k.choice_count && n < room; i++)
            n += (size_t)snprintf(out + n, room - n, "%s%d", i == 0 ? "" : i + 1 == k.choice_count ? " or " : ", ",
                                  k.choices[i]);
    } else if (k.hi - k.lo == 1) {
        snprintf(out, room, "%d or %d", k.lo, k.hi);
    } else {
        snprintf(out, room, "a whole number from %d to %d", k.lo, k.hi);
    }
}

bool key_takes(const SettingKey &k, int32_t v) {
    if (k.choice_count == 0) return v >= k.lo && v <= k.hi;
    for (int i = 0; i < k.choice_count; i++)
        if (k.choices[i] == v) return true;
    return false;
}

// Lines of the file whose value was not taken: a save leaves each as the
// user wrote it while its setting still holds what was used instead.
struct KeptLine {
    const void *field;
    size_t size;
    unsigned char used[sizeof(PadBinding)];
};
std::vector<KeptLine> s_kept_lines;

// Only the last line of a key counts: a later line taken forgets an earlier
// one kept.
void forget_line(const void *field) {
    for (size_t i = 0; i < s_kept_lines.size(); i++)
        if (s_kept_lines[i].field == field) s_kept_lines.erase(s_kept_lines.begin() + (long)i--);
}

void keep_line(const void *field, size_t size) {
    forget_line(field);
    KeptLine k{field, size, {}};
    memcpy(k.used, field, size);
    s_kept_lines.push_back(k);
}

bool line_kept(const void *field) {
    for (const KeptLine &k : s_kept_lines)
        if (k.field == field) return memcmp(k.used, field, k.size) == 0;
    return false;
}

const char *section_name(int section) {
    for (const SectionName &s : kSectionNames)
        if (s.section == section) return s.name;
    return "";
}

// The one line a value outside what its key takes gets, once however often
// the file is read (at start-up and again when the launcher hands back).
void say_not_taken(int section, const char *key, const char *value, const char *allowed, const char *used) {
    char name[96];
    snprintf(name, sizeof name, "settings.ini [%s] %.48s", section_name(section), key);
    bad_value_say_once(name, value, allowed, used);
}

void say_not_taken(int section, const char *key, const char *value, const char *allowed, int32_t used) {
    char text[16];
    snprintf(text, sizeof text, "%d", used);
    say_not_taken(section, key, value, allowed, text);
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

// One number line into its field: a value the key takes is set; any other is
// said, then kept as written (kNearer) or left out, the field as it was.
void load_number(const SettingKey &k, int section, const char *key, const char *value, int32_t *field) {
    int32_t v = 0;
    const bool number = settings_read_number(value, &v);
    if (number && key_takes(k, v)) {
        *field = v;
        forget_line(field);
        return;
    }
    char allowed[96];
    allowed_text(k, allowed, sizeof allowed);
    if (number && k.outside == OutOfRange::kNearer) {
        *field = v;
        forget_line(field);
        say_not_taken(section, key, value, allowed, v < k.lo ? k.lo : k.hi);
        return;
    }
    say_not_taken(section, key, value, allowed, *field);
    keep_line(field, sizeof *field);
}

void load_player_key(PlayerInputMap *p, int section, const char *key, const char *value) {
    for (const PlayerKey &pk : kPlayerKeys) {
        if (strcmp(key, pk.key) != 0) continue;
        const SettingKey k{section, pk.key, pk.offset, pk.lo, pk.hi, OutOfRange::kKeep, {}, 0};
        load_number(k, section, key, value, reinterpret_cast<int32_t *>(reinterpret_cast<char *>(p) + pk.offset));
        return;
    }
    if (strncmp(key, "key.", 4) == 0) {
        const int b = button_index(key + 4);
        const SettingKey k{section, key, 0, 0, kGenKeyCodeMax, OutOfRange::kKeep, {}, 0};
        if (b >= 0) load_number(k, section, key, value, &p->keys[b]);
    } else if (strncmp(key, "pad.", 4) == 0) {
        const int b = button_index(key + 4);
        if (b < 0) return;
        if (gen_pad_text_ok(value)) {
            gen_parse_pad(value, &p->pad_binds[b]);
            forget_line(&p->pad_binds[b]);
            return;
        }
        say_not_taken(section, key, value, kGenPadTextAllowed, "what it was");
        keep_line(&p->pad_binds[b], sizeof p->pad_binds[b]);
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
        load_player_key(&g_input_map[*section - kSecPlayer1], *section, key, value);
        return;
    }
    for (const SettingKey &k : kSettingKeys) {
        if (k.section != *section || strcmp(k.key, key) != 0) continue;
        int32_t *field = reinterpret_cast<int32_t *>(reinterpret_cast<char *>(&g_app_config) + k.offset);
        if (k.offset != kAspectOffset) {
            load_number(k, *section, key, value, field);
        } else if (const int index = app_config_aspect_index(value); index >= 0) {
            *field = index;
            forget_line(field);
        } else {
            char allowed[96];
            allowed_text(k, allowed, sizeof allowed);
            say_not_taken(*section, key, value, allowed, *field >= 0 && *field <= 3 ? custom_aspects[*field] : "fit");
            keep_line(field, sizeof *field);
        }
        return;
    }
}

const char *aspect_text(int32_t index) { return (index >= 0 && index <= 3) ? custom_aspects[index] : "fit"; }

}  // namespace

void app_config_set_defaults() {
    s_kept_lines.clear();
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
    if (!path) return;
    char *text = nullptr;
    size_t length = 0;
    const int why = user_file_read(path, kSettingsFileMax, &text, &length);
    if (why != 0) {
        if (why != ENOENT) fprintf(stderr, "[settings] cannot read %s: %s\n", path, user_file_reason(why));
        return;
    }
    // Whole lines, split as the rewrite splits them: a long comment stays a
    // comment, and the line the rewrite changes is the line read here.
    s_kept_lines.clear();
    int section = kSecNone;
    for (std::string &line : ini_split_lines(text, length)) load_line(line.data(), &section);
    free(text);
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

static_assert(kSettingsFileMax == kIniFileMax, "the host and the launcher accept the same settings files");

namespace {

struct SavedSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;  // key, value text
};

// A setting whose line was kept as the user wrote it is left out: the line
// stays.
__attribute__((format(printf, 4, 5))) void put(SavedSection &section, const void *field, const char *key,
                                               const char *format, ...) {
    if (line_kept(field)) return;
    char value[160];
    va_list args;
    va_start(args, format);
    vsnprintf(value, sizeof value, format, args);
    va_end(args);
    section.entries.emplace_back(key, value);
}

// The record's values in the order of a fresh file (widescreen_adaptive
// before widescreen_fill, presentation_rate among the video values).
struct SavedKey {
    const char *section;
    const char *key;
    size_t offset;
};
const SavedKey kSavedKeys[] = {
    {"video", "window_scale", offsetof(AppConfig, window_scale)},
    {"video", "fullscreen", offsetof(AppConfig, fullscreen)},
    {"video", "linear_filter", offsetof(AppConfig, linear_filter)},
    {"video", "internal_scale", offsetof(AppConfig, internal_scale)},
    {"video", "integer_scale", offsetof(AppConfig, integer_scale)},
    {"video", "widescreen", offsetof(AppConfig, widescreen)},
    {"video", "widescreen_cells", offsetof(AppConfig, widescreen_cells)},
    {"video", "widescreen_adaptive", offsetof(AppConfig, widescreen_adaptive)},
    {"video", "widescreen_fill", offsetof(AppConfig, widescreen_fill)},
    {"video", "presentation_rate", offsetof(AppConfig, presentation_rate)},
    {"audio", "volume", offsetof(AppConfig, volume)},
    {"audio", "frequency", offsetof(AppConfig, frequency)},
    {"audio", "bypass_filter", offsetof(AppConfig, bypass_filter)},
    {"launcher", "skip_launcher", offsetof(AppConfig, skip_launcher)},
    {"rewind", "enabled", offsetof(AppConfig, rewind_enabled)},
    {"rewind", "depth", offsetof(AppConfig, rewind_depth)},
    {"rewind", "interval", offsetof(AppConfig, rewind_interval)},
    {"mods.widescreen", "enabled", offsetof(AppConfig, custom_widescreen)},
    {"mods.widescreen", "aspect", offsetof(AppConfig, custom_aspect)},
    {"gameplay", "run_as_original", offsetof(AppConfig, run_as_original)},
    {"mods.diagnostics", "enabled", offsetof(AppConfig, diagnostics_enabled)},
};

// Every value the host keeps, by section, in the order of a fresh file.
std::vector<SavedSection> saved_sections() {
    std::vector<SavedSection> out;
    for (const SavedKey &k : kSavedKeys) {
        if (out.empty() || out.back().name != k.section) out.emplace_back().name = k.section;
        int32_t v;
        memcpy(&v, reinterpret_cast<const char *>(&g_app_config) + k.offset, sizeof v);
        const void *field = reinterpret_cast<const char *>(&g_app_config) + k.offset;
        if (k.offset == offsetof(AppConfig, custom_aspect))
            put(out.back(), field, k.key, "%s", aspect_text(v));
        else
            put(out.back(), field, k.key, "%d", v);
    }
    for (int n = 0; n < kGenMaxPlayers; n++) {
        const PlayerInputMap &p = g_input_map[n];
        SavedSection &player = out.emplace_back();
        player.name = "input.p" + std::to_string(n + 1);
        put(player, &p.device, "device", "%d        ; 0 none, 1 keyboard, 2 gamepad, 3 both", p.device);
        put(player, &p.pad_type, "pad_type", "%d      ; 0 = 3-button, 1 = 6-button", p.pad_type);
        put(player, &p.deadzone, "deadzone", "%d", p.deadzone);
        for (int b = 0; b < kGenButtonCount; b++)
            put(player, &p.keys[b], ("key." + std::string(kGenKeyName[b])).c_str(), "%d", p.keys[b]);
        for (int b = 0; b < kGenButtonCount; b++) {
            char text[kPadBindTextSize];
            format_pad_bind(&p.pad_binds[b], text);
            put(player, &p.pad_binds[b], ("pad." + std::string(kGenKeyName[b])).c_str(), "%s", text);
        }
    }
    return out;
}

std::string entry_line(const std::pair<std::string, std::string> &entry) { return entry.first + " = " + entry.second; }

// A line the reader takes the same value from is left as the user wrote it
// (a note after the number, other spacing).
bool same_value(const std::string &line, const std::string &value) {
    std::string old = line.substr(line.find('=') + 1);
    const char *a = trim(old.data());
    std::string copy = value;
    const char *b = trim(copy.data());
    if (strcmp(a, b) == 0) return true;
    char *end_a = nullptr, *end_b = nullptr;
    const long va = strtol(a, &end_a, 10), vb = strtol(b, &end_b, 10);
    return end_a != a && end_b != b && va == vb && (*end_b == '\0' || is_blank(*end_b));
}

std::string fresh_text(const std::vector<SavedSection> &sections) {
    std::string text =
        "# segagenesistarvex launcher settings. Edited by the launcher;\n"
        "# hand-editable. SDL scancodes are numeric (see SDL_scancode.h).\n"
        "\n";
    for (const SavedSection &section : sections) {
        text += "[" + section.name + "]\n";
        for (const auto &entry : section.entries) text += entry_line(entry) + "\n";
        text += "\n";
    }
    return text;
}

// The file's own lines with the host's values set: each value replaces the
// line the reader would take it from (the last of its key in a section of
// that name), a missing one goes after the last line of its section's last
// block, and a missing section is appended. Comments, unknown sections and
// keys and the launcher's own lines stay as they are.
std::string merged_text(const char *text, size_t length, const std::vector<SavedSection> &sections) {
    std::vector<std::string> lines = ini_split_lines(text, length);
    std::map<std::string, size_t> last_entry;  // "section\nkey" -> line
    std::map<std::string, size_t> block_end;   // section -> after its last block's last non-blank line
    std::string current;
    bool in_section = false;
    for (size_t i = 0; i < lines.size(); i++) {
        std::string copy = lines[i];
        char *line = trim(copy.data());
        if (line[0] == '[') {
            char *close = strchr(line, ']');
            if (!close) continue;  // the reader skips it: still inside the section above
            *close = '\0';
            current = line + 1;
            in_section = true;
            block_end[current] = i + 1;
            continue;
        }
        if (!in_section || line[0] == '\0') continue;
        block_end[current] = i + 1;
        if (line[0] == '#' || line[0] == ';') continue;
        char *eq = strchr(line, '=');
        if (!eq) continue;
        *eq = '\0';
        last_entry[current + "\n" + trim(line)] = i;
    }
    std::vector<std::vector<std::string>> after(lines.size() + 1);  // added before line i
    std::string appended;
    for (const SavedSection &section : sections) {
        std::vector<std::string> missing;
        for (const auto &entry : section.entries) {
            auto found = last_entry.find(section.name + "\n" + entry.first);
            if (found != last_entry.end()) {
                std::string &line = lines[found->second];
                if (!same_value(line, entry.second)) line = entry_line(entry);
            } else
                missing.push_back(entry_line(entry));
        }
        if (missing.empty()) continue;
        auto end = block_end.find(section.name);
        if (end != block_end.end()) {
            auto &slot = after[end->second];
            slot.insert(slot.end(), missing.begin(), missing.end());
        } else {
            appended += "\n[" + section.name + "]\n";
            for (const std::string &line : missing) appended += line + "\n";
        }
    }
    std::string out;
    out.reserve(length + appended.size() + 256);
    for (size_t i = 0; i <= lines.size(); i++) {
        for (const std::string &line : after[i]) out += line + "\n";
        if (i < lines.size()) out += lines[i] + "\n";
    }
    return out + appended;
}

}  // namespace

int app_config_save(const char *path) {
    if (!path) return 0;
    // The file is shared with hand edits and the launcher's own writer: it is
    // rewritten with every line the host does not set kept. One that exists
    // but cannot be read is not replaced. The new text goes in place whole,
    // so a failed write keeps the old file rather than a cut-off one.
    char *old = nullptr;
    size_t old_length = 0;
    int why = user_file_read(path, kSettingsFileMax, &old, &old_length);
    if (why == 0 || why == ENOENT) {
        const std::vector<SavedSection> sections = saved_sections();
        const std::string text = old_length ? merged_text(old, old_length, sections) : fresh_text(sections);
        // A file the reader would refuse is not written: every later start
        // would run on defaults and every later save be refused.
        if (text.size() > kSettingsFileMax) {
            free(old);
            fprintf(stderr, "[settings] could not write %s (the new text is %zu bytes, over the %llu a settings "
                            "file may hold); the file is as it was\n",
                    path, text.size(), static_cast<unsigned long long>(kSettingsFileMax));
            return 0;
        }
        why = user_file_replace(path, text.data(), text.size());
    }
    free(old);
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
