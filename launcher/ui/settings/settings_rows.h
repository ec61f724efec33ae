// Row building blocks the settings panels share: a label with a control to
// its right, cycle buttons, checkboxes, combos and delayed tooltips. Each
// draws at the cursor of the current ImGui window on the UI thread and
// reports through the UI probe as the recorded widgets do.
#pragma once

#include "launcher_model.h"
#include "launcher_theme.h"
#include "settings_panels.h"

namespace settings_rows {

constexpr float kRowHeight = 30.0f;

// A delayed tooltip on the last item (also while it is disabled, when asked).
void delayed_tip(const char *text, bool when_disabled = false);
// A label and a 30 px cycle button sized for every label the cycle can show;
// true when clicked (after `cycle` ran on the model).
bool cycle_row(LauncherModel *model, const LauncherTheme &theme, const char *label, const char *scope,
               void (*cycle)(LauncherModel *), const char *(*label_of)(const LauncherModel *));
// A label and a checkbox `id` bound to a non-zero/zero field; true when toggled.
bool check_row(const LauncherTheme &theme, const char *label, const char *id, int32_t *field);
// combo: settings_panels.h.
// The width a framed control needs for the widest of `labels`.
float fit_labels(const char *row, const LauncherTheme &theme, const char *const *labels, int count, bool framed);

}  // namespace settings_rows
