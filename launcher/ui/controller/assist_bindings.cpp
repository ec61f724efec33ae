// The game's own shortcuts (assist tools or host shortcuts) with their key
// and pad bindings: the assist shortcuts card of the controller
// configuration page, with the fast-forward speed and mode, and the binding
// editor that the assist tools page and a gamepad-only card draw. Both only
// open captures; the binding capture stores what the user presses.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "binding_dispatch.h"
#include "connected_pads.h"
#include "controller_screens.h"
#include "imgui_compat.h"
#include "launcher_widgets.h"

namespace {

constexpr int kAssistMax = 16;

bool is_psx(const LauncherModel *m) { return m->profile && m->profile->id && strcmp(m->profile->id, "psx") == 0; }

int shortcut_count(const LauncherModel *m) { return std::clamp(m->assist_key_count, 0, kAssistMax); }

bool pad_only_bit(const LauncherModel *m, int i) { return i >= 0 && i < 32 && (m->assist_pad_only_mask >> i) & 1u; }

bool key_capturable(const LauncherModel *m, int i) {
    return i >= 0 && i < m->assist_key_count && !m->assist_pad_only && !pad_only_bit(m, i);
}

bool capturing(const LauncherModel *m, int i, bool pad) {
    return m->capture_active && m->capture_assist && m->capture_pad == pad && m->capture_button == i;
}

// Opens an assist capture; any other capture ends, so the next input
// cannot land in a camera key or a Map All step.
void open_assist_capture(LauncherModel *m, int i, bool pad) {
    m->capture_active = true;
    m->capture_assist = true;
    m->capture_accept_mouse = true;
    m->capture_pad = pad;
    m->capture_button = i;
    m->capture_slot = 0;
    m->capture_map_all = false;
    m->capture_wait_release = false;
    m->hotkey_capture_active = false;
    m->camera_capture_active = false;
}

// A binding button; while its capture is open it shows `prompt` on the accent colour.
bool bind_button(const char *id, const char *text, bool listening, const char *prompt, ImVec2 size,
                 const LauncherTheme &theme) {
    char label[160];
    snprintf(label, sizeof label, "%s###%s", listening ? prompt : text, id);
    if (listening) ImGui::PushStyleColor(ImGuiCol_Button, lvk_vec4(theme.accent));
    const bool clicked = tui::button(label, size);
    if (listening) ImGui::PopStyleColor();
    return clicked;
}

void hover_tip(const char *text) {
    if (ImGui::IsItemHovered()) tui::tooltip(text);
}

void hidden_column_notice(const LauncherModel *m, const LauncherTheme &theme) {
    const bool on_pad = m->settings.player_source[0] == 2;
    tui::text_wrapped_colored(theme.text_muted,
                              on_pad ? "Controller shortcuts hidden: Player 1's gamepad is not connected."
                                     : "Controller shortcuts hidden: set Player 1's input source to a gamepad.");
}

void under_table(const LauncherModel *m, const LauncherTheme &theme, bool pad_column) {
    if (pad_column)
        draw_assist_pad_chord_hint(m, theme);
    else
        hidden_column_notice(m, theme);
}

void listening_line(const LauncherModel *m, const LauncherTheme &theme) {
    if (m->capture_active && m->capture_assist)
        tui::text_colored(theme.warn, "Listening... (Esc cancels, Backspace unbinds)");
}

void fast_forward_block(LauncherModel *m) {
    TarvexLauncherCSettings &s = m->settings;
    const float scale = (float)m->fast_forward_mode;
    const float lo = (float)m->fast_forward_min / scale;
    const float hi = std::max((float)m->fast_forward_max / scale, lo);
    lvk::separator_text("FAST FORWARD");
    ui_probe_last("text", "FAST FORWARD", ImGui::GetColorU32(ImGuiCol_Text));
    float value = (float)s.fast_forward_speed / scale;
    ImGui::SetNextItemWidth(220.0f);
    bool changed = ImGui::SliderFloat("##ff_slider", &value, lo, hi, "%.1fx");
    ui_probe_last("slider", "##ff_slider", ImGui::GetColorU32(ImGuiCol_Text));
    hover_tip("Set fast-forward speed in 0.1 steps. Music and sound also speed up. Normal play remains at the "
              "original speed.");
    ImGui::SetNextItemWidth(120.0f);
    changed |= ImGui::InputFloat("Speed", &value, 0.1f, 1.0f, "%.1f");
    ui_probe_last("input", "Speed", ImGui::GetColorU32(ImGuiCol_Text));
    hover_tip("Enter a target speed from 1.0x to 5.0x. Actual speed depends on your PC.");
    if (changed && std::isfinite(value)) s.fast_forward_speed = (int32_t)std::lround(scale * std::clamp(value, lo, hi));
    for (int n = 2; n <= 5; ++n) {
        char label[8];
        snprintf(label, sizeof label, "%dx", n);
        if (n > 2) ImGui::SameLine();
        if (tui::button(label)) s.fast_forward_speed = m->fast_forward_mode * n;
        hover_tip("Select this fast-forward speed preset.");
    }
    static const char *const kModes[2] = {"Hold", "Toggle"};
    const char *preview = kModes[s.fast_forward_toggle == 1 ? 1 : 0];
    if (ImGui::BeginCombo("Shortcut mode", preview)) {
        for (int i = 0; i < 2; ++i)
            if (tui::selectable(kModes[i], (s.fast_forward_toggle == 1) == (i == 1))) s.fast_forward_toggle = i;
        ImGui::EndCombo();
    } else {
        ui_probe_last("combo", "Shortcut mode", ImGui::GetColorU32(ImGuiCol_Text));
        ui_probe_last("preview", preview, ImGui::GetColorU32(ImGuiCol_Text));
    }
    hover_tip("Hold: fast-forward while pressed. Toggle: press once to start and again to stop.");
    tui::text_wrapped("Target speed: 1.0x to 5.0x in 0.1 steps. Actual speed depends on hardware. Fast-forward "
                      "Toggle always switches on/off independently.");
}

void card_row(LauncherModel *m, const LauncherTheme &theme, int i, bool pad_column) {
    const TarvexLauncherCSettings &s = m->settings;
    ImGui::TableNextRow();
    ImGui::PushID(i);
    ImGui::TableSetColumnIndex(0);
    ImGui::AlignTextToFramePadding();
    tui::text(m->assist_keys_table[i] ? m->assist_keys_table[i] : "");
    ImGui::TableSetColumnIndex(1);
    if (bind_button("key", settings_key_label(s.assist_keys[i]), capturing(m, i, false), "[ key... ]",
                    ImVec2(-FLT_MIN, 0), theme) &&
        key_capturable(m, i))
        open_assist_capture(m, i, false);
    if (pad_column) {
        ImGui::TableSetColumnIndex(2);
        char pad[112];
        assist_pad_label(m, s.assist_pads[i], pad);
        if (bind_button("pad", pad, capturing(m, i, true), "[ button... ]", ImVec2(-FLT_MIN, 0), theme) &&
            i < m->assist_key_count)
            open_assist_capture(m, i, true);
    }
    ImGui::PopID();
}

void editor_row(LauncherModel *m, const LauncherTheme &theme, int i, bool pad_column) {
    const TarvexLauncherCSettings &s = m->settings;
    ImGui::TableNextRow();
    ImGui::PushID(i);
    int column = 0;
    ImGui::TableSetColumnIndex(column++);
    ImGui::AlignTextToFramePadding();
    tui::text(m->assist_keys_table[i] ? m->assist_keys_table[i] : "");
    if (!m->assist_pad_only) {
        ImGui::TableSetColumnIndex(column++);
        if (pad_only_bit(m, i)) {
            ImGui::AlignTextToFramePadding();
            tui::text("See Hotkeys");
        } else if (bind_button("key", settings_key_label(s.assist_keys[i]), capturing(m, i, false),
                               "[ press a key... ]", ImVec2(170, 0), theme) &&
                   key_capturable(m, i)) {
            open_assist_capture(m, i, false);
        }
    }
    if (pad_column) {
        ImGui::TableSetColumnIndex(column);
        char pad[112];
        assist_pad_label(m, s.assist_pads[i], pad);
        if (bind_button("pad", pad, capturing(m, i, true), "[ press a button... ]", ImVec2(170, 0), theme) &&
            i < m->assist_key_count)
            open_assist_capture(m, i, true);
    }
    ImGui::PopID();
}

void reset_shortcuts(LauncherModel *m) {
    TarvexLauncherCSettings &s = m->settings;
    memcpy(s.assist_pads, m->assist_default_pads, sizeof s.assist_pads);
    if (m->assist_pad_only || m->assist_key_count < 1) return;
    const int count = shortcut_count(m);
    for (int i = 0; i < count; ++i)
        if (!pad_only_bit(m, i)) s.assist_keys[i] = m->assist_default_keys[i];
    for (int i = 0; i < count; ++i) launcher_binds_set_assist_key(m, i, s.assist_keys[i]);
}

}  // namespace

