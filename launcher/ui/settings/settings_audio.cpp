// The audio card of the settings page: sample rate, volume, output device,
// high-quality SPU, MSU-1 music and the launcher language edit the settings
// block; the Audio Buffer card edits the mod provider's low-latency option
// at once, which the game applies at its next start.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imgui_compat.h"
#include "launcher_frame.h"
#include "launcher_pickers.h"
#include "launcher_widgets.h"
#include "mods_setup.h"
#include "settings_panels.h"
#include "settings_rows.h"

using settings_rows::cycle_row;
using settings_rows::delayed_tip;
using settings_rows::kRowHeight;

namespace {

// Offers the rate as one button that steps through the choices by way of
// launcher_model_cycle_freq. The row is left out when the settings hold no positive frequency, or
// when the profile fixes the sample rate, so no press can change it there.
void row_sample_rate(LauncherModel *m, const LauncherTheme &theme) {
    if (m->settings.frequency <= 0 || (m->profile && m->profile->fixed_sample_rate)) return;
    // Width for the rates the cycle offers, whatever the stored value is.
    float widest = 0.0f;
    for (int hz : {32000, 44100, 48000, 32040}) {
        char text[24];
        snprintf(text, sizeof text, "%d Hz", hz);
        widest = std::max(widest, text_w(text));
    }
    const float w = settings_fit_w("Sample rate", theme, widest, false);
    row_label_right("Sample rate", theme, w);
    char text[48];
    // The text after ### is what ImGui takes as the button's ID. The visible rate changes on a
    // press while the ID stays the same, so hover and focus are not lost.
    snprintf(text, sizeof text, "%d Hz###sample_rate", (int)m->settings.frequency);
    if (tui::button(text, ImVec2(w, kRowHeight))) launcher_model_cycle_freq(m);
    if (ImGui::IsItemHovered()) tui::tooltip("Choose the host audio output sample rate. Game and music speed stay unchanged.");
}

void row_volume(LauncherModel *m, const LauncherTheme &theme) {
    // The game plays a stored value outside 0..100 at the nearer end: that is
    // what shows and what the buttons step from, and only a press stores.
    int32_t &volume = m->settings.volume;
    // Taken once, before either button is drawn, so both step from the same number. A stored 130
    // shows as 100, and "-" then stores 95; a stored -20 shows as 0, and "+" stores 5.
    const int32_t shown = std::clamp(volume, 0, 100);
    row_label_right("Volume", theme, 150.0f);
    ImGui::PushID("vol");
    if (tui::button("-", ImVec2(32, kRowHeight))) volume = std::clamp(shown - 5, 0, 100);
    ImGui::SameLine(0.0f, 6.0f);
    char text[16];
    // Reads the stored value again instead of the earlier copy, so a press on "-" shows in the
    // same frame. A press on "+" comes after this text and shows on the next one.
    snprintf(text, sizeof text, "%d%s", (int)std::clamp(volume, 0, 100), "%");
    const ImVec2 slot = ImGui::GetCursorPos();
    // Centres the number in a slot 74 pixels wide: a text 30 pixels wide starts 22 pixels in. A
    // text wider than the slot starts at its left edge.
    ImGui::SetCursorPosX(slot.x + std::max(0.0f, (74.0f - text_w(text)) * 0.5f));
    ImGui::AlignTextToFramePadding();
    tui::text(text);
    ImGui::SameLine(0.0f, 0.0f);
    // Places "+" from the slot's start and not from the end of the text, so the button does not
    // shift when the volume goes from 95% to 100%.
    ImGui::SetCursorPosX(slot.x + 74.0f + 6.0f);
    if (tui::button("+", ImVec2(32, kRowHeight))) volume = std::clamp(shown + 5, 0, 100);
    if (ImGui::IsItemHovered()) tui::tooltip("Adjust the game's output volume.");
    ImGui::PopID();
}

// Edits the device by name, in place in the settings block. An empty name stands for the system
// default, and the row is left out when there is no device list.
void row_output_device(LauncherModel *m, const LauncherTheme &theme) {
    if (m->audio_device_count <= 0 || !m->audio_devices) return;
    char *device = m->settings.audio_device;
    row_label("Output device", theme);
    ImGui::SetNextItemWidth(-1.0f);
    if (settings_rows::combo("##audiodev", *device ? device : "(system default)")) {
        if (tui::selectable("(system default)", *device == '\0')) device[0] = '\0';
        for (int i = 0; i < m->audio_device_count; ++i) {
            const char *name = m->audio_devices[i];
            // Entries without a name are skipped, because picking an empty one would store the
            // same value as the system default.
            if (!name || !*name) continue;
            // The list index goes into the ID, so two devices with the same name remain separate
            // entries.
            ImGui::PushID(i);
            if (tui::selectable(name, strcmp(name, device) == 0))
                copy_str(device, sizeof m->settings.audio_device, name);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
}

void row_msu1(LauncherModel *m, const LauncherTheme &theme) {
    bool on = m->settings.msu1_enabled != 0;
    // The click counts only when the game has MSU-1 support; otherwise the box is drawn again from
    // the unchanged setting.
    if (tui::checkbox("Enable MSU-1 music", &on) && m->has_msu1) m->settings.msu1_enabled = on ? 1 : 0;
    if (m->msu1_note && *m->msu1_note) {
        ImGui::SameLine(0.0f, 6.0f);
        tui::text_colored(theme.accent, "(?)");
        if (ImGui::IsItemHovered()) {
            ImGui::BeginTooltip();
            ImGui::PushTextWrapPos(360.0f);
            tui::text(m->msu1_note);
            ImGui::PopTextWrapPos();
            ImGui::EndTooltip();
        }
    }
    ImGui::SameLine(0.0f, 14.0f);
    const float browse_w = 78.0f;
    // The folder text gets what is left after the Browse button and the spacing, but at least 50
    // pixels. With 300 available and a spacing of 8, that is 300 - 78 - 8 = 214.
    const float room = std::max(ImGui::GetContentRegionAvail().x - browse_w - th_spacing(theme), 50.0f);
    char shown[512];
    elide_left(*m->settings.msu1_folder ? m->settings.msu1_folder : "(not set)", room, shown, sizeof shown);
    ImGui::AlignTextToFramePadding();
    tui::text_colored(theme.text_muted, shown);
    ImGui::SameLine();
    // Pushes Browse to the right edge. The larger of the two positions is used so that in a narrow
    // window the button follows the text instead of being drawn over it.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - browse_w));
    if (tui::button("Browse", ImVec2(browse_w, kRowHeight)))
        ui_pick_folder(m, "Select MSU-1 music folder", [m](const char *path) {
            // A null path leaves the stored folder as it was. The callback holds the model
            // pointer, so the model must still exist whenever the picker calls it.
            if (path) copy_str(m->settings.msu1_folder, sizeof m->settings.msu1_folder, path);
        });
}

// The provider's low-latency audio feature when it may be changed.
bool find_low_latency(const TarvexLauncherCModProvider *p, TarvexLauncherCModFeature *out) {
    const int count = p->feature_count(p->user_data);
    for (int i = 0; i < count; ++i) {
        // The same output struct is reused for each feature, so it is cleared first to keep fields
        // of the previous one from showing through.
        memset(out, 0, sizeof *out);
        if (!p->feature_at(p->user_data, i, out, 0)) continue;
        // The provider fills fixed-size arrays. Ending them here keeps the comparisons below
        // within bounds even if a name fills its whole array.
        out->id[sizeof out->id - 1] = '\0';
        out->package_id[sizeof out->package_id - 1] = '\0';
        if (strcmp(out->package_id, "psx.audio.low-latency") == 0 && strcmp(out->id, "low-latency-audio") == 0 &&
            tarvex_mod_feature_changeable(p, out))
            return true;
    }
    // On failure the output may still hold the last feature tried, so a caller may use it only
    // after true.
    return false;
}

}  // namespace

// Draws the slider and its reset button over a value in milliseconds, and returns true when either
// one changed it. Saving the value is left to the caller.
bool draw_audio_buffer_slider(const char *id, int *ms) {
    const int v = *ms;
    // The slider works on 33 positions, 5 ms apart, so it cannot stop between steps. 70 ms gives
    // (70 - 20) / 5 = 10; a value such as 73 also gives 10, but stays 73 until the slider is
    // moved.
    int position = v <= 20 ? 0 : v > 180 ? 32 : (v - 20) / 5;
    const char *word = v == 20 ? "Experimental / Unstable" : v < 70 ? "Experimental" : v == 70 ? "Recommended" : "More reserve";
    ImGui::PushID(id);
    char format[96];
    snprintf(format, sizeof format, "%d ms - %s", v, word);
    // The format already holds the finished text, so the slider prints milliseconds and a word
    // instead of its raw position. Typed input is off because a typed number would be taken as a
    // position from 0 to 32.
    const bool moved = ImGui::SliderInt(id, &position, 0, 32, format, ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput);
    ui_probe_last("slider", format, ImGui::GetColorU32(ImGuiCol_Text));
    bool changed = false;
    // The inverse of the mapping above: position 10 gives 70 ms and position 32 gives 180 ms.
    if (moved) {
        *ms = position * 5 + 20;
        changed = true;
    }
    delayed_tip("20-180 ms target in 5 ms steps. Next game start only. 70 ms: Recommended/default. Below 70 ms: "
                "Experimental; 20 ms: unstable. Above 70 ms: more buffer reserve. This is not measured speaker latency.",
                true);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, 0.0f));
    ImGui::AlignTextToFramePadding();
    if (tui::small_button("Reset to Defaults")) {
        *ms = 70;
        changed = true;
    }
    ImGui::PopStyleVar();
    delayed_tip("Reset Audio Buffer to 70 ms. Applies at the next game start; other settings are unchanged.", true);
    ImGui::PopID();
    return changed;
}

