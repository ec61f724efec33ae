// Dear ImGui 1.86 (Debian's libimgui-dev) in place of the few newer calls the
// launcher is written against. Every difference lives here.
//  - Fonts: no rasterizer density; glyphs are rasterised at size x scale and
//    FontGlobalScale = 1 / scale brings them back to their logical size.
//  - The navigation cursor colour is ImGuiCol_NavHighlight; there is no
//    TextLink colour.
//  - "Navigation cursor always visible" is the internal highlight flag,
//    cleared every frame.
//  - No indeterminate progress bar and no text link: both are drawn by hand.
//  - The SDL backend reads the mouse position in NewFrame, so a scaled
//    position is written after it. Its header is imgui_impl_sdl.h.
//  - Mesa's 3.3 core context gets an explicit GLSL version.
//  - No auto-resizing child height: the content height measured at the end
//    of a child is kept by its id and becomes its height on the next frame
//    (a child scrolled out of view, which draws nothing, keeps its height).
//  - No child flag for joining the parent's navigation: every child takes
//    the NavFlattened window flag. The keyboard's walk over a page (arrows
//    as one surface, Tab in drawing order, Enter, Escape on dialogs) is
//    keyboard_walk.h.
//  - No hover delays for tooltips: the hover time of the last item is
//    measured here (the normal delay is 0.40 s), disabled items included.
//  - No gamepad key enum: the R1, L1, face-right and Start edges come from
//    the launcher's opened controllers; keyboard keys go through GetKeyIndex.
//  - No viewport argument for the background and foreground draw lists.
//  - Focusing a button from code is the internal SetFocusID.
//  - A tooltip begun inside BeginDisabled takes its lowered alpha and shows
//    the text under it: begin_tooltip draws it at the alpha from before.
//  - No SeparatorText: a separator followed by the text.
//  - No platform open-in-shell hook: a folder is opened as its "file://"
//    address through SDL_OpenURL; a failure does nothing.
#pragma once

#include <SDL.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <string>

// A folder's "file://" address (folder_url.cpp).
bool launcher_directory_url(const char *folder, std::string &url, std::string &error);

// The held buttons of every opened controller, one bit per SDL controller
// button (launcher_pads.cpp).
unsigned launcher_input_any_button_mask();

namespace lvk {

inline constexpr const char *kGlslVersion = "#version 330 core";
inline constexpr ImGuiCol kColNavCursor = ImGuiCol_NavHighlight;
inline constexpr float kHoverDelayNormal = 0.40f;

// Pixel size a font is rasterised at for a logical size and a density.
inline float font_raster_size(float size, float density) { return size * (density > 0 ? density : 1.0f); }

// The scale that brings rasterised glyphs back to logical size.
inline void set_font_density(float density) { ImGui::GetIO().FontGlobalScale = density > 0 ? 1.0f / density : 1.0f; }

inline void nav_cursor_always_visible() {
    if (ImGuiContext *g = ImGui::GetCurrentContext()) g->NavDisableHighlight = false;
}

inline void set_mouse_pos(float x, float y) { ImGui::GetIO().MousePos = ImVec2(x, y); }

// A full-width bar with a block sliding back and forth, driven by time.
inline void progress_bar_indeterminate(float time, const ImVec2 &size_arg) {
    ImGuiWindow *window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    const ImGuiStyle &style = ImGui::GetStyle();
    const ImVec2 pos = window->DC.CursorPos;
    const ImVec2 size = ImGui::CalcItemSize(size_arg, ImGui::CalcItemWidth(), ImGui::GetFontSize() + style.FramePadding.y * 2);
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    ImGui::ItemSize(size, style.FramePadding.y);
    if (!ImGui::ItemAdd(bb, 0)) return;
    ImDrawList *dl = window->DrawList;
    dl->AddRectFilled(bb.Min, bb.Max, ImGui::GetColorU32(ImGuiCol_FrameBg), style.FrameRounding);
    const float phase = time - std::floor(time / 2.0f) * 2.0f;  // 0..2
    const float t = phase < 1.0f ? phase : 2.0f - phase;
    const float block = size.x * 0.25f;
    const float x0 = bb.Min.x + (size.x - block) * t;
    dl->AddRectFilled(ImVec2(x0, bb.Min.y), ImVec2(x0 + block, bb.Max.y), ImGui::GetColorU32(ImGuiCol_PlotHistogram),
                      style.FrameRounding);
}

// ---------------------------------------------------------------------------
// Text links

// The label as a link in `color`; true when clicked.
inline bool text_link(const char *label, ImU32 color) {
    ImGuiWindow *window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiID id = window->GetID(label);
    const char *end = ImGui::FindRenderedTextEnd(label);
    const ImVec2 pos = window->DC.CursorPos;
    const ImVec2 size = ImGui::CalcTextSize(label, end);
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    ImGui::ItemSize(size, 0.0f);
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    if (hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        window->DrawList->AddLine(ImVec2(bb.Min.x, bb.Max.y - 1), ImVec2(bb.Max.x, bb.Max.y - 1), color);
    }
    window->DrawList->AddText(pos, color, label, end);
    return pressed;
}

// ---------------------------------------------------------------------------
// Auto-height children

// The height a child measured for itself at its last end (0: never drawn).
inline ImGuiStorage &auto_height_store() {
    static ImGuiStorage store;
    return store;
}

// BeginChild with newer ImGui's auto-resizing height: the child takes the
// content height measured at its last end (one frame's line on its first
// frame) and shows no scroll bar.
inline bool begin_child(const char *id, ImVec2 size, bool border, ImGuiWindowFlags flags, bool auto_height) {
    ImGuiID key = 0;
    if (auto_height) {
        key = ImGui::GetID(id);
        float h = auto_height_store().GetFloat(key, 0.0f);
        if (h <= 0.0f) h = ImGui::GetFrameHeightWithSpacing() + ImGui::GetStyle().WindowPadding.y * 2;
        size.y = h;
        flags |= ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
    }
    const bool open = ImGui::BeginChild(id, size, border, flags | ImGuiWindowFlags_NavFlattened);
    ImGui::GetCurrentWindow()->StateStorage.SetInt(ImGui::GetID("##lvk_auto_h"), (int)key);
    return open;
}

// Ends any child begun above, measuring an auto-height one.
inline void end_child() {
    ImGuiWindow *w = ImGui::GetCurrentWindow();
    const ImGuiID key = (ImGuiID)w->StateStorage.GetInt(ImGui::GetID("##lvk_auto_h"), 0);
    // A child scrolled out of view draws nothing: it keeps the height it had.
    if (key && !w->SkipItems) {
        const float content = w->DC.CursorMaxPos.y - w->DC.CursorStartPos.y;
        auto_height_store().SetFloat(key, std::ceil(content + w->WindowPadding.y * 2));
    }
    ImGui::EndChild();
}

// ---------------------------------------------------------------------------
// Delayed tooltips

// Hover state of the last item, disabled items included; true once it has
// been hovered for `delay` seconds without moving to another item.
inline bool item_hovered_for(float delay, bool when_disabled = true) {
    static ImGuiID s_item = 0;
    static double s_since = 0.0;
    const ImGuiContext &g = *ImGui::GetCurrentContext();
    ImGuiID id = g.LastItemData.ID;
    if (id == 0) id = ImHashData(&g.LastItemData.Rect, sizeof(ImRect));
    const bool hovered = ImGui::IsItemHovered(when_disabled ? ImGuiHoveredFlags_AllowWhenDisabled : 0);
    if (!hovered) {
        if (s_item == id) s_item = 0;
        return false;
    }
    if (s_item != id) {
        s_item = id;
        s_since = g.Time;
    }
    return g.Time - s_since >= delay;
}

// ---------------------------------------------------------------------------
// Keys and gamepad edges

inline bool key_pressed(ImGuiKey key, bool repeat = false) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), repeat); }
inline bool scancode_pressed(int scancode, bool repeat = false) { return ImGui::IsKeyPressed(scancode, repeat); }

