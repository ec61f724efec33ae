// The disc verdict block of the game panel and the setup wizard: a headline
// with its icon, the checklist of what was compared (full, or short for
// consoles whose profile asks for it) and the note that explains a serial
// mismatch or a track problem. A new serial note asks the frame to scroll it
// into view on exactly two frames; the bookkeeping lives in the model so
// that choosing another game file starts it afresh.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "dashboard.h"
#include "imgui_compat.h"
#include "launcher_frame.h"
#include "launcher_widgets.h"
#include "prep_jobs.h"

namespace {

constexpr LvkColor kFailRed{0.945f, 0.322f, 0.322f, 1.0f};
constexpr const char *kDash = "\xE2\x80\x94";  // em dash

bool has_texture(const LauncherTexture &t) { return t.id != 0; }

// Built anew for each draw. The icon points at a global texture and the strings are literals, so
// nothing here is owned.
struct Headline {
    const LauncherTexture *icon;
    const char *icon_name;
    const char *text;
    LvkColor color;
};

Headline headline_of(const LauncherModel *m, const LauncherTheme &t) {
    // Tested before the verdict, so a value left from an earlier disc cannot show while no disc is
    // selected.
    if (!m->has_rom) return {&g_verdict_none, "verdict_none", "No disc selected", t.text_muted};
    switch (m->disc_verdict) {
    case 1: return {&g_verdict_ok, "verdict_ok", "Disc verified", t.good};
    case 2: return {&g_verdict_warn, "verdict_warn", "Disc verified (warnings)", t.warn};
    case 3: return {&g_verdict_bad, "verdict_bad", "Disc verification failed", kFailRed};
    // Takes verdict 0 and other values without a case of their own.
    default: return {&g_verdict_none, "verdict_none", "Disc not recognized", t.warn};
    }
}

void draw_headline(LauncherModel *m, const LauncherTheme &t, float width) {
    const Headline h = headline_of(m, t);
    const float ih = 1.35f * ImGui::GetFontSize();
    const LauncherTexture &icon = *h.icon;
    // Keeps the texture's proportions at the fixed height: a 64 x 32 image at height 27 becomes 54
    // wide. The height test avoids a division by zero; without a texture the icon counts as a
    // square.
    const float iw = has_texture(icon) && icon.height >= 1 ? ih * icon.width / (float)icon.height : ih;
    // Centres icon, gap and text as one unit: for a width of 400, text of 150 and an icon of 24
    // the indent is (400 - 180) / 2 = 110. The 6 must match the SameLine gap below.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (width - (text_w(h.text) + iw + 6)) * 0.5f);
    if (has_texture(icon)) {
        ImGui::Image((ImTextureID)(intptr_t)icon.id, ImVec2(iw, ih));
        ui_probe_last("icon", h.icon_name, IM_COL32_WHITE);
    } else if (m->has_rom) {
        state_mark(m->disc_verdict == 1, t, nullptr);
    } else {
        // An empty square in place of the icon, so the headline stays centred.
        ImGui::Dummy(ImVec2(ih, ih));
    }
    ImGui::SameLine(0.0f, 6.0f);
    tui::text_colored(h.color, h.text);
    vgap(8);
}

// One checklist row; a null mark means none is drawn.
void row(const char *key, const char *value, const LauncherTheme &t, const bool *ok, const LvkColor *color = nullptr) {
    kv_row(key, value, t, ok != nullptr, ok && *ok, color);
}

// Shows the count when there is one, a dash when a mount note exists instead, and otherwise no
// row. Without netplay or a disc the row is left out as well.
void tracks_row(const LauncherModel *m, const LauncherTheme &t) {
    if (!m->has_netplay || !m->has_rom) return;
    // Declared outside the branch because value points into it until the row is drawn.
    char count[16];
    const char *value;
    if (m->disc_track_count >= 1) {
        snprintf(count, sizeof count, "%d", (int)m->disc_track_count);
        value = count;
    } else if (m->disc_mount_note[0]) {
        value = kDash;
    } else {
        return;
    }
    // The mark follows the mount result, not the count, so a disc with tracks can still be marked
    // as failing.
    const bool ok = m->disc_mount_ok != 0;
    row("Tracks", value, t, &ok);
}

void full_checklist(const LauncherModel *m, const LauncherTheme &t) {
    const bool disc = m->has_rom;
    if (!disc) {
        // Without a disc the rows keep their places with dashes and no marks, since nothing was
        // compared.
        for (const char *key : {"Serial", "Region", "ISO header", "SBI File"}) row(key, kDash, t, nullptr);
        return;
    }
    const bool serial_ok = m->disc_serial[0] && m->disc_serial_state != 2;
    // State 2 already makes the mark negative; red is added only when the whole verdict failed, so
    // under a milder verdict the row keeps its usual colour.
    const bool serial_red = m->disc_verdict == 3 && m->disc_serial_state == 2;
    row("Serial", m->disc_serial[0] ? m->disc_serial : kDash, t, &serial_ok, serial_red ? &kFailRed : nullptr);
    const bool region_ok = m->disc_region[0] != '\0';
    row("Region", region_ok ? m->disc_region : kDash, t, &region_ok);
    const bool header_ok = m->disc_header_ok;
    row("ISO header", header_ok ? "OK" : "Mismatch", t, &header_ok);
    // This row has no positive form: it appears only for a failed verdict with the flag set. It is
    // laid out by hand so that its text can wrap.
    if (m->disc_not_build_image && m->disc_verdict == 3) {
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        tui::text_colored(t.text_muted, "Disc image");
        ImGui::TableSetColumnIndex(1);
        tui::text_wrapped("Not the image this build was made from");
        // TableSetColumnIndex returns false when the column is not visible, and the mark is then
        // skipped.
        if (ImGui::TableSetColumnIndex(2)) state_mark(false, t, &kFailRed);
    }
    // State 2 reads "OK" and 1 "Missing". State 0 reads "N/A" without a mark, and other values
    // read "N/A" with a negative one, because sbi_ok is false there.
    const bool sbi_ok = m->disc_sbi_state == 2;
    if (m->disc_sbi_state == 2 || m->disc_sbi_state == 1)
        row("SBI File", sbi_ok ? "OK" : "Missing", t, &sbi_ok);
    else
        row("SBI File", "N/A", t, m->disc_sbi_state != 0 ? &sbi_ok : nullptr);
    tracks_row(m, t);
}

// Unlike the full list it has no serial or SBI row, and the header result is shown as "Disc
// image".
void short_checklist(const LauncherModel *m, const LauncherTheme &t) {
    const bool disc = m->has_rom;
    const bool region_ok = disc && m->disc_region[0];
    row("Region", region_ok ? m->disc_region : kDash, t, disc ? &region_ok : nullptr);
    const bool header_ok = m->disc_header_ok;
    if (disc)
        row("Disc image", header_ok ? "Matches" : "Mismatch", t, &header_ok);
    else
        row("Disc image", kDash, t, nullptr);
    tracks_row(m, t);
}

void draw_checklist(const LauncherModel *m, const LauncherTheme &t) {
    // EndTable may be called only after BeginTable returned true, hence the early return.
    if (!ImGui::BeginTable("verdict_checklist", 3, ImGuiTableFlags_SizingStretchProp)) return;
    // Wide enough for "ISO header" at the current font, so larger text does not clip the keys.
    ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, std::max(96.0f, text_w("ISO header") + 18));
    ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("m", ImGuiTableColumnFlags_WidthFixed, 28.0f);
    if (m->profile && m->profile->short_checklist)
        short_checklist(m, t);
    else
        full_checklist(m, t);
    ImGui::EndTable();
}

}  // namespace

