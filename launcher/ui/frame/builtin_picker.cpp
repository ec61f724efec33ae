// The built-in file, save-name and folder browser, for systems where no
// desktop dialog program can run. One browser at a time: g_picker. The
// folder is listed anew every frame (no cache), so what is shown is always
// what is on disk.
// Decided here: a relative name typed into the file field of an open pick is
// taken under the shown folder, as it is for a save name, not under the
// process's working directory, which the user never sees. In its own modal
// the browser's title stands in the window's title bar (not again in the
// body), and Escape cancels as "Cancel" does. The list is one stop of the
// keyboard's walk among the others; Enter or a double click on a file uses
// it as the action button does (Space only chooses it), and so does Enter in
// the file field.
#include <algorithm>
#include <cmath>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "imgui_compat.h"
#include "keyboard_walk.h"
#include "launcher_pickers.h"
#include "launcher_widgets.h"
#include "native_pickers.h"

namespace fs = std::filesystem;

BuiltinPickerState g_picker;

namespace {

unsigned char ascii_lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? (unsigned char)(c + 32) : c; }

// The file-name part of a path: after the last '/', empty when it ends with one.
std::string_view name_part(const fs::path &p) {
    std::string_view s = p.native();
    const size_t slash = s.rfind('/');
    return slash == std::string_view::npos ? s : s.substr(slash + 1);
}

bool ends_with_folded(std::string_view name, std::string_view suffix) {
    if (suffix.size() > name.size()) return false;
    name.remove_prefix(name.size() - suffix.size());
    for (size_t i = 0; i < suffix.size(); ++i)
        if (ascii_lower((unsigned char)name[i]) != ascii_lower((unsigned char)suffix[i])) return false;
    return true;
}

// Byte order of the lower-cased names, shorter first on a common prefix.
bool name_less(std::string_view a, std::string_view b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = ascii_lower((unsigned char)a[i]), y = ascii_lower((unsigned char)b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

bool is_folder(const fs::path &p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

void set_message(const char *text) { copy_str(g_picker.message, sizeof g_picker.message, text); }

void finish_with(const std::string &text, bool in_popup) {
    if (in_popup) ImGui::CloseCurrentPopup();
    builtin_picker_finish(text.c_str());
}

}  // namespace

void open_builtin_picker(LauncherModel *model, PickRequest &&request) {
    g_picker = BuiltinPickerState{};
    BuiltinPickerState &s = g_picker;
    s.kind = request.kind;
    s.embedded = request.embedded;
    s.open = true;
    s.patterns = std::move(request.patterns);
    s.filter_label = std::move(request.filter_label);
    s.on_pick = std::move(request.on_pick);
    const char *fallback_title = s.kind == kPickFolder ? "Select folder" : s.kind == kPickSave ? "Save file"
                                                                                                : "Select file";
    copy_str(s.title, sizeof s.title, request.title.empty() ? fallback_title : request.title.c_str());

    std::error_code ec;
    fs::path start;
    const char *appimage = getenv("TARVEX_APPIMAGE_PATH");
    if (const std::string nearest = pick_start(request.default_path); !nearest.empty())
        start = nearest;
    else if (model && model->rom_path[0] && fs::is_regular_file(model->rom_path, ec))
        start = model->rom_path;
    else if (appimage && is_folder(fs::path(appimage).parent_path()))
        start = fs::path(appimage).parent_path();
    else if (const char *home = getenv("HOME"))
        start = home;
    else
        start = fs::current_path(ec);

    // A start file the pick would refuse (the game's file for a profile)
    // stays out of the field: only its folder is shown.
    if (fs::is_regular_file(start, ec)) {
        if (s.kind != kPickFolder && builtin_picker_matches(start)) copy_str(s.file, sizeof s.file, start.c_str());
        start = start.parent_path();
    }
    if (start.empty() || !is_folder(start)) start = fs::current_path(ec);
    copy_str(s.folder, sizeof s.folder, start.c_str());
    s.focus_name = true;
}

void builtin_picker_finish(const char *path) {
    std::function<void(const char *)> callback = std::move(g_picker.on_pick);
    g_picker = BuiltinPickerState{};
    if (callback) callback(path);
}

bool builtin_picker_matches(const fs::path &p) {
    if (g_picker.patterns.empty()) return true;
    const std::string_view name = name_part(p);
    for (const std::string &pattern : g_picker.patterns) {
        if (pattern.empty() || pattern == "*" || pattern == "*.*") return true;
        if (pattern[0] == '*') {
            if (ends_with_folded(name, std::string_view(pattern).substr(1))) return true;
        } else if (pattern.size() == name.size() && ends_with_folded(name, pattern)) {
            return true;
        }
    }
    return false;
}

bool builtin_file_picker_should_be_offered() {
    if (builtin_picker_forced()) return false;
    if (g_native_picker_failed) return true;
    return !linux_have_cmd("zenity") && !linux_have_cmd("kdialog");
}

bool builtin_picker_list(const char *folder, int kind, std::vector<PickerEntry> &out) {
    out.clear();
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder ? folder : ""), fs::directory_options::skip_permission_denied, ec);
    if (ec) return false;
    // A read error ends the listing with what was read so far.
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code type_error;
        // The cached type when the directory recorded one; links and unknown
        // types are looked up, and an entry that cannot be (a dangling link)
        // is left out.
        const bool dir = it->is_directory(type_error);
        if (type_error) continue;
        if (!dir && (kind == kPickFolder || !builtin_picker_matches(it->path()))) continue;
        out.push_back({it->path(), dir});
    }
    // Sorted through keys whose names are found once, not at every comparison.
    struct Key {
        std::string_view name;
        uint32_t index;
        bool folder;
    };
    std::vector<Key> keys(out.size());
    for (size_t i = 0; i < out.size(); ++i) keys[i] = {name_part(out[i].path), (uint32_t)i, out[i].is_folder};
    std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        if (a.folder != b.folder) return a.folder;
        return name_less(a.name, b.name);
    });
    std::vector<PickerEntry> sorted;
    sorted.reserve(out.size());
    for (const Key &k : keys) sorted.push_back(std::move(out[k.index]));
    out.swap(sorted);
    return true;
}

