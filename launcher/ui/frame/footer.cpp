// The footer under the page body: page options, the call to action, the
// lobby and lobby-list actions. The call to action is decided by one plain
// function (label, state, tooltip) and drawn by neon_cta; a press only sets
// launch_pending, and the frame loop runs launch_play_now after one
// "Launching..." frame.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "frame_parts.h"
#include "imgui_compat.h"
#include "keyboard_walk.h"
#include "launcher_frame.h"
#include "launcher_families.h"
#include "launcher_widgets.h"

namespace {

// Draws the row under the page body and turns its presses into changes on the launcher model.
// draw_footer picks the content by page: the lobby room, the lobby list, or a left group of
// options with the call to action on the right. Buttons mostly set flags such as launch_pending or
// host_modal_open for other code to act on, while lobby actions go through the
// LauncherNetplayScreens table. The call to action is worked out afresh from the model by
// cta_decide, drawn by neon_cta and carried out by cta_press.
constexpr float kRowH = 46.0f, kCtaW = 210.0f, kSideW = 170.0f, kWideFooter = 708.0f;

const char *noun_of(const LauncherModel *m) { return m->media_noun && *m->media_noun ? m->media_noun : "ROM"; }

bool has_text(const char *s) { return s && *s; }

// True for a disc-based profile whose verdict is 0 or 3. It is false without a profile, so
// cartridge games pass. cta_decide uses it both to hold back the setup route and to choose the
// tooltip.
bool disc_unverified(const LauncherModel *m) {
    return m->profile && m->profile->disc_based && (m->disc_verdict == 0 || m->disc_verdict == 3);
}

// The checkboxes work on local copies rebuilt from the settings on each draw. Ticking "Skip
// launcher on boot" just opens the confirmation, so the box shows unticked again until the setting
// itself is written; unticking takes effect at once.
void left_group(LauncherModel *m, float left, float y) {
    if (m->page == kPageDashboard && !is_ps2_host(m)) {
        ImGui::SetCursorScreenPos(ImVec2(left, y + (kRowH - ImGui::GetFrameHeight()) * 0.5f));
        bool skip = m->settings.skip_launcher != 0;
        if (tui::checkbox("Skip launcher on boot", &skip)) {
            if (skip)
                m->skip_modal_open = true;  // written by the confirmation
            else
                m->settings.skip_launcher = 0;
        }
        if (m->has_record_replay && !m->game_running) {
            ImGui::SameLine(0.0f, 18.0f);
            bool record = m->settings.record_replay != 0;
            if (tui::checkbox("Record replay", &record)) m->settings.record_replay = record ? 1 : 0;
            if (lvk::item_hovered_for(lvk::kHoverDelayNormal, false))
                tui::tooltip(has_text(m->record_replay_tooltip) ? m->record_replay_tooltip
                                                                : "Record this session's inputs to a replay file.");
        }
    } else if (m->page == kPageSettings && m->has_default_settings) {
        ImGui::SetCursorScreenPos(ImVec2(left, y + 6));
        if (tui::button("Restore Defaults", ImVec2(150, 34))) m->restore_defaults_open = true;
    }
}

void lobby_footer(const LauncherNetplayScreens &np, LauncherModel *m, const LauncherTheme &t, float left, float right,
                  float y) {
    if (!m->has_netplay || !m->netplay) return;
    LobbySnapshot snap{};
    np.lobby_snapshot(m, m->netplay, &snap);
    ImGui::SetCursorScreenPos(ImVec2(left, y));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.72f, 0.20f, 0.24f, 1));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.84f, 0.28f, 0.32f, 1));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.58f, 0.14f, 0.18f, 1));
    // The result is kept and acted on after PopStyleColor, so the four pushed colours are off the
    // stack before the page changes. The count passed to the pop must match the pushes above.
    const bool leave = tui::button("Leave Lobby", ImVec2(150, kRowH));
    ImGui::PopStyleColor(4);
    if (leave) {
        np.undismiss_lobby_rom();
        m->lobby_is_lan = false;
        m->room_info_open = false;
        m->room_max_players = 0;
        np.leave_room(m);
        launcher_set_netplay_mode(m, true);
        launcher_set_page(m, kPageLobbyList);
        m->lobby_list_active = false;
    }
    ImGui::SetCursorScreenPos(ImVec2(left + 160, y));
    if (tui::button(snap.local_is_host ? "Settings" : "Room Info", ImVec2(130, kRowH))) {
        np.unsync_lobby_settings();
        m->room_info_open = true;
    }
    if (lvk::item_hovered_for(lvk::kHoverDelayNormal, false))
        tui::tooltip(snap.local_is_host ? "Room address, match settings, and the mod plan"
                                        : "Room address and the settings the host chose");
    ImGui::SetCursorScreenPos(ImVec2(right - kCtaW, y));
    if (snap.local_is_host) {
        // The first matching reason wins, and a null reason is what enables PLAY. With one seated
        // player who is also not ready, the host reads "Waiting for another player to join". Keep
        // the wording and the enabled state tied to this one chain, so a disabled button has a
        // reason to show.
        const char *why = snap.seated_count < 2     ? "Waiting for another player to join"
                          : snap.cannot_launch      ? "Select your copy of the game first"
                          : snap.local_missing_count > 0 ? "Select the files this lobby's mods need first"
                          : snap.not_ready_count > 0
                              ? "Waiting for every player to be ready (their copy of the game, or this lobby's mods)"
                          : snap.needs_files_count > 0
                              ? "Waiting for every player to select the files this lobby's mods need"
                              : nullptr;
        if (neon_cta("##lobby_play", "PLAY", ImVec2(kCtaW, kRowH), why == nullptr, true)) np.lobby_start(m, m->netplay);
        // ImGui reports no hover for a disabled item unless AllowWhenDisabled is passed, and the
        // reason is needed exactly when the button is disabled.
        if (why && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) tui::tooltip(why);
    } else if (snap.cannot_launch) {
        char label[64];
        snprintf(label, sizeof label, "Select %s\xE2\x80\xA6", noun_of(m));
        if (neon_cta("##lobby_select_rom", label, ImVec2(kCtaW, kRowH), true, true)) np.pick_game_rom(m);
        if (ImGui::IsItemHovered()) tui::tooltip("The match cannot start until you select your copy of the game.");
    } else {
        ImGui::SetCursorScreenPos(ImVec2(right - kCtaW, y + (kRowH - ImGui::GetFontSize()) * 0.5f));
        tui::text_colored(t.text_muted, "Waiting for the host to start\xE2\x80\xA6");
    }
}

