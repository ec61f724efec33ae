#include "z80_side.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstddef>

#include "bad_value.h"
#include "bus.h"
#include "sound_events.h"
#include "ym2612_front.h"
#include "user_file.h"
#include "z80_core.h"

uint32_t s_line_base;
uint32_t s_z80_line_target;
uint32_t s_z80_off;
uint32_t s_z80_insn_c0;
uint32_t s_z80_in_insn;
uint32_t s_z80_after_ei;
uint32_t s_z80_irq_window;
uint32_t s_z80_irq_z;
uint64_t s_z80_progress;

uint64_t s_z80_sync_calls;
uint64_t s_z80_sync_runs;
uint64_t s_z80_sync_cycles;
uint64_t s_z80_sync_halted;
uint64_t s_z80_sync_halted_cycles;
uint64_t s_z80_sync_capped;

namespace {

constexpr uint32_t kMasterPerZ80 = 15;
constexpr uint32_t kWindowWait = 3;  // Z80 cycles lost reaching the 68000 side

// "QZ5_Z80_TRACE": one line per instruction within a frame range.
FILE *s_trace_file;
bool s_trace_checked;
uint64_t s_trace_from;
uint64_t s_trace_to;

void z80_trace_open()
{
    s_trace_checked = true;
    const char *path = std::getenv("QZ5_Z80_TRACE");
    if (!path || !*path) return;
    s_trace_file = user_file_create_noted("QZ5_Z80_TRACE", path, false, nullptr);
    if (!s_trace_file) return;
    s_trace_from = (uint64_t)bad_value_env_number("QZ5_Z80_FROM", 0, INT64_MAX, 0, nullptr);
    s_trace_to = (uint64_t)bad_value_env_number("QZ5_Z80_TO", 0, INT64_MAX, 0, nullptr);
}

// Master-clock time within the frame of the access being made now.
inline uint32_t z80_access_time()
{
    uint32_t t = s_line_base + s_z80_off;
    if (s_z80_in_insn) t += kMasterPerZ80 * (uint32_t(g_machine.z80.cycles) - s_z80_insn_c0);
    return t;
}

inline void z80_wait(uint32_t cycles) { g_machine.z80.cycles += cycles; }

uint8_t z80_window_read(GenesisBus *bus, uint16_t a)
{
    uint32_t addr = (bus->z80_bank & 0x1FF) * 0x8000u + (a - 0x8000u);
    // Sample streams read the cartridge: straight from the ROM when no save
    // RAM can overlay it.
    if (addr < 0x400000 && !bus->sram_present) return g_rom[addr];
    if ((addr & 0xFFE000) == 0xA00000) return bus->z80_ram[addr & 0x1FFF];
    if (gbus_sram_window(bus, addr)) {
        uint32_t i = addr - bus->sram_start;
        return i < sizeof bus->sram ? bus->sram[i] : 0xFF;
    }
    uint32_t word = gbus_read16(bus, addr & ~1u);
    return uint8_t((addr & 1) ? word : word >> 8);
}

void z80_ym_write(GenesisBus *bus, uint16_t a, uint8_t v)
{
    uint32_t t = z80_access_time();
    uint32_t port = a & 3;
    ym_write_side_effect(bus, port, v, g_snd_frame * uint64_t{kFrameMasterClocks} + t);
    g_snd_pcz = g_machine.z80.pc;
    if (!(port & 1)) {
        audio_event_push(t, port, v);
        return;
    }
    // The latched part decides the data port, whichever odd port was written.
    uint32_t part = bus->ym_part & 1;
    audio_event_push(t, 2 * part, bus->ym_addr[part]);
    audio_event_push(t, 2 * part + 1, v);
}

void z80_psg_write(uint8_t v)
{
    g_snd_pcz = g_machine.z80.pc;
    audio_event_push(z80_access_time(), kAudioPortPsg, v);
}

inline void z80_bank_write(GenesisBus *bus, uint8_t v)
{
    bus->z80_bank = ((bus->z80_bank >> 1) | uint32_t(v & 1) << 8) & 0x1FF;
}

// Status reads since the idle watch's last look at the loop head: all the
// same value, and when the last was made (absolute master clocks).
struct StatusPolls {
    bool seen;
    bool varied;
    uint8_t value;
    uint64_t last;
};
StatusPolls s_polls;

inline uint8_t z80_ym_status(GenesisBus *bus, uint16_t a)
{
    if (a & 3) return 0;
    uint64_t t = g_snd_frame * uint64_t{kFrameMasterClocks} + z80_access_time();
    uint8_t v = ym_read_status(bus, t);
    if (s_polls.seen && v != s_polls.value) s_polls.varied = true;
    s_polls.seen = true;
    s_polls.value = v;
    s_polls.last = t;
    return v;
}

// The first time after `t` at which a status read can differ from one at `t`
// with nothing written in between: the busy flag dropping, or a timer flag
// rising (set once ceil(time / kFmMasterPerSample) + the time base reaches
// the timer's due sample).
uint64_t ym_status_steady_until(const GenesisBus *bus, uint64_t t)
{
    uint64_t h = ~uint64_t{0};
    if (t < bus->ym_busy_until) h = bus->ym_busy_until;
    auto flag_rises = [&](uint64_t due) {
        uint64_t at = due <= bus->ym_time_base ? 0 : (due - bus->ym_time_base - 1) * kFmMasterPerSample + 1;
        if (at < h) h = at;
    };
    if (bus->ym_timer_a_on && (bus->ym_mode & 0x04) && !(bus->ym_status & 1)) flag_rises(bus->ym_timer_a_due);
    if (bus->ym_timer_b_on && bus->ym_timer_b_period && (bus->ym_mode & 0x08) && !(bus->ym_status & 2))
        flag_rises(bus->ym_timer_b_due);
    return h;
}

// The reset line fell: the core restarts at 0 with interrupts off.
void z80_apply_reset()
{
    Z80Core &c = g_machine.z80;
    g_machine.bus.z80_reset_pending = 0;
    c.pc = 0;
    c.ei_delay = 0;
    c.im = 0;
    c.int_data = 0xFF;
    c.bits &= uint8_t(~(kZ80Iff1 | kZ80Iff2 | kZ80Halted | kZ80IntPending | kZ80NmiPending));
    s_z80_after_ei = 0;
}

// Halted with nothing that could be accepted or traced: every step until the
// span ends is the same NOP.
inline bool halted_idle(const Z80Core *c)
{
    uint8_t b = c->bits;
    if (!(b & kZ80Halted) || (b & (kZ80NmiPending | kZ80FlagsWritten)) || c->ei_delay || s_z80_after_ei) return false;
    if ((b & kZ80IntPending) && (b & kZ80Iff1)) return false;
    return !s_trace_file;
}

// Steps of one `len`-cycle instruction that fetches once, from pos to the
// span's end, at once: the cycles, R and the last step's timing marks that
// the steps one by one would leave.
uint32_t repeat_run(Z80Core *c, uint32_t pos, uint32_t to, uint32_t len)
{
    uint32_t k = (to - pos + len - 1) / len;
    uint32_t last = pos + len * (k - 1);
    s_z80_off = last * kMasterPerZ80;
    s_z80_insn_c0 = uint32_t(c->cycles + uint64_t(len) * (k - 1));
    s_z80_in_insn = 0;
    c->cycles += uint64_t(len) * k;
    c->r = uint8_t((c->r & 0x80) | ((c->r + k) & 0x7F));
    return pos + len * k;
}

// A span that starts on a jump to itself (JP nn or JR -2 in RAM) with nothing
// that could be accepted or traced runs that one instruction to its end:
// each step reads the same RAM bytes, adds the same cycles and one to R, and
// leaves PC and F as they are.
inline uint32_t self_jump_cycles(const Z80Core *c)
{
    uint8_t b = c->bits;
    if ((b & (kZ80Halted | kZ80NmiPending)) || c->ei_delay || s_z80_after_ei || s_trace_file) return 0;
    if ((b & kZ80IntPending) && (b & kZ80Iff1)) return 0;
    const uint8_t *ram = g_machine.bus.z80_ram;
    uint16_t pc = c->pc;
    if (pc <= 0x3FFD && ram[pc & 0x1FFF] == 0xC3 && ram[(pc + 1) & 0x1FFF] == (pc & 0xFF) &&
        ram[(pc + 2) & 0x1FFF] == (pc >> 8))
        return 10;
    if (pc <= 0x3FFE && ram[pc & 0x1FFF] == 0x18 && ram[(pc + 1) & 0x1FFF] == 0xFE) return 12;
    return 0;
}

// JP and JR also leave MEMPTR at their target and clear Q.
uint32_t self_jump_run(Z80Core *c, uint32_t pos, uint32_t to, uint32_t len)
{
    c->memptr = c->pc;
    c->bits &= uint8_t(~kZ80FlagsWritten);
    return repeat_run(c, pos, to, len);
}

// Idle loops. The Z80 only runs inside a span, while the 68000 waits, so
// within one span its RAM changes only through its own writes. When an
// iteration from a backward-branch target back to it wrote nothing, read
// nothing but RAM and left every register but R as it found them, each
// further iteration repeats it exactly (same cycles, same R count) up to the
// span's end; those are charged at once. The remainder runs normally, so the
// span ends on the same instruction with the same timing marks.
bool s_z80_touched;  // a write, a port access or a read outside RAM since the watch began

struct IdleWatch {
    bool armed;
    uint16_t head;
    uint8_t r;
    uint8_t after_ei;
    uint32_t pos;
    uint32_t r_loads;
    uint64_t regs[4];  // the record from PC to the end, R cleared
};
IdleWatch s_idle;

constexpr size_t kZ80RegsAt = offsetof(Z80Core, pc);
static_assert(sizeof(Z80Core) - kZ80RegsAt == sizeof IdleWatch::regs);
constexpr size_t kZ80RAt = offsetof(Z80Core, r) - kZ80RegsAt;
constexpr uint64_t kRegsRMask = ~(uint64_t{0xFF} << (8 * (kZ80RAt % 8)));

inline void idle_regs(const Z80Core *c, uint64_t *out)
{
    std::memcpy(out, reinterpret_cast<const uint8_t *>(c) + kZ80RegsAt, sizeof IdleWatch::regs);
    out[kZ80RAt / 8] &= kRegsRMask;
}

void idle_arm(const Z80Core *c, uint32_t pos)
{
    s_idle.armed = true;
    s_idle.head = c->pc;
    s_idle.r = c->r;
    s_idle.after_ei = uint8_t(s_z80_after_ei);
    s_idle.pos = pos;
    s_idle.r_loads = g_z80_r_loads;
    idle_regs(c, s_idle.regs);
    s_z80_touched = false;
    s_polls = {};
}

// Called after an instruction that left PC at or below its own address, with
// nothing touched since the watch began and the position still short of `to`;
// returns the position after any skip.
uint32_t idle_check(Z80Core *c, uint32_t pos, uint32_t to)
{
    if (!s_idle.armed || s_idle.r_loads != g_z80_r_loads) {
        idle_arm(c, pos);
        return pos;
    }
    if (c->pc != s_idle.head) return pos;  // another branch inside the watched loop
    uint64_t regs[4];
    idle_regs(c, regs);
    if (std::memcmp(regs, s_idle.regs, sizeof regs) != 0 || s_idle.after_ei != s_z80_after_ei || s_trace_file) {
        idle_arm(c, pos);
        return pos;
    }
    uint32_t len = pos - s_idle.pos;
    uint32_t k = (to - 1 - pos) / len;  // whole iterations that still end before `to`
    if (s_polls.seen) {
        // The loop also read the sound chip's status, the same value each
        // time: further iterations repeat it only while every read of theirs
        // still comes before the status can change. The skipped reads' only
        // effect, the chip's timers and time base brought up to their time,
        // is what the last of them leaves.
        uint64_t steady = s_polls.varied ? s_polls.last + 1 : ym_status_steady_until(&g_machine.bus, s_polls.last);
        uint64_t step = uint64_t(kMasterPerZ80) * len;
        uint64_t fit = steady > s_polls.last ? (steady - s_polls.last - 1) / step : 0;
        if (fit < k) k = uint32_t(fit);
        if (k) ym_read_status(&g_machine.bus, s_polls.last + step * k);
        s_polls = {};
    }
    uint32_t dr = uint32_t(c->r - s_idle.r) & 0x7F;
    pos += k * len;
    c->cycles += uint64_t(k) * len;
    c->r = uint8_t((c->r & 0x80) | ((c->r + k * dr) & 0x7F));
    s_idle.pos = pos;
    s_idle.r = c->r;
    return pos;
}

}  // namespace

