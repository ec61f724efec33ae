#include "time_keeping.h"

#include <cstdlib>
#include <cstring>

#include "bus.h"
#include "crash_report.h"
#include "dispatch.h"
#include "m68k_cycles.h"
#include "m68k_interp.h"
#include "le_bytes.h"
#include "lockstep_probe.h"
#include "machine_records.h"
#include "machine_state.h"

int32_t s_game_running;
uint32_t s_game_fiber_resume_pc;
uint32_t s_yield_pending_pc;
int32_t s_game_resume_along_stack;
int32_t s_yield_site;
int32_t s_game_yielded_vblank;
uint32_t s_watchdog_counter;
void *s_game_stack_top;
size_t s_game_stack_last_report;

int32_t s_native_vblank_completed;
int32_t s_vblank_fired_this_frame;
int32_t s_vblank_executed_this_frame;
int32_t s_native_instruction_open;
uint32_t s_native_pc_scope;
uint32_t s_main_cpu_stalls;
uint32_t s_main_cpu_clock;
uint64_t s_chunk_cycles;
int32_t s_irq_cycle_debt;
uint32_t s_irq_cycle_debt_level;
int32_t s_irq_in_progress;
uint64_t g_chunk_yield_count;

uint8_t *s_exec_bitmap;
FILE *s_exec_bitmap_file;
FILE *s_yield_log;
int32_t s_host_pacing;

int32_t s_diag_state;
uint64_t g_tr_stop;
static FILE *s_trace_file;
static uint64_t s_trace_from, s_trace_to;
static bool s_lockstep;

static inline uint32_t ram_word(uint32_t a) { return (uint32_t)g_ram[a & 0xFFFF] << 8 | g_ram[(a + 1) & 0xFFFF]; }

static inline uint32_t rom_long(uint32_t a) { return be_get32(g_rom + a); }

// The catch-up allowance freezes the master clock except inside interrupt
// handlers and while the 68000 holds the Z80 bus.

static inline void advance_clock() {
    uint32_t counter = g_audio_cycle_counter;
    if (counter >= qz5_last_stamp) {
        uint32_t d = counter - qz5_last_stamp;
        if (catchup_left == 0) {
            qz5_cpu_master += 7ull * d;
        } else {
            if (qz5_irq_depth != 0 || g_machine.bus.z80_busreq) qz5_cpu_master += 7ull * d;
            catchup_left -= catchup_left < d ? catchup_left : d;
        }
    }
    qz5_last_stamp = counter;
}

// Extra cycles that may cross the refresh point without being charged yet.
static inline void refresh_lookahead(uint32_t cycles) {
    uint64_t add = qz5_catchup_frozen() ? 0 : 7ull * cycles;
    if (qz5_cpu_master + add >= qz5_refresh_at) qz5_refresh_at += kRefreshPeriod;
}

static inline bool on_game_fiber() { return s_game_fiber && s_current == s_game_fiber && s_main_fiber; }

static void yield_to_scheduler(int32_t site) {
    s_yield_site = site;
    fiber_switch(s_main_fiber);
}

// ---- game fiber ------------------------------------------------------------

static void game_fiber_entry(void *) { game_fiber_func(); }

int create_game_fiber(uint32_t resume_address) {
    s_game_fiber_resume_pc = resume_address & 0xFFFFFF;
    Fiber *fiber = fiber_create(game_fiber_entry, nullptr);
    if (!fiber) {
        fprintf(stderr, "glue: fiber_create failed\n");
        s_game_fiber = nullptr;
        s_game_fiber_resume_pc = 0;
        s_game_running = 0;
        return 0;
    }
    s_game_fiber = fiber;
    s_game_running = 1;
    return 1;
}

