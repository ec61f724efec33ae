// Players, ports and input sources, pad types, and the stores of a binding
// capture (including the PlayStation Map All walk). UI thread only.
#include <cstring>

#include "connected_pads.h"
#include "launcher_model.h"

// Keeps each player's input source, pad identity and pad type in step inside the LauncherModel,
// and writes captured keys or pad inputs into its binding tables. launcher_model_set_source and
// launcher_model_set_pad_mode apply the limits of the system profile before they store anything. A
// capture is armed by start_capture, which names the target input, and is then filled by one of
// the two set_captured functions. For Map All, begin arms the first input and each advance arms
// the next one from this table, whose position is the step and whose value is the input index.
const int32_t kPsxGamepadBindOrder[24] = {0, 1, 2, 3, 16, 17, 18, 19, 6, 5, 7, 4,
                                          20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13};
LauncherPad g_pads[kLauncherMaxPads];
int g_pad_count;

// Position equals source kind, so the order must follow the kSrc constants below.
const char *const kSrcNames[5] = {"None", "Keyboard", "Gamepad", "PS1 Mouse", "GunCon"};

namespace {

enum { kSrcNone = 0, kSrcKeyboard = 1, kSrcGamepad = 2, kSrcMouse = 3, kSrcGunCon = 4 };

int clamp_player(int p) { return p < 0 ? 0 : (p > 7 ? 7 : p); }

bool profile_is(const LauncherModel *m, const char *id) {
    return m->profile && m->profile->id && strcmp(m->profile->id, id) == 0;
}

// False for a null profile or one without a pad type list, as the loop condition tests both before
// the first entry is read.
bool pad_type_listed(const SystemProfile *p, int value) {
    for (int i = 0; p && p->pad_types && i < p->pad_type_count; ++i)
        if (p->pad_types[i].value == value) return true;
    return false;
}

int popcount8(uint32_t mask) {
    int n = 0;
    for (int i = 0; i < 8; ++i) n += (mask >> i) & 1;
    return n;
}

int tab_count(const LauncherModel *m) {
    // A port mask takes precedence: 0x05 has two bits set and gives two tabs, whatever the player
    // count says.
    return (m->port_mask & 0xFF) ? popcount8(m->port_mask) : launcher_model_visible_player_count(m);
}

// Inputs the configured player can bind.
int bindable_inputs(const LauncherModel *m) {
    const SystemProfile *p = m->profile;
    // Without a profile twelve inputs are assumed, the same figure launcher_model_map_all_advance
    // uses.
    if (!p) return 12;
    int n = p->button_count;
    if (p->pad_types && p->pad_type_count > 0) {
        // A listed pad type replaces the system's general button count by its own; a type that is
        // not in the list leaves the general count standing. The result is held within 0 to 24.
        int type = m->settings.player_pad_type[clamp_player(m->config_player)];
        for (int i = 0; i < p->pad_type_count; ++i)
            if (p->pad_types[i].value == type) n = p->pad_types[i].buttons;
    }
    return n < 0 ? 0 : (n > 24 ? 24 : n);
}

// Aims the capture at one input and switches the assist, camera and hotkey captures off, so that
// the next press has a single target. It leaves capture_wait_release and the Map All fields alone;
// those belong to the caller.
void start_capture(LauncherModel *m, int index, bool pad) {
    m->capture_active = true;
    m->capture_button = index;
    m->capture_slot = 0;
    m->capture_accept_mouse = true;
    m->capture_accept_mouse2 = false;
    m->capture_assist = false;
    m->camera_capture_active = false;
    m->hotkey_capture_active = false;
    m->capture_pad = pad;
}

bool walked_player_on_pad(const LauncherModel *m) {
    int p = clamp_player(m->config_player);
    // A gamepad source without a stored GUID does not count, and the walk then asks for keys.
    return m->settings.player_source[p] == kSrcGamepad && m->settings.player_pad_guid[p][0];
}

}  // namespace