// The lobby-list footer's actions.
void press_host_lobby(const LauncherNetplayScreens &np, LauncherModel *m) {
    const bool disc_ready = !(m->profile && m->profile->disc_based) ||
                            (m->has_rom && m->disc_verdict == 1 && m->disc_mount_ok && m->disc_mount_path[0]);
    if (!m->has_netplay || !disc_ready) {
        copy_str(m->join_error, sizeof m->join_error,
                 m->disc_mount_note[0] ? m->disc_mount_note : "Mount the supported .cue dump before hosting.");
        return;
    }
    const char *name = np.effective_name(m);
    if (!has_text(name)) {
        m->name_edit[0] = '\0';
        m->name_modal_flag = false;
        m->name_modal_open = true;
        return;
    }
    m->host_lan = m->netplay_list_mode == 1;
    if (!m->host_lan) np.connect_and_list(m);
    np.refresh_host_ip(m);
    if (!m->host_lobby_name[0]) snprintf(m->host_lobby_name, sizeof m->host_lobby_name, "%s's Lobby", name);
    m->host_lobby_password[0] = '\0';
    m->host_modal_open = true;
}

// Copies the current server address into the edit buffer before the dialog opens, so the field
// starts from the address in use. A null address becomes an empty field.
void press_network_settings(const LauncherNetplayScreens &np, LauncherModel *m) {
    const char *url = np.server_url(m);
    copy_str(m->lobby_server_url, sizeof m->lobby_server_url, url ? url : "");
    m->network_settings_open = true;
}

void press_refresh(const LauncherNetplayScreens &np, LauncherModel *m) {
    if (m->netplay_list_mode == 1) {
        np.rescan_lan(m);
        np.pump(m);
        m->lobby_list_active = true;
        m->join_error[0] = '\0';
    } else {
        np.connect_and_list(m);
    }
    // The selection is an index into the list. After a refresh the same index could belong to
    // another lobby, so it is dropped in both modes.
    m->selected_lobby = -1;
}