void game_fiber_func(void) {
    s_game_stack_last_report = 0;
    s_game_stack_top = __builtin_frame_address(0);
    if (s_game_fiber_resume_pc) {
        uint32_t address = s_game_fiber_resume_pc;
        s_game_fiber_resume_pc = 0;
        if (s_game_resume_along_stack) {
            // No native call chain to return into: the interpreter follows
            // the 68000's own stack from here on.
            s_game_resume_along_stack = 0;
            interp_drive_mainloop(address);
        } else if (!genesis_force_interp()) {
            tarvex_call_addr(address);
            fprintf(stderr, "[GAME] %s resume/dispatch returned unexpectedly!\n", "QZ5");
        } else {
            fprintf(stderr, "[FORCE_INTERP] resuming at PC $%06X\n", address);
            uint32_t out = 0;
            int status = m68k_interp_run_framed(address, &out);
            if (status == kInterpReturned)
                fprintf(stderr, "[GAME] %s interpreted resume returned to $%06X unexpectedly!\n", "QZ5", out);
            else
                fprintf(stderr, "[FORCE_INTERP] resume HALT st=%d at PC=$%06X op=$%04X\n", status, g_m68ki_bad_pc,
                        g_m68ki_bad_op);
        }
    } else {
        g_cpu.SR = 0x2700;
        g_cpu.A[7] = rom_long(0);
        if (!genesis_force_interp()) {
            reset();
            fprintf(stderr, "[GAME] %s entry point returned unexpectedly!\n", "QZ5");
        } else {
            uint32_t start = rom_long(4) & 0xFFFFFF;
            fprintf(stderr, "[FORCE_INTERP] driving from reset PC $%06X\n", start);
            interp_drive_mainloop(start);
        }
    }
    for (;;) yield_to_scheduler(kYieldReturnedEntry);
}

void glue_restart_game_fiber(uint32_t address) {
    if (!s_main_fiber) return;
    if (s_current != s_main_fiber) {
        fprintf(stderr, "glue: glue_restart_game_fiber called off the scheduler fiber\n");
        abort();
    }
    glue_sched_restart();
    s_game_resume_along_stack = 0;
    s_game_stack_top = nullptr;
    s_game_stack_last_report = 0;
    *g_rte_pending_ptr = 0;

    if (!s_game_fiber) {
        if (create_game_fiber(address)) {
            g_tarvex_native_frame = nullptr;
            fprintf(stderr, "[fiber] restarted game fiber at $%06X\n", address & 0xFFFFFF);
        }
        return;
    }
    if (s_game_fiber->magic != kFiberMagic || !s_game_fiber->coro) {
        fprintf(stderr, "glue: game fiber reset failed\n");
        return;
    }
    if (s_game_fiber == s_current) as_created("fiber_reset");
    int state = fiber_coro_status(s_game_fiber->coro);
    if (state != kCoroSuspended && state != kCoroDead) {
        fprintf(stderr, "[fiber] minicoro: %s\n", fiber_coro_error_message(kCoroNotDeadOrSuspended, false));
        fprintf(stderr, "glue: game fiber reset failed\n");
        return;
    }
    if (fiber_reset(s_game_fiber, game_fiber_entry, nullptr) != kCoroOk)
        fiber_fatal("fiber_reset could not re-initialise the coroutine in place");
    s_game_running = 1;
    s_game_fiber_resume_pc = address & 0xFFFFFF;
    g_tarvex_native_frame = nullptr;
    fprintf(stderr, "[fiber] restarted game fiber at $%06X\n", address & 0xFFFFFF);
}

void glue_reseat_game_fiber(void) {
    if (!s_main_fiber || !s_game_fiber) return;
    const uint64_t frames = g_frame_count;
    const uint32_t accumulator = g_cycle_accumulator;
    const uint32_t threshold = g_vblank_threshold;
    glue_restart_game_fiber(g_cpu.PC);
    glue_timing_settle();
    s_game_resume_along_stack = 1;
    g_frame_count = frames;
    g_cycle_accumulator = accumulator;
    g_vblank_threshold = threshold;
}

// ---- interrupts ------------------------------------------------------------

static inline int sr_mask() { return (g_cpu.SR >> 8) & 7; }

// The vertical interrupt's conditions, with the catch-up allowance: may
// start the allowance instead of answering yes.
static bool vint_takeable() {
    if (!qz5_vint_at || !gvdp_vint_enabled(&g_machine.vdp) || qz5_cpu_master < qz5_vint_at || sr_mask() >= 6)
        return false;
    if (qz5_irq_depth != 0) return false;
    if (qz5_smooth_gameplay) {
        if (!waiting_for_irq) {
            if (!catchup_used) {
                catchup_left = kCatchupCycles;
                catchup_used = 1;
                return false;
            }
            if (catchup_left != 0) return false;
        } else {
            catchup_left = 0;
        }
    }
    return true;
}