void builtin_picker_confirm_folder() {
    set_message(is_folder(g_picker.folder) ? "" : "That folder does not exist or cannot be opened.");
}

void builtin_picker_up() {
    const fs::path parent = fs::path(g_picker.folder).parent_path();
    if (parent.empty()) return;
    copy_str(g_picker.folder, sizeof g_picker.folder, parent.c_str());
    g_picker.file[0] = '\0';
    g_picker.message[0] = '\0';
}

void builtin_picker_home() {
    const char *home = getenv("HOME");
    if (!home) return;
    copy_str(g_picker.folder, sizeof g_picker.folder, home);
    g_picker.file[0] = '\0';
    g_picker.message[0] = '\0';
}

void builtin_picker_choose(const PickerEntry &entry) {
    if (entry.is_folder) {
        copy_str(g_picker.folder, sizeof g_picker.folder, entry.path.c_str());
        g_picker.file[0] = '\0';
    } else {
        copy_str(g_picker.file, sizeof g_picker.file, entry.path.c_str());
    }
    g_picker.message[0] = '\0';
}

bool builtin_picker_act(bool in_popup) {
    BuiltinPickerState &s = g_picker;
    std::error_code ec;
    if (s.kind == kPickFolder) {
        if (!is_folder(s.folder)) {
            set_message("Open an existing folder first.");
            return false;
        }
        finish_with(s.folder, in_popup);
        return true;
    }
    if (s.kind == kPickSave) {
        fs::path target(s.file);
        if (target.empty() || !target.has_filename()) {
            set_message("Type a file name to save as.");
            return false;
        }
        if (!target.has_root_directory()) target = fs::path(s.folder) / target;
        fs::path parent = target.parent_path();
        if (parent.empty()) parent = s.folder;
        if (!is_folder(parent)) {
            set_message("That folder does not exist.");
            return false;
        }
        // Any existing entry counts, a dangling link too: saving would replace it.
        if (fs::exists(fs::symlink_status(target, ec)) && !s.overwrite_armed) {
            set_message("That file already exists. Press Overwrite to replace it.");
            s.overwrite_armed = true;
            return false;
        }
        finish_with(target.native(), in_popup);
        return true;
    }
    fs::path chosen(s.file);
    if (!chosen.empty() && !chosen.has_root_directory()) chosen = fs::path(s.folder) / chosen;
    if (!chosen.empty() && fs::is_regular_file(chosen, ec) && builtin_picker_matches(chosen)) {
        finish_with(chosen.native(), in_popup);
        return true;
    }
    if (s.filter_label.empty())
        set_message("Select an existing file of the right type.");
    else
        snprintf(s.message, sizeof s.message, "Select an existing file matching: %s", s.filter_label.c_str());
    return false;
}

