// Row building blocks of the settings panels (see settings_rows.h).
#include "settings_rows.h"

#include <algorithm>

#include "imgui_compat.h"
#include "launcher_widgets.h"

namespace settings_rows {

// Provides the shared rows of the settings panels: a label with a control whose result is written
// through the caller's callback or field. The row functions return true in the frame of a change,
// so a caller can react at once, while combo returns whether its list is open.
void delayed_tip(const char *text, bool when_disabled) {
    if (text && *text && lvk::item_hovered_for(lvk::kHoverDelayNormal, when_disabled)) tui::tooltip(text);
}

bool cycle_row(LauncherModel *model, const LauncherTheme &theme, const char *label, const char *scope,
               void (*cycle)(LauncherModel *), const char *(*label_of)(const LauncherModel *)) {
    const float w = settings_cycle_w(model, label, theme, cycle, label_of);
    row_label_right(label, theme, w);
    ImGui::PushID(scope ? scope : label);
    char text[96];
    // The text is fetched before the click is handled, so a new value appears in the next frame.
    snprintf(text, sizeof text, "%s###cycle", label_of(model));
    const bool clicked = tui::button(text, ImVec2(w, kRowHeight));
    if (clicked) cycle(model);
    ImGui::PopID();
    return clicked;
}

bool check_row(const LauncherTheme &theme, const char *label, const char *id, int32_t *field) {
    row_label_right(label, theme, ImGui::GetFrameHeight());
    // Any nonzero value reads as on, and the field is rewritten as 1 or 0 only when toggled.
    bool on = *field != 0;
    const bool changed = tui::checkbox(id, &on);
    if (changed) *field = on ? 1 : 0;
    return changed;
}

bool combo(const char *id, const char *preview) {
    const bool open = tui::begin_combo(id, preview ? preview : "");
    if (!open) {
        ui_probe_last("combo", id, ImGui::GetColorU32(ImGuiCol_Text));
        ui_probe_last("preview", preview ? preview : "", ImGui::GetColorU32(ImGuiCol_Text));
    }
    return open;
}

float fit_labels(const char *row, const LauncherTheme &theme, const char *const *labels, int count, bool framed) {
    float widest = 0.0f;
    for (int i = 0; i < count; ++i) widest = std::max(widest, text_w(labels[i]));
    return settings_fit_w(row, theme, widest, framed);
}

}  // namespace settings_rows
