// The launcher's mods, assist-tools and credits pages (kPageMods,
// kPageAssistTools, kPageCredits).
#include <cstdio>

#include "controller_screens.h"
#include "frame_parts.h"
#include "imgui_compat.h"
#include "launcher_frame.h"
#include "launcher_pickers.h"
#include "launcher_widgets.h"
#include "mods_setup.h"

namespace {

// Draws the mods, assist-tools and credits pages into the body the frame has opened. The mods page
// stacks an optional ROM patch box and a list of failed packages above either the feature view or
// the package view, chosen by the host and by which provider callbacks exist. Controls write
// straight into the model and its settings, so there is no apply step, and text drawn later in the
// same frame already shows the change.
bool has_text(const char *s) { return s && *s; }

// Forgets the patched image chosen for the previous patch state. Toggling, picking and clearing a
// patch each call this, so a result from an earlier choice is not kept.
void clear_patch_choice(LauncherModel *m) {
    m->patched_rom_path[0] = '\0';
    m->patched_rom_info[0] = '\0';
}

void draw_rom_patch_box(LauncherModel *m, const LauncherTheme &t) {
    TarvexLauncherCSettings &s = m->settings;
    if (begin_child("##rom_patch", ImVec2(0, 170), kChildBorder, 0)) {
        eyebrow_tracked("ROM PATCH");
        // Measured before the checkbox moves the cursor, so the buttons can be aligned to the
        // box's full width.
        const float line_x = ImGui::GetCursorPosX(), avail = ImGui::GetContentRegionAvail().x;
        // A copy for the checkbox only. The setting is decided below, so a refused tick shows as
        // unticked again on the next frame.
        bool on = s.rom_patch_enabled != 0;
        if (tui::checkbox("Enable ROM patch", &on)) {
            if (!s.rom_patch_path[0]) {
                s.rom_patch_enabled = 0;
                copy_str(m->rom_patch_error, sizeof m->rom_patch_error, "Select a patch file first.");
            } else {
                clear_patch_choice(m);
                s.rom_patch_enabled = s.rom_patch_enabled ? 0 : 1;
            }
        }
        ImGui::SameLine();
        // Places both buttons at the right edge: 95 + 70 + 8 = 173, so a line starting at 8 with
        // 600 available puts Browse at 435.
        ImGui::SetCursorPosX(line_x + avail - 95 - 70 - 8);
        if (tui::button("Browse...", ImVec2(95, 28))) {
            // The callback captures the model pointer and fetches the settings again, so the model
            // must outlive an open picker.
            ui_pick_file(m, "Select ROM patch", {"*.ips", "*.ips32", "*.bps"}, "ROM patches", [m](const char *path) {
                // A null path changes nothing, so the earlier patch stays selected.
                if (!path || !m->has_rom_patch) return;
                TarvexLauncherCSettings &st = m->settings;
                copy_str(st.rom_patch_path, sizeof st.rom_patch_path, path);
                // Picking a file also switches the patch on; an empty path leaves it off.
                st.rom_patch_enabled = st.rom_patch_path[0] ? 1 : 0;
                clear_patch_choice(m);
                m->rom_patch_error[0] = '\0';
            });
        }
        ImGui::SameLine(0.0f, 8.0f);
        // Kept in a constant because Clear empties the path. Testing the path again afterwards
        // would call EndDisabled without its BeginDisabled.
        const bool can_clear = s.rom_patch_path[0] != '\0';
        if (!can_clear) ImGui::BeginDisabled();
        if (tui::button("Clear", ImVec2(70, 28))) {
            s.rom_patch_enabled = 0;
            // The base image's path and digest and the CRC go with the patch path, so no record of
            // the removed patch stays behind.
            s.rom_patch_path[0] = s.rom_patch_base_path[0] = s.rom_patch_base_digest[0] = s.rom_patch_crc[0] = '\0';
            clear_patch_choice(m);
            m->rom_patch_error[0] = '\0';
        }
        if (!can_clear) ImGui::EndDisabled();
        char shown[384];
        elide_left(s.rom_patch_path[0] ? s.rom_patch_path : "No patch selected", ImGui::GetContentRegionAvail().x,
                   shown, sizeof shown);
        tui::text_colored(t.text_muted, shown);
        // The line above may be shortened, so hovering shows the full path. The test applies to
        // the last item and must directly follow that text.
        if (s.rom_patch_path[0] && ImGui::IsItemHovered()) tui::tooltip(s.rom_patch_path);
        if (has_text(m->rom_patch_note)) tui::text_wrapped(m->rom_patch_note);
        if (m->rom_patch_error[0]) tui::text_wrapped_colored(t.accent, m->rom_patch_error);
    }
    end_child();
}

void draw_failed_packages(LauncherModel *m, const LauncherTheme &t) {
    const TarvexLauncherCModProvider *p = m->mod_provider;
    if (!mod_failed_packages_offered(p)) return;
    const int n = mod_failed_package_count(p);
    // Returning here also skips the separator, so the page shows no empty section.
    if (n <= 0) return;
    char title[128];
    snprintf(title, sizeof title, n == 1 ? "%d mod package could not be loaded" : "%d mod packages could not be loaded",
             n);
    const bool open = ImGui::CollapsingHeader(title, ImGuiTreeNodeFlags_DefaultOpen);
    ui_probe_last("header", title, ImGui::GetColorU32(ImGuiCol_Text));
    if (open) {
        tui::text_wrapped_colored(t.text_muted,
                                  "These are not installed. Fix the manifest and restart, or run: psxwren validate <path>");
        for (int i = 0; i < n; ++i) {
            // Zeroed on each pass, so no text carries over from the record before.
            LauncherFailedPackage record{};
            // An unreadable record is skipped, so fewer entries than the title's count may be
            // listed.
            if (!mod_failed_package_at(p, i, &record)) continue;
            // Forces an end on both texts, so one that fills its array loses its last character
            // instead of being read past the end.
            record.package[sizeof record.package - 1] = record.message[sizeof record.message - 1] = '\0';
            tui::text_colored(t.warn, record.package);
            if (record.message[0]) tui::text_wrapped(record.message);
            ImGui::Spacing();
        }
    }
    ImGui::Separator();
    ImGui::Spacing();
}

}  // namespace