// State 1 means already queued, so the same button leaves the queue. Otherwise the dialog opens
// when there is more than one queue to choose from, and with a single queue or none listed the
// request is sent straight away.
void press_automatch(const LauncherNetplayScreens &np, LauncherModel *m, const NpAutomatch &a) {
    if (a.state == 1)
        np.automatch_leave(m);
    else if (a.queue_count > 1)
        m->automatch_modal_open = true;
    else
        np.automatch_queue(m, "");
}

// The order matters: a missing netplay object or an unsupported server is reported before the
// state is looked at. States 2 and 3 are the pending offers during which netplay_list_footer also
// disables the button.
const char *automatch_tooltip(const LauncherModel *m, const NpAutomatch &a) {
    if (!m->netplay) return "This build has no automatch support yet";
    if (!a.offered) return "This lobby server does not offer automatch";
    if (a.state == 2 || a.state == 3) return "Answer the match offer to continue";
    if (a.state == 1)
        return a.waiting > 0 ? "Others are waiting in this queue - click to leave"
                             : "Nobody else is waiting yet - click to leave";
    return "Queue for a match against anyone else waiting";
}

void netplay_list_footer(const LauncherNetplayScreens &np, LauncherModel *m, const LauncherTheme &t, float left,
                         float right, float y, float w) {
    // One automatch snapshot serves the label, the enabled state, the press and the tooltip, so
    // they agree within a frame. While queued the label shows the time as minutes and padded
    // seconds: 125 seconds reads 2:05.
    const NpAutomatch a = np.automatch(m);
    char raw[80], automatch[80];
    if (a.state == 1)
        snprintf(raw, sizeof raw, "\xE2\x9A\xA1 %s %d:%02d", "Queued", a.seconds / 60, a.seconds % 60);
    else
        snprintf(raw, sizeof raw, "\xE2\x9A\xA1 %s", "Automatch");
    np.emoji_display(raw, automatch, sizeof automatch);
    const bool automatch_on = a.offered && a.state != 2 && a.state != 3;
    const char *refresh_tip = "Reload server lobbies and rescan LAN/Direct IP";
    // The wide layout's left buttons end at 380 + 120 = 500 and the right one is 190 wide, so at
    // the 708 limit a gap of 18 remains. A narrower footer moves the same actions into a popup
    // menu. An action added to one branch has to be added to the other as well.
    if (w >= kWideFooter) {
        ImGui::SetCursorScreenPos(ImVec2(left, y));
        if (neon_cta("##np_host", "Host Lobby", ImVec2(190, kRowH), true, false)) press_host_lobby(np, m);
        ImGui::SetCursorScreenPos(ImVec2(left + 200, y));
        if (tui::button("Network Settings", ImVec2(170, kRowH))) press_network_settings(np, m);
        ImGui::SetCursorScreenPos(ImVec2(left + 380, y));
        if (tui::button("Refresh", ImVec2(120, kRowH))) press_refresh(np, m);
        if (ImGui::IsItemHovered()) tui::tooltip(refresh_tip);
        ImGui::SetCursorScreenPos(ImVec2(right - 190, y));
        if (m->netplay_list_mode == 1) {
            if (tui::button("Join Direct", ImVec2(190, kRowH))) m->direct_modal_open = true;
        } else {
            // The ID is fixed and separate from the label, so the item keeps its identity while
            // the queue time in the label changes.
            if (neon_cta("##np_automatch", automatch, ImVec2(190, kRowH), automatch_on, false))
                press_automatch(np, m, a);
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) tui::tooltip(automatch_tooltip(m, a));
        }
    } else {
        ImGui::SetCursorScreenPos(ImVec2(left, y));
        if (tui::button("Actions##np_footer", ImVec2(160, kRowH))) ImGui::OpenPopup("##netplay_footer_menu");
        if (ImGui::BeginPopup("##netplay_footer_menu")) {
            if (begin_child("##np_footer_scroll", ImVec2(220, 168), 0, 0)) {
                if (tui::selectable("Host Lobby", false)) press_host_lobby(np, m);
                if (tui::selectable("Network Settings", false)) press_network_settings(np, m);
                if (tui::selectable("Refresh", false)) press_refresh(np, m);
                if (ImGui::IsItemHovered()) tui::tooltip(refresh_tip);
                if (m->netplay_list_mode == 1) {
                    if (tui::selectable("Join Direct", false)) m->direct_modal_open = true;
                } else {
                    if (tui::selectable(automatch, false, automatch_on ? 0 : ImGuiSelectableFlags_Disabled))
                        press_automatch(np, m, a);
                    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
                        tui::tooltip(automatch_tooltip(m, a));
                }
            }
            // end_child stands outside the begin_child test, while EndPopup runs only when
            // BeginPopup returned true. This follows ImGui's pairing rules, under which a child
            // must be ended even when it is clipped.
            end_child();
            ImGui::EndPopup();
        }
    }
    if (a.state == 1 && m->netplay_list_mode != 1) {
        char waiting[32];
        snprintf(waiting, sizeof waiting, "%d waiting", a.waiting);
        // Centred under the 190 wide automatch button in the wide layout: a text 60 wide starts 65
        // into it. In the narrow layout there is no such button, so the text sits at the left
        // edge.
        const float x = w >= kWideFooter ? right - 190 + (190 - text_w(waiting)) * 0.5f : left;
        ImGui::SetCursorScreenPos(ImVec2(x, y + kRowH + 2));
        tui::text_colored(t.text_muted, waiting);
    }
}