// A system for one player still shows a second seat when the PS1 mouse is the source of either of
// the first two. Beyond that the count is capped at 8, and the psx profile with 3 or more players
// shows only 2 until multitap is on.
int launcher_model_visible_player_count(const LauncherModel *m) {
    if (!m) return 1;
    const TarvexLauncherCSettings &s = m->settings;
    if (m->max_players <= 1) {
        bool mouse_in_port2 = m->has_ps1_mouse && (s.player_source[0] == kSrcMouse || s.player_source[1] == kSrcMouse);
        return mouse_in_port2 ? 2 : 1;
    }
    int n = m->max_players > 8 ? 8 : m->max_players;
    if (n >= 3 && profile_is(m, "psx") && !s.multitap) return 2;
    return n;
}

// With a mask, tab n stands for the n-th set bit: for 0x0A tab 0 gives port 1, tab 1 gives port 3
// and tab 2 gives -1. Without one, tab and port are the same number.
int launcher_model_controller_port(const LauncherModel *m, int tab) {
    if (!m || tab < 0) return -1;
    uint32_t mask = m->port_mask & 0xFF;
    if (mask) {
        for (int bit = 0, seen = 0; bit < 8; ++bit)
            if ((mask >> bit) & 1) {
                if (seen == tab) return bit;
                seen++;
            }
        return -1;
    }
    return tab < launcher_model_visible_player_count(m) ? tab : -1;
}

int launcher_model_player_tab(const LauncherModel *m) {
    if (!m || m->players_hidden) return 0;
    int n = tab_count(m);
    if (n <= 1) return 0;
    if (m->player_tab < 0) return 0;
    // A stored tab past the end is only limited in the answer and not written back: 5 with two
    // tabs reads as 1, and is 5 again should the tabs return.
    return m->player_tab >= n ? n - 1 : m->player_tab;
}

void launcher_model_set_source(LauncherModel *m, int player, int kind, int instance, const char *label,
                               const char *guid) {
    player = clamp_player(player);
    TarvexLauncherCSettings &s = m->settings;
    // Mouse and GunCon exist only for the psx profile with the matching flag; elsewhere the
    // request turns into "None" and is not refused.
    if (kind == kSrcMouse) kind = (profile_is(m, "psx") && m->has_ps1_mouse) ? kSrcMouse : kSrcNone;
    if (kind == kSrcGunCon) kind = (profile_is(m, "psx") && m->has_guncon) ? kSrcGunCon : kSrcNone;
    // One pad drives one player on that console.
    if (kind == kSrcGamepad && profile_is(m, "snes"))
        for (int p = 0; p < kLmMaxPlayers; ++p)
            if (p != player && s.player_source[p] == kSrcGamepad && s.player_pad_instance[p] == instance + 1)
                s.player_source[p] = kSrcNone;
    s.player_source[player] = kind;
    if (kind == kSrcGamepad) {
        // The live pad holds the plain instance while the settings hold it plus one, so instance 0
        // is stored as 1 and 0 can mean no pad. Every comparison with player_pad_instance needs
        // that offset, as in the loop above.
        m->player_live_pad[player] = instance;
        s.player_pad_instance[player] = instance + 1;
        copy_str(m->player_pad_name[player], 64, label ? label : "Gamepad");
        copy_str(s.player_pad_guid[player], 40, guid ? guid : "");
    } else {
        // Leaving the gamepad clears instance, name and GUID together, so no later lookup finds
        // the old pad.
        m->player_live_pad[player] = 0;
        s.player_pad_instance[player] = 0;
        m->player_pad_name[player][0] = '\0';
        s.player_pad_guid[player][0] = '\0';
    }
    const SystemProfile *p = m->profile;
    bool no_list = !p || !p->pad_types || p->pad_type_count <= 0;
    // The default type follows the source only where the profile has no type list of its own. Type
    // 3 is an explicit choice and survives a change of source.
    if (m->has_pad_modes && m->pad_mode_per_player && no_list && s.player_pad_type[player] != 3) {
        if (kind == kSrcKeyboard) s.player_pad_type[player] = 2;
        if (kind == kSrcGamepad) s.player_pad_type[player] = 1;
    }
}

