// The machine core as the host and the other subsystems call it.
#pragma once

#include <cstdint>

#include "bus.h"
#include "crash_report.h"
#include "dispatch.h"
#include "engine_worker.h"
#include "fiber.h"
#include "machine_records.h"
#include "time_keeping.h"

// Power-on of the console record (before the game coroutine exists).
void genesis_power_on(void);
// Puts the process-local pointers of g_machine back after a stored image
// was copied over it: VDP callbacks, the bus's VDP pointer, the Z80's
// callbacks and user data.
void machine_install_live_pointers(void);
// Copies a stored image of the console record over g_machine, keeping what
// belongs to this process and this cartridge: the save-RAM window of the
// cartridge that is plugged in, the VDP's callbacks, and the back-pointers.
void machine_adopt_image(const void *image);
// The save-RAM window the cartridge header declares (even start, end).
void machine_set_sram_window(uint32_t start, uint32_t end);

// Start-up of the coroutines: refuses to run under user shadow stacks, makes
// the thread's fiber record and the game fiber (cold start). 1 on success.
int machine_start_coroutines(void);
// Shut-down: destroys the game fiber (from the thread fiber only).
void machine_destroy_game_fiber(void);
