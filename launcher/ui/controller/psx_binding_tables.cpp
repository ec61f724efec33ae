// The PlayStation bindings card: a gamepad table for a player on a gamepad,
// else a keyboard table with two keys per input. Both list the 24 inputs in
// the Map All order, three to a row, with Map All Bindings and Reset to
// Defaults under them. The gamepad table saves the pad's profile into the
// gamepad binding store; the keyboard table marks keys bound more than once,
// clears a key on right-click and ends with the keyboard profile row.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "binding_dispatch.h"
#include "binding_files.h"
#include "controller_screens.h"
#include "imgui_compat.h"
#include "kb_adapter.h"
#include "launcher_ui.h"
#include "launcher_widgets.h"
#include "pad_store.h"

namespace {

// Both tables step through kPsxGamepadBindOrder this many times and use its entries to index the
// model's label arrays, so the order and those arrays need at least 24 entries.
constexpr int kInputs = 24;
constexpr int kColumns = 3;
constexpr float kPadButtonW = 140.0f;
constexpr float kKeyButtonW = 112.0f;
constexpr float kKeyGap = 6.0f;
constexpr float kCellPad = 16.0f;
constexpr double kSavedSeconds = 2.5;
constexpr const char *kMapAllSuffix = " \xE2\x80\x94 Map All";

// An ImGui::GetTime() moment, not a duration. One value serves all players, so the notice still
// shows if another gamepad player is selected within the 2.5 seconds.
double s_profile_saved_until = 0.0;

bool is_psx(const LauncherModel *m) { return m->profile && m->profile->id && strcmp(m->profile->id, "psx") == 0; }

// An index out of range or a missing name gives "?" rather than null, so callers can pass the
// result straight to "%s" or to the text measuring.
const char *row_name(const LauncherModel *m, int b) {
    const SystemProfile *p = m->profile;
    if (b < 0 || b >= kInputs) return "?";
    return p && p->buttons && b < p->button_count && p->buttons[b].name ? p->buttons[b].name : "?";
}

// The label column: the widest input name plus a gap, at least 90.
float label_width(const LauncherModel *m) {
    // With a widest name of 84.3 pixels the column is 85 + 20 = 105 wide; with one of 60 the sum
    // is 80 and the 90 stands.
    float w = 90.0f;
    for (int b = 0; b < kInputs; ++b) w = std::max(w, std::ceil(text_w(row_name(m, b))) + 20.0f);
    return w;
}

// The input's name, then the cursor at the label column's end.
void cell_label(const LauncherModel *m, const LauncherTheme &theme, int b, float label_w) {
    const float start = ImGui::GetCursorPosX();
    ImGui::AlignTextToFramePadding();
    tui::text_colored(theme.text_muted, row_name(m, b));
    ImGui::SameLine();
    // The item rectangle is in screen coordinates while SetCursorPosX takes window ones, hence the
    // subtraction. The max keeps a name that reaches past the column at least 6 pixels clear of
    // its button.
    ImGui::SetCursorPosX(std::max(start + label_w, ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + 6.0f));
}

// The pad flag is part of the match because slot 0 of an input exists in both tables; without it a
// key capture would also match a gamepad cell.
bool capture_on(const LauncherModel *m, int b, int slot, bool pad) {
    return m->capture_active && !m->capture_assist && m->capture_pad == pad && m->capture_button == b &&
           m->capture_slot == slot;
}

// Starts a capture for one input, which ends a Map All run and the camera and hotkey captures. It
// leaves capture_wait_release alone, so pad_table sets that flag around the call.
void open_capture(LauncherModel *m, int b, int slot, bool pad) {
    m->capture_map_all = false;
    m->capture_active = true;
    m->capture_button = b;
    m->capture_slot = slot;
    m->capture_pad = pad;
    m->capture_accept_mouse = true;
    m->capture_assist = false;
    m->camera_capture_active = false;
    m->hotkey_capture_active = false;
}

// The configured player's assigned pad is being held (a button or a stick
// or trigger past the rest band), so a capture must wait for its release.
bool assigned_pad_held(const LauncherModel *m, int p) {
    if (!m->player_live_pad[p] && !m->settings.player_pad_instance[p]) return false;
    const int instance = selected_capture_pad_instance(m);
    // The selected instance counts from one, with 0 for no pad, while the input layer counts from
    // zero.
    return instance && !launcher_input_gamepad_at_rest(instance - 1);
}

bool binding_button(const char *text, const char *id, bool capturing, const LvkColor *text_color, float width,
                    const LauncherTheme &theme) {
    char label[96];
    // ImGui takes the widget's identity from the part after "###" alone, so the button stays the
    // same item when its text changes to a prompt. The id repeats in every cell, so callers must
    // push the input, and for keys the slot, first.
    snprintf(label, sizeof label, "%s###%s", text, id);
    if (capturing) ImGui::PushStyleColor(ImGuiCol_Button, lvk_vec4(theme.accent));
    if (text_color) ImGui::PushStyleColor(ImGuiCol_Text, lvk_vec4(*text_color));
    const bool clicked = tui::button(label, ImVec2(width, 0));
    if (text_color) ImGui::PopStyleColor();
    if (capturing) ImGui::PopStyleColor();
    return clicked;
}

bool begin_table(const char *id, float column_w) {
    // ImGui wants EndTable only after a BeginTable that returned true, so callers draw the cells
    // and end the table inside the true branch.
    if (!ImGui::BeginTable(id, kColumns, ImGuiTableFlags_SizingFixedFit)) return false;
    for (int c = 0; c < kColumns; ++c) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, column_w);
    return true;
}

