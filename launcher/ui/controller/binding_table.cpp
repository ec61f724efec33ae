// The bindings card of the controller configuration page (every console but
// psx): one row per button of the configured player with its key or pad
// binding button, the Auto Map All walk over the rows, Reset to Defaults,
// the keyboard profile row and the status line. Clicking a binding button
// opens a capture; the binding capture stores what the user presses.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "binding_dispatch.h"
#include "binding_labels.h"
#include "controller_screens.h"
#include "imgui_compat.h"
#include "kb_adapter.h"
#include "launcher_ui.h"
#include "launcher_widgets.h"

// Draws the binding rows from the model once per frame and turns clicks into an open capture. A
// TableShape is worked out first each frame and decides which label tables are read, how many
// buttons a row gets and where a reset goes. Clicks and the Auto Map walk both go through
// open_capture, which only sets capture fields in the model; nothing here stores a pressed key.
// The walk lives in the two variables below and moves on when a later frame finds no capture open.
// The two label functions turn stored codes into text.
int s_automap_i = -1;
// Both walk variables are -1 while no walk runs. s_automap_i is the next step to open, so during a
// capture it is already one past the step being listened for.
int s_automap_player = -1;

namespace {

// Worked out afresh by shape_of each frame, so it follows changes of player, profile or input
// source without any cached state.
struct TableShape {
    int player;
    bool held;      // bindings held in the model's tables
    int keys;       // key slots per row
    bool gamepad;   // the pad column
    bool two_pads;  // primary and alternate pad bindings
    int rows;
};

bool is_profile(const LauncherModel *m, const char *id) {
    return m->profile && m->profile->id && strcmp(m->profile->id, id) == 0;
}

// Held bindings force a single key slot and rule out the alternate pad column, whatever the
// profile says. A gba profile with pad bindings that are not held, on a player whose source is 2,
// gets gamepad and two_pads both true. Without a profile there are no rows.
TableShape shape_of(const LauncherModel *m) {
    TableShape t{};
    t.player = std::clamp(m->config_player, 0, 7);
    t.held = m->binds_in_config && !is_profile(m, "psx");
    t.keys = t.held ? 1 : std::max(m->profile ? m->profile->keys_per_button : 1, 1);
    const bool pad_column = (m->profile && m->profile->pad_bindings) || t.held;
    t.gamepad = pad_column && m->settings.player_source[t.player] == 2;
    t.two_pads = t.gamepad && is_profile(m, "gba") && !t.held;
    t.rows = m->profile ? binding_row_count(m, t.player) : 0;
    return t;
}

// The layout counts only if its grid covers the rows exactly; 3 columns of 4 fit 12 rows, but with
// 10 rows the layout is ignored and buttons keep their index order.
bool has_layout(const LauncherModel *m, int rows) {
    const SystemProfile *p = m->profile;
    return p && p->bind_layout && p->bind_layout_columns > 0 && p->bind_layout_rows > 0 &&
           p->bind_layout_columns * p->bind_layout_rows == rows;
}

// The button shown in cell (or walk step) i; the layout lists buttons column by column.
int button_at(const LauncherModel *m, int rows, int columns, int i) {
    // The table fills row by row while the layout is stored by column, so the index is transposed.
    // With 2 columns of 3 rows, cell 3 is the second row's second column: (3 % 2) * 3 + 3 / 2 = 4.
    // This needs columns to be the layout's own count, as draw_binding_table passes it.
    if (!has_layout(m, rows)) return i;
    const SystemProfile *p = m->profile;
    return p->bind_layout[(i % columns) * p->bind_layout_rows + i / columns];
}

// Returns an empty string, never null, for a missing profile, an index out of range or an unnamed
// button, so callers can format and measure the result directly.
const char *button_name(const LauncherModel *m, int b) {
    const SystemProfile *p = m->profile;
    return p && p->buttons && b >= 0 && b < p->button_count && p->buttons[b].name ? p->buttons[b].name : "";
}

// Every capture field is set here, so an assist, hotkey or camera capture that was open gives way
// and no stale flag redirects the next input.
void open_capture(LauncherModel *m, int row, int slot, bool pad) {
    m->capture_active = true;
    m->capture_button = row;
    m->capture_slot = slot;
    m->capture_accept_mouse = true;
    m->camera_capture_active = false;
    m->capture_pad = pad;
    m->capture_assist = false;
    m->hotkey_capture_active = false;
}

// An assist capture uses the same active flag, so it is excluded here; otherwise a row could light
// up as listening while the assist runs.
bool capture_open_on(const LauncherModel *m, int row, int slot, bool pad) {
    return m->capture_active && !m->capture_assist && m->capture_pad == pad && m->capture_button == row &&
           m->capture_slot == slot;
}

bool any_capture(const LauncherModel *m) {
    return m->capture_active || m->hotkey_capture_active || m->camera_capture_active;
}

// The capture prompt as it fits a button of `width`: whole, else without its
// brackets, else without its trailing dots, else its first word.
std::string fitted_prompt(const char *prompt, float width) {
    std::string p = prompt;
    const float room = width - 2.0f * ImGui::GetStyle().FramePadding.x;
    // A width of zero or less asks ImGui to size the button itself, so there is nothing to fit.
    // Otherwise the padding on both sides is taken off the room first.
    if (width <= 0 || ImGui::CalcTextSize(p.c_str()).x <= room) return p;
    // For "[ press a key... ]" the steps give "press a key...", then "press a key", then "press".
    // The length test keeps a bare pair of brackets from becoming an empty label.
    if (p.size() > 4 && p.compare(0, 2, "[ ") == 0 && p.compare(p.size() - 2, 2, " ]") == 0) p = p.substr(2, p.size() - 4);
    if (ImGui::CalcTextSize(p.c_str()).x <= room) return p;
    while (!p.empty() && p.back() == '.') p.pop_back();
    if (ImGui::CalcTextSize(p.c_str()).x <= room) return p;
    return p.substr(0, p.find(' '));
}

// A binding button; while its capture is open it shows `prompt` on the accent colour.
bool binding_button(const char *text, bool capturing, const char *prompt, float width, const LauncherTheme &theme) {
    // The id after "###" keeps the button the same while its text changes.
    const std::string label =
        (capturing ? fitted_prompt(prompt, width) : std::string(*text ? text : "(unbound)")) + "###bind";
    // The push and the pop test the same by-value flag, so the style stack stays balanced even
    // when this click opens a capture.
    if (capturing) ImGui::PushStyleColor(ImGuiCol_Button, lvk_vec4(theme.accent));
    const bool clicked = tui::button(label.c_str(), ImVec2(width, 0));
    if (capturing) ImGui::PopStyleColor();
    return clicked;
}

void draw_cell(LauncherModel *m, const LauncherTheme &theme, const TableShape &t, int b, float label_w, float w) {
    const int p = t.player;
    // All binding buttons share the id "bind", so the row id here and the slot id further down are
    // what tell them apart.
    ImGui::PushID(b);
    const float start = ImGui::GetCursorPosX();
    ImGui::AlignTextToFramePadding();
    tui::text_colored(theme.text_muted, button_name(m, b));
    ImGui::SameLine();
    // The button starts label_w from the cell's left edge, or 6 pixels past a longer name. The
    // item rectangle is in screen coordinates, hence the window position is subtracted.
    ImGui::SetCursorPosX(std::max(start + label_w, ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + 6.0f));
    // Only the two-key branch tests this limit: a row at or past it still shows its buttons, but
    // clicking them opens no capture.
    const int limit = m->profile ? std::min(m->profile->button_count, 24) : 12;
    if (t.keys > 1 && !t.gamepad) {
        for (int slot = 0; slot < 2; ++slot) {
            if (slot) ImGui::SameLine(0.0f, 6.0f);
            ImGui::PushID(slot);
            const char *text = slot ? m->key_alt_labels[p][b] : m->key_labels[p][b];
            if (binding_button(text, capture_open_on(m, b, slot, false), "[ press a key... ]", w, theme) && b < limit)
                open_capture(m, b, slot, false);
            ImGui::PopID();
        }
    } else if (!t.gamepad) {
        const char *text = m->key_labels[p][b];
        // Held bindings come straight from the settings codes, because draw_binding_table does not
        // reload the label tables in that case.
        if (t.held) text = settings_key_label(m->settings.bind_keys[p][b]);
        const char *prompt = m->mouse_key_binds ? "Press key or click" : "[ press a key... ]";
        if (binding_button(text, capture_open_on(m, b, 0, false), prompt, w, theme)) open_capture(m, b, 0, false);
    } else {
        for (int slot = 0; slot < (t.two_pads ? 2 : 1); ++slot) {
            if (slot) ImGui::SameLine(0.0f, 6.0f);
            ImGui::PushID(slot);
            // Declared inside the loop because text may point into it until the button has been
            // drawn.
            char held[96];
            const char *text = slot ? m->pad_alt_labels[p][b] : m->pad_labels[p][b];
            if (t.held) {
                settings_pad_label(m->settings.bind_pads[p][b], held, sizeof held);
                text = held;
            }
            if (binding_button(text, capture_open_on(m, b, slot, true), "[ press a button... ]", w, theme))
                open_capture(m, b, slot, true);
            // The hover test applies to the last item drawn, so it has to follow the binding
            // button before anything else is drawn.
            if (t.two_pads && ImGui::IsItemHovered()) {
                char tip[96];
                snprintf(tip, sizeof tip, "%s binding. Both inputs can be used independently.",
                         slot ? "Alternate" : "Primary");
                tui::tooltip(tip);
            }
            ImGui::PopID();
        }
    }
    ImGui::PopID();
}

// A live pad id of 0 means no pad to wait for and counts as at rest, so the walk does not stall on
// a missing controller.
bool pad_at_rest(const LauncherModel *m, int p) {
    return m->player_live_pad[p] == 0 || launcher_input_gamepad_at_rest(m->player_live_pad[p]);
}

void stop_walk() {
    s_automap_i = -1;
    s_automap_player = -1;
}

// One frame of the Auto Map walk: open the next row's capture once the last
// one closed (and, on a pad, once the pad is at rest).
void walk_step(LauncherModel *m, const TableShape &t, int columns) {
    // A walk belongs to the player it was started for; while another player is shown it pauses and
    // keeps its place.
    if (s_automap_i < 0 || s_automap_player != t.player) return;
    // Tested before the open-capture check, so Escape ends the whole walk even while a row is
    // still listening.
    if (lvk::key_pressed(ImGuiKey_Escape)) {
        stop_walk();
        return;
    }
    // Without the wait for rest, a button still held from the last row could be taken as the
    // binding of the next one.
    if (any_capture(m) || (t.gamepad && !pad_at_rest(m, t.player))) return;
    // The end is noticed only after the last capture has closed. With 3 rows the index reaches 3
    // when the third capture opens, and the walk stays active until that one is done.
    if (s_automap_i >= t.rows) {
        stop_walk();
        return;
    }
    open_capture(m, button_at(m, t.rows, columns, s_automap_i), 0, t.gamepad);
    // Advances as soon as the capture opens, so a capture that ends without a new binding still
    // leads on to the next row.
    ++s_automap_i;
}

void walk_controls(LauncherModel *m, const TableShape &t) {
    if (s_automap_i < 0 || s_automap_player != t.player) {
        if (tui::button("Auto Map All")) {
            // Starting only sets the state; walk_step runs earlier in the frame, so the first
            // capture opens on a later frame. Starting here also replaces a walk left paused for
            // another player.
            s_automap_i = 0;
            s_automap_player = t.player;
        }
        return;
    }
    if (tui::button("Cancel Auto Map")) {
        stop_walk();
        // Stopping the walk alone would leave its last row listening, so the capture is ended too,
        // unless it belongs to the assist.
        if (m->capture_active && !m->capture_assist) capture_end(m);
    }
}

void status_line(const LauncherModel *m, const LauncherTheme &theme, const TableShape &t, int columns) {
    char text[160];
    if (s_automap_i >= 0 && s_automap_player == t.player) {
        if (t.gamepad && m->player_live_pad[t.player] && !any_capture(m) && !pad_at_rest(m, t.player)) {
            tui::text_colored(theme.warn, "Auto Map - release the controller to continue");
            return;
        }
        // Steps back to the row being listened for: after the first capture opens the index is 1
        // and step is 0, shown as 1/12 with the first button's name. The lower bound covers the
        // frame before that, the upper one a row count that has shrunk.
        const int step = std::max(s_automap_i - 1, 0);
        const int b = t.rows > 0 ? button_at(m, t.rows, columns, std::min(step, t.rows - 1)) : 0;
        snprintf(text, sizeof text, "Auto Map %d/%d - press %s%s", s_automap_i, t.rows, button_name(m, b),
                 t.gamepad ? " on the controller" : "");
        tui::text_colored(theme.accent, text);
        return;
    }
    if (any_capture(m)) tui::text_colored(theme.warn, "Listening... (Esc cancels, Backspace unbinds)");
}

}  // namespace

