// The shader row of the display card: presets found under assets/shaders,
// a file from anywhere (Browse), or none. The folder is scanned again on
// every frame the row shows, so files added while the launcher runs appear.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "imgui_compat.h"
#include "launcher_frame.h"
#include "launcher_pickers.h"
#include "launcher_widgets.h"
#include "settings_pages.h"
#include "settings_panels.h"
#include "settings_rows.h"

namespace fs = std::filesystem;
using settings_rows::delayed_tip;

namespace {

// Rebuilt by refresh_shader_presets, sorted by label (byte order).
std::vector<ShaderPresetEntry> s_shader_presets;

// draw_shader_row takes the three widths and three gaps off the free width. With 500 px left and 8
// px spacing the combo gets 500 - 78 - 72 - 64 - 24 = 262 px, and never less than 120.
constexpr float kBrowseW = 78.0f, kFolderW = 72.0f, kClearW = 64.0f, kButtonH = 30.0f;

// Only the last extension counts, in any case: CRT.GLSLP passes, crt.glsl.bak does not. The
// unsigned char cast is needed because tolower is undefined for negative values other than EOF.
bool is_preset_extension(const fs::path &p) {
    std::string ext = p.extension().string();
    for (char &c : ext) c = (char)std::tolower((unsigned char)c);
    return ext == ".glsl" || ext == ".glslp";
}

// One component starting with a dot or underscore hides the preset, be it a folder or the file
// itself: _lib/crt.glsl and crt/_common.glsl both drop out. The caller passes the path relative to
// the scanned folder, so a dot folder higher up does not hide everything.
bool hidden_component(const fs::path &relative) {
    for (const fs::path &part : relative) {
        const std::string s = part.string();
        if (!s.empty() && (s[0] == '.' || s[0] == '_')) return true;
    }
    return false;
}

// The walk's cached type decides; an unknown type or a link is asked of the
// file system, following the link.
bool is_regular(const fs::directory_entry &entry) {
    std::error_code ec;
    return entry.is_regular_file(ec) && !ec;
}

void store(LauncherModel *m, const char *text) { launcher_model_set_shader_path(m, text); }

// What "the same file" compares: device and inode, as the file system
// reports them; a path that cannot be read matches nothing.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool ok = false;
    // A null, empty or unreadable path leaves ok false. stat follows links, so a link and its
    // target get the same id.
    explicit FileId(const char *path) {
        struct stat st;
        if (path && *path && stat(path, &st) == 0) {
            dev = st.st_dev;
            ino = st.st_ino;
            ok = true;
        }
    }
    // Both sides must have been read; without the ok tests two missing files would compare equal
    // as 0/0.
    bool same(const FileId &o) const { return ok && o.ok && dev == o.dev && ino == o.ino; }
};

// The stored text looked up once per frame: as given (relative to the
// working directory), then as an asset name.
struct StoredShader {
    FileId given, as_asset;
    explicit StoredShader(const char *text) : given(text), as_asset(text && *text ? asset(text) : nullptr) {}
    // Stats the preset on each call, while the two ids of the stored text were taken once in the
    // constructor.
    bool matches(const std::string &preset_path) const {
        const FileId preset(preset_path.c_str());
        return preset.same(given) || preset.same(as_asset);
    }
};

}  // namespace

const std::string &shader_presets_dir() {
    static const std::string s_dir = asset("assets/shaders");
    return s_dir;
}

// A missing or unreadable folder gives an empty list, not an error. A failure during the walk ends
// the loop and keeps the entries found so far.
std::vector<ShaderPresetEntry> shader_presets_scan(const fs::path &folder) {
    std::vector<ShaderPresetEntry> out;
    std::error_code ec;
    const fs::file_status st = fs::status(folder, ec);
    if (ec || !fs::exists(st)) return out;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry &entry = *it;
        if (!is_regular(entry) || !is_preset_extension(entry.path())) continue;
        // Entries come from walking `folder`, so the relative path is lexical.
        const fs::path relative = entry.path().lexically_relative(folder);
        if (relative.empty() || hidden_component(relative)) continue;
        // Only the extension goes, so crt/a.glsl and crt/a.glslp share the label crt/a. Code that
        // needs a unique key must use the path.
        fs::path label = relative;
        label.replace_extension();
        out.push_back({label.generic_string(), entry.path().generic_string()});
    }
    std::sort(out.begin(), out.end(),
              [](const ShaderPresetEntry &a, const ShaderPresetEntry &b) { return a.label < b.label; });
    return out;
}

