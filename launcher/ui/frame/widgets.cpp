// The shared launcher widgets and the recorded widget calls (see
// launcher_widgets.h).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "imgui_compat.h"
#include "keyboard_walk.h"
#include "launcher_frame.h"
#include "launcher_widgets.h"
#include "settings_panels.h"

void (*g_ui_probe)(const UiProbeItem &item);
bool g_psx_compact_settings;

namespace {

const LauncherTheme &theme_or_default() {
    static const LauncherTheme kFallback = launcher_theme_for_game(nullptr);
    return g_th ? *g_th : kFallback;
}

bool last_item_enabled() { return (GImGui->LastItemData.InFlags & ImGuiItemFlags_Disabled) == 0; }

ImU32 text_u32() { return ImGui::GetColorU32(ImGuiCol_Text); }

// One UTF-8 sequence from p (a bad lead byte counts as one byte).
size_t utf8_len(const char *p) {
    const unsigned char c = (unsigned char)*p;
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    for (size_t i = 1; i < n; ++i)
        if (p[i] == '\0') return i;
    return n;
}

}  // namespace

float text_w(const char *text) { return std::ceil(ImGui::CalcTextSize(text ? text : "").x); }

void vgap(float px) { ImGui::Dummy(ImVec2(0.0f, px)); }

void ui_probe_last(const char *kind, const char *label, ImU32 color) {
    // Every recorded control is in the frame's keyboard order.
    lvk::nav_note_item(strcmp(kind, "input") == 0);
    if (!g_ui_probe) return;
    const ImGuiContext &g = *GImGui;
    const ImRect &r = g.LastItemData.Rect;
    const bool focused = g.LastItemData.ID != 0 && g.NavId == g.LastItemData.ID;
    g_ui_probe(UiProbeItem{kind, label ? label : "", r.Min, r.Max, last_item_enabled(), color, focused});
}

// ---------------------------------------------------------------------------
// Recorded calls

namespace tui {

bool button(const char *label, ImVec2 size) {
    const bool pressed = ImGui::Button(label, size);
    ui_probe_last("button", label, text_u32());
    return pressed;
}

bool small_button(const char *label) {
    const bool pressed = ImGui::SmallButton(label);
    ui_probe_last("button", label, text_u32());
    return pressed;
}

bool checkbox(const char *label, bool *value) {
    const bool changed = ImGui::Checkbox(label, value);
    ui_probe_last("checkbox", label, text_u32());
    return changed;
}

bool radio(const char *label, bool active) {
    const bool pressed = ImGui::RadioButton(label, active);
    ui_probe_last("radio", label, text_u32());
    return pressed;
}

bool selectable(const char *label, bool selected, ImGuiSelectableFlags flags, ImVec2 size) {
    const bool pressed = ImGui::Selectable(label, selected, flags, size);
    // A list opens on its current entry (ImGui's opening focus is the first).
    if (selected && (GImGui->CurrentWindow->Flags & ImGuiWindowFlags_Popup)) ImGui::SetItemDefaultFocus();
    ui_probe_last("selectable", label, text_u32());
    return pressed;
}

bool begin_combo(const char *id, const char *preview, ImGuiComboFlags flags) {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImGui::GetStyle().FramePadding);
    const bool open = ImGui::BeginCombo(id, preview, flags);
    ImGui::PopStyleVar();
    return open;
}

bool slider_int(const char *label, int *value, int min, int max, const char *format) {
    const bool changed = ImGui::SliderInt(label, value, min, max, format);
    ui_probe_last("slider", label, text_u32());
    return changed;
}

bool input_text(const char *label, char *buffer, size_t size, ImGuiInputTextFlags flags) {
    const bool result = ImGui::InputText(label, buffer, size, flags);
    ui_probe_last("input", label, text_u32());
    return result;
}

void text(const char *text) {
    ImGui::TextUnformatted(text ? text : "");
    ui_probe_last("text", text, text_u32());
}

void text_colored(const LvkColor &color, const char *text) {
    ImGui::PushStyleColor(ImGuiCol_Text, lvk_vec4(color));
    tui::text(text);
    ImGui::PopStyleColor();
}

void text_wrapped(const char *text) {
    ImGui::PushTextWrapPos(0.0f);
    tui::text(text);
    ImGui::PopTextWrapPos();
}

void text_wrapped_colored(const LvkColor &color, const char *text) {
    ImGui::PushStyleColor(ImGuiCol_Text, lvk_vec4(color));
    text_wrapped(text);
    ImGui::PopStyleColor();
}