void settings_pad_label(int code, char *out, size_t size) {
    char text[96] = "(unbound)";
    // Codes 1 to 99 are a button index plus one, so 1 is button 0. Zero and negative codes match
    // no branch and keep "(unbound)".
    if (code >= 1 && code <= 99) {
        snprintf(text, sizeof text, "%s", settings_pad_button_label(code - 1));
    } else if (code >= 100 && code <= 999) {
        // From 100 on each axis takes two codes, even for minus and odd for plus: 103 gives axis
        // (103 - 100) / 2 = 1 with '+'. SDL returns null for an axis it does not know, and the
        // word "axis" stands in.
        const char *axis = SDL_GameControllerGetStringForAxis((SDL_GameControllerAxis)((code - 100) / 2));
        snprintf(text, sizeof text, "%s%c", axis && *axis ? axis : "axis", (code & 1) ? '+' : '-');
    } else if (code >= 1000) {
        // From 1000 on the rest is a bit mask of buttons: 1005 gives mask 5, so the labels of
        // buttons 0 and 2 are joined with " + ".
        const uint32_t mask = (uint32_t)(code - 1000);
        size_t used = 0;
        for (int bit = 0; bit < 32; ++bit) {
            if (!((mask >> bit) & 1u)) continue;
            const int n = snprintf(text + used, sizeof text - used, "%s%s", used ? " + " : "",
                                   settings_pad_button_label(bit));
            if (n < 0) break;
            // snprintf returns the length it wanted, not what it wrote. Capping it keeps the
            // remaining size at 1 or more, so a long combination is cut off instead of the size
            // wrapping round.
            used = std::min(used + (size_t)n, sizeof text - 1);
        }
        if (!used) snprintf(text, sizeof text, "(unbound)");
    }
    if (out && size) copy_str(out, size, text);
}

