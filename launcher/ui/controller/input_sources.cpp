// The items of a player's input-source drop-down: None, the keyboard entries,
// the psx pointer devices and the gamepads (connected, and on psx the ones
// the gamepad binding store remembers). A choice goes through the model's
// set-source operation; consoles whose binding files follow the pad reload
// the players' labels.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "binding_files.h"
#include "binding_labels.h"
#include "connected_pads.h"
#include "controller_screens.h"
#include "imgui_compat.h"
#include "launcher_widgets.h"
#include "pad_store.h"
#include "snes_pad_map.h"

namespace {

// These numbers are what settings.player_source holds and what launcher_model_set_source takes,
// and the profile row compares against 2 directly. Renumbering them here alone would break that
// match.
enum { kSrcNone = 0, kSrcKeyboard = 1, kSrcGamepad = 2, kSrcMouse = 3, kSrcGunCon = 4 };
// Size of the array in gamepad_rows; add_row ignores anything beyond it.
enum { kMaxSourceRows = 32 };

// One gamepad line of the drop-down. It holds its own copies of the strings, because a row may
// come from the pad table, the binding store or the player's settings.
struct SourceRow {
    char guid[40];
    char name[64];
    // Identifies a pad only while `connected` is true. For a remembered pad it is 0 or the
    // player's last live pad, so such rows are matched by GUID.
    int32_t pad;  // SDL instance id
    bool connected;
};

// Selects how pads are listed, matched and reloaded. An id that is not in the list becomes
// Generic, which lists connected pads and reloads nothing after a choice.
enum class Kind { Generic, Psx, Snes, N64, Nes, Ps2 };

Kind kind_of(const LauncherModel *m) {
    const char *id = m->profile && m->profile->id ? m->profile->id : "";
    if (strcmp(id, "psx") == 0) return Kind::Psx;
    if (strcmp(id, "snes") == 0) return Kind::Snes;
    if (strcmp(id, "n64") == 0) return Kind::N64;
    if (strcmp(id, "nes") == 0) return Kind::Nes;
    if (strcmp(id, "ps2") == 0) return Kind::Ps2;
    return Kind::Generic;
}

// "Gamepad" is a placeholder name, so it is shown as "Controller", just like a missing name.
const char *shown_name(const char *name) { return !name || !*name || strcmp(name, "Gamepad") == 0 ? "Controller" : name; }

void reload_all(LauncherModel *m) {
    for (int n = 1; n <= 8; ++n) reload_player_display(m, n);
}

// A one-player psx game with mouse support. Here the single player's choice also affects seat 1,
// the second port, which has no drop-down user of its own.
bool single_mouse_case(const LauncherModel *m, int player) {
    return player == 0 && kind_of(m) == Kind::Psx && m->has_ps1_mouse && m->max_players == 1;
}

// Any choice other than the mouse for the single player empties port 2.
void clear_port2_mouse(LauncherModel *m, int player) {
    // Points into the live settings. Callers run this before they set the new source, so src[0] is
    // still the old choice: with sources {1, 3} port 2 is emptied, while with the mouse in seat 0
    // nothing happens.
    const int32_t *src = m->settings.player_source;
    if (single_mouse_case(m, player) && src[1] == kSrcMouse && src[0] != kSrcMouse)
        launcher_model_set_source(m, 1, kSrcNone, 0, nullptr, nullptr);
}

// For choices that need no device. Port 2 is cleared first because that test reads the old source
// of seat 0.
void choose_plain(LauncherModel *m, int player, int kind) {
    clear_port2_mouse(m, player);
    launcher_model_set_source(m, player, kind, 0, nullptr, nullptr);
    if (kind_of(m) == Kind::Psx) reload_all(m);
}

// Where the game supports keyboard and mouse, the first player gets two entries for the one
// keyboard source, told apart by settings.kb_mouse. Everyone else gets a single entry.
void keyboard_items(LauncherModel *m, int player) {
    const int src = m->settings.player_source[player];
    if (m->has_kb_mouse && player == 0) {
        const bool kb_mouse = m->settings.kb_mouse != 0;
        // Counts down so that "Keyboard + Mouse" comes first. The loop value is also what gets
        // stored in kb_mouse.
        for (int mouse = 1; mouse >= 0; --mouse) {
            if (tui::selectable(mouse ? "Keyboard + Mouse" : "Keyboard", src == kSrcKeyboard && kb_mouse == (mouse != 0)) &&
                m->has_kb_mouse) {
                launcher_model_set_source(m, player, kSrcKeyboard, 0, nullptr, nullptr);
                // Both entries set the same source, so this flag alone records which one was
                // picked.
                m->settings.kb_mouse = mouse;
            }
        }
        return;
    }
    if (tui::selectable("Keyboard", src == kSrcKeyboard)) choose_plain(m, player, kSrcKeyboard);
}

// The list for nes and ps2, which show connected pads only. nes recognises the player's pad by
// stored instance or GUID, ps2 by the live pad in the model. Only ps2 greys out a pad that the
// other seat holds.
void nes_ps2_pads(LauncherModel *m, int player, Kind kind) {
    const TarvexLauncherCSettings &s = m->settings;
    if (g_pad_count <= 0) {
        tui::selectable("(no gamepad connected)", false, ImGuiSelectableFlags_Disabled);
        return;
    }
    for (int i = 0; i < g_pad_count && i < kLauncherMaxPads; ++i) {
        const LauncherPad &pad = g_pads[i];
        bool selected = false, used = false;
        if (kind == Kind::Nes) {
            if (s.player_source[player] == kSrcGamepad)
                selected = s.player_pad_instance[player] ? s.player_pad_instance[player] == pad.instance + 1
                                                         : pad.guid[0] && strcmp(pad.guid, s.player_pad_guid[player]) == 0;
        } else {
            // player_live_pad holds the plain instance id, so there is no plus one here.
            selected = s.player_source[player] == kSrcGamepad && m->player_live_pad[player] == pad.instance;
            // Only seats 0 and 1 are compared, so a pad is greyed for one of them while the other
            // holds it.
            for (int o = 0; o < 2; ++o)
                if (o != player && s.player_source[o] == kSrcGamepad && m->player_live_pad[o] == pad.instance) used = true;
        }
        // The index keeps two pads with the same name apart; ImGui would otherwise give both lines
        // one id.
        ImGui::PushID(i);
        ImGui::BeginDisabled(used);
        if (tui::selectable(pad.name, selected)) {
            launcher_model_set_source(m, player, kSrcGamepad, pad.instance, pad.name, pad.guid);
            if (kind == Kind::Ps2) reload_all(m);
        }
        ImGui::EndDisabled();
        ImGui::PopID();
    }
}

void pointer_items(LauncherModel *m, int player) {
    const int32_t *src = m->settings.player_source;
    // Only one pointer device can be in use: a mouse or a GunCon held by another visible player
    // greys out both entries for this one.
    bool locked = false;
    const int visible = launcher_model_visible_player_count(m);
    for (int o = 0; o < visible && o < 8; ++o)
        if (o != player && (src[o] == kSrcMouse || src[o] == kSrcGunCon)) locked = true;
    bool drew = false;
    if (m->has_ps1_mouse) {
        ImGui::BeginDisabled(locked);
        if (tui::selectable("PS1 Mouse", src[player] == kSrcMouse) && !locked) {
            if (single_mouse_case(m, player)) {
                // With the mouse already in either port there is nothing to set; only the labels
                // are reloaded.
                if (src[0] != kSrcMouse && src[1] != kSrcMouse) {
                    // Runs before the mouse takes seat 0, and only when seat 0 holds something and
                    // seat 1 is free, as with sources {2, 0}. With {2, 1} both seats are taken, so
                    // there is no swap and the mouse replaces what seat 0 had.
                    if (src[1] == kSrcNone && src[0] != kSrcNone) swap_seats_0_1(m);
                    launcher_model_set_source(m, 0, kSrcMouse, 0, nullptr, nullptr);
                }
            } else {
                launcher_model_set_source(m, player, kSrcMouse, 0, nullptr, nullptr);
            }
            reload_all(m);
        }
        ImGui::EndDisabled();
        drew = true;
    }
    if (m->has_guncon) {
        ImGui::BeginDisabled(locked);
        if (tui::selectable("GunCon", src[player] == kSrcGunCon) && !locked) {
            // A GunCon in seat 0 is a choice other than the mouse, so a mouse left in port 2 has
            // to go first.
            clear_port2_mouse(m, player);
            launcher_model_set_source(m, single_mouse_case(m, player) ? 0 : player, kSrcGunCon, 0, nullptr, nullptr);
            reload_all(m);
        }
        ImGui::EndDisabled();
        drew = true;
    }
    // IsItemHovered speaks of the last item drawn, so `drew` keeps the tip off the keyboard entry
    // when there is no pointer entry. With both present the tip belongs to GunCon, and it also
    // shows while the entry is greyed.
    if (drew && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        tui::tooltip("Native pointer device. GunCon buttons use keybinds.ini [guncon]; W defaults to an off-screen shot.");
}

bool listed(const SourceRow *rows, int n, const char *guid) {
    for (int i = 0; i < n; ++i)
        if (strcmp(rows[i].guid, guid) == 0) return true;
    return false;
}

const LauncherPad *connected_by_guid(const char *guid) {
    // Both limits are needed: the count may exceed the table. The first pad with the GUID wins, so
    // identical pads resolve to the one with the lowest index.
    for (int i = 0; i < g_pad_count && i < kLauncherMaxPads; ++i)
        if (g_pads[i].guid[0] && strcmp(g_pads[i].guid, guid) == 0) return &g_pads[i];
    return nullptr;
}

void add_row(SourceRow *rows, int *n, const char *guid, const char *name, int pad, bool connected) {
    // A full list drops further rows silently; with 32 rows present a 33rd is ignored and the
    // count stays at 32.
    if (*n >= kMaxSourceRows) return;
    SourceRow &r = rows[(*n)++];
    copy_str(r.guid, sizeof r.guid, guid);
    copy_str(r.name, sizeof r.name, shown_name(name));
    r.pad = pad;
    r.connected = connected;
}

// Builds the psx list in three passes: pads the store remembers, then the player's own pad, then
// connected pads not yet listed. Each GUID gets one row, so identical pads share a line here,
// unlike in connected_rows.
int psx_rows(const LauncherModel *m, int player, SourceRow *rows) {
    int n = 0;
    const char *path = psx_input_ini_path();
    // The store has to be set up before store_for is asked for it.
    pad_store::ensure_init(&kPsxPadSpec, path);
    const PadStore *store = pad_store::store_for(&kPsxPadSpec);
    for (int k = 0; k < kPadMaxMaps; ++k) {
        char guid[40], name[64];
        // Unused slots, entries without a GUID and repeats are skipped. The loop runs over all
        // slots, so gaps between entries do no harm.
        if (!tui_pad_binds_known_at(path, k, guid, name) || !guid[0] || listed(rows, n, guid)) continue;
        const LauncherPad *pad = connected_by_guid(guid);
        bool custom = false;
        if (store)
            for (const PadMap &map : store->maps)
                if (map.used && strcmp(map.guid, guid) == 0) custom = map.name_custom != 0;
        // A connected pad's own name beats the stored one unless the user chose the stored name,
        // or the pad reports nothing better than "Gamepad".
        const bool take_pad_name = pad && !custom && pad->name[0] && strcmp(pad->name, "Gamepad") != 0;
        add_row(rows, &n, guid, take_pad_name ? pad->name : name, pad ? pad->instance : 0, pad != nullptr);
    }
    const TarvexLauncherCSettings &s = m->settings;
    // Keeps the player's current pad in the list even when it is unplugged and the store does not
    // know it; otherwise no line would be highlighted.
    if (s.player_source[player] == kSrcGamepad && s.player_pad_guid[player][0] &&
        !listed(rows, n, s.player_pad_guid[player])) {
        const LauncherPad *pad = connected_by_guid(s.player_pad_guid[player]);
        add_row(rows, &n, s.player_pad_guid[player], m->player_pad_name[player],
                pad ? pad->instance : m->player_live_pad[player], pad != nullptr);
    }
    // Pads without a GUID are left out, because psx matches rows to players by GUID alone.
    for (int i = 0; i < g_pad_count && i < kLauncherMaxPads; ++i)
        if (g_pads[i].guid[0] && !listed(rows, n, g_pads[i].guid))
            add_row(rows, &n, g_pads[i].guid, g_pads[i].name, g_pads[i].instance, true);
    return n;
}

// One row per connected pad, in table order. Pads that share a GUID each keep their own row, told
// apart by a number in the name and by their instance.
int connected_rows(SourceRow *rows) {
    int n = 0;
    for (int i = 0; i < g_pad_count && i < kLauncherMaxPads; ++i) {
        const LauncherPad &pad = g_pads[i];
        if (!pad.guid[0]) continue;
        // Counts the pads before this one with the same GUID. Three identical pads named X get 0,
        // 1 and 2 and appear as "X", "X (2)" and "X (3)".
        int earlier = 0;
        for (int j = 0; j < i; ++j) earlier += strcmp(g_pads[j].guid, pad.guid) == 0;
        if (earlier == 0) {
            add_row(rows, &n, pad.guid, pad.name, pad.instance, true);
        } else {
            char name[64];
            // Cutting the name at 55 characters leaves 8 of the 63 usable ones for the space, the
            // brackets and the digits, so a long name cannot push the number out.
            snprintf(name, sizeof name, "%.55s (%d)", shown_name(pad.name), earlier + 1);
            add_row(rows, &n, pad.guid, name, pad.instance, true);
        }
    }
    return n;
}

// Tells whether another visible player holds the row's pad. An unplugged row can only be compared
// by GUID, snes compares the instance, psx the GUID, and the rest use the instance with the GUID
// as fallback.
bool in_use_elsewhere(const LauncherModel *m, int player, const SourceRow &row, Kind kind) {
    const TarvexLauncherCSettings &s = m->settings;
    // Capped at 8, the number of seats, because o indexes the settings arrays.
    const int visible = std::min(launcher_model_visible_player_count(m), 8);
    for (int o = 0; o < visible; ++o) {
        if (o == player || s.player_source[o] != kSrcGamepad) continue;
        const char *guid = s.player_pad_guid[o];
        if (!row.connected) {
            if (strcmp(guid, row.guid) == 0) return true;
            continue;
        }
        if (kind == Kind::Snes) {
            // Stored instances are one higher than the pad's: a row with pad 4 matches a stored 5.
            // Going by instance lets two players hold identical snes pads without blocking each
            // other.
            if (s.player_pad_instance[o] == row.pad + 1) return true;
        } else if (kind == Kind::Psx || s.player_pad_instance[o] == 0) {
            // Reached for psx or when the other player has no recorded instance. The empty test
            // keeps a player without a GUID from matching.
            if (guid[0] && strcmp(guid, row.guid) == 0) return true;
        } else if (s.player_pad_instance[o] == row.pad + 1) {
            return true;
        }
    }
    return false;
}

// Answers for the player's own seat what in_use_elsewhere asks of the others, and has to follow
// the same matching rules; otherwise a line could be highlighted here yet count as a different pad
// there.
bool highlighted(const LauncherModel *m, int player, const SourceRow &row, Kind kind) {
    const TarvexLauncherCSettings &s = m->settings;
    if (s.player_source[player] != kSrcGamepad) return false;
    const bool by_guid = strcmp(s.player_pad_guid[player], row.guid) == 0;
    const int instance = s.player_pad_instance[player];
    // Instance only for a connected pad, so of two identical pads just the chosen one is
    // highlighted.
    if (kind == Kind::Snes) return row.connected ? instance == row.pad + 1 : by_guid;
    if (kind == Kind::Psx) return by_guid;
    // Reads as (connected and instance recorded) ? compare instances : compare GUIDs.
    return row.connected && instance ? instance == row.pad + 1 : by_guid;
}

// Brings the rest of the model in line with a newly chosen pad. It reads the player's source and
// GUID, so it must run after launcher_model_set_source.
void after_pad_choice(LauncherModel *m, int player, Kind kind) {
    TarvexLauncherCSettings &s = m->settings;
    switch (kind) {
    case Kind::Psx: {
        if (s.player_source[player] == kSrcGamepad && s.player_pad_guid[player][0]) {
            pad_store::ensure_init(&kPsxPadSpec, psx_input_ini_path());
            const PadStore *store = pad_store::store_for(&kPsxPadSpec);
            const PadMap *found = nullptr;
            if (store)
                for (const PadMap &map : store->maps)
                    if (map.used && strcmp(map.guid, s.player_pad_guid[player]) == 0) found = &map;
            // The stored name replaces the one from the row unless it is empty or the placeholder.
            if (found && found->name[0] && strcmp(found->name, "Gamepad") != 0)
                copy_str(m->player_pad_name[player], sizeof m->player_pad_name[player], found->name);
            // A remembered pad brings its own deadzone, held to 0..100. A pad the store does not
            // know starts at 10.
            s.player_deadzone[player] = found ? std::clamp(found->deadzone, 0, 100) : 10;
        }
        reload_player_display(m, player + 1);
        reload_all(m);
        break;
    }
    case Kind::N64: reload_all(m); break;
    case Kind::Snes:
        // The pad's profile has to be applied before the reload, so that the labels show the new
        // mapping. Player numbers count from 1 here.
        launcher_binds_apply_snes_pad_profile(m, player + 1);
        reload_all(m);
        break;
    default: break;
    }
}

void gamepad_rows(LauncherModel *m, int player, Kind kind) {
    // Rebuilt on every draw, so pads that come and go are followed without any stored list.
    SourceRow rows[kMaxSourceRows];
    const int n = kind == Kind::Psx ? psx_rows(m, player, rows) : connected_rows(rows);
    if (n == 0) {
        tui::selectable("(no gamepad connected)", false, ImGuiSelectableFlags_Disabled);
        return;
    }
    for (int k = 0; k < n; ++k) {
        const SourceRow &row = rows[k];
        // Large enough for the longest line: 63 characters of name and 15 for " (disconnected)"
        // make 78.
        char label[96];
        if (row.connected)
            snprintf(label, sizeof label, "%s", row.name);
        else
            snprintf(label, sizeof label, "%s %s", row.name, "(disconnected)");
        const bool used = in_use_elsewhere(m, player, row, kind);
        // On snes a connected pad held by another player can still be picked, which takes it over.
        // In the other cases a pad in use is greyed.
        const bool movable = used && kind == Kind::Snes && row.connected;
        // The row index serves as id, because two rows may carry the same label.
        ImGui::PushID(k);
        ImGui::BeginDisabled(used && !movable);
        const bool picked = tui::selectable(label, highlighted(m, player, row, kind));
        if (movable && ImGui::IsItemHovered())
            tui::tooltip("Move this controller to this player. Its current player will be unassigned.");
        ImGui::EndDisabled();
        ImGui::PopID();
        if (!picked) continue;
        if (single_mouse_case(m, player)) {
            // Has to come before the source is set, while seat 0 still shows the old choice.
            clear_port2_mouse(m, player);
            launcher_model_set_source(m, 0, kSrcGamepad, row.pad, row.name, row.guid);
            TarvexLauncherCSettings &s = m->settings;
            // If port 2 held the same pad, it is emptied so that one pad does not drive both
            // ports: choosing GUID A with A also in seat 1 leaves sources {2, 0}.
            if (row.guid[0] && s.player_source[1] == kSrcGamepad && strcmp(s.player_pad_guid[1], row.guid) == 0)
                s.player_source[1] = kSrcNone;
        } else {
            launcher_model_set_source(m, player, kSrcGamepad, row.pad, row.name, row.guid);
        }
        after_pad_choice(m, player, kind);
    }
}

}  // namespace

// Draws the entries in a fixed order: None, keyboard, pointer devices, pads. nes and ps2 leave
// early with their own pad list; pointer devices appear on psx only.
void draw_source_selectables(LauncherModel *m, int player) {
    // Clamped once here, so the helpers can index the settings arrays with it directly.
    player = std::clamp(player, 0, 7);
    const Kind kind = kind_of(m);
    if (tui::selectable("None", m->settings.player_source[player] == kSrcNone)) choose_plain(m, player, kSrcNone);
    keyboard_items(m, player);
    if (kind == Kind::Nes || kind == Kind::Ps2) {
        nes_ps2_pads(m, player, kind);
        return;
    }
    if (kind == Kind::Psx) pointer_items(m, player);
    gamepad_rows(m, player, kind);
}