void text_disabled_wrapped(const char *text) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    text_wrapped(text);
    ImGui::PopStyleColor();
}

void tooltip(const char *text) {
    lvk::begin_tooltip();
    ImGui::TextUnformatted(text ? text : "");
    ui_probe_last("tooltip", text, text_u32());
    lvk::end_tooltip();
}

}  // namespace tui

// ---------------------------------------------------------------------------
// Rows and widths

void row_label(const char *label, const LauncherTheme &theme) {
    ImGui::AlignTextToFramePadding();
    tui::text_colored(theme.text_muted, label ? label : "");
    ImGui::SameLine(0.0f, th_hgap(th_column_gap(theme)));
}

void row_label_right(const char *label, const LauncherTheme &theme, float control_width) {
    const char *text = label ? label : "";
    if (g_psx_compact_settings) {
        const ImVec2 start = ImGui::GetCursorPos();
        const float column = std::min(0.48f * ImGui::GetContentRegionAvail().x, 190.0f);
        ImGui::PushTextWrapPos(start.x + column - th_spacing(theme));
        tui::text_colored(theme.text_muted, text);
        ImGui::PopTextWrapPos();
        ImGui::SameLine();
        ImGui::SetCursorPos(ImVec2(start.x + column, start.y));
        return;
    }
    ImGui::AlignTextToFramePadding();
    tui::text_colored(theme.text_muted, text);
    if (const char *help = row_label_help_text(text); help && ImGui::IsItemHovered()) tui::tooltip(help);
    const float label_right = ImGui::GetItemRectMax().x;
    ImGui::SameLine();
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    const float x = std::max(right - control_width, label_right + th_hgap(th_column_gap(theme)));
    ImGui::SetCursorScreenPos(ImVec2(x, ImGui::GetCursorScreenPos().y));
}

namespace {

struct ColumnState {
    bool on;
    ImGuiID key;
    float before;  // the widest of the frame before
    float widest;  // the widest of this frame so far
} s_column;

}  // namespace

SettingsColumn::SettingsColumn() {
    s_column.on = true;
    s_column.key = ImGui::GetID("##settings_column");
    s_column.before = ImGui::GetStateStorage()->GetFloat(s_column.key, 0.0f);
    s_column.widest = 0.0f;
}

SettingsColumn::~SettingsColumn() {
    ImGui::GetStateStorage()->SetFloat(s_column.key, s_column.widest);
    s_column.on = false;
}

float settings_fit_w(const char *label, const LauncherTheme &theme, float content_width, bool framed) {
    const float avail = ImGui::GetContentRegionAvail().x;
    if (g_psx_compact_settings) return std::min(avail - std::min(0.48f * avail, 190.0f), 230.0f);
    const ImGuiStyle &style = ImGui::GetStyle();
    const float want = std::max(150.0f, content_width + 2 * style.FramePadding.x +
                                            (framed ? ImGui::GetFontSize() + 2 * style.FramePadding.y : 0.0f));
    const float room = std::max(avail - text_w(label) - th_hgap(th_column_gap(theme)), 150.0f);
    float w = std::min(want, room);
    if (s_column.on) {
        s_column.widest = std::max(s_column.widest, w);
        if (s_column.before > w && s_column.before <= room) w = s_column.before;
    }
    return w;
}

float settings_cycle_w(LauncherModel *model, const char *label, const LauncherTheme &theme,
                       void (*cycle)(LauncherModel *), const char *(*label_of)(const LauncherModel *)) {
    static LauncherModel s_cycle_probe;
    static char seen[64][64];
    s_cycle_probe = *model;
    int count = 0;
    float widest = 0.0f;
    for (int i = 0; i < 64; ++i) {
        const char *now = label_of ? label_of(&s_cycle_probe) : nullptr;
        if (!now) now = "";
        bool repeated = false;
        for (int j = 0; j < count && !repeated; ++j) repeated = strncmp(seen[j], now, 63) == 0;
        if (repeated) break;
        snprintf(seen[count++], sizeof seen[0], "%.63s", now);
        widest = std::max(widest, text_w(now));
        if (cycle) cycle(&s_cycle_probe);
    }
    return settings_fit_w(label, theme, widest, false);
}

