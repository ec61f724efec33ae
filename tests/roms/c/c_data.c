/* Data work as a C compiler makes it: structs copied, passed and returned by
   value, 32-bit multiply and divide through the helper routines, 16-bit
   MULS/MULU/DIVS/DIVU, and deep call chains whose calls come several in a
   row, so the compiler defers the argument pops and the stack depth differs
   between paths. Every frame moves a few bodies, runs the chains and draws
   the results as hex numbers and tiles. */
#include "md_vdp.h"

typedef struct {
    s32 x, y;      /* 16.16 fixed point */
    s32 vx, vy;
    s16 mass;
    u8 tile, palette;
    char name[6];
} Body;

typedef struct {
    s32 a, b, c, d;
} Quad;

#define NBODIES 8
static Body s_bodies[NBODIES];
static const Body kStart = {0x00100000, 0x00080000, 0x00018000, -0x0000C000, 3, 5, 1, "BEEF"};
static u32 s_results[14];
static u32 s_trace;

static u32 mix(u32 h, u32 v) { return (h ^ v) * 0x01000193UL; }

/* A broken invariant ends the program with its code on screen. The call
   never returns, so its arguments are never popped. */
static void __attribute__((noreturn, noinline)) panic(const char *what, u32 code)
{
    vdp_put_text(2, 26, what, 1);
    vdp_put_hex(12, 26, code, 8, 1);
    for (;;) vdp_wait_vblank();
}

/* ---- structs by value ---- */
static Body step_body(Body b, s32 gravity)
{
    if (b.mass <= 0) panic("MASS", (u32)b.mass);
    b.vy += gravity / b.mass;
    b.x += b.vx;
    b.y += b.vy;
    if (b.x < 0 || b.x > (300L << 16)) b.vx = -b.vx;
    if (b.y > (200L << 16)) {
        b.y = 200L << 16;
        b.vy = -(b.vy * 7) / 8;
    }
    return b;
}

static Quad quad_of(const Body *b)
{
    Quad q;
    q.a = b->x >> 16;
    q.b = b->y >> 16;
    q.c = b->vx / 256;
    q.d = (s32)b->mass * b->tile;
    return q;
}

static Quad quad_sum(Quad p, Quad q)
{
    Quad r = {p.a + q.a, p.b + q.b, p.c ^ q.c, p.d + q.d};
    return r;
}

/* ---- multiply and divide ---- */
static u32 arith(u32 frame)
{
    u32 h = 0;
    s32 a = (s32)(frame * 2654435761UL);
    s32 b = (s32)(frame | 1) * -37;
    u32 ua = frame * 40503UL + 7;
    u32 ub = (frame & 0xFF) + 3;
    h = mix(h, (u32)(a * b));
    h = mix(h, (u32)(a / b));
    h = mix(h, (u32)(a % b));
    h = mix(h, ua / ub);
    h = mix(h, ua % ub);
    h = mix(h, 0xFFFFFFFFUL / (ub | 0x80000000UL));
    h = mix(h, (u32)((s32)0x80000001L / (s32)ub));
    h = mix(h, (u32)((s16)frame * (s16)-300));       /* MULS.W */
    h = mix(h, (u32)((u16)frame * (u16)50000));      /* MULU.W */
    h = mix(h, (u32)(s16)((s32)(s16)a / (s16)7));
    return h;
}

/* ---- deep call chains with several calls in a row ---- */
static void __attribute__((noinline)) note(u32 a, u32 b) { s_trace = mix(s_trace, a * 3 + b); }
static void __attribute__((noinline)) note3(u32 a, u32 b, u32 c) { s_trace = mix(s_trace, a ^ (b << 8) ^ (c << 16)); }

static u32 __attribute__((noinline)) chain(int depth, u32 v);