// Finds the feature anew on each draw, reads its option from the provider and hands a change
// straight back to it. The settings block is not touched.
void draw_audio_buffer_setting(LauncherModel *m, const LauncherTheme &theme) {
    const TarvexLauncherCModProvider *p = m->mod_provider;
    // All four callbacks are needed further down, two of them for finding the feature and its
    // options, so a provider that lacks one gets no row.
    if (!p || !p->feature_count || !p->feature_at || !p->option_at || !p->set_option) return;
    static TarvexLauncherCModFeature feature;  // large; kept off the UI thread's stack
    if (!find_low_latency(p, &feature)) return;
    // A disc-based profile needs a chosen ROM path and a disc verdict of 1 before the option can
    // be edited; other profiles are ready at once.
    const bool media_ready = !lm_profile_disc_based(m) || (m->has_rom && m->rom_path[0] && m->disc_verdict == 1);
    ImGui::PushID("audio_buffer_settings");
    ImGui::BeginDisabled(m->closing || m->prep_busy || !feature.enabled || !media_ready);
    for (int i = 0; i < feature.option_count; ++i) {
        TarvexLauncherCModOption option{};
        if (!p->option_at(p->user_data, feature.package_id, &feature, i, &option)) continue;
        option.id[sizeof option.id - 1] = '\0';
        option.value[sizeof option.value - 1] = '\0';
        // The slider has its range and step built in, so an option is accepted only if it declares
        // exactly 20 to 180 in steps of 5. Otherwise the slider could send values the option does
        // not take.
        if (strcmp(option.id, "target_ms") != 0 || option.min != 20 || option.max != 180 || option.step != 5) continue;
        ImGui::BeginDisabled(option.read_only != 0);
        row_label_right("Audio Buffer", theme, 150.0f);
        int value = atoi(option.value);
        ImGui::SetNextItemWidth(150.0f);
        if (draw_audio_buffer_slider("##buffer", &value) && !option.read_only) {
            char text[16];
            snprintf(text, sizeof text, "%d", value);
            // The option takes its value as text. A refused value is reported through
            // mod_note_error, and the next draw reads the option from the provider again.
            if (!p->set_option(p->user_data, feature.package_id, &feature, &option, text)) mod_note_error(m);
        }
        ImGui::EndDisabled();
    }
    ImGui::EndDisabled();
    tui::text_disabled_wrapped("Applies at next game start.");
    ImGui::PopID();
}