void map_all_and_reset(LauncherModel *m, int p, bool pad) {
    if (tui::button("Map All Bindings")) {
        launcher_model_begin_map_all(m);
        // A button still held when Map All starts could be taken as the first binding, so the run
        // first waits for release. capture_active is tested again because the flag matters only if
        // a capture is now on.
        if (pad && m->capture_active && assigned_pad_held(m, p)) m->capture_wait_release = true;
    }
    ImGui::SameLine();
    // The binding store's calls take the player counted from one, while p counts from zero.
    if (tui::button("Reset to Defaults")) launcher_binds_reset_player(m, p + 1);
}

// ---------------------------------------------------------------------------
// Gamepad table

void save_profile_button(LauncherModel *m, int p) {
    ImGui::SameLine();
    const float right = ImGui::GetWindowContentRegionMax().x;
    // Moves the 120 pixel button to the right edge only when it fits there: with the edge at 600,
    // a cursor at 450 moves to 480, while one at 500 stays and the button follows the others
    // directly.
    if (ImGui::GetCursorPosX() + 120.0f <= right) ImGui::SetCursorPosX(right - 120.0f);
    // Without a GUID there is nothing to store the profile under.
    const bool has_pad = m->settings.player_pad_guid[p][0] != '\0';
    ImGui::BeginDisabled(!has_pad);
    const bool pressed = tui::button("Save Profile", ImVec2(120.0f, 0));
    ImGui::EndDisabled();
    // Besides the GUID, a save needs the psx profile and a player whose source is 2, the gamepad,
    // because the pad spec and the ini path passed below are the PSX ones.
    if (!pressed || !has_pad || !is_psx(m) || m->settings.player_source[p] != 2) return;
    pad_profile_save(m, p, &kPsxPadSpec, psx_input_ini_path());
    s_profile_saved_until = ImGui::GetTime() + kSavedSeconds;
}