bool assist_pad_column_available(const LauncherModel *m) {
    if (!m || !m->profile || !m->profile->id || !is_psx(m)) return true;
    const TarvexLauncherCSettings &s = m->settings;
    if (s.player_source[0] != 2) return false;
    const int live = m->player_live_pad[0];
    const char *guid = s.player_pad_guid[0];
    const int count = std::clamp(g_pad_count, 0, (int)kLauncherMaxPads);
    for (int i = 0; i < count; ++i) {
        if (g_pads[i].instance != 0 && g_pads[i].instance == live) return true;
        if (guid[0] && g_pads[i].guid[0] && strcmp(g_pads[i].guid, guid) == 0) return true;
    }
    return false;
}

void draw_assist_pad_chord_hint(const LauncherModel *m, const LauncherTheme &theme) {
    if (m->assist_key_count < 1 || !is_psx(m)) return;
    const int count = shortcut_count(m);
    bool single = false;
    // A chord (1000 and up) needs no Select; one button or an axis does.
    for (int i = 0; i < count && !single; ++i) {
        const int code = m->settings.assist_pads[i];
        single = code >= 1 && code <= 999;
    }
    if (single)
        tui::text_wrapped_colored(theme.text_muted, "Single-button shortcuts fire with Select held; capture two "
                                                    "buttons together for a chord without Select.");
}

