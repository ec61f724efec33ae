// The dashboard's controller panel: a tab per player seat, the selected
// player's panel (pad picture, pad type, input source, Configure and the
// assignment status), the compact card some profiles ask for, and the panel
// of a fixed built-in controller. Every choice lives in the model's settings
// block; nothing here writes a file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "controller_screens.h"
#include "imgui_compat.h"
#include "launcher_families.h"
#include "launcher_frame.h"
#include "launcher_widgets.h"
#include "settings_panels.h"

namespace {

// Each frame the entry point draws the tab strip, which returns the port to show or -1 for
// nothing, and then picks one of three bodies for it: the fixed controller, the compact card or
// the full panel. The last two are built from the same helpers for title, source, Configure and
// status, and differ mainly in layout. Tab, page and per-player choices are kept in the model, so
// the drawing code holds no state between frames. Configure only sets the page and the player,
// which the configuration page then reads.
constexpr const char *kNegconTip =
    "Namco neGcon for racing games. Twist: left stick. I / II: right / left trigger (or Cross / Square). A: Circle. "
    "B: Triangle. R: R1. L: L1.";

// A missing profile or id counts as no match, so callers need no null test first.
bool is_profile(const LauncherModel *m, const char *id) {
    return m->profile && m->profile->id && strcmp(m->profile->id, id) == 0;
}

bool profile_has_pad_types(const LauncherModel *m) {
    return m->profile && m->profile->pad_types && m->profile->pad_type_count > 0;
}

// Counts only the low eight bits: a mask of 0x05 gives 2.
int popcount8(uint32_t mask) {
    int n = 0;
    for (int i = 0; i < 8; ++i) n += (mask >> i) & 1u;
    return n;
}

// A nonzero port mask decides the number of tabs, so 0x0D gives three; only an empty mask falls
// back to the visible player count.
int tab_count(const LauncherModel *m) {
    const uint32_t mask = m->port_mask & 0xFFu;
    return mask ? popcount8(mask) : launcher_model_visible_player_count(m);
}

bool fixed_named(const LauncherModel *m) {
    return m->fixed_controller && m->fixed_controller->name && *m->fixed_controller->name;
}

// Reads fixed_controller without a null test, so call it only after fixed_named has returned true.
int fixed_seat(const LauncherModel *m) { return m->fixed_controller->player; }

// A keyboard player on a profile without pad types has no analog pad.
bool keyboard_without_types(const LauncherModel *m, int player) {
    return m->settings.player_source[player] == 1 && !profile_has_pad_types(m);
}

// The tests run from general to specific: without a profile, or without its analog picture flag,
// the plain pad is used; a keyboard player without pad types gets the digital pad whatever type is
// stored; otherwise type 2 is digital and every other value analog.
const LauncherTexture &player_picture(const LauncherModel *m, int player) {
    if (!m->profile || !m->profile->pad_image_analog) return g_pad;
    if (keyboard_without_types(m, player)) return g_pad_digital;
    return m->settings.player_pad_type[player] == 2 ? g_pad_digital : g_pad_analog;
}

void player_title(const LauncherModel *m, int player) {
    char title[64];
    // The netplay seat is 0-based, so seat 1 reads "PLAYER 2 / NETPLAY"; without netplay screens
    // the title falls back to player 1.
    const LauncherNetplayScreens *np = launcher_netplay_screens();
    if (player == 0 && m->has_netplay)
        snprintf(title, sizeof title, "%s %d / %s", "PLAYER", (np ? np->guess_local_seat(m) : 0) + 1, "NETPLAY");
    else
        snprintf(title, sizeof title, "%s %d", "PLAYER", player + 1);
    eyebrow_tracked(title);
}

void pad_type_buttons(LauncherModel *m, const LauncherTheme &theme, int player, float w) {
    PadModeOpt options[9];
    const int count = pad_mode_options(m, options);
    if (count <= 0) return;
    // The gaps come off before the division, so the row fills w exactly: three buttons in 308 px
    // are (308 - 8) / 3 = 100 px each.
    const float bw = (w - (count - 1) * 4.0f) / count;
    for (int i = 0; i < count; ++i) {
        if (i) ImGui::SameLine(0.0f, 4.0f);
        const bool current = options[i].value == m->settings.player_pad_type[player];
        // Analog, value 1, is greyed out for a keyboard player whose profile lists no pad types;
        // it stays visible so the row keeps its shape.
        const bool off = options[i].value == 1 && keyboard_without_types(m, player);
        // Both branches push exactly four colours, which the single PopStyleColor(4) below relies
        // on.
        if (off) {
            ImGui::PushStyleColor(ImGuiCol_Button, lvk_vec4(theme.control));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, lvk_vec4(theme.control));
            ImGui::PushStyleColor(ImGuiCol_ButtonActive, lvk_vec4(theme.control));
            ImGui::PushStyleColor(ImGuiCol_Text, lvk_vec4(theme.text_muted));
        } else {
            ImGui::PushStyleColor(ImGuiCol_Button, lvk_vec4(current ? theme.accent : theme.control));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, lvk_vec4(current ? theme.accent : theme.control_hovered));
            ImGui::PushStyleColor(ImGuiCol_ButtonActive, lvk_vec4(theme.accent));
            ImGui::PushStyleColor(ImGuiCol_Text, lvk_vec4(current ? theme.accent_text : theme.text));
        }
        // The index keeps button ids apart even if two pad types in a profile share a name.
        ImGui::PushID(i);
        ImGui::BeginDisabled(off);
        if (tui::button(options[i].label, ImVec2(bw, 28)) && m->has_pad_modes && m->pad_mode_per_player)
            launcher_model_set_pad_mode(m, player, options[i].value);
        ImGui::EndDisabled();
        // The hover test refers to the last item, so it has to follow the button before anything
        // else is drawn.
        if (options[i].value == 3 && ImGui::IsItemHovered()) tui::tooltip(kNegconTip);
        ImGui::PopID();
        ImGui::PopStyleColor(4);
    }
    vgap(6.0f);
}

