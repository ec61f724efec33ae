// The shared launcher widgets: theme colours and metrics, the recorded
// widget and text calls every screen draws with, row labels and control
// widths, section headers, transparent containers, fitted images, left-cut
// paths, status dots and marks, key/value rows and player tabs. They draw
// into the current ImGui window at the cursor, on the main thread, with the
// colours of the current theme (g_th).
//
// The UI probe: while g_ui_probe is set (tests install it), every recorded
// call reports its label, screen rectangle, enabled state and colour once
// per frame. Production builds never set it.
#pragma once

#include <imgui.h>

#include <cstddef>
#include <cstdint>

#include "launcher_model.h"
#include "launcher_pickers.h"
#include "launcher_theme.h"
#include "launcher_ui.h"

// ============================================================================
// Theme colours and metrics
// ============================================================================

inline ImVec4 lvk_vec4(const LvkColor &c) { return ImVec4(c.r, c.g, c.b, c.a); }
inline LvkColor lvk_alpha(const LvkColor &c, float factor) { return LvkColor{c.r, c.g, c.b, c.a * factor}; }
// Packed as the draw lists take it, through ImGui's conversion (the style's
// global alpha applies).
inline ImU32 lvk_u32(const LvkColor &c) { return ImGui::GetColorU32(lvk_vec4(c)); }
inline ImU32 lvk_u32(const LvkColor &c, float alpha_factor) { return lvk_u32(lvk_alpha(c, alpha_factor)); }

// The screens' metric names over the theme's spacing scale.
inline float th_stack_gap(const LauncherTheme &t) { return t.space_xs; }
inline float th_spacing(const LauncherTheme &t) { return t.space_sm; }
inline float th_column_gap(const LauncherTheme &t) { return t.space_md; }
inline float th_frame_rounding(const LauncherTheme &t) { return t.radius_sm; }
inline float th_inline_gap() { return ImGui::GetStyle().ItemSpacing.x; }
// A horizontal gap where a negative value means the style's item spacing.
inline float th_hgap(float gap) { return gap < 0 ? ImGui::GetStyle().ItemSpacing.x : gap; }

// Width of a text rounded up to a whole pixel.
float text_w(const char *text);
// An empty item `px` high: a vertical gap before the next item.
void vgap(float px);

// ============================================================================
// UI probe
// ============================================================================

struct UiProbeItem {
    const char *kind;   // "button", "checkbox", "text", "cta", "container", ...
    const char *label;  // as passed to the widget ("##" ids included)
    ImVec2 min, max;    // screen rectangle
    bool enabled;
    ImU32 color;        // text colour, or the fill of a drawn widget
    bool focused;       // holds the keyboard / gamepad navigation focus
};
extern void (*g_ui_probe)(const UiProbeItem &item);
// Reports ImGui's last item under `kind` and `label` when a probe is set.
void ui_probe_last(const char *kind, const char *label, ImU32 color);

// ============================================================================
// Recorded widget and text calls
// ============================================================================

namespace tui {
bool button(const char *label, ImVec2 size = ImVec2(0, 0));
bool small_button(const char *label);
bool checkbox(const char *label, bool *value);
bool radio(const char *label, bool active);
// In a popup list the selected entry is where the keyboard focus opens.
bool selectable(const char *label, bool selected, ImGuiSelectableFlags flags = 0, ImVec2 size = ImVec2(0, 0));
bool slider_int(const char *label, int *value, int min, int max, const char *format);
// BeginCombo whose list has the frame's padding around its rows: the window
// padding ImGui gives it would read as an empty row above the first.
bool begin_combo(const char *id, const char *preview, ImGuiComboFlags flags = 0);
bool input_text(const char *label, char *buffer, size_t size, ImGuiInputTextFlags flags = 0);
// Text is never a format: drawn as it is.
void text(const char *text);
void text_colored(const LvkColor &color, const char *text);
void text_wrapped(const char *text);
void text_wrapped_colored(const LvkColor &color, const char *text);
void text_disabled_wrapped(const char *text);
void tooltip(const char *text);
}  // namespace tui

// ============================================================================
// Shared widgets
// ============================================================================

// Compact settings rows (PSX settings tables draw with it set).
extern bool g_psx_compact_settings;

void row_label(const char *label, const LauncherTheme &theme);
void row_label_right(const char *label, const LauncherTheme &theme, float control_width);
float settings_fit_w(const char *label, const LauncherTheme &theme, float content_width, bool framed);
// While one lives, the controls of the current window share a left edge:
// each width settings_fit_w gives is raised to the widest it gave under the
// same column in the frame before (ImGui lays a card out in one pass), where
// the row has room for it. One at a time.
struct SettingsColumn {
    SettingsColumn();
    ~SettingsColumn();
};
// The width a cycle button needs for every label its cycle can show; the
// real model is never changed (a copy is cycled).
float settings_cycle_w(LauncherModel *model, const char *label, const LauncherTheme &theme,
                       void (*cycle)(LauncherModel *), const char *(*label_of)(const LauncherModel *));
void eyebrow_tracked(const char *text);

// Child regions: newer ImGui's child flags, kept here for 1.86.
enum : int { kChildBorder = 1 << 0, kChildAutoResizeY = 1 << 1 };
// Begins a child with a transparent background; the caller ends it with
// end_container. An auto-height child takes its content height (measured at
// its end) on the next frame.
bool begin_container(const char *id, ImVec2 size, int child_flags, ImGuiWindowFlags window_flags);
void end_container();
// As begin_container with the style's child background.
bool begin_child(const char *id, ImVec2 size, int child_flags, ImGuiWindowFlags window_flags);
void end_child();

void image_fit(const LauncherTexture &tex, float max_w, float max_h);
void image_fit_centered(const LauncherTexture &tex, float w, float h, float avail);
void draw_dot(bool on, const LvkColor &on_color, const LvkColor &off_color);
void state_mark(bool ok, const LauncherTheme &theme, const LvkColor *color);
void kv_row(const char *key, const char *value, const LauncherTheme &theme, bool has_mark, bool ok,
            const LvkColor *color);

struct TuiPlayerTabsLook {
    uint32_t tab_bg;
    uint32_t tab_bg_hovered;
    uint32_t tab_bg_selected;
    uint32_t tab_border_selected;
    uint32_t label;
    uint32_t label_selected;
    uint32_t underline;
    uint32_t dot_on;
    uint32_t dot_off;
    float height;
    float gap;  // negative: the style's item spacing
    float rounding;
};
// A strip of up to 8 tabs in rows; `flags[i]` lights tab i's dot (null: all
// off). Returns the tab clicked now, else the (stepped) selection.
int tui_tab_rows(const char *id, int count, int selected, const char *const *labels, const bool *flags, float width,
                 const TuiPlayerTabsLook &look, int per_row, int step);
TuiPlayerTabsLook dash_tabs_look(const LauncherTheme &theme);
bool is_ps2_host(const LauncherModel *model);