void draw_audio_controls(LauncherModel *m, const LauncherTheme &theme) {
    eyebrow_tracked("AUDIO");
    row_sample_rate(m, theme);
    row_volume(m, theme);
    row_output_device(m, theme);
    if (m->has_hq_spu) {
        settings_rows::check_row(theme, "High-quality SPU", "##spuhq", &m->settings.hq_spu);
        if (ImGui::IsItemHovered())
            tui::tooltip("Enhance supported SPU voices after verification. CD/XA movie audio immediately uses the full "
                         "original mix; other unsupported mixes fall back after verification. No extra delay is added.");
    }
    if (m->has_msu1) row_msu1(m, theme);
    if (m->language_count > 0) {
        vgap(6.0f);
        eyebrow_tracked("LOCALIZATION");
        cycle_row(m, theme, "Language", nullptr, launcher_model_cycle_language, launcher_model_language_label);
    }
    draw_audio_buffer_setting(m, theme);
}

void panel_audio_draw(LauncherModel *model, const LauncherTheme *theme) {
    // With two columns and none of these optional rows, the card fills the space and does not
    // scroll; otherwise its height follows its content.
    const bool fills =
        g_settings_two_col && !model->has_hq_spu && model->language_count <= 0 && model->audio_device_count <= 0;
    const bool open = fills ? begin_child("audio", ImVec2(0, 0), kChildBorder,
                                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)
                            : begin_child("audio", ImVec2(0, 0), kChildBorder | kChildAutoResizeY, 0);
    // The contents are skipped when the child is not visible, but the child is closed either way,
    // as ImGui requires for each begun child.
    if (open) draw_audio_controls(model, *theme);
    end_child();
}

// Help texts of the settings rows' labels.
const char *row_label_help_text(const char *label) {
    // Looked up by the exact label text, so renaming a row's label without changing its entry here
    // silently loses the help.
    static const char *const kHelp[][2] = {
        {"VSync", "Synchronize presentation with the display to reduce tearing. This does not increase game simulation speed."},
        {"Renderer", "Choose the graphics backend. OpenGL is needed for external texture replacements."},
        {"Internal resolution", "Choose the resolution used to draw the game; higher settings require more GPU work."},
        {"Antialiasing", "Smooth polygon edges; higher quality can require more GPU work."},
        {"FMV filtering", "Choose how original video frames are scaled. This does not add video detail."},
        {"Volume", "Adjust output volume without changing game speed."},
        {"Sample rate", "Choose the host audio output sample rate; game speed is unchanged."},
        {"High-quality SPU", "Enhanced audio processing where supported; audible differences can be subtle."},
        {"Language", "Select the launcher interface language. The game's own language may be selected separately."},
    };
    // Compact settings show no label help at all, and a label without an entry also gives null, so
    // callers must accept null.
    if (!label || g_psx_compact_settings) return nullptr;
    for (const auto &row : kHelp)
        if (strcmp(row[0], label) == 0) return row[1];
    return nullptr;
}
