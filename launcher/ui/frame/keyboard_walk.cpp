// The keyboard's walk over a launcher page (see keyboard_walk.h): what
// ImGui 1.86 is told between the platform frame and NewFrame, and after it.
#include "keyboard_walk.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace lvk {

namespace {

// Between the platform backend's frame and ImGui::NewFrame: a held Enter
// activates the navigation item as Space does.
void enter_activates() {
    ImGuiIO &io = ImGui::GetIO();
    if (!(io.ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard) || io.WantTextInput) return;
    if (enter_held()) io.NavInputs[ImGuiNavInput_Activate] = 1.0f;
}

// A control of the frame in drawing order: every recorded widget enters the
// list (ui_probe_last), which Tab and the in-line rule read before the next
// NewFrame.
struct NavStop {
    ImGuiID id;
    ImGuiWindow *window;
    ImGuiID scope;  // the focus scope it was drawn in
    ImRect rect;    // navigation rectangle, screen coordinates
    bool text;      // a text field: Tab opens it for typing
};
struct NavStops {
    int frame = -1;  // the ImGui frame the list belongs to
    ImVector<NavStop> list;
};
NavStops s_stops;


// Before NewFrame: the controls of the frame just drawn that share the
// focused item's surface (its window's navigation root).
ImVector<const NavStop *> nav_stops_on_surface() {
    ImVector<const NavStop *> out;
    ImGuiContext *g = ImGui::GetCurrentContext();
    const NavStops &s = s_stops;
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
ImRect nav_focus_rect() {
    ImGuiContext *g = ImGui::GetCurrentContext();
    return ImGui::WindowRectRelToAbs(g->NavWindow, g->NavWindow->NavRectRel[g->NavLayer]);
}

// Makes `n` the result NewFrame applies: it takes the focus and is scrolled
// into view as an arrow's pick is.
void nav_set_result(const NavStop &n) {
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
TabKey s_tab;

// Before NewFrame: Tab moves to the next control in drawing order, Shift+Tab
// to the previous one, round the surface (a dialog keeps it inside). A press
// is noted first; the frame after it draws every control, and the move is
// made from that frame's list, as an arrow's is.
void tab_moves_focus() {
    ImGuiContext *g = ImGui::GetCurrentContext();
    if (!g) return;
    ImGuiIO &io = g->IO;
    TabKey &k = s_tab;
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
            // ImGui's own Tab opens a text field for typing with its text
            // selected; the walk that took the key does the same.
            if (stops[next]->text) {
                g->NavNextActivateId = stops[next]->id;
                g->NavNextActivateFlags = ImGuiActivateFlags_PreferInput;
            }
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
NavRetry s_retry;

// The nearest control in line with the focused item (overlapping it across
// the move) on the side moved to, or null.
const NavStop *nav_nearest_in_line(ImGuiDir dir, const ImRect &cur) {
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
void nav_as_one_surface() {
    ImGuiContext *g = ImGui::GetCurrentContext();
    NavRetry &retry = s_retry;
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
void nav_after_new_frame() {
    ImGuiContext *g = ImGui::GetCurrentContext();
    NavRetry &retry = s_retry;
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
ImGuiID s_escape_popup;
void escape_note_popup() {
    ImGuiContext *g = ImGui::GetCurrentContext();
    ImGuiID &popup = s_escape_popup;
    popup = 0;
    if (!g) return;
    const int esc = g->IO.KeyMap[ImGuiKey_Escape];
    if (esc < 0 || esc >= 512 || !g->IO.KeysDown[esc] || g->IO.KeysDownDuration[esc] >= 0.0f) return;
    if (g->OpenPopupStack.Size > 0) popup = g->OpenPopupStack.back().PopupId;
}

}  // namespace

// Right after a control is drawn: it joins the frame's list unless it is
// disabled or out of navigation.
void nav_note_item(bool text_field) {
    ImGuiContext *g = ImGui::GetCurrentContext();
    if (!g || !g->CurrentWindow) return;
    const ImGuiLastItemData &d = g->LastItemData;
    if (d.ID == 0 || (d.InFlags & (ImGuiItemFlags_Disabled | ImGuiItemFlags_NoNav))) return;
    NavStops &s = s_stops;
    if (s.frame != g->FrameCount) {
        s.frame = g->FrameCount;
        s.list.resize(0);
    }
    if (!s.list.empty() && s.list.back().id == d.ID) return;  // reported twice (a combo and its preview)
    s.list.push_back(NavStop{d.ID, g->CurrentWindow, g->CurrentWindow->DC.NavFocusScopeIdCurrent, d.NavRect, text_field});
}

// Inside a dialog: Escape was pressed while it was the topmost popup; it
// closes as its Cancel does.
bool escape_closes_dialog() {
    const ImGuiContext *g = ImGui::GetCurrentContext();
    const ImGuiWindow *w = g && g->CurrentWindow ? g->CurrentWindow->RootWindow : nullptr;
    return w && s_escape_popup != 0 && w->PopupId == s_escape_popup;
}

bool enter_held() {
    const ImGuiIO &io = ImGui::GetIO();
    const int enter = io.KeyMap[ImGuiKey_Enter], pad_enter = io.KeyMap[ImGuiKey_KeyPadEnter];
    return (enter >= 0 && enter < 512 && io.KeysDown[enter]) ||
           (pad_enter >= 0 && pad_enter < 512 && io.KeysDown[pad_enter]);
}

// The keyboard's part of a frame, around ImGui::NewFrame.
void keys_before_new_frame() {
    enter_activates();
    escape_note_popup();
    nav_as_one_surface();
    tab_moves_focus();
}

// Right after NewFrame: while a Tab is being decided, ImGui is told a move
// is on, so a child scrolled out of view still draws its controls (as it
// does for an arrow's move).
void keys_after_new_frame() {
    nav_after_new_frame();
    if (s_tab.pending != 0) ImGui::GetCurrentContext()->NavAnyRequest = true;
}

}  // namespace lvk
