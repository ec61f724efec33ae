#include "settings.h"

#include <array>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstdarg>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include "bad_value.h"
#include "env_switches.h"
#include "ini_files.h"
#include "launcher_entry.h"
#include "launcher_fields.h"
#include "user_file.h"

AppConfig g_app_config;

const uint16_t k_btn_bit[kGenButtonCount] = {1, 2, 4, 8, 64, 16, 32, 128, 256, 512, 1024, 2048};

const char *const custom_aspects[4] = {"fit", "16:9", "21:9", "32:9"};

namespace {

// What a key takes. A value outside it gets one line naming it and the values
// allowed. kKeep: the setting keeps what it had (its default, or an earlier
// line's), and the file's line stays as written until the setting is
// changed. kNearer: the value is kept as written and used at the nearer end
// of lo..hi, as the window, the rewind ring and the mixer take it.
// kWhereUsed: kept as kNearer keeps it, but only its use knows what it
// comes to (the window's scale, lowered again for a small screen), so the
// line waits for app_config_say_in_effect.
enum class OutOfRange : uint8_t { kKeep, kNearer, kWhereUsed };

// How a feedback replay's header holds a setting: not at all, as it stands,
// or as the one value every replay plays with.
enum class InReplay : uint8_t { kNo, kAsIs, kFixed };

// One setting of the file: its key, its field, its default, the values it
// takes and how it travels to the launcher and back. The reader, the writer,
// the bad-value lines, the defaults, the replay's header and the launcher's
// hand-over (launcher_fields.h) all walk these tables, so a setting is
// described once.
struct Setting {
    const char *key;
    size_t offset;        // in AppConfig; in PlayerInputMap for a player's
    int32_t fallback;     // the built-in default (a player's are set per player)
    int32_t lo, hi;       // the range, when there are no choices
    OutOfRange outside;
    int32_t choices[4];   // the only values taken, when choice_count > 0
    int choice_count;
    bool aspect;          // a word: fit (or adaptive), 16:9, 21:9 or 32:9
    InReplay replay;
    int32_t replay_value; // kFixed
    const char *note;     // written after the value, blanks included
    size_t block;         // in TarvexLauncherCSettings (a player's: the array), or kNoBlockField
    uint8_t hand;         // HandBackRule; PlayerHandRule for a player's
};

// A setting's field: an int32 of its record, where the rows below place it.
template <class Field>
consteval size_t setting_at(size_t offset) {
    static_assert(std::is_same_v<Field, int32_t>, "a setting's field is int32");
    return offset;
}
#define APP_FIELD(field) setting_at<decltype(AppConfig::field)>(offsetof(AppConfig, field))
#define PLAYER_FIELD(field) setting_at<decltype(PlayerInputMap::field)>(offsetof(PlayerInputMap, field))

// Where a setting travels to the launcher: the block's field of its name
// (kHandCopy, kHandFlag), or nowhere (kHandKept, kHandFileOnly).
// Each gives the row's last two members, the block's offset and the rule.
#define HAND(rule, field)                                                                        \
    hand_in_block<decltype(AppConfig::field), decltype(TarvexLauncherCSettings::field)>(          \
        offsetof(TarvexLauncherCSettings, field)),                                               \
        rule
#define HAND_OFF(rule, field) kNoBlockField, rule
template <class App, class Block>
consteval size_t hand_in_block(size_t block) {
    static_assert(std::is_same_v<App, int32_t> && std::is_same_v<Block, int32_t>, "handed-back fields are int32");
    return block;
}

#define RANGE(key, field, fallback, lo, hi, outside, replay, hand, rule)                                      \
    {key, APP_FIELD(field), fallback, lo, hi, OutOfRange::outside, {}, 0, false, InReplay::replay, 0, "",     \
     hand(rule, field)}
#define CHOICES(key, field, fallback, replay, hand, rule, ...)                                                \
    {key, APP_FIELD(field), fallback, 0, 0, OutOfRange::kKeep, {__VA_ARGS__}, 4, false,                       \
     InReplay::replay, 0, "", hand(rule, field)}
#define FIXED_IN_REPLAY(key, field, fallback, lo, hi, replay_value, hand, rule)                               \
    {key, APP_FIELD(field), fallback, lo, hi, OutOfRange::kKeep, {}, 0, false, InReplay::kFixed,              \
     replay_value, "", hand(rule, field)}
#define PLAYER(key, field, lo, hi, note, rule, block_field)                                                   \
    {key, PLAYER_FIELD(field), 0, lo, hi, OutOfRange::kKeep, {}, 0, false, InReplay::kNo, 0, note,            \
     player_in_block<decltype(TarvexLauncherCSettings::block_field)>(offsetof(TarvexLauncherCSettings, block_field)), \
     rule}
template <class Block>
consteval size_t player_in_block(size_t block) {
    static_assert(std::is_same_v<std::remove_extent_t<Block>, int32_t> && std::extent_v<Block> >= kGenMaxPlayers,
                  "the block holds one int32 per player");
    return block;
}

// Each section's settings in the order of a fresh file (widescreen_adaptive
// before widescreen_fill, presentation_rate among the video values).
constexpr Setting kVideo[] = {
    RANGE("window_scale", window_scale, 2, 1, 8, kWhereUsed, kAsIs, HAND, kHandCopy),
    FIXED_IN_REPLAY("fullscreen", fullscreen, 0, 0, 2, 0, HAND, kHandCopy),
    RANGE("linear_filter", linear_filter, 0, 0, 1, kKeep, kAsIs, HAND, kHandCopy),
    RANGE("internal_scale", internal_scale, 1, 1, 64, kKeep, kNo, HAND_OFF, kHandFileOnly),
    RANGE("integer_scale", integer_scale, 0, 0, 1, kKeep, kNo, HAND_OFF, kHandFileOnly),
    RANGE("widescreen", widescreen, 1, 0, 1, kKeep, kAsIs, HAND, kHandCopy),
    RANGE("widescreen_cells", widescreen_cells, 8, 1, kWidescreenMaxCells, kKeep, kAsIs, HAND, kHandCopy),
    RANGE("widescreen_adaptive", widescreen_adaptive, 1, 0, 1, kKeep, kNo, HAND_OFF, kHandFileOnly),
    RANGE("widescreen_fill", widescreen_fill, 0, 0, 2, kKeep, kNo, HAND_OFF, kHandFileOnly),
    CHOICES("presentation_rate", presentation_rate, 0, kAsIs, HAND_OFF, kHandKept, 0, -1, 120, 144),
};
constexpr Setting kAudio[] = {
    RANGE("volume", volume, 100, 0, 100, kNearer, kAsIs, HAND, kHandCopy),
    CHOICES("frequency", frequency, 48000, kNo, HAND, kHandCopy, 32000, 32040, 44100, 48000),
    RANGE("bypass_filter", bypass_filter, 0, 0, 1, kKeep, kAsIs, HAND_OFF, kHandKept),
};
constexpr Setting kLauncher[] = {
    FIXED_IN_REPLAY("skip_launcher", skip_launcher, 0, 0, 1, 1, HAND, kHandCopy),
};
constexpr Setting kRewind[] = {
    FIXED_IN_REPLAY("enabled", rewind_enabled, 1, 0, 1, 0, HAND, kHandFlag),
    RANGE("depth", rewind_depth, 60, kRewindDepthMin, kRewindDepthMax, kNearer, kNo, HAND, kHandCopy),
    RANGE("interval", rewind_interval, 6, kRewindIntervalMin, kRewindIntervalMax, kNearer, kNo, HAND, kHandCopy),
};
constexpr Setting kModsWidescreen[] = {
    RANGE("enabled", custom_widescreen, 0, 0, 1, kKeep, kAsIs, HAND_OFF, kHandKept),
    {"aspect", APP_FIELD(custom_aspect), 0, 0, 3, OutOfRange::kKeep, {}, 0, true, InReplay::kAsIs, 0, "",
     HAND_OFF(kHandKept, custom_aspect)},
};
constexpr Setting kGameplay[] = {
    RANGE("run_as_original", run_as_original, 0, 0, 1, kKeep, kNo, HAND_OFF, kHandKept),
};
constexpr Setting kModsDiagnostics[] = {
    FIXED_IN_REPLAY("enabled", diagnostics_enabled, 1, 0, 1, 0, HAND_OFF, kHandKept),
};
// A player's own numbers; the key and pad entries are the bindings' store's
// (genesis_binds.h).
constexpr Setting kPlayer[] = {
    PLAYER("device", device, 0, 3, "        ; 0 none, 1 keyboard, 2 gamepad, 3 both", kPlayerDevice, player_source),
    PLAYER("pad_type", pad_type, 0, 1, "      ; 0 = 3-button, 1 = 6-button", kPlayerPadType, player_pad_type),
    PLAYER("deadzone", deadzone, 0, 100, "", kPlayerCopy, player_deadzone),
};
#undef RANGE
#undef CHOICES
#undef FIXED_IN_REPLAY
#undef PLAYER
#undef HAND
#undef HAND_OFF
#undef PLAYER_FIELD
#undef APP_FIELD

struct Section {
    const char *name;
    const Setting *settings;
    size_t count;
};
#define SECTION(name, table) {name, table, sizeof table / sizeof table[0]}
// The sections of the record in the order of a fresh file; the players'
// sections follow.
constexpr Section kSections[] = {
    SECTION("video", kVideo),       SECTION("audio", kAudio),
    SECTION("launcher", kLauncher), SECTION("rewind", kRewind),
    SECTION("mods.widescreen", kModsWidescreen), SECTION("gameplay", kGameplay),
    SECTION("mods.diagnostics", kModsDiagnostics),
};
constexpr Section kPlayerSection = SECTION("input.p", kPlayer);
#undef SECTION

// Each int32 field of the record has its one row: the count alone would let
// a field written twice stand in for one left out.
consteval bool each_field_once(const Section *sections, size_t section_count, size_t fields) {
    bool seen[sizeof(AppConfig) / sizeof(int32_t)] = {};
    size_t rows = 0;
    for (size_t s = 0; s < section_count; s++)
        for (size_t i = 0; i < sections[s].count; i++, rows++) {
            const size_t at = sections[s].settings[i].offset;
            if (at % sizeof(int32_t) != 0 || at / sizeof(int32_t) >= fields || seen[at / sizeof(int32_t)]) return false;
            seen[at / sizeof(int32_t)] = true;
        }
    return rows == fields;
}
static_assert(each_field_once(kSections, std::size(kSections), sizeof(AppConfig) / sizeof(int32_t)),
              "every field of AppConfig is one setting");
// What travels in the block has a block field; what does not, none.
consteval bool hand_rules_fit(const Section *sections, size_t section_count) {
    for (size_t s = 0; s < section_count; s++)
        for (size_t i = 0; i < sections[s].count; i++) {
            const Setting &k = sections[s].settings[i];
            const bool off = k.hand == kHandKept || k.hand == kHandFileOnly;
            if ((k.block == kNoBlockField) != off) return false;
        }
    return true;
}
static_assert(hand_rules_fit(kSections, std::size(kSections)), "a setting in the block is handed back by a rule");
// A player's numbers come before the bindings, which genesis_binds.h reads.
static_assert(each_field_once(&kPlayerSection, 1, offsetof(PlayerInputMap, keys) / sizeof(int32_t)),
              "every number of PlayerInputMap is one setting");

// The hand-over's view of the rows (launcher_fields.h).
consteval std::array<HandBackField, sizeof(AppConfig) / sizeof(int32_t)> hand_back_rows() {
    std::array<HandBackField, sizeof(AppConfig) / sizeof(int32_t)> rows{};
    size_t n = 0;
    for (const Section &section : kSections)
        for (size_t i = 0; i < section.count; i++) {
            const Setting &k = section.settings[i];
            rows[n++] = {k.offset, k.block, static_cast<HandBackRule>(k.hand)};
        }
    return rows;
}
constexpr auto kHandBackRows = hand_back_rows();

consteval std::array<PlayerHandField, std::size(kPlayer)> player_hand_rows() {
    std::array<PlayerHandField, std::size(kPlayer)> rows{};
    for (size_t i = 0; i < rows.size(); i++)
        rows[i] = {kPlayer[i].offset, kPlayer[i].block, static_cast<PlayerHandRule>(kPlayer[i].hand)};
    return rows;
}
constexpr auto kPlayerHandRows = player_hand_rows();

int32_t *field_of(void *record, const Setting &k) {
    return reinterpret_cast<int32_t *>(reinterpret_cast<char *>(record) + k.offset);
}
const int32_t *field_of(const void *record, const Setting &k) {
    return reinterpret_cast<const int32_t *>(reinterpret_cast<const char *>(record) + k.offset);
}

const char *aspect_text(int32_t index) { return (index >= 0 && index <= 3) ? custom_aspects[index] : "fit"; }

// The values a key takes, as the user is told them.
void allowed_text(const Setting &k, char *out, size_t room) {
    if (k.aspect) {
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

bool key_takes(const Setting &k, int32_t v) {
    if (k.choice_count == 0) return v >= k.lo && v <= k.hi;
    for (int i = 0; i < k.choice_count; i++)
        if (k.choices[i] == v) return true;
    return false;
}

// A value wholly a base-10 number, a note after it allowed (blanks, then
// ';' or '#'), as the environment's switches are read (bad_value_integer);
// saturated to the 32-bit field width so a huge number cannot wrap into a
// small one. False for any other text ("abc", "4x"): the setting keeps its
// value.
bool settings_read_number(const char *text, int32_t *out) {
    int64_t v = 0;
    if (!bad_value_integer(text, true, &v)) return false;
    *out = (int32_t)(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
    return true;
}

// What each field held after the line that set it (or was left as it was
// by a value not taken): a save leaves such a line as the user wrote it
// while the field still holds that.
IniNoted s_noted;

// The one line a value outside what its key takes gets, once however often
// the file is read (at start-up and again when the launcher hands back).
void say_not_taken(const char *section, const char *key, const char *value, const char *allowed, const char *used) {
    gen_settings_say_not_taken(section, key, value, allowed, used);
}

void say_not_taken(const char *section, const char *key, const char *value, const char *allowed, int32_t used) {
    char text[16];
    snprintf(text, sizeof text, "%d", used);
    say_not_taken(section, key, value, allowed, text);
}

// A line of a kWhereUsed setting not taken, kept until its use says it.
struct LineToSay {
    const int32_t *field;
    std::string section, key, value, allowed;
};
std::vector<LineToSay> s_to_say;

void forget_line_to_say(const int32_t *field) {
    std::erase_if(s_to_say, [field](const LineToSay &line) { return line.field == field; });
}

// One line's value into its field: a value the key takes is set; any other
// is said, then kept as written (kNearer) or left out, the field as it was;
// for kWhereUsed the line waits for what the value comes to.
void load_value(const Setting &k, const char *section, const char *value, int32_t *field) {
    char allowed[96];
    allowed_text(k, allowed, sizeof allowed);
    if (k.outside == OutOfRange::kWhereUsed) {
        int32_t v = 0;
        const bool number = settings_read_number(value, &v);
        forget_line_to_say(field);
        if (number) *field = v;
        if (!number || !key_takes(k, v)) s_to_say.push_back({field, section, k.key, value, allowed});
        return;
    }
    if (k.aspect) {
        const int index = app_config_aspect_index(value);
        if (index >= 0)
            *field = index;
        else
            say_not_taken(section, k.key, value, allowed, aspect_text(*field));
        return;
    }
    int32_t v = 0;
    const bool number = settings_read_number(value, &v);
    if (number && key_takes(k, v)) {
        *field = v;
    } else if (number && k.outside == OutOfRange::kNearer) {
        *field = v;
        say_not_taken(section, k.key, value, allowed, v < k.lo ? k.lo : k.hi);
    } else {
        say_not_taken(section, k.key, value, allowed, *field);
    }
}

// An entry of a section: its setting, when the section has one of that key.
bool load_setting(const Section &section, void *record, const char *section_name, const char *key,
                  const char *value) {
    for (size_t i = 0; i < section.count; i++) {
        const Setting &k = section.settings[i];
        if (strcmp(k.key, key) != 0) continue;
        int32_t *field = field_of(record, k);
        load_value(k, section_name, value, field);
        ini_noted_note(&s_noted, field, sizeof *field);
        return true;
    }
    return false;
}

// A player's numbers are the host's; the key and pad entries go to the
// bindings' one reader.
void load_player_entry(int player, const char *section, const char *key, const char *value) {
    if (load_setting(kPlayerSection, &g_input_map[player], section, key, value)) return;
    gen_binds_read_entry(player, section, key, value);
}

// Where the reader is: a section of the record, a player's, or none.
struct ReadPlace {
    const Section *section = nullptr;
    int player = -1;
    std::string name;
};

void load_line(char *raw, ReadPlace *at) {
    const IniLine line = ini_parse_line(raw);
    if (line.kind == IniLine::kHeader) {
        *at = ReadPlace{};
        at->name = line.name;
        at->player = gen_input_section_player(line.name);
        for (const Section &s : kSections)
            if (strcmp(line.name, s.name) == 0) at->section = &s;
        return;
    }
    if (line.kind != IniLine::kEntry) return;
    if (at->player >= 0)
        load_player_entry(at->player, at->name.c_str(), line.name, line.value);
    else if (at->section)
        load_setting(*at->section, &g_app_config, at->name.c_str(), line.name, line.value);
}

}  // namespace

std::span<const HandBackField> app_config_hand_back_fields() { return kHandBackRows; }
std::span<const PlayerHandField> app_config_player_hand_fields() { return kPlayerHandRows; }

void app_config_set_defaults() {
    ini_noted_clear(&s_noted);
    s_to_say.clear();
    for (const Section &section : kSections)
        for (size_t i = 0; i < section.count; i++)
            *field_of(&g_app_config, section.settings[i]) = section.settings[i].fallback;
}

void input_map_set_defaults() {
    // Player 1 on the keyboard and a pad, player 2 off, the others on pads.
    for (int i = 0; i < kGenMaxPlayers; i++) {
        PlayerInputMap &p = g_input_map[i];
        p.device = i == 0 ? 3 : i == 1 ? 0 : 2;
        p.pad_type = 0;
        p.deadzone = 25;
    }
    gen_binds_set_defaults();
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
    ini_noted_clear(&s_noted);
    gen_binds_forget_lines();
    s_to_say.clear();
    ReadPlace at;
    for (std::string &line : ini_split_lines(text, length)) load_line(line.data(), &at);
    free(text);
}

void app_config_say_in_effect(const int32_t *field, int32_t in_effect) {
    for (const LineToSay &line : s_to_say)
        if (line.field == field)
            say_not_taken(line.section.c_str(), line.key.c_str(), line.value.c_str(), line.allowed.c_str(), in_effect);
}

void app_config_replay_text(char *out, size_t room) {
    std::string text;
    for (const Section &section : kSections) {
        bool named = false;
        for (size_t i = 0; i < section.count; i++) {
            const Setting &k = section.settings[i];
            if (k.replay == InReplay::kNo) continue;
            if (!named) text += std::string("[") + section.name + "]\n";
            named = true;
            const int32_t v = k.replay == InReplay::kFixed ? k.replay_value : *field_of(&g_app_config, k);
            text += std::string(k.key) + " = " + (k.aspect ? aspect_text(v) : std::to_string(v)) + "\n";
        }
    }
    std::snprintf(out, room, "%s", text.c_str());
}

static_assert(kSettingsFileMax == kIniFileMax, "the host and the launcher accept the same settings files");

namespace {

// Every value the host keeps, by section, in the order of a fresh file, and
// the fields they come from, for the notes after a save.
struct SavedText {
    std::vector<IniSetSection> sections;
    std::vector<std::pair<const void *, size_t>> fields;
};

__attribute__((format(printf, 6, 7))) void put(SavedText &saved, IniSetSection &section, const void *field,
                                               size_t size, const char *key, const char *format, ...) {
    char value[160];
    va_list args;
    va_start(args, format);
    vsnprintf(value, sizeof value, format, args);
    va_end(args);
    section.entries.push_back({key, value, ini_noted_holds(s_noted, field, size)});
    saved.fields.emplace_back(field, size);
}

SavedText saved_text() {
    SavedText out;
    out.sections.reserve(std::size(kSections) + kGenMaxPlayers);
    auto put_settings = [&out](IniSetSection &into, const Section &section, const void *record) {
        for (size_t i = 0; i < section.count; i++) {
            const Setting &k = section.settings[i];
            const int32_t *field = field_of(record, k);
            if (k.aspect)
                put(out, into, field, sizeof *field, k.key, "%s", aspect_text(*field));
            else
                put(out, into, field, sizeof *field, k.key, "%d%s", *field, k.note);
        }
    };
    for (const Section &section : kSections) {
        IniSetSection &saved = out.sections.emplace_back();
        saved.name = section.name;
        put_settings(saved, section, &g_app_config);
    }
    for (int n = 0; n < kGenMaxPlayers; n++) {
        const PlayerInputMap &p = g_input_map[n];
        IniSetSection &player = out.sections.emplace_back();
        char name[kGenEntryNameSize];
        gen_input_section_name(n, name);
        player.name = name;
        put_settings(player, kPlayerSection, &p);
        gen_binds_put_entries(n, &player);
    }
    return out;
}

std::string fresh_text(const std::vector<IniSetSection> &sections) {
    std::string text =
        "# segagenesistarvex launcher settings. Edited by the launcher;\n"
        "# hand-editable. SDL scancodes are numeric (see SDL_scancode.h).\n"
        "\n";
    for (const IniSetSection &section : sections) {
        text += "[" + section.name + "]\n";
        for (const IniSetEntry &entry : section.entries) text += entry.key + " = " + entry.value + "\n";
        text += "\n";
    }
    return text;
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
        const SavedText saved = saved_text();
        const std::string text = old_length ? ini_merge_sections(ini_split_lines(old, old_length), saved.sections)
                                            : fresh_text(saved.sections);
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
        // The file now gives every value in effect.
        if (why == 0) {
            for (const auto &field : saved.fields) ini_noted_note(&s_noted, field.first, field.second);
            for (int n = 0; n < kGenMaxPlayers; n++) gen_binds_note_written(n);
        }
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