void assist_pad_label(const LauncherModel *m, int code, char *out) {
    char text[96];
    settings_pad_label(code, text, sizeof text);
    if (m && is_psx(m) && code >= 1 && code <= 999)
        snprintf(out, 112, "select + %s", text);
    else
        snprintf(out, 112, "%s", text);
}

void draw_controller_assist_shortcuts(LauncherModel *m, const LauncherTheme &theme) {
    if (m->assist_pad_only || m->assist_pad_only_mask) {
        draw_assist_binding_editor(m, theme, "controller_shortcuts");
        return;
    }
    tui::text_colored(theme.accent2, m->has_assist_tools ? "ASSIST SHORTCUTS" : "HOST SHORTCUTS");
    ImGui::SameLine();
    tui::text_colored(theme.text_muted, m->has_assist_tools ? "(global; requires Assist Tools)"
                                                            : "(keyboard and controller)");
    if (m->fast_forward_mode > 1) fast_forward_block(m);
    const bool pad_column = assist_pad_column_available(m);
    if (ImGui::BeginTable("controller_assist_binds", pad_column ? 3 : 2,
                          ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
        ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthStretch, 1.1f);
        ImGui::TableSetupColumn("Keyboard", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        if (pad_column) ImGui::TableSetupColumn("Controller", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        table_headers_probed();
        for (int i = 0; i < shortcut_count(m); ++i) card_row(m, theme, i, pad_column);
        ImGui::EndTable();
        ui_probe_last("table", "controller_assist_binds", ImGui::GetColorU32(ImGuiCol_Text));
    }
    under_table(m, theme, pad_column);
    listening_line(m, theme);
}

void draw_assist_binding_editor(LauncherModel *m, const LauncherTheme &theme, const char *table_id) {
    tui::text_colored(theme.accent2, m->has_assist_tools ? "ASSIST CONTROLS"
                                     : m->assist_pad_only ? "CONTROLLER SHORTCUTS"
                                                          : "HOST SHORTCUTS");
    const char *about = m->has_assist_tools ? "Global controls; they only operate while Assist Tools is enabled."
                        : m->assist_description ? m->assist_description
                                                : "Press a controller button or chord.";
    tui::text_wrapped_colored(theme.text_muted, about);
    const bool pad_column = assist_pad_column_available(m);
    const int columns = 1 + (m->assist_pad_only ? 0 : 1) + (pad_column ? 1 : 0);
    if (ImGui::BeginTable(table_id, columns, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableSetupColumn("Action");
        if (!m->assist_pad_only) ImGui::TableSetupColumn("Keyboard");
        if (pad_column) ImGui::TableSetupColumn("Controller");
        table_headers_probed();
        for (int i = 0; i < shortcut_count(m); ++i) editor_row(m, theme, i, pad_column);
        ImGui::EndTable();
        ui_probe_last("table", table_id, ImGui::GetColorU32(ImGuiCol_Text));
    }
    under_table(m, theme, pad_column);
    if (tui::button(m->has_assist_tools ? "Reset Assist Controls" : "Reset Host Shortcuts")) reset_shortcuts(m);
    listening_line(m, theme);
}
