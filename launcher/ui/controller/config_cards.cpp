// The optional cards of the controller configuration page: the controller
// pak, the mouse of a Keyboard + Mouse player, motion aiming for player 1,
// the light gun and the 3D camera keys. Mouse, motion and light-gun values
// live in the model's settings block; the light gun and the camera keys are
// also written to the NES keybinds.ini at once.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "binding_dispatch.h"
#include "connected_pads.h"
#include "controller_screens.h"
#include "imgui_compat.h"
#include "ini_files.h"
#include "launcher_families.h"
#include "launcher_widgets.h"
#include "nes_gb_binds.h"

namespace {

// Each card is drawn from the model every frame and edits it in place. Mouse and motion values are
// simply stored in the settings, while the light gun and camera reset, when bindings are not held
// in the config, write an ini file and undo in memory what could not be written. The motion card
// looks up player 1's pad in the global pad list, scales its gyro rate and hands the result to the
// meter. Camera rows only open a capture and show labels refreshed beforehand. Many controls also
// report themselves to the UI probe.
const char *const kMouseRows[3] = {"Left click", "Right click", "Middle click"};
// The order is the camera action index, shared with kPadDefaults, the model's camera labels and
// capture_camera_action's counterpart camera_capture_action, so entries cannot be reordered here
// alone.
const char *const kActionLabels[12] = {"Look up",   "Look down", "Look left",       "Look right",
                                       "Roll left", "Roll right", "Zoom in",        "Zoom out",
                                       "Sprites smaller", "Sprites larger", "Reset view", "Toggle Voxel 3D"};
// Display text only: the rows print it, and no pad binding is read from or written to it.
const char *const kPadDefaults[12] = {"Right stick up", "Right stick down", "Right stick left", "Right stick right",
                                      "-", "-", "-", "-", "-", "-", "-", "-"};

// Full scale of the motion output, the game's aim range.
constexpr float kGyroFullScale = 1536.0f;

bool is_profile(const LauncherModel *m, const char *id) {
    return m->profile && m->profile->id && strcmp(m->profile->id, id) == 0;
}

const char *nes_keybinds_path() { return launcher_keybinds_path_or("keybinds.ini"); }

// Never returns null or an empty string. Zero, negative, out-of-range and unnamed codes all become
// "None", which camera_reset also writes to the file for a key without a default.
const char *scancode_name_or_none(int32_t code) {
    const char *name = code > 0 && code < SDL_NUM_SCANCODES ? SDL_GetScancodeName((SDL_Scancode)code) : nullptr;
    return name && *name ? name : "None";
}

// A float slider that stores only finite values, clamped to its range.
void clamped_slider(const char *id, float *stored, float lo, float hi, const char *format) {
    // The slider works on a copy, so a rejected value never reaches the settings, not even for one
    // frame.
    float value = *stored;
    ImGui::SetNextItemWidth(200.0f);
    const bool changed = ImGui::SliderFloat(id, &value, lo, hi, format, ImGuiSliderFlags_AlwaysClamp);
    ui_probe_last("slider", id, ImGui::GetColorU32(ImGuiCol_Text));
    // The finite test has to come first: comparisons with NaN are false, so std::clamp would pass
    // it through unchanged.
    if (changed && std::isfinite(value)) *stored = std::clamp(value, lo, hi);
}

void report(const char *kind, const char *label, ImVec2 min, ImVec2 max, ImU32 color) {
    if (g_ui_probe) g_ui_probe(UiProbeItem{kind, label, min, max, true, color, false});
}

// --- Motion ---------------------------------------------------------------

// Player 1's connected pad, or null.
const LauncherPad *motion_pad(const LauncherModel *m) {
    const TarvexLauncherCSettings &s = m->settings;
    // The count is bounded by the array's capacity before it is used to index g_pads.
    const int count = std::clamp(g_pad_count, 0, (int)kLauncherMaxPads);
    if (s.player_source[0] != 2 || count == 0) return nullptr;
    const char *guid = s.player_pad_guid[0];
    const int live = m->player_live_pad[0];
    for (int i = 0; i < count; ++i) {
        const LauncherPad &pad = g_pads[i];
        // Empty GUIDs never match; otherwise a player without a stored GUID would pair with the
        // first pad that reports none.
        const bool same_guid = guid[0] && pad.guid[0] && strcmp(pad.guid, guid) == 0;
        // With a live instance id, either that id or the stored GUID is enough; with id 0 only the
        // GUID counts. The first match in list order is returned.
        if (live ? pad.instance == live || same_guid : same_guid) return &pad;
    }
    return nullptr;
}

void gyro_meter(const LauncherTheme &theme, float output, bool has_gyro) {
    const float w = std::min(ImGui::GetContentRegionAvail().x, 360.0f);
    const float h = 26.0f;
    const ImVec2 a = ImGui::GetCursorScreenPos();
    // Reserves the meter's space in the layout and gives the probe an item to report; the drawing
    // below goes to the draw list and takes no space itself. The width is kept at 1 or more
    // because ImGui rejects a zero-sized invisible button.
    ImGui::InvisibleButton("##gyro_meter", ImVec2(std::max(w, 1.0f), h));
    ui_probe_last("meter", "##gyro_meter", lvk_u32(theme.control));
    const ImVec2 b(a.x + w, a.y + h);
    ImDrawList *dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(a, b, lvk_u32(theme.control), th_frame_rounding(theme));
    dl->AddRect(a, b, lvk_u32(theme.border), th_frame_rounding(theme));
    const float cx = a.x + w * 0.5f;
    for (int k = -2; k <= 2; ++k) {
        // Ticks stand a fifth of the width apart. The outer ones are 0.4 of the width from the
        // centre, where half the width is full scale, so they mark 80 percent of it.
        const float x = cx + k * 0.2f * w;
        dl->AddLine(ImVec2(x, a.y + 7), ImVec2(x, b.y - 7), lvk_u32(k ? theme.border : theme.text_muted),
                    k ? 1.0f : 2.0f);
    }
    // Full scale lands exactly on the edge: at width 360 an output of 768 moves the marker 90
    // pixels and 1536 moves it 180. The caller must clamp the output, or the marker leaves the
    // frame.
    const float vx = cx + output / kGyroFullScale * w * 0.5f;
    // A negative output puts vx left of the centre, so the corners are ordered with min and max.
    // At zero there is no bar, only the marker.
    if (output != 0.0f)
        dl->AddRectFilled(ImVec2(std::min(cx, vx), a.y + 9), ImVec2(std::max(cx, vx), b.y - 9), lvk_u32(theme.accent),
                          3.0f);
    // The marker is drawn even without a gyro, at the centre and in the warning colour.
    const ImU32 marker = lvk_u32(has_gyro ? theme.good : theme.warn);
    dl->AddLine(ImVec2(vx, a.y + 3), ImVec2(vx, b.y - 3), marker, 3.0f);
    report("marker", "##gyro_meter", ImVec2(vx - 1.5f, a.y + 3), ImVec2(vx + 1.5f, b.y - 3), marker);
}

// --- Light gun -------------------------------------------------------------

// Both light-gun keys into the NES file; false (and the file as it was for
// the failed key) when one could not be written.
bool write_zapper_keys(const LauncherModel *m) {
    const char *path = nes_keybinds_path();
    if (is_profile(m, "nes") && !s_nes_binds_init) tui_nes_binds_init(path);
    // Both results are kept in variables so that a failed first write does not skip the second
    // one.
    const bool mouse = launcher_ini_kv_write(path, "zapper", "mouse", m->zapper_mouse ? "true" : "false");
    const bool crosshair = launcher_ini_kv_write(path, "zapper", "crosshair", m->zapper_crosshair ? "true" : "false");
    if (!mouse || !crosshair) {
        launcher_binds_report_unwritten(path);
        return false;
    }
    // These copies change only after both writes succeed, so they do not take on values the file
    // refused.
    s_nes_zapper_mouse = m->zapper_mouse ? 1 : 0;
    s_nes_zapper_crosshair = m->zapper_crosshair ? 1 : 0;
    return true;
}

void zapper_toggle(LauncherModel *m, const char *label, bool *flag, int32_t *setting) {
    // The checkbox has already flipped the flag when it returns true, which is why a failed write
    // has to flip it back.
    if (!tui::checkbox(label, flag)) return;
    // With bindings in the config no file is touched: the setting becomes 1 for on and -1 for off,
    // never 0.
    if (m->binds_in_config) {
        *setting = *flag ? 1 : -1;
        return;
    }
    // The screen never shows a switch the game would not get.
    if (!write_zapper_keys(m)) *flag = !*flag;
}

// --- Camera ----------------------------------------------------------------

void camera_reset(LauncherModel *m) {
    // The reset acts only on the NES keybinds file, so for other profiles, or with bindings kept
    // in the config, the button does nothing.
    if (!is_profile(m, "nes") || m->binds_in_config) return;
    const char *path = nes_keybinds_path();
    if (!s_nes_binds_init) tui_nes_binds_init(path);
    bool ok = true;
    for (int i = 0; i < kNesCameraKeys; ++i) {
        // The old code is kept so that each key can be rolled back on its own. One failed write
        // does not stop the loop: the other keys are still reset, and the failure is reported once
        // at the end.
        const int32_t before = s_nes_camera_binds[i];
        s_nes_camera_binds[i] = kNesCameraDefaults[i];
        const char *name = scancode_name_or_none(kNesCameraDefaults[i]);
        if (!launcher_ini_kv_write(path, "camera", kNesCameraKeyName[i], name)) {
            s_nes_camera_binds[i] = before;
            ok = false;
        }
    }
    if (!ok) launcher_binds_report_unwritten(path);
    // Runs after failures too, so the labels match the mix of reset and restored keys.
    launcher_binds_refresh_camera(m);
}

void camera_row(LauncherModel *m, const LauncherTheme &theme, int i) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::AlignTextToFramePadding();
    tui::text(kActionLabels[i]);
    ImGui::TableSetColumnIndex(1);
    // Taken before the button is drawn. A click sets camera_capture_active inside the styled
    // block, and testing the model again for the pop would unbalance the style stack.
    const bool listening = m->camera_capture_active && m->camera_capture_action == i;
    char label[64];
    // The part after "###" fixes the button's id per action, so swapping the label for the prompt
    // does not make it a different widget.
    snprintf(label, sizeof label, "%s###cam%d", listening ? "[ press a key... ]" : m->camera_labels[i], i);
    if (listening) ImGui::PushStyleColor(ImGuiCol_Button, lvk_vec4(theme.accent));
    // A width of -FLT_MIN stretches the button to the right edge of its cell.
    if (tui::button(label, ImVec2(-FLT_MIN, 0))) {
        // Closes the other captures first so that only one listens for the next key. Clicking
        // another camera row simply moves the capture to that action.
        m->capture_active = false;
        m->capture_pad = false;
        m->hotkey_capture_active = false;
        m->camera_capture_active = true;
        m->camera_capture_action = i;
    }
    if (listening) ImGui::PopStyleColor();
    ImGui::TableSetColumnIndex(2);
    tui::text_colored(theme.text_muted, kPadDefaults[i]);
}

}  // namespace

