// Z80 core with the memory and ports reached through the record's callbacks.
#include "z80_core.h"

#include <cstdio>

namespace {

inline uint8_t z80_rd(Z80Core *c, uint16_t a) { return c->read(c->user, a); }
inline void z80_wr(Z80Core *c, uint16_t a, uint8_t v) { c->write(c->user, a, v); }
inline uint8_t z80_in(Z80Core *c, uint16_t port) { return c->port_in(c, port); }
inline void z80_out(Z80Core *c, uint16_t port, uint8_t v) { c->port_out(c, port, v); }
inline void z80_r_settle(Z80Core *) {}
inline void z80_run_stop(Z80Core *) {}

// Q lives in the record's bits: kFlagsWrittenNow is set by every instruction
// that writes F and turned into kZ80FlagsWritten when the instruction ends, so
// it is never set between instructions.
constexpr uint8_t kFlagsWrittenNow = 1 << 6;
inline void z80_f_written(Z80Core *c) { c->bits |= kFlagsWrittenNow; }
inline bool z80_q_prev(const Z80Core *c) { return c->bits & kZ80FlagsWritten; }
inline void z80_q_latch(Z80Core *c)
{
    uint8_t b = c->bits;
    c->bits = uint8_t((b & ~(kZ80FlagsWritten | kFlagsWrittenNow)) | ((b & kFlagsWrittenNow) ? kZ80FlagsWritten : 0));
}

}  // namespace

#include "z80_core_exec.h"

uint32_t g_z80_r_loads;

void z80_core_reset(Z80Core *c)
{
    c->cycles = 0;
    c->pc = 0;
    c->sp = 0xFFFF;
    c->ix = c->iy = c->memptr = 0;
    c->a = 0xFF;
    c->b = c->c = c->d = c->e = c->h = c->l = 0;
    c->a_ = c->b_ = c->c_ = c->d_ = c->e_ = c->h_ = c->l_ = c->f_ = 0;
    c->i = c->r = 0;
    c->f = 0xFF;
    c->ei_delay = 0;
    c->im = 0;
    c->int_data = 0xFF;
    c->bits &= uint8_t(~(kZ80Iff1 | kZ80Iff2 | kZ80Halted | kZ80IntPending | kZ80NmiPending));
}

int z80_core_execute(Z80Core *c, uint8_t opcode)
{
    uint64_t start = c->cycles;
    z80_finish(c, z80_exec<0>(c, opcode));
    return int(c->cycles - start);
}

int z80_core_step(Z80Core *c)
{
    uint64_t start = c->cycles;
    z80_step_inline(c);
    return int(c->cycles - start);
}

uint64_t z80_core_run(Z80Core *c, uint64_t until, uint16_t *last_pc) { return z80_run_inline(c, until, last_pc); }

int z80_core_accept_interrupt(Z80Core *c)
{
    uint8_t b = c->bits;
    if (b & kZ80NmiPending) {
        c->bits = uint8_t(b & ~(kZ80Iff1 | kZ80Halted | kZ80NmiPending | kZ80FlagsWritten));
        z80_r_inc(c);
        z80_push(c, c->pc);
        c->pc = c->memptr = 0x0066;
        c->cycles += 11;
        return 11;
    }
    if (!(b & kZ80Iff1) || !(b & kZ80IntPending) || c->ei_delay) return 0;
    uint64_t start = c->cycles;
    switch (c->im) {
    case 0:
        c->bits = uint8_t(b & ~(kZ80Iff1 | kZ80Iff2 | kZ80Halted | kZ80IntPending));
        z80_r_inc(c);
        return z80_core_execute(c, c->int_data);
    case 1:
        c->bits = uint8_t(b & ~(kZ80Iff1 | kZ80Iff2 | kZ80Halted | kZ80IntPending | kZ80FlagsWritten));
        z80_r_inc(c);
        z80_push(c, c->pc);
        c->pc = c->memptr = 0x0038;
        c->cycles += 13;
        break;
    case 2:
        c->bits = uint8_t(b & ~(kZ80Iff1 | kZ80Iff2 | kZ80Halted | kZ80IntPending | kZ80FlagsWritten));
        z80_r_inc(c);
        z80_push(c, c->pc);
        c->pc = c->memptr = z80_rd16(c, uint16_t((c->i << 8) | c->int_data));
        c->cycles += 19;
        break;
    default:
        std::fprintf(stderr, "unsupported interrupt mode %d\n", c->im);
        return 0;
    }
    return int(c->cycles - start);
}

