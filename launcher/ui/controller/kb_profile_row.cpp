// The keyboard profile row under the binding table: the saved profiles of
// the console's folder ("Default" first), Load, Save as..., Rename and
// Delete with their dialogs, the "Keys in use" line, a three-second result
// note and "Load from file". The profile files themselves are the keyboard
// profile store's; this row only decides what is shown and when the list
// is read again.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "binding_labels.h"
#include "controller_screens.h"
#include "imgui_compat.h"
#include "keyboard_walk.h"
#include "kb_adapter.h"
#include "kb_profiles.h"
#include "launcher_pickers.h"
#include "launcher_widgets.h"

namespace {

// Shared by the row's own note and the "Load from file" result.
constexpr double kNoteSeconds = 3.0;

// The row's own state beside the store's list and in-use name.
struct KbProfileRow {
    // The player the list was last read for. -1 matches no player, so the first draw reads it.
    int32_t list_player = -1;
    // The key stamp taken at the last read. A different stamp means the bindings changed, so "Keys
    // in use" has to be worked out again.
    uint32_t keys_stamp = 0;
    // Set by kb_profile_note after each action and cleared by kb_profile_read.
    bool stale = true;
    // The name shown in the combo, which Load, Rename and Delete act on. It can differ from the
    // profile in use: picking a name changes no keys until Load is pressed.
    char selected[kKbpNameMax + 1] = "Default";
    // One buffer serves both the save and the rename dialog, so the button that opens a dialog has
    // to fill it first.
    char edit_name[kKbpNameMax + 1] = {};
    bool save_open = false, rename_open = false, delete_open = false;
    char note_text[200] = {};
    bool note_error = false;
    double note_until = 0.0;
};
KbProfileRow s_row;
// The "Load from file" result is kept apart from the row's note, so the two can show at the same
// time.
int32_t s_kb_profile_load_ok;
double s_kb_profile_loaded_until;

// Compares two names with only A to Z folded to lower case; other bytes must match exactly. The
// last line is true only if both strings ended together, so "abc" and "abcd" differ.
bool ieq(const char *a, const char *b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = (char)(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = (char)(y - 'A' + 'a');
        if (x != y) return false;
    }
    return *a == *b;
}

bool default_selected() { return ieq(s_row.selected, "Default"); }

// The listed name equal to `name` ignoring case, or null.
const char *listed(const char *name) {
    // The result points into the global list, so it has to be used or copied before the list is
    // read again.
    for (int i = 0; i < g_kb_profiles.count; ++i)
        if (ieq(g_kb_profiles.names[i], name)) return g_kb_profiles.names[i];
    return nullptr;
}

const KbAdapter *adapter_of(const LauncherModel *m, const char **binds) {
    const char *path = "";
    const KbAdapter *a = kb_adapter(m, &path);
    if (binds) *binds = path;
    // An adapter without players is treated as none, so callers have a single null case to handle.
    // The path has already been handed out by then.
    return a && a->players >= 1 ? a : nullptr;
}

void reload_all(LauncherModel *m) {
    for (int n = 1; n <= 8; ++n) reload_player_display(m, n);
}

// Strips spaces at both ends, so "  My keys " becomes "My keys". Leading spaces go before the
// length is measured and so do not use up the limit. `out` must hold kKbpNameMax + 1 bytes.
void trimmed(const char *text, char *out) {
    while (*text == ' ') ++text;
    size_t n = strnlen(text, kKbpNameMax);
    while (n > 0 && text[n - 1] == ' ') --n;
    memcpy(out, text, n);
    out[n] = '\0';
}

// The width a button will take, text plus padding on both sides, worked out before drawing so that
// the row can decide whether to wrap.
float button_w(const char *label) { return std::ceil(text_w(label)) + 2 * ImGui::GetStyle().FramePadding.x; }

// Centred on the main viewport when it first shows, sized to its content.
bool begin_dialog(const char *title, bool *open) {
    // Opens the popup on the first frame after a button set the flag. BeginPopupModal also gets
    // the flag and clears it when the title bar's close button is used.
    if (*open && !ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    // Only after a true result may the caller draw the contents, and it must then finish with
    // end_dialog.
    if (ImGui::BeginPopupModal(title, open, ImGuiWindowFlags_AlwaysAutoResize)) return true;
    return false;
}

void end_dialog(bool close) {
    // Closing acts on the popup being drawn, so it has to come before EndPopup.
    if (close) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// Renames the selected profile's file and returns a kKbp code for the note. Every check comes
// before the file is touched, so a refusal changes neither the folder nor the selection.
int rename_profile(const LauncherModel *m, const char *new_name) {
    const KbAdapter *a = adapter_of(m, nullptr);
    if (!a) return kKbpFailed;
    if (default_selected()) return kKbpReserved;
    // Both names are checked before they go into a path: the new one here, the selected one on the
    // next line.
    if (int check = kbp_check_name(new_name); check != kKbpDone) return check;
    if (kbp_check_name(s_row.selected) != kKbpDone) return kKbpInvalidName;
    const char *dir = tui_kbp_dir(a);
    char old_path[kKbpPathSize], found[kKbpPathSize];
    if (!kbp_find(dir, s_row.selected, old_path)) return kKbpMissing;
    // Changing only the letter case, say "wasd" to "WASD", skips this test, since the search could
    // find the very profile being renamed.
    if (!ieq(new_name, s_row.selected) && kbp_find(dir, new_name, found)) return kKbpExists;
    char new_path[kKbpPathSize];
    const int n = snprintf(new_path, sizeof new_path, "%s%c%s.ini", dir, '/', new_name);
    // A path that did not fit is refused; renaming to a cut path would give the file a wrong name.
    if (n < 0 || n >= (int)sizeof new_path) return kKbpFailed;
    // With identical paths there is nothing to move, and the rename counts as done.
    if (strcmp(old_path, new_path) != 0) {
        if (rename(old_path, new_path) != 0) return kKbpFailed;
        tui_kbp_bump_generation();
    }
    // The selection has to follow the file. With the old name kept, the next read would not find
    // it and would jump to another profile.
    copy_str(s_row.selected, sizeof s_row.selected, new_name);
    return kKbpDone;
}

// Removes a profile's file; Default is refused. The selection is left alone: the next
// kb_profile_read no longer finds the name and falls back to the profile in use, or to Default.
int delete_profile(const LauncherModel *m, const char *name) {
    const KbAdapter *a = adapter_of(m, nullptr);
    if (!a) return kKbpFailed;
    if (ieq(name, "Default")) return kKbpReserved;
    if (kbp_check_name(name) != kKbpDone) return kKbpInvalidName;
    char path[kKbpPathSize];
    if (!kbp_find(tui_kbp_dir(a), name, path)) return kKbpMissing;
    const bool removed = remove(path) == 0;
    // Bumped whether or not the removal worked, so the folder is looked at again in both cases.
    tui_kbp_bump_generation();
    return removed ? kKbpDone : kKbpFailed;
}

void save_dialog(LauncherModel *m, const LauncherTheme &theme, int player) {
    if (!begin_dialog("Save keyboard profile", &s_row.save_open)) return;
    char text[96];
    snprintf(text, sizeof text, "Save Player %d's keys as a profile. Every game lists it.", player + 1);
    tui::text(text);
    char name[kKbpNameMax + 1];
    bool entered = false;
    const bool valid = kb_profile_name_box(theme, "##kb_profile_save", name,
                                           "A profile of that name exists. Saving replaces its keys.", true, &entered);
    // A listed profile of that name turns the button into "Replace" and is also what permits
    // overwriting below.
    const char *existing = valid ? listed(name) : nullptr;
    ImGui::Spacing();
    bool close = tui::button("Cancel", ImVec2(120, 0)) || lvk::escape_closes_dialog();
    ImGui::SameLine();
    ImGui::BeginDisabled(!valid);
    // Enter is not held back by the disabled button, hence the second test of `valid`.
    if (tui::button(existing ? "Replace" : "Save", ImVec2(120, 0)) || (entered && valid)) {
        const int code = tui_kbp_save(m, player + 1, name, existing != nullptr);
        // When replacing, the listed spelling is kept: typing "wasd" over a listed "WASD" leaves
        // "WASD" selected.
        if (code == kKbpDone) copy_str(s_row.selected, sizeof s_row.selected, existing ? existing : name);
        kb_profile_note(code, "Profile saved", s_row.selected);
        close = true;
    }
    ImGui::EndDisabled();
    // The flag must be dropped along with the popup, or begin_dialog would open it again on the
    // next frame.
    if (close) s_row.save_open = false;
    end_dialog(close);
}

void rename_dialog(LauncherModel *m, const LauncherTheme &theme) {
    if (!begin_dialog("Rename keyboard profile", &s_row.rename_open)) return;
    char text[96];
    snprintf(text, sizeof text, "New name for the profile \"%s\":", s_row.selected);
    tui::text(text);
    char name[kKbpNameMax + 1];
    bool entered = false;
    const bool valid =
        kb_profile_name_box(theme, "##kb_profile_rename", name, "A profile of that name exists.", false, &entered);
    ImGui::Spacing();
    bool close = tui::button("Cancel", ImVec2(120, 0)) || lvk::escape_closes_dialog();
    ImGui::SameLine();
    ImGui::BeginDisabled(!valid);
    if (tui::button("Rename", ImVec2(120, 0)) || (entered && valid)) {
        // On success rename_profile has already changed the selection, so the note shows the new
        // name.
        const int code = rename_profile(m, name);
        kb_profile_note(code, "Profile renamed", s_row.selected);
        close = true;
    }
    ImGui::EndDisabled();
    if (close) s_row.rename_open = false;
    end_dialog(close);
}

void delete_dialog(LauncherModel *m, const LauncherTheme &theme) {
    if (!begin_dialog("Delete keyboard profile?", &s_row.delete_open)) return;
    char text[96];
    snprintf(text, sizeof text, "Delete the profile \"%s\"? Every game loses it.", s_row.selected);
    tui::text(text);
    tui::text_colored(theme.text_muted, "The keys in use do not change.");
    ImGui::Spacing();
    bool close = tui::button("Cancel", ImVec2(120, 0)) || lvk::escape_closes_dialog();
    ImGui::SameLine();
    if (tui::button("Delete", ImVec2(120, 0))) {
        char name[kKbpNameMax + 1];
        copy_str(name, sizeof name, s_row.selected);
        // Closes after a failure too; the note below the table then gives the reason.
        kb_profile_note(delete_profile(m, name), "Profile deleted", name);
        close = true;
    }
    if (close) s_row.delete_open = false;
    end_dialog(close);
}

}  // namespace

// Reads the profile list, finds the profile in use and settles the selection. The name selected
// before survives only if the player is the same and it is still listed; otherwise the profile in
// use is taken, or Default if there is none.
void kb_profile_read(LauncherModel *m, int player) {
    const char *binds = "";
    const KbAdapter *a = adapter_of(m, &binds);
    g_kb_profiles.count = a ? tui_kbp_list(tui_kbp_dir(a)) : 0;
    // Cleared first because the next call is skipped for a player the adapter does not cover, and
    // an earlier player's name would otherwise remain.
    g_kb_profiles.in_use[0] = '\0';
    if (a && player < a->players) tui_kbp_in_use(a, tui_kbp_current_dir(), binds, player);
    const char *same = player == s_row.list_player ? listed(s_row.selected) : nullptr;
    if (same)
        copy_str(s_row.selected, sizeof s_row.selected, same);
    else
        copy_str(s_row.selected, sizeof s_row.selected, g_kb_profiles.in_use[0] ? g_kb_profiles.in_use : "Default");
    // These three values are what draw_kb_profile_row compares, so recording them last marks the
    // list as current for this player and these keys.
    s_row.list_player = player;
    s_row.keys_stamp = launcher_binds_kb_keys_stamp(m, player + 1);
    s_row.stale = false;
}

// Turns a result code into the text below the table. Only success uses `action` and `name`, and a
// null name is allowed.
void kb_profile_note(int code, const char *action, const char *name) {
    s_row.note_error = code != kKbpDone;
    switch (code) {
    case kKbpDone: snprintf(s_row.note_text, sizeof s_row.note_text, "%s: %s", action, name ? name : ""); break;
    case kKbpInvalidName: copy_str(s_row.note_text, sizeof s_row.note_text, "Not a profile name."); break;
    case kKbpReserved:
        copy_str(s_row.note_text, sizeof s_row.note_text, "Default is built in. It cannot be replaced, renamed or deleted.");
        break;
    case kKbpExists: copy_str(s_row.note_text, sizeof s_row.note_text, "A profile of that name exists."); break;
    case kKbpMissing: copy_str(s_row.note_text, sizeof s_row.note_text, "That profile is no longer in the folder."); break;
    case kKbpUnreadable: copy_str(s_row.note_text, sizeof s_row.note_text, "That file holds no keys; keys unchanged."); break;
    default: copy_str(s_row.note_text, sizeof s_row.note_text, "The profile could not be read or written."); break;
    }
    // Set for failures too: a profile reported missing, for instance, should leave the list on the
    // next draw.
    s_row.stale = true;
    s_row.note_until = ImGui::GetTime() + kNoteSeconds;
}

// The name field shared by the save and rename dialogs. It writes the trimmed name to out_name,
// which must hold kKbpNameMax + 1 bytes, draws one line of feedback, and returns whether the name
// may be used.
bool kb_profile_name_box(const LauncherTheme &theme, const char *id, char *out_name, const char *exists_text,
                         bool may_exist, bool *entered) {
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(320.0f);
    const bool enter =
        tui::input_text(id, s_row.edit_name, sizeof s_row.edit_name, ImGuiInputTextFlags_EnterReturnsTrue);
    if (entered) *entered = enter;
    trimmed(s_row.edit_name, out_name);
    const char *match = listed(out_name);
    // Renaming a profile to its own name in other letter case is no clash.
    const bool clash = match && (may_exist || !ieq(match, s_row.selected));
    const int check = kbp_check_name(out_name);
    if (!*out_name) {
        // A blank line takes the place of a message, so the dialog does not change height while
        // the user types.
        tui::text_colored(theme.text_muted, " ");
        return false;
    }
    // Tested ahead of the general failure so that Default gets its own message.
    if (check == kKbpReserved) {
        tui::text_colored(theme.warn, "Default is built in and cannot be replaced.");
        return false;
    }
    if (check != kKbpDone) {
        tui::text_colored(theme.warn, "Use letters, digits, spaces and - _ . ( ) +  (32 at most).");
        return false;
    }
    if (clash) {
        tui::text_colored(may_exist ? theme.text_muted : theme.warn, exists_text);
        // The same clash is a muted hint that is accepted when saving, but a warning that blocks
        // when renaming.
        return may_exist;
    }
    tui::text_colored(theme.text_muted, " ");
    return true;
}

void draw_kb_profile_row(LauncherModel *m, const LauncherTheme &theme, int player) {
    // The list is read again only after an action, a change of player or a change of keys, not on
    // every frame.
    if (s_row.stale || s_row.list_player != player || launcher_binds_kb_keys_stamp(m, player + 1) != s_row.keys_stamp)
        kb_profile_read(m, player);
    const bool is_default = default_selected();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Six items, the label, the 220 wide combo and four buttons, with five gaps between them. If
    // the line has less room left, the whole row moves down.
    const float need = text_w("Profile") + 220.0f + button_w("Load") + button_w("Save as...") + button_w("Rename") +
                       button_w("Delete") + 5 * spacing;
    ImGui::SameLine(0.0f, 18.0f);
    if (ImGui::GetContentRegionAvail().x < need) ImGui::NewLine();
    ImGui::AlignTextToFramePadding();
    tui::text_colored(theme.text_muted, "Profile");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(220.0f);
    const bool open = tui::begin_combo("##kb_profile", s_row.selected);
    if (!open) {
        ui_probe_last("combo", "##kb_profile", ImGui::GetColorU32(ImGuiCol_Text));
        ui_probe_last("preview", s_row.selected, ImGui::GetColorU32(ImGuiCol_Text));
    } else {
        // True only on the frame the list opens, so files added or removed in the folder meanwhile
        // show up without reading it on each frame.
        if (ImGui::IsWindowAppearing()) {
            tui_kbp_bump_generation();
            kb_profile_read(m, player);
        }
        for (int i = 0; i < g_kb_profiles.count; ++i) {
            const bool current = strcmp(g_kb_profiles.names[i], s_row.selected) == 0;
            if (tui::selectable(g_kb_profiles.names[i], current))
                copy_str(s_row.selected, sizeof s_row.selected, g_kb_profiles.names[i]);
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    if (tui::button("Load")) {
        const KbAdapter *a = adapter_of(m, nullptr);
        const int code = tui_kbp_load(m, player + 1, s_row.selected);
        // Labels are reloaded after the load, whatever its result, but only for a player the
        // adapter covers.
        if (a && player + 1 <= a->players) reload_all(m);
        kb_profile_note(code, "Profile loaded", s_row.selected);
    }
    if (ImGui::IsItemHovered()) {
        char tip[96];
        snprintf(tip, sizeof tip, "Put the keys of \"%s\" on Player %d.", s_row.selected, player + 1);
        tui::tooltip(tip);
    }
    ImGui::SameLine();
    if (tui::button("Save as...")) {
        // The dialog offers the selected name, which makes replacing that profile quick. Default
        // is left out because the name box refuses it.
        copy_str(s_row.edit_name, sizeof s_row.edit_name, is_default ? "" : s_row.selected);
        s_row.save_open = true;
    }
    if (ImGui::IsItemHovered()) {
        const KbAdapter *a = adapter_of(m, nullptr);
        char tip[1200];
        snprintf(tip, sizeof tip, "Save Player %d's keys under a name. Every game lists it.\n%s", player + 1,
                 a ? tui_kbp_dir(a) : "");
        tui::tooltip(tip);
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(is_default);
    if (tui::button("Rename")) {
        copy_str(s_row.edit_name, sizeof s_row.edit_name, s_row.selected);
        s_row.rename_open = true;
    }
    ImGui::SameLine();
    if (tui::button("Delete")) s_row.delete_open = true;
    // Disabled items report no hover without this flag. The test follows the Delete button, so the
    // tip belongs to that one.
    if (is_default && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        tui::tooltip("Default is built in. It cannot be renamed or deleted.");
    ImGui::EndDisabled();
    char in_use[128];
    // This names the profile matching the player's current keys, which need not be the one
    // selected in the combo.
    if (g_kb_profiles.in_use[0])
        snprintf(in_use, sizeof in_use, "Keys in use: %.95s", g_kb_profiles.in_use);
    else
        copy_str(in_use, sizeof in_use, "Keys in use: not saved as a profile");
    ImGui::SameLine(0.0f, 18.0f);
    if (ImGui::GetContentRegionAvail().x < text_w(in_use)) ImGui::NewLine();
    tui::text_colored(theme.text_muted, in_use);
    // Called every frame; each returns at once while its flag is clear and its popup is closed.
    save_dialog(m, theme, player);
    rename_dialog(m, theme);
    delete_dialog(m, theme);
}

void draw_kb_profile_notes(const LauncherTheme &theme) {
    const double now = ImGui::GetTime();
    // Notes run out by time alone; nothing has to clear them.
    if (now < s_row.note_until) tui::text_colored(s_row.note_error ? theme.warn : theme.accent2, s_row.note_text);
    if (now < s_kb_profile_loaded_until) {
        if (s_kb_profile_load_ok)
            tui::text_colored(theme.accent2, "Input Profile Loaded!");
        else
            tui::text_colored(theme.warn, "Not a keybinds profile; keys unchanged.");
    }
}

void draw_kb_load_file_button(LauncherModel *m, int player) {
    // 140 px, or what the text needs in a wider font.
    const float kWidth = std::max(140.0f, button_w("Load from file"));
    ImGui::SameLine();
    if (ImGui::GetContentRegionAvail().x < kWidth) ImGui::NewLine();
    // Pushes the button to the right edge, while the max keeps it from moving left over what is
    // already on the line. With the edge at 800 and a width of 140 it starts at 660.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - kWidth));
    if (!tui::button("Load from file", ImVec2(kWidth, 0))) return;
    // The callback may run after this function has returned, so it captures the number and the
    // model pointer by value; the model must still exist then.
    const int number = player + 1;
    // The profiles' own folder, not the game's: a ROM is no profile.
    PickRequest request;
    request.title = "Load keyboard profile";
    request.patterns = {"*.ini"};
    request.filter_label = "Keybinds profile (*.ini)";
    request.default_path = tui_kbp_dir(adapter_of(m, nullptr));
    request.on_pick = [m, number](const char *path) {
        // No path means nothing was picked: keys, list and note stay as they are.
        if (!path) return;
        const char *binds = "";
        // Looked up again instead of being captured, because the console may have changed while
        // the picker was open.
        const KbAdapter *a = adapter_of(m, &binds);
        const bool valid = a && number >= 1 && number <= a->players;
        int ok = 0;
        // The adapter has to be complete before it is used. The limits also protect the array
        // below: 32 buttons with 2 keys each fill exactly its 64 entries.
        if (valid && a->id && a->get && a->def && a->apply && a->ids && a->buttons >= 1 && a->buttons <= 32 &&
            (a->keys == 1 || a->keys == 2) && number - 1 <= 7 && *path) {
            // An adapter with its own loader handles the file itself. Otherwise the keys are read
            // into a local array and applied only if the read succeeded, so a file that is no
            // profile changes nothing.
            if (a->load_profile) {
                ok = a->load_profile(a, binds, number - 1, path) != 0;
            } else {
                int32_t keys[64];
                ok = kbp_generic_read(a, number - 1, path, keys);
                if (ok) a->apply(a, binds, number - 1, keys);
            }
            tui_kbp_bump_generation();
        }
        if (valid) reload_all(m);
        // Stays 0 when the adapter is missing or does not cover the player, so the warning shows
        // in that case as well.
        s_kb_profile_load_ok = ok;
        s_kb_profile_loaded_until = ImGui::GetTime() + kNoteSeconds;
    };
    ui_pick(m, std::move(request));
}
