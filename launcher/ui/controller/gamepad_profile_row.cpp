// The gamepad profile row of the source card: save, rename and forget the
// configured player's gamepad. snes keeps its profiles in config.ini under
// "[Controller.<guid>]"; n64 and the PlayStation consoles keep theirs in the
// gamepad binding store. Every action checks the console, the player and the
// GUID again before it writes, and every name is cleaned of control
// characters before it reaches a file.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "binding_files.h"
#include "binding_labels.h"
#include "controller_screens.h"
#include "imgui_compat.h"
#include "ini_files.h"
#include "launcher_widgets.h"
#include "pad_store.h"
#include "snes_pad_map.h"

namespace {

// The button is drawn at this width and placed by it, so delete_button can end it exactly at the
// card's edge.
constexpr float kDeleteWidth = 130.0f;
constexpr double kSavedSeconds = 2.5;
constexpr const char *kSaveTip = "Store this controller's mapping, name and deadzone so it comes back next time it is selected";
constexpr const char *kForgetPadTip = "Forget this controller's saved mapping, name and deadzone.";

// Each console has its own open flag and text buffer. A row button fills the buffer and sets the
// flag; rename_popup, drawn later in the same frame, opens the dialog and clears the flag once the
// dialog is gone.
bool s_snes_rename_open;
char s_snes_rename_buf[64];
bool s_n64_rename_open;
char s_n64_rename_buf[64];
double s_n64_saved_until;
bool s_rename_open;
char s_rename_buf[64];

// A null profile or a null id matches no console, so callers need no null checks of their own.
bool is_profile(const LauncherModel *m, const char *id) {
    return m->profile && m->profile->id && strcmp(m->profile->id, id) == 0;
}

// The player may act on the row: a gamepad source with a GUID.
bool row_enabled(const LauncherModel *m, int p) {
    // Source kind 2 is the gamepad. The range test must come first, because p indexes both arrays.
    return p >= 0 && p < 8 && m->settings.player_source[p] == 2 && m->settings.player_pad_guid[p][0];
}

// The action may write: still this console, a player 0..7 with a GUID.
bool may_write(const LauncherModel *m, int p, const char *id) {
    // Asked at the moment of writing and not only when the row is drawn: a rename dialog stays
    // open over many frames, and the console or the player's pad may have changed by the time OK
    // is pressed.
    return is_profile(m, id) && p >= 0 && p < 8 && m->settings.player_pad_guid[p][0];
}

// Brings the stored value into 0..100 before it goes to a file: 150 becomes 100 and -5 becomes 0.
int deadzone_of(const LauncherModel *m, int p) { return std::clamp((int)m->settings.player_deadzone[p], 0, 100); }

void reload_all(LauncherModel *m) {
    // reload_player_display counts players from 1, while the p used elsewhere here counts from 0.
    for (int n = 1; n <= 8; ++n) reload_player_display(m, n);
}

// `enabled` only decides whether the tooltip may show. The greying comes from the BeginDisabled
// the caller has already opened.
bool row_button(const char *label, const char *tip, bool enabled) {
    const bool pressed = tui::button(label);
    if (tip && enabled && ImGui::IsItemHovered()) tui::tooltip(tip);
    return pressed;
}

// The delete button: at the card's right edge when it fits there, else on
// the next line.
bool delete_button(const char *label, const char *tip, bool enabled) {
    ImGui::SameLine();
    // SameLine has moved the cursor behind the previous button, so the fit is measured from there.
    // With a right edge of 600 and the cursor at 400, 530 fits and the button starts at 470; with
    // the cursor at 500, 630 does not fit and the button wraps.
    const float right = ImGui::GetWindowContentRegionMax().x;
    if (ImGui::GetCursorPosX() + kDeleteWidth <= right)
        ImGui::SetCursorPosX(right - kDeleteWidth);
    else
        ImGui::NewLine();
    const bool pressed = tui::button(label, ImVec2(kDeleteWidth, 0));
    if (tip && enabled && ImGui::IsItemHovered()) tui::tooltip(tip);
    return pressed;
}

// A rename dialog centred on the screen: OK (or Enter) hands the cleaned,
// non-empty name to `apply`.
template <typename Apply>
void rename_popup(const char *title, const char *prompt, const char *field, bool *open, char *buf, size_t size,
                  Apply apply) {
    // The flag stays set while the dialog is up, so the IsPopupOpen test is what keeps later
    // frames from opening it again.
    if (*open && !ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    // The 0.5 pivot puts the window's middle, not its corner, on the centre. The Appearing
    // condition applies this only when the dialog shows up, so the user can drag it afterwards.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    // False means the popup is not showing, for instance after it was dismissed. The flag is
    // dropped so it does not reopen next frame, and EndPopup must not be called on this path.
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        *open = false;
        return;
    }
    tui::text(prompt);
    // Focus is requested on the first frame only; asking every frame would pull it back from the
    // buttons.
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(320.0f);
    const bool enter = tui::input_text(field, buf, std::min<size_t>(size, 64), ImGuiInputTextFlags_EnterReturnsTrue);
    char name[64];
    // Cleaned every frame, so the OK button and the Enter test judge the name that would really be
    // stored. Text that cleans down to nothing counts as no name.
    lm_sanitize_name(name, sizeof name, buf);
    ImGui::Spacing();
    bool close = tui::button("Cancel", ImVec2(120, 0));
    ImGui::SameLine();
    ImGui::BeginDisabled(!name[0]);
    const bool ok = tui::button("OK", ImVec2(120, 0));
    ImGui::EndDisabled();
    // Enter in the text field is not blocked by the disabled OK button, so the empty name has to
    // be tested here as well.
    if ((ok || enter) && name[0]) {
        apply(name);
        close = true;
    }
    if (close) {
        *open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// ---------------------------------------------------------------------------
// snes: "[Controller.<guid>]" of config.ini

bool snes_section(const LauncherModel *m, int p, char *out, size_t size) {
    // snprintf returns the length it needed, so a cut section name is refused instead of
    // addressing another section. With the 96-byte buffers used here 95 characters fit: 11 for
    // "Controller." and up to 84 for the GUID.
    const int n = snprintf(out, size, "Controller.%s", m->settings.player_pad_guid[p]);
    return n > 0 && n <= 95 && (size_t)n < size;
}

void snes_write(const char *section, const char *key, const char *value) {
    launcher_ini_kv_write(launcher_config_file(), section, key, value);
}

// Writes the player's current mapping, deadzone and name to the section of the pad's GUID. The
// checks come first, so a refused save leaves the file untouched.
void snes_save(LauncherModel *m, int p) {
    char section[96];
    if (!may_write(m, p, "snes") || !snes_section(m, p, section, sizeof section)) return;
    char entries[kSnesMapEntries][kSnesEntrySize];
    snes_gamepad_read_config_order(p, entries);
    std::string controls;
    for (int i = 0; i < kSnesMapEntries; ++i) {
        // The separator goes before every entry but the first, so three entries join as "a, b, c"
        // with nothing trailing.
        if (i) controls += ", ";
        controls += entries[i];
    }
    if (controls.size() > 767) controls.resize(767);
    snes_write(section, "Controls", controls.c_str());
    char number[16];
    snprintf(number, sizeof number, "%d", deadzone_of(m, p));
    snes_write(section, "Deadzone", number);
    char name[64];
    lm_sanitize_name(name, sizeof name, m->player_pad_name[p]);
    // A name that cleans down to nothing is not written, so one already in the section stays.
    if (name[0]) snes_write(section, "Name", name);
}

// Overwrites the section's entries and sets NameCustom back to 0. Unlike store_delete it touches
// neither the model nor the player's source, so the player keeps the pad and its mapping.
void snes_delete(LauncherModel *m, int p) {
    char section[96];
    if (!may_write(m, p, "snes") || !snes_section(m, p, section, sizeof section)) return;
    snes_write(section, "Controls", "");
    snes_write(section, "Name", "");
    snes_write(section, "NameCustom", "0");
    snes_write(section, "Deadzone", "");
}

void snes_row(LauncherModel *m, int p, bool enabled) {
    if (row_button("Save Profile", kSaveTip, enabled)) snes_save(m, p);
    ImGui::SameLine();
    // Save and delete run may_write themselves. Renaming is checked here because this press only
    // opens the dialog, and checked again when the dialog hands over the name.
    if (row_button("Rename", nullptr, enabled) && may_write(m, p, "snes")) {
        // The dialog starts from the name now shown. The buffer has to be filled before the flag
        // lets the dialog appear.
        copy_str(s_snes_rename_buf, sizeof s_snes_rename_buf, m->player_pad_name[p]);
        s_snes_rename_open = true;
    }
    if (delete_button("Delete Profile", "Forget this controller's saved profile. The mapping in use is not changed.",
                      enabled))
        snes_delete(m, p);
}

void snes_rename_popup(LauncherModel *m, int p) {
    rename_popup("Rename Controller", "Display name for this controller:", "##snes_rename_pad", &s_snes_rename_open,
                 s_snes_rename_buf, sizeof s_snes_rename_buf, [&](const char *name) {
                     char section[96];
                     // The callback works out the section from the GUID the player holds now, not
                     // from the one held when the dialog opened.
                     if (!may_write(m, p, "snes") || !snes_section(m, p, section, sizeof section)) return;
                     snes_write(section, "Name", name);
                     // Marks the name as chosen by the user; snes_delete sets the mark back to 0.
                     snes_write(section, "NameCustom", "1");
                     // The model's copy is updated too, so the new name shows without a reload.
                     copy_str(m->player_pad_name[p], sizeof m->player_pad_name[p], name);
                 });
}

// ---------------------------------------------------------------------------
// n64, psx and ps2: the gamepad binding store

struct StoreRow {
    const PadSpec *spec;
    // A function and not a stored string, so the path is asked for when an action runs.
    const char *(*path)();
};

StoreRow n64_store() { return {&kN64PadSpec, n64_input_ini_path}; }
// Also serves the delete button on ps2, which forgets pads in this same store.
StoreRow psx_store() { return {&kPsxPadSpec, psx_input_ini_path}; }

// Sets the name in the store's entry for the pad, writes the store out and then updates the model.
// Without a store or an entry it returns early, so the name on screen does not change when nothing
// was stored.
void store_rename(LauncherModel *m, int p, const StoreRow &row, const char *name) {
    PadStore *store = pad_store::ensure_init(row.spec, row.path());
    PadMap *map = store ? pad_store::alloc_map(store, m->settings.player_pad_guid[p]) : nullptr;
    if (!map) return;
    copy_str(map->name, sizeof map->name, name);
    // On psx the source list reads this mark: a custom name is shown in place of the name a
    // connected pad reports.
    map->name_custom = 1;
    pad_store::write_ini(store, store->path);
    copy_str(m->player_pad_name[p], sizeof m->player_pad_name[p], name);
}

// Forgets the pad and moves every player holding it to the keyboard.
void store_delete(LauncherModel *m, int p, const StoreRow &row) {
    // A copy is needed because launcher_model_set_source may rewrite the player's GUID while the
    // loop is still comparing the other seats against it.
    char guid[40];
    copy_str(guid, sizeof guid, m->settings.player_pad_guid[p]);
    tui_pad_binds_delete(row.spec, row.path(), guid);
    // All eight seats are compared, not just p, because several players can hold the same GUID. If
    // seats 0 and 3 both do, both go to source 1, the keyboard.
    for (int i = 0; i < 8; ++i)
        if (m->settings.player_source[i] == 2 && strcmp(m->settings.player_pad_guid[i], guid) == 0)
            launcher_model_set_source(m, i, 1, 0, nullptr, nullptr);
    reload_all(m);
}

void n64_row(LauncherModel *m, const LauncherTheme &theme, int p, bool enabled) {
    // The button call stands first in the condition because it also draws the button; with the
    // order reversed the button would vanish whenever writing is not allowed.
    if (row_button("Save Profile", kSaveTip, enabled) && may_write(m, p, "n64")) {
        pad_profile_save(m, p, &kN64PadSpec, n64_input_ini_path());
        // Sets the moment up to which the last line of this function shows the message, 2.5
        // seconds from now.
        s_n64_saved_until = ImGui::GetTime() + kSavedSeconds;
    }
    ImGui::SameLine();
    if (row_button("Rename Gamepad", nullptr, enabled) && may_write(m, p, "n64")) {
        copy_str(s_n64_rename_buf, sizeof s_n64_rename_buf, m->player_pad_name[p]);
        s_n64_rename_open = true;
    }
    if (delete_button("Delete Gamepad", kForgetPadTip, enabled) && may_write(m, p, "n64"))
        store_delete(m, p, n64_store());
    if (ImGui::GetTime() < s_n64_saved_until) tui::text_colored(theme.accent2, "Input Profile Saved!");
}

void n64_rename_popup(LauncherModel *m, int p) {
    rename_popup("Rename Gamepad", "Display name for this gamepad:", "##n64_rename_pad", &s_n64_rename_open,
                 s_n64_rename_buf, sizeof s_n64_rename_buf, [&](const char *name) {
                     if (may_write(m, p, "n64")) store_rename(m, p, n64_store(), name);
                 });
}

void psx_row(LauncherModel *m, int p, bool enabled) {
    // Names live in the psx store; ps2 only forgets pads there.
    const bool renames = is_profile(m, "psx");
    // Adds greying only where the row is enabled but cannot rename, which is ps2. A row that is
    // disabled as a whole is already inside the caller's BeginDisabled, and an inner false does
    // not lift that.
    ImGui::BeginDisabled(enabled && !renames);
    if (row_button("Rename Gamepad", nullptr, enabled && renames) && may_write(m, p, "psx")) {
        copy_str(s_rename_buf, sizeof s_rename_buf, m->player_pad_name[p]);
        s_rename_open = true;
    }
    ImGui::EndDisabled();
    // Both consoles may delete, and both delete from the psx store.
    if (delete_button("Delete Gamepad", kForgetPadTip, enabled) &&
        (may_write(m, p, "psx") || may_write(m, p, "ps2")))
        store_delete(m, p, psx_store());
}

void psx_rename_popup(LauncherModel *m, int p) {
    rename_popup("Rename Gamepad", "Display name for this gamepad:", "##rename_pad", &s_rename_open, s_rename_buf,
                 sizeof s_rename_buf, [&](const char *name) {
                     if (may_write(m, p, "psx")) store_rename(m, p, psx_store(), name);
                 });
}

}  // namespace

// Settles on a name, writes mapping, name and deadzone under the pad's GUID, then refreshes the
// model. It checks the seat and the GUID but not the console, so the caller must pass the spec and
// path that belong to the current one, as n64_row does after may_write.
void pad_profile_save(LauncherModel *m, int p, const PadSpec *spec, const char *path) {
    if (p < 0 || p >= 8 || !m->settings.player_pad_guid[p][0]) return;
    const char *guid = m->settings.player_pad_guid[p];
    char name[64];
    lm_sanitize_name(name, sizeof name, m->player_pad_name[p]);
    // "Gamepad" is a placeholder and not a real name, so it is treated like an empty one and
    // replaced by a label made from the GUID.
    if (!name[0] || strcmp(name, "Gamepad") == 0) psx_fallback_pad_label(guid, name);
    PadStore *store = pad_store::ensure_init(spec, path);
    // Looked up before saving so that the custom-name mark of an existing entry is carried over. A
    // pad the store does not know gets 0.
    const PadMap *known = store ? pad_store::find_map(store, guid) : nullptr;
    tui_pad_binds_save_profile(spec, path, guid, name, known ? known->name_custom : 0, deadzone_of(m, p));
    copy_str(m->player_pad_name[p], sizeof m->player_pad_name[p], name);
    // Every player's labels are reloaded, because others may hold the same pad.
    reload_all(m);
}

void draw_gamepad_profile_row(LauncherModel *m, const LauncherTheme &theme, int p) {
    const bool snes = is_profile(m, "snes"), n64 = is_profile(m, "n64");
    const bool psx = is_profile(m, "psx") || is_profile(m, "ps2");
    if (!snes && !n64 && !psx) return;
    // Done before p indexes anything: 9 becomes 7 and -1 becomes 0.
    p = std::clamp(p, 0, 7);
    const bool enabled = row_enabled(m, p);
    // One id covers both the buttons and the dialogs. ImGui hashes popup names with the id stack,
    // so opening and drawing a dialog must happen at the same level.
    ImGui::PushID("gamepad_profile_row");
    ImGui::BeginDisabled(!enabled);
    if (snes)
        snes_row(m, p, enabled);
    else if (n64)
        n64_row(m, theme, p, enabled);
    else
        psx_row(m, p, enabled);
    ImGui::EndDisabled();
    // The dialogs stay usable whatever the row's state.
    if (snes)
        snes_rename_popup(m, p);
    else if (n64)
        n64_rename_popup(m, p);
    else
        psx_rename_popup(m, p);
    ImGui::PopID();
}
