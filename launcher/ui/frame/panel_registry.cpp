// The panel registry and the composed pages: each console profile names the
// panels of its dashboard, settings and controller configuration pages; the
// registry maps an id to its page, layout class, availability test and draw
// function, and the pages arrange the resolved panels in one or two columns.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "controller_screens.h"
#include "dashboard.h"
#include "imgui_compat.h"
#include "launcher_families.h"
#include "launcher_frame.h"
#include "launcher_widgets.h"
#include "settings_panels.h"

// These four globals carry layout decisions from the page functions below to code that draws
// panels, so a page must set them before it draws the panel concerned.
bool g_settings_two_col;
float g_game_visible_h;
bool g_game_fill_h;
bool g_save_fill_h;

namespace {

// The rows of the families above this library: present with their table.
bool avail_identity_row(const LauncherModel *m) {
    // The table is looked up on each call and tested before use, so a missing table simply makes
    // the row unavailable. The save and tpak rows work the same way.
    const LauncherNetplayScreens *np = launcher_netplay_screens();
    return np && np->avail_identity(m);
}
void identity_row_draw(LauncherModel *m, const LauncherTheme *t) {
    // Tests the table again for itself, since a draw function can be called without the
    // availability test.
    if (const LauncherNetplayScreens *np = launcher_netplay_screens()) np->panel_identity_draw(m, t);
}
bool avail_save_row(const LauncherModel *m) {
    const LauncherSaveDataScreens *sd = launcher_save_data_screens();
    return sd && sd->avail_save(m);
}
void save_row_draw(LauncherModel *m, const LauncherTheme *t) {
    if (const LauncherSaveDataScreens *sd = launcher_save_data_screens()) sd->panel_save_draw(m, t);
}
bool avail_tpak_row(const LauncherModel *m) {
    const LauncherSaveDataScreens *sd = launcher_save_data_screens();
    return sd && sd->avail_tpak(m);
}
void tpak_row_draw(LauncherModel *m, const LauncherTheme *t) {
    if (const LauncherSaveDataScreens *sd = launcher_save_data_screens()) sd->panel_tpak_draw(m, t);
}

}  // namespace

// Each row holds id, page, layout class, availability test and draw function; a null test means
// the panel is available whenever a profile lists it. The size of 13 is twelve panels plus the
// closing row, whose null id ends the search in find_composed, so a new panel goes before it and
// raises the size.
const PanelSpec kPanelRegistry[13] = {
    {"game", kPageDashboard, 0, nullptr, panel_game_draw},
    {"controller", kPageDashboard, 1, nullptr, panel_controller_draw},
    {"identity", kPageDashboard, 1, avail_identity_row, identity_row_draw},
    {"save", kPageDashboard, 2, avail_save_row, save_row_draw},
    {"tpak", kPageDashboard, 1, avail_tpak_row, tpak_row_draw},
    {"video", kPageSettings, 0, nullptr, panel_video_draw},
    {"audio", kPageSettings, 1, nullptr, panel_audio_draw},
    {"input", kPageSettings, 1, avail_input, panel_input_draw},
    {"system", kPageSettings, 1, avail_system, panel_system_draw},
    {"solar", kPageSettings, 1, avail_solar, panel_solar_draw},
    {"hotkeys", kPageSettings, 2, nullptr, panel_hotkeys_draw},
    {"controller_config", kPageControllerConfig, 2, nullptr, panel_controller_config_draw},
    {nullptr, 0, 0, nullptr, nullptr},
};