static bool hint_takeable() {
    return qz5_hint_at && gvdp_hint_enabled(&g_machine.vdp) && qz5_cpu_master >= qz5_hint_at && sr_mask() < 4 &&
           qz5_irq_depth == 0;
}

// Picks the interrupt due now (6 vertical, 4 horizontal, 0 none) and
// consumes its moment.
static int take_due_interrupt() {
    if (vint_takeable()) {
        qz5_vint_at = 0;
        g_machine.vdp.vint_pending = 0;
        return 6;
    }
    if (hint_takeable()) {
        qz5_hint_at = 0;
        return 4;
    }
    return 0;
}

static void enter_interrupt(int level, uint32_t return_pc) {
    int32_t saved_unwind = *g_rte_pending_ptr;
    uint32_t saved_split = g_split_sp_popped;
    g_split_sp_popped = 0;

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
    uint32_t t = (uint32_t)((qz5_cpu_master % kFrameMasterClocks) / 7) + 10 - (qz5_last_sr_write_charge % 10);
    uint32_t ack = 50 + ((10 - t % 10) % 10);
    qz5_last_sr_write_charge = 0;
    if (catchup_left == 0) {
        qz5_cpu_master += 7ull * ack;
    } else {
        if (g_machine.bus.z80_busreq) qz5_cpu_master += 7ull * ack;
        catchup_left -= catchup_left < ack ? catchup_left : ack;
    }

    *g_rte_pending_ptr = 0;
    // A handler entered during a floor run may meet a miss of its own.
    const int32_t saved_floor = s_in_floor;
    s_in_floor = 0;
    qz5_irq_depth++;
    // Forced-interpreter runs have no translated handlers: interpret the
    // handler from its vector until its own RTE.
    if (genesis_force_interp())
        m68k_interp_take_interrupt(level);
    else if (level == 6)
        vblank();
    else
        hblank();
    advance_clock();
    qz5_irq_depth--;
    qz5_last_stamp = g_audio_cycle_counter;

    if (g_cpu.PC != return_pc) {
        fprintf(stderr, "IRQ return PC mismatch %06x versus %06x\n", g_cpu.PC, return_pc);
        fflush(stderr);
        abort();
    }
    *g_rte_pending_ptr = saved_unwind;
    g_split_sp_popped = saved_split;
    s_in_floor = saved_floor;
}

// ---- diagnostics -----------------------------------------------------------

static void diag_setup() {
    s_diag_state = 1;
    const char *bitmap = getenv("QZ5_EXECUTED_BITMAP");
    if (bitmap) {
        s_exec_bitmap = static_cast<uint8_t *>(calloc(1, kExecBitmapBytes));
        s_exec_bitmap_file = s_exec_bitmap ? fopen(bitmap, "wb") : nullptr;
        if (!s_exec_bitmap || !s_exec_bitmap_file || atexit(qz5_finish_coverage) != 0) {
            perror("68K coverage");
            abort();
        }
        s_diag_state = 2;
    }
    const char *trace = getenv("QZ5_68K_TRACE");
    if (trace && *trace) {
        s_trace_file = fopen(trace, "w");
        if (s_trace_file) {
            const char *from = getenv("QZ5_68K_FROM");
            const char *to = getenv("QZ5_68K_TO");
            s_trace_from = strtoull(from ? from : "0", nullptr, 10);
            s_trace_to = strtoull(to ? to : "0", nullptr, 10);
            s_diag_state = 2;
        }
    }
    if (lockstep_probe_setup()) {
        s_lockstep = true;
        s_diag_state = 2;
    }
}

static void diag_note(uint32_t pc) {
    if (s_diag_state == 0) diag_setup();
    if (s_diag_state != 2) return;
    if (s_exec_bitmap && pc < 0x100000) s_exec_bitmap[pc >> 4] |= (uint8_t)(1u << ((pc >> 1) & 7));
    if (s_trace_file && g_snd_frame >= s_trace_from && g_snd_frame <= s_trace_to)
        fprintf(s_trace_file, "%lu %u %06X\n", (unsigned long)g_snd_frame,
                (uint32_t)(qz5_cpu_master % kFrameMasterClocks), pc);
    if (s_lockstep) lockstep_probe_note(pc);
}

