// The display card of the settings page: rows that edit the display fields of
// the settings block, each offered only when the game's launch description
// sets its capability flag. Nothing is written to disk; the game takes the
// block back when the launcher returns.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "imgui_compat.h"
#include "launcher_frame.h"
#include "launcher_pickers.h"
#include "launcher_widgets.h"
#include "settings_panels.h"
#include "settings_rows.h"

using settings_rows::check_row;
using settings_rows::combo;
using settings_rows::cycle_row;
using settings_rows::delayed_tip;
using settings_rows::fit_labels;
using settings_rows::kRowHeight;

namespace {

// One entry of a combo: the number stored in the settings block and the text shown for it.
struct Choice {
    int32_t value;
    const char *label;
};

// The scales the game's window takes (it opens at the largest of them that
// fits the screen).
constexpr Choice kScaleChoices[] = {{1, "1x"}, {2, "2x"}, {3, "3x"}, {4, "4x"},
                                    {5, "5x"}, {6, "6x"}, {7, "7x"}, {8, "8x"}};
// The position of each entry equals its value, because row_fullscreen uses the clamped mode as an
// index into this table. Keep both in step when adding or moving an entry.
constexpr Choice kFullscreenChoices[] = {{0, "Off"}, {1, "Borderless"}, {2, "Exclusive"}};
// Indexed directly by the number of frames in row_run_ahead, so entry 0 must stay "Off" and the
// values must run upwards without gaps.
constexpr Choice kRunAheadChoices[] = {{0, "Off"}, {1, "1 frame"}, {2, "2 frames"}, {3, "3 frames"}, {4, "4 frames"}};
// The stored values are not in table order, so this table is searched by value and not indexed by
// mode. VRR must stay last: row_vsync_full drops it by offering only the first three entries.
constexpr Choice kVsyncChoices[] = {{2, "Off"}, {1, "On"}, {3, "Adaptive"}, {4, "VRR"}};

// The launch description states these through the model's own flag names.
bool offers_screen_model(const LauncherModel *m) { return m->has_screen_kind; }
bool offers_vrr(const LauncherModel *m) { return m->vsync_four_state; }
bool hides_smooth_motion(const LauncherModel *m) { return !m->has_smooth_motion; }

// A model without a profile, or a profile without an ID, matches nothing.
bool is_profile(const LauncherModel *m, const char *id) {
    return m->profile && m->profile->id && strcmp(m->profile->id, id) == 0;
}

template <size_t N>
float fit_choices(const char *row, const LauncherTheme &theme, const Choice (&table)[N], size_t count = N) {
    // The array has room for the whole table, but only the first count entries are filled and
    // passed on. The count must therefore not exceed N.
    const char *labels[N];
    for (size_t i = 0; i < count; ++i) labels[i] = table[i].label;
    return fit_labels(row, theme, labels, (int)count, true);
}

// A labelled combo over a choice table, showing `current`'s entry selected:
// true with the entry's value in `picked` only when the user picks one.
template <size_t N>
bool choice_combo(const char *row, const char *id, const LauncherTheme &theme, const Choice (&table)[N],
                  const char *preview, int current, int *picked) {
    // The width comes from all the labels and not from the current one, so the control keeps its
    // size when the choice changes.
    const float w = fit_choices(row, theme, table);
    row_label_right(row, theme, w);
    ImGui::SetNextItemWidth(w);
    bool chosen = false;
    if (combo(id, preview)) {
        // An entry is marked by comparing values, so a stored value that is not in the table
        // leaves the list without a marked entry.
        for (const Choice &c : table)
            if (tui::selectable(c.label, c.value == current)) {
                *picked = c.value;
                chosen = true;
            }
        ImGui::EndCombo();
    }
    return chosen;
}

// The stored value stays as it is until the user picks a scale. The row
// shows the scale the game opens with on this screen (the largest up to the
// chosen one that fits), and beside it a chosen one that is larger.
void row_window_scale(LauncherModel *m, const LauncherTheme &theme) {
    int32_t &scale = m->settings.window_scale;
    const bool windowed = m->settings.fullscreen == 0;
    // Full screen ignores the scale, so the row is greyed out for both other modes. The matching
    // BeginDisabled and EndDisabled enclose the note as well.
    ImGui::BeginDisabled(!windowed);
    const int last = (int)std::size(kScaleChoices);
    const int listed = std::clamp((int)scale, 1, last);
    // Without a callback the row falls back to the stored scale held to 1..8. The callback gets
    // the stored value as it is, and its answer is clamped too, because it is used as an index
    // into the table below.
    const int opens = std::clamp(m->window_scale_fn ? (int)m->window_scale_fn(scale) : listed, 1, last);
    char note[48] = "";
    // Compares the stored scale with the one that opens. If 6 is stored and the callback answers
    // 4, the combo shows 4x and the note reads "6x chosen: too large".
    if (scale > opens) snprintf(note, sizeof note, "%dx chosen: too large", (int)scale);
    int picked = opens;
    // Only a real pick is stored. Writing the shown scale back on each draw would replace a chosen
    // 6 by 4 merely because the present screen is small.
    if (choice_combo("Window scale", "##window_scale", theme, kScaleChoices, kScaleChoices[opens - 1].label, opens,
                     &picked) &&
        windowed)
        scale = picked;
    delayed_tip("Window scale applies to windowed mode only.", true);
    if (note[0]) {
        // Under the combo, ending where the column ends: the combo stays in
        // the column the other rows' controls share, so the arrows move
        // between them as they lie.
        const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
        // Right-aligns the note, but never left of the current cursor, so a note wider than the
        // column starts at the column's left edge.
        ImGui::SetCursorScreenPos(ImVec2(std::max(ImGui::GetCursorScreenPos().x, right - text_w(note)),
                                         ImGui::GetCursorScreenPos().y));
        tui::text_colored(theme.text_muted, note);
    }
    ImGui::EndDisabled();
}

void row_fullscreen(LauncherModel *m, const LauncherTheme &theme) {
    int32_t &mode = m->settings.fullscreen;
    // Clamped because it serves as an index for the preview: a stored 7 previews as "Exclusive".
    // The setting itself changes only when the user picks an entry.
    const int shown = std::clamp(mode, 0, 2);
    int picked = shown;
    if (choice_combo("Fullscreen", "##fullscreen", theme, kFullscreenChoices, kFullscreenChoices[shown].label, mode,
                     &picked))
        mode = picked;
}

void row_run_ahead(LauncherModel *m, const LauncherTheme &theme) {
    int32_t &frames = m->settings.run_ahead;
    // The range test guards the table lookup. A depth outside 0..4 shows an empty preview and
    // stays stored until the user picks another.
    const char *preview = frames >= 0 && frames <= 4 ? kRunAheadChoices[frames].label : "";
    int picked = frames;
    if (choice_combo("Run-ahead", "##run_ahead", theme, kRunAheadChoices, preview, frames, &picked) &&
        m->has_run_ahead)
        frames = picked;
    delayed_tip("Emulate ahead and show a frame from the future, so\nthe game's own input lag is hidden. Each frame of "
                "depth\ncosts one extra emulated frame -- start at 1.\n\nLocal only: the runtime turns it off during "
                "netplay,\nwhere a peer's input cannot be predicted.");
}

// Offers the aspect choice as a cycling button. The row appears when the game brings its own
// labels or when the aspect mask has at least one bit set.
void draw_aspect_row(LauncherModel *m, const LauncherTheme &theme) {
    const bool game_labels = m->aspect_labels && m->aspect_count > 0;
    if (!game_labels && m->aspect_mask == 0) return;
    const char *label = m->aspect_row_label && *m->aspect_row_label ? m->aspect_row_label : "Aspect ratio";
    float w = settings_cycle_w(m, label, theme, launcher_model_cycle_aspect, launcher_model_aspect_label);
    // The experimental mark stands to the right of the button, so its width and the 8 pixel gap
    // are reserved together with the button's.
    const float extra = m->aspect_experimental ? text_w("EXPERIMENTAL") + 8.0f : 0.0f;
    row_label_right(label, theme, w + extra);
    ImGui::PushID("aspect_ratio");
    char text[96];
    // The fixed part after ### keeps the button's ID the same while the aspect name in front of it
    // changes with each press.
    snprintf(text, sizeof text, "%s###cycle", launcher_model_aspect_label(m));
    if (tui::button(text, ImVec2(w, kRowHeight))) launcher_model_cycle_aspect(m);
    delayed_tip(m->aspect_tooltip);
    ImGui::PopID();
    if (m->aspect_experimental) {
        ImGui::SameLine(0.0f, 8.0f);
        ImGui::AlignTextToFramePadding();
        tui::text_colored(theme.warn, "EXPERIMENTAL");
    }
}

void draw_render_pipeline_controls(LauncherModel *m, const LauncherTheme &theme) {
    // These rows apply only to the renderer with index 1. Choosing another one hides them but
    // leaves their stored values alone.
    if (!m->has_render_pipeline || m->settings.renderer_index != 1) return;
    check_row(theme, "Render thread", "##render_thread", &m->settings.render_thread);
    delayed_tip("Draws on a separate thread so the game keeps running while a frame renders.\nTurn off if you see "
                "stutter or glitches. Applies at next launch.");
    // The rows below depend on the render thread. This reads the setting after the checkbox above
    // has been handled, so a click greys or frees them in the same frame, and their stored values
    // are kept.
    ImGui::BeginDisabled(m->settings.render_thread == 0);
    check_row(theme, "Present thread", "##present_thread", &m->settings.present_thread);
    delayed_tip("Shows finished frames from another thread so waiting for the display never stalls drawing.\nNeeds "
                "Render thread. Applies at next launch.",
                true);
    if (!hides_smooth_motion(m)) {
        check_row(theme, "Smooth motion", "##frame_generation", &m->settings.smooth_motion);
        delayed_tip("Adds extra in-between frames up to your display's refresh rate, made from the camera.\nAdds up "
                    "to one frame of delay. Needs Render thread. Applies at next launch.",
                    true);
    }
    ImGui::EndDisabled();
}

// Gives the number of entries the renderer combo lists. A list of IDs is counted as given, even
// when it is empty; labels without a usable count, and no list at all, give the two built-in
// choices.
int renderer_choice_count(const LauncherModel *m) {
    if (m->renderer_ids) return m->renderer_count;
    if (m->renderer_labels) return m->renderer_count < 1 ? 2 : m->renderer_count;
    return 2;
}

void row_renderer(LauncherModel *m, const LauncherTheme &theme) {
    const int n = renderer_choice_count(m);
    float widest = 0.0f;
    // Measures every label in the list so that the combo does not change its width with the
    // selection.
    for (int i = 0; i < n; ++i) widest = std::max(widest, text_w(launcher_model_renderer_label_at(m, i)));
    const float w = settings_fit_w("Renderer", theme, widest, true);
    row_label_right("Renderer", theme, w);
    ImGui::SetNextItemWidth(w);
    if (combo("##renderer", launcher_model_renderer_label(m))) {
        for (int i = 0; i < n; ++i) {
            const char *label = launcher_model_renderer_label_at(m, i);
            // An entry without a label is left out of the list, but the others keep their index,
            // which is what gets stored.
            if (!label || !*label) continue;
            ImGui::PushID(i);
            if (tui::selectable(label, i == m->settings.renderer_index)) {
                // With IDs, the index and the ID are stored together and must name the same
                // renderer. Without them the ID is cleared, so that no ID from an earlier choice
                // remains beside the new index.
                if (m->renderer_ids) {
                    m->settings.renderer_index = std::min(i, n - 1);
                    const char *id = m->renderer_ids[m->settings.renderer_index];
                    copy_str(m->settings.renderer_id, sizeof m->settings.renderer_id, id ? id : "");
                } else {
                    // Without labels there are just the two built-in renderers, so the index is
                    // held to 0 or 1.
                    m->settings.renderer_index = std::min(i, m->renderer_labels ? n - 1 : 1);
                    m->settings.renderer_id[0] = '\0';
                }
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    delayed_tip(launcher_model_renderer_label(m));
    if (m->renderer_note && *m->renderer_note) tui::text_colored(theme.text_muted, m->renderer_note);
}

void row_resolution(LauncherModel *m, const LauncherTheme &theme) {
    // The game's own list is used only when labels, values and a positive count are all present.
    // Otherwise the row becomes a supersampling cycle, so a game gets one of the two rows and not
    // both.
    if (m->internal_res_labels && m->internal_res_values && m->internal_res_count > 0) {
        // Finds the first entry whose value equals the stored one; the loop stops as soon as it
        // has a match. If none fits, -1 remains, the preview is empty and no entry is marked.
        int matched = -1;
        for (int i = 0; i < m->internal_res_count && matched < 0; ++i)
            if (m->internal_res_values[i] == m->settings.internal_resolution) matched = i;
        const float w =
            fit_labels("Internal resolution", theme, m->internal_res_labels, m->internal_res_count, true);
        row_label_right("Internal resolution", theme, w);
        ImGui::SetNextItemWidth(w);
        const char *preview = matched >= 0 && m->internal_res_labels[matched] ? m->internal_res_labels[matched] : "";
        if (combo("##internal_resolution", preview)) {
            for (int i = 0; i < m->internal_res_count; ++i) {
                const char *label = m->internal_res_labels[i];
                // Skips unnamed entries without renumbering the rest, so the index still finds the
                // right value when an entry is picked.
                if (!label || !*label) continue;
                ImGui::PushID(i);
                if (tui::selectable(label, i == matched)) m->settings.internal_resolution = m->internal_res_values[i];
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        delayed_tip("Renders the game at this height, not an upscale.\nCost grows with the square of the "
                    "scale.\nMatch display uses your monitor's full resolution.\nApplies when the game starts.\nAuto "
                    "renders at your monitor's resolution and steps down\nwhen the game would miss frames, then back "
                    "up.\nNetplay: your view only; other players are unaffected.");
        if (m->internal_res_note && *m->internal_res_note)
            tui::text_wrapped_colored(theme.text_muted, m->internal_res_note);
        return;
    }
    cycle_row(m, theme, "Supersampling", "supersampling", launcher_model_cycle_supersampling,
              launcher_model_supersampling_label);
    delayed_tip("Internal-resolution SSAA.\nOffline: full software/GL supersampling.\nNetplay (OpenGL): present "
                "quality via GPU FBO;\nCPU VRAM authority stays at 1x for snaps/digests.");
}

void row_texture_filter(LauncherModel *m, const LauncherTheme &theme) {
    // Any missing part of the game's own list falls back to the model's plain texture filter
    // toggle, so the code below can rely on both arrays and at least one entry.
    if (m->texture_filter_count <= 0 || !m->texture_filter_labels || !m->texture_filter_values) {
        cycle_row(m, theme, "Texture filtering", nullptr, launcher_model_toggle_texture_filter,
                  launcher_model_texture_filter_label);
        return;
    }
    // The game's own list: the next value, wrapping; an unknown value goes to the first.
    cycle_row(
        m, theme, "Texture filtering", nullptr,
        [](LauncherModel *model) {
            int at = -1;
            for (int i = 0; i < model->texture_filter_count && at < 0; ++i)
                if (model->texture_filter_values[i] == model->settings.texture_filter) at = i;
            // With three values, position 0 goes to 1 and position 2 goes to (2 + 1) % 3 = 0. An
            // unknown stored value has no position and starts at entry 0.
            model->settings.texture_filter = model->texture_filter_values[at < 0 ? 0 : (at + 1) % model->texture_filter_count];
        },
        [](const LauncherModel *model) -> const char * {
            for (int i = 0; i < model->texture_filter_count; ++i)
                if (model->texture_filter_values[i] == model->settings.texture_filter)
                    return model->texture_filter_labels[i] ? model->texture_filter_labels[i] : "";
            // An unknown value shows the first entry's label, although a press is needed to store
            // that entry. A null label becomes an empty text.
            return model->texture_filter_labels[0] ? model->texture_filter_labels[0] : "";
        });
}

void row_linear_filter(LauncherModel *m, const LauncherTheme &theme) {
    if (m->no_linear_filter) return;
    if (check_row(theme, "Linear filtering", "##filter", &m->settings.linear_filter) && m->settings.linear_filter &&
        m->has_scaling_filter)
        m->settings.sharp_fractional = 0;
}

// Draws one filter row at most. A scaling filter comes before a texture filter, and plain linear
// filtering is offered when the game has neither.
void row_filter(LauncherModel *m, const LauncherTheme &theme) {
    if (m->has_scaling_filter)
        cycle_row(m, theme, "Scaling filter", nullptr, launcher_model_cycle_scaling_filter,
                  launcher_model_scaling_filter_label);
    else if (m->has_texture_filter)
        row_texture_filter(m, theme);
    else
        row_linear_filter(m, theme);
}

void row_frame_blending(LauncherModel *m, const LauncherTheme &theme) {
    check_row(theme, "Frame blending", "##frame_blend", &m->settings.frame_blending);
    delayed_tip("Average each frame with the previous one.\nSteadies alternate-frame flicker transparency\n(thrusters, "
                "explosions) as a CRT would; costs a\nlittle motion ghosting.");
}

void row_fmv_filter(LauncherModel *m, const LauncherTheme &theme) {
    ImGui::PushID("fmv_filter");
    // With antialiasing off, a greyed "Nearest" button takes the place of the cycle. The stored
    // FMV filter is not changed, so the earlier choice returns once antialiasing is on again.
    if (m->has_antialiasing && m->settings.antialiasing == 0) {
        const float w = settings_fit_w("FMV filtering", theme, text_w("Nearest"), false);
        row_label_right("FMV filtering", theme, w);
        ImGui::BeginDisabled();
        tui::button("Nearest", ImVec2(w, kRowHeight));
        delayed_tip("Antialiasing is off, so video is presented with hard pixels.", true);
        ImGui::EndDisabled();
    } else {
        cycle_row(m, theme, "FMV filtering", nullptr, launcher_model_cycle_fmv_filter, launcher_model_fmv_filter_label);
    }
    ImGui::PopID();
}

void row_scanlines(LauncherModel *m, const LauncherTheme &theme) {
    TarvexLauncherCSettings &s = m->settings;
    row_label("Scanlines", theme);
    bool on = s.scanlines != 0;
    if (tui::checkbox("##scanlines", &on)) {
        s.scanlines = on ? 1 : 0;
        // A strength of 0 would make the newly enabled scanlines invisible, so switching them on
        // raises it to 50. Any other stored strength is kept.
        if (on && s.scanline_strength == 0) s.scanline_strength = 50;
    }
    delayed_tip("Darkens the gaps between display lines for a CRT look.\nApplied at the console's own scanline pitch; "
                "cleanest when the\nwindow is at least twice the console's line count tall.");
    // Tests the setting after the checkbox has stored it, so the strength slider appears or goes
    // away in the same frame as the click.
    if (!s.scanlines) return;
    row_label("Scanline strength", theme);
    ImGui::PushID("scanline_strength");
    // A strength outside 1..100 is shown as 50, but it is replaced only when the slider is moved.
    int strength = s.scanline_strength >= 1 && s.scanline_strength <= 100 ? s.scanline_strength : 50;
    ImGui::SetNextItemWidth(150.0f);
    if (tui::slider_int("##scanline_strength", &strength, 1, 100, "%d%%")) s.scanline_strength = std::clamp(strength, 1, 100);
    ImGui::PopID();
}

void row_frame_interpolation(LauncherModel *m, const LauncherTheme &theme) {
    check_row(theme, "Frame interpolation", "##fi", &m->settings.frame_interpolation);
    // Read after the checkbox has done its work, so the target row follows a click at once. Hiding
    // the row leaves the stored target as it is.
    if (m->settings.frame_interpolation)
        cycle_row(m, theme, "Presentation target", nullptr, launcher_model_cycle_interp_fps,
                  launcher_model_interp_fps_label);
}

// Stands in for the normal VSync row while a mod forces VSync off. It returns true when it has
// drawn the row, and callers then skip their own. The user's stored mode is not changed.
bool draw_vsync_overridden_row(LauncherModel *m, const LauncherTheme &theme) {
    const char *mod = launcher_model_vsync_forced_off_by(m);
    if (!mod) return false;
    const float w = settings_fit_w("VSync", theme, text_w("Off"), true);
    row_label_right("VSync", theme, w);
    ImGui::BeginDisabled();
    ImGui::SetNextItemWidth(w);
    // The combo is there only for its look, with no entries. EndCombo is still needed if it
    // reports itself open, since ImGui requires the pair to match.
    if (combo("##vsync_overridden", "Off")) ImGui::EndCombo();
    ImGui::EndDisabled();
    char note[192];
    snprintf(note, sizeof note, "Off while this mod is on: %s", mod);
    tui::text_wrapped_colored(theme.text_muted, note);
    return true;
}

void row_vsync_full(LauncherModel *m, const LauncherTheme &theme) {
    int32_t &mode = m->settings.vsync_mode;
    const bool vrr = offers_vrr(m);
    // Without VRR support the first three entries of the table are offered, and the width is
    // measured from the same three.
    const size_t offered = vrr ? 4 : 3;
    const float w = fit_choices("VSync", theme, kVsyncChoices, offered);
    row_label_right("VSync", theme, w);
    ImGui::SetNextItemWidth(w);
    // A mode outside 2..4 reads as "On", so an unset 0 shows the same text as a stored 1.
    const char *preview = mode == 3 ? "Adaptive" : mode == 4 ? "VRR" : mode == 2 ? "Off" : "On";
    if (combo("##vsync_mode", preview)) {
        for (size_t i = 0; i < offered; ++i)
            if (tui::selectable(kVsyncChoices[i].label, kVsyncChoices[i].value == mode)) {
                const int v = kVsyncChoices[i].value;
                // Checks the picked value once more before storing it, so VRR can be written only
                // for a game that offers it.
                if ((v >= 1 && v <= 3) || (v == 4 && vrr)) mode = v;
            }
        ImGui::EndCombo();
    }
    delayed_tip("VRR: software-paced presentation for variable-refresh displays.\nOn: the swap waits for the panel — "
                "no tearing.\nOff: swap immediately — lowest display latency, may tear.\nAdaptive: vsync while the "
                "game keeps up, immediate when it drops below the refresh rate.\n\nThe runtime still paces frames to "
                "the console's own rate either way, so Off does not run the game fast.");
}

// The short list knows just on and off. Any mode other than 2 counts as on, so a stored 3 shows as
// ticked; a click turns it into 2, and the next click gives 1 and not 3 again.
void row_vsync_short(LauncherModel *m, const LauncherTheme &theme) {
    row_label_right("VSync", theme, ImGui::GetFrameHeight());
    bool on = m->settings.vsync_mode != 2;
    if (tui::checkbox("##vsync", &on)) m->settings.vsync_mode = m->settings.vsync_mode == 2 ? 1 : 2;
    delayed_tip("On: the swap waits for the panel — no tearing.\nOff: swap immediately — lowest display latency, may "
                "tear.\n\nThe runtime still paces frames to the console's own rate either way, so Off does not run "
                "the game fast.");
}

void rows_rewind(LauncherModel *m, const LauncherTheme &theme) {
    check_row(theme, "Rewind", "##rewind_enabled", &m->settings.rewind_enabled);
    delayed_tip("Preview earlier moments and continue from one (F8, or Select+R3).\nTurning rewind off clears the "
                "stored history.");
    // Depth and interval matter only while rewind is on. They are greyed out, not reset, so both
    // values are still there when rewind is switched on again.
    ImGui::BeginDisabled(m->settings.rewind_enabled == 0);
    cycle_row(m, theme, "Rewind buffer", nullptr, launcher_model_cycle_rewind_depth, launcher_model_rewind_depth_label);
    delayed_tip("How many local rewind snapshots to keep (50 / 100 / 150 / 200).\nKeeping more history uses more "
                "memory.\nTakes effect on the next launch.");
    cycle_row(m, theme, "Rewind interval", nullptr, launcher_model_cycle_rewind_interval,
              launcher_model_rewind_interval_label);
    delayed_tip("Frames between rewind snapshots (1 / 4 / 8 / 12 / 15 / 30).\nSmaller intervals give finer control "
                "when choosing a moment.\nTakes effect on the next launch.");
    ImGui::EndDisabled();
}

// The folder's last path component, or the whole path in the short list.
void hd_pack_path_text(const LauncherModel *m, const LauncherTheme &theme, bool whole, float width) {
    const char *path = m->settings.hd_pack_path;
    const char *shown = whole ? (*path ? path : "(not set)") : "(none selected)";
    if (!whole && *path) {
        // Each separator moves the start behind it, so the text after the last one remains:
        // "/packs/hd/forest" shows as "forest". Both slash styles count, and a path without either
        // is shown whole.
        shown = path;
        for (const char *p = path; *p; ++p)
            if (*p == '/' || *p == '\\') shown = p + 1;
    }
    char elided[512];
    // The width is kept at 1 pixel or more, since the room left on the line can shrink to nothing
    // in a narrow window.
    elide_left(shown, std::max(width, 1.0f), elided, sizeof elided);
    ImGui::AlignTextToFramePadding();
    tui::text_colored(theme.text_muted, elided);
    // The tooltip gives the full path, because the text on the row may be shortened to the last
    // folder or to the room available.
    if (*path && ImGui::IsItemHovered()) tui::tooltip(path);
}

// The full list shows only the checkbox and the folder's name. The short list adds the Browse
// button, so the folder can be changed from there.
void row_hd_textures(LauncherModel *m, const LauncherTheme &theme, bool short_list) {
    bool on = m->settings.hd_textures != 0;
    if (tui::checkbox(short_list ? "HD texture pack" : "HD textures", &on)) m->settings.hd_textures = on ? 1 : 0;
    ImGui::SameLine();
    if (!short_list) {
        hd_pack_path_text(m, theme, false, ImGui::GetContentRegionAvail().x);
        return;
    }
    const float browse_w = 78.0f;
    // Leaves room for the Browse button and the spacing, with a floor of 50 pixels: 260 available
    // with a spacing of 8 gives 174 for the path.
    const float room = std::max(ImGui::GetContentRegionAvail().x - browse_w - th_spacing(theme), 50.0f);
    hd_pack_path_text(m, theme, true, room);
    ImGui::SameLine();
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - browse_w));
    if (tui::button("Browse", ImVec2(browse_w, kRowHeight)))
        ui_pick_folder(m, "Select HD pack folder (contains hires.txt)", [m](const char *path) {
            // A null path keeps the current folder. The lambda captures the model pointer and not
            // a copy, so the model has to outlive any call the picker still makes.
            if (path) copy_str(m->settings.hd_pack_path, sizeof m->settings.hd_pack_path, path);
        });
}

void row_screen_layout(LauncherModel *m, const LauncherTheme &theme) {
    ImGui::PushID("screen_layout");
    cycle_row(m, theme, "Screen layout", nullptr, launcher_model_cycle_display_layout,
              launcher_model_display_layout_label);
    ImGui::PopID();
}

// The list for games without any of the deeper display options that any_deep_display tests. The
// order of the calls is the order on screen.
void draw_short_list(LauncherModel *m, const LauncherTheme &theme) {
    row_window_scale(m, theme);
    draw_render_pipeline_controls(m, theme);
    row_fullscreen(m, theme);
    if (m->display_layout_count > 0) row_screen_layout(m, theme);
    draw_aspect_row(m, theme);
    if (m->has_integer_scale) check_row(theme, "Integer scaling", "##intscale", &m->settings.integer_scale);
    if (m->has_scaling_filter)
        cycle_row(m, theme, "Scaling filter", nullptr, launcher_model_cycle_scaling_filter,
                  launcher_model_scaling_filter_label);
    else
        row_linear_filter(m, theme);
    if (m->has_affine_smoothing)
        check_row(theme, "Affine background smoothing", "##affine_filter", &m->settings.affine_smoothing);
    if (m->has_frame_blending) row_frame_blending(m, theme);
    if (m->has_run_ahead) row_run_ahead(m, theme);
    // The override row is tried first, and its result decides whether the normal row is drawn, so
    // VSync never appears twice.
    if (m->has_vsync && !draw_vsync_overridden_row(m, theme)) row_vsync_short(m, theme);
    draw_shader_row(m, theme);
    if (m->has_hd_textures) row_hd_textures(m, theme, true);
}

// The list for games with at least one deeper display option. It shares most rows with the short
// list but uses the full VSync combo and the HD texture row without Browse.
void draw_full_list(LauncherModel *m, const LauncherTheme &theme) {
    // A game that states its own window sizes gets them in place of the whole-number scales; the
    // two rows are alternatives.
    if (m->has_window_size)
        cycle_row(m, theme, "Window size", nullptr, [](LauncherModel *model) { launcher_model_cycle_window_size(model); },
                  launcher_model_window_size_label);
    else
        row_window_scale(m, theme);
    if (m->has_integer_scale) check_row(theme, "Integer scaling", "##intscale", &m->settings.integer_scale);
    // A game that brings renderer IDs but no entries would give an empty combo, so the row is left
    // out. any_deep_display applies the same condition, and the two should be changed together.
    if (m->has_renderer_choice && !(m->renderer_ids && m->renderer_count < 1)) row_renderer(m, theme);
    draw_render_pipeline_controls(m, theme);
    if (m->has_automatic_quality) {
        check_row(theme, "Automatic quality", "##automatic_quality", &m->settings.automatic_quality);
        tui::text_wrapped_colored(theme.text_muted,
                                  "When enabled, resolution and SSAA are targets. The game may lower them to keep up. "
                                  "Gameplay Graphics settings show the current quality.");
    }
    if (m->has_internal_resolution) row_resolution(m, theme);
    row_fullscreen(m, theme);
    if (m->display_layout_count > 0) row_screen_layout(m, theme);
    draw_aspect_row(m, theme);
    row_filter(m, theme);
    if (m->has_frame_blending) row_frame_blending(m, theme);
    if (m->has_antialiasing)
        cycle_row(m, theme, "Antialiasing", "antialiasing", launcher_model_cycle_aa, launcher_model_aa_label);
    if (m->has_fmv_filter) row_fmv_filter(m, theme);
    if (m->has_affine_smoothing)
        check_row(theme, "Affine background smoothing", "##affine_filter", &m->settings.affine_smoothing);
    draw_shader_row(m, theme);
    if (offers_screen_model(m))
        cycle_row(m, theme, "Screen model", nullptr, launcher_model_cycle_screen_kind,
                  launcher_model_screen_kind_label);
    if (m->has_scanlines) row_scanlines(m, theme);
    // Interpolation is hidden for renderer index 0, but only when the game lets the user choose a
    // renderer; without that choice the index is not considered.
    if (m->has_frame_interpolation && (!m->has_renderer_choice || m->settings.renderer_index != 0))
        row_frame_interpolation(m, theme);
    if (m->has_vsync && !draw_vsync_overridden_row(m, theme)) row_vsync_full(m, theme);
    if (m->has_skip_fmv) check_row(theme, "Skip FMVs", "##skipfmv", &m->settings.skip_fmv);
    if (m->has_rewind) rows_rewind(m, theme);
    if (m->has_run_ahead) row_run_ahead(m, theme);
    if (m->has_hd_textures) row_hd_textures(m, theme, false);
}

}  // namespace

// Picks between the two lists and also takes part in deciding whether the card may fill its
// column. A flag tested here moves a game to the full list, so a row that exists only there needs
// its flag here, or it would not show for a game that has nothing else.
bool any_deep_display(const LauncherModel *m) {
    const bool renderer = m->has_renderer_choice && (!m->renderer_ids || m->renderer_count > 0);
    return m->has_window_size || renderer || m->has_internal_resolution || m->has_automatic_quality ||
           m->has_antialiasing || m->has_texture_filter || offers_screen_model(m) || m->has_scanlines ||
           m->has_fmv_filter || m->has_frame_interpolation || m->has_skip_fmv || m->has_rewind;
}

void draw_display_controls(LauncherModel *m, const LauncherTheme &theme) {
    // Named so that it lives until the function returns; an unnamed object would end before the
    // first row is drawn.
    const SettingsColumn column;
    eyebrow_tracked("DISPLAY");
    if (g_psx_compact_settings) draw_psx_compact_display_rows(m, theme);
    // This profile gets the full screen row and then returns, whatever other capability flags the
    // model sets.
    if (is_profile(m, "ps2")) {
        row_fullscreen(m, theme);
        return;
    }
    if (any_deep_display(m))
        draw_full_list(m, theme);
    else
        draw_short_list(m, theme);
}

void panel_video_draw(LauncherModel *model, const LauncherTheme *theme) {
    const LauncherModel *m = model;
    // The card fills the column without scrolling only when none of these options adds a row. In
    // that form anything too tall would be cut off without a scroll bar, so otherwise the card's
    // height follows its content.
    const bool fills = g_settings_two_col && !any_deep_display(m) && !(m->aspect_labels && m->aspect_count > 0) &&
                       m->aspect_mask == 0 && m->display_layout_count <= 0 && !m->has_shader &&
                       !m->has_scaling_filter && !m->has_affine_smoothing && !m->has_frame_blending && !m->has_vsync &&
                       !m->has_run_ahead && !m->has_integer_scale && !m->has_hd_textures;
    const bool open = fills ? begin_child("disp", ImVec2(0, 0), kChildBorder,
                                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)
                            : begin_child("disp", ImVec2(0, 0), kChildBorder | kChildAutoResizeY, 0);
    // Drawing depends on the child being visible, but closing it does not: ImGui needs the end
    // call for each begun child.
    if (open) draw_display_controls(model, *theme);
    end_child();
}