void refresh_shader_presets() { s_shader_presets = shader_presets_scan(shader_presets_dir()); }

bool shader_path_matches(const std::string &preset_path, const char *text) {
    if (!text || !*text) return false;
    return StoredShader(text).matches(preset_path);
}

// Builds the text to store for a preset. With in_assets the base is the presets folder and the
// prefix is put back, giving assets/shaders/crt/a.glsl; otherwise the text is relative to the
// working directory. When no relative path can be formed, the preset's full path is used.
std::string shader_preset_text(const LauncherModel *m, const ShaderPresetEntry &preset) {
    const bool in_assets = (m->console_name && strcmp(m->console_name, "SUPER NINTENDO") == 0) ||
                           (m->profile && m->profile->id && strcmp(m->profile->id, "nes") == 0);
    std::error_code ec;
    const fs::path base = in_assets ? fs::path(shader_presets_dir()) : fs::current_path(ec);
    if (ec) return preset.path;
    const fs::path relative = fs::relative(preset.path, base, ec);
    if (ec || relative.empty()) return preset.path;
    return (in_assets ? fs::path("assets/shaders") / relative : relative).generic_string();
}

void draw_shader_row(LauncherModel *m, const LauncherTheme &theme) {
    if (!m || !m->has_shader) return;
    row_label("Shader", theme);
    const float spacing = th_spacing(theme);
    const float combo_w =
        std::max(120.0f, ImGui::GetContentRegionAvail().x - kBrowseW - kFolderW - kClearW - 3 * spacing);
    // Scan before the lookup below: `current` points into the vector this call replaces.
    refresh_shader_presets();
    const char *stored = m->settings.shader_path;
    const bool has_path = stored[0] != '\0';
    const StoredShader stored_id(stored);
    const ShaderPresetEntry *current = nullptr;
    if (has_path)
        for (const ShaderPresetEntry &p : s_shader_presets)
            if (stored_id.matches(p.path)) {
                current = &p;
                break;
            }
    const std::string preview = !has_path ? "None" : current ? current->label : "Custom";
    ImGui::SetNextItemWidth(combo_w);
    if (settings_rows::combo("##shader_preset", preview.c_str())) {
        // Replaces the vector again, so `current` must not be read from here on. The preview text
        // is already a copy of its own.
        refresh_shader_presets();
        if (tui::selectable("None", !has_path)) store(m, "");
        bool matched = false;
        for (const ShaderPresetEntry &p : s_shader_presets) {
            // The path serves as the id since two presets may share a label.
            ImGui::PushID(p.path.c_str());
            const bool selected = has_path && stored_id.matches(p.path);
            matched = matched || selected;
            if (tui::selectable(p.label.c_str(), selected)) store(m, shader_preset_text(m, p).c_str());
            delayed_tip(p.path.c_str());
            ImGui::PopID();
        }
        // A stored file outside the list gets a disabled entry, so the open combo still shows what
        // is in use.
        if (has_path && !matched) tui::selectable("Custom", true, ImGuiSelectableFlags_Disabled);
        ImGui::EndCombo();
    }
    if (has_path) delayed_tip(stored);

    ImGui::SameLine(0.0f, spacing);
    if (tui::button("Browse", ImVec2(kBrowseW, kButtonH)))
        ui_pick_file(m, "Select GLSL shader", {"*.glsl", "*.glslp"}, "GLSL shader (.glsl .glslp)",
                     [m](const char *path) {
                         // Runs when the picker reports back, so has_shader is tested again; a
                         // null path leaves the setting alone. The model is captured by pointer
                         // and must outlive the picker.
                         if (!path || !m->has_shader) return;
                         // Stored as picked, not made relative.
                         store(m, path);
                     });
    ImGui::SameLine(0.0f, spacing);
    if (tui::button("Folder", ImVec2(kFolderW, kButtonH))) {
        std::error_code ec;
        // Creates the folder first so the shell has something to open; an error here is ignored.
        fs::create_directories(shader_presets_dir(), ec);
        lvk::open_folder_in_shell(shader_presets_dir().c_str());
    }
    delayed_tip("Open assets/shaders to add presets.");
    ImGui::SameLine(0.0f, spacing);
    ImGui::BeginDisabled(!has_path);
    if (tui::button("Clear", ImVec2(kClearW, kButtonH)) && m->has_shader) store(m, "");
    ImGui::EndDisabled();
}