// ---- the instruction boundary ---------------------------------------------

void qz5_instruction_boundary(uint32_t pc, uint32_t extra_cycles, int32_t access_cost) {
    if (g_native_register_budget.interleave != 1 || g_native_register_budget.irq_service != 0) return;
    if (qz5_clock_started) advance_clock();
    qz5_clock_started = 1;

    while (qz5_cpu_master >= qz5_raster_master) {
        if (!on_game_fiber()) break;  // nobody to hand the line back to
        qz5_pacing = 1;
        s_watchdog_counter = 0;
        s_yield_pending_pc = pc;
        yield_to_scheduler(kYieldBudget);
        qz5_pacing = 0;
        qz5_last_stamp = g_audio_cycle_counter;
    }

    g_cpu.PC = pc;
    qz5_current_pc = pc;

    if (qz5_vint_at | qz5_hint_at) {
        for (int level; (level = take_due_interrupt()) != 0;) {
            enter_interrupt(level, pc);
            qz5_current_pc = pc;
        }
    }

    qz5_last_sr_write_charge = 0;
    if (qz5_cpu_master >= qz5_refresh_at) {
        qz5_refresh_at = qz5_cpu_master + kRefreshPeriod;
        qz5_cpu_master += kRefreshCharge;
    }
    qz5_access_cost = access_cost;
    if (extra_cycles) refresh_lookahead(extra_cycles);
    if (s_diag_state != 1) diag_note(pc);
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
    uint64_t run = g_native_insn_count - g_native_register_budget.insn_start;
    if (run > 19999999) instruction_watchdog(run);
    if (g_native_register_budget.interleave == 1 && g_native_register_budget.irq_service == 0 &&
        g_cycle_accumulator > 255711 && (!qz5_clock_started || s_irq_in_progress))
        check_cycle_budget();
}

void check_cycle_budget(void) {
    NativeRegisterBudget &b = g_native_register_budget;
    uint32_t counter = g_audio_cycle_counter;
    uint32_t start = b.audio_start;
    if (b.clock_divisor > 1 && !s_irq_in_progress && counter > start) {
        // A divided clock: stalls pass at full speed, the rest is slowed.
        uint32_t span = counter - start;
        uint32_t stalls = s_main_cpu_stalls < span ? s_main_cpu_stalls : span;
        uint64_t e = (uint64_t)(span - stalls) + s_main_cpu_clock;
        s_main_cpu_clock = (uint32_t)(e % b.clock_divisor);
        counter = start + stalls + (uint32_t)(e / b.clock_divisor);
        g_audio_cycle_counter = counter;
    }
    s_main_cpu_stalls = 0;
    if (counter > start) b.chunk -= (int32_t)(counter - start);
    b.audio_start = counter;
    if (b.chunk <= 0) {
        g_chunk_yield_count++;
        s_watchdog_counter = 0;
        if (s_current && s_current == s_game_fiber) game_stack_note("cycle-budget", __builtin_frame_address(0));
        yield_to_scheduler(kYieldBudget);
    }
}

void glue_sr_written(void) {
    uint32_t pc = qz5_current_pc;
    if (pc >= 0x100000) return;
    const GenesisBus &bus = g_machine.bus;
    uint32_t opcode;
    bool window = bus.sram_present && (bus.sram_mapped || bus.sram_high) && pc >= bus.sram_start &&
                  pc <= bus.sram_end && bus.sram_size;
    if (window) {
        uint32_t off = pc - bus.sram_start;
        opcode = (uint32_t)bus.sram[off] << 8 | bus.sram[(off + 1) % bus.sram_size];
    } else {
        opcode = (uint32_t)g_rom[pc] << 8 | g_rom[pc + 1];
    }
    if (opcode == 0x46FC) qz5_last_sr_write_charge = 16;
}