// Draws an optional side button and then the call to action. When focus_first is set, take_focus
// gives focus to the first button drawn and then clears the request, so QUIT GAME or NETPLAY gets
// it when shown and the call to action otherwise.
void right_group(LauncherModel *m, float right, float y, bool focus_first) {
    bool focus_pending = focus_first;
    auto take_focus = [&focus_pending] {
        if (focus_pending) lvk::focus_last_item();
        focus_pending = false;
    };
    const float side_x = right - kCtaW - kSideW - 12;
    if (m->game_running) {
        ImGui::SetCursorScreenPos(ImVec2(side_x, y));
        if (tui::button("QUIT GAME", ImVec2(kSideW, kRowH))) m->result_action = kActionQuit;
        take_focus();
    } else if (m->has_netplay && m->page >= kPageDashboard && m->page <= kPageControllerConfig) {
        ImGui::SetCursorScreenPos(ImVec2(side_x, y));
        if (tui::button("NETPLAY", ImVec2(kSideW, kRowH))) {
            launcher_set_netplay_mode(m, true);
            launcher_set_page(m, kPageNetplayMode);
        }
        take_focus();
    }
    if (m->page == kPageNetplayMode) return;
    const CallToAction cta = cta_decide(m);
    ImGui::SetCursorScreenPos(ImVec2(right - kCtaW, y));
    if (neon_cta("##play", cta.label, ImVec2(kCtaW, kRowH), cta.enabled, true)) cta_press(m, cta);
    take_focus();
    ImGui::SetItemDefaultFocus();
    // A disabled button reports no press, so hovering is tested with AllowWhenDisabled, and the
    // click that asks for the setup wizard is read from the mouse directly.
    if (!cta.enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        if (cta.rich_tooltip) {
            lvk::begin_tooltip();
            // Wrapped at 32 font sizes: a tooltip's own width is not known
            // yet while it grows, so wrapping at its edge would give a column.
            ImGui::PushTextWrapPos(ImGui::GetFontSize() * 32.0f);
            char headline[64];
            launcher_model_rom_headline(m, headline);
            tui::text(headline);
            tui::text(m->rom_note);
            ImGui::PopTextWrapPos();
            lvk::end_tooltip();
        } else if (cta.tooltip[0]) {
            tui::tooltip(cta.tooltip);
        }
        // The first-run setup wizard is the launch description's BIOS flow.
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && m->bios_flow_enabled) m->setup_wizard_requested = true;
    }
}

}  // namespace

// ---------------------------------------------------------------------------