void eyebrow_tracked(const char *text) {
    const char *s = text ? text : "";
    const LvkColor &accent2 = theme_or_default().accent2;
    const ImU32 color = lvk_u32(accent2);
    const bool visible = accent2.a > 0.0f;
    const float fs = ImGui::GetFontSize();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList *dl = ImGui::GetWindowDrawList();
    if (visible) dl->AddRectFilled(ImVec2(p.x, p.y + 0.12f * fs), ImVec2(p.x + 3, p.y + 0.9f * fs), color, 1.5f);
    float x = p.x + 10;
    while (*s) {
        const size_t n = utf8_len(s);
        if (visible) dl->AddText(ImVec2(x, p.y), color, s, s + n);
        x += std::ceil(ImGui::CalcTextSize(s, s + n).x) + 2.2f;
        s += n;
    }
    ImGui::Dummy(ImVec2(x - p.x, fs));
    ui_probe_last("text", text, color);
}

// ---------------------------------------------------------------------------
// Containers and images

bool begin_child(const char *id, ImVec2 size, int child_flags, ImGuiWindowFlags window_flags) {
    const bool open = lvk::begin_child(id, size, (child_flags & kChildBorder) != 0, window_flags,
                                       (child_flags & kChildAutoResizeY) != 0);
    if (g_ui_probe) {
        const ImGuiWindow *w = ImGui::GetCurrentWindow();
        g_ui_probe(UiProbeItem{"container", id, w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y), true, 0,
                               GImGui->NavId == w->ChildId});
    }
    return open;
}

void end_child() { lvk::end_child(); }

bool begin_container(const char *id, ImVec2 size, int child_flags, ImGuiWindowFlags window_flags) {
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    const bool open = begin_child(id, size, child_flags, window_flags);
    ImGui::PopStyleColor();
    return open;
}

void end_container() { end_child(); }

void image_fit(const LauncherTexture &tex, float max_w, float max_h) {
    if (tex.id == 0 || tex.width <= 0 || tex.height <= 0) {
        ImGui::Dummy(ImVec2(max_w, max_h));
        return;
    }
    const float scale = std::min(max_w / (float)tex.width, max_h / (float)tex.height);
    ImGui::Image((ImTextureID)(intptr_t)tex.id, ImVec2(tex.width * scale, tex.height * scale));
    ui_probe_last("image", "##image", 0);
}

void image_fit_centered(const LauncherTexture &tex, float w, float h, float avail) {
    float drawn = w;
    if (tex.id != 0 && tex.width > 0 && tex.height > 0)
        drawn = tex.width * std::min(w / (float)tex.width, h / (float)tex.height);
    if (avail - drawn > 0) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - drawn) * 0.5f);
    image_fit(tex, w, h);
}

// ---------------------------------------------------------------------------
// Marks and rows

void draw_dot(bool on, const LvkColor &on_color, const LvkColor &off_color) {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float fs = ImGui::GetFontSize();
    const ImVec2 c(p.x + 5, p.y + 0.5f * fs);
    ImDrawList *dl = ImGui::GetWindowDrawList();
    if (on)
        dl->AddCircleFilled(c, 5.0f, lvk_u32(on_color));
    else if (off_color.a > 0.0f)
        dl->AddCircle(c, 4.5f, lvk_u32(off_color), 0, 1.5f);
    ImGui::Dummy(ImVec2(10, fs));
    ImGui::SameLine(0.0f, 8.0f);
}

void state_mark(bool ok, const LauncherTheme &theme, const LvkColor *color) {
    const float a = ImGui::GetFontSize();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float x = p.x + 0.5f, ym = p.y + 0.5f * a + 0.5f;
    ImDrawList *dl = ImGui::GetWindowDrawList();
    ImU32 drawn;
    if (ok) {
        drawn = lvk_u32(theme.good);
        const ImVec2 pts[3] = {ImVec2(x + 0.16f * a, ym), ImVec2(x + 0.4f * a, ym + 0.26f * a),
                               ImVec2(x + 0.84f * a, ym - 0.26f * a)};
        dl->AddPolyline(pts, 3, drawn, 0, 2.0f);
    } else {
        drawn = lvk_u32(color ? *color : theme.warn);
        dl->AddLine(ImVec2(x + 0.22f * a, ym - 0.24f * a), ImVec2(x + 0.78f * a, ym + 0.24f * a), drawn, 2.0f);
        dl->AddLine(ImVec2(x + 0.22f * a, ym + 0.24f * a), ImVec2(x + 0.78f * a, ym - 0.24f * a), drawn, 2.0f);
    }
    ImGui::Dummy(ImVec2(a, a));
    ui_probe_last(ok ? "mark_ok" : "mark_cross", ok ? "check" : "cross", drawn);
}

void kv_row(const char *key, const char *value, const LauncherTheme &theme, bool has_mark, bool ok,
            const LvkColor *color) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    tui::text_colored(theme.text_muted, key);
    ImGui::TableSetColumnIndex(1);
    tui::text(value);
    if (has_mark && ImGui::TableSetColumnIndex(2)) state_mark(ok, theme, color);
}