// A table's header row with each column reported to the UI probe.
void table_headers_probed() {
    // The row is built by hand because ImGui's TableHeadersRow draws all headers in one call and
    // leaves no point at which to report each one.
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
    for (int c = 0; c < ImGui::TableGetColumnCount(); ++c) {
        // Returns false for a column that is not visible, which is then neither drawn nor
        // reported.
        if (!ImGui::TableSetColumnIndex(c)) continue;
        const char *name = ImGui::TableGetColumnName(c);
        ImGui::PushID(c);
        ImGui::TableHeader(name);
        ImGui::PopID();
        ui_probe_last("column", name, ImGui::GetColorU32(ImGuiCol_Text));
    }
}

void draw_pak_config_card(LauncherModel *m, const LauncherTheme &theme, int player) {
    const LauncherSaveDataScreens *sd = launcher_save_data_screens();
    // Without save data screens the card draws nothing at all, not even its heading.
    if (!sd) return;
    eyebrow_tracked("CONTROLLER PAK");
    sd->pak_kind_picker(m, player, ImGui::GetContentRegionAvail().x);
    // Asked after the picker has run, and only kind 1 gets the transfer part below it.
    if (launcher_model_n64_pak_kind(m, player) == 1) {
        vgap(8);
        sd->pak_body_transfer(m, theme, player);
    }
}