// Buttons that went down since the previous ImGui frame on any opened
// controller (one evaluation per frame).
inline unsigned pad_buttons_pressed() {
    static int s_frame = -1;
    static unsigned s_held = 0, s_edges = 0;
    const int frame = ImGui::GetFrameCount();
    if (frame != s_frame) {
        const unsigned held = launcher_input_any_button_mask();
        s_edges = held & ~s_held;
        s_held = held;
        s_frame = frame;
    }
    return s_edges;
}
inline bool pad_pressed(SDL_GameControllerButton button) { return (pad_buttons_pressed() >> button) & 1u; }
inline bool pad_r1_pressed() { return pad_pressed(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER); }
inline bool pad_l1_pressed() { return pad_pressed(SDL_CONTROLLER_BUTTON_LEFTSHOULDER); }
inline bool pad_face_right_pressed() { return pad_pressed(SDL_CONTROLLER_BUTTON_B); }
inline bool pad_start_pressed() { return pad_pressed(SDL_CONTROLLER_BUTTON_START); }

// A tooltip drawn opaque, also for a disabled item.
inline void begin_tooltip() {
    const ImGuiContext &g = *ImGui::GetCurrentContext();
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, g.DisabledStackSize > 0 ? g.DisabledAlphaBackup : g.Style.Alpha);
    ImGui::BeginTooltip();
}
inline void end_tooltip() {
    ImGui::EndTooltip();
    ImGui::PopStyleVar();
}

// A separator with its text under it.
inline void separator_text(const char *text) {
    ImGui::Separator();
    ImGui::TextUnformatted(text);
}

// ---------------------------------------------------------------------------
// Draw lists and focus

inline ImDrawList *background_draw_list() { return ImGui::GetBackgroundDrawList(); }
inline ImDrawList *foreground_draw_list() { return ImGui::GetForegroundDrawList(); }

// Gives keyboard and gamepad focus to the item drawn last, with its cursor shown.
inline void focus_last_item() {
    ImGuiContext &g = *ImGui::GetCurrentContext();
    if (!g.LastItemData.ID) return;
    ImGui::SetFocusID(g.LastItemData.ID, g.CurrentWindow);
    g.NavDisableHighlight = false;
    g.NavDisableMouseHover = true;
}

// ---------------------------------------------------------------------------
// Opening a folder on the desktop

// The opener SDL_OpenURL stands for (tests put a recorder here).
inline int (*g_open_url)(const char *url) = SDL_OpenURL;

// Asks the desktop to show a folder; nothing happens when it cannot.
inline void open_folder_in_shell(const char *folder) {
    std::string url, error;
    if (g_open_url && launcher_directory_url(folder, url, error)) g_open_url(url.c_str());
}

}  // namespace lvk