namespace {

// Everything above Z80 RAM, kept out of the core's inline path.
[[gnu::noinline]] uint8_t z80_read_far(GenesisBus *bus, uint16_t a)
{
    if (a < 0x6000) return z80_ym_status(bus, a);  // the idle watch keeps track of these
    s_z80_touched = true;
    if (a < 0x7F00) return 0xFF;
    z80_wait(kWindowWait);
    if (a < 0x8000) return 0xFF;
    return z80_window_read(bus, a);
}

[[gnu::noinline]] void z80_write_far(GenesisBus *bus, uint16_t a, uint8_t v)
{
    if (a < 0x6000) {
        z80_ym_write(bus, a, v);
    } else if (a < 0x6100) {
        z80_bank_write(bus, v);
    } else if (a >= 0x7F00) {
        z80_wait(kWindowWait);
        if (a == 0x7F11) z80_psg_write(v);
        else if (a >= 0x8000) gbus_write8(bus, (bus->z80_bank & 0x1FF) * 0x8000u + (a - 0x8000u), v);
    }
}

}  // namespace

uint8_t z80_read(void *user, uint16_t a)
{
    auto *bus = static_cast<GenesisBus *>(user);
    if (a < 0x4000) return bus->z80_ram[a & 0x1FFF];
    return z80_read_far(bus, a);
}

