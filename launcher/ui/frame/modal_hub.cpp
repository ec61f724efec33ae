// The launcher's modal hub: the setup, FMV, built-in browser, skip,
// netplay, lobby, moderation and restore-defaults modals in their fixed
// order, each open while its model flag is set, centred and auto-sized.
//  - Restore Defaults puts the game's own rewind values back as they are
//    (the rows show them as they stand).
//  - Nothing is drawn while a mod commit runs, so no modal can change
//    settings under the commit.
//  - Escape closes the topmost modal as its Cancel (or Close) does.
//  - The netplay and moderation modals come with the netplay screens'
//    table (launcher_families.h); without it they are not drawn.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "frame_parts.h"
#include "imgui_compat.h"
#include "keyboard_walk.h"
#include "launcher_families.h"
#include "launcher_frame.h"
#include "launcher_pickers.h"
#include "launcher_services.h"
#include "launcher_widgets.h"
#include "moderation.h"
#include "mods_setup.h"
#include "prep_jobs.h"

namespace {

// Default wrap width in pixels, counted from the cursor, for text whose caller passes no width of
// its own.
constexpr float kModalWrap = 420.0f;

// True for a non-null string of at least one character. The null test must come first, since the
// second half reads through the pointer.
bool has_text(const char *s) { return s && *s; }

// Turns a model flag into an ImGui modal, and the draw functions below rely on it. A false result
// means nothing was begun, so the caller must return without EndPopup; after true it must call
// EndPopup exactly once. A caller that closes its modal has to clear the flag as well as call
// CloseCurrentPopup: with the flag still set, the next frame would open the popup again.
bool begin_modal(const char *name, bool open, float appearing_width = 0.0f) {
    if (!open) return false;
    // Opens the popup once, on the frame where the flag is first seen set; later frames find it
    // open already.
    if (!ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    // The pivot of 0.5, 0.5 puts the window's own centre on the viewport's centre.
    // ImGuiCond_Appearing limits this to the frame where the modal appears, so it does not pull a
    // moved window back.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    if (appearing_width > 0) ImGui::SetNextWindowSize(ImVec2(appearing_width, 0), ImGuiCond_Appearing);
    return ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize);
}

// ImGui takes the wrap position as a window-local x, not as a width, so the cursor's x is added:
// with the cursor at 8 and the default width, lines break at 428.
void wrapped(const char *text, float width = kModalWrap) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    tui::text(text);
    ImGui::PopTextWrapPos();
}

void wrapped_colored(const LvkColor &c, const char *text, float width = kModalWrap) {
    ImGui::PushStyleColor(ImGuiCol_Text, lvk_vec4(c));
    wrapped(text, width);
    ImGui::PopStyleColor();
}

// Fills in the job, resets the status line and both progress values, and spawns the thread last,
// so that nothing left by an earlier job remains when the new one starts. The job's own status is
// used if it has text, otherwise the fallback.
void start_fmv_job(LauncherModel *m, int kind, const char *title, const char *status, const char *fallback) {
    prep_setup_job(m, kind, m->rom_path, title, has_text(status) ? status : fallback);
    m->status_text[0] = '\0';
    m->prep_progress[0] = 0.0f;
    m->prep_progress[1] = -1.0f;
    prep_spawn_thread(m);
}

// One row describes one FMV modal. The pointers to members name the model fields it works on,
// which lets draw_fmv_modal serve both rows without knowing which one it draws.
struct FmvModal {
    const char *name;
    bool LauncherModel::*flag;
    // Tested for null only: without a hook the start button does nothing.
    void *LauncherModel::*hook;
    const char *body, *warning, *note, *start, *no_disc, *title, *fallback_status;
    float start_w;
    int kind;
    const char *LauncherModel::*status;
};