// Source, type, instance, deadzone, live pad, GUID and name all have to move together; swapping
// only some would join one pad's name or GUID to the other's instance.
void swap_seats_0_1(LauncherModel *m) {
    if (!m) return;
    TarvexLauncherCSettings &s = m->settings;
    auto swap_int = [](int32_t &a, int32_t &b) {
        int32_t t = a;
        a = b;
        b = t;
    };
    swap_int(s.player_source[0], s.player_source[1]);
    swap_int(s.player_pad_type[0], s.player_pad_type[1]);
    swap_int(s.player_pad_instance[0], s.player_pad_instance[1]);
    swap_int(s.player_deadzone[0], s.player_deadzone[1]);
    swap_int(m->player_live_pad[0], m->player_live_pad[1]);
    char guid[40], name[64];
    memcpy(guid, s.player_pad_guid[0], sizeof guid);
    memcpy(s.player_pad_guid[0], s.player_pad_guid[1], sizeof guid);
    memcpy(s.player_pad_guid[1], guid, sizeof guid);
    memcpy(name, m->player_pad_name[0], sizeof name);
    memcpy(m->player_pad_name[0], m->player_pad_name[1], sizeof name);
    memcpy(m->player_pad_name[1], name, sizeof name);
}

const char *launcher_model_player_src_label(const LauncherModel *m, int player) {
    // Kept because clamping turns 9 into 7 and -1 into 0; the mouse suffix is for the first seat
    // only.
    int original = player;
    player = clamp_player(player);
    int kind = m->settings.player_source[player];
    if (kind <= kSrcNone) return kSrcNames[0];
    if (kind == kSrcKeyboard)
        return (m->has_kb_mouse && original <= 0 && m->settings.kb_mouse) ? "Keyboard + Mouse" : kSrcNames[1];
    if (kind == kSrcGamepad) {
        const char *label = m->player_pad_name[player];
        // "Gamepad" is the placeholder launcher_model_set_source stores when it gets no label, so
        // it is treated like an empty name and the GUID, which tells pads apart, is preferred.
        if (label[0] && strcmp(label, "Gamepad") != 0) return label;
        if (m->settings.player_pad_guid[player][0]) return m->settings.player_pad_guid[player];
        return kSrcNames[2];
    }
    if (kind == kSrcMouse) return (m->has_ps1_mouse && profile_is(m, "psx")) ? kSrcNames[3] : kSrcNames[0];
    // Every kind above the mouse ends here and reads as GunCon or "None", depending on the profile
    // and its flag.
    return (m->has_guncon && profile_is(m, "psx")) ? kSrcNames[4] : kSrcNames[0];
}

void launcher_model_set_pad_mode(LauncherModel *m, int player, int value) {
    if (!m) return;
    player = clamp_player(player);
    TarvexLauncherCSettings &s = m->settings;
    const SystemProfile *p = m->profile;
    // Type 3 is settled before the source is looked at, so a keyboard player can have it too.
    // Where it is not available the old type stays.
    if (value == 3) {
        if (!p) return;
        if ((profile_is(m, "psx") && m->has_negcon) || pad_type_listed(p, 3)) s.player_pad_type[player] = 3;
        return;
    }
    if (p && p->pad_types && p->pad_type_count > 0) {
        if (pad_type_listed(p, value)) s.player_pad_type[player] = value;
        return;
    }
    if (s.player_source[player] == kSrcKeyboard) {
        if (value == 2) s.player_pad_type[player] = 2;
        return;
    }
    // What remains is limited to 1 or 2: 0 gives 1, 2 stays 2, and 4 gives 2.
    s.player_pad_type[player] = value <= 0 ? 1 : (value >= 3 ? 2 : value);
}

void launcher_model_begin_map_all(LauncherModel *m) {
    if (!m || !profile_is(m, "psx")) return;
    // Step 0 is input 0 in the order table, which is why the first capture below is started with a
    // literal 0.
    m->map_all_step = 0;
    m->capture_map_all = true;
    // Stays false for the first input even on a pad; launcher_model_map_all_advance sets it from
    // the second step on.
    m->map_all_on_pad = false;
    bool has_buttons = m->profile->button_count > 0;
    if (walked_player_on_pad(m)) {
        if (has_buttons)
            start_capture(m, 0, true);
        else if (!m->capture_active)
            return;
        m->capture_pad = true;
    } else if (has_buttons) {
        start_capture(m, 0, false);
    }
}