void z80_write(void *user, uint16_t a, uint8_t v)
{
    auto *bus = static_cast<GenesisBus *>(user);
    s_z80_touched = true;
    if (a < 0x4000) bus->z80_ram[a & 0x1FFF] = v;
    else z80_write_far(bus, a, v);
}

// The I/O space decodes like memory with B on the high address lines, without
// wait states.
uint8_t z80_port_in(Z80Core *core, uint16_t port)
{
    auto *bus = static_cast<GenesisBus *>(core->user);
    s_z80_touched = true;
    uint16_t a = uint16_t(core->b << 8 | (port & 0xFF));
    if (a < 0x4000) return bus->z80_ram[a & 0x1FFF];
    if (a < 0x6000) return z80_ym_status(bus, a);
    if (a < 0x8000) return 0xFF;
    return z80_window_read(bus, a);
}

void z80_port_out(Z80Core *core, uint16_t port, uint8_t v)
{
    auto *bus = static_cast<GenesisBus *>(core->user);
    s_z80_touched = true;
    uint16_t a = uint16_t(core->b << 8 | (port & 0xFF));
    if (a < 0x4000) bus->z80_ram[a & 0x1FFF] = v;
    else if (a < 0x6000) z80_ym_write(bus, a, v);
    else if (a < 0x6100) z80_bank_write(bus, v);
    else if (a == 0x7F11) z80_psg_write(v);
    else if (a >= 0x8000) gbus_write8(bus, (bus->z80_bank & 0x1FF) * 0x8000u + (a - 0x8000u), v);
}