// For a new error note the first call stores it and sets the counter to 1, the second lowers it to
// 0, and both return true; the third returns false. An empty or non-error note clears the memory,
// so the same error coming back later is revealed again.
bool verdict_note_reveal(LauncherModel *m, const char *note, bool is_error) {
    if (!is_error || !note || !note[0]) {
        m->disc_note_seen[0] = '\0';
        m->disc_note_reveal_frames = 0;
        return false;
    }
    // The comparison relies on disc_note_seen holding the whole note; a cut copy would differ on
    // each call and restart the reveal.
    if (strcmp(note, m->disc_note_seen) != 0) {
        snprintf(m->disc_note_seen, sizeof m->disc_note_seen, "%s", note);
        m->disc_note_reveal_frames = 1;
        return true;
    }
    if (m->disc_note_reveal_frames < 1) return false;
    --m->disc_note_reveal_frames;
    return true;
}

void draw_verdict_block(LauncherModel *m, const LauncherTheme &t, float width, bool show_disc_selector,
                        bool reveal_note) {
    draw_headline(m, t, width);
    if (show_disc_selector) draw_disc_selector(m, t, width, false);
    draw_checklist(m, t);

    char note[256];
    bool is_error = false;
    launcher_model_disc_note(m, note, &is_error);
    // With reveal_note false the bookkeeping is not called, so such a caller does not use up the
    // two frames. The call comes before the empty-note return because an empty note must reset the
    // memory.
    const bool reveal = reveal_note && verdict_note_reveal(m, note, is_error);
    if (!note[0]) return;
    vgap(4);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    tui::text_colored(is_error ? kFailRed : t.warn, note);
    ImGui::PopTextWrapPos();
    if (reveal) {
        // The request is consumed by reveal_disc_note in the frame code. The rectangle is that of
        // the last item, so it must be read before anything else is drawn after the note; its
        // coordinates are screen coordinates.
        g_disc_note_reveal = true;
        g_disc_note_top = ImGui::GetItemRectMin().y;
        g_disc_note_bottom = ImGui::GetItemRectMax().y;
    }
}