void source_combo(LauncherModel *m, int player, float width) {
    const char *preview = launcher_model_player_src_label(m, player);
    ImGui::SetNextItemWidth(width);
    const bool open = tui::begin_combo("##src", preview ? preview : "");
    // A closed combo must not reach EndCombo, so this branch reports the closed box and its
    // preview and returns.
    if (!open) {
        ui_probe_last("combo", "##src", ImGui::GetColorU32(ImGuiCol_Text));
        ui_probe_last("preview", preview ? preview : "", ImGui::GetColorU32(ImGuiCol_Text));
        return;
    }
    draw_source_selectables(m, player);
    ImGui::EndCombo();
}

// The single psx player whose mouse may sit in port 2.
void mouse_port_combo(LauncherModel *m) {
    const int32_t *src = m->settings.player_source;
    // Source 3 is the mouse here. The choice appears only when seat 0 or 1 holds it in a
    // one-player game, and seat 0 wins if both do.
    if (!(is_profile(m, "psx") && m->has_ps1_mouse && m->max_players == 1 && (src[0] == 3 || src[1] == 3))) return;
    const int port = src[0] == 3 ? 0 : 1;
    static const char *const kPorts[2] = {"Mouse in port 1", "Mouse in port 2"};
    ImGui::SetNextItemWidth(-1.0f);
    if (ImGui::BeginCombo("##mouse_port", kPorts[port])) {
        // Choosing the other port swaps seats 0 and 1 as a whole instead of editing one source;
        // choosing the current port does nothing.
        for (int i = 0; i < 2; ++i)
            if (tui::selectable(kPorts[i], i == port) && i != port) swap_seats_0_1(m);
        ImGui::EndCombo();
    }
}

void configure_button(LauncherModel *m, int player, ImVec2 size) {
    if (tui::button("Configure", size)) {
        m->page = kPageControllerConfig;
        // Clamped because the configuration page uses this value as an index into per-player
        // arrays.
        m->config_player = std::clamp(player, 0, 7);
    }
}

// The status dot and text; `offset` from the cursor, centred on a 32 px row.
void assignment_status(const LauncherModel *m, const LauncherTheme &theme, int player, float offset) {
    const bool assigned = m->settings.player_source[player] != 0;
    const char *text = assigned ? "connected" : "not assigned";
    const LvkColor &color = assigned ? theme.good : theme.text_muted;
    // Half of the leftover height goes above the text: a 16 px font starts 8 px down the row.
    const float y = ImGui::GetCursorPosY() + (32.0f - ImGui::GetFontSize()) * 0.5f;
    // A negative offset, from a text wider than its space, becomes 0, so the status never moves
    // left over the button.
    ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() + std::max(offset, 0.0f), y));
    // The dot and the text share this line's top, not the button's text baseline.
    ImGui::GetCurrentWindow()->DC.CurrLineTextBaseOffset = 0.0f;
    draw_dot(assigned, theme.good, theme.text_muted);
    tui::text_colored(color, text);
}

