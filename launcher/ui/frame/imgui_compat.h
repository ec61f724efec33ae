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
//    the NavFlattened window flag, so arrows cross panel borders. 1.86 still
//    prefers a candidate in the focused item's own window to a nearer one in
//    another (except in a direct child): before NewFrame applies a move, the
//    nearer of the two is kept, so the page navigates as one surface. Left or
//    Right with nothing in ImGui's quadrant (the nearest control on that side
//    lies more above or below than beside) is asked again on the next frame
//    with the focused item's rectangle stretched over the page's height. Up
//    or Down takes the nearest control in line with the focused item, from
//    the frame's controls in drawing order, over a pick beside it or
//    farther away (ImGui ranks rows by their vertical gap alone and keeps
//    one best per window group); with none in line, the pick stands.
//  - Tab and Shift+Tab reach text fields and sliders only (as text input):
//    the launcher takes the key from ImGui and moves through the frame's
//    controls in drawing order, as newer versions do.
//  - Escape closes only non-modal popups: a dialog asks escape_closes_dialog
//    and closes as its Cancel does.
//  - No hover delays for tooltips: the hover time of the last item is
//    measured here (the normal delay is 0.40 s), disabled items included.
//  - No gamepad key enum: the R1, L1, face-right and Start edges come from
//    the launcher's opened controllers; keyboard keys go through GetKeyIndex.
//  - No viewport argument for the background and foreground draw lists.
//  - Focusing a button from code is the internal SetFocusID.
//  - Keyboard navigation activates with Space only: Enter is made to
//    activate too (newer versions do), outside text fields.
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
// Between the platform backend's frame and ImGui::NewFrame: a held Enter
// activates the navigation item as Space does.
inline void enter_activates() {
    ImGuiIO &io = ImGui::GetIO();
    if (!(io.ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard) || io.WantTextInput) return;
    const int enter = io.KeyMap[ImGuiKey_Enter], pad_enter = io.KeyMap[ImGuiKey_KeyPadEnter];
    const bool down = (enter >= 0 && enter < 512 && io.KeysDown[enter]) ||
                      (pad_enter >= 0 && pad_enter < 512 && io.KeysDown[pad_enter]);
    if (down) io.NavInputs[ImGuiNavInput_Activate] = 1.0f;
}

// A control of the frame in drawing order: every recorded widget enters the
// list (ui_probe_last), which Tab and the in-line rule read before the next
// NewFrame.
struct NavStop {
    ImGuiID id;
    ImGuiWindow *window;
    ImGuiID scope;  // the focus scope it was drawn in
    ImRect rect;    // navigation rectangle, screen coordinates
};
struct NavStops {
    int frame = -1;  // the ImGui frame the list belongs to
    ImVector<NavStop> list;
};
inline NavStops &nav_stops() {
    static NavStops s_stops;
    return s_stops;
}

// Right after a control is drawn: it joins the frame's list unless it is
// disabled or out of navigation.
inline void nav_note_item() {
    ImGuiContext *g = ImGui::GetCurrentContext();
    if (!g || !g->CurrentWindow) return;
    const ImGuiLastItemData &d = g->LastItemData;
    if (d.ID == 0 || (d.InFlags & (ImGuiItemFlags_Disabled | ImGuiItemFlags_NoNav))) return;
    NavStops &s = nav_stops();
    if (s.frame != g->FrameCount) {
        s.frame = g->FrameCount;
        s.list.resize(0);
    }
    if (!s.list.empty() && s.list.back().id == d.ID) return;  // reported twice (a combo and its preview)
    s.list.push_back(NavStop{d.ID, g->CurrentWindow, g->CurrentWindow->DC.NavFocusScopeIdCurrent, d.NavRect});
}

// Before NewFrame: the controls of the frame just drawn that share the
// focused item's surface (its window's navigation root).
inline ImVector<const NavStop *> nav_stops_on_surface() {
    ImVector<const NavStop *> out;
    ImGuiContext *g = ImGui::GetCurrentContext();
    const NavStops &s = nav_stops();
    if (!g || s.frame != g->FrameCount || s.list.empty()) return out;
    const ImGuiWindow *root = g->NavWindow ? g->NavWindow->RootWindowForNav : nullptr;
    if (!root && g->OpenPopupStack.Size > 0 && g->OpenPopupStack.back().Window)
        root = g->OpenPopupStack.back().Window->RootWindowForNav;
    if (!root) root = s.list[0].window->RootWindowForNav;
    for (const NavStop &n : s.list)
        if (n.window->RootWindowForNav == root) out.push_back(&n);
    return out;
}

// The focused item's rectangle in screen coordinates.
inline ImRect nav_focus_rect() {
    ImGuiContext *g = ImGui::GetCurrentContext();
    return ImGui::WindowRectRelToAbs(g->NavWindow, g->NavWindow->NavRectRel[g->NavLayer]);
}