// The core over this memory map, known here at compile time: Z80 RAM inline,
// the rest through the callbacks' own far paths. Used when the record's
// callbacks are this file's (they always are outside tests).
namespace {

// A run ends once the counter reaches s_run_until; HALT and EI set it to 0,
// and so does any access past Z80 RAM that leaves the CPU halted, in an EI
// delay or with an interrupt pending.
uint64_t s_run_until;
inline void z80_run_stop(Z80Core *) { s_run_until = 0; }
inline void z80_far_done()
{
    const Z80Core &c = g_machine.z80;
    if ((c.bits & (kZ80Halted | kZ80IntPending | kZ80NmiPending)) || c.ei_delay) s_run_until = 0;
}

[[gnu::always_inline]] inline uint8_t z80_rd(Z80Core *, uint16_t a)
{
    if (a < 0x4000) [[likely]] return g_machine.bus.z80_ram[a & 0x1FFF];
    uint8_t v = z80_read_far(&g_machine.bus, a);
    z80_far_done();
    return v;
}
[[gnu::always_inline]] inline void z80_wr(Z80Core *, uint16_t a, uint8_t v)
{
    s_z80_touched = true;
    if (a < 0x4000) [[likely]] {
        g_machine.bus.z80_ram[a & 0x1FFF] = v;
    } else {
        z80_write_far(&g_machine.bus, a, v);
        z80_far_done();
    }
}
inline uint8_t z80_in(Z80Core *c, uint16_t port)
{
    uint8_t v = z80_port_in(c, port);
    z80_far_done();
    return v;
}
inline void z80_out(Z80Core *c, uint16_t port, uint8_t v)
{
    z80_port_out(c, port, v);
    z80_far_done();
}

// A run counts its instructions: one add each instead of R's masked update
// (R is settled before anything reads it), and Q is the count of the last
// instruction that wrote F, so nothing is latched as an instruction ends.
uint32_t s_run_count;    // instructions fetched by this run
uint32_t s_run_settled;  // of those, already added to R
uint32_t s_run_q;        // the count of the last that wrote F
inline void z80_r_settle(Z80Core *c)
{
    c->r = uint8_t((c->r & 0x80) | ((c->r + (s_run_count - s_run_settled)) & 0x7F));
    s_run_settled = s_run_count;
}
inline void z80_f_written(Z80Core *) { s_run_q = s_run_count; }
inline bool z80_q_prev(const Z80Core *) { return s_run_q + 1 == s_run_count; }
inline void z80_q_latch(Z80Core *) {}

}  // namespace

