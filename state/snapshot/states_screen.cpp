// The local save-states screen's model: which view is open, its selection
// and status, and what its inputs do.
#include "states_screen.h"

#include <algorithm>
#include <cstdio>

#include "rewind_history.h"
#include "slot_files.h"

int s_mode;
int s_selected;
char s_status[64];

void local_states_close(void) {
    s_mode = 0;
    s_selected = 0;
}

void local_states_move(int delta_grid, int delta_rewind) {
    if (s_mode == 2) s_selected = std::clamp(s_selected + delta_grid, 0, kSlotCount - 1);
    else if (s_mode == 1 && s_count > 0) s_selected = std::clamp(s_selected + delta_rewind, 0, s_count - 1);
}

int genesis_local_states_open_rewind(void) {
    if (!s_ring || s_count < 2 || s_mode != 0) return 0;
    s_selected = 0;
    s_mode = 1;
    return 1;
}

void genesis_local_states_open_slots(void) {
    if (s_mode != 0) return;
    refresh_slots();
    s_status[0] = 0;
    s_selected = 0;
    s_mode = 2;
}

int genesis_local_states_accept(void) {
    if (s_mode == 1) {
        if (!local_states_restore(s_selected)) return 0;
        local_states_close();
        return 1;
    }
    if (s_mode == 2) {
        const int i = s_selected;
        if (i < 0 || i >= kSlotCount || !s_slot_exists[i]) return 0;
        char name[kSlotPathSize];
        if (slot_file_name(name, i + 1, "") && runner_load_state_file(name)) {
            local_states_close();
            return 1;
        }
        snprintf(s_status, sizeof s_status, "LOAD FAILED");
        return 0;
    }
    return 0;
}

void genesis_local_states_save(void) {
    if (s_mode != 2) return;
    const int slot = s_selected + 1;
    char name[kSlotPathSize];
    if (!slot_file_name(name, slot, "") || !runner_save_state_file(name)) {
        snprintf(s_status, sizeof s_status, "SAVE FAILED");
        return;
    }
    save_slot_thumb(slot, s_live_thumb);
    snprintf(s_status, sizeof s_status, "SLOT %d SAVED", slot);
}
