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

namespace {

int32_t s_key[kGenBindPlayers][kGenButtonCount];
PadBinding s_pad[kGenBindPlayers][kGenButtonCount];
int s_init = 0;

// What each binding held after the line that set it: a rewrite leaves that
// line as the user wrote it while the binding still holds it.
IniNoted s_noted;

bool in_range(int player, int button) {
    return player >= 0 && player < kGenBindPlayers && button >= 0 && button < kGenButtonCount;
}

void set_default_state() {
    memset(s_key, 0, sizeof s_key);
    ini_noted_clear(&s_noted);
    memcpy(s_key[0], kGenDefaultKeyP1, sizeof s_key[0]);
    memcpy(s_key[1], kGenDefaultKeyP2, sizeof s_key[1]);
    for (int p = 0; p < kGenBindPlayers; p++) memcpy(s_pad[p], kGenDefaultPad, sizeof s_pad[p]);
}

}  // namespace

void gen_binds_init(const char *path) {
    set_default_state();
    gen_load_ini(path);
    s_init = 1;
}

void gen_binds_ensure(const char *path) {
    if (!s_init) gen_binds_init(path);
}

int32_t gen_binds_key(const char *path, int player, int button) {
    gen_binds_ensure(path);
    return in_range(player, button) ? s_key[player][button] : 0;
}

PadBinding gen_binds_pad(const char *path, int player, int button) {
    gen_binds_ensure(path);
    return in_range(player, button) ? s_pad[player][button] : PadBinding{0, 0, 0};
}

int gen_binds_set_key(const char *path, int player, int button, int32_t code) {
    gen_binds_ensure(path);
    if (!in_range(player, button)) return 0;
    s_key[player][button] = code;
    return 1;
}

int gen_binds_set_pad(const char *path, int player, int button, PadBinding binding) {
    gen_binds_ensure(path);
    if (!in_range(player, button)) return 0;
    s_pad[player][button] = binding;
    return 1;
}

void gen_load_ini(const char *path) {
    size_t length = 0;
    char *text = path ? ini_read_whole(path, &length) : nullptr;
    if (!text) return;
    // Whole lines, split and read as the host's reader and the one rewrite
    // split and read them.
    int player = -1;
    for (std::string &whole : ini_split_lines(text, length)) {
        const IniLine line = ini_parse_line(whole.data());
        if (line.kind == IniLine::kHeader) {
            player = gen_input_section_player(line.name);
            if (player >= kGenLoadPlayers) player = -1;
            continue;
        }
        if (player < 0 || line.kind != IniLine::kEntry) continue;
        // The last line of an entry counts, as in the game.
        const GenBindRead read = gen_bind_entry_read(line.name, line.value, s_key[player], s_pad[player]);
        if (read.kind == kGenBindKey)
            ini_noted_note(&s_noted, &s_key[player][read.button], sizeof s_key[player][read.button]);
        else if (read.kind == kGenBindPad)
            ini_noted_note(&s_noted, &s_pad[player][read.button], sizeof s_pad[player][read.button]);
    }
    free(text);
}

int gen_write_player(const char *path, int player) {
    if (!path || player < 0 || player >= kGenBindPlayers) return 0;

    std::vector<std::string> lines;
    if (!ini_read_lines_for_rewrite(path, &lines)) return 0;

    // The settings file's one rewrite, as the game's save makes it.
    char name[kGenEntryNameSize];
    gen_input_section_name(player, name);
    IniSetSection section{name, {}};
    for (GenBindKind kind : kGenBindKinds)
        for (int b = 0; b < kGenButtonCount; b++) {
            char entry[kGenEntryNameSize], value[kPadBindTextSize];
            gen_bind_entry_name(kind, b, entry);
            gen_bind_entry_value(kind, b, s_key[player], s_pad[player], value);
            const bool held = kind == kGenBindKey ? ini_noted_holds(s_noted, &s_key[player][b], sizeof s_key[player][b])
                                                  : ini_noted_holds(s_noted, &s_pad[player][b], sizeof s_pad[player][b]);
            section.entries.push_back({entry, value, held});
        }
    const std::string out = ini_merge_sections(lines, {section});
    if (!ini_write_whole(path, out.data(), out.size())) return 0;
    for (int b = 0; b < kGenButtonCount; b++) {
        ini_noted_note(&s_noted, &s_key[player][b], sizeof s_key[player][b]);
        ini_noted_note(&s_noted, &s_pad[player][b], sizeof s_pad[player][b]);
    }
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
    if (!adapter || !keys || player < 0 || player >= kGenBindPlayers) return;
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
