// The game window's size for a window scale and the largest scale whose
// window fits a screen: the one rule that start-up, the in-game menu and the
// launcher's Window scale row all use. Main thread only.
#pragma once

#include <SDL.h>

#include <cstdint>

// The window's size at `scale` (clamped to 1..8): 320 x 224 steps, or with
// widescreen columns (`wide_cells` of 0 and up; below 0 for none) 16:9 in
// steps of the widened canvas, (cells + 20) blocks of 16 by 9 pixels.
void window_fit_size(int scale, int wide_cells, int *w, int *h);
// The largest scale up to `chosen` (clamped to 1..8) whose window and the
// window manager's frame (top, left, bottom, right) fit `area`; 1 when none
// does. The chosen value itself is the user's and stays as it is.
int window_fit_scale(int chosen, int wide_cells, const SDL_Rect &area, const int frame[4]);
// The frame (top, left, bottom, right) a window manager puts round `window`:
// all 0 without a window, a window manager, or before it has said.
void window_fit_frame(SDL_Window *window, int frame[4]);
// The scale the game's window opens with for `chosen`, on display 0 with the
// window shape the settings and the environment give now, and the frame the
// window manager puts round the window that asks (the launcher's: the game's
// gets the same); `chosen` clamped to 1..8 while SDL's video is not up.
int32_t window_fit_scale_at_open(int32_t chosen);