void draw_mouse_card(LauncherModel *m, const LauncherTheme &theme) {
    TarvexLauncherCSettings &s = m->settings;
    eyebrow_tracked("MOUSE");
    row_label("Sensitivity", theme);
    clamped_slider("##msens", &s.mouse_sensitivity, 0.01f, 0.5f, "%.2f");
    // The settings hold integers while the checkbox needs a bool, so it edits a local copy that is
    // written back only on a change.
    bool invert_x = s.mouse_invert_x != 0, invert_y = s.mouse_invert_y != 0;
    if (tui::checkbox("Invert X", &invert_x)) s.mouse_invert_x = invert_x ? 1 : 0;
    if (tui::checkbox("Invert Y", &invert_y)) s.mouse_invert_y = invert_y ? 1 : 0;
    const SystemProfile *p = m->profile;
    // Zero without a profile or button list, and this is what protects name_of: it dereferences p
    // unchecked and is called only for indexes below count.
    const int count = p && p->buttons ? std::max(p->button_count, 0) : 0;
    auto name_of = [&](int b) { return p->buttons[b].name ? p->buttons[b].name : ""; };
    for (int row = 0; row < 3; ++row) {
        row_label(kMouseRows[row], theme);
        int32_t &stored = s.mouse_buttons[row];
        // A stored index outside the profile shows as "None" but is not rewritten: with 10 buttons
        // a stored 12 stays 12 until the user picks an entry.
        const char *preview = stored >= 0 && stored < count ? name_of(stored) : "None";
        // The three combos share one id; the row keeps their popups apart.
        ImGui::PushID(row);
        ImGui::SetNextItemWidth(200.0f);
        if (ImGui::BeginCombo("##mbtn", preview)) {
            if (tui::selectable("None", stored < 0 || stored >= count)) stored = -1;
            for (int b = 0; b < count; ++b) {
                // Keeps entries apart when two buttons share a name or have none.
                ImGui::PushID(b);
                if (tui::selectable(name_of(b), stored == b)) stored = b;
                ImGui::PopID();
            }
            ImGui::EndCombo();
        } else {
            ui_probe_last("combo", "##mbtn", ImGui::GetColorU32(ImGuiCol_Text));
            ui_probe_last("preview", preview, ImGui::GetColorU32(ImGuiCol_Text));
        }
        ImGui::PopID();
    }
}