void genesis_stop_until_interrupt(void) {
    uint32_t pc = qz5_current_pc;
    // The game's own frame-end STOP at $0391C0 would wait out the interrupt
    // the catch-up allowance is holding back; with the game's "frame done"
    // word at $FFF0B8 set it has nothing left to wait for, so the STOP is
    // skipped and the held interrupt comes when the allowance ends.
    if (qz5_smooth_gameplay && pc == 0x0391C0 && ram_word(0xFFF0B8) == 1) return;
    waiting_for_irq = 1;
    advance_clock();
    int level;
    while ((level = take_due_interrupt()) == 0) {
        bool vint_possible = qz5_vint_at && gvdp_vint_enabled(&g_machine.vdp) && sr_mask() < 6 && qz5_irq_depth == 0;
        if (vint_possible && qz5_vint_at < qz5_raster_master) {
            if (qz5_cpu_master < qz5_vint_at) qz5_cpu_master = qz5_vint_at;
            continue;
        }
        if (!on_game_fiber()) {  // nothing can become due without the scheduler
            waiting_for_irq = 0;
            return;
        }
        qz5_cpu_master = qz5_raster_master;
        s_watchdog_counter = 0;
        qz5_pacing = 1;
        yield_to_scheduler(kYieldIrqWait);
        qz5_pacing = 0;
        qz5_last_stamp = g_audio_cycle_counter;
    }
    enter_interrupt(level, pc + 4);
    qz5_current_pc = pc + 4;
    waiting_for_irq = 0;
}

void glue_yield_for_vblank(void) {
    if (s_yield_log) {
        const GenesisBus &bus = g_machine.bus;
        uint32_t first = (bus.sram_present && bus.sram_mapped && bus.sram_start == 0) ? bus.sram[0] : g_rom[0];
        fprintf(s_yield_log, "%llu %u %u %u\n", (unsigned long long)g_frame_count, g_cycle_accumulator, rom_long(0),
                first);
    }
    s_game_yielded_vblank = 1;
    game_stack_note("WaitForVint", __builtin_frame_address(0));
    // A7 is left alone: the co-simulation loop pops the caller's return
    // address from it after the wait.
    yield_to_scheduler(kYieldVblankWait);
    if (!s_vblank_fired_this_frame) {
        if (g_cycle_accumulator < g_vblank_threshold) g_cycle_accumulator = g_vblank_threshold;
        glue_check_vblank();
        s_vblank_fired_this_frame = 1;
    }
    if (!s_host_pacing) g_cycle_accumulator = 0;
}

// ---- division timing -------------------------------------------------------

// One division timing for translated code and the interpreter.
uint32_t qz5_divu_cycles(uint32_t dividend, uint16_t divisor) { return (uint32_t)m68k_divu_cycles(dividend, divisor); }

uint32_t qz5_divs_cycles(int32_t dividend, int16_t divisor) {
    return (uint32_t)m68k_divs_cycles((uint32_t)dividend, (uint16_t)divisor);
}

static void charge_division(uint32_t cycles) {
    refresh_lookahead(cycles);
    g_cycle_accumulator += cycles;
    g_audio_cycle_counter += cycles;
}

void qz5_divu_timing(uint32_t dividend, uint16_t divisor) { charge_division(qz5_divu_cycles(dividend, divisor)); }

void qz5_divs_timing(int32_t dividend, int16_t divisor) { charge_division(qz5_divs_cycles(dividend, divisor)); }

// ---- stack use -------------------------------------------------------------

void game_stack_note(const char *reason, const void *local) {
    if (!s_game_fiber || s_current != s_game_fiber || !s_game_stack_top) return;
    uintptr_t top = reinterpret_cast<uintptr_t>(s_game_stack_top);
    uintptr_t here = reinterpret_cast<uintptr_t>(local);
    size_t used = top > here ? top - here : here - top;
    if (used >= s_game_stack_last_report + 1048576 || used >= 29360128) {
        fprintf(stderr, "[STACK] reason=%s used=%zu frame=%lu a7=%06X vblank_service=%d\n", reason, used,
                (unsigned long)g_frame_count, g_cpu.A[7] & 0xFFFFFF, g_native_register_budget.irq_service);
        s_game_stack_last_report = used;
    }
    if (used > 29360127) {
        char message[160];
        snprintf(message, sizeof message, "game fiber stack runaway: %zu bytes used at %s", used, reason);
        crash_report_dump_persistent(message, 0, 0, g_frame_count);
        fflush(stderr);
        exit(2);
    }
}