namespace {

ImVec4 colour(const LvkColor &c) { return ImVec4(c.r, c.g, c.b, c.a); }

enum : int32_t { kFocusNone, kFocusFirstRow, kFocusUp };

// The item drawn last takes the keyboard focus, its ring shown or hidden as
// it was (ImGui's own call would hide it).
void keep_focus_here() {
    ImGuiContext &g = *GImGui;
    const bool hidden = g.NavDisableHighlight;
    ImGui::SetFocusID(g.LastItemData.ID, g.CurrentWindow);
    g.NavDisableHighlight = hidden;
}

void draw_heading(const LauncherTheme &theme, bool in_popup) {
    if (!in_popup) {
        ImGui::PushStyleColor(ImGuiCol_Text, colour(theme.accent));
        ImGui::TextUnformatted(g_picker.title);
        ImGui::PopStyleColor();
    }
    tui::text_colored(theme.text_muted, "Built-in browser (no desktop file-picker service required)");
    if (!g_picker.filter_label.empty()) {
        char showing[300];
        snprintf(showing, sizeof showing, "Showing: %s", g_picker.filter_label.c_str());
        tui::text_colored(theme.text_muted, showing);
    }
    ImGui::Dummy(ImVec2(0, 6));
}

void draw_folder_controls() {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Folder");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(500);
    if (tui::input_text("##builtin_picker_directory", g_picker.folder, sizeof g_picker.folder,
                        ImGuiInputTextFlags_EnterReturnsTrue))
        builtin_picker_confirm_folder();
    if (tui::button("Up", ImVec2(82, 30))) builtin_picker_up();
    if (g_picker.focus_after_enter == kFocusUp) {
        keep_focus_here();
        g_picker.focus_after_enter = kFocusNone;
    }
    ImGui::SameLine();
    if (tui::button("Home", ImVec2(82, 30))) builtin_picker_home();
}

// The folder as it is on disk now, one row each; a click acts after the
// list. A folder row that is entered hands the focus to the new listing's
// first row (to Up when it is empty), scrolled to the top. Enter or a double
// click on a file uses it as the action button does; a double click counts
// only on the file its first click chose, never on a row that came under
// the pointer when a folder opened.
void draw_entries(bool in_popup) {
    // Kept between frames only for their capacity; refilled every frame.
    static std::vector<PickerEntry> entries;
    static std::string label;
    if (!builtin_picker_list(g_picker.folder, g_picker.kind, entries) && !g_picker.message[0])
        set_message("Unable to open this folder.");
    const PickerEntry *clicked = nullptr;
    bool use = false;
    begin_child("##builtin_picker_entries", ImVec2(0, 300), kChildBorder, 0);
    const bool focus_first = g_picker.focus_after_enter == kFocusFirstRow;
    if (focus_first) {
        ImGui::SetScrollY(0.0f);
        g_picker.focus_after_enter = entries.empty() ? kFocusUp : kFocusNone;
    }
    for (const PickerEntry &e : entries) {
        label.assign(e.is_folder ? "[Folder] " : "");
        label.append(name_part(e.path));
        label.append("##");
        label.append(e.path.native());
        const bool selected = !e.is_folder && e.path.native() == g_picker.file;
        if (tui::selectable(label.c_str(), selected, ImGuiSelectableFlags_AllowDoubleClick)) {
            clicked = &e;
            use = !e.is_folder && (lvk::enter_held() || (selected && ImGui::IsMouseDoubleClicked(0)));
        }
        if (focus_first && &e == &entries.front()) keep_focus_here();
    }
    end_child();
    if (!clicked) return;
    builtin_picker_choose(*clicked);
    if (clicked->is_folder) g_picker.focus_after_enter = kFocusFirstRow;
    if (use) builtin_picker_act(in_popup);
}

// Enter in the field uses what it holds, as the action button does; an
// edit disarms an overwrite.
void draw_file_field(bool in_popup) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(g_picker.kind == kPickSave ? "Save as" : "File");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (g_picker.focus_name) {
        ImGui::SetKeyboardFocusHere();
        g_picker.focus_name = false;
    }
    const bool enter = tui::input_text("##builtin_picker_selected", g_picker.file, sizeof g_picker.file,
                                       ImGuiInputTextFlags_EnterReturnsTrue);
    if (ImGui::IsItemEdited()) g_picker.overwrite_armed = false;
    if (enter) builtin_picker_act(in_popup);
}