void draw_motion_card(LauncherModel *m, const LauncherTheme &theme) {
    eyebrow_tracked("MOTION");
    row_label("Gyro sensitivity", theme);
    clamped_slider("##gyrosens", &m->settings.gyro_sensitivity, 0.25f, 4.0f, "%.2fx");
    const LauncherPad *pad = motion_pad(m);
    // Implies a non-null pad, which the later uses of pad and name rely on.
    const bool has_gyro = pad && pad->gyro_valid;
    float rate = 0.0f, output = 0.0f;
    if (has_gyro) {
        // A sensor glitch must not drive the aim: non-finite reads as still.
        rate = std::isfinite(pad->gyro) ? pad->gyro : 0.0f;
        // A non-finite sensitivity falls back to 1, since the clamp below would let NaN through to
        // the meter.
        const float sens = std::isfinite(m->settings.gyro_sensitivity) ? m->settings.gyro_sensitivity : 1.0f;
        // The sign is reversed: at sensitivity 1 a rate of 2 rad/s gives -256, and 12 rad/s
        // reaches the limit of -1536.
        output = std::clamp(-128.0f * rate * sens, -kGyroFullScale, kGyroFullScale);
    }
    // Multiplying a zero rate by -128 gives negative zero, which compares equal to 0 and is
    // replaced by the positive one before it is printed with a sign.
    if (output == 0.0f) output = 0.0f;  // no "-0" for a still pad
    if (rate == 0.0f) rate = 0.0f;
    // sizeof does not evaluate its operand, so this is valid even when pad is null. The precision
    // in the next line bounds the read to the array if the name has no terminator.
    char name[sizeof pad->name + 1];
    if (pad) snprintf(name, sizeof name, "%.*s", (int)sizeof pad->name - 1, pad->name);
    // name is filled only when there is a pad, and it is read only when has_gyro is true, so the
    // uninitialised buffer is never shown.
    tui::text(!pad ? "No gyro controller detected" : has_gyro ? name : "Selected controller has no gyro sensor");
    gyro_meter(theme, output, has_gyro);
    char line[96];
    snprintf(line, sizeof line, "Output %+.0f / 1536   Sensor %+.2f rad/s", output, rate);
    tui::text(line);
    tui::text_wrapped_colored(theme.text_muted, "A compatible controller motion sensor is used automatically. Mouse "
                                                "drag remains available as a fallback.");
}