// Makes `n` the result NewFrame applies: it takes the focus and is scrolled
// into view as an arrow's pick is.
inline void nav_set_result(const NavStop &n) {
    ImGuiContext *g = ImGui::GetCurrentContext();
    ImGuiNavItemData &r = g->NavMoveResultLocal;
    r.Clear();
    r.Window = n.window;
    r.ID = n.id;
    r.FocusScopeId = n.scope;
    r.RectRel = ImGui::WindowRectAbsToRel(n.window, n.rect);
    r.DistBox = r.DistCenter = 0.0f;
    g->NavMoveResultOther.Clear();
    g->NavMoveResultLocalVisible.Clear();
}

// Tab as the launcher reads it, since ImGui no longer sees the key.
struct TabKey {
    float held = -1.0f;  // seconds held, -1 when up
    int pending = 0;     // +1 Tab, -1 Shift+Tab: chosen from the frame being drawn
};
inline TabKey &tab_key() {
    static TabKey s_tab;
    return s_tab;
}

// Before NewFrame: Tab moves to the next control in drawing order, Shift+Tab
// to the previous one, round the surface (a dialog keeps it inside). A press
// is noted first; the frame after it draws every control, and the move is
// made from that frame's list, as an arrow's is.
inline void tab_moves_focus() {
    ImGuiContext *g = ImGui::GetCurrentContext();
    if (!g) return;
    ImGuiIO &io = g->IO;
    TabKey &k = tab_key();
    const int pending = k.pending;
    k.pending = 0;
    if (pending != 0 && !g->NavMoveSubmitted) {
        const ImVector<const NavStop *> stops = nav_stops_on_surface();
        if (!stops.empty()) {
            int at = -1;
            for (int i = 0; i < stops.Size && at < 0; ++i)
                if (stops[i]->id == g->NavId) at = i;
            const int n = stops.Size;
            const int next = at < 0 ? (pending < 0 ? n - 1 : 0) : (at + (pending < 0 ? n - 1 : 1)) % n;
            if (!g->NavWindow) g->NavWindow = stops[next]->window;
            nav_set_result(*stops[next]);
            g->NavMoveSubmitted = true;
            g->NavMoveDir = pending < 0 ? ImGuiDir_Up : ImGuiDir_Down;
            g->NavMoveFlags = ImGuiNavMoveFlags_None;
            g->NavMoveScrollFlags = ImGuiScrollFlags_KeepVisibleEdgeX | ImGuiScrollFlags_KeepVisibleEdgeY;
            g->NavMoveKeyMods = io.KeyMods;
        }
    }
    const int tab = io.KeyMap[ImGuiKey_Tab];
    if (tab < 0 || tab >= 512) return;
    const bool down = io.KeysDown[tab];
    io.KeysDown[tab] = false;
    const float before = k.held;
    k.held = down ? (before < 0.0f ? 0.0f : before + io.DeltaTime) : -1.0f;
    const bool pressed = down && (before < 0.0f || ImGui::CalcTypematicRepeatAmount(before, k.held, io.KeyRepeatDelay,
                                                                                     io.KeyRepeatRate) > 0);
    if (pressed && !io.KeyCtrl && (io.ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard))
        k.pending = io.KeyShift ? -1 : 1;
}

// A side move to ask again right after NewFrame with a stretched rectangle
// (nav_after_new_frame): one that found nothing.
struct NavRetry {
    ImGuiDir dir = ImGuiDir_None;  // the move to ask again
    bool asked = false;            // the frame just scored was the second asking
};
inline NavRetry &nav_retry() {
    static NavRetry s_retry;
    return s_retry;
}

// The nearest control in line with the focused item (overlapping it across
// the move) on the side moved to, or null.
inline const NavStop *nav_nearest_in_line(ImGuiDir dir, const ImRect &cur) {
    const ImGuiContext *g = ImGui::GetCurrentContext();
    const NavStop *best = nullptr;
    float best_gap = 0.0f, best_off = 0.0f;
    for (const NavStop *n : nav_stops_on_surface()) {
        const ImRect &c = n->rect;
        if (n->id == g->NavId || c.Min.x >= cur.Max.x || c.Max.x <= cur.Min.x) continue;
        const float gap = dir == ImGuiDir_Down ? c.Min.y - cur.Max.y : cur.Min.y - c.Max.y;
        if (gap < -1.0f) continue;  // not on that side
        const float off = ImFabs((c.Min.x + c.Max.x) - (cur.Min.x + cur.Max.x));
        if (!best || gap < best_gap || (gap == best_gap && off < best_off)) {
            best = n;
            best_gap = gap;
            best_off = off;
        }
    }
    return best;
}