CallToAction cta_decide(const LauncherModel *m) {
    CallToAction c{};
    const bool can = launcher_model_can_launch(m);
    const int tpak = launcher_model_tpak_blocking_port(m);
    const bool no_game = !m->has_rom || strcmp(m->rom_size_text, "--") == 0;
    const bool route_considered = m->has_system_file && !m->prep_busy && !no_game && !disc_unverified(m) &&
                                  m->settings.bios_path[0];
    c.setup_route = route_considered && (m->system_file_generated || (!m->system_file_name && !m->bios_ready));
    // A pending launch overrides everything worked out above. The button is disabled and the route
    // cleared, so a second press cannot start setup or another launch. The tooltip stays empty
    // because c starts zeroed.
    if (m->launch_pending != 0) {
        c.label = "Launching...";
        c.enabled = false;
        c.setup_route = false;
        return c;
    }
    c.label = m->game_running ? "RESUME" : "PLAY";
    c.enabled = can || c.setup_route;
    if (c.enabled) return c;
    const char *noun = noun_of(m);
    // The reasons run from the system file through the game and disc to the Transfer Pak and the
    // running job, and the first match is shown. The port is zero-based, so port 0 reads as Player
    // 1. The ROM note comes near the end and is drawn from the model itself, so its length is not
    // bound by the tooltip buffer.
    if (m->has_system_file && !m->bios_ready) {
        if (m->system_file_name && !m->bios_alt_ok)
            snprintf(c.tooltip, sizeof c.tooltip, "Select the %s first", m->system_file_name);
        else
            snprintf(c.tooltip, sizeof c.tooltip, "%s",
                     m->bios_fallback ? "Select a valid BIOS first (or Use OpenBIOS when this build allows it)."
                                      : "Select a valid BIOS first.");
    } else if (no_game) {
        snprintf(c.tooltip, sizeof c.tooltip, "Select a valid %s first", noun);
    } else if (disc_unverified(m)) {
        snprintf(c.tooltip, sizeof c.tooltip, "Select a verified %s first", noun);
    } else if (tpak >= 0) {
        snprintf(c.tooltip, sizeof c.tooltip, "Select a cartridge and battery save for Player %d's Transfer Pak",
                 tpak + 1);
    } else if (m->prep_busy) {
        snprintf(c.tooltip, sizeof c.tooltip, "Wait for the current setup job to finish");
    } else if (m->rom_note[0]) {
        c.rich_tooltip = true;
    } else {
        snprintf(c.tooltip, sizeof c.tooltip, "Select a valid %s first", noun);
    }
    return c;
}

// The setup route is tested first and so wins over resuming or launching. Resuming runs at once,
// while a fresh launch only raises launch_pending. The test for 0 keeps a launch already under way
// from being set back to 1.
void cta_press(LauncherModel *m, const CallToAction &cta) {
    if (!cta.enabled) return;
    if (cta.setup_route)
        m->setup_generate_requested = true;
    else if (m->game_running)
        launch_play_now(m);
    else if (m->launch_pending == 0)
        m->launch_pending = 1;
}

void draw_footer(LauncherModel *m, const LauncherTheme &t) {
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x - p0.x;
    ImDrawList *dl = ImGui::GetWindowDrawList();
    const ImU32 from = lvk_u32(t.border, 0.2f), to = lvk_u32(t.accent2, 0.7f);
    // The colours go clockwise from the top left, so the left end gets the faint border colour and
    // the right end the accent.
    dl->AddRectFilledMultiColor(p0, ImVec2(p0.x + w, p0.y + 1.5f), from, to, to, from);
    const float y = p0.y + 1.5f + 22.25f, left = p0.x, right = p0.x + w;

    const LauncherNetplayScreens *np = launcher_netplay_screens();
    if (m->page == kPageLobbyRoom) {
        if (np) lobby_footer(*np, m, t, left, right, y);
    } else if (m->page == kPageLobbyList) {
        if (np) netplay_list_footer(*np, m, t, left, right, y, w);
    } else {
        left_group(m, left, y);
        const ImGuiIO &io = ImGui::GetIO();
        // Backspace and the pad buttons move focus to the footer only while no text is being
        // typed, no item is active and no popup is open. Without this, deleting a character in a
        // text field would pull the focus away.
        const bool quiet = !io.WantTextInput && !ImGui::IsAnyItemActive() &&
                           !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
        const bool focus = quiet && (lvk::pad_face_right_pressed() || lvk::pad_start_pressed() ||
                                     lvk::key_pressed(ImGuiKey_Backspace));
        right_group(m, right, y, focus);
    }
    // The footer's row is one item, so the window's content ends under it.
    ImGui::SetCursorScreenPos(ImVec2(left, y));
    // The groups above leave the cursor wherever their last button ended, so it is put back before
    // the full-width row is reserved. The row is reserved even on lobby pages where no netplay
    // table exists and nothing was drawn.
    ImGui::Dummy(ImVec2(w, kRowH));
}

