#include "genesis_binds.h"

#include <SDL.h>

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ini_files.h"
#include "kb_adapter.h"

PlayerInputMap g_input_map[kGenMaxPlayers];

namespace {

int s_init = 0;

// What each binding held after the line that set it: a rewrite leaves that
// line as the user wrote it while the binding still holds it.
IniNoted s_noted;

bool in_range(int player, int button) {
    return player >= 0 && player < kGenMaxPlayers && button >= 0 && button < kGenButtonCount;
}

}  // namespace

void gen_binds_set_defaults(void) {
    ini_noted_clear(&s_noted);
    for (int p = 0; p < kGenMaxPlayers; p++) {
        const int32_t *keys = p == 0 ? kGenDefaultKeyP1 : p == 1 ? kGenDefaultKeyP2 : nullptr;
        if (keys) memcpy(g_input_map[p].keys, keys, sizeof g_input_map[p].keys);
        else memset(g_input_map[p].keys, 0, sizeof g_input_map[p].keys);
        memcpy(g_input_map[p].pad_binds, kGenDefaultPad, sizeof g_input_map[p].pad_binds);
    }
    s_init = 1;
}

void gen_binds_forget_lines(void) { ini_noted_clear(&s_noted); }

bool gen_binds_read_entry(int player, const char *section, const char *name, const char *value) {
    if (player < 0 || player >= kGenMaxPlayers) return false;
    PlayerInputMap &p = g_input_map[player];
    // The last line of an entry counts.
    const GenBindRead read = gen_bind_entry_read(name, value, p.keys, p.pad_binds);
    if (read.kind == kGenBindKey) {
        int32_t *field = &p.keys[read.button];
        if (!read.taken) {
            char used[16];
            snprintf(used, sizeof used, "%d", *field);
            gen_settings_say_not_taken(section, name, value, kGenKeyTextAllowed, used);
        }
        ini_noted_note(&s_noted, field, sizeof *field);
    } else if (read.kind == kGenBindPad) {
        PadBinding *field = &p.pad_binds[read.button];
        if (!read.taken) gen_settings_say_not_taken(section, name, value, kGenPadTextAllowed, "what it was");
        ini_noted_note(&s_noted, field, sizeof *field);
    }
    return read.kind != kGenBindNone;
}

void gen_binds_put_entries(int player, IniSetSection *section) {
    if (player < 0 || player >= kGenMaxPlayers) return;
    const PlayerInputMap &p = g_input_map[player];
    for (GenBindKind kind : kGenBindKinds)
        for (int b = 0; b < kGenButtonCount; b++) {
            char entry[kGenEntryNameSize], value[kPadBindTextSize];
            gen_bind_entry_name(kind, b, entry);
            gen_bind_entry_value(kind, b, p.keys, p.pad_binds, value);
            const bool held = kind == kGenBindKey ? ini_noted_holds(s_noted, &p.keys[b], sizeof p.keys[b])
                                                  : ini_noted_holds(s_noted, &p.pad_binds[b], sizeof p.pad_binds[b]);
            section->entries.push_back({entry, value, held});
        }
}

void gen_binds_note_written(int player) {
    if (player < 0 || player >= kGenMaxPlayers) return;
    PlayerInputMap &p = g_input_map[player];
    for (int b = 0; b < kGenButtonCount; b++) {
        ini_noted_note(&s_noted, &p.keys[b], sizeof p.keys[b]);
        ini_noted_note(&s_noted, &p.pad_binds[b], sizeof p.pad_binds[b]);
    }
}

void gen_binds_init(const char *path) {
    gen_binds_set_defaults();
    gen_load_ini(path);
}

void gen_binds_ensure(const char *path) {
    if (!s_init) gen_binds_init(path);
}

int32_t gen_binds_key(const char *path, int player, int button) {
    gen_binds_ensure(path);
    return in_range(player, button) ? g_input_map[player].keys[button] : 0;
}

PadBinding gen_binds_pad(const char *path, int player, int button) {
    gen_binds_ensure(path);
    return in_range(player, button) ? g_input_map[player].pad_binds[button] : PadBinding{0, 0, 0};
}