void draw_buttons(bool in_popup) {
    const int kind = g_picker.kind;
    const char *action = kind == kPickFolder ? "Use this folder"
                         : kind == kPickSave ? (g_picker.overwrite_armed ? "Overwrite" : "Save here")
                                             : "Use selected file";
    // Room for the text with the frame's padding and a little air either side.
    const float act_w = std::max(180.0f, std::ceil(ImGui::CalcTextSize(action).x) +
                                             2.0f * ImGui::GetStyle().FramePadding.x + ImGui::GetFontSize());
    const bool act = tui::button(action, ImVec2(act_w, 34));
    ImGui::SameLine();
    const bool cancel = tui::button("Cancel", ImVec2(110, 34)) || (in_popup && lvk::escape_closes_dialog());
    if (act) {
        builtin_picker_act(in_popup);
    } else if (cancel) {
        if (in_popup) ImGui::CloseCurrentPopup();
        builtin_picker_finish(nullptr);
    }
}

}  // namespace

void draw_builtin_rom_picker_contents(LauncherModel *, const LauncherTheme &theme, bool in_popup) {
    draw_heading(theme, in_popup);
    draw_folder_controls();
    draw_entries(in_popup);
    if (g_picker.kind != kPickFolder) draw_file_field(in_popup);
    if (g_picker.message[0]) {
        ImGui::PushStyleColor(ImGuiCol_Text, colour(theme.warn));
        ImGui::TextWrapped("%s", g_picker.message);
        ImGui::PopStyleColor();
    }
    ImGui::Dummy(ImVec2(0, 6));
    draw_buttons(in_popup);
}

void draw_builtin_picker_modal(LauncherModel *model, const LauncherTheme &theme) {
    if (!g_picker.open || g_picker.embedded) return;
    static const char kId[] = "###builtin_picker_modal";
    if (!ImGui::IsPopupOpen(kId)) ImGui::OpenPopup(kId);
    char name[sizeof g_picker.title + sizeof kId];
    snprintf(name, sizeof name, "%s%s", g_picker.title, kId);
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(720, 0), ImGuiCond_Always);
    if (ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize)) {
        if (g_ui_probe) {
            const ImRect bar = ImGui::GetCurrentWindow()->TitleBarRect();
            g_ui_probe(UiProbeItem{"title", g_picker.title, bar.Min, bar.Max, true, ImGui::GetColorU32(ImGuiCol_Text),
                                   false});
        }
        draw_builtin_rom_picker_contents(model, theme, true);
        ImGui::EndPopup();
    }
}
