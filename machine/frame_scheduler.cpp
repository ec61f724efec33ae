// The frame scheduler. A frame starts at the first vertical-blank line and
// composes the visible lines last, so the game has had its vertical-blank
// time before the picture is drawn and the picture is complete on return.
// All times within the frame count from the start of that first line.
#include "frame_scheduler.h"

#include "bus.h"
#include "fiber.h"
#include "machine_records.h"
#include "time_keeping.h"
#include "vdp.h"
#include "z80_side.h"

int32_t qz5_frame_width = 320;
int32_t qz5_frame_height = 224;
int32_t s_state_parked;

namespace {

// The Z80 side's reset, for a reset line that fell while the Z80 was not
// being caught up.
inline void z80_take_pending_reset(GenesisBus &bus) {
    Z80Core &c = g_machine.z80;
    bus.z80_reset_pending = 0;
    c.pc = 0;
    c.ei_delay = 0;
    c.im = 0;
    c.int_data = 0xFF;
    c.bits &= (uint8_t)~(kZ80Iff1 | kZ80Iff2 | kZ80Halted | kZ80IntPending | kZ80NmiPending);
    s_z80_after_ei = 0;
}

// Runs the Z80 from wherever the line's catch-up left it to the line end; the
// overshoot of the last instruction is carried into the next line.
inline void z80_finish_line() {
    GenesisBus &bus = g_machine.bus;
    if (bus.z80_reset_line == 1 && bus.z80_busreq == 0) {
        if (bus.z80_reset_pending) z80_take_pending_reset(bus);
        uint32_t pos = g_machine.z80_line_cycles;
        if (s_z80_irq_window == 1) {
            const uint32_t z = s_z80_irq_z;
            const uint32_t stop = z < kZ80LineCycles ? z : kZ80LineCycles;
            if (pos < stop) pos = z80_run_span(pos, stop);
            if (pos >= z) {
                g_machine.z80.bits |= kZ80IntPending;
                s_z80_irq_window = 2;
            }
        }
        if (pos < kZ80LineCycles) pos = z80_run_span(pos, kZ80LineCycles);
        g_machine.z80_line_cycles = pos - kZ80LineCycles;
    } else {
        g_machine.z80_line_cycles = 0;
    }
    s_z80_line_target = kZ80LineCycles;
    // The request lasts to the end of the first vertical-blank line only.
    if (s_z80_irq_window != 0) {
        g_machine.z80.bits &= (uint8_t)~kZ80IntPending;
        s_z80_irq_window = 0;
    }
}

inline bool game_can_run() {
    return (g_clock.cpu_master < g_clock.raster_master || g_clock.pacing == 1) && s_state_parked == 0 &&
           g_game.running && s_game_fiber && s_game_fiber->coro && g_game.yielded_vblank == 0;
}

inline void run_game_slice() {
    LineSliceBudget &b = g_line_slice_budget;
    g_slice.chunk_cycles = kLineSliceCycles;
    g_bus_watch.z80np_addr = 0;
    g_bus_watch.z80np_streak = 0;
    if (b.clock_divisor != 1) g_slice.cpu_clock = 0;
    b.chunk = kLineSliceCycles;
    b.clock_divisor = 1;
    b.audio_start = g_cycles.counter;
    g_slice.cpu_stalls = 0;
    b.insn_start = g_cycles.insns;
    b.interleave = 1;
    s_state_parked = 0;
    fiber_switch(s_game_fiber);
    b.interleave = 0;
    b.insn_start = g_cycles.insns;
}

}  // namespace

void machine_run_frame_ex(GenesisRowSink sink, void *sink_ctx, const CustomRowProducer *producer) {
    GenesisVdp *vdp = &g_machine.vdp;
    const bool h40 = gvdp_h40(vdp);
    qz5_frame_width = h40 ? 320 : 256;
    const int V = gvdp_active_lines(vdp);
    if (!gvdp_mode5(vdp))
        qz5_frame_height = 192;
    else
        qz5_frame_height = gvdp_interlace2(vdp) ? 2 * V : V;

    for (int k = 0; k < kFrameLines; ++k) {
        const int L = V + k < kFrameLines ? V + k : V + k - kFrameLines;  // V + k < 2 x kFrameLines
        const int hint_fires = gvdp_line_start(vdp, L);

        g_snd_line = L;
        s_line_base = (uint32_t)k * kLineMasterClocks;
        s_z80_off = 0;
        s_z80_line_target = 0;

        const uint64_t line_start = g_clock.raster_master;
        // A game that yielded to wait for the vertical blank (the
        // co-simulation's wait routine) has waited until now: the wait's time
        // has passed and it runs again from this line.
        if (k == 0 && g_game.yielded_vblank) {
            g_game.yielded_vblank = 0;
            if (g_clock.cpu_master < line_start) g_clock.cpu_master = line_start;
        }
        // No vertical interrupt (68000 or Z80) in the very first frame.
        if (k == 0 && g_snd_frame != 0) {
            s_z80_irq_z = h40 ? kZ80IrqCycleH40 : kZ80IrqCycleH32;
            s_z80_irq_window = 1;
            if (g_clock.vint_at == 0) {
                g_catchup.used = 0;
                g_clock.vint_at = line_start + (h40 ? kVintDelayH40 : kVintDelayH32);
            }
        }
        // An interrupt not yet taken keeps its older moment.
        if (hint_fires && g_clock.hint_at == 0) g_clock.hint_at = line_start;
        g_clock.raster_master += kLineMasterClocks;

        if (game_can_run()) run_game_slice();

        z80_finish_line();

        if (L < V) genesis_compose_line(vdp, L, sink, sink_ctx, producer);

        g_machine.line_clock += kLineMasterClocks;
    }
    g_snd_frame += 1;
}
