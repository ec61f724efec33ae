#include "time_keeping.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bad_value.h"
#include "bus.h"
#include "crash_report.h"
#include "dispatch.h"
#include "m68k_cycles.h"
#include "m68k_interp.h"
#include "le_bytes.h"
#include "lockstep_probe.h"
#include "machine_records.h"
#include "machine_services.h"
#include "machine_state.h"
#include "user_file.h"

SliceState g_slice;
TimeKeepingDiag g_tk_diag;

static inline uint32_t rom_long(uint32_t a) { return be_get32(g_rom + a); }

// Charges the cycles counted since the last stamp.
static inline void advance_clock() {
    uint32_t counter = g_cycles.counter;
    if (counter >= g_clock.last_stamp) qz5_charge_cycles(counter - g_clock.last_stamp);
    g_clock.last_stamp = counter;
}

static inline bool on_game_fiber() { return game_fiber_current(); }

static void yield_to_scheduler(int32_t site) { game_fiber_yield(site); }

// ---- interrupts ------------------------------------------------------------

static inline int sr_mask() { return (g_cpu.SR >> 8) & 7; }

// An interrupt is taken when its level is above the SR mask, as the 68000
// takes it, in a handler too: one that lowers its mask is interrupted.

// The vertical interrupt's conditions, with the catch-up allowance: may
// start the allowance instead of answering yes.
static bool vint_takeable() {
    if (!g_clock.vint_at || !gvdp_vint_enabled(&g_machine.vdp) || g_clock.cpu_master < g_clock.vint_at ||
        sr_mask() >= 6)
        return false;
    if (g_catchup.smooth_gameplay) {
        if (!g_catchup.waiting_for_irq) {
            if (!g_catchup.used) {
                g_catchup.left = kCatchupCycles;
                g_catchup.used = 1;
                return false;
            }
            if (g_catchup.left != 0) return false;
        } else {
            g_catchup.left = 0;
        }
    }
    return true;
}

static bool hint_takeable() {
    return g_clock.hint_at && gvdp_hint_enabled(&g_machine.vdp) && g_clock.cpu_master >= g_clock.hint_at &&
           sr_mask() < 4;
}

// Picks the interrupt due now (6 vertical, 4 horizontal, 0 none) and
// consumes its moment.
static int take_due_interrupt() {
    if (vint_takeable()) {
        g_clock.vint_at = 0;
        g_machine.vdp.vint_pending = 0;
        return 6;
    }
    if (hint_takeable()) {
        g_clock.hint_at = 0;
        return 4;
    }
    return 0;
}

static void enter_interrupt(int level, uint32_t return_pc) {
    uint16_t sr = g_cpu.SR;
    g_cpu.A[7] -= 6;
    uint32_t sp = g_cpu.A[7];
    g_ram[sp & 0xFFFF] = (uint8_t)(sr >> 8);
    g_ram[(sp + 1) & 0xFFFF] = (uint8_t)sr;
    g_ram[(sp + 2) & 0xFFFF] = 0;
    g_ram[(sp + 3) & 0xFFFF] = (uint8_t)(return_pc >> 16);
    g_ram[(sp + 4) & 0xFFFF] = (uint8_t)(return_pc >> 8);
    g_ram[(sp + 5) & 0xFFFF] = (uint8_t)return_pc;
    g_cpu.SR = (uint16_t)((sr & 0x58FF) | (level << 8) | 0x2000);

    // Acknowledge: the 68000 aligns the cycle to its 10-cycle E clock; a
    // fresh SR write shifts that alignment.
    uint32_t t = (uint32_t)((g_clock.cpu_master % kFrameMasterClocks) / kM68kClockDivider) + 10 -
                 (g_clock.sr_write_charge % 10);
    uint32_t ack = 50 + ((10 - t % 10) % 10);
    g_clock.sr_write_charge = 0;
    qz5_charge_cycles(ack);  // no handler runs yet: only a held Z80 bus moves the clock

    // A handler entered during a floor run may meet a miss of its own.
    const HandoverBookkeeping saved = handover_handler_begin(true);
    uint32_t went = 0;
    const int dropped = handover_run_interrupt(level, sp, &went);
    advance_clock();  // the handler's time, still in its depth
    handover_interrupt_end(saved, dropped, went, return_pc);
}

// ---- diagnostics -----------------------------------------------------------

