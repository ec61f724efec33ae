// Puts the machine core back to power-on between tests.
#pragma once

#include <cstring>

#include "core_fixtures.h"
#include "evidence.h"
#include "machine.h"
#include "machine_reset.h"

inline void core_reset_state() {
    test_machine_power_on();
    memset(g_rom, 0, sizeof g_rom);
    g_fx = FixtureLog{};
    s_main_fiber = fiber_init_thread();
    runtime_evidence_init();
    tarvex_set_dispatch_table(kFixtureTable, kFixtureRows);
    // The fixture game keeps its handlers where the fixture table has them.
    tarvex_set_entry_points(0x000200, 0x001A7A, 0x00C000);
}

// Line-accurate mode with the line end far away: boundaries never yield.
inline void core_interleave_open_line() {
    g_line_slice_budget.interleave = 1;
    g_line_slice_budget.irq_service = 0;
    g_clock.raster_master = ~0ull >> 1;
    g_clock.refresh_at = ~0ull >> 1;
}
