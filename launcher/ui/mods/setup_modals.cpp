// The setup job's progress modal and the two BIOS questions: "Switch BIOS?"
// after picking a retail BIOS the build lacks, "BIOS not ready to Play" when
// Play meets one. Each BIOS modal lives from its request flag to the button
// that clears it.
//  - The status keeps a fixed two-line area, so the bar below stays put
//    while the job's texts change length.
#include <cfloat>
#include <cstdio>
#include <cstring>

#include "imgui_compat.h"
#include "launcher_widgets.h"
#include "mods_setup.h"
#include "prep_jobs.h"
#include "setup_screens.h"

namespace {

// Draws three centred ImGui modals from state kept in the model. The progress modal opens itself
// whenever it is drawn, only reads the job's title, status, error and progress, and has no button.
// The two BIOS modals share their explanation, selection lines and main button, which all follow
// from whether the model can prepare a BIOS directly or has to generate and rebuild. "Switch
// BIOS?" works on a pending path and moves it into the settings only when the main button is
// pressed, while the Play question works on the path already selected there. Each BIOS modal
// closes its popup in the frame its flag is cleared.
constexpr const char *kProgressName = "Setup progress";
// Three UTF-8 bytes; the copies of 4 bytes below take the terminator along.
constexpr const char *kEllipsis = "\xE2\x80\xA6";
constexpr const char *kPrepareBiosText =
    "This BIOS is not part of the build yet. Preparing it compiles a backend from your own image on this machine, "
    "once; no disc or rebuild is needed. Or switch back to OpenBIOS to play now.";

bool has_text(const char *s) { return s && *s; }

// Decides both the "Use OpenBIOS" button and, outside the prepare variant, the text that mentions
// it, so the two agree.
bool openbios_offered(const LauncherModel *m) { return m->bios_default_usable || m->bios_fallback; }

// Needs the flow and its callback together; otherwise the BIOS modals fall back to "Generate &
// rebuild".
bool prepare_variant(const LauncherModel *m) { return m->bios_flow_enabled && m->bios_prepare_fn; }

bool disc_callbacks(const LauncherModel *m) { return m->prepare_disc_fn || m->prepare_disc_progress_fn; }

// Call it each frame. A true result means the popup has begun and the caller must call EndPopup. A
// popup still open after its flag was cleared is begun once more, which lets the caller reach its
// CloseCurrentPopup.
bool begin_centred(const char *name, bool wanted) {
    if (!wanted && !ImGui::IsPopupOpen(name)) return false;
    if (wanted && !ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    // Centres only when the modal appears, so it can be moved afterwards.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    return ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize);
}

void wrapped(const LvkColor &c, const char *text, float width) {
    // ImGui takes the wrap position in window coordinates, so the cursor's x is added to make
    // width the width of the text itself.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    tui::text_colored(c, text);
    ImGui::PopTextWrapPos();
}

// The main button of both BIOS modals; true when pressed while no job runs.
bool bios_main_button(LauncherModel *m) {
    // This variant asks for no game image. The button stays enabled during a job, but the press is
    // then dropped.
    if (prepare_variant(m)) {
        const bool pressed =
            tui::button(has_text(m->bios_prepare_label) ? m->bios_prepare_label : "Prepare BIOS", ImVec2(200, 32));
        return pressed && !m->prep_busy;
    }
    // Rebuilding needs a chosen game image and at least one of the two disc preparation callbacks.
    const bool game = m->has_rom && m->rom_path[0];
    const bool disabled = !game || !disc_callbacks(m);
    if (disabled) ImGui::BeginDisabled();
    const bool pressed = tui::button("Generate & rebuild\xE2\x80\xA6", ImVec2(200, 32));
    if (disabled) ImGui::EndDisabled();
    // The flag is needed because the button is disabled whenever this tooltip is due. A missing
    // disc image is named first.
    if (disabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        tui::tooltip(!game              ? "Select a disc image first"
                     : disc_callbacks(m) ? "Generate is unavailable."
                                         : "Generate is unavailable (project/SDK not found).\nLaunch from Pavrin "
                                           "Launcher, or run the game from its source tree (src/current).");
    return pressed && !disabled && !m->prep_busy;
}

void bios_explanation(const LauncherModel *m, const LauncherTheme &t, const char *with_openbios,
                      const char *without, float width) {
    // The prepare variant comes first, with the model's own text ahead of the built-in one; the
    // caller's two texts serve only the rebuild variant.
    const char *text = prepare_variant(m) ? (has_text(m->bios_step_text) ? m->bios_step_text : kPrepareBiosText)
                       : openbios_offered(m) ? with_openbios
                                             : without;
    wrapped(t.text, text, width);
}

void bios_selection(const LauncherModel *m, const LauncherTheme &t, const char *label, const char *path, float width) {
    vgap(8);
    // An empty path stands for OpenBIOS here, giving one line such as "Selected: OpenBIOS" instead
    // of a label with a path below it.
    if (path[0]) {
        tui::text_colored(t.text_muted, label);
        wrapped(t.text, path, width);
    } else {
        char line[64];
        snprintf(line, sizeof line, "%s OpenBIOS", label);
        tui::text_colored(t.text_muted, line);
    }
    if (m->bios_note[0]) {
        vgap(6);
        wrapped(t.warn, m->bios_note, width);
    }
    vgap(12);
}

}  // namespace

// The match is case-sensitive, and "WARNING" counts only at the start, while the other two phrases
// count anywhere. Null and empty texts are no warning.
bool setup_status_is_warning(const char *text) {
    return has_text(text) &&
           (strncmp(text, "WARNING", 7) == 0 || strstr(text, "Do not close") || strstr(text, "DO NOT"));
}

// Returns how many bytes of text to show; when *cut is set the caller has to append the ellipsis.
// The height is measured at wrap_width, so the result depends on the current font.
size_t setup_status_fit(const char *text, float wrap_width, float max_height, bool *cut) {
    const size_t length = strlen(text);
    *cut = false;
    if (ImGui::CalcTextSize(text, text + length, false, wrap_width).y <= max_height) return length;
    *cut = true;
    // Candidate cuts: every byte that starts a character, up to 256 bytes.
    size_t cuts[257];
    int count = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, and cutting before one would split
    // it: a two-byte character at offset 0 allows cuts at 0 and 2, not at 1.
    for (size_t i = 0; i <= length && i <= 256; ++i)
        if (i == length || ((unsigned char)text[i] & 0xC0) != 0x80) cuts[count++] = i;
    // Measures the prefix with its ellipsis, since that is what gets drawn and the ellipsis may
    // itself wrap. The longest prefix, 256 bytes, plus 4 fills the buffer exactly.
    auto fits = [&](size_t n) {
        char buffer[260];
        memcpy(buffer, text, n);
        memcpy(buffer + n, kEllipsis, 4);
        return ImGui::CalcTextSize(buffer, nullptr, false, wrap_width).y <= max_height;
    };
    int lo = 0, hi = count - 1;  // cuts[lo] fits (the empty prefix is taken as fitting)
    while (lo < hi) {
        // Rounds up so that lo = mid always advances; with lo 0 and hi 1, rounding down would try
        // 0 forever. With five cuts of which the first three fit, it tries 2 (fits), then 3
        // (fails) and ends at 2.
        const int mid = (lo + hi + 1) / 2;
        if (fits(cuts[mid]))
            lo = mid;
        else
            hi = mid - 1;
    }
    return cuts[lo];
}

// The first value wins when it is known, and 0 counts as known: -1 and 0.4 give 0.4. Two negative
// values leave the result negative, which the modal shows as an indeterminate bar.
float setup_progress_fraction(const LauncherModel *m) {
    return m->prep_progress[0] >= 0.0f ? m->prep_progress[0] : m->prep_progress[1];
}

void draw_setup_progress_modal(LauncherModel *m, const LauncherTheme &t) {
    if (!ImGui::IsPopupOpen(kProgressName)) ImGui::OpenPopup(kProgressName);
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    // Recentred every frame, because the height follows the content and changes when an error text
    // appears.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    // A height of 0 lets ImGui fit the window to its content.
    ImGui::SetNextWindowSize(ImVec2(480, 0), ImGuiCond_Always);
    if (!ImGui::BeginPopupModal(kProgressName, nullptr,
                                ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                    ImGuiWindowFlags_NoSavedSettings))
        return;
    // The job's own title comes first, then the generate label, then a fixed word.
    const char *title = m->prep_title[0]                 ? m->prep_title
                        : has_text(m->generate_label) ? m->generate_label
                                                        : "Setup";
    tui::text_colored(t.accent, title);
    char line[400];
    snprintf(line, sizeof line, "Please wait \xE2\x80\x94 %s is working. Do not close this window.",
             has_text(m->title) ? m->title : "this game");
    tui::text_wrapped_colored(t.text_muted, line);
    vgap(14);

    const char *status = m->prep_status[0] ? m->prep_status : "Working\xE2\x80\xA6";
    // Two lines plus one pixel: with a line height of 16 the area is 33, so two lines (32) fit and
    // three (48) are cut.
    const float area = ImGui::GetTextLineHeight() * 2.0f + 1.0f;
    const float wrap = ImGui::GetContentRegionAvail().x;
    bool cut = false;
    const size_t keep = setup_status_fit(status, wrap, area, &cut);
    char shown[260];
    if (cut) {
        // keep is at most 256 when the text was cut, so the ellipsis and its terminator still fit
        // in the 260 bytes.
        memcpy(shown, status, keep);
        memcpy(shown + keep, kEllipsis, 4);
    } else {
        copy_str(shown, sizeof shown, status);
    }
    const float top = ImGui::GetCursorPosY();
    // Tests the full status, not the shortened one, so a warning phrase that was cut off still
    // sets the colour.
    tui::text_wrapped_colored(setup_status_is_warning(m->prep_status) ? t.warn : t.accent, shown);
    // Moves to the end of the fixed area whether one or two lines were drawn. The empty item then
    // makes ImGui count the moved cursor in the window's size.
    ImGui::SetCursorPosY(top + area);
    ImGui::Dummy(ImVec2(0, 0));

    vgap(8);
    const float fraction = setup_progress_fraction(m);
    // A value above 1 is drawn as a full bar; a negative one means unknown and gets the animated
    // bar.
    if (fraction >= 0.0f)
        ImGui::ProgressBar(fraction > 1.0f ? 1.0f : fraction, ImVec2(-FLT_MIN, 14), "");
    else
        lvk::progress_bar_indeterminate((float)ImGui::GetTime(), ImVec2(-FLT_MIN, 14));
    ui_probe_last("progress", "##setup_progress", lvk_u32(t.accent));
    if (m->prep_error[0]) {
        vgap(8);
        tui::text_wrapped_colored(t.warn, m->prep_error);
    }
    ImGui::EndPopup();
}

void draw_bios_confirm_modal(LauncherModel *m, const LauncherTheme &t) {
    if (!begin_centred("Switch BIOS?", m->bios_confirm_pending)) return;
    bios_explanation(m, t,
                     "This retail BIOS is not compiled into the current build yet. Generate & rebuild will emit its "
                     "BIOS C and rebuild the game binary with your current disc and toolchain. OpenBIOS switches never "
                     "need this \xE2\x80\x94 use Use OpenBIOS instead.",
                     "This retail BIOS is not compiled into the current build yet. Generate & rebuild will emit its "
                     "BIOS C and rebuild the game binary with your current disc and toolchain.",
                     420);
    bios_selection(m, t, "Selected:", m->bios_pending_path, 420);
    // Drops the pending pick without touching the selected path in the settings, and reopens the
    // setup wizard if the question came from there.
    auto cancel = [m] {
        m->bios_confirm_pending = false;
        m->bios_pending_path[0] = '\0';
        if (m->bios_return_to_setup) {
            m->bios_return_to_setup = false;
            m->setup_wizard_open = true;
        }
        launcher_model_refresh_bios_status(m);
    };
    if (bios_main_button(m)) {
        m->bios_confirm_pending = false;
        // On trial until the job ends; the first path before a trial stays the way back.
        if (!m->bios_rollback_armed)
            copy_str(m->bios_rollback_path, sizeof m->bios_rollback_path, m->settings.bios_path);
        // Must follow the rollback copy, which reads the old value of this field. With A selected,
        // trying B and then C while the rollback is still armed keeps A as the way back.
        copy_str(m->settings.bios_path, sizeof m->settings.bios_path, m->bios_pending_path);
        m->bios_rollback_armed = true;
        launcher_model_refresh_bios_status(m);
        lm_bios_kick_generate(m);
    }
    if (openbios_offered(m)) {
        ImGui::SameLine();
        if (tui::button("Use OpenBIOS", ImVec2(130, 32))) {
            // Clears the question and the pending pick first, then asks the model to switch.
            cancel();
            launcher_model_request_bios_path(m, "");
        }
    }
    ImGui::SameLine();
    if (tui::button("Cancel", ImVec2(100, 32))) cancel();
    // Without this the popup would stay open and begin_centred would draw it again although the
    // flag is cleared.
    if (!m->bios_confirm_pending) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void draw_bios_play_modal(LauncherModel *m, const LauncherTheme &t) {
    if (!begin_centred("BIOS not ready to Play", m->setup_generate_requested)) return;
    bios_explanation(m, t,
                     "The selected retail BIOS is not compiled into this build. Generate & rebuild with it (same disc "
                     "and toolchain), switch to OpenBIOS to Play without rebuilding, or cancel and keep the current "
                     "selection.",
                     "The selected retail BIOS is not compiled into this build. Generate & rebuild with it (same disc "
                     "and toolchain), or cancel and keep the current selection.",
                     440);
    bios_selection(m, t, "Current selection:", m->settings.bios_path, 440);
    // The BIOS concerned is already the selected one, so unlike in the switch question no path is
    // copied and no rollback is armed.
    if (bios_main_button(m)) {
        m->setup_generate_requested = false;
        lm_bios_kick_generate(m);
    }
    if (openbios_offered(m)) {
        ImGui::SameLine();
        if (tui::button("Use OpenBIOS", ImVec2(130, 32))) {
            m->setup_generate_requested = false;
            launcher_model_request_bios_path(m, "");
        }
    }
    ImGui::SameLine();
    // Only withdraws the question; the selected BIOS stays as it is.
    if (tui::button("Cancel", ImVec2(100, 32))) m->setup_generate_requested = false;
    if (!m->setup_generate_requested) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}
