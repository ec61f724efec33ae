// One whole launcher frame: background, lobby page sync, header with its
// navigation row, divider, the page body (the composed pages, the mods,
// assist-tools and credits pages), the footer and the modal hub.
//  - Restore Defaults normalises the restored rewind choices as the model's
//    first fill does: an interval of 30 (offered by the rewind row) stays.
//  - The modal hub draws nothing while a mod commit runs, so no modal can
//    change settings under the commit.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "imgui_compat.h"
#include "launcher_screens.h"
#include "launcher_services.h"
#include "launcher_widgets.h"
#include "moderation.h"
#include "prep_jobs.h"

// Empty by default, which leaves the version line out of the header.
const char *game_version = "";
// Set while the verdict block is drawn and cleared by reveal_disc_note after the page body, so a
// request is answered within the same frame.
bool g_disc_note_reveal;
// Screen coordinates, comparable with the body window's inner rectangle. They mean something only
// while the flag above is set.
float g_disc_note_top, g_disc_note_bottom;

namespace {

// kFooterRoom is the height kept free below the page body; kModalWrap is the default text width in
// the modals.
constexpr float kNavW = 110.0f, kNavH = 34.0f, kNavGap = 6.0f, kFooterRoom = 92.0f, kModalWrap = 420.0f;

bool has_text(const char *s) { return s && *s; }

// Page changes in this file go through here, so that leaving page 3 also marks the lobby list as
// inactive. The old page is tested before it is overwritten; setting page 3 again while on it
// keeps the list active.
void set_page(LauncherModel *m, int page) {
    if (m->page == 3 && page != 3) m->lobby_list_active = false;
    m->page = page;
}

void netplay_mode(LauncherModel *m, bool on) {
    // Callers may ask for the mode they already have; the hook then stays silent and hears real
    // changes only.
    if (m->netplay_mode == on) return;
    // Stored before the hook runs, so a hook that reads the model sees the new mode.
    m->netplay_mode = on;
    if (m->on_netplay_mode) m->on_netplay_mode(on ? 1 : 0);
}

// The width test matters as well as the id: draw_header divides by the brand image's width.
bool texture_present(const LauncherTexture &t) { return t.id != 0 && t.width >= 1; }

// ---------------------------------------------------------------------------
// Lobby sync, header, navigation, divider

void lobby_sync(LauncherModel *m) {
    if (!m->has_netplay) return;
    bool in_room = false;
    if (m->netplay) {
        const int answer = np_table_in_room(m);
        // A negative answer does not settle the question, so the model's own LAN flag decides; 0
        // means no room and a positive value means in a room.
        in_room = answer < 0 ? m->lobby_is_lan : answer != 0;
    }
    if (in_room && m->page != 7) {
        netplay_mode(m, true);
        set_page(m, 7);
        // Cleared on entering and on leaving, so a sync done for one room does not count for the
        // next.
        g_lobby_settings_synced = false;
    } else if (!in_room && m->page == 7) {
        g_lobby_settings_synced = false;
        // Must be cleared here: if it stayed set, the next negative answer would count as being in
        // a room and send the user straight back to page 7.
        m->lobby_is_lan = false;
        m->room_info_open = false;
        // Netplay mode stays on, because the user returns to the lobby list and not to the
        // dashboard.
        netplay_mode(m, true);
        set_page(m, 3);
    }
}

// Draws three bars with a lit top and a shaded side directly on the draw list, centred vertically
// within the height the header text will take.
void draw_ps2_logo(float y0, float block_h) {
    const ImVec2 c = ImGui::GetCursorScreenPos();
    // The draw list wants screen coordinates while y0 is local to the window, so the window
    // position is added and the scroll taken off. For a block of 54 the 34-high logo starts (54 -
    // 34) / 2 = 10 below y0.
    const float top = ImGui::GetWindowPos().y - ImGui::GetScrollY() + y0 + (block_h - 34) * 0.5f;
    const float base = top + 34;
    // The tallest bar, 30, and its 4-pixel top face add up to the logo height of 34.
    const float heights[3] = {20, 30, 24};
    ImDrawList *dl = ImGui::GetWindowDrawList();
    for (int i = 0; i < 3; ++i) {
        // The fronts start at 2, 14 and 26 and are 8 wide with a side face of 4, so the last bar
        // ends at 38, inside the 44 reserved below.
        const float x = c.x + 2 + 12 * i, y = base - heights[i];
        dl->AddRectFilled(ImVec2(x, y), ImVec2(x + 8, base), IM_COL32(42, 111, 230, 255));
        // Shifted 4 right and 4 up from the front edge; the side face uses the same shift, so the
        // two meet along one line.
        const ImVec2 top_face[4] = {ImVec2(x, y), ImVec2(x + 4, y - 4), ImVec2(x + 12, y - 4), ImVec2(x + 8, y)};
        dl->AddConvexPolyFilled(top_face, 4, IM_COL32(102, 177, 255, 255));
        const ImVec2 side[4] = {ImVec2(x + 8, y), ImVec2(x + 12, y - 4), ImVec2(x + 12, base - 4), ImVec2(x + 8, base)};
        dl->AddConvexPolyFilled(side, 4, IM_COL32(20, 60, 139, 255));
    }
    // Draw-list shapes do not move the layout cursor; this item reserves their space so that the
    // title lands beside them.
    ImGui::Dummy(ImVec2(44, 34));
}

void draw_header(LauncherModel *m, const LauncherTheme &t, float y0) {
    const float fs = ImGui::GetFontSize(), sy = ImGui::GetStyle().ItemSpacing.y;
    const bool version = has_text(game_version);
    // The height of the text block, predicted because the logo is centred against it before the
    // text exists. With a font size of 20 and a spacing of 4 it is 31 + 4 + 20 = 55, and 79 with a
    // version line.
    const float block_h = 1.55f * fs + sy + fs + (version ? fs + sy : 0.0f);
    if (is_ps2_host(m)) {
        draw_ps2_logo(y0, block_h);
        ImGui::SameLine();
        // Centring may have moved the line down; the text starts at the top of the header again.
        ImGui::SetCursorPosY(y0);
    } else if (texture_present(g_brand)) {
        // Default box for a brand texture; a profile with its own brand image gets a box shaped
        // after that image instead.
        float box_w = 44, box_h = 33;
        if (m->profile && m->profile->brand_image) {
            box_h = 32;
            // Width at a height of 32, capped at 130: a 256 x 64 image gets 128, a 320 x 64 one
            // would get 160 and is held to 130. The inner max avoids a division by zero.
            box_w = std::min(g_brand.width * 32.0f / std::max(g_brand.height, 1), 130.0f);
        }
        // The smaller ratio keeps the whole image inside the box. It is needed here to centre the
        // image vertically: 320 x 64 in 130 x 32 scales by 0.406 and is 26 high.
        const float scale = std::min(box_h / (float)std::max(g_brand.height, 1), box_w / (float)g_brand.width);
        ImGui::SetCursorPosY(y0 + (block_h - g_brand.height * scale) * 0.5f);
        image_fit(g_brand, box_w, box_h);
        ImGui::SameLine(0.0f, 12.0f);
        ImGui::SetCursorPosY(y0);
    }
    // Inside the group each new line starts to the right of the logo instead of at the window's
    // left margin.
    ImGui::BeginGroup();
    ImGui::SetWindowFontScale(1.55f);
    tui::text(m->title ? m->title : "");
    // The scale belongs to the window, so without this reset the text after the title would be
    // enlarged too.
    ImGui::SetWindowFontScale(1.0f);
    // A wordmark takes the place of the console name; the two are not shown together.
    if (texture_present(g_wordmark)) {
        ImGui::Dummy(ImVec2(0, 2));
        image_fit(g_wordmark, 240, 20);
    } else if (has_text(m->console_name)) {
        tui::text_colored(t.text_muted, m->console_name);
    }
    if (version) {
        char line[160];
        snprintf(line, sizeof line, "Version %s", game_version);
        tui::text_wrapped_colored(t.text_muted, line);
    }
    ImGui::EndGroup();
}

// The position is absolute within the window and moves the cursor; draw_ui puts it back after the
// navigation row.
bool nav_button(const char *label, float x, float y) {
    ImGui::SetCursorPos(ImVec2(x, y));
    return tui::button(label, ImVec2(kNavW, kNavH));
}

void draw_back(LauncherModel *m, float x, float y) {
    if (!nav_button("< Back", x, y)) return;
    // Pages 3 and 9 sit below page 8 and return there with netplay mode kept on. The other pages
    // return to page 0 and switch the mode off.
    if (m->page == 3 || m->page == 9) {
        if (m->has_netplay) netplay_mode(m, true);
        set_page(m, 8);
    } else {
        netplay_mode(m, false);
        set_page(m, 0);
    }
}

void draw_nav(LauncherModel *m, const LauncherTheme &t, float y0) {
    const float right = ImGui::GetWindowContentRegionMax().x, y = y0 + 6;
    if (m->page == 0) {
        const bool mods = m->mod_provider != nullptr, assist = m->has_assist_tools, credits = has_text(m->credits_text);
        // The flags count as 0 or 1. With Mods and Assist Tools but no Credits there are 3
        // buttons, 110 x 3 + 6 x 2 = 342 wide, so the row ends at the right edge whichever of them
        // are present.
        const int n = 1 + mods + assist + credits;
        float x = right - (kNavW * n + kNavGap * (n - 1));
        if (nav_button("Settings", x, y)) set_page(m, 1);
        x += kNavW + kNavGap;
        if (mods) {
            const bool disc = m->profile && m->profile->disc_based;
            // A disc-based profile needs a selected disc with verdict 1; verdict 2, verified with
            // warnings, is not enough. Closing or a running preparation job disables the button
            // for other profiles too.
            const bool enabled = !m->closing && !m->prep_busy &&
                                 (!disc || (m->has_rom && m->rom_path[0] && m->disc_verdict == 1));
            if (!enabled) ImGui::BeginDisabled();
            if (nav_button("Mods", x, y)) set_page(m, 4);
            if (!enabled) ImGui::EndDisabled();
            // Disabled items do not report hovering by default, so the flag is needed for the
            // explanation to appear at all.
            if (!enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
                tui::tooltip("Please select a valid game disc first.");
            x += kNavW + kNavGap;
        }
        if (assist) {
            if (nav_button("Assist Tools", x, y)) set_page(m, 5);
            x += kNavW + kNavGap;
        }
        // The button is drawn by the second half of the condition, so without credits text it is
        // not created.
        if (credits && nav_button("Credits", x, y)) set_page(m, 6);
        return;
    }
    // The lobby has no Back button: page 7 is left through lobby_sync once the room is gone.
    if (m->page == 7) {
        const float fs = ImGui::GetFontSize();
        ImGui::SetCursorPos(ImVec2(right - text_w("LOBBY"), y + (kNavH - fs) * 0.5f));
        tui::text_colored(t.accent2, "LOBBY");
        return;
    }
    if ((m->page == 3 || m->page == 8) && m->has_netplay) {
        const char *name = np_effective_name(m);
        char label[96];
        if (has_text(name))
            emoji_display(name, label, sizeof label);
        else
            snprintf(label, sizeof label, "%s", "Set player name");
        // One gap to the left of the Back button, which is drawn last at the right edge.
        ImGui::SetCursorPos(ImVec2(right - kNavW - 170 - kNavGap, y));
        // The label is a user's text; its own ID scope keeps a player called "< Back" from sharing
        // an ID with the real button.
        ImGui::PushID("player_name");
        if (tui::button(label, ImVec2(170, kNavH))) np_open_name_modal(m);
        ImGui::PopID();
    }
    draw_back(m, right - kNavW, y);
}

// A two-pixel line fading from left to right, with a soft glow under its left half.
void draw_divider(const LauncherTheme &t) {
    vgap(8);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    ImDrawList *dl = ImGui::GetWindowDrawList();
    const ImU32 left = lvk_u32(t.accent2, 0.9f), right = lvk_u32(t.accent2, 0.15f);
    // Corner colours run clockwise from the upper left, so left, right, right, left makes a
    // horizontal fade.
    dl->AddRectFilledMultiColor(p, ImVec2(p.x + w, p.y + 2), left, right, right, left);
    // The largest rectangle is the faintest: alphas of 1/60, 2/60 and 3/60 for margins of 6, 4 and
    // 2. They overlap, so the glow grows stronger towards the line.
    const float grow[3] = {6, 4, 2};
    for (int i = 0; i < 3; ++i)
        dl->AddRectFilled(ImVec2(p.x - grow[i], p.y - grow[i]), ImVec2(p.x + w * 0.5f + grow[i], p.y + 2 + grow[i]),
                          lvk_u32(t.accent2, (i + 1) / 60.0f), grow[i]);
    // Reserves the line's own height, which the draw-list calls did not.
    ImGui::Dummy(ImVec2(w, 2));
    vgap(12);
}

// ---------------------------------------------------------------------------
// Pages 4, 5 and 6

void clear_patch_choice(LauncherModel *m) {
    m->patched_rom_path[0] = '\0';
    m->patched_rom_info[0] = '\0';
}

void draw_rom_patch_box(LauncherModel *m, const LauncherTheme &t) {
    // A reference into the model: edits take effect immediately, without a confirm step.
    TarvexLauncherCSettings &s = m->settings;
    // The contents are skipped when the child is not visible, but end_child runs in both cases, as
    // ImGui's child windows require.
    if (begin_child("##rom_patch", ImVec2(0, 170), kChildBorder, 0)) {
        eyebrow_tracked("ROM PATCH");
        const float line_x = ImGui::GetCursorPosX(), avail = ImGui::GetContentRegionAvail().x;
        bool on = s.rom_patch_enabled != 0;
        if (tui::checkbox("Enable ROM patch", &on)) {
            // Enabling needs a patch file. Without one the setting is forced to 0, so the box
            // appears unticked again on the next draw and the message says why.
            if (!s.rom_patch_path[0]) {
                s.rom_patch_enabled = 0;
                copy_str(m->rom_patch_error, sizeof m->rom_patch_error, "Select a patch file first.");
            } else {
                clear_patch_choice(m);
                s.rom_patch_enabled = s.rom_patch_enabled ? 0 : 1;
            }
        }
        ImGui::SameLine();
        // Places the buttons against the right edge: 95 + 8 + 70 = 173 taken from the width
        // measured before the checkbox.
        ImGui::SetCursorPosX(line_x + avail - 95 - 70 - 8);
        if (tui::button("Browse...", ImVec2(95, 28))) {
            ui_pick_file(m, "Select ROM patch", {"*.ips", "*.ips32", "*.bps"}, "ROM patches", [m](const char *path) {
                // The callback may run after this function has returned, so it goes through the
                // captured model pointer and not the local reference. A null path or a model
                // without ROM patching leaves the settings alone.
                if (!path || !m->has_rom_patch) return;
                TarvexLauncherCSettings &st = m->settings;
                copy_str(st.rom_patch_path, sizeof st.rom_patch_path, path);
                // Tested on the stored copy: a chosen file switches the patch on at once, while an
                // empty path switches it off.
                st.rom_patch_enabled = st.rom_patch_path[0] ? 1 : 0;
                clear_patch_choice(m);
                m->rom_patch_error[0] = '\0';
            });
        }
        ImGui::SameLine(0.0f, 8.0f);
        // Kept in a variable because Clear empties the path. Testing the path again afterwards
        // would call EndDisabled without its BeginDisabled.
        const bool can_clear = s.rom_patch_path[0] != '\0';
        if (!can_clear) ImGui::BeginDisabled();
        if (tui::button("Clear", ImVec2(70, 28))) {
            s.rom_patch_enabled = 0;
            // Path, base file, digest and checksum text go together; a leftover would describe a
            // patch that is no longer chosen.
            s.rom_patch_path[0] = s.rom_patch_base_path[0] = s.rom_patch_base_digest[0] = s.rom_patch_crc[0] = '\0';
            clear_patch_choice(m);
            m->rom_patch_error[0] = '\0';
        }
        if (!can_clear) ImGui::EndDisabled();
        char shown[384];
        // The shown path is cut to the width that remains; the tooltip below gives it in full.
        elide_left(s.rom_patch_path[0] ? s.rom_patch_path : "No patch selected", ImGui::GetContentRegionAvail().x,
                   shown, sizeof shown);
        tui::text_colored(t.text_muted, shown);
        if (s.rom_patch_path[0] && ImGui::IsItemHovered()) tui::tooltip(s.rom_patch_path);
        if (has_text(m->rom_patch_note)) tui::text_wrapped(m->rom_patch_note);
        if (m->rom_patch_error[0]) tui::text_wrapped_colored(t.accent, m->rom_patch_error);
    }
    end_child();
}

void draw_failed_packages(LauncherModel *m, const LauncherTheme &t) {
    const TarvexLauncherCModProvider *p = m->mod_provider;
    // The provider is asked whether it offers this list before the count is requested.
    if (!mod_failed_packages_offered(p)) return;
    const int n = mod_failed_package_count(p);
    if (n <= 0) return;
    char title[128];
    // Both formats take the same single number, so the choice affects the wording alone: 1
    // package, 2 packages.
    snprintf(title, sizeof title, n == 1 ? "%d mod package could not be loaded" : "%d mod packages could not be loaded",
             n);
    if (ImGui::CollapsingHeader(title, ImGuiTreeNodeFlags_DefaultOpen)) {
        tui::text_wrapped_colored(t.text_muted,
                                  "These are not installed. Fix the manifest and restart, or run: psxwren validate <path>");
        for (int i = 0; i < n; ++i) {
            // A fresh zeroed record for each round, so text from the previous package cannot
            // remain in it.
            LauncherFailedPackage record{};
            if (!mod_failed_package_at(p, i, &record)) continue;
            // The provider filled fixed-size arrays; the last byte is forced to zero so that
            // printing stops inside them even when a text uses the full length.
            record.package[sizeof record.package - 1] = record.message[sizeof record.message - 1] = '\0';
            tui::text_colored(t.warn, record.package);
            if (record.message[0]) tui::text_wrapped(record.message);
            ImGui::Spacing();
        }
    }
    // Drawn even when the list is collapsed, since its header still needs to be set apart from the
    // page below.
    ImGui::Separator();
    ImGui::Spacing();
}

void draw_mods_page(LauncherModel *m, const LauncherTheme &t) {
    // The patch box does not depend on a mod provider, so it comes before the provider test and
    // can be the page's whole content.
    if (m->has_rom_patch) {
        draw_rom_patch_box(m, t);
        if (m->mod_provider) vgap(8);
    }
    const TarvexLauncherCModProvider *p = m->mod_provider;
    if (!p) return;
    draw_failed_packages(m, t);
    // The feature view needs these five callbacks. When one is missing the package view is used,
    // and the flag is set to match what is shown.
    if (!p->feature_count || !p->feature_at || !p->option_at || !p->set_feature_enabled || !p->set_option) {
        m->mods_show_packages = true;
        draw_mod_packages(m, t);
        return;
    }
    // On this host there is just the feature view, so the radio buttons are left out and the flag
    // is forced the other way.
    if (is_ps2_host(m)) {
        m->mods_show_packages = false;
        draw_mod_features(m, t);
        return;
    }
    // A click changes the flag before the view below is chosen, so the new view appears in the
    // same frame.
    if (tui::radio("Features", !m->mods_show_packages)) m->mods_show_packages = false;
    ImGui::SameLine();
    if (tui::radio("Installed packages", m->mods_show_packages)) m->mods_show_packages = true;
    ImGui::Spacing();
    if (m->mods_show_packages)
        draw_mod_packages(m, t);
    else
        draw_mod_features(m, t);
}

void draw_assist_page(LauncherModel *m, const LauncherTheme &t) {
    if (begin_child("assist_tools_page", ImVec2(0, 0), 0, 0)) {
        eyebrow_tracked("ASSIST TOOLS / CHEATS");
        bool on = m->settings.assist_enabled != 0;
        if (tui::checkbox("Enable Assist Tools / Cheats", &on)) m->settings.assist_enabled = on ? 1 : 0;
        vgap(6);
        tui::text_wrapped_colored(t.text_muted, has_text(m->assist_description)
                                                    ? m->assist_description
                                                    : "This optional host mode enables game-specific convenience "
                                                      "features. The game window should disclose when it is active.");
        // The slider needs a mode below 2 and a real range; with equal limits there is nothing to
        // choose and the section is left out.
        if (m->fast_forward_mode < 2 && m->fast_forward_min < m->fast_forward_max) {
            vgap(8);
            tui::text_colored(t.accent2, "FAST-FORWARD SPEED");
            tui::text_colored(t.text_muted, "Target emulation speed while Fast-forward is held or latched.");
            ImGui::SetNextItemWidth(360);
            // The slider works on a copy, and the setting is written only when the user moves it.
            // Drawing the page therefore does not alter a stored speed that lies outside the
            // range.
            int speed = m->settings.fast_forward_speed;
            if (tui::slider_int("##assist_fast_forward_speed", &speed, m->fast_forward_min, m->fast_forward_max, "%dx"))
                m->settings.fast_forward_speed = speed;
        }
        if (m->binds_in_config) {
            vgap(8);
            // The editor needs a non-empty key table as well as bindings kept in the config.
            if (m->assist_key_count > 0 && m->assist_keys_table) draw_assist_binding_editor(m, t, "assist_binds");
        }
    }
    end_child();
}

void draw_credits_page(LauncherModel *m, const LauncherTheme &t) {
    if (begin_child("credits_page", ImVec2(0, 0), 0, 0)) {
        eyebrow_tracked("CREDITS");
        // The navigation row hides Credits when there is no text, so the fallback serves a page 6
        // reached in some other way.
        tui::text_wrapped_colored(t.text, has_text(m->credits_text) ? m->credits_text
                                                                     : "Credits have not been supplied for this title.");
    }
    end_child();
}

// These numbers are the values set_page stores. A page without a case draws an empty body, with
// header, footer and modals still in place.
void draw_page(LauncherModel *m, const LauncherTheme &t, float width) {
    switch (m->page) {
    case 0: draw_dashboard(m, t, (int)width); break;
    case 1: draw_settings(m, t); break;
    case 2: {
        const PanelSpec *row =
            find_composed(m->profile ? m->profile->config_panels : nullptr, "controller_config", m);
        if (row && row->draw) row->draw(m, &t);
        break;
    }
    case 3: draw_netplay(m, t); break;
    case 4: draw_mods_page(m, t); break;
    case 5: draw_assist_page(m, t); break;
    case 6: draw_credits_page(m, t); break;
    case 7: draw_lobby(m, t); break;
    case 8: draw_netplay_mode_page(m, t); break;
    case 9: draw_netplay_signin_page(m, t); break;
    default: break;
    }
}

// Scrolls the body so the verification note asked for is in view.
void reveal_disc_note() {
    // Works on the current window, so it must be called inside the body container and after the
    // page has been drawn, when the note's position is known.
    if (!g_disc_note_reveal) return;
    // Cleared before anything else, so each request scrolls once; the second frame of a reveal
    // raises the flag again.
    g_disc_note_reveal = false;
    const ImGuiWindow *w = ImGui::GetCurrentWindow();
    // Ten pixels of margin keep the note off the edges of the view.
    const float top = g_disc_note_top - 10, bottom = g_disc_note_bottom + 10;
    const float vis_top = w->InnerRect.Min.y, vis_bottom = w->InnerRect.Max.y;
    float move = 0.0f;
    if (bottom > vis_bottom) {
        // Scrolls down by what is hidden, but not so far that the top leaves the view. In a view
        // from 100 to 500, a note from 480 to 560 moves by min(370, 70) = 70; a tall one from 390
        // to 800 moves by min(280, 310) = 280, which puts its top at the edge.
        if (top > vis_top) move = std::min(top - vis_top, bottom - vis_bottom);
    } else if (top < vis_top) {
        // Negative, so the body scrolls up: a padded top at 60 in a view starting at 100 gives
        // -40.
        move = -(vis_top - top);
    }
    if (move != 0.0f) ImGui::SetScrollY(ImGui::GetScrollY() + move);
}

// ---------------------------------------------------------------------------
// Modal hub

// Opens the popup while its flag is set and begins it centred, auto-sized.
bool begin_modal(const char *name, bool open, float appearing_width = 0.0f) {
    // The flag in the model decides whether the modal is drawn. A true result means that the popup
    // was begun, and exactly then the caller must call EndPopup.
    if (!open) return false;
    // Opened once and not on each frame, since opening a popup that is already open would restart
    // it.
    if (!ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    // Applied when the popup appears, with its middle as the pivot, so it is centred whatever size
    // it turns out to have.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    // A height of 0 leaves that axis to the contents; callers that pass no width let both axes
    // fit.
    if (appearing_width > 0) ImGui::SetNextWindowSize(ImVec2(appearing_width, 0), ImGuiCond_Appearing);
    return ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize);
}

void wrapped(const char *text, float width = kModalWrap) {
    // The wrap position is measured from the window's left edge, so the cursor is added to give
    // the text the full width at any indent.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    tui::text(text);
    ImGui::PopTextWrapPos();
}

void wrapped_colored(const LvkColor &c, const char *text, float width = kModalWrap) {
    ImGui::PushStyleColor(ImGuiCol_Text, lvk_vec4(c));
    wrapped(text, width);
    ImGui::PopStyleColor();
}

void start_fmv_job(LauncherModel *m, int kind, const char *title, const char *status, const char *fallback) {
    // The job description must be complete before the thread is spawned. Status and progress are
    // reset in between for the same reason: a later reset could wipe what the thread has already
    // reported.
    prep_setup_job(m, kind, m->rom_path, title, has_text(status) ? status : fallback);
    m->status_text[0] = '\0';
    m->prep_progress[0] = 0.0f;
    m->prep_progress[1] = -1.0f;
    prep_spawn_thread(m);
}

struct FmvModal {
    // Describes one FMV modal. Pointers to members name the model fields it uses, so a single
    // function can draw both modals, each with its own flag, hook and status.
    const char *name;
    bool LauncherModel::*flag;
    void *LauncherModel::*hook;
    const char *body, *warning, *note, *start, *no_disc, *title, *fallback_status;
    float start_w;
    int kind;
    const char *LauncherModel::*status;
};

// The values follow the member order of FmvModal, so a new member must be added to both rows at
// the same place. draw_modal_hub draws the rows by index.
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

void draw_fmv_modal(LauncherModel *m, const LauncherTheme &t, const FmvModal &d) {
    if (!begin_modal(d.name, m->*d.flag)) return;
    wrapped(d.body, 460);
    vgap(8);
    wrapped_colored(t.warn, d.warning, 460);
    vgap(6);
    wrapped_colored(t.text_muted, d.note, 460);
    vgap(12);
    bool cancel = false;
    // The button is drawn enabled in any case; while a job is running or without a hook a click
    // does nothing and the modal stays open.
    if (tui::button(d.start, ImVec2(d.start_w, 32)) && !m->prep_busy && m->*d.hook) {
        // Closed before the disc test, so a missing disc also ends the modal and its message
        // appears in the launcher's status text.
        m->*d.flag = false;
        if (!m->rom_path[0])
            copy_str(m->status_text, sizeof m->status_text, d.no_disc);
        else
            start_fmv_job(m, d.kind, d.title, m->*d.status, d.fallback_status);
    }
    ImGui::SameLine();
    if (tui::button("Cancel", ImVec2(100, 32))) {
        m->*d.flag = false;
        cancel = true;
    }
    // Runs before EndPopup because CloseCurrentPopup acts on the popup being drawn. The flag
    // covers Start and Cancel alike.
    if (cancel || !(m->*d.flag)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void draw_skip_modal(LauncherModel *m) {
    if (!begin_modal("Skip the launcher on boot?", m->skip_modal_open)) return;
    wrapped("The launcher will no longer appear - the game boots straight in. Run with \"--launcher\" to bring it "
            "back.");
    ImGui::Spacing();
    if (tui::button("Cancel", ImVec2(120, 0))) {
        m->skip_modal_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (tui::button("Skip on Boot", ImVec2(140, 0))) {
        // The setting changes on this button alone; Cancel closes the modal with the launcher
        // still shown at boot.
        m->settings.skip_launcher = 1;
        m->skip_modal_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void draw_network_settings_modal(LauncherModel *m, const LauncherTheme &t) {
    if (!begin_modal("Network Settings", m->network_settings_open, 520)) return;
    tui::text_colored(t.text_muted, "Lobby server URL");
    ImGui::SetNextItemWidth(440);
    // Typing goes straight into the model's field, so Cancel has to undo it. Enter acts like the
    // Save button.
    const bool enter = tui::input_text("##lobby_server_url", m->lobby_server_url, sizeof m->lobby_server_url,
                                       ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::Spacing();
    if (tui::button("Cancel", ImVec2(120, 0))) {
        // Puts back the address the netplay table still holds. Without netplay, or without an
        // address, the field becomes empty.
        const char *url = m->has_netplay ? np_table_server_url(m) : nullptr;
        copy_str(m->lobby_server_url, sizeof m->lobby_server_url, url ? url : "");
        m->network_settings_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    // Sampled once, so BeginDisabled and EndDisabled stay paired, and tested again below because
    // Enter works even while the Save button is disabled.
    const bool empty = m->lobby_server_url[0] == '\0';
    if (empty) ImGui::BeginDisabled();
    const bool save = tui::button("Save", ImVec2(120, 0));
    if (empty) ImGui::EndDisabled();
    if ((save || enter) && !empty) {
        // The new address is set first, so the save and the connection that follow both use it.
        np_table_set_server_url(m, m->lobby_server_url);
        np_save_network_settings(m);
        np_connect_and_list(m);
        m->network_settings_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void join_selected_lobby(LauncherModel *m) {
    if (!m->has_netplay) return;
    NetplayLobbyInfo lobby{};
    // Works on a copy of the lobby entry. A selection that no longer names a lobby ends the
    // attempt with the modal unchanged.
    if (!np_table_lobby_at(m, m->selected_lobby, &lobby)) return;
    char bind[64];
    // A local port is prepared before the join, because its bind address is an argument of the
    // join call.
    if (launcher_udp_prepare_guest_bind(bind) != 0) {
        copy_str(m->join_error, sizeof m->join_error, "No free UDP port near 7778. Try again.");
        return;
    }
    const int r = np_table_join(m, &lobby, m->join_password, bind, m->join_error);
    // This result ends the attempt without a message from here: the modal stays open and
    // join_error stays as the join call left it.
    if (r == -100) return;
    if (r != 0) {
        // The modal remains open, so the password can be corrected and tried again. Results other
        // than -2 and -3 share the general message.
        copy_str(m->join_error, sizeof m->join_error,
                 r == -2 ? "Incorrect password." : r == -3 ? "No LAN/Direct IP lobby at that address." : "Could not join lobby.");
        return;
    }
    // The LAN flag comes from the id's prefix, and the rest is kept as the address: "lan:host"
    // gives "host", while other ids give an empty address.
    m->lobby_is_lan = strncmp(lobby.lobby_id, "lan:", 4) == 0;
    copy_str(m->lan_lobby_address, sizeof m->lan_lobby_address, m->lobby_is_lan ? lobby.lobby_id + 4 : "");
    // A stated maximum of 0 or 1 is not taken as a room size and the model's own limit is used.
    // That call takes the LAN flag, which must therefore be set first.
    m->room_max_players = lobby.max_players > 1 ? lobby.max_players
                                                : launcher_model_netplay_room_max_players(m, m->lobby_is_lan);
    m->join_lobby_open = false;
    m->join_error[0] = '\0';
    // Acts on the popup being drawn, so this function must be called between the modal's begin and
    // end. The move to page 7 is left to lobby_sync on a later frame.
    ImGui::CloseCurrentPopup();
}

void draw_join_modal(LauncherModel *m, const LauncherTheme &t) {
    if (!begin_modal("Join Lobby", m->join_lobby_open)) return;
    ImGui::SetNextItemWidth(320);
    tui::input_text("Password", m->join_password, sizeof m->join_password, ImGuiInputTextFlags_Password);
    if (m->join_error[0]) tui::text_colored(t.warn, m->join_error);
    ImGui::Spacing();
    if (tui::button("Cancel", ImVec2(120, 0))) {
        m->join_lobby_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    // On failure the reason is in join_error, which the lines above show from the next frame on.
    if (tui::button("Join", ImVec2(120, 0))) join_selected_lobby(m);
    ImGui::EndPopup();
}

void draw_blocklist_modal(LauncherModel *m, const LauncherTheme &t) {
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
                // The Remove buttons share one label; the row index gives each its own ID.
                ImGui::PushID(i);
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
                char name[96];
                emoji_display(g_entries[i].name[0] ? g_entries[i].name : "(unknown)", name, sizeof name);
                tui::text(name);
                ImGui::TableSetColumnIndex(1);
                if (g_entries[i].kind == kBlocked)
                    tui::text_colored(t.warn, "Blocked");
                else
                    tui::text_colored(t.text_muted, "Ignored");
                ImGui::TableSetColumnIndex(2);
                const bool remove = tui::button("Remove", ImVec2(84, 0));
                // Popped before the removal is handled, because that path leaves the loop and
                // would otherwise leave the ID on the stack.
                ImGui::PopID();
                if (remove) {
                    char key[kIdSize];
                    // The id is copied out because the table entry it lives in is about to be
                    // overwritten.
                    copy_str(key, sizeof key, g_entries[i].id);
                    for (int j = 0; j < g_count; ++j)
                        if (strcmp(g_entries[j].id, key) == 0) {
                            // The last entry fills the hole, so the order is not kept: removing B
                            // from A, B, C, D leaves A, D, C. Removing the last entry just
                            // shortens the list.
                            g_entries[j] = g_entries[g_count - 1];
                            --g_count;
                            break;
                        }
                    tarvex_moderation_save();
                    // The table has changed under the loop, so the remaining rows are left for the
                    // next frame; EndTable below still runs.
                    break;
                }
            }
            ImGui::EndTable();
        }
    }
    ImGui::Spacing();
    if (tui::button("Close", ImVec2(120, 0))) {
        m->blocklist_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace

// The first fill's rules for a restored settings block: rewind depth and
// interval among the offered values, run-ahead within 0..4.
void restore_default_settings(LauncherModel *m) {
    // Without a defaults block the current settings stay as they are. The function stands outside
    // the unnamed namespace so that other sources can call it.
    if (!m->has_default_settings) return;
    // The assignment replaces the whole block, so the replay recording choice is saved first and
    // put back afterwards.
    const int32_t record = m->settings.record_replay;
    m->settings = m->default_settings;
    m->settings.record_replay = record;
    TarvexLauncherCSettings &s = m->settings;
    // A value that is not offered falls back to a fixed choice and not to the nearest one: a depth
    // of 120 becomes 50 and an interval of 10 becomes 15.
    const int depths[] = {50, 100, 150, 200}, intervals[] = {1, 4, 8, 12, 15, 30};
    if (std::find(std::begin(depths), std::end(depths), s.rewind_depth) == std::end(depths)) s.rewind_depth = 50;
    if (std::find(std::begin(intervals), std::end(intervals), s.rewind_interval) == std::end(intervals))
        s.rewind_interval = 15;
    // 7 becomes 4 and -1 becomes 0.
    s.run_ahead = std::clamp(s.run_ahead, 0, 4);
}

namespace {

void draw_restore_modal(LauncherModel *m) {
    if (!begin_modal("Restore default settings?", m->restore_defaults_open)) return;
    wrapped("This resets display, audio, controller, and launcher choices. Your selected ROM, SRAM, and save states "
            "are not changed.");
    ImGui::Spacing();
    if (tui::button("Cancel", ImVec2(120, 0))) {
        m->restore_defaults_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (tui::button("Restore Defaults", ImVec2(150, 0))) {
        ImGui::CloseCurrentPopup();
        restore_default_settings(m);
        // This flag is in the model and not in the settings block, so restoring does not reset it
        // and it has to be cleared here.
        m->restore_defaults_open = false;
    }
    ImGui::EndPopup();
}

void draw_modal_hub(LauncherModel *m, const LauncherTheme &t) {
    // The commit object may not exist, hence the pointer test. The open flags are left alone, so a
    // modal that was showing returns once the commit ends.
    if (s_launch_commit && s_launch_commit->running) return;
    draw_setup_wizard_modal(m, &t);
    draw_bios_confirm_modal(m, t);
    draw_bios_play_modal(m, t);
    draw_fmv_modal(m, t, kFmvModals[0]);
    draw_fmv_modal(m, t, kFmvModals[1]);
    draw_builtin_picker_modal(m, t);
    draw_skip_modal(m);
    draw_netplay_player_modal(m, t);
    draw_network_settings_modal(m, t);
    draw_netplay_host_modal(m, t);
    draw_join_modal(m, t);
    draw_netplay_direct_modal(m, t);
    draw_netplay_automatch_modal(m, t);
    draw_blocklist_modal(m, t);
    draw_netplay_report_modal(m, t);
    draw_restore_modal(m);
}

}  // namespace

void draw_ui(LauncherModel *model, const LauncherTheme *theme_ptr, float width, float height) {
    (void)height;
    const LauncherTheme &t = *theme_ptr;
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    // The window covers the whole viewport and is placed again on each frame, so it follows a
    // resize.
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    // The window's own background is made transparent, because the backdrop is drawn before the
    // window begins and would otherwise be covered.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
    draw_crt_background(vp->Pos, vp->Size);
    ImGui::Begin("##launcher", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus);
    // Begin has already used the colour; popping it here keeps windows opened later from becoming
    // transparent.
    ImGui::PopStyleColor();

    // Runs before anything is drawn, so that header, navigation and body all show the same page in
    // a frame where the room was entered or left.
    lobby_sync(model);
    const float y0 = ImGui::GetCursorPosY();
    draw_header(model, t, y0);
    // The navigation buttons sit at absolute positions beside the header; the saved cursor lets
    // the divider start below the header, wherever the last button left it.
    const ImVec2 below_header = ImGui::GetCursorPos();
    draw_nav(model, t, y0);
    ImGui::SetCursorPos(below_header);
    draw_divider(t);

    // Leaves 92 pixels for the footer but gives the body at least 80: 700 available gives 608,
    // while 150 gives 80 and not 58.
    const float body_h = std::max(ImGui::GetContentRegionAvail().y - kFooterRoom, 80.0f);
    if (begin_container("body", ImVec2(ImGui::GetContentRegionAvail().x, body_h), 0, 0)) {
        draw_page(model, t, width);
        // Must follow the page, which reports the note's position, and precede end_container,
        // while the body is still the window that scrolls.
        reveal_disc_note();
    }
    end_container();
    draw_footer(model, t);
    // Comes after the body has ended, so the popups belong to the main window and not to the
    // scrolling one.
    draw_modal_hub(model, t);
    ImGui::End();
}
