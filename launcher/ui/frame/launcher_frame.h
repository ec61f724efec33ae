// What the other screen families may call of the frame: the whole frame,
// the footer and its call to action, the Play flow, the panel registry that
// composes the dashboard, settings and controller configuration pages, the
// images of the run, asset paths and fonts and the background. The window,
// frame loop, gamepads, textures and scripted driver are in launcher_ui.h;
// the shared widgets in launcher_widgets.h; pickers in launcher_pickers.h.
//
// Every console reaches this folder. The Genesis game uses all of it except
// the column scene (the PS2 background), the assist-tools and credits pages
// (a launch description with has_assist_tools or credits_text) and the
// netplay parts of the header, footer and lobby sync (has_netplay).
// Main thread only. Functions returning bool report success or "yes" as true.
#pragma once

#include <imgui.h>

#include <cstdint>

#include "launcher_model.h"
#include "launcher_theme.h"
#include "launcher_ui.h"

// ============================================================================
// Frame, footer and Play flow
// ============================================================================

// One whole launcher frame inside the current ImGui frame, at the logical size.
void draw_ui(LauncherModel *model, const LauncherTheme *theme, float width, float height);
// The strip under the page body: page options on the left, the call to
// action on the right (lobby actions on the netplay pages).
void draw_footer(LauncherModel *model, const LauncherTheme &theme);
// The glowing call-to-action button at the cursor; true when pressed (never
// while disabled).
bool neon_cta(const char *id, const char *label, ImVec2 size, bool enabled, bool arrow);

// What the call to action shows and does now.
struct CallToAction {
    const char *label;  // "PLAY", "RESUME" or "Launching..."
    bool enabled;
    bool setup_route;   // a press asks for the setup's generate step instead of Play
    bool rich_tooltip;  // the tooltip is the headline and the note, wrapped
    char tooltip[256];  // shown while disabled and hovered; empty: none
};
CallToAction cta_decide(const LauncherModel *model);
// The press of the call to action: the setup request, an immediate resume or
// the Play request (launch_pending 0 -> 1).
void cta_press(LauncherModel *model, const CallToAction &cta);

// The Play flow; true when the launch goes ahead or a background commit runs.
bool launch_play_now(LauncherModel *model);
// "Restore Defaults": the game's default block over the settings, keeping
// record_replay, normalised as the model's first fill normalises it.
void restore_default_settings(LauncherModel *model);

// The build's version text; the header shows "Version %s" when not empty.
extern const char *game_version;
// A request of the verification block to scroll its note into view (screen y).
extern bool g_disc_note_reveal;
extern float g_disc_note_top, g_disc_note_bottom;

// ============================================================================
// Panel registry and page composition
// ============================================================================

struct PanelSpec {
    const char *id;  // null ends the table
    int32_t page;    // kPageDashboard, kPageSettings or kPageControllerConfig
    int32_t layout;  // 0 primary, 1 card, 2 wide
    bool (*avail)(const LauncherModel *model);             // null: always
    void (*draw)(LauncherModel *model, const LauncherTheme *theme);
};
extern const PanelSpec kPanelRegistry[13];

// The registry row of `id` when the null-terminated list names it and its
// test allows it; else null.
const PanelSpec *find_composed(const char *const *list, const char *id, LauncherModel *model);
void draw_dashboard(LauncherModel *model, const LauncherTheme &theme, int width);
void draw_settings(LauncherModel *model, const LauncherTheme &theme);
// A label visitor: raises *(float *)max_width to the label's width rounded up.
void settings_measure_label(const char *label, void *max_width);

extern bool g_settings_two_col;
extern float g_game_visible_h;
extern bool g_game_fill_h;
extern bool g_save_fill_h;

// ============================================================================
// Images, assets and fonts
// ============================================================================

// Images of the run, loaded and freed by the frame loop.
extern LauncherTexture g_boxart, g_fixed_controller, g_pad, g_pad_analog, g_pad_digital, g_brand, g_wordmark;
extern LauncherTexture g_cart[5];
extern LauncherTexture g_verdict_ok, g_verdict_warn, g_verdict_bad, g_verdict_none, g_memcard;

// The path of a launcher asset: absolute names as they are, "assets/..."
// inside the assets directory, other names beside it; an empty name the
// folder that holds the assets directory, with a trailing "/". A static
// buffer the next call overwrites.
const char *asset(const char *name);
// The bytes of a font file, read as every outside file is (a regular file,
// without waiting) up to kFontFileMaxBytes, in ImGui's allocator so the atlas
// can own them; null (and nothing said but for a refusal other than a
// missing file, on standard error) when it cannot be had.
inline constexpr uint64_t kFontFileMaxBytes = 32u << 20;  // a full CJK font is about 16 MiB
void *font_file_bytes(const char *path, int *size);
// Merges a font file into the atlas's last font when the file opens.
void merge_font_if_present(const char *path, float size, float density, const ImWchar *ranges);

// ============================================================================
// Background (the pickers, folder addresses and scenes: launcher_pickers.h)
// ============================================================================

void draw_crt_background(ImVec2 position, ImVec2 size);
