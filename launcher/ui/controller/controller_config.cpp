// The controller configuration page: one player's cards in a fixed order,
// each shown when it applies, starting with the source card (input source,
// the console's gamepad profile row and the stick dead zone).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "controller_screens.h"
#include "imgui_compat.h"
#include "launcher_families.h"
#include "launcher_widgets.h"
#include "psx_pad_sources.h"

namespace {

// Each frame the page picks a player from config_player and draws that player's cards straight
// from the model, so there is no state of its own to keep in step. The profile id, the player's
// input source and the model's flags decide which cards appear. Every card goes through one helper
// that pairs the child's begin and end, and the source card writes the dead zone directly into the
// settings.
bool is_profile(const LauncherModel *m, const char *id) {
    return m->profile && m->profile->id && strcmp(m->profile->id, id) == 0;
}

void source_card(LauncherModel *m, const LauncherTheme &theme, int p) {
    char heading[48];
    snprintf(heading, sizeof heading, "%s %d", "CONTROLLER - PLAYER", p + 1);
    tui::text_colored(theme.accent2, heading);
    ImGui::Spacing();
    row_label("Input source", theme);
    ImGui::SetNextItemWidth(200.0f);
    const char *preview = launcher_model_player_src_label(m, p);
    if (tui::begin_combo("##csrc", preview ? preview : "")) {
        draw_source_selectables(m, p);
        ImGui::EndCombo();
    } else {
        ui_probe_last("combo", "##csrc", ImGui::GetColorU32(ImGuiCol_Text));
        ui_probe_last("preview", preview ? preview : "", ImGui::GetColorU32(ImGuiCol_Text));
    }
    draw_gamepad_profile_row(m, theme, p);
    row_label("Deadzone", theme);
    // A reference into the settings, while the slider edits a copy, so an out-of-range stored
    // value stays as it is until the slider reports a move.
    int32_t &stored = m->settings.player_deadzone[std::clamp(p, 0, 7)];
    int value = stored;
    ImGui::SetNextItemWidth(240.0f);
    // The grab passes under the slider's centred value, so the value reads
    // beside it; the slider shows its own only while it is typed into.
    const bool typing = ImGui::TempInputIsActive(ImGui::GetID("##dz"));
    // The typing flag is taken once before the slider, so push and pop match even when this
    // frame's click starts or ends typing.
    if (!typing) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0, 0, 0, 0));
    // The range follows the stored value: 30 gives 0 to 50, 60 gives 0 to 100, and a move down to
    // 50 or less narrows it again on the next frame.
    const bool moved = ImGui::SliderInt("##dz", &value, 0, stored > 50 ? 100 : 50, "%d%%", ImGuiSliderFlags_AlwaysClamp);
    if (!typing) ImGui::PopStyleColor();
    ui_probe_last("slider", "##dz", ImGui::GetColorU32(ImGuiCol_Text));
    if (moved) stored = std::clamp(value, 0, 100);
    char shown[16];
    snprintf(shown, sizeof shown, "%d%%", std::clamp((int)stored, 0, 100));
    ImGui::SameLine();
    tui::text(shown);
}

// A bordered card that grows with its content.
template <typename Draw>
void card(const char *id, Draw draw) {
    // end_child runs even when begin_child returns false, as Dear ImGui requires for child
    // windows.
    if (begin_child(id, ImVec2(0, 0), kChildBorder | kChildAutoResizeY, 0)) draw();
    end_child();
}

}  // namespace

void draw_controller_config_view(LauncherModel *m, const LauncherTheme &theme) {
    // The clamp keeps p a valid index for the per-player arrays read below and in the cards.
    const int p = std::clamp(m->config_player, 0, 7);
    const int src = m->settings.player_source[p];
    // A stored GUID without a name asks for the names before the source card is drawn, and asks
    // again each frame while the name stays empty.
    if (is_profile(m, "psx") && src == 2 && m->settings.player_pad_guid[p][0] && !m->player_pad_name[p][0])
        launcher_binds_hydrate_psx_pad_names(m);
    card("cfg_src", [&] { source_card(m, theme, p); });
    if (p < launcher_model_pak_ports(m) && launcher_save_data_screens())
        card("cfg_pak", [&] { draw_pak_config_card(m, theme, p); });
    if (m->has_kb_mouse && src == 1) card("cfg_mouse", [&] { draw_mouse_card(m, theme); });
    if (m->has_motion && p == 0) card("cfg_motion", [&] { draw_motion_card(m, theme); });
    if (p == 0 && camera_card_applies(m)) card("cfg_camera", [&] { draw_camera_card(m, theme); });
    // Leaving here also drops the zapper and assist cards, not just the binding table.
    if (m->no_bindings || (is_profile(m, "ps2") && src == 2)) return;
    card("cfg_binds", [&] {
        if (is_profile(m, "psx")) {
            draw_psx_binding_tables(m, theme);
            // This leaves only the lambda, so the cards after the binding card are still drawn.
            return;
        }
        if (is_profile(m, "ps2"))
            tui::text_wrapped("Escape opens settings. While rebinding, Escape cancels and Backspace clears the binding.");
        draw_binding_table(m, theme);
    });
    if (m->has_zapper) card("cfg_zapper", [&] { draw_zapper_card(m, theme); });
    if (m->assist_key_count > 0 && m->assist_keys_table)
        card("cfg_assist_binds", [&] { draw_controller_assist_shortcuts(m, theme); });
}

void panel_controller_config_draw(LauncherModel *model, const LauncherTheme *theme) {
    draw_controller_config_view(model, *theme);
}