// ---------------------------------------------------------------------------
// Player tabs

int tui_tab_rows(const char *id, int count, int selected, const char *const *labels, const bool *flags, float width,
                 const TuiPlayerTabsLook &look, int per_row, int step) {
    if (count < 1) return 0;
    count = std::min(count, 8);
    selected = std::clamp(selected, 0, count - 1);
    if (step != 0) selected = ((selected + step) % count + count) % count;

    const float gap = th_hgap(look.gap);
    float min_w = 32.0f;
    for (int i = 0; i < count; ++i) min_w = std::max(min_w, text_w(labels ? labels[i] : nullptr) + 32.0f);
    per_row = std::clamp(per_row, 1, count);
    int cols = 1;
    for (int n : {per_row, 2, 1}) {
        if (n > count) continue;
        if (n == 1 || (width - (n - 1) * gap) / n >= min_w) {
            cols = n;
            break;
        }
    }
    const float tab_w = cols == 1 ? width : (width - (cols - 1) * gap) / cols;

    int clicked = -1;
    ImGui::PushID(id);
    for (int i = 0; i < count; ++i) {
        ImGui::PushID(i);
        if (i % cols != 0) {
            ImGui::SameLine(0.0f, gap);
        } else if (i > 0) {
            ImGui::SetCursorPosY(ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y + gap);
        }
        const ImVec2 a = ImGui::GetCursorScreenPos();
        const ImVec2 b(a.x + tab_w, a.y + look.height);
        if (ImGui::InvisibleButton("##tab", ImVec2(tab_w, look.height))) clicked = i;
        const ImGuiID tab_id = ImGui::GetItemID();
        if (i == selected && step != 0) lvk::focus_last_item();
        const bool hovered = ImGui::IsItemHovered();
        const char *label = labels && labels[i] ? labels[i] : "";
        ui_probe_last("tab", label, i == selected ? look.label_selected : look.label);
        ImDrawList *dl = ImGui::GetWindowDrawList();
        if (i == selected) {
            dl->AddRectFilled(a, b, look.tab_bg_selected, look.rounding);
            dl->AddRect(a, b, look.tab_border_selected, look.rounding, 0, 1.0f);
            dl->AddRectFilled(ImVec2(a.x + look.rounding, b.y - 3), ImVec2(b.x - look.rounding, b.y), look.underline,
                              1.5f);
        } else {
            dl->AddRectFilled(a, b, hovered ? look.tab_bg_hovered : look.tab_bg, look.rounding);
        }
        const float lw = text_w(label);
        const float bx = a.x + (tab_w - (lw + 16)) * 0.5f;
        const float cy = a.y + look.height * 0.5f;
        if (flags && flags[i])
            dl->AddCircleFilled(ImVec2(bx + 5, cy), 5.0f, look.dot_on);
        else
            dl->AddCircle(ImVec2(bx + 5, cy), 4.5f, look.dot_off, 0, 1.5f);
        const ImU32 label_color = i == selected ? look.label_selected : look.label;
        if (*label && (label_color >> IM_COL32_A_SHIFT) != 0)
            dl->AddText(ImVec2(bx + 16, cy - ImGui::GetFontSize() * 0.5f), label_color, label);
        // The keyboard's ring, over the tab's own fill (an invisible button draws none).
        ImGui::RenderNavHighlight(ImRect(a, b), tab_id);
        ImGui::PopID();
    }
    ImGui::PopID();
    return clicked >= 0 ? clicked : selected;
}

TuiPlayerTabsLook dash_tabs_look(const LauncherTheme &theme) {
    TuiPlayerTabsLook look;
    look.tab_bg = lvk_u32(theme.control);
    look.tab_bg_hovered = lvk_u32(theme.control_hovered);
    look.tab_bg_selected = lvk_u32(theme.panel);
    look.tab_border_selected = lvk_u32(theme.border);
    look.label = lvk_u32(theme.text_muted);
    look.label_selected = lvk_u32(theme.text);
    look.underline = lvk_u32(theme.accent);
    look.dot_on = lvk_u32(theme.good);
    look.dot_off = lvk_u32(theme.text_muted);
    look.height = 34.0f;
    look.gap = 4.0f;
    look.rounding = th_frame_rounding(theme);
    return look;
}

bool is_ps2_host(const LauncherModel *model) {
    return model && model->profile && model->profile->id && strcmp(model->profile->id, "ps2") == 0;
}