// The initialisers are positional and seven of them in a row are plain strings, so two swapped
// texts would still compile; keep them in the order of the struct's fields. draw_modal_hub picks
// the rows by index.
const FmvModal kFmvModals[2] = {
    {"Optimize FMV Playback?", &LauncherModel::fmv_optimize_modal_open, &LauncherModel::fmv_optimize_hook,
     "This will rebuild an instrumented binary, run the intro FMV in PGO training mode (video window open \xE2\x80\x94 "
     "do not close or interact with it), then rebuild the game with those profiles. Existing generated C is reused; "
     "the setup wizard is not run.",
     "Expect several minutes. Keep this launcher open until training finishes, then the optimized binary relaunches.",
     "Each peer may run this independently for rollback netplay. Digests must still match.", "Start training",
     "Select a disc image before optimizing FMV.", "Optimize FMV Playback",
     "Optimizing FMV (instrument \xE2\x86\x92 train \xE2\x86\x92 rebuild)\xE2\x80\xA6", 160, kPrepFmvOptimize,
     &LauncherModel::fmv_optimize_status},
    {"Apply FMV Timing Opt?", &LauncherModel::fmv_timing_modal_open, &LauncherModel::fmv_timing_hook,
     "This regenerates game C from game.toml (including load_charge_batch for VLC leaves), then rebuilds. It does not "
     "disable load-delay and does not run PGO training.",
     "Expect a few minutes for generate + rebuild. The launcher will relaunch the new binary when done.",
     "Both peers need the same load_charge_batch setting for matching rollback digests.", "Generate & rebuild",
     "Select a disc image before applying FMV timing.", "Apply FMV Timing Opt",
     "Regenerating sources and rebuilding\xE2\x80\xA6", 180, kPrepFmvTiming, &LauncherModel::fmv_timing_status},
};