void status_in_right_half(const LauncherModel *m, const LauncherTheme &theme, int player, float w) {
    const bool assigned = m->settings.player_source[player] != 0;
    const float half = (w - th_spacing(theme)) * 0.5f;
    const float text = std::ceil(text_w(assigned ? "connected" : "not assigned"));
    ImGui::SameLine(0.0f, th_spacing(theme));
    // Centres the text plus 18 px in the right half: with w 308 and spacing 8 the half is 150, and
    // a 72 px text gives (150 - 90) / 2 = 30. It expects the Configure button to be the last item,
    // with the same half width.
    assignment_status(m, theme, player, (half - (text + 18.0f)) * 0.5f);
}

// The bordered "player%d" child that grows with its content, with the
// player's id scope pushed while it is open.
bool begin_player_child(int player, float width) {
    char id[16];
    snprintf(id, sizeof id, "player%d", player);
    const bool open = begin_child(id, ImVec2(width, 0), kChildBorder | kChildAutoResizeY, 0);
    // The caller pops this id inside its open branch, and calls end_child whether or not the child
    // opened.
    if (open) ImGui::PushID(player);
    return open;
}

}  // namespace

// Writes the choices in display order and returns how many there are, with n bounded at 8 when the
// profile lists types. The labels are borrowed pointers to the profile's names or to literals, so
// out must not outlive the profile.
int pad_mode_options(const LauncherModel *m, PadModeOpt *out) {
    const bool negcon = m->has_negcon && is_profile(m, "psx");
    int n = 0;
    if (profile_has_pad_types(m)) {
        for (int i = 0; i < m->profile->pad_type_count && n < 8; ++i)
            out[n++] = PadModeOpt{m->profile->pad_types[i].value, m->profile->pad_types[i].name};
        // NeGcon is added only if there is room left: a profile with eight types of its own does
        // not get it.
        if (negcon && n < 8) out[n++] = PadModeOpt{3, "NeGcon"};
        return n;
    }
    out[n++] = PadModeOpt{1, "Analog"};
    out[n++] = PadModeOpt{2, "D-Pad"};
    if (m->profile && negcon) out[n++] = PadModeOpt{3, "NeGcon"};
    return n;
}

int draw_player_strip(LauncherModel *m, const LauncherTheme &theme) {
    const uint32_t mask = m->port_mask & 0xFFu;
    // The port to use when no strip is drawn: the lowest set bit, so 0x0C gives 2, or without a
    // mask port 0, or -1 when no player is visible.
    auto lowest = [&]() -> int {
        if (mask) {
            for (int i = 0; i < 8; ++i)
                if ((mask >> i) & 1u) return i;
        }
        return launcher_model_visible_player_count(m) <= 0 ? -1 : 0;
    };
    // With a single port in the mask there is nothing to choose, so its port is returned without
    // drawing tabs.
    if (m->players_hidden || popcount8(mask) == 1) return lowest();
    // Capped at the size of the three local arrays below.
    const int count = std::min(tab_count(m), 8);
    if (count < 2) return count <= 0 ? -1 : 0;

    char label_text[8][48];
    const char *labels[8];
    bool assigned[8];
    for (int i = 0; i < count; ++i) {
        // The tab index and the port can differ. Labels, assigned marks and the return value use
        // the port, while player_tab stores the tab index.
        const int port = launcher_model_controller_port(m, i);
        snprintf(label_text[i], sizeof label_text[i], "%s %d", "Player", port + 1);
        labels[i] = label_text[i];
        // A fixed controller's seat counts as assigned even when its source setting is 0.
        assigned[i] = m->settings.player_source[std::clamp(port, 0, 7)] != 0 || (fixed_named(m) && port == fixed_seat(m));
    }
    const int selected = std::clamp(m->player_tab, 0, count - 1);
    int step = 0;
    const ImGuiIO &io = ImGui::GetIO();
    // The shoulder buttons change tabs only when nobody is typing, no item is active and no popup
    // is open. Menu must be released too, since Dear ImGui uses it with the shoulders to switch
    // windows. Pressing both in one frame cancels out.
    if (!io.WantTextInput && !ImGui::IsAnyItemActive() &&
        !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel) &&
        io.NavInputs[ImGuiNavInput_Menu] <= 0.0f)
        step = (lvk::pad_r1_pressed() ? 1 : 0) - (lvk::pad_l1_pressed() ? 1 : 0);
    const int chosen = tui_tab_rows("player_tabs", count, selected, labels, assigned, ImGui::GetContentRegionAvail().x,
                                    dash_tabs_look(theme), 4, step);
    // The second test also repairs a stale index: player_tab 5 with two tabs is selected as 1, and
    // that 1 is written back although the user chose nothing.
    if (chosen != selected || chosen != m->player_tab) m->player_tab = std::clamp(chosen, 0, 7);
    return launcher_model_controller_port(m, chosen);
}