namespace {

// The two-column dashboard needs more than this many pixels.
constexpr int kDashboardOneColumnMax = 819;
// Pixel sizes: the width of the game column, the cap on the right column with player cards, and
// the common height of short video and audio boxes.
constexpr float kGameColumnW = 400.0f, kRightColumnMaxW = 608.0f, kSettingsFixedH = 240.0f;

// The list must be non-null and end with a null pointer; find_composed checks the first before
// calling.
bool listed(const char *const *list, const char *id) {
    for (const char *const *p = list; *p; ++p)
        if (strcmp(*p, id) == 0) return true;
    return false;
}

void draw_panel(const PanelSpec *row, LauncherModel *model, const LauncherTheme &theme) {
    if (row && row->draw) row->draw(model, &theme);
}

// Draws the present panels one below the other, `gap` apart.
void stack(std::initializer_list<const PanelSpec *> rows, LauncherModel *model, const LauncherTheme &theme,
           float gap, bool first_gap = false) {
    // A gap goes before each drawn row except the first, and null rows add none: panel, null,
    // panel gives a single gap. With first_gap set the first row gets one too, for a caller that
    // has already drawn something above.
    bool any = first_gap;
    for (const PanelSpec *row : rows) {
        if (!row) continue;
        if (any) vgap(gap);
        draw_panel(row, model, theme);
        any = true;
    }
}

// Tells whether the video panel has any optional row, in which case draw_settings lets the box
// grow instead of fixing its height.
bool video_extended(const LauncherModel *m) {
    // A renderer choice counts unless there is an id list with no entries; with a null id list it
    // still counts.
    const bool renderer = m->has_renderer_choice && !(m->renderer_ids && m->renderer_count <= 0);
    return m->has_window_size || renderer || m->has_internal_resolution || m->has_supersampling ||
           m->has_automatic_quality || m->has_antialiasing || m->has_texture_filter || m->has_screen_kind ||
           m->has_fmv_filter || m->has_frame_interpolation || m->has_rewind || (m->aspect_labels && m->aspect_count > 0) || m->aspect_mask != 0 || m->has_shader ||
           m->has_scaling_filter || m->has_affine_smoothing || m->has_frame_blending || m->has_vsync ||
           m->has_run_ahead || m->display_layout_count > 0 || m->has_integer_scale || m->has_hd_textures;
}

bool audio_extended(const LauncherModel *m) {
    return m->language_count > 0 || m->audio_device_count > 0;
}

}  // namespace

// Resolves an id in two steps: the profile's list must name it, then the registry must have it and
// its availability test must pass. Any miss gives null, which the pages treat as an absent panel,
// so a null list leaves a page without panels.
const PanelSpec *find_composed(const char *const *list, const char *id, LauncherModel *model) {
    if (!list || !id || !listed(list, id)) return nullptr;
    for (const PanelSpec *row = kPanelRegistry; row->id; ++row) {
        if (strcmp(row->id, id) != 0) continue;
        if (row->avail && !row->avail(model)) return nullptr;
        return row;
    }
    return nullptr;
}

void settings_measure_label(const char *label, void *max_width) {
    // The caller's float must hold a starting value, as it is only ever raised to the widest label
    // so far.
    float *widest = static_cast<float *>(max_width);
    *widest = std::max(*widest, text_w(label));
}

