// The local save-states screen's model: the slot grid (save, load) or the
// rewind browser, its selection and status text. The host opens it, runs
// its loop and draws it (host/menu/save_states_screen.h). Main thread only.
#pragma once

extern int s_mode;      // 0 closed, 1 rewind browser, 2 slot grid
extern int s_selected;  // slot index 0 to 8, or history index (0 the newest)
extern char s_status[64];

// The host's F8: the rewind browser, when the history holds two entries.
int genesis_local_states_open_rewind(void);
// The host's F7: the slot grid with a fresh slot table.
void genesis_local_states_open_slots(void);
// Loads the selected slot or restores the selected moment; 1 or 0.
int genesis_local_states_accept(void);
// The slot grid's save of the selected slot, with its thumbnail.
void genesis_local_states_save(void);
// The screen's moves: closing it, and stepping the selection (slot grid,
// rewind browser).
void local_states_close(void);
void local_states_move(int delta_grid, int delta_rewind);
