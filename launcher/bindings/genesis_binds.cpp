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

// An entry whose value the game does not take (the game's settings reader
// has said so when it started): the binding keeps what it held, and a
// rewrite leaves the user's line as written until the binding is changed.
struct KeptEntry {
    bool kept;
    int32_t key;
    PadBinding pad;
};
KeptEntry s_kept_key[kGenBindPlayers][kGenButtonCount], s_kept_pad[kGenBindPlayers][kGenButtonCount];

bool same_pad(const PadBinding &a, const PadBinding &b) {
    return a.kind == b.kind && a.index == b.index && a.sign == b.sign;
}

bool in_range(int player, int button) {
    return player >= 0 && player < kGenBindPlayers && button >= 0 && button < kGenButtonCount;
}

void set_default_state() {
    memset(s_key, 0, sizeof s_key);
    memset(s_kept_key, 0, sizeof s_kept_key);
    memset(s_kept_pad, 0, sizeof s_kept_pad);
    memcpy(s_key[0], kGenDefaultKeyP1, sizeof s_key[0]);
    memcpy(s_key[1], kGenDefaultKeyP2, sizeof s_key[1]);
    for (int p = 0; p < kGenBindPlayers; p++) memcpy(s_pad[p], kGenDefaultPad, sizeof s_pad[p]);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

const char *skip_blanks(const char *s) {
    while (is_blank(*s)) s++;
    return s;
}

// A header is "[" ... "]" after leading blanks; the host's reader ignores a
// "[" line without "]" and stays in its section, so the rewrite does too.
bool is_header(const std::string &line) {
    const char *s = skip_blanks(line.c_str());
    return *s == '[' && strchr(s, ']') != nullptr;
}

bool is_player_header(const std::string &line, const std::string &header) {
    return strncmp(skip_blanks(line.c_str()), header.c_str(), header.size()) == 0;
}

// The entry name, then optional blanks and "=".
bool is_entry(const std::string &line, const std::string &name) {
    const char *s = skip_blanks(line.c_str());
    if (strncmp(s, name.c_str(), name.size()) != 0) return false;
    return *skip_blanks(s + name.size()) == '=';
}

bool holds_text(const std::string &line) { return *skip_blanks(line.c_str()) != '\0'; }

struct Range {
    size_t header;
    size_t end;  // one past the section's last line
};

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
    // Whole lines, split and read as the host's reader and both rewriters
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
        if (read.kind == kGenBindKey) {
            KeptEntry &k = s_kept_key[player][read.button];
            k.kept = !read.taken;
            k.key = s_key[player][read.button];
        } else if (read.kind == kGenBindPad) {
            KeptEntry &k = s_kept_pad[player][read.button];
            k.kept = !read.taken;
            k.pad = s_pad[player][read.button];
        }
    }
    free(text);
}

int gen_write_player(const char *path, int player) {
    if (!path || player < 0 || player >= kGenBindPlayers) return 0;

    std::vector<std::string> lines;
    if (!ini_read_lines_for_rewrite(path, &lines)) return 0;

    std::string names[2 * kGenButtonCount], entries[2 * kGenButtonCount];
    bool kept[2 * kGenButtonCount];
    int n = 0;
    for (GenBindKind kind : kGenBindKinds)
        for (int b = 0; b < kGenButtonCount; b++, n++) {
            char name[kGenEntryNameSize], value[kPadBindTextSize];
            gen_bind_entry_name(kind, b, name);
            gen_bind_entry_value(kind, b, s_key[player], s_pad[player], value);
            names[n] = name;
            entries[n] = names[n] + " = " + value;
            const KeptEntry &k = kind == kGenBindKey ? s_kept_key[player][b] : s_kept_pad[player][b];
            kept[n] = k.kept && (kind == kGenBindKey ? k.key == s_key[player][b] : same_pad(k.pad, s_pad[player][b]));
        }

    char section[kGenEntryNameSize];
    gen_input_section_name(player, section);
    const std::string header = std::string("[") + section + "]";
    // Every section of this player: the host reads them all and the last
    // value wins, so an entry is brought up to date wherever it stands.
    std::vector<Range> ranges;
    for (size_t i = 0; i < lines.size(); i++) {
        if (!is_header(lines[i])) continue;
        if (!ranges.empty() && ranges.back().end == lines.size()) ranges.back().end = i;
        if (is_player_header(lines[i], header)) ranges.push_back({i, lines.size()});
    }

    if (ranges.empty()) {
        if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
        lines.emplace_back(header);
        for (const std::string &e : entries) lines.push_back(e);
    } else {
        for (int e = 0; e < 2 * kGenButtonCount; e++) {
            bool found = false;
            for (const Range &r : ranges)
                for (size_t i = r.header + 1; i < r.end; i++)
                    if (is_entry(lines[i], names[e])) {
                        if (!kept[e]) lines[i] = entries[e];
                        found = true;
                    }
            if (found) continue;
            Range &first = ranges.front();
            size_t at = first.header + 1;
            for (size_t i = first.header + 1; i < first.end; i++)
                if (holds_text(lines[i])) at = i + 1;
            lines.insert(lines.begin() + (ptrdiff_t)at, entries[e]);
            first.end++;
            for (size_t r = 1; r < ranges.size(); r++) {
                ranges[r].header++;
                ranges[r].end++;
            }
        }
    }

    const std::string out = ini_join_lines(lines);
    return ini_write_whole(path, out.data(), out.size());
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