void draw_dashboard(LauncherModel *model, const LauncherTheme &theme, int width) {
    // Stored before any panel is drawn, while the page's own window is still the current one;
    // inside a container the call would give that container's height.
    g_game_visible_h = ImGui::GetWindowHeight();
    const SystemProfile *profile = model->profile;
    const char *const *list = profile ? profile->dashboard_panels : nullptr;
    const PanelSpec *game = find_composed(list, "game", model);
    const PanelSpec *controller = find_composed(list, "controller", model);
    const PanelSpec *save = find_composed(list, "save", model);
    const PanelSpec *tpak = find_composed(list, "tpak", model);
    const PanelSpec *identity = find_composed(list, "identity", model);
    const float gap = th_column_gap(theme);
    const float hgap = th_hgap(gap);

    // A width of 819 still gives one column, 820 gives two.
    if (width <= kDashboardOneColumnMax) {
        g_game_fill_h = false;
        bool first = true;
        for (const PanelSpec *row : {game, controller, tpak, identity, save}) {
            if (!row) continue;
            if (!first) ImGui::Spacing();
            draw_panel(row, model, theme);
            first = false;
        }
        return;
    }

    if (!save) {
        // Without a save panel the game column has a height of 0 and no auto-resize, so it takes
        // the height that is left, and the flag announces this to the panel.
        g_game_fill_h = true;
        if (begin_container("dash_l", ImVec2(kGameColumnW, 0), 0, 0)) draw_panel(game, model, theme);
        // end_container runs whether or not begin_container returned true; only the content
        // depends on the result.
        end_container();
        if (!controller) return;
        ImGui::SameLine(0.0f, hgap);
        if (begin_container("dash_r", ImVec2(0, 0), 0, 0)) stack({controller, tpak, identity}, model, theme, gap);
        end_container();
        return;
    }

    g_game_fill_h = false;
    if (begin_container("dash_l", ImVec2(kGameColumnW, 0), kChildAutoResizeY, 0)) draw_panel(game, model, theme);
    end_container();
    const bool cards = profile && profile->player_cards;
    if (cards) {
        ImGui::SameLine(0.0f, hgap);
        // With 700 pixels left the column stops at 608, with 500 it takes all 500.
        const float w = std::min(ImGui::GetContentRegionAvail().x, kRightColumnMaxW);
        if (begin_container("dash_r", ImVec2(w, 0), kChildAutoResizeY, 0))
            stack({model->players_hidden ? nullptr : controller, tpak, identity, save}, model, theme, gap);
        end_container();
        return;
    }
    if (!controller) return;
    ImGui::SameLine(0.0f, hgap);
    if (launcher_model_visible_player_count(model) > 2) {
        const float h = std::max(ImGui::GetContentRegionAvail().y, 80.0f);
        if (begin_container("dash_r", ImVec2(0, h), 0, ImGuiWindowFlags_NoScrollbar)) {
            // Keeps 300 pixels plus a gap for the panels below, but gives the controllers at least
            // 100. With 700 available and a gap of 12 they get 388; with 350 the sum is 38, so 100
            // is used.
            const float ctrl_h = std::max(ImGui::GetContentRegionAvail().y - 300.0f - gap, 100.0f);
            if (begin_container("dash_ctrl", ImVec2(0, ctrl_h), 0, 0)) draw_panel(controller, model, theme);
            end_container();
            // The controller panel is already drawn in its own container, so even the first row
            // here needs a gap above it.
            stack({tpak, identity}, model, theme, gap, true);
            vgap(gap);
            // Set just around this one draw, so that the other layouts draw the save panel at its
            // normal height.
            g_save_fill_h = true;
            draw_panel(save, model, theme);
            g_save_fill_h = false;
        }
        end_container();
    } else {
        if (begin_container("dash_r", ImVec2(0, 0), kChildAutoResizeY, 0))
            stack({controller, tpak, identity, save}, model, theme, gap);
        end_container();
    }
}