void pad_table(LauncherModel *m, const LauncherTheme &theme, int p, float label_w) {
    char heading[48];
    snprintf(heading, sizeof heading, "GAMEPAD BINDINGS - PLAYER %d", p + 1);
    tui::text_colored(theme.accent2, heading);
    ImGui::Spacing();
    if (begin_table("psx_pad_binds", label_w + kPadButtonW + kCellPad)) {
        for (int i = 0; i < kInputs; ++i) {
            ImGui::TableNextColumn();
            // i is just the place in the table; b is the input's index in the model, used for its
            // label, its widget id and the capture.
            const int b = kPsxGamepadBindOrder[i];
            ImGui::PushID(b);
            cell_label(m, theme, b, label_w);
            const bool capturing = capture_on(m, b, 0, true);
            const char *text = m->pad_labels[p][b][0] ? m->pad_labels[p][b] : "(unbound)";
            if (capturing) text = m->capture_wait_release ? "[ release button... ]" : "[ press a button... ]";
            if (binding_button(text, "pad", capturing, nullptr, kPadButtonW, theme)) {
                // The flag is cleared first so that an old wait does not carry over, then raised
                // again if the pad is held now, as when the cell was pressed with the pad itself.
                // Otherwise that press could become the binding.
                m->capture_wait_release = false;
                open_capture(m, b, 0, true);
                if (assigned_pad_held(m, p)) m->capture_wait_release = true;
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::Spacing();
    map_all_and_reset(m, p, true);
    save_profile_button(m, p);

    // Shown for a single capture and for Map All alike; during Map All, capture_button names the
    // input being asked for.
    if (m->capture_active && m->capture_pad && !m->capture_assist) {
        const char *suffix = m->capture_map_all ? kMapAllSuffix : "";
        char line[160];
        if (m->capture_wait_release)
            snprintf(line, sizeof line, "Release Button (Esc cancels, Backspace unbinds)%s", suffix);
        else
            snprintf(line, sizeof line, "Map an input to %s (Esc cancels, Backspace unbinds)%s",
                     row_name(m, m->capture_button), suffix);
        tui::text_colored(theme.warn, line);
    }
    if (ImGui::GetTime() < s_profile_saved_until) tui::text_colored(theme.accent2, "Input Profile Saved!");
}

// ---------------------------------------------------------------------------
// Keyboard table

// The text a key slot shows; null for a slot without a key.
const char *bound_label(const LauncherModel *m, int p, int b, int slot) {
    // A slot counts as empty with no text or with the text "(unbound)". Treating both as null
    // keeps two empty slots from being reported as duplicates of each other.
    const char *label = slot ? m->key_alt_labels[p][b] : m->key_labels[p][b];
    return label[0] && strcmp(label, "(unbound)") != 0 ? label : nullptr;
}

// A bound key whose label stands in two or more of the player's 48 slots.
bool is_duplicate(const LauncherModel *m, int p, const char *label) {
    // The slot being drawn counts itself, so 2 is the first real clash. A key set as the primary
    // of one input and the alternate of another gives 2, and both slots turn yellow. Labels are
    // compared, not key codes.
    int seen = 0;
    for (int b = 0; b < kInputs; ++b)
        for (int slot = 0; slot < 2; ++slot)
            if (const char *other = bound_label(m, p, b, slot); other && strcmp(other, label) == 0) ++seen;
    return seen >= 2;
}

// The duplicate flag may be true only with a non-null label, because the search below compares
// against it; key_slot keeps to that.
void key_tooltip(const LauncherModel *m, int p, int b, int slot, const char *label, bool duplicate) {
    const char *which = slot ? "Alternate" : "Primary";
    const char *key = label ? label : (slot ? "-" : "(unbound)");
    char tip[320];
    if (duplicate) {
        char others[160] = "";
        size_t used = 0;
        for (int r = 0; r < kInputs; ++r) {
            bool holds = false;
            for (int s = 0; s < 2; ++s)
                if (!(r == b && s == slot))
                    if (const char *other = bound_label(m, p, r, s); other && strcmp(other, label) == 0) holds = true;
            if (!holds) continue;
            const int n = snprintf(others + used, sizeof others - used, "%s%s", used ? ", " : "", row_name(m, r));
            if (n < 0) break;
            // snprintf returns the length it wanted, which can exceed the space. Capping used at
            // 159 leaves a size of 1 for later names, so they write just the terminator instead of
            // running past the buffer.
            used = std::min(used + (size_t)n, sizeof others - 1);
        }
        snprintf(tip, sizeof tip,
                 "%s bind: %s\nAlso bound to: %s\nClick to rebind (key or mouse button), right-click to clear", which,
                 key, others);
    } else {
        snprintf(tip, sizeof tip, "%s bind: %s\nClick to rebind (key or mouse button), right-click to clear", which,
                 key);
    }
    tui::tooltip(tip);
}

void key_slot(LauncherModel *m, const LauncherTheme &theme, int p, int b, int slot) {
    ImGui::PushID(slot);
    const char *label = bound_label(m, p, b, slot);
    const bool duplicate = label && is_duplicate(m, p, label);
    // Read before the click is handled, so a cell clicked in this frame shows its prompt from the
    // next frame on.
    const bool capturing = capture_on(m, b, slot, false);
    const char *text = capturing ? "[ press... ]" : label ? label : (slot ? "-" : "(unbound)");
    if (binding_button(text, "key", capturing, duplicate ? &theme.warn : nullptr, kKeyButtonW, theme))
        open_capture(m, b, slot, false);
    // A right-click must not clear a key while a capture is running, since mouse buttons can
    // themselves be bound. IsItemClicked and IsItemHovered refer to the last item, so nothing may
    // be drawn between the button and these tests.
    const bool any_capture = m->capture_active || m->hotkey_capture_active || m->camera_capture_active;
    if (label && !any_capture && ImGui::IsItemClicked(ImGuiMouseButton_Right))
        launcher_binds_set_button_slot(m, p + 1, b, slot, 0);
    if (!capturing && ImGui::IsItemHovered()) key_tooltip(m, p, b, slot, label, duplicate);
    ImGui::PopID();
}

void key_table(LauncherModel *m, const LauncherTheme &theme, int p, float label_w) {
    char heading[48];
    snprintf(heading, sizeof heading, "KEYBOARD BINDINGS - PLAYER %d", p + 1);
    tui::text_colored(theme.accent2, heading);
    ImGui::SameLine();
    tui::text_colored(theme.text_muted, "  (click to rebind, right-click to clear; yellow = bound more than once)");
    ImGui::Spacing();
    // With the least label width of 90 a column is 90 + 224 + 6 + 16 = 336 pixels. The SameLine
    // gap between the two slots must stay kKeyGap for this sum to hold.
    if (begin_table("psx_key_binds", label_w + 2 * kKeyButtonW + kKeyGap + kCellPad)) {
        for (int i = 0; i < kInputs; ++i) {
            ImGui::TableNextColumn();
            const int b = kPsxGamepadBindOrder[i];
            ImGui::PushID(b);
            cell_label(m, theme, b, label_w);
            key_slot(m, theme, p, b, 0);
            ImGui::SameLine(0.0f, kKeyGap);
            key_slot(m, theme, p, b, 1);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::Spacing();
    map_all_and_reset(m, p, false);
    const KbAdapter *adapter = kb_adapter(m, nullptr);
    // p counts from zero, so player 2 (p = 1) needs an adapter that serves at least 2 players.
    // Without an adapter the profile row, the load button and the notes are all left out.
    const bool profiles = adapter && std::min<int>(adapter->players, 8) >= p + 1;
    if (profiles) {
        draw_kb_profile_row(m, theme, p);
        draw_kb_load_file_button(m, p);
    }
    if (m->capture_active && !m->capture_pad && !m->capture_assist) {
        char line[160];
        snprintf(line, sizeof line, "Map %s to %s (Esc cancels, Backspace unbinds)%s",
                 m->capture_slot == 1 ? "an alternate key / mouse button" : "a key", row_name(m, m->capture_button),
                 m->capture_map_all ? kMapAllSuffix : "");
        tui::text_colored(theme.warn, line);
    }
    if (profiles) draw_kb_profile_notes(theme);
}

}  // namespace

void draw_psx_binding_tables(LauncherModel *m, const LauncherTheme &theme) {
    // config_player may be negative or too large; the clamp keeps it a valid index into the eight
    // player entries, the same range psx_poll_capture uses.
    const int p = std::clamp(m->config_player, 0, 7);
    const float label_w = label_width(m);
    if (m->settings.player_source[p] == 2)
        pad_table(m, theme, p, label_w);
    else
        key_table(m, theme, p, label_w);
}