#include "z80_core_exec.h"

namespace {

// z80_core_run over this memory map. A backward branch ends the run only
// when nothing was touched since the idle watch began: otherwise the span loop
// would just drop the watch and carry on, so that is done here.
uint64_t genesis_core_run(Z80Core *c, uint64_t until, uint16_t *last_pc)
{
    uint64_t start = c->cycles;
    uint16_t pc0 = c->pc;
    if ((c->bits & (kZ80Halted | kZ80IntPending | kZ80NmiPending)) || c->ei_delay) {
        // Such a start ends the run after one instruction.
        *last_pc = pc0;
        z80_core_step(c);
        return start;
    }
    s_run_count = s_run_settled = 0;
    s_run_q = (c->bits & kZ80FlagsWritten) ? 0 : ~0u;
    s_run_until = until;
    for (;;) {
        uint8_t op = z80_imm(c);
        s_run_count++;
        z80_finish(c, z80_exec_page<0>(c, op));
        if (c->cycles >= s_run_until) break;
        if (c->pc <= pc0) {
            if (!s_z80_touched) break;
            s_z80_touched = false;
            s_idle.armed = false;
        }
        start = c->cycles;
        pc0 = c->pc;
    }
    z80_r_settle(c);
    c->bits = uint8_t((c->bits & ~kZ80FlagsWritten) | (s_run_q == s_run_count ? kZ80FlagsWritten : 0));
    *last_pc = pc0;
    return start;
}

bool genesis_callbacks(const Z80Core *c)
{
    return c->read == z80_read && c->write == z80_write && c->port_in == z80_port_in && c->port_out == z80_port_out &&
           c->user == &g_machine.bus;
}

}  // namespace

// Timing marks. The position is always `from` + the cycle counter, so while
// an instruction runs its access time is the line base + 15 x (from + cycles):
// the marks are set once for the span in that form, and the last started
// instruction's own are put back whenever code outside an instruction may
// read them (an interrupt being taken) and when the span ends.
namespace {

struct SpanMarks {
    uint32_t from;
    uint32_t last;  // start of the last instruction, kNone before the first
    uint32_t off, c0, in_insn;  // the marks found on entry
};
constexpr uint32_t kNone = ~0u;

inline void marks_running(const SpanMarks &m)
{
    s_z80_off = m.from * kMasterPerZ80;
    s_z80_insn_c0 = 0;
    s_z80_in_insn = 1;
}

inline void marks_settle(const SpanMarks &m)
{
    if (m.last == kNone) {
        s_z80_off = m.off, s_z80_insn_c0 = m.c0, s_z80_in_insn = m.in_insn;
        return;
    }
    s_z80_off = m.last * kMasterPerZ80;
    s_z80_insn_c0 = m.last - m.from;
    s_z80_in_insn = 0;
}

}  // namespace