void draw_mods_page(LauncherModel *m, const LauncherTheme &t) {
    // The patch box does not depend on a mod provider, so it comes before the null check below.
    if (m->has_rom_patch) {
        draw_rom_patch_box(m, t);
        if (m->mod_provider) vgap(8);
    }
    const TarvexLauncherCModProvider *p = m->mod_provider;
    if (!p) return;
    draw_failed_packages(m, t);
    // The feature view needs all five callbacks. If one is missing, only the package view is
    // offered, without the radio buttons.
    if (!p->feature_count || !p->feature_at || !p->option_at || !p->set_feature_enabled || !p->set_option) {
        m->mods_show_packages = true;
        draw_mod_packages(m, t);
        return;
    }
    // Tested after the callbacks, so a PS2 host whose provider lacks one still gets the package
    // view.
    if (is_ps2_host(m)) {
        m->mods_show_packages = false;
        draw_mod_features(m, t);
        return;
    }
    // Each click updates the flag before the view below is chosen, so the switch shows in the same
    // frame.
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
        // Hidden when the mode is 2 or more or the range holds no choice: 1 to 8 shows the slider,
        // 4 to 4 does not.
        if (m->fast_forward_mode < 2 && m->fast_forward_min < m->fast_forward_max) {
            vgap(8);
            tui::text_colored(t.accent2, "FAST-FORWARD SPEED");
            tui::text_colored(t.text_muted, "Target emulation speed while Fast-forward is held or latched.");
            ImGui::SetNextItemWidth(360);
            int speed = m->settings.fast_forward_speed;
            // Written back only when the slider reports a change, so merely opening the page
            // leaves the stored speed alone.
            if (tui::slider_int("##assist_fast_forward_speed", &speed, m->fast_forward_min, m->fast_forward_max, "%dx"))
                m->settings.fast_forward_speed = speed;
        }
        if (m->binds_in_config) {
            vgap(8);
            // The editor needs both a positive key count and a table to read the keys from.
            if (m->assist_key_count > 0 && m->assist_keys_table) draw_assist_binding_editor(m, t, "assist_binds");
        }
    }
    end_child();
}

void draw_credits_page(LauncherModel *m, const LauncherTheme &t) {
    if (begin_child("credits_page", ImVec2(0, 0), 0, 0)) {
        eyebrow_tracked("CREDITS");
        // The dashboard offers its Credits button only when there is text, so the fallback covers
        // reaching this page another way.
        tui::text_wrapped_colored(t.text, has_text(m->credits_text) ? m->credits_text
                                                                     : "Credits have not been supplied for this title.");
    }
    end_child();
}
