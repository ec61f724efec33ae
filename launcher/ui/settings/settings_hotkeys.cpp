// The hotkeys card: one button per offered hot key showing its chord; a
// click opens the hot-key capture (the binding capture writes the chord);
// a chord that another offered key also uses is drawn in the warning colour.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "imgui_compat.h"
#include "launcher_widgets.h"
#include "settings_panels.h"

// Draws one row per offered hot key and starts a chord capture when its button is clicked. The
// mask from hotkey_offered_mask decides which rows exist and which keys count as rivals when
// duplicates are looked up. A click only sets flags and an index in the model, and the chord text
// shown is read back from the model's labels. Bit number, name, label and capture index are the
// same number, so the name order must not change.
const char *const kHotkeyNames[kLmHotkeys] = {
    "Fullscreen",     "Reset",           "Pause",           "Pause (dimmed)",    "Fast-forward",
    "Window bigger",  "Window smaller",  "Volume up",       "Volume down",       "FPS readout",
    "Toggle renderer", "Solar level up", "Solar level down", "Resume live solar", "Rewind",
    "Save states menu", "Open launcher", "Fast-forward toggle", "Quick save",     "Quick load",
    "Screenshot",
};

namespace {

constexpr float kButtonW = 130.0f;

bool unbound(const char *label) { return !*label || strcmp(label, "(unbound)") == 0; }

}  // namespace

uint32_t hotkey_offered_mask(const LauncherModel *m) {
    // Without a profile, bits 0 to 10 are offered, Fullscreen to Toggle renderer. The flags then
    // add bit 16 (Open launcher), bits 11 to 13 (the three solar keys) and bit 20 (Screenshot).
    uint32_t mask = m->profile ? m->profile->hotkey_mask : 0x7FFu;
    if (m->has_launcher_hotkey) mask |= 1u << 16;
    if (m->has_solar_sensor) mask |= 7u << 11;
    if (m->has_screenshot_hotkey) mask |= 1u << 20;
    return mask & ((1u << kLmHotkeys) - 1);
}

int hotkey_duplicate_of(const LauncherModel *m, int index) {
    const uint32_t mask = hotkey_offered_mask(m);
    const char *label = m->hotkey_labels[index];
    // Unbound keys leave here, so two keys without a chord are never reported as sharing one.
    if (unbound(label)) return -1;
    for (int k = 0; k < kLmHotkeys; ++k)
        if (k != index && (mask >> k & 1u) && strncmp(m->hotkey_labels[k], label, sizeof m->hotkey_labels[k]) == 0)
            return k;
    return -1;
}

void panel_hotkeys_draw(LauncherModel *m, const LauncherTheme *theme) {
    if (begin_child("hotkeys", ImVec2(0, 0), kChildBorder | kChildAutoResizeY, 0)) {
        eyebrow_tracked("HOTKEYS");
        const uint32_t mask = hotkey_offered_mask(m);
        float name_w = 0.0f;
        for (int j = 0; j < kLmHotkeys; ++j)
            if (mask >> j & 1u) name_w = std::max(name_w, std::ceil(text_w(kHotkeyNames[j])));
        const float avail = ImGui::GetWindowContentRegionMax().x - ImGui::GetCursorPosX();
        // The width is cut to whole columns of 280: 900 gives 3, 500 gives 1, and 200 gives 0,
        // which the clamp raises to 1 because a table needs at least one column.
        const int columns = std::clamp((int)(avail / 280.0f), 1, 3);
        if (ImGui::BeginTable("hk", columns)) {
            for (int j = 0; j < kLmHotkeys; ++j) {
                if (!(mask >> j & 1u)) continue;
                ImGui::TableNextColumn();
                ImGui::PushID(j);
                const float start = ImGui::GetCursorPosX();
                ImGui::AlignTextToFramePadding();
                tui::text_colored(theme->text_muted, kHotkeyNames[j]);
                const float name_end = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x;
                ImGui::SameLine();
                // Buttons start 16 past the widest offered name, so they line up within a column
                // however short their own name is.
                if (start + name_w + 16.0f > name_end) ImGui::SetCursorPosX(start + name_w + 16.0f);
                const bool capturing = m->hotkey_capture_active && m->hotkey_capture_index == j;
                bool clicked;
                if (capturing) {
                    ImGui::PushStyleColor(ImGuiCol_Button, lvk_vec4(theme->accent));
                    clicked = tui::button("[ press... ]", ImVec2(kButtonW, 0));
                    ImGui::PopStyleColor();
                } else {
                    const char *label = m->hotkey_labels[j];
                    char text[64];
                    // The text after ### alone forms the button's id, so a changed chord keeps the
                    // same button; PushID(j) tells the rows apart.
                    snprintf(text, sizeof text, "%.31s###key", *label ? label : "(unbound)");
                    const int other = hotkey_duplicate_of(m, j);
                    if (other >= 0) ImGui::PushStyleColor(ImGuiCol_Text, lvk_vec4(theme->warn));
                    clicked = tui::button(text, ImVec2(kButtonW, 0));
                    if (other >= 0) {
                        // Popped before the tooltip is drawn, so the warning colour stays on the
                        // button text.
                        ImGui::PopStyleColor();
                        if (ImGui::IsItemHovered()) {
                            char tip[64];
                            snprintf(tip, sizeof tip, "Also assigned to %s", kHotkeyNames[other]);
                            tui::tooltip(tip);
                        }
                    }
                }
                if (clicked) {
                    // The other two captures are switched off first, so the next press has one
                    // receiver.
                    m->capture_active = false;
                    m->camera_capture_active = false;
                    m->hotkey_capture_active = true;
                    m->hotkey_capture_index = j;
                }
                ImGui::PopID();
            }
            ImGui::EndTable();
        }
    }
    end_child();
}