uint32_t z80_run_span(uint32_t from, uint32_t to)
{
    Z80Core *c = &g_machine.z80;
    c->cycles = 0;
    if (from >= to) return from;
    if (!s_trace_checked) z80_trace_open();
    if (uint32_t len = self_jump_cycles(c)) {
        uint32_t pos = self_jump_run(c, from, to, len);
        s_z80_progress += pos - from;
        return pos;
    }
    FILE *const trace = s_trace_file;
    const bool genesis = genesis_callbacks(c);
    SpanMarks marks{from, kNone, s_z80_off, s_z80_insn_c0, s_z80_in_insn};
    marks_running(marks);
    uint32_t pos = from;
    s_idle.armed = false;
    while (pos < to) {
        if (c->bits & (kZ80Halted | kZ80IntPending | kZ80NmiPending)) {
            if (halted_idle(c)) {
                pos = repeat_run(c, pos, to, 4);  // NOPs
                s_z80_progress += pos - from;
                return pos;
            }
            if (!s_z80_after_ei && c->ei_delay == 0 && (c->bits & (kZ80IntPending | kZ80NmiPending))) {
                marks_settle(marks);
                pos += uint32_t(z80_core_accept_interrupt(c));
                if (pos >= to) break;
                marks_running(marks);
            }
        }
        uint16_t pc0 = c->pc;
        if (trace) {
            if (g_snd_frame >= s_trace_from && g_snd_frame <= s_trace_to)
                std::fprintf(trace, "%lu %u %04X\n", (unsigned long)g_snd_frame, s_line_base + pos * kMasterPerZ80, c->pc);
            marks.last = pos;
            pos += uint32_t(z80_core_step(c));
        } else {
            // Straight-line runs need nothing from us between instructions.
            uint64_t start = genesis ? genesis_core_run(c, to - from, &pc0) : z80_core_run(c, to - from, &pc0);
            marks.last = from + uint32_t(start);
            pos = from + uint32_t(c->cycles);
        }
        s_z80_after_ei = z80_core_ei_settle(c) ? 1 : 0;
        if (c->pc <= pc0 && pos < to) {
            // Back at an earlier address: a loop may have closed.
            if (s_z80_touched) {
                s_z80_touched = false;
                s_idle.armed = false;
            } else {
                pos = idle_check(c, pos, to);
            }
        }
    }
    marks_settle(marks);
    s_z80_progress += pos - from;
    return pos;
}

void machine_z80_sync_to(uint32_t time)
{
    s_z80_sync_calls++;
    // In the frame's first line a time may still belong to the previous frame's
    // end: never run beyond that line.
    uint32_t cap = s_line_base + kMasterPerZ80 * s_z80_line_target < kLineMasterClocks ? kLineMasterClocks
                                                                                  : kFrameMasterClocks + kLineMasterClocks;
    uint32_t m = time < cap ? time : cap;
    if (m <= s_line_base) return;
    uint32_t target = (m - s_line_base + kMasterPerZ80 - 1) / kMasterPerZ80;
    uint32_t pos = s_z80_line_target + g_machine.z80_line_cycles;
    if (pos >= target) return;

    GenesisBus &bus = g_machine.bus;
    if (bus.z80_reset_line == 0 || bus.z80_busreq) {
        // Stopped: keep pace without executing.
        s_z80_sync_halted++;
        s_z80_sync_halted_cycles += target - pos;
        g_machine.z80_line_cycles = target - s_z80_line_target;
        return;
    }
    if (bus.z80_reset_pending) z80_apply_reset();
    if (time > cap) s_z80_sync_capped++;

    uint32_t p;
    if (s_z80_irq_window == 1) {
        if (pos < s_z80_irq_z) {
            p = z80_run_span(pos, s_z80_irq_z < target ? s_z80_irq_z : target);
            if (p >= s_z80_irq_z) {
                g_machine.z80.bits |= kZ80IntPending;
                s_z80_irq_window = 2;
            }
        } else {
            g_machine.z80.bits |= kZ80IntPending;
            s_z80_irq_window = 2;
            p = pos;
        }
        while (p < target) p = z80_run_span(p, target);
    } else {
        p = z80_run_span(pos, target);
    }
    s_z80_sync_runs++;
    s_z80_sync_cycles += p - pos;
    g_machine.z80_line_cycles = p - s_z80_line_target;
}

void report_z80_sync()
{
    std::fprintf(stderr,
                 "[Z80-SYNC] service_syncs=%llu runs=%llu z80_cycles=%llu halted_advances=%llu "
                 "halted_z80_cycles=%llu irq_caps=%llu | poll_yields=%lu yield_fallbacks=%lu "
                 "service_fallbacks=%lu unscheduled_reads=%lu\n",
                 (unsigned long long)s_z80_sync_calls, (unsigned long long)s_z80_sync_runs,
                 (unsigned long long)s_z80_sync_cycles, (unsigned long long)s_z80_sync_halted,
                 (unsigned long long)s_z80_sync_halted_cycles, (unsigned long long)s_z80_sync_capped,
                 g_bus_watch.z80poll_yields, g_bus_watch.z80poll_fallback_hits,
                 g_bus_watch.z80poll_service_fallback_hits, g_bus_watch.z80poll_unscheduled_reads);
}
