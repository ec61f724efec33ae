// One whole launcher frame: background, lobby page sync, header with its
// navigation row, divider, the page body, the footer and the modal hub.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frame_parts.h"
#include "imgui_compat.h"
#include "launcher_frame.h"
#include "launcher_widgets.h"
#include "launcher_families.h"

// Draws one launcher frame inside a single window that covers the viewport. draw_ui first lets
// lobby_sync correct the page, then draws the header, the navigation row beside it, the divider,
// the scrolling body, the footer and the modals. Navigation clicks change the model's page before
// draw_page reads it, so the new page appears in the same frame. Page and netplay changes go
// through launcher_set_page and launcher_set_netplay_mode, which carry the side effects of a
// switch.
const char *game_version = "";
bool g_disc_note_reveal;
// Screen coordinates, since reveal_disc_note compares them with the window's InnerRect.
float g_disc_note_top, g_disc_note_bottom;

namespace {

constexpr float kNavW = 110.0f, kNavH = 34.0f, kNavGap = 6.0f, kFooterRoom = 92.0f;

bool has_text(const char *s) { return s && *s; }

// The width test also protects draw_header, which divides by g_brand.width.
bool texture_present(const LauncherTexture &t) { return t.id != 0 && t.width >= 1; }

// ---------------------------------------------------------------------------
// Lobby sync, header, navigation, divider

void lobby_sync(LauncherModel *m) {
    const LauncherNetplayScreens *np = launcher_netplay_screens();
    if (!m->has_netplay || !np) return;
    bool in_room = false;
    // With no netplay object in_room stays false, so a room page left open falls back to the lobby
    // list.
    if (m->netplay) {
        const int answer = np->in_room(m);
        // A negative answer means the hook cannot tell, and the LAN flag decides instead.
        in_room = answer < 0 ? m->lobby_is_lan : answer != 0;
    }
    // Both branches need a mismatch between page and room state, so the switch runs once and later
    // frames do nothing.
    if (in_room && m->page != kPageLobbyRoom) {
        launcher_set_netplay_mode(m, true);
        launcher_set_page(m, kPageLobbyRoom);
        np->unsync_lobby_settings();
    } else if (!in_room && m->page == kPageLobbyRoom) {
        np->unsync_lobby_settings();
        // Cleared so that a later negative answer cannot bring the room page back through the LAN
        // flag.
        m->lobby_is_lan = false;
        m->room_info_open = false;
        launcher_set_netplay_mode(m, true);
        launcher_set_page(m, kPageLobbyList);
    }
}

void draw_ps2_logo(float y0, float block_h) {
    const ImVec2 c = ImGui::GetCursorScreenPos();
    // Turns the window-local y0 into a screen position, scroll included, and centres the 34-unit
    // logo in the text block.
    const float top = ImGui::GetWindowPos().y - ImGui::GetScrollY() + y0 + (block_h - 34) * 0.5f;
    const float base = top + 34;
    // The tallest bar is 30 and its slanted top adds 4, which gives the logo's height of 34.
    const float heights[3] = {20, 30, 24};
    ImDrawList *dl = ImGui::GetWindowDrawList();
    for (int i = 0; i < 3; ++i) {
        const float x = c.x + 2 + 12 * i, y = base - heights[i];
        dl->AddRectFilled(ImVec2(x, y), ImVec2(x + 8, base), IM_COL32(42, 111, 230, 255));
        const ImVec2 top_face[4] = {ImVec2(x, y), ImVec2(x + 4, y - 4), ImVec2(x + 12, y - 4), ImVec2(x + 8, y)};
        dl->AddConvexPolyFilled(top_face, 4, IM_COL32(102, 177, 255, 255));
        const ImVec2 side[4] = {ImVec2(x + 8, y), ImVec2(x + 12, y - 4), ImVec2(x + 12, base - 4), ImVec2(x + 8, base)};
        dl->AddConvexPolyFilled(side, 4, IM_COL32(20, 60, 139, 255));
    }
    // Draw list calls do not move the layout cursor, so this reserves the logo's space for the
    // SameLine that follows.
    ImGui::Dummy(ImVec2(44, 34));
}

void draw_header(LauncherModel *m, const LauncherTheme &t, float y0) {
    const float fs = ImGui::GetFontSize(), sy = ImGui::GetStyle().ItemSpacing.y;
    const bool version = has_text(game_version);
    // Estimates the text height before drawing it, so the logo can be centred. With a font size of
    // 16 and spacing of 4 it is 24.8 + 4 + 16 = 44.8, or 64.8 with a version line.
    const float block_h = 1.55f * fs + sy + fs + (version ? fs + sy : 0.0f);
    if (is_ps2_host(m)) {
        draw_ps2_logo(y0, block_h);
        ImGui::SameLine();
        ImGui::SetCursorPosY(y0);
    } else if (texture_present(g_brand)) {
        float box_w = 44, box_h = 33;
        if (m->profile && m->profile->brand_image) {
            box_h = 32;
            // A profile's own image keeps its aspect at height 32, up to a width of 130: 256x64
            // gives 128, while 512x64 would give 256 and is cut to 130.
            box_w = std::min(g_brand.width * 32.0f / std::max(g_brand.height, 1), 130.0f);
        }
        // The smaller ratio makes the whole image fit the box. It is needed here only to centre
        // the image vertically.
        const float scale = std::min(box_h / (float)std::max(g_brand.height, 1), box_w / (float)g_brand.width);
        ImGui::SetCursorPosY(y0 + (block_h - g_brand.height * scale) * 0.5f);
        image_fit(g_brand, box_w, box_h);
        ImGui::SameLine(0.0f, 12.0f);
        ImGui::SetCursorPosY(y0);
    }
    // The group fixes the left edge, so each text line starts to the right of the logo instead of
    // at the window margin.
    ImGui::BeginGroup();
    ImGui::SetWindowFontScale(1.55f);
    tui::text(m->title ? m->title : "");
    ImGui::SetWindowFontScale(1.0f);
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

bool nav_button(const char *label, float x, float y) {
    ImGui::SetCursorPos(ImVec2(x, y));
    return tui::button(label, ImVec2(kNavW, kNavH));
}

// The lobby list and sign-in pages go back one step to the mode page and stay in netplay. Other
// pages go to the dashboard and leave netplay mode.
void draw_back(LauncherModel *m, float x, float y) {
    if (!nav_button("< Back", x, y)) return;
    if (m->page == kPageLobbyList || m->page == kPageNetplaySignIn) {
        if (m->has_netplay) launcher_set_netplay_mode(m, true);
        launcher_set_page(m, kPageNetplayMode);
    } else {
        launcher_set_netplay_mode(m, false);
        launcher_set_page(m, kPageDashboard);
    }
}

void draw_nav(LauncherModel *m, const LauncherTheme &t, float y0) {
    const float right = ImGui::GetWindowContentRegionMax().x, y = y0 + 6;
    if (m->page == kPageDashboard) {
        const bool mods = m->mod_provider != nullptr, assist = m->has_assist_tools, credits = has_text(m->credits_text);
        const int n = 1 + mods + assist + credits;
        // The row is right-aligned, so its width must be known first. Settings plus two optional
        // buttons gives 3 * 110 + 2 * 6 = 342.
        float x = right - (kNavW * n + kNavGap * (n - 1));
        if (nav_button("Settings", x, y)) launcher_set_page(m, kPageSettings);
        x += kNavW + kNavGap;
        if (mods) {
            const bool disc = m->profile && m->profile->disc_based;
            // A disc-based title also needs a chosen image whose verdict is 1; other titles are
            // held back only while closing or preparing.
            const bool enabled = !m->closing && !m->prep_busy &&
                                 (!disc || (m->has_rom && m->rom_path[0] && m->disc_verdict == 1));
            if (!enabled) ImGui::BeginDisabled();
            if (nav_button("Mods", x, y)) launcher_set_page(m, kPageMods);
            if (!enabled) ImGui::EndDisabled();
            // A disabled item does not normally report hovering, so the flag is needed for the
            // tooltip to appear.
            if (!enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
                tui::tooltip("Please select a valid game disc first.");
            x += kNavW + kNavGap;
        }
        if (assist) {
            if (nav_button("Assist Tools", x, y)) launcher_set_page(m, kPageAssistTools);
            x += kNavW + kNavGap;
        }
        if (credits && nav_button("Credits", x, y)) launcher_set_page(m, kPageCredits);
        return;
    }
    // No Back button here: while the player is in the room, lobby_sync would return to this page
    // on the next frame.
    if (m->page == kPageLobbyRoom) {
        const float fs = ImGui::GetFontSize();
        ImGui::SetCursorPos(ImVec2(right - text_w("LOBBY"), y + (kNavH - fs) * 0.5f));
        tui::text_colored(t.accent2, "LOBBY");
        return;
    }
    const LauncherNetplayScreens *np = launcher_netplay_screens();
    if ((m->page == kPageLobbyList || m->page == kPageNetplayMode) && m->has_netplay && np) {
        const char *name = np->effective_name(m);
        char label[96];
        if (has_text(name))
            np->emoji_display(name, label, sizeof label);
        else
            snprintf(label, sizeof label, "%s", "Set player name");
        ImGui::SetCursorPos(ImVec2(right - kNavW - 170 - kNavGap, y));
        // The label can be free text chosen by the player, so its own ID scope keeps it apart from
        // other buttons, even for a player named "< Back".
        ImGui::PushID("player_name");
        if (tui::button(label, ImVec2(170, kNavH))) np->open_name_modal(m);
        ImGui::PopID();
    }
    draw_back(m, right - kNavW, y);
}

void draw_divider(const LauncherTheme &t) {
    vgap(8);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    ImDrawList *dl = ImGui::GetWindowDrawList();
    const ImU32 left = lvk_u32(t.accent2, 0.9f), right = lvk_u32(t.accent2, 0.15f);
    dl->AddRectFilledMultiColor(p, ImVec2(p.x + w, p.y + 2), left, right, right, left);
    const float grow[3] = {6, 4, 2};
    // Draws the glow over the left half, widest and faintest layer first. The alphas are 1/60,
    // 2/60 and 3/60, and they add up towards the line.
    for (int i = 0; i < 3; ++i)
        dl->AddRectFilled(ImVec2(p.x - grow[i], p.y - grow[i]), ImVec2(p.x + w * 0.5f + grow[i], p.y + 2 + grow[i]),
                          lvk_u32(t.accent2, (i + 1) / 60.0f), grow[i]);
    ImGui::Dummy(ImVec2(w, 2));
    vgap(12);
}

// ---------------------------------------------------------------------------
// Body

void draw_page(LauncherModel *m, const LauncherTheme &t, float width) {
    const LauncherNetplayScreens *np = launcher_netplay_screens();
    switch (m->page) {
    case kPageDashboard: draw_dashboard(m, t, (int)width); break;
    case kPageSettings: draw_settings(m, t); break;
    case kPageControllerConfig: {
        const PanelSpec *row =
            find_composed(m->profile ? m->profile->config_panels : nullptr, "controller_config", m);
        // The profile supplies this page; without a matching row or a draw function the body stays
        // empty.
        if (row && row->draw) row->draw(m, &t);
        break;
    }
    case kPageLobbyList: if (np) np->draw_lobby_list(m, t); break;
    case kPageMods: draw_mods_page(m, t); break;
    case kPageAssistTools: draw_assist_page(m, t); break;
    case kPageCredits: draw_credits_page(m, t); break;
    case kPageLobbyRoom: if (np) np->draw_lobby_room(m, t); break;
    case kPageNetplayMode: if (np) np->draw_mode_page(m, t); break;
    case kPageNetplaySignIn: if (np) np->draw_signin_page(m, t); break;
    default: break;
    }
}

// Scrolls the body so the verification note asked for is in view.
void reveal_disc_note() {
    // Must run inside the body container after the page is drawn, because it scrolls the current
    // window. The request is used up even if no scrolling is needed.
    if (!g_disc_note_reveal) return;
    g_disc_note_reveal = false;
    const ImGuiWindow *w = ImGui::GetCurrentWindow();
    const float top = g_disc_note_top - 10, bottom = g_disc_note_bottom + 10;
    const float vis_top = w->InnerRect.Min.y, vis_bottom = w->InnerRect.Max.y;
    float move = 0.0f;
    if (bottom > vis_bottom) {
        // Scrolls down just far enough to show the bottom, but never pushes the top out of view.
        // For a view of 100 to 500, a padded note at 480 to 560 moves by min(380, 60) = 60; one at
        // 300 to 900 moves by 200, so its start is shown.
        if (top > vis_top) move = std::min(top - vis_top, bottom - vis_bottom);
    } else if (top < vis_top) {
        move = -(vis_top - top);
    }
    if (move != 0.0f) ImGui::SetScrollY(ImGui::GetScrollY() + move);
}

}  // namespace

void launcher_set_page(LauncherModel *m, int page) {
    // Setting the list page again keeps the listing active. Writing m->page directly would skip
    // this step.
    if (m->page == kPageLobbyList && page != kPageLobbyList) m->lobby_list_active = false;
    m->page = page;
}

void launcher_set_netplay_mode(LauncherModel *m, bool on) {
    // Callers may repeat the same mode freely; the callback runs only on a real change, after the
    // field holds the new value.
    if (m->netplay_mode == on) return;
    m->netplay_mode = on;
    if (m->on_netplay_mode) m->on_netplay_mode(on ? 1 : 0);
}

void draw_ui(LauncherModel *model, const LauncherTheme *theme_ptr, float width, float height) {
    (void)height;
    const LauncherTheme &t = *theme_ptr;
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    // The window is transparent so the background drawn before it shows through. Begin reads the
    // colour, so it can be popped right after.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
    draw_crt_background(vp->Pos, vp->Size);
    ImGui::Begin("##launcher", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::PopStyleColor();

    // Comes before anything that reads m->page, so header, navigation and body agree on the page.
    lobby_sync(model);
    const float y0 = ImGui::GetCursorPosY();
    draw_header(model, t, y0);
    // The navigation row is placed at absolute positions beside the header. Restoring this cursor
    // keeps it from shifting the divider and body.
    const ImVec2 below_header = ImGui::GetCursorPos();
    draw_nav(model, t, y0);
    ImGui::SetCursorPos(below_header);
    draw_divider(t);

    // Leaves room for the footer but keeps at least 80: 600 available gives 508, while 150 gives
    // 80 instead of 58.
    const float body_h = std::max(ImGui::GetContentRegionAvail().y - kFooterRoom, 80.0f);
    if (begin_container("body", ImVec2(ImGui::GetContentRegionAvail().x, body_h), 0, 0)) {
        draw_page(model, t, width);
        reveal_disc_note();
    }
    // Stands outside the if because the container is ended whatever begin_container returned.
    end_container();
    draw_footer(model, t);
    draw_modal_hub(model, t);
    ImGui::End();
}