void draw_settings(LauncherModel *model, const LauncherTheme &theme) {
    const SystemProfile *profile = model->profile;
    if (profile && profile->id && strcmp(profile->id, "psx") == 0) {
        static int last_settings_frame = -10;
        const int frame = ImGui::GetFrameCount();
        // The page counts as entered again unless it was also drawn on the previous frame. Last
        // drawn at 100, a draw at 101 is a continuation and one at 150 a new entry. The start
        // value of -10 makes the first draw an entry too.
        const bool reentered = last_settings_frame != frame - 1;
        last_settings_frame = frame;
        if (ImGui::BeginTabBar("Settings tabs")) {
            // Selects General for the entry frame alone; passed on each frame, the flag would hold
            // the user on that tab.
            const ImGuiTabItemFlags general = reentered ? ImGuiTabItemFlags_SetSelected : 0;
            if (ImGui::BeginTabItem("General", nullptr, general)) {
                draw_psx_settings_page(model, theme, 0);
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem("Display")) {
                draw_psx_settings_page(model, theme, 1);
                ImGui::EndTabItem();
            }
            if (psx_has_pgxp_page(model) && ImGui::BeginTabItem("PGXP")) {
                draw_psx_settings_page(model, theme, 2);
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem("Hotkeys")) {
                panel_hotkeys_draw(model, &theme);
                ImGui::EndTabItem();
            }
            ImGui::EndTabBar();
        }
        // The tabs replace the composed page, so this profile's settings_panels list is not read
        // here.
        return;
    }

    const float gap = th_column_gap(theme);
    const float hgap = th_hgap(gap);
    // The room one row needs: a long label, 150 pixels for its control and three gaps. With a
    // label of 200 and a gap of 12 that is 386, so 800 available pixels (half is 394) give two
    // columns and 780 (half is 384) give one.
    const float need = text_w("Affine background smoothing") + 150.0f + 3 * gap;
    const float half = (ImGui::GetContentRegionAvail().x - gap) * 0.5f;
    g_settings_two_col = need <= half;
    const float col_w = g_settings_two_col ? half : ImGui::GetContentRegionAvail().x;
    const char *const *list = profile ? profile->settings_panels : nullptr;
    const PanelSpec *video = find_composed(list, "video", model);
    const PanelSpec *audio = find_composed(list, "audio", model);
    const PanelSpec *hotkeys = find_composed(list, "hotkeys", model);

    const ImVec2 left_top = ImGui::GetCursorPos();
    float left_bottom = left_top.y;
    if (video) {
        // Side by side, a box without optional rows gets the fixed height so that short video and
        // audio boxes line up; otherwise it fits its content.
        const bool fixed = g_settings_two_col && !video_extended(model);
        if (begin_container("set_l", ImVec2(col_w, fixed ? kSettingsFixedH : 0), fixed ? 0 : kChildAutoResizeY, 0))
            draw_panel(video, model, theme);
        end_container();
        // The item rectangle is in screen coordinates while SetCursorPos wants window ones with
        // scrolling included: bottom 700, window top 100 and scroll 50 give 650. It must follow
        // end_container, when the box is the last item.
        left_bottom = ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y + ImGui::GetScrollY();
    }
    float right_x = left_top.x, right_bottom = left_top.y;
    bool have_audio = false;
    if (audio) {
        const bool fixed = g_settings_two_col && !audio_extended(model);
        if (video && g_settings_two_col) {
            ImGui::SameLine(0.0f, hgap);
        } else if (video) {
            ImGui::SetCursorPos(ImVec2(left_top.x, left_bottom + gap));
        }
        // Remembered so that the further panels line up under the audio box, whichever column it
        // landed in.
        right_x = ImGui::GetCursorPosX();
        if (begin_container("set_r", ImVec2(col_w, fixed ? kSettingsFixedH : 0), fixed ? 0 : kChildAutoResizeY, 0))
            draw_panel(audio, model, theme);
        end_container();
        right_bottom = ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y + ImGui::GetScrollY();
        have_audio = true;
    }
    bool further = false;
    // Further panels come in the order of the profile's list. The three skipped ids have their own
    // places on the page.
    for (const char *const *p = list; p && *p; ++p) {
        const char *id = *p;
        if (!*id || strcmp(id, "video") == 0 || strcmp(id, "audio") == 0 || strcmp(id, "hotkeys") == 0) continue;
        const PanelSpec *row = find_composed(list, id, model);
        if (!row || row->layout != 1) continue;
        // Without an audio box there is no right column to continue, so the panel is drawn in the
        // normal flow.
        if (!have_audio) {
            draw_panel(row, model, theme);
            continue;
        }
        char name[48];
        // Each container needs a name of its own, such as "set_r_input", or panels would share one
        // child window.
        snprintf(name, sizeof name, "set_r_%s", id);
        ImGui::SetCursorPos(ImVec2(right_x, right_bottom + gap));
        if (begin_container(name, ImVec2(col_w, 0), kChildAutoResizeY, 0)) draw_panel(row, model, theme);
        end_container();
        right_bottom = ImGui::GetItemRectMax().y - ImGui::GetWindowPos().y + ImGui::GetScrollY();
        further = true;
    }
    // The loop left the cursor under the last panel on the right. With bottoms at 500 and 620 and
    // a gap of 12, hotkeys start at 632 on the left edge, clear of both columns.
    if (have_audio && further) ImGui::SetCursorPos(ImVec2(left_top.x, std::max(left_bottom, right_bottom) + gap));
    if (hotkeys) draw_panel(hotkeys, model, theme);
}