void draw_player_panel(LauncherModel *m, const LauncherTheme &theme, int player, float width) {
    // Clamped first, because the player number indexes the settings arrays throughout the panel.
    player = std::clamp(player, 0, 7);
    if (begin_player_child(player, width)) {
        const float w = ImGui::GetContentRegionAvail().x;
        player_title(m, player);
        // Without a picture (none ships with the program) its block takes no room.
        if (const LauncherTexture &picture = player_picture(m, player); picture.id) {
            image_fit_centered(picture, 120, 78, w);
            vgap(6.0f);
        }
        const int src = m->settings.player_source[player];
        // Sources 3 and 4 get no type buttons. The source is read before its combo is drawn, so a
        // new choice shows or hides the buttons on the next frame.
        if (m->has_pad_modes && m->pad_mode_per_player && src != 3 && src != 4) pad_type_buttons(m, theme, player, w);
        source_combo(m, player, w);
        if (player == 0) mouse_port_combo(m);
        vgap(4.0f);
        // Half the width less the spacing, leaving the other half of the same row for the status.
        configure_button(m, player, ImVec2((w - th_spacing(theme)) * 0.5f, 32));
        status_in_right_half(m, theme, player, w);
        const LauncherSaveDataScreens *sd = launcher_save_data_screens();
        // The picker needs both the save data screens and a pak port: with two ports, players 0
        // and 1 have one.
        if (sd && player < launcher_model_pak_ports(m)) {
            vgap(6.0f);
            sd->pak_kind_picker(m, player, w);
        }
        ImGui::PopID();
    }
    end_child();
}

void draw_player_card(LauncherModel *m, const LauncherTheme &theme, int player, float width) {
    player = std::clamp(player, 0, 7);
    if (begin_player_child(player, width)) {
        const float w = ImGui::GetContentRegionAvail().x;
        const float spacing = th_spacing(theme);
        player_title(m, player);
        const bool wide = w >= 480.0f;
        // The 150 px are the picture's 132 plus the 18 px gap beside it.
        const float right = wide ? w - 150.0f : w;
        float type_w, src_w;
        const ImVec2 top = ImGui::GetCursorPos();
        if (wide) {
            image_fit(player_picture(m, player), 132, 86);
            ImGui::SetCursorPos(ImVec2(top.x + 132 + 18, top.y));
            // The group keeps every following row aligned to the right of the picture instead of
            // returning to the card's left edge. It is closed in the second wide branch below.
            ImGui::BeginGroup();
            type_w = 150.0f;
            // The source combo takes what the type combo leaves, up to 300 px: w 600 with spacing
            // 8 gives 450 - 8 - 150 = 292.
            src_w = m->has_pad_modes ? std::min(right - spacing - 150.0f, 300.0f) : 300.0f;
        } else {
            image_fit_centered(player_picture(m, player), 120, 78, w);
            vgap(6.0f);
            // A narrow card splits the row 40 to 60: w 408 with spacing 8 gives 160 px for the
            // type and 240 for the source.
            type_w = 0.4f * (w - spacing);
            src_w = m->has_pad_modes ? (w - spacing) - type_w : w;
        }
        const float row_x = ImGui::GetCursorPosX();
        if (m->has_pad_modes) {
            tui::text_colored(theme.text_muted, "Type");
            ImGui::SameLine();
            // The same sum of type width and spacing places the source combo below, so "Input"
            // stands exactly over it.
            ImGui::SetCursorPosX(row_x + type_w + spacing);
            tui::text_colored(theme.text_muted, "Input");
            PadModeOpt options[9];
            const int count = pad_mode_options(m, options);
            const bool kb = keyboard_without_types(m, player);
            int current = m->settings.player_pad_type[player];
            // Changes only what is displayed: a keyboard player stored as Analog is shown as
            // D-Pad, and the setting keeps its value.
            if (kb && current == 1) current = 2;
            // The dash stays when the stored type matches none of the options.
            const char *preview = "\u2014";
            for (int i = 0; i < count; ++i)
                if (options[i].value == current) preview = options[i].label;
            // When the pad mode is not set per player, the combo still shows the type but cannot
            // be opened.
            ImGui::BeginDisabled(!m->pad_mode_per_player);
            ImGui::SetNextItemWidth(type_w);
            const bool open = tui::begin_combo("##padtype", preview);
            if (!open) ui_probe_last("combo", "##padtype", ImGui::GetColorU32(ImGuiCol_Text));
            if (open) {
                for (int i = 0; i < count; ++i) {
                    ImGui::BeginDisabled(kb && options[i].value == 1);
                    if (tui::selectable(options[i].label, options[i].value == current) && m->has_pad_modes &&
                        m->pad_mode_per_player)
                        launcher_model_set_pad_mode(m, player, options[i].value);
                    ImGui::EndDisabled();
                }
                ImGui::EndCombo();
            }
            ImGui::EndDisabled();
            ImGui::SameLine(0.0f, spacing);
        } else {
            tui::text_colored(theme.text_muted, "Input");
        }
        source_combo(m, player, src_w);
        vgap(6.0f);
        if (wide) {
            configure_button(m, player, ImVec2(150, 32));
            ImGui::SameLine(0.0f, 16.0f);
            assignment_status(m, theme, player, 0.0f);
        } else {
            configure_button(m, player, ImVec2((w - spacing) * 0.5f, 32));
            status_in_right_half(m, theme, player, w);
        }
        const LauncherSaveDataScreens *sd = launcher_save_data_screens();
        if (sd && player < launcher_model_pak_ports(m)) {
            vgap(6.0f);
            sd->pak_kind_picker(m, player, right);
        }
        if (wide) {
            ImGui::EndGroup();
            // A column shorter than the 86 px picture would let the card end too early, so the
            // cursor is moved down to at least the picture's bottom edge.
            const float bottom = top.y + 86.0f;
            if (ImGui::GetCursorPosY() < bottom) ImGui::SetCursorPosY(bottom);
        }
        ImGui::PopID();
    }
    end_child();
}