// An invisible button handles input and the look is painted over it through the draw list.
// Painting adds no items, so callers can still ask IsItemHovered about this button afterwards. The
// position is read first because the button moves the cursor, and g_th must already be set.
bool neon_cta(const char *id, const char *label, ImVec2 size, bool enabled, bool arrow) {
    const LauncherTheme &t = *g_th;
    const ImVec2 a = ImGui::GetCursorScreenPos(), b(a.x + size.x, a.y + size.y);
    const float r = th_frame_rounding(t);
    if (!enabled) ImGui::BeginDisabled();
    const bool pressed = ImGui::InvisibleButton(id, size);
    lvk::nav_note_item();
    if (!enabled) ImGui::EndDisabled();
    const bool hovered = enabled && ImGui::IsItemHovered();
    const ImGuiID item = ImGui::GetItemID();
    ImDrawList *dl = ImGui::GetWindowDrawList();

    LvkColor top = t.panel_hovered, bottom = t.panel;
    if (enabled) {
        top = t.accent;
        bottom = t.accent_dim;
        // The glow is six stacked rectangles, drawn from the widest inwards. Without hover the
        // outermost reaches 12 px at alpha 0.10 / 6 and the innermost 2 px at 0.10, and their
        // overlap makes it brighter towards the edge.
        for (int n = 6; n >= 1; --n)
            dl->AddRectFilled(ImVec2(a.x - 2 * n, a.y - 2 * n), ImVec2(b.x + 2 * n, b.y + 2 * n),
                              lvk_u32(t.accent, (7 - n) * (hovered ? 0.16f : 0.10f) / 6.0f), r + 2 * n);
    }
    dl->AddRectFilled(a, b, lvk_u32(bottom), r);
    dl->PushClipRect(a, b, true);
    dl->AddRectFilledMultiColor(a, b, lvk_u32(top), lvk_u32(top), lvk_u32(bottom), lvk_u32(bottom));
    dl->PopClipRect();
    const LvkColor outline = enabled ? lvk_alpha(t.accent, hovered ? 0.9f : 0.5f) : t.border;
    if (outline.a > 0) dl->AddRect(a, b, lvk_u32(outline), r, 0, 1.0f);
    const ImGuiContext &g = *ImGui::GetCurrentContext();
    if (g.NavId == item && !g.NavDisableHighlight)
        dl->AddRect(ImVec2(a.x - 2, a.y - 2), ImVec2(b.x + 2, b.y + 2), lvk_u32(t.focus_ring), r + 2, 0,
                    t.focus_ring_width);

    const LvkColor &text = enabled ? t.accent_text : t.text_muted;
    const char *s = label ? label : "";
    if (text.a > 0 && *s) {
        const float lw = text_w(s), cy = a.y + size.y * 0.5f, top_y = cy - ImGui::GetFontSize() * 0.5f;
        if (arrow) {
            // The arrow is 11 wide with a gap of 10, hence 21, and arrow and text are centred as
            // one block. With size.x 210 and a label 49 wide, the arrow starts at 70, the text at
            // 91 and it ends at 140, leaving 70 on both sides.
            const float x0 = a.x + (size.x - (lw + 21)) * 0.5f;
            dl->AddTriangleFilled(ImVec2(x0, cy - 6.05f), ImVec2(x0, cy + 6.05f), ImVec2(x0 + 11, cy), lvk_u32(text));
            dl->AddText(ImVec2(x0 + 21, top_y), lvk_u32(text), s);
        } else {
            dl->AddText(ImVec2(a.x + (size.x - lw) * 0.5f, top_y), lvk_u32(text), s);
        }
    }
    // The optional probe receives the values actually drawn this frame, including the top fill
    // colour and whether the item holds navigation focus. A null hook skips it.
    if (g_ui_probe) g_ui_probe(UiProbeItem{"cta", s, a, b, enabled, lvk_u32(top), g.NavId == item});
    return pressed && enabled;
}
