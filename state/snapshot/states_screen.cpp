// The local save-states screen's model: which view is open, its selection
// and status, and what its inputs do.
#include "states_screen.h"

#include <algorithm>
#include <cstdio>

#include "rewind_history.h"
#include "slot_files.h"

StatesScreen g_states_screen;

// The status text is left as it is; opening the slot grid clears it.
void states_screen_close(void) {
    g_states_screen.mode = StatesMode::closed;
    g_states_screen.selected = 0;
}

// The caller gives a step for each view and only the open view's step is used. The selection stops
// at the ends: 7 + 3 on the nine slots gives 8. An empty rewind history is left out because clamp
// needs an upper bound not below the lower one.
void states_screen_move(int delta_grid, int delta_rewind) {
    StatesScreen &sc = g_states_screen;
    const int count = rewind_history().count;
    if (sc.mode == StatesMode::slot_grid) sc.selected = std::clamp(sc.selected + delta_grid, 0, kSlotCount - 1);
    else if (sc.mode == StatesMode::rewind_browser && count > 0)
        sc.selected = std::clamp(sc.selected + delta_rewind, 0, count - 1);
}

int states_screen_open_rewind(void) {
    StatesScreen &sc = g_states_screen;
    if (!rewind_history().ring || rewind_history().count < 2 || sc.mode != StatesMode::closed) return 0;
    sc.selected = 0;
    sc.mode = StatesMode::rewind_browser;
    return 1;
}

void states_screen_open_slots(void) {
    StatesScreen &sc = g_states_screen;
    if (sc.mode != StatesMode::closed) return;
    // Read again at each opening, so the grid starts from the files as they are now.
    refresh_slots();
    sc.status[0] = 0;
    sc.selected = 0;
    sc.mode = StatesMode::slot_grid;
}

// Returns 1 only when a state was restored, which also closes the screen; on any failure the view
// stays open.
int states_screen_accept(void) {
    StatesScreen &sc = g_states_screen;
    if (sc.mode == StatesMode::rewind_browser) {
        if (!rewind_history_restore(sc.selected)) return 0;
        states_screen_close();
        return 1;
    }
    if (sc.mode == StatesMode::slot_grid) {
        const int i = sc.selected;
        // The selection counts from 0 and slot names from 1, so cell 0 loads slot 1.
        if (i < 0 || i >= kSlotCount || !g_slot_table.exists[i]) return 0;
        char name[kSlotPathSize];
        if (!slot_file_name(name, i + 1, "")) {
            snprintf(sc.status, sizeof sc.status, "LOAD FAILED");
            return 0;
        }
        LoadRefusal why = LoadRefusal::none;
        if (runner_load_state_file(name, &why)) {
            states_screen_close();
            return 1;
        }
        // The reason, and no more LOAD on a cell the load has now refused.
        g_slot_table.refused[i] = why;
        snprintf(sc.status, sizeof sc.status, "LOAD FAILED: %s", load_refusal_words(why, false));
        return 0;
    }
    return 0;
}

void states_screen_save(void) {
    StatesScreen &sc = g_states_screen;
    if (sc.mode != StatesMode::slot_grid) return;
    const int slot = sc.selected + 1;
    char name[kSlotPathSize];
    const bool named = slot_file_name(name, slot, "");
    // Preset for a name that does not fit: the save is then never called and could not give a
    // reason.
    SaveRefusal why = SaveRefusal::path_too_long;
    if (!named || !runner_save_state_file(name, &why)) {
        snprintf(sc.status, sizeof sc.status, "SAVE FAILED: %s", save_refusal_words(why));
        return;
    }
    // Written only after the state file went through, so a failed save leaves the old picture with
    // the old state.
    save_slot_thumb(slot, g_live_thumb);
    snprintf(sc.status, sizeof sc.status, "SLOT %d SAVED", slot);
}