// Between the frame that scored a move request and the NewFrame that applies
// it: a nearer candidate in another window of the page wins over one in the
// focused item's own window, by ImGui's own distances; a vertical pick gives
// way to a nearer control in line with the focused item.
inline void nav_as_one_surface() {
    ImGuiContext *g = ImGui::GetCurrentContext();
    NavRetry &retry = nav_retry();
    const bool retried = retry.asked;
    retry.asked = false;
    if (!g || !g->NavMoveSubmitted) return;
    ImGuiNavItemData &local = g->NavMoveResultLocal;
    ImGuiNavItemData &other = g->NavMoveResultOther;
    const bool vertical = g->NavMoveDir == ImGuiDir_Up || g->NavMoveDir == ImGuiDir_Down;
    if (!g->NavWindow) return;
    const ImRect cur = nav_focus_rect();
    if (local.ID == 0 && other.ID == 0) {
        if (!retried && !vertical) {
            retry.dir = g->NavMoveDir;
            retry.asked = true;
        }
        return;
    }
    // A candidate in line with the focused item beats one beside it; then
    // the nearer one wins.
    auto in_line = [&](const ImGuiNavItemData &d) {
        if (d.ID == 0 || !d.Window) return false;
        const ImRect c = ImGui::WindowRectRelToAbs(d.Window, d.RectRel);
        return vertical ? c.Min.x < cur.Max.x && c.Max.x > cur.Min.x : c.Min.y < cur.Max.y && c.Max.y > cur.Min.y;
    };
    const bool local_in_line = in_line(local), other_in_line = in_line(other);
    if (local.ID != 0 && other.ID != 0) {
        const bool nearer = other.DistBox < local.DistBox ||
                            (other.DistBox == local.DistBox && other.DistCenter < local.DistCenter);
        if ((other_in_line && !local_in_line) || (other_in_line == local_in_line && nearer)) local.Clear();
    }
    if (!vertical) return;
    // ImGui keeps one best per window group, so a nearer control in line can
    // hide behind a pick beside it: the frame's list decides.
    const NavStop *n = nav_nearest_in_line(g->NavMoveDir, cur);
    if (!n) return;
    const ImGuiNavItemData &pick = local.ID != 0 ? local : other;
    const bool down = g->NavMoveDir == ImGuiDir_Down;
    auto gap = [&](const ImRect &c) { return down ? c.Min.y - cur.Max.y : cur.Min.y - c.Max.y; };
    if (in_line(pick) && gap(ImGui::WindowRectRelToAbs(pick.Window, pick.RectRel)) <= gap(n->rect)) return;
    nav_set_result(*n);
}

// Right after NewFrame: a side move asked again, scored against the focused
// item's edge on that side stretched over the page's height.
inline void nav_after_new_frame() {
    ImGuiContext *g = ImGui::GetCurrentContext();
    NavRetry &retry = nav_retry();
    const ImGuiDir dir = retry.dir;
    retry.dir = ImGuiDir_None;
    if (!g || dir == ImGuiDir_None || g->NavMoveSubmitted || !g->NavWindow || g->NavId == 0) {
        retry.asked = false;
        return;
    }
    ImGuiWindow *w = g->NavWindow;
    ImGui::NavMoveRequestSubmit(dir, dir, ImGuiNavMoveFlags_None,
                                ImGuiScrollFlags_KeepVisibleEdgeX | ImGuiScrollFlags_KeepVisibleEdgeY);
    ImRect r = ImGui::WindowRectRelToAbs(w, w->NavRectRel[g->NavLayer]);
    const ImGuiWindow *root = w->RootWindowForNav ? w->RootWindowForNav : w;
    // Just past the side moved to: controls in the item's own column are behind.
    r.Min.x = r.Max.x = dir == ImGuiDir_Right ? r.Max.x + 1.0f : r.Min.x - 1.0f;
    r.Min.y = root->Pos.y;
    r.Max.y = root->Pos.y + root->Size.y;
    g->NavScoringRect = r;
}

// The popup Escape went down for: the topmost one when it was pressed (0:
// none). Noted before NewFrame, where ImGui closes a non-modal one itself.
inline ImGuiID &escape_popup() {
    static ImGuiID s_popup;
    return s_popup;
}
inline void escape_note_popup() {
    ImGuiContext *g = ImGui::GetCurrentContext();
    ImGuiID &popup = escape_popup();
    popup = 0;
    if (!g) return;
    const int esc = g->IO.KeyMap[ImGuiKey_Escape];
    if (esc < 0 || esc >= 512 || !g->IO.KeysDown[esc] || g->IO.KeysDownDuration[esc] >= 0.0f) return;
    if (g->OpenPopupStack.Size > 0) popup = g->OpenPopupStack.back().PopupId;
}
// Inside a dialog: Escape was pressed while it was the topmost popup; it
// closes as its Cancel does.
inline bool escape_closes_dialog() {
    const ImGuiContext *g = ImGui::GetCurrentContext();
    const ImGuiWindow *w = g && g->CurrentWindow ? g->CurrentWindow->RootWindow : nullptr;
    return w && escape_popup() != 0 && w->PopupId == escape_popup();
}

// The keyboard's part of a frame, around ImGui::NewFrame.
inline void keys_before_new_frame() {
    enter_activates();
    escape_note_popup();
    nav_as_one_surface();
    tab_moves_focus();
}
// Right after NewFrame: while a Tab is being decided, ImGui is told a move
// is on, so a child scrolled out of view still draws its controls (as it
// does for an arrow's move).
inline void keys_after_new_frame() {
    nav_after_new_frame();
    if (tab_key().pending != 0) ImGui::GetCurrentContext()->NavAnyRequest = true;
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