namespace {

void fixed_device_choice(const TarvexLauncherCFixedController &fixed, const LauncherTheme &theme) {
    // Without a list, a positive count and a place to store the choice there is nothing to draw.
    if (!fixed.devices || fixed.device_count <= 0 || !fixed.device_index) return;
    if (fixed.device_label && *fixed.device_label) tui::text_colored(theme.text_muted, fixed.device_label);
    int32_t &index = *fixed.device_index;
    // Clamped in place through the description's pointer on each frame, before name() uses it:
    // index 7 of three devices becomes 2.
    index = std::clamp(index, 0, fixed.device_count - 1);
    auto name = [&](int i) { return fixed.devices[i] ? fixed.devices[i] : ""; };
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (settings_rows::combo("##fixed_device_choice", name(index))) {
        for (int i = 0; i < fixed.device_count; ++i) {
            // Device names can repeat or be empty, so the index supplies a distinct id.
            ImGui::PushID(i);
            if (tui::selectable(name(i), i == index)) index = i;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
}

void fixed_input_gain(const TarvexLauncherCFixedController &fixed, const LauncherTheme &theme) {
    ImGui::Spacing();
    tui::text_colored(theme.text_muted, "Microphone boost");
    ImGui::SetNextItemWidth(-FLT_MIN);
    // The slider edits a copy, and the clamped result is written back every frame, so a stored 45
    // becomes 30 even if nobody touches the slider. The caller checks the pointer first.
    int gain = *fixed.input_gain_db;
    tui::slider_int("##fixed_input_gain", &gain, 0, 30, "+%d dB");
    *fixed.input_gain_db = std::clamp(gain, 0, 30);
}

// The game's device test is asked every frame; the button starts or stops it.
void fixed_device_test(const TarvexLauncherCFixedController &fixed, const LauncherTheme &theme) {
    // Without a device list the test is asked about device 0.
    const int device = fixed.device_index ? *fixed.device_index : 0;
    TarvexFixedTestState state{};
    // The second argument is the action: 0 asks for the state, 1 starts the test and 2 stops it.
    fixed.test_device(fixed.user_data, 0, device, &state);
    // The callback fills both fixed-size buffers, so the last byte is forced to zero before either
    // is read as text.
    state.message[sizeof state.message - 1] = '\0';
    state.note[sizeof state.note - 1] = '\0';
    ImGui::Spacing();
    if (tui::button(state.active ? "Stop microphone test" : "Test microphone")) {
        // The reply to a click goes into a separate state that is not drawn; the rest of this
        // frame shows the earlier answer, and the next frame's query picks up the change.
        TarvexFixedTestState after{};
        fixed.test_device(fixed.user_data, state.active ? 2 : 1, device, &after);
    }
    if (state.active) ImGui::ProgressBar(std::clamp(state.level, 0.0f, 1.0f), ImVec2(-FLT_MIN, 10), "");
    if (state.note[0]) tui::text_colored(theme.text_muted, state.note);
    if (state.message[0]) tui::text_wrapped(state.message);
}

}  // namespace

void draw_fixed_controller(const TarvexLauncherCFixedController &fixed, const LauncherTheme &theme, float width) {
    if (begin_child("fixed_controller", ImVec2(width, 0), kChildBorder | kChildAutoResizeY, 0)) {
        eyebrow_tracked(fixed.name ? fixed.name : "");
        if (g_fixed_controller.id) {
            image_fit_centered(g_fixed_controller, 120, 78, ImGui::GetContentRegionAvail().x);
            vgap(6.0f);
        }
        // Drawn before the test, so the test below already uses the clamped index and any choice
        // made this frame.
        fixed_device_choice(fixed, theme);
        if (fixed.subtitle && *fixed.subtitle) tui::text_colored(theme.text_muted, fixed.subtitle);
        if (fixed.description && *fixed.description) tui::text_wrapped(fixed.description);
        // The gain slider and the device test are optional, and each appears only if the
        // description supplies its pointer.
        if (fixed.input_gain_db) fixed_input_gain(fixed, theme);
        if (fixed.test_device) fixed_device_test(fixed, theme);
    }
    end_child();
}

void panel_controller_draw(LauncherModel *m, const LauncherTheme *theme_ptr) {
    if (m->players_hidden) return;
    const LauncherTheme &theme = *theme_ptr;
    const int sel = draw_player_strip(m, theme);
    if (sel < 0) return;
    const float avail = ImGui::GetContentRegionAvail().x;
    const float gap = th_column_gap(theme);
    // Wide means that two columns of at least 300 px fit: with a gap of 20, from 620 px on.
    const bool wide = avail >= 600.0f + gap;
    const int pak_ports = launcher_model_pak_ports(m);
    const bool cards = m->profile && m->profile->player_cards;
    // Checked before the card layout, so the fixed controller's seat never gets the ordinary card
    // or panel.
    if (fixed_named(m) && sel == fixed_seat(m)) {
        vgap(th_spacing(theme));
        // Half width only where an ordinary panel would have it too, so the layout does not jump
        // when switching tabs; card profiles and seats without a pak port use the full width.
        const float w = !cards && sel < pak_ports && wide ? (avail - gap) * 0.5f : avail;
        draw_fixed_controller(*m->fixed_controller, theme, w);
        return;
    }
    if (cards) {
        if (begin_container("pc_tab", ImVec2(avail, 0), kChildAutoResizeY, 0)) draw_player_card(m, theme, sel, avail);
        end_container();
        return;
    }
    // Space is added only when the strip really drew tabs, which it does not do for a single port.
    if (tab_count(m) > 1 && popcount8(m->port_mask & 0xFFu) != 1) vgap(th_spacing(theme));
    // A seat without a pak port has no pak card to place beside it, so its panel takes the full
    // width.
    if (sel >= pak_ports) {
        if (begin_container("pc", ImVec2(avail, 0), kChildAutoResizeY, 0)) draw_player_panel(m, theme, sel, avail);
        end_container();
        return;
    }
    const float w = wide ? (avail - gap) * 0.5f : avail;
    if (begin_container("pc", ImVec2(w, 0), kChildAutoResizeY, 0)) draw_player_panel(m, theme, sel, w);
    end_container();
    const LauncherSaveDataScreens *sd = launcher_save_data_screens();
    // Only pak kind 1 has a card here; it goes beside the panel when wide and below it otherwise,
    // at the same width.
    if (sd && launcher_model_n64_pak_kind(m, sel) == 1) {
        if (wide)
            ImGui::SameLine(0.0f, th_hgap(gap));
        else
            vgap(gap);
        sd->draw_pak_card(m, theme, sel, w);
    }
}