void draw_zapper_card(LauncherModel *m, const LauncherTheme &theme) {
    tui::text_colored(theme.accent, "ZAPPER (LIGHT GUN)");
    ImGui::Spacing();
    tui::text_colored(theme.text_muted, "The mouse is the Zapper: move to aim, left-click to fire.");
    vgap(4);
    // Each switch passes its own flag and setting, but when the file is used a change of either
    // one writes both keys.
    zapper_toggle(m, "Mouse acts as the Zapper", &m->zapper_mouse, &m->settings.zapper_mouse_setting);
    zapper_toggle(m, "Show crosshair (hides the OS cursor)", &m->zapper_crosshair,
                  &m->settings.zapper_crosshair_setting);
}

bool camera_card_applies(const LauncherModel *m) {
    // Only the first player gets the camera card, and only with a mod provider; both provider
    // callbacks are checked before either is called.
    if (!m || m->config_player != 0 || !m->mod_provider) return false;
    const TarvexLauncherCModProvider *p = m->mod_provider;
    if (!p->feature_count || !p->feature_at) return false;
    const int count = p->feature_count(p->user_data);
    // The record is large; one static copy keeps it off the UI thread's stack.
    static TarvexLauncherCModFeature feature;
    for (int i = 0; i < count; ++i) {
        // Cleared on every pass so that fields a provider leaves unset do not carry over from the
        // previous feature.
        memset(&feature, 0, sizeof feature);
        if (p->feature_at(p->user_data, i, &feature, 0) && feature.enabled && feature.camera_input) return true;
    }
    return false;
}

void draw_camera_card(LauncherModel *m, const LauncherTheme &theme) {
    // Labels are refreshed before the rows read them, so a finished capture or a reset shows up
    // without any further signal.
    launcher_binds_refresh_camera(m);
    eyebrow_tracked("3D CAMERA");
    tui::text_wrapped_colored(theme.text_muted, "Active while the enabled Voxel mod is running. Right-stick look is "
                                                "the gamepad default; keyboard actions use the numpad.");
    ImGui::Spacing();
    // EndTable may be called only when BeginTable returned true, so the headers, the rows and the
    // probe call all stay inside this block.
    if (ImGui::BeginTable("camera_binds", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
        ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthStretch, 1.2f);
        ImGui::TableSetupColumn("Keyboard", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableSetupColumn("Gamepad default", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        table_headers_probed();
        // The count must match the 12 entries of kActionLabels and kPadDefaults, which camera_row
        // indexes without a check.
        for (int i = 0; i < 12; ++i) camera_row(m, theme, i);
        ImGui::EndTable();
        ui_probe_last("table", "camera_binds", ImGui::GetColorU32(ImGuiCol_Text));
    }
    ImGui::Spacing();
    if (tui::button("Reset Camera Bindings")) camera_reset(m);
    if (m->camera_capture_active) tui::text_colored(theme.warn, "Listening... (Esc cancels, Backspace unbinds)");
}
