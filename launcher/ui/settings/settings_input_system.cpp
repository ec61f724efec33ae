// The input, system and solar cards of the settings page: multitap and the
// virtual stylus, the system file (BIOS) the game needs, and the solar
// sensor's light source. They edit the settings block only; the system file
// goes through the model's BIOS request, which checks it.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "imgui_compat.h"
#include "launcher_pickers.h"
#include "launcher_widgets.h"
#include "prep_jobs.h"
#include "settings_pages.h"
#include "settings_panels.h"
#include "settings_rows.h"

using settings_rows::delayed_tip;

namespace {

// Draws the input, system and solar cards and applies each change in the frame of the click. The
// avail_ functions tell whether a card applies, and the panel_ functions open a child window and
// fill it from the draw_ functions. Input and solar rows write straight into the model's settings,
// while a system file is changed only by a request to the picker or the model. Solar text is the
// exception to immediate writing: it is typed into a draft that lives between frames and is stored
// on Enter or Save.
constexpr float kTipWrap = 320.0f;
const ImVec2 kSystemSpacing(14.0f, 8.0f);
constexpr float kSystemButtonH = 34.0f;
constexpr float kSolarButtonH = 28.0f;

// A missing profile or id counts as another console, but m itself must not be null; avail_input
// checks it before calling here.
bool is_psx(const LauncherModel *m) { return m->profile && m->profile->id && strcmp(m->profile->id, "psx") == 0; }
bool is_gba(const LauncherModel *m) { return m->profile && m->profile->id && strcmp(m->profile->id, "gba") == 0; }

// Belongs to the item drawn just before the call, so it must directly follow its widget. The
// tooltip is built by hand because the wrap position has to be set inside it.
void wrapped_tip(const char *text, float wrap) {
    if (!lvk::item_hovered_for(lvk::kHoverDelayNormal)) return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(wrap);
    tui::text(text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

void hover_tip(const char *text) {
    // Disabled items are included so that a greyed button can still say why it is greyed.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) tui::tooltip(text);
}

// Moves the cursor so an item `width` wide ends at the content's right edge.
void to_right_edge(float width) {
    // The max stops the cursor from moving back over what is already on the line. With a content
    // edge of 400 and a width of 96 it goes to 304, but a cursor already at 330 stays there.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - width));
}

void trim_blanks(char *s) {
    size_t n = strlen(s), start = 0;
    while (start < n && (s[start] == ' ' || s[start] == '\t')) ++start;
    while (n > start && (s[n - 1] == ' ' || s[n - 1] == '\t')) --n;
    // Source and target overlap, hence memmove. For " 90210 " start is 1 and n ends at 6, so five
    // characters move to the front and the terminator goes to index 5. A string of blanks gives
    // start equal to n and becomes empty.
    memmove(s, s + start, n - start);
    s[n - start] = '\0';
}

// One text setting shown as a value with "Edit", or edited with Save/Cancel.
struct SolarText {
    // Both solar rows can be on screen together, so each needs its own ids; "Save##cc" reads as
    // "Save" but differs from the first row's button.
    const char *field_id, *save_id, *cancel_id, *edit_id;
    float min_width;
};

// Switches between two states through `editing`. Edit copies the field into buf, typing changes
// buf alone, and Enter or Save copies it back. Cancel just leaves the editing state, and the next
// Edit overwrites the abandoned draft.
void solar_text_row(LauncherModel *m, const LauncherTheme &theme, const SolarText &row, bool &editing, char *buf,
                    size_t buf_size, char *field, size_t field_size, const char *empty_text) {
    const float spacing = th_spacing(theme);
    if (editing) {
        // Leaves room for two 78-wide buttons (156) and the two gaps. With 400 available and a
        // spacing of 8 the field gets 228; min_width takes over in a narrow card.
        ImGui::SetNextItemWidth(std::max(row.min_width, ImGui::GetContentRegionAvail().x - 156.0f - 2 * spacing));
        const bool enter = tui::input_text(row.field_id, buf, buf_size, ImGuiInputTextFlags_EnterReturnsTrue);
        ImGui::SameLine(0.0f, spacing);
        const bool save = tui::button(row.save_id, ImVec2(78.0f, kSolarButtonH));
        ImGui::SameLine(0.0f, spacing);
        const bool cancel = tui::button(row.cancel_id, ImVec2(78.0f, kSolarButtonH));
        if (enter || save) {
            trim_blanks(buf);
            // Without a sensor the row still closes, but the stored setting is left alone.
            if (m->has_solar_sensor) copy_str(field, field_size, buf);
            editing = false;
        } else if (cancel) {
            editing = false;
        }
        return;
    }
    ImGui::AlignTextToFramePadding();
    if (field[0])
        tui::text_colored(theme.text, field);
    else
        tui::text_colored(theme.text_muted, empty_text);
    ImGui::SameLine();
    to_right_edge(78.0f);
    if (tui::button(row.edit_id, ImVec2(78.0f, kSolarButtonH))) {
        copy_str(buf, buf_size, field);
        editing = true;
    }
}

void draw_solar_controls(LauncherModel *m, const LauncherTheme &theme) {
    // Static because the card is redrawn each frame and an unfinished edit must survive until Save
    // or Cancel. There is one set per process, and the buffer sizes limit the drafts to 15 and 7
    // bytes plus the terminator.
    static bool s_zip_editing = false;
    static char s_zip_buf[16];
    static bool s_cc_editing = false;
    static char s_cc_buf[8];
    TarvexLauncherCSettings &s = m->settings;
    // Read once before the buttons, so a click on Live or Fixed changes the rows below from the
    // next frame on.
    const bool live = s.solar_fixed == 0;

    ImGui::AlignTextToFramePadding();
    tui::text("Light source");
    ImGui::SameLine();
    to_right_edge(2 * 96.0f + ImGui::GetStyle().ItemSpacing.x);
    // The part from ### on fixes the id, so the button stays the same item when the check mark
    // comes or goes.
    if (tui::button(live ? "Live \xE2\x9C\x93###solar_live" : "Live###solar_live", ImVec2(96.0f, kSolarButtonH)) &&
        m->has_solar_sensor)
        s.solar_fixed = 0;
    hover_tip("Read the current sunlight where you are.");
    ImGui::SameLine();
    if (tui::button(!live ? "Fixed \xE2\x9C\x93###solar_fixed" : "Fixed###solar_fixed",
                    ImVec2(96.0f, kSolarButtonH)) &&
        m->has_solar_sensor)
        s.solar_fixed = 1;
    hover_tip("Hold a chosen level. Makes no network request.");

    if (!live) {
        vgap(4.0f);
        ImGui::AlignTextToFramePadding();
        tui::text("Level");
        ImGui::SameLine();
        int level = s.solar_level;
        ImGui::SetNextItemWidth(200.0f);
        // The slider works on a copy, and the clamp keeps the stored level within 0 to 8 whatever
        // number the widget returns.
        if (tui::slider_int("##solarlevel", &level, 0, 8, "%d / 8") && m->has_solar_sensor)
            s.solar_level = std::clamp(level, 0, 8);
    } else {
        vgap(4.0f);
        ImGui::AlignTextToFramePadding();
        tui::text("Postal code");
        ImGui::SameLine();
        solar_text_row(m, theme, {"##solarzip", "Save", "Cancel", "Edit", 80.0f}, s_zip_editing, s_zip_buf,
                       sizeof s_zip_buf, s.solar_postal_code, sizeof s.solar_postal_code,
                       "(not set \xE2\x80\x94 sensor stays dark)");
        vgap(4.0f);
        ImGui::AlignTextToFramePadding();
        tui::text("Country");
        ImGui::SameLine();
        solar_text_row(m, theme, {"##solarcc", "Save##cc", "Cancel##cc", "Edit##cc", 60.0f}, s_cc_editing, s_cc_buf,
                       sizeof s_cc_buf, s.solar_country, sizeof s.solar_country, "us");
    }

    vgap(4.0f);
    ImGui::AlignTextToFramePadding();
    tui::text("Full sun");
    ImGui::SameLine();
    // An unset value, zero or less, is shown as 900. That default is not written back; the setting
    // changes only when the slider is moved.
    int full = s.solar_full_sun <= 0 ? 900 : s.solar_full_sun;
    ImGui::SetNextItemWidth(200.0f);
    if (tui::slider_int("##solarfullsun", &full, 300, 1200, "%d W/m\xC2\xB2") && m->has_solar_sensor)
        s.solar_full_sun = std::clamp(full, 300, 1200);
    hover_tip("Irradiance that reads as a full gauge. Lower it in winter or at high latitude.");
}

// The file text of the system rows, cut from the left to `room`.
void system_file_text(const char *text, const LvkColor &color, float room) {
    char shown[512];
    // The callers subtract button widths from the available space, so room can be negative in a
    // narrow window; 50 is the least width used.
    elide_left(text, std::max(room, 50.0f), shown, sizeof shown);
    ImGui::AlignTextToFramePadding();
    tui::text_colored(color, shown);
}

}  // namespace

// Must agree with the rows of draw_input_controls: multitap for a psx game with more than two
// players, or the stylus. If neither applies, the card would hold only its heading.
bool avail_input(const LauncherModel *m) {
    if (!m) return false;
    if (m->max_players > 2 && is_psx(m)) return true;
    return m->has_virtual_stylus;
}

bool avail_system(const LauncherModel *m) { return m && m->has_system_file && !m->bios_alt_ok; }

bool avail_solar(const LauncherModel *m) { return m && m->has_solar_sensor; }

void draw_input_controls(LauncherModel *m, const LauncherTheme &theme) {
    eyebrow_tracked("INPUT");
    if (!m) return;
    const bool psx_taps = m->max_players > 2 && is_psx(m);
    bool psx_row = false;
    if (psx_taps) {
        bool on = m->settings.multitap != 0;
        if (tui::checkbox("Multitap", &on)) {
            m->settings.multitap = on ? 1 : 0;
            // The configured player must stay one of the seats still shown.
            const int seats = launcher_model_visible_player_count(m);
            // The seat count is taken after the multitap setting is written, so it reflects the
            // new state. If it falls from 4 to 2, a configured player of 3 becomes 1; a count
            // below 1 gives player 0.
            if (m->config_player >= seats) m->config_player = seats < 1 ? 0 : seats - 1;
        }
        wrapped_tip("Enable SCPH-1070 multitap for 3+ player seats. Off limits Play Local to two native controller "
                    "ports. Netplay lobbies with 3 or more players always use multitap.",
                    kTipWrap);
        psx_row = true;
    }
    // Among multitap games this row is left out only when pad modes are not per player and the
    // default mode is 2. It does not depend on the Multitap box being ticked.
    if (psx_taps && (m->pad_mode_per_player || m->default_pad_mode != 2)) {
        if (psx_row) vgap(th_spacing(theme));
        bool on = m->settings.multitap_analog != 0;
        if (tui::checkbox("Multitap analog (hack)", &on)) m->settings.multitap_analog = on ? 1 : 0;
        wrapped_tip("Allow DualShock sticks on multitap tap seats (not faithful \xE2\x80\x94 many titles expect digital "
                    "taps). Saved to game.toml / settings. Netplay hosts can enforce this for the lobby.",
                    kTipWrap);
        psx_row = true;
    }
    if (m->has_virtual_stylus) {
        if (psx_row) vgap(th_spacing(theme));
        // Zero counts as on, so an untouched zero shows a ticked box. Switching off must therefore
        // store -1 and not 0.
        bool on = m->settings.virtual_stylus >= 0;
        if (tui::checkbox("Virtual Stylus", &on)) m->settings.virtual_stylus = on ? 1 : -1;
    }
}

void draw_named_system_file(LauncherModel *m, const LauncherTheme &theme) {
    const char *name = m->system_file_name ? m->system_file_name : "";
    const char *path = m->settings.bios_path;
    ImGui::AlignTextToFramePadding();
    tui::text_colored(theme.text_muted, "BIOS");
    ImGui::SameLine();
    const float room = ImGui::GetContentRegionAvail().x - 120.0f - th_spacing(theme);
    if (path[0])
        system_file_text(path, theme.text, room);
    else
        system_file_text(m->bios_ready ? "Found automatically" : "Not selected", theme.text_muted, room);
    ImGui::SameLine();
    to_right_edge(120.0f);
    if (tui::button("Select BIOS...", ImVec2(120.0f, kSystemButtonH))) {
        char title[160];
        snprintf(title, sizeof title, "Select %s", name);
        request_bios_picker(m, title, false);
    }
    char status[320];
    // A note from the model takes precedence; otherwise the line is made from the file name and
    // the ready state.
    if (m->bios_note[0])
        copy_str(status, sizeof status, m->bios_note);
    else
        snprintf(status, sizeof status, "%s %s", name, m->bios_ready ? "OK" : "required");
    // The good colour needs both a ready file and no error, so an error turns the line to the
    // warning colour even when bios_ready is set.
    tui::text_wrapped_colored(!m->bios_ready || m->bios_error ? theme.warn : theme.good, status);
    if (path[0]) {
        if (tui::button("Clear", ImVec2(0.0f, kSystemButtonH))) launcher_model_request_bios_path(m, "");
        char tip[256];
        snprintf(tip, sizeof tip, "Forget this file and look for %s automatically (beside the game, then in bios/).",
                 name);
        hover_tip(tip);
    }
}

void draw_system_controls(LauncherModel *m, const LauncherTheme &theme) {
    const bool gba = is_gba(m), psx = is_psx(m);
    const char *path = m->settings.bios_path;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, kSystemSpacing);
    ImGui::AlignTextToFramePadding();
    tui::text("BIOS");
    ImGui::SameLine();
    // Kept so that the buttons on the following lines start under the file text and not under the
    // "BIOS" label.
    const float value_x = ImGui::GetCursorPosX();
    const float room = ImGui::GetContentRegionAvail().x - 96.0f - th_spacing(theme);
    // A chosen path wins, then the GBA notice, then the fallback; the GBA test comes before
    // bios_fallback, so a GBA game never shows "OpenBIOS".
    const char *shown = path[0] ? path
                        : gba   ? "Retail GBA BIOS required"
                        : m->bios_fallback ? "OpenBIOS"
                                           : "(none selected)";
    system_file_text(shown, path[0] ? theme.text : theme.text_muted, room);
    hover_tip(shown);
    ImGui::SameLine();
    to_right_edge(96.0f);
    if (tui::button("Browse", ImVec2(96.0f, kSystemButtonH)))
        request_bios_picker(m, gba ? "Select Game Boy Advance BIOS (gba_bios.bin)" : "Select BIOS file", false);

    if (path[0] && !psx) {
        ImGui::SetCursorPosX(value_x);
        if (tui::button("Clear", ImVec2(0.0f, kSystemButtonH))) launcher_model_request_bios_path(m, "");
        hover_tip(gba ? "Remove this selection. A retail GBA BIOS is required before the game can launch."
                      : "Stop using this BIOS and go back to the one included with this build.");
        // This early return needs its own pop to match the push at the top. The rows below are for
        // psx only, so nothing is lost by leaving here.
        ImGui::PopStyleVar();
        return;
    }
    if (psx && m->bios_fallback) {
        ImGui::SetCursorPosX(value_x);
        // Already on the fallback when no path is set, so the button is greyed, and the tip after
        // EndDisabled gives the reason.
        ImGui::BeginDisabled(!path[0]);
        if (tui::button("Use OpenBIOS", ImVec2(0.0f, kSystemButtonH)) && path[0])
            launcher_model_request_bios_path(m, "");
        ImGui::EndDisabled();
        hover_tip(path[0] ? "Switch to bundled OpenBIOS (no rebuild)." : "OpenBIOS is already selected.");
    }
    if (psx && m->fmv_optimize_hook) {
        vgap(14.0f);
        tui::text_wrapped_colored(theme.text_muted,
                                  "Train this PC on the intro FMV, then rebuild with profile-guided optimization. Safe "
                                  "for rollback netplay \xE2\x80\x94 each peer may optimize independently.");
        vgap(8.0f);
        // A size text of "--" counts as no disc even when a path is present.
        const bool no_disc = !m->has_rom || !m->rom_path[0] || strcmp(m->rom_size_text, "--") == 0;
        const bool disabled = no_disc || m->prep_busy;
        ImGui::BeginDisabled(disabled);
        // Only raises the flag for the dialog; no build is started from this card.
        if (tui::button("Optimize FMV Playback", ImVec2(0.0f, kSystemButtonH)) && !disabled)
            m->fmv_optimize_modal_open = true;
        ImGui::EndDisabled();
        if (disabled)
            hover_tip(m->prep_busy ? "A build job is already running." : "Select a disc image first.");
        else
            hover_tip("Instrument \xE2\x86\x92 play intro (~3 min) \xE2\x86\x92 rebuild with PGO. Uses existing "
                      "generated C (no setup wizard).");
    }
    ImGui::PopStyleVar();
}

void panel_input_draw(LauncherModel *m, const LauncherTheme *theme) {
    if (begin_child("input", ImVec2(0, 0), kChildBorder | kChildAutoResizeY, 0)) draw_input_controls(m, *theme);
    // Called whether or not the child is open, because ImGui wants each BeginChild matched by an
    // EndChild. The heading comes from draw_input_controls, unlike the other two panels here,
    // which draw their own.
    end_child();
}

void panel_system_draw(LauncherModel *m, const LauncherTheme *theme) {
    if (begin_child("system", ImVec2(0, 0), kChildBorder | kChildAutoResizeY, 0)) {
        eyebrow_tracked("SYSTEM");
        if (m->system_file_name && *m->system_file_name) {
            // Pushed here for the named file because draw_named_system_file does not set the
            // spacing itself, whereas draw_system_controls does.
            ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, kSystemSpacing);
            draw_named_system_file(m, *theme);
            ImGui::PopStyleVar();
        } else {
            draw_system_controls(m, *theme);
        }
    }
    end_child();
}

void panel_solar_draw(LauncherModel *m, const LauncherTheme *theme) {
    if (begin_child("solar", ImVec2(0, 0), kChildBorder | kChildAutoResizeY, 0)) {
        eyebrow_tracked("SOLAR SENSOR");
        draw_solar_controls(m, *theme);
    }
    end_child();
}