const char *settings_key_label(int code) {
    if (code < 1) return "(unbound)";
    static const char *const kMouse[5] = {"Mouse1", "Mouse2", "Mouse3", "Mouse4", "Mouse5"};
    // The mouse codes lie just above SDL's scancode range, so they must be handled before the
    // scancode lookup, which would report them as unbound.
    if (code >= 0x201 && code <= 0x205) return kMouse[code - 0x201];
    const char *name = code < SDL_NUM_SCANCODES ? SDL_GetScancodeName((SDL_Scancode)code) : "";
    return name && *name ? name : "(unbound)";
}

void draw_binding_table(LauncherModel *m, const LauncherTheme &theme) {
    const TableShape t = shape_of(m);
    // Held bindings are read from the settings in draw_cell; otherwise the label tables are
    // refreshed every frame so that a changed binding shows at once. Players count from 1 in these
    // calls and from 0 in t.player.
    if (!t.held)
        for (int n = 1; n <= 8; ++n) reload_player_display(m, n);
    char heading[64];
    snprintf(heading, sizeof heading, "%s - PLAYER %d",
             (m->profile && m->profile->pad_bindings) || t.held ? "INPUT BINDINGS" : "KEYBOARD BINDINGS", t.player + 1);
    tui::text_colored(theme.accent2, heading);
    ImGui::Spacing();

    float label_w = 70.0f;
    for (int b = 0; b < t.rows; ++b) label_w = std::max(label_w, std::ceil(text_w(button_name(m, b))) + 20.0f);
    const bool single = t.keys == 1 && !t.two_pads;
    const float w = single ? 160.0f : 118.0f;
    // With the minimum label width of 70 a row is 230 wide with one button, or 312 with two and
    // the gap of 6. Without a layout, 1000 pixels then hold 1000 / 246 = 4 or 1000 / 328 = 3
    // columns.
    const float row_w = single ? label_w + 160.0f : label_w + 118.0f + 6.0f + 118.0f;
    const int columns = has_layout(m, t.rows) ? m->profile->bind_layout_columns
                                              : std::clamp((int)(ImGui::GetContentRegionAvail().x / (row_w + 16.0f)), 1, 4);
    // Runs before the cells so that a capture opened now is highlighted in the same frame, and
    // takes the same column count so that the walk follows the order on screen.
    walk_step(m, t, columns);
    if (t.rows > 0 && ImGui::BeginTable("binds", columns, ImGuiTableFlags_SizingFixedFit)) {
        for (int c = 0; c < columns; ++c) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, row_w + 16.0f);
        for (int i = 0; i < t.rows; ++i) {
            ImGui::TableNextColumn();
            const int b = button_at(m, t.rows, columns, i);
            // draw_cell indexes the per-player tables with b unchecked, so this range test is its
            // guard; a button outside it leaves an empty cell.
            if (b >= 0 && b < 24) draw_cell(m, theme, t, b, label_w, w);
        }
        ImGui::EndTable();
    }
    ImGui::Spacing();
    walk_controls(m, t);
    ImGui::SameLine();
    if (tui::button("Reset to Defaults")) {
        if (!t.held) {
            launcher_binds_reset_player(m, t.player + 1);
        } else if (m->has_default_settings) {
            // Copies this player's whole row of keys, then of pads, leaving other players alone.
            // Without default settings the button changes nothing.
            memcpy(m->settings.bind_keys[t.player], m->default_settings.bind_keys[t.player], sizeof m->settings.bind_keys[0]);
            memcpy(m->settings.bind_pads[t.player], m->default_settings.bind_pads[t.player], sizeof m->settings.bind_pads[0]);
        }
    }
    bool profiles = false;
    if (!t.gamepad) {
        const KbAdapter *adapter = kb_adapter(m, nullptr);
        // The keyboard profile row appears only if the adapter covers this player, counting 8 at
        // most: t.player 2 needs at least 3 players.
        profiles = adapter && std::min<int>(adapter->players, 8) >= t.player + 1;
    }
    if (profiles) {
        draw_kb_profile_row(m, theme, t.player);
        draw_kb_load_file_button(m, t.player);
    }
    status_line(m, theme, t, columns);
    if (profiles) draw_kb_profile_notes(theme);
}