int gen_binds_set_key(const char *path, int player, int button, int32_t code) {
    gen_binds_ensure(path);
    if (!in_range(player, button)) return 0;
    g_input_map[player].keys[button] = code;
    return 1;
}

int gen_binds_set_pad(const char *path, int player, int button, PadBinding binding) {
    gen_binds_ensure(path);
    if (!in_range(player, button)) return 0;
    g_input_map[player].pad_binds[button] = binding;
    return 1;
}

void gen_load_ini(const char *path) {
    size_t length = 0;
    char *text = path ? ini_read_whole(path, &length) : nullptr;
    if (!text) return;
    // Whole lines, split and read as the game's reader and the one rewrite
    // split and read them.
    int player = -1;
    std::string section;
    for (std::string &whole : ini_split_lines(text, length)) {
        const IniLine line = ini_parse_line(whole.data());
        if (line.kind == IniLine::kHeader) {
            player = gen_input_section_player(line.name);
            section = line.name;
        } else if (player >= 0 && line.kind == IniLine::kEntry) {
            gen_binds_read_entry(player, section.c_str(), line.name, line.value);
        }
    }
    free(text);
}

int gen_write_player(const char *path, int player) {
    if (!path || player < 0 || player >= kGenMaxPlayers) return 0;

    std::vector<std::string> lines;
    if (!ini_read_lines_for_rewrite(path, &lines)) return 0;

    char name[kGenEntryNameSize];
    gen_input_section_name(player, name);
    IniSetSection section{name, {}};
    gen_binds_put_entries(player, &section);
    const std::string out = ini_merge_sections(lines, {section});
    if (!ini_write_whole(path, out.data(), out.size())) return 0;
    gen_binds_note_written(player);
    return 1;
}

void genesis_pad_label(int kind, int index, int sign, char *out) {
    const char *name = nullptr;
    if (kind == 1) {
        if (index >= 0 && index < SDL_CONTROLLER_BUTTON_MAX)
            name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(index));
        snprintf(out, kPadLabelSize, "%s", name && *name ? name : "(unbound)");
    } else if (kind == 2) {
        if (index >= 0 && index < SDL_CONTROLLER_AXIS_MAX)
            name = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(index));
        snprintf(out, kPadLabelSize, "%s%c", name && *name ? name : "axis", sign < 0 ? '-' : '+');
    } else {
        snprintf(out, kPadLabelSize, "(unbound)");
    }
}

int32_t kbg_get(const KbAdapter *adapter, const char *path, int player, int button, int slot) {
    (void)adapter;
    (void)slot;
    return gen_binds_key(path, player, button);
}

int32_t kbg_def(const KbAdapter *adapter, int player, int button, int slot) {
    (void)adapter;
    (void)slot;
    if (button < 0 || button >= kGenButtonCount) return 0;
    if (player == 0) return kGenDefaultKeyP1[button];
    if (player == 1) return kGenDefaultKeyP2[button];
    return 0;
}

void kbg_apply(const KbAdapter *adapter, const char *path, int player, const int32_t *keys) {
    if (!adapter || !keys || player < 0 || player >= kGenMaxPlayers) return;
    int stride = adapter->keys > 0 ? adapter->keys : 1;
    int32_t before[kGenButtonCount];
    for (int b = 0; b < kGenButtonCount; b++) before[b] = gen_binds_key(path, player, b);
    bool stored = false;
    for (int b = 0; b < adapter->buttons; b++)
        if (gen_binds_set_key(path, player, b, keys[b * stride])) stored = true;
    // One rewrite for all buttons leaves the same file as one per button; a
    // file that cannot be written gets the old keys back, as the game keeps them.
    if (stored && !gen_write_player(path, player)) {
        for (int b = 0; b < kGenButtonCount; b++) gen_binds_set_key(path, player, b, before[b]);
        fprintf(stderr, "[Keybinds] could not write %s\n", path ? path : "");
    }
}
