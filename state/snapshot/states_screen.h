// The local save-states screen's model: the slot grid (save, load) or the
// rewind browser, its selection and status text. The host opens it, runs
// its loop and draws it (host/menu/save_states_screen.h). Main thread only.
#pragma once

enum class StatesMode : int { closed = 0, rewind_browser = 1, slot_grid = 2 };

struct StatesScreen {
    StatesMode mode;
    int selected;     // slot index 0 to 8, or history index (0 the newest)
    char status[64];  // the slot grid's last outcome, emptied when it opens
};
extern StatesScreen g_states_screen;

// The host's F8: the rewind browser, when the history holds two entries.
int states_screen_open_rewind(void);
// The host's F7: the slot grid with a fresh slot table.
void states_screen_open_slots(void);
// Loads the selected slot or restores the selected moment; 1 or 0.
int states_screen_accept(void);
// The slot grid's save of the selected slot, with its thumbnail.
void states_screen_save(void);
// The screen's moves: closing it, and stepping the selection (slot grid,
// rewind browser).
void states_screen_close(void);
void states_screen_move(int delta_grid, int delta_rewind);
