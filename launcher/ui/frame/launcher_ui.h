// The launcher's window and frame loop: one launcher run from the game's
// entry to the result code, the SDL window with its OpenGL 3.3 core context,
// gamepads, textures, emoji and flag glyphs, fonts and the scripted driver.
// Everything runs on the main thread with the launcher's GL context current;
// nothing here links the game host. Functions returning bool or int report
// success as true / 1 unless their comment says otherwise.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "connected_pads.h"
#include "launcher_model.h"
#include "launcher_theme.h"
#include "tarvex_launcher_c.h"

// ============================================================================
// Launcher run
// ============================================================================

// One whole launcher run. Results: 0 play (the path is in picked), 1 closed,
// 2 not run (window failure or picker self-test), 3 restart after a build,
// 4 stopped by the game's verification callback.
int tarvex_launcher_run_window(const char *window_title, TarvexLauncherCSettings *settings,
                               const TarvexLauncherCConfig *config, const char *assets_dir,
                               const char *incoming_path);

enum { kPickedSize = 600, kRelaunchExeSize = 512, kAssetsDirSize = 600 };
// The path to play, written by the run; outlives it for the game.
extern char picked[kPickedSize];
// The executable a restart result asks for; emptied at the start of a run.
extern char g_last_relaunch_exe[kRelaunchExeSize];
// The assets directory while the frame loop runs, else empty.
extern char s_assets_directory[kAssetsDirSize];

// "[boot-timing]" lines when LVK_BOOT_TIMING (or PSX_LAUNCHER_BOOT_TIMING) is
// on; the first call of the process decides. The same switch lets the boot's
// notes for developers (the SDL runtime, the desktop scale and where it came
// from, which flag and emoji sources were found) through.
bool launcher_boot_timing_on(void);
void launcher_boot_timing_mark(const char *label);
// Writes "<record>.status": {"ok":true} or {"ok":false,"why":"..."}.
void handoff_status(const char *record_path, bool ok, const char *why);

// ============================================================================
// Platform window
// ============================================================================

struct LauncherPlatform {
    SDL_Window *window;
    SDL_GLContext gl_context;
    int width, height;                    // logical UI size
    int drawable_width, drawable_height;  // pixels
    float ui_scale;                       // at least 1
    float window_ratio;                   // window points per logical unit
    bool closed;
};

bool launcher_platform_open(LauncherPlatform *platform, const char *title, int width, int height);
void launcher_platform_refresh_metrics(LauncherPlatform *platform);
void launcher_platform_set_icon(const LauncherPlatform *platform, const char *image_path);
bool forced_usable_bounds(SDL_Rect *out);
void place_window(SDL_Window *window, const SDL_Rect *usable, int w, int h, int top, int left, int bottom, int right);
// The initial window size for a wanted size on a usable area (the usable
// area before the 64-unit margin); the wanted size when nothing fits better.
void launcher_platform_fit(int want_w, int want_h, int usable_w, int usable_h, int *out_w, int *out_h);
// Deletes the context, destroys the window, resets the GL attributes, quits SDL.
void launcher_platform_close(LauncherPlatform *platform);

// ============================================================================
// Gamepads
// ============================================================================


int launcher_input_poll(bool want_gyro);
unsigned launcher_input_gamepad_button_mask(int instance);
// The held buttons of every opened controller together.
unsigned launcher_input_any_button_mask();
bool launcher_input_gamepad_at_rest(int instance);
void launcher_input_shutdown();

// ============================================================================
// Textures
// ============================================================================

struct LauncherTexture {
    uint32_t id;  // GL texture name, 0 none
    int width;
    int height;
    bool cut;     // a JPEG that ends early: drawn grey past where it stops
};

LauncherTexture launcher_texture_load(const char *path);
// key_tolerance -1: no colour key.
LauncherTexture load_impl(const char *path, int key_tolerance);
void launcher_texture_free(LauncherTexture *texture);
// The colour key on decoded RGBA pixels (top-left pixel's colour).
void launcher_texture_color_key(uint8_t *rgba, int width, int height, int tolerance);

// ============================================================================
// Emoji and flag glyphs
// ============================================================================

struct TarvexEmojiImage {
    int width;
    int height;
    uint8_t *pixels;  // width * height RGBA, straight alpha; free() it
};

int utf8_decode(const unsigned char *text, size_t length, uint32_t *code_point);
size_t scan_element(const unsigned char *text, size_t length);
bool tarvex_emoji_flags_load(const char *path);
bool tarvex_emoji_render(const char *cluster, size_t length, int height, TarvexEmojiImage *out);
// The private-use code point an element is shown as: flags U+E000 + 26 x
// first letter + second letter; the emoji font's ranges from U+E300 on in
// range order; 0 for an element with neither.
uint32_t tarvex_emoji_private_code_point(const unsigned char *element, size_t length);
// The emoji font's code point for a private one from U+E300, else 0.
uint32_t tarvex_emoji_font_code_point(uint32_t private_code_point);

// The flag sheet.
extern uint8_t *g_sheet;
extern int g_sheet_w, g_cell_w, g_cell_h;
extern uint8_t g_present[26 * 26];
extern bool g_probed;
extern int g_backend;

// ============================================================================
// Fonts and style
// ============================================================================

void apply_scale(const LauncherTheme &theme, float scale, const char *base_font, const char *japanese_font,
                 const char *symbol_font, const char *emoji_font);

// The chat's emoji sprites, packed into the atlas as custom glyphs on their
// private-use code points. The netplay screens add them (and set the dirty
// flag, which rebuilds the atlas); the atlas renders each again at
// g_emoji_px, the glyph height (0 or less: no sprites), counting their bytes.
struct EmojiSprite {
    std::string cluster;
    uint32_t code_point = 0;  // the private-use code point it is shown as
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    bool ready = false;
    int glyph_index = -1;
};
extern std::vector<EmojiSprite> g_emoji_sprites;
extern bool g_emoji_atlas_dirty;
extern int g_emoji_px;
extern size_t g_emoji_sprite_bytes;
// The theme's colours and metrics as the current ImGui style.
void launcher_apply_style(const LauncherTheme &theme);

// ============================================================================
// Scripted driver
// ============================================================================

using LauncherNetplayHandler = int (*)(LauncherModel *model, const char *command);
extern LauncherNetplayHandler g_netplay_handler;

void launcher_debug_init();
int launcher_debug_step_impl(LauncherPlatform *platform, LauncherModel *model);
void synth_key(LauncherPlatform *platform, SDL_Keycode key);
// 1 while the script holds commands; the next command, or null.
int launcher_debug_active();
const char *launcher_debug_peek();
void launcher_debug_skip();
// The parsed command list (for tests).
int launcher_debug_command_count();
const char *launcher_debug_command(int index);

// ============================================================================
// Frame loop
// ============================================================================

unsigned launcher_backend_run(LauncherPlatform *platform, LauncherModel *model, const LauncherTheme *theme);
bool sdl_has_global_mouse();
// Test seam: called once per frame after the screens drew (null: none).
void launcher_backend_set_frame_probe(void (*probe)());