void launcher_model_map_all_advance(LauncherModel *m) {
    if (!m || !m->capture_map_all) return;
    m->map_all_step++;
    // The table has 24 entries, so the walk must end before step 24 is used as an index. Ending it
    // also drops the running capture.
    if (m->map_all_step > 23) {
        m->map_all_on_pad = false;
        m->map_all_step = 0;
        m->capture_active = false;
        m->capture_pad = false;
        m->capture_map_all = false;
        return;
    }
    // Step and input differ from the fifth step on: step 4 asks for input 16.
    int input = kPsxGamepadBindOrder[m->map_all_step];
    int limit = m->profile ? (m->profile->button_count > 24 ? 24 : m->profile->button_count) : 12;
    if (walked_player_on_pad(m)) {
        // The input just bound may still be held; a stick held over would bind the next step too.
        m->map_all_on_pad = true;
        m->capture_wait_release = true;
        if (input < limit)
            start_capture(m, input, true);
        else if (!m->capture_active)
            return;
        m->capture_pad = true;
    } else {
        m->map_all_on_pad = false;
        m->capture_wait_release = false;
        if (input < limit) start_capture(m, input, false);
    }
}

// Whole UTF-8 characters only: a byte that starts no complete character is
// dropped, so the result reads back unchanged (a name saved and loaded again
// stays as it is) and neighbours never join into a character of their own.
void lm_sanitize_name(char *dst, size_t capacity, const char *src) {
    if (!dst || capacity == 0) return;
    const unsigned char *s = reinterpret_cast<const unsigned char *>(src ? src : "");
    size_t n = 0;
    while (*s) {
        const unsigned char lead = *s;
        const size_t want = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                          : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        // The terminating zero is not a continuation byte, so the scan cannot run past the end of
        // a name that stops in mid-character.
        size_t len = 1;
        while (len < want && (s[len] & 0xC0) == 0x80) ++len;
        const bool whole = want != 0 && len == want;
        const bool control = lead < 0x20 || lead == 0x7F || (lead == 0xC2 && s[1] <= 0x9F);  // C0, DEL, C1
        if (!whole || control) {
            // A complete control character is skipped whole, for C2 85 two bytes; a broken
            // sequence loses only its first byte, and the next one is judged afresh.
            s += whole ? len : 1;
            continue;
        }
        // Stops before a character that does not fit: with capacity 4 and "ab" written, a two-byte
        // character is left out and the result is "ab".
        if (n + len > capacity - 1) break;
        // dst may be the same buffer as src, since the write position never gets ahead of the read
        // position; memmove allows that overlap.
        memmove(dst + n, s, len);
        n += len;
        s += len;
    }
    dst[n] = '\0';
}

void launcher_model_set_captured_key(LauncherModel *m, int key) {
    // A key is ignored while a pad input is awaited, and the pad setter below does the reverse, so
    // stray input from the other device cannot fill the slot.
    if (!m || !m->capture_active || m->capture_pad) return;
    int index = m->capture_button;
    if (m->capture_assist) {
        // Assist slots marked as pad only, all at once or by their bit in the mask, take no key.
        if (index >= 0 && index < m->assist_key_count && !m->assist_pad_only &&
            !((m->assist_pad_only_mask >> index) & 1))
            m->settings.assist_keys[index] = key;
        return;
    }
    // The range depends on the player's current pad type, so an index that was valid for a larger
    // pad is dropped here and not written.
    if (index >= 0 && index < bindable_inputs(m)) m->settings.bind_keys[clamp_player(m->config_player)][index] = key;
}

void launcher_model_set_captured_pad(LauncherModel *m, int binding) {
    if (!m || !m->capture_active || !m->capture_pad) return;
    int index = m->capture_button;
    if (m->capture_assist) {
        if (index >= 0 && index < m->assist_key_count) {
            bool pad_only = m->assist_pad_only || ((m->assist_pad_only_mask >> index) & 1);
            // For a pad-only slot a binding of 0 is stored as -1; other slots keep the 0.
            m->settings.assist_pads[index] = (binding == 0 && pad_only) ? -1 : binding;
        }
        return;
    }
    if (index >= 0 && index < bindable_inputs(m)) m->settings.bind_pads[clamp_player(m->config_player)][index] = binding;
}