static void diag_setup() {
    g_tk_diag.state = 1;
    const char *bitmap = getenv("QZ5_EXECUTED_BITMAP");
    if (bitmap) {
        g_tk_diag.exec_bitmap = static_cast<uint8_t *>(calloc(1, kExecBitmapBytes));
        int why = ENOMEM;
        g_tk_diag.exec_bitmap_file = g_tk_diag.exec_bitmap ? user_file_create(bitmap, false, &why) : nullptr;
        if (!g_tk_diag.exec_bitmap || !g_tk_diag.exec_bitmap_file || atexit(qz5_finish_coverage) != 0) {
            fprintf(stderr, "68K coverage: cannot write %s: %s\n", bitmap, user_file_reason(why));
            abort();
        }
        g_tk_diag.state = 2;
    }
    const char *trace = getenv("QZ5_68K_TRACE");
    if (trace && *trace) {
        g_tk_diag.trace_file = user_file_create_noted("QZ5_68K_TRACE", trace, false, nullptr);
        if (g_tk_diag.trace_file) {
            g_tk_diag.trace_from = (uint64_t)bad_value_env_number("QZ5_68K_FROM", 0, INT64_MAX, 0, nullptr);
            g_tk_diag.trace_to = (uint64_t)bad_value_env_number("QZ5_68K_TO", 0, INT64_MAX, 0, nullptr);
            g_tk_diag.state = 2;
        }
    }
    if (lockstep_probe_setup()) {
        g_tk_diag.lockstep = true;
        g_tk_diag.state = 2;
    }
}

static void diag_note(uint32_t pc) {
    if (g_tk_diag.state == 0) diag_setup();
    if (g_tk_diag.state != 2) return;
    if (g_tk_diag.exec_bitmap && pc < 0x100000) g_tk_diag.exec_bitmap[pc >> 4] |= (uint8_t)(1u << ((pc >> 1) & 7));
    if (g_tk_diag.trace_file && g_snd_frame >= g_tk_diag.trace_from && g_snd_frame <= g_tk_diag.trace_to)
        fprintf(g_tk_diag.trace_file, "%lu %u %06X\n", (unsigned long)g_snd_frame,
                (uint32_t)(g_clock.cpu_master % kFrameMasterClocks), pc);
    if (g_tk_diag.lockstep) lockstep_probe_note(pc);
}

// ---- the instruction boundary ---------------------------------------------

void qz5_instruction_boundary(uint32_t pc, uint32_t extra_cycles, int32_t access_cost) {
    if (g_line_slice_budget.interleave != 1 || g_line_slice_budget.irq_service != 0) return;
    if (g_clock.started) advance_clock();
    g_clock.started = 1;

    for (;;) {
        // The lines that ended by now, in a handler's time too: the
        // interrupts they raise are due here.
        while (g_clock.cpu_master >= g_clock.raster_master) {
            if (!on_game_fiber()) break;  // nobody to hand the line back to
            g_clock.pacing = 1;
            g_bus_watch.accesses = 0;
            g_game.yield_pending_pc = pc;
            game_stack_note("line-end", __builtin_frame_address(0));
            yield_to_scheduler(kYieldBudget);
            g_clock.pacing = 0;
            g_clock.last_stamp = g_cycles.counter;
        }
        g_cpu.PC = pc;
        g_clock.current_pc = pc;
        const int level = g_clock.vint_at | g_clock.hint_at ? take_due_interrupt() : 0;
        if (!level) break;
        enter_interrupt(level, pc & 0xFFFFFF);
        // A handler that went elsewhere (its RTE to another PC, its frame
        // dropped) leaves the instruction at `pc` unrun: its extra time must
        // not move the refresh on. The boundary at the new PC comes next.
        if ((g_cpu.PC & 0xFFFFFF) != (pc & 0xFFFFFF)) {
            g_clock.current_pc = g_cpu.PC & 0xFFFFFF;
            return;
        }
    }

    g_clock.sr_write_charge = 0;
    if (g_clock.cpu_master >= g_clock.refresh_at) {
        g_clock.refresh_at = g_clock.cpu_master + kRefreshPeriod;
        g_clock.cpu_master += kRefreshCharge;
    }
    g_clock.access_cost = access_cost;
    if (extra_cycles) qz5_refresh_lookahead(extra_cycles);
    if (g_tk_diag.state != 1) diag_note(pc);
}