static u32 __attribute__((noinline)) chain_even(int depth, u32 v)
{
    note(v, 1);
    note3(v, depth, 2);
    if (v & 4) {
        note(depth, v);
        note3(1, 2, 3);
        v = chain(depth - 1, v * 5 + 1);
    } else {
        note(v, 9);
        v = chain(depth - 1, v ^ 0x55);
    }
    note(v, depth);
    return v + 1;
}

static u32 __attribute__((noinline)) chain_odd(int depth, u32 v)
{
    if (v & 1) {
        note3(v, v >> 3, depth);
        note(v, 2);
        note(v, 3);
    } else {
        note(v, 4);
    }
    v = chain(depth - 1, v + depth);
    note3(v, 0, 0);
    note(depth, depth);
    return v * 3;
}

static u32 __attribute__((noinline)) chain(int depth, u32 v)
{
    if (depth > 40) panic("DEPTH", (u32)depth);
    if (depth <= 0) {
        note(v, 0);
        return v;
    }
    return (depth & 1) ? chain_odd(depth, v) : chain_even(depth, v);
}

/* ---- the frame ---- */
static void frame_work(u32 frame)
{
    Quad total = {0, 0, 0, 0};
    Body snapshot[NBODIES];
    int i;
    memcpy(snapshot, s_bodies, sizeof snapshot);
    for (i = 0; i < NBODIES; ++i) {
        s_bodies[i] = step_body(s_bodies[i], 0x2000 + i * 0x400);
        total = quad_sum(total, quad_of(&s_bodies[i]));
    }
    if ((frame % 97) == 96) {  /* now and then the bodies go back a frame */
        for (i = 0; i < NBODIES; ++i) s_bodies[i] = snapshot[i];
    }
    s_results[0] = (u32)total.a;
    s_results[1] = (u32)total.b;
    s_results[2] = (u32)total.c;
    s_results[3] = (u32)total.d;
    s_results[4] = arith(frame);
    s_trace = frame;
    s_results[5] = chain(12 + (int)(frame & 3), frame);
    s_results[6] = s_trace;
    s_results[7] = chain(3, frame * 7);
    s_results[8] = s_trace;
    s_results[9] = (u32)s_bodies[frame & 7].x;
    s_results[10] = (u32)s_bodies[frame & 7].vy;
    s_results[11] = frame;
    s_results[12] = 0;
    for (i = 0; i < 12; ++i) s_results[12] = mix(s_results[12], s_results[i]);
    s_results[13] = s_results[12] / ((frame & 0xFFF) + 1);
}

static void draw(void)
{
    static u16 drawn_at[NBODIES];  /* plane B cell of each body, row * 64 + column */
    int i;
    for (i = 0; i < 14; ++i) vdp_put_hex(2, 2 + i, s_results[i], 8, i & 1);
    for (i = 0; i < NBODIES; ++i) {
        const Body *b = &s_bodies[i];
        int x = (int)(b->x >> 19) & 63, y = (int)(b->y >> 19) & 31;
        vdp_put_tile(VDP_PLANE_B, drawn_at[i] & 63, drawn_at[i] >> 6, 0);
        vdp_put_tile(VDP_PLANE_B, x, y, (u16)((b->palette << 13) | b->tile));
        drawn_at[i] = (u16)(y * 64 + x);
    }
    vdp_put_text(2, 18, s_bodies[0].name, 0);
}

static void program_init(void)
{
    int i;
    for (i = 0; i < NBODIES; ++i) {
        Body b = kStart;
        b.x += (s32)i << 20;
        b.vx += i * 0x3000;
        b.mass = (s16)(2 + i);
        b.tile = (u8)(1 + i);
        b.palette = (u8)(i & 1);
        b.name[4] = (char)('0' + i);
        s_bodies[i] = b;
    }
}

int main(void)
{
    u32 frame = 0;
    vdp_init();
    program_init();
    cpu_enable_interrupts();
    for (;;) {
        vdp_wait_vblank();
        frame_work(frame);
        draw();
        ++frame;
    }
}