// A press on the start button counts only while no job is busy and the row's hook is set;
// otherwise the modal just stays open.
void draw_fmv_modal(LauncherModel *m, const LauncherTheme &t, const FmvModal &d) {
    if (!begin_modal(d.name, m->*d.flag)) return;
    wrapped(d.body, 460);
    vgap(8);
    wrapped_colored(t.warn, d.warning, 460);
    vgap(6);
    wrapped_colored(t.text_muted, d.note, 460);
    vgap(12);
    bool cancel = false;
    if (tui::button(d.start, ImVec2(d.start_w, 32)) && !m->prep_busy && m->*d.hook) {
        // Cleared before the disc check, so the modal closes in both cases: without a disc path
        // the reason goes to the status line, with one the job starts.
        m->*d.flag = false;
        if (!m->rom_path[0])
            copy_str(m->status_text, sizeof m->status_text, d.no_disc);
        else
            start_fmv_job(m, d.kind, d.title, m->*d.status, d.fallback_status);
    }
    ImGui::SameLine();
    if (tui::button("Cancel", ImVec2(100, 32)) || lvk::escape_closes_dialog()) {
        m->*d.flag = false;
        cancel = true;
    }
    // The start branch does not close the popup itself. The cleared flag is what brings it here,
    // on the same frame.
    if (cancel || !(m->*d.flag)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void draw_skip_modal(LauncherModel *m) {
    if (!begin_modal("Skip the launcher on boot?", m->skip_modal_open)) return;
    wrapped("The launcher will no longer appear - the game boots straight in. Run with \"--launcher\" to bring it "
            "back.");
    ImGui::Spacing();
    if (tui::button("Cancel", ImVec2(120, 0)) || lvk::escape_closes_dialog()) {
        m->skip_modal_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (tui::button("Skip on Boot", ImVec2(140, 0))) {
        // This sets the option in the model's settings block; nothing in this function writes it
        // to disk.
        m->settings.skip_launcher = 1;
        m->skip_modal_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// The text field edits the model's URL in place, so each keystroke changes the model before Save
// is pressed. Cancel therefore has to undo the edit, and not merely close.
void draw_network_settings_modal(const LauncherNetplayScreens &np, LauncherModel *m, const LauncherTheme &t) {
    if (!begin_modal("Network Settings", m->network_settings_open, 520)) return;
    tui::text_colored(t.text_muted, "Lobby server URL");
    ImGui::SetNextItemWidth(440);
    const bool enter = tui::input_text("##lobby_server_url", m->lobby_server_url, sizeof m->lobby_server_url,
                                       ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::Spacing();
    if (tui::button("Cancel", ImVec2(120, 0)) || lvk::escape_closes_dialog()) {
        // Brings back the URL the netplay side holds. Without netplay, or if it returns null, the
        // field becomes empty.
        const char *url = m->has_netplay ? np.server_url(m) : nullptr;
        copy_str(m->lobby_server_url, sizeof m->lobby_server_url, url ? url : "");
        m->network_settings_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    // Taken once, after Cancel may have replaced the text, and kept const so that BeginDisabled
    // and EndDisabled stay paired.
    const bool empty = m->lobby_server_url[0] == '\0';
    if (empty) ImGui::BeginDisabled();
    const bool save = tui::button("Save", ImVec2(120, 0));
    if (empty) ImGui::EndDisabled();
    // Enter in the text field does not pass through the disabled button, so emptiness is tested
    // again here.
    if ((save || enter) && !empty) {
        // The new URL is set before the save and the connect, as neither call is given the URL
        // itself.
        np.set_server_url(m, m->lobby_server_url);
        np.save_network_settings(m);
        np.connect_and_list(m);
        m->network_settings_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Runs inside draw_join_modal's popup, which is what lets CloseCurrentPopup at the end act on the
// join modal. Each early return leaves the modal open for another try.
void join_selected_lobby(const LauncherNetplayScreens &np, LauncherModel *m) {
    if (!m->has_netplay) return;
    NetplayLobbyInfo lobby{};
    // The lobby is copied into a local first; if the selected index yields none, the press has no
    // effect.
    if (!np.lobby_at(m, m->selected_lobby, &lobby)) return;
    char bind[64];
    if (launcher_udp_prepare_guest_bind(bind) != 0) {
        copy_str(m->join_error, sizeof m->join_error, "No free UDP port near 7778. Try again.");
        return;
    }
    const int r = np.join(m, &lobby, m->join_password, bind, m->join_error);
    // For this result join_error stays as np.join left it. Other non-zero results have their text
    // replaced below.
    if (r == -100) return;
    if (r != 0) {
        copy_str(m->join_error, sizeof m->join_error,
                 r == -2 ? "Incorrect password." : r == -3 ? "No LAN/Direct IP lobby at that address." : "Could not join lobby.");
        return;
    }
    // The prefix marks a LAN lobby and the address is what follows its 4 characters: "lan:host"
    // gives "host". Other lobbies clear the stored address.
    m->lobby_is_lan = strncmp(lobby.lobby_id, "lan:", 4) == 0;
    copy_str(m->lan_lobby_address, sizeof m->lan_lobby_address, m->lobby_is_lan ? lobby.lobby_id + 4 : "");
    // A lobby limit of 4 is taken as it is; 1, 0 or less falls back to the model's own figure,
    // which depends on lobby_is_lan and so needs it set beforehand.
    m->room_max_players = lobby.max_players > 1 ? lobby.max_players
                                                : launcher_model_netplay_room_max_players(m, m->lobby_is_lan);
    m->join_lobby_open = false;
    m->join_error[0] = '\0';
    ImGui::CloseCurrentPopup();
}

void draw_join_modal(const LauncherNetplayScreens &np, LauncherModel *m, const LauncherTheme &t) {
    if (!begin_modal("Join Lobby", m->join_lobby_open)) return;
    ImGui::SetNextItemWidth(320);
    tui::input_text("Password", m->join_password, sizeof m->join_password, ImGuiInputTextFlags_Password);
    // Drawn above the Join button, so an error from a press shows on the next frame.
    if (m->join_error[0]) tui::text_colored(t.warn, m->join_error);
    ImGui::Spacing();
    if (tui::button("Cancel", ImVec2(120, 0)) || lvk::escape_closes_dialog()) {
        m->join_lobby_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (tui::button("Join", ImVec2(120, 0))) join_selected_lobby(np, m);
    ImGui::EndPopup();
}

// Opened from the chat's menu only, so drawn with the netplay screens.
void draw_blocklist_modal(const LauncherNetplayScreens &np, LauncherModel *m, const LauncherTheme &t) {
    if (!begin_modal("Ignored & Blocked", m->blocklist_open, 520)) return;
    using namespace tarvex_moderation;
    if (g_count == 0) {
        tui::text_colored(t.text_muted, "Nobody is ignored or blocked.");
        tui::text_colored(t.text_muted, "Right-click a player's name to add one.");
    } else {
        wrapped_colored(t.text_muted,
                        "Names are only labels -- the list follows the account, so renaming does not escape it.", 480);
        ImGui::Spacing();
        if (ImGui::BeginTable("##mod_list", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
            ImGui::TableSetupColumn("Player", ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableSetupColumn("State", ImGuiTableColumnFlags_WidthFixed, 90.0f);
            ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 90.0f);
            ImGui::TableHeadersRow();
            for (int i = 0; i < g_count; ++i) {
                // Each row has a button with the same label; the row index on the ID stack keeps
                // them apart.
                ImGui::PushID(i);
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
                char name[96];
                np.emoji_display(g_entries[i].name[0] ? g_entries[i].name : "(unknown)", name, sizeof name);
                tui::text(name);
                ImGui::TableSetColumnIndex(1);
                if (g_entries[i].kind == kBlocked)
                    tui::text_colored(t.warn, "Blocked");
                else
                    tui::text_colored(t.text_muted, "Ignored");
                ImGui::TableSetColumnIndex(2);
                const bool remove = tui::button("Remove", ImVec2(84, 0));
                // Popped before the removal, because the break below would otherwise leave the ID
                // stack unbalanced.
                ImGui::PopID();
                if (remove) {
                    char key[kIdSize];
                    // The id is copied out because the removal overwrites entries in the very
                    // array it comes from.
                    copy_str(key, sizeof key, g_entries[i].id);
                    for (int j = 0; j < g_count; ++j)
                        if (strcmp(g_entries[j].id, key) == 0) {
                            // The last entry fills the hole, so order is not kept: removing B from
                            // A, B, C, D leaves A, D, C.
                            g_entries[j] = g_entries[g_count - 1];
                            --g_count;
                            break;
                        }
                    tarvex_moderation_save();
                    // The array has just changed under the outer loop, so the remaining rows wait
                    // for the next frame. EndTable still runs.
                    break;
                }
            }
            ImGui::EndTable();
        }
    }
    ImGui::Spacing();
    if (tui::button("Close", ImVec2(120, 0)) || lvk::escape_closes_dialog()) {
        m->blocklist_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void draw_restore_modal(LauncherModel *m) {
    if (!begin_modal("Restore default settings?", m->restore_defaults_open)) return;
    wrapped("This resets display, audio, controller, and launcher choices. Your selected ROM, SRAM, and save states "
            "are not changed.");
    ImGui::Spacing();
    if (tui::button("Cancel", ImVec2(120, 0)) || lvk::escape_closes_dialog()) {
        m->restore_defaults_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (tui::button("Restore Defaults", ImVec2(150, 0))) {
        ImGui::CloseCurrentPopup();
        // If the model holds no default settings this changes nothing, yet the modal closes all
        // the same.
        restore_default_settings(m);
        m->restore_defaults_open = false;
    }
    ImGui::EndPopup();
}

}  // namespace

// The first fill's rules for a restored settings block: run-ahead within
// 0..4; rewind depth and interval as the game gives them.
void restore_default_settings(LauncherModel *m) {
    if (!m->has_default_settings) return;
    // The assignment below replaces the whole block, so the replay recording choice is saved
    // across it and survives the restore.
    const int32_t record = m->settings.record_replay;
    m->settings = m->default_settings;
    m->settings.record_replay = record;
    TarvexLauncherCSettings &s = m->settings;
    // A default of 7 becomes 4 and one of -1 becomes 0.
    s.run_ahead = std::clamp(s.run_ahead, 0, 4);
}

// Called once per frame, it offers every modal its turn, and each returns at once while its flag
// is clear. A commit that is running skips them all but leaves the flags alone, so an open modal
// comes back afterwards.
void draw_modal_hub(LauncherModel *m, const LauncherTheme &t) {
    if (g_launch_commit && g_launch_commit->running) return;
    draw_setup_wizard_modal(m, &t);
    draw_bios_confirm_modal(m, t);
    draw_bios_play_modal(m, t);
    draw_fmv_modal(m, t, kFmvModals[0]);
    draw_fmv_modal(m, t, kFmvModals[1]);
    draw_builtin_picker_modal(m, t);
    draw_skip_modal(m);
    const LauncherNetplayScreens *np = launcher_netplay_screens();
    // The table is tested once here, and the netplay modals defined above then take it by
    // reference.
    if (np) {
        np->draw_player_modal(m, t);
        draw_network_settings_modal(*np, m, t);
        np->draw_host_modal(m, t);
        draw_join_modal(*np, m, t);
        np->draw_direct_modal(m, t);
        np->draw_automatch_modal(m, t);
        draw_blocklist_modal(*np, m, t);
        np->draw_report_modal(m, t);
    }
    draw_restore_modal(m);
}
