// The local save-states screen as the host shows it: a 640 x 448 ARGB panel
// drawn in software in the 8 x 8 font (smaller where it shows smaller), laid
// over the game picture, and the
// loop that runs it (save_states_screen.cpp). The model it draws is the
// state library's (states_screen.h). Main thread only.
#pragma once

#include <cstdint>

#include <SDL.h>

inline constexpr int kPanelW = 640;
inline constexpr int kPanelH = 448;
extern uint32_t g_states_panel[kPanelW * kPanelH];

// The 8 x 8 font from space to "Z", one byte a row, bit 0 the leftmost
// pixel; also the load hold's.
extern const uint8_t FONT8[59][8];
// The glyph drawn for a character: lower case as upper case, "|" (the hints'
// separator) a bar of its own, anything else outside space to "Z" the "?".
const uint8_t *font8_glyph(unsigned char c);

// The screens' hint texts, drawn at scale 1 across the 640-pixel panel (the
// slot grid's from x 23, the rewind band's from x 20).
inline constexpr char kSlotGridHint[] = "SELECT A SLOT  |  ENTER LOADS  |  S SAVES  |  ESC BACK";
inline constexpr char kRewindHintFormat[] = "%.1F SECONDS BACK  |  LEFT OLDER  RIGHT NEWER";
inline constexpr char kRewindFooter[] = "ENTER RESTORE  |  ESC CANCEL";

// The panel for the current mode at 640 x 448, or at `width` x `height`
// (at most that) in rows of `width` pixels: the size it shows at, so that no
// glyph is shrunk. One text on the panel last drawn, in the 8 x 8 font.
void save_states_draw_panel(void);
void save_states_draw_panel_at(int width, int height);
void save_states_draw_text(const char *text, int x, int y, int scale, uint32_t colour);
// Runs the screen until it closes; clears *running on a quit request.
void save_states_screen_run(SDL_Renderer *renderer, SDL_Texture *game_texture, int *running, int fast_forward);