// ---- watchdog and slicing --------------------------------------------------

[[noreturn]] static void instruction_watchdog(uint64_t count) {
    char message[160];
    snprintf(message, sizeof message, "instruction watchdog: %llu native insns without yielding",
             (unsigned long long)count);
    const GenesisBus &bus = g_machine.bus;
    const Z80Core &z = g_machine.z80;
    int nonzero = 0;
    for (uint8_t b : bus.z80_ram) nonzero += b != 0;
    fprintf(stderr,
            "[OWN-DIAG] cpuPC=$%06X z80pc=$%04X z80_run=%d busreq=%d reset_off=%d bank=$%03X nz_z80ram=%d "
            "ram_F00D=$%02X ram_F00A=$%02X%02X\n",
            g_cpu.PC, z.pc, bus.z80_reset_line == 1 && !bus.z80_busreq, bus.z80_busreq, bus.z80_reset_line,
            bus.z80_bank, nonzero, g_ram[0xF00D], g_ram[0xF00A], g_ram[0xF00B]);
    fprintf(stderr, "[OWN-DIAG] z80_ram[0..0x1F]:");
    for (int i = 0; i < 32; i++) fprintf(stderr, " %02X", bus.z80_ram[i]);
    fprintf(stderr, "  | around z80pc[$%04X-8..+8]:", z.pc);
    for (int i = (int)z.pc - 8; i <= (int)z.pc + 8; i++)
        if (i >= 0 && i < (int)sizeof bus.z80_ram) fprintf(stderr, " %02X", bus.z80_ram[i]);
    fprintf(stderr, "\n");
    crash_report_dump_persistent(message, 0, 0, g_frame_count);
    dump_bus_ring();
    fflush(stderr);
    exit(2);
}

void glue_check_vblank(void) {
    uint64_t run = qz5_insns_without_yield();
    if (run >= kInsnWatchdogLimit) instruction_watchdog(run);
    if (qz5_budget_check_due()) check_cycle_budget();
}

void check_cycle_budget(void) {
    LineSliceBudget &b = g_line_slice_budget;
    uint32_t counter = g_cycles.counter;
    uint32_t start = b.audio_start;
    if (b.clock_divisor > 1 && !g_slice.irq_in_progress && counter > start) {
        // A divided clock: stalls pass at full speed, the rest is slowed.
        uint32_t span = counter - start;
        uint32_t stalls = g_slice.cpu_stalls < span ? g_slice.cpu_stalls : span;
        uint64_t e = (uint64_t)(span - stalls) + g_slice.cpu_clock;
        g_slice.cpu_clock = (uint32_t)(e % b.clock_divisor);
        counter = start + stalls + (uint32_t)(e / b.clock_divisor);
        g_cycles.counter = counter;
    }
    g_slice.cpu_stalls = 0;
    if (counter > start) b.chunk -= (int32_t)(counter - start);
    b.audio_start = counter;
    if (b.chunk <= 0) {
        g_slice.chunk_yields++;
        g_bus_watch.accesses = 0;
        if (s_current && s_current == s_game_fiber) game_stack_note("cycle-budget", __builtin_frame_address(0));
        yield_to_scheduler(kYieldBudget);
    }
}

void glue_sr_written(void) {
    uint32_t pc = g_clock.current_pc;
    if (pc >= 0x100000) return;
    const GenesisBus &bus = g_machine.bus;
    uint32_t opcode = gbus_sram_window(&bus, pc) ? gbus_sram_word(&bus, pc) : (uint32_t)g_rom[pc] << 8 | g_rom[pc + 1];
    if (opcode == 0x46FC) g_clock.sr_write_charge = 16;
}

void genesis_stop_until_interrupt(void) {
    uint32_t pc = g_clock.current_pc;
    // The game's own frame-end STOP at $0391C0 would wait out the interrupt
    // the catch-up allowance is holding back; with the game's "frame done"
    // word at $FFF0B8 set it has nothing left to wait for, so the STOP is
    // skipped and the held interrupt comes when the allowance ends.
    if (g_catchup.smooth_gameplay && pc == 0x0391C0 && ram_word(0xFFF0B8) == 1) {
        g_cpu.PC = pc + 4;
        return;
    }
    g_catchup.waiting_for_irq = 1;
    advance_clock();
    int level;
    while ((level = take_due_interrupt()) == 0) {
        bool vint_possible =
            g_clock.vint_at && gvdp_vint_enabled(&g_machine.vdp) && sr_mask() < 6;
        if (vint_possible && g_clock.vint_at < g_clock.raster_master) {
            if (g_clock.cpu_master < g_clock.vint_at) g_clock.cpu_master = g_clock.vint_at;
            continue;
        }
        if (!on_game_fiber()) {  // nothing can become due without the scheduler
            g_catchup.waiting_for_irq = 0;
            g_cpu.PC = pc + 4;
            return;
        }
        // The wait runs to the line's end; a STOP that ended past it keeps
        // its time.
        if (g_clock.cpu_master < g_clock.raster_master) g_clock.cpu_master = g_clock.raster_master;
        g_bus_watch.accesses = 0;
        g_clock.pacing = 1;
        game_stack_note("stop", __builtin_frame_address(0));
        yield_to_scheduler(kYieldIrqWait);
        g_clock.pacing = 0;
        g_clock.last_stamp = g_cycles.counter;
    }
    enter_interrupt(level, pc + 4);
    g_clock.current_pc = g_cpu.PC & 0xFFFFFF;
    g_catchup.waiting_for_irq = 0;
}

void glue_yield_for_vblank(void) {
    if (g_tk_diag.yield_log) {
        const GenesisBus &bus = g_machine.bus;
        uint32_t first = (bus.sram_present && bus.sram_mapped && bus.sram_start == 0) ? bus.sram[0] : g_rom[0];
        fprintf(g_tk_diag.yield_log, "%llu %u %u %u\n", (unsigned long long)g_frame_count, g_cycles.accumulator,
                rom_long(0), first);
    }
    g_game.yielded_vblank = 1;
    game_stack_note("WaitForVint", __builtin_frame_address(0));
    // A7 is left alone: the co-simulation loop pops the caller's return
    // address from it after the wait.
    yield_to_scheduler(kYieldVblankWait);
    if (!g_slice.vblank_fired) {
        if (g_cycles.accumulator < g_cycles.vblank_threshold) g_cycles.accumulator = g_cycles.vblank_threshold;
        glue_check_vblank();
        g_slice.vblank_fired = 1;
    }
    if (!g_slice.host_pacing) g_cycles.accumulator = 0;
}

// ---- division timing -------------------------------------------------------

// One division timing for translated code and the interpreter.
uint32_t qz5_divu_cycles(uint32_t dividend, uint16_t divisor) { return (uint32_t)m68k_divu_cycles(dividend, divisor); }

uint32_t qz5_divs_cycles(int32_t dividend, int16_t divisor) {
    return (uint32_t)m68k_divs_cycles((uint32_t)dividend, (uint16_t)divisor);
}

static void charge_division(uint32_t cycles) {
    qz5_refresh_lookahead(cycles);
    g_cycles.accumulator += cycles;
    g_cycles.counter += cycles;
}

void qz5_divu_timing(uint32_t dividend, uint16_t divisor) { charge_division(qz5_divu_cycles(dividend, divisor)); }

void qz5_divs_timing(int32_t dividend, int16_t divisor) { charge_division(qz5_divs_cycles(dividend, divisor)); }

// ---- stack use -------------------------------------------------------------

void game_stack_note(const char *reason, const void *local) {
    if (!s_game_fiber || s_current != s_game_fiber || !g_game.stack_top) return;
    uintptr_t top = reinterpret_cast<uintptr_t>(g_game.stack_top);
    uintptr_t here = reinterpret_cast<uintptr_t>(local);
    size_t used = top > here ? top - here : here - top;
    if (used >= g_game.stack_last_report + 1048576 || used >= 29360128) {
        fprintf(stderr, "[STACK] reason=%s used=%zu frame=%lu a7=%06X vblank_service=%d\n", reason, used,
                (unsigned long)g_frame_count, g_cpu.A[7] & 0xFFFFFF, g_line_slice_budget.irq_service);
        g_game.stack_last_report = used;
    }
    if (used > 29360127) {
        char message[160];
        snprintf(message, sizeof message, "game fiber stack runaway: %zu bytes used at %s", used, reason);
        crash_report_dump_persistent(message, 0, 0, g_frame_count);
        fflush(stderr);
        exit(2);
    }
}
