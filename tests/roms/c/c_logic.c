/* Control flow as a C compiler makes it: a bytecode machine behind a dense
   switch (a jump table), a sparse switch (a compare tree), function-pointer
   tables, recursion (quicksort, Towers of Hanoi, Ackermann) and variadic
   calls (a small formatter). Every frame the program runs them on inputs
   that change with the frame and draws the results as hex numbers, so a
   wrong result changes the picture. */
#include "md_vdp.h"

/* One random sequence runs through the whole program. frame_work takes 25 numbers from it each
   frame, so one call more or less changes the picture of all later frames. */
static u32 s_seed;

/* A broken invariant ends the program with its code on screen. The call
   never returns, so its arguments are never popped. */
static void __attribute__((noreturn, noinline)) panic(const char *what, s32 code)
{
    vdp_put_text(2, 26, what, 1);
    vdp_put_hex(12, 26, (u32)code, 8, 1);
    for (;;) vdp_wait_vblank();
}

static u32 next_random(void)
{
    s_seed = s_seed * 1103515245UL + 12345UL;
    /* The low bits of such a generator repeat after a few steps, so the lowest eight are dropped
       and 24 bits are returned. */
    return s_seed >> 8;
}

/* ---- a bytecode machine: one dense switch ---- */
enum { OP_END, OP_PUSH, OP_ADD, OP_SUB, OP_MUL, OP_XOR, OP_DUP, OP_SWAP, OP_SHL, OP_SHR, OP_NEG, OP_JNZ, OP_DEC,
       OP_OVER, OP_DROP, OP_NOT };

/* Runs code on a small stack that starts with input, and returns the top of the stack at OP_END,
   or -1 once more than 400 instructions have been started. kProgram needs 82: eleven in each of
   seven rounds and five outside the loop. */
static s32 run_bytecode(const u8 *code, s32 input)
{
    s32 stack[16];
    int sp = 0, pc = 0, steps = 0;
    stack[sp++] = input;
    for (;;) {
        u8 op = code[pc++];
        if (++steps > 400) return -1;
        switch (op) {
        case OP_END: return sp > 0 ? stack[sp - 1] : 0;
        /* The operand is one signed byte, so constants from -128 to 127 can be pushed. */
        case OP_PUSH: stack[sp++] = (s8)code[pc++]; break;
        case OP_ADD: --sp; stack[sp - 1] += stack[sp]; break;
        case OP_SUB: --sp; stack[sp - 1] -= stack[sp]; break;
        case OP_MUL: --sp; stack[sp - 1] *= stack[sp]; break;
        case OP_XOR: --sp; stack[sp - 1] ^= stack[sp]; break;
        case OP_DUP: stack[sp] = stack[sp - 1]; ++sp; break;
        case OP_SWAP: { s32 t = stack[sp - 1]; stack[sp - 1] = stack[sp - 2]; stack[sp - 2] = t; } break;
        case OP_SHL: stack[sp - 1] <<= code[pc++] & 31; break;
        /* The shift is done unsigned, so zeros come in at the top even for a negative value. */
        case OP_SHR: stack[sp - 1] = (s32)((u32)stack[sp - 1] >> (code[pc++] & 31)); break;
        case OP_NEG: stack[sp - 1] = -stack[sp - 1]; break;
        /* The operand is read before the test, so pc is past it when the jump is not taken, and
           the offset counts from there. In kProgram pc is then 17, and 17 - 15 = 2 is the OP_SWAP
           at the head of the loop. The counter is popped either way. */
        case OP_JNZ: { s8 off = (s8)code[pc++]; if (stack[--sp] != 0) pc += off; } break;
        case OP_DEC: stack[sp - 1] -= 1; break;
        case OP_OVER: stack[sp] = stack[sp - 2]; ++sp; break;
        case OP_DROP: --sp; break;
        case OP_NOT: stack[sp - 1] = ~stack[sp - 1]; break;
        default: panic("OPCODE", op);
        }
        /* Between instructions the stack holds 1 to 14 values. An instruction adds at most one, so
           a push from 14 writes stack[14], still inside the array, before this check stops the
           program. */
        if (sp < 1 || sp > 14) panic("STACK", pc);
    }
}

/* acc = input; counter = 7; loop: acc = acc * 3 ^ counter; counter-- until 0 */
static const u8 kProgram[] = {
    OP_PUSH, 7,                                        /* acc counter */
    OP_SWAP, OP_PUSH, 3, OP_MUL, OP_OVER, OP_XOR,      /* counter acc' */
    OP_SHL, 1, OP_SHR, 1, OP_SWAP, OP_DEC, OP_DUP,     /* acc' counter-1 counter-1 */
    OP_JNZ, (u8)-15, OP_DROP, OP_NOT, OP_NEG, OP_END,
};

/* ---- a sparse switch: gcc makes a compare tree ---- */
static int classify(s32 x)
{
    /* Listed values give 1 to 9 and the rest 16 to 31, so the two groups never mix. For example -1
       gives 15 + 16 = 31. */
    switch (x) {
    case -40000: return 1;
    case -5: return 2;
    case 3: return 3;
    case 100: return 4;
    case 1000: return 5;
    case 4096: return 6;
    case 40000: return 7;
    case 77777: return 8;
    case 0x123456: return 9;
    default: return (int)(x & 15) + 16;
    }
}

/* ---- function-pointer tables ---- */
typedef s32 (*BinOp)(s32, s32);
static s32 op_add(s32 a, s32 b) { return a + b; }
static s32 op_sub(s32 a, s32 b) { return a - b; }
static s32 op_xor(s32 a, s32 b) { return a ^ b; }
/* The second mask is for b & 31 == 0: the right shift would be 32, which C leaves undefined, and
   becomes 0, so the result is a itself. */
static s32 op_rol(s32 a, s32 b) { return (s32)(((u32)a << (b & 31)) | ((u32)a >> ((32 - (b & 31)) & 31))); }
static s32 op_min(s32 a, s32 b) { return a < b ? a : b; }
static s32 op_mul(s32 a, s32 b) { return a * b; }
static s32 op_div(s32 a, s32 b) { return b ? a / b : a; }
static s32 op_mod(s32 a, s32 b) { return b ? a % b : 0; }
/* Indexed with a value masked by 7, so the table must keep eight entries, and their order decides
   the results. */
static const BinOp kOps[8] = {op_add, op_sub, op_xor, op_rol, op_min, op_mul, op_div, op_mod};

typedef void (*Stage)(s32 *acc);
static void stage_a(s32 *acc) { *acc = kOps[*acc & 7](*acc, 0x1234); }
/* Only the low byte is classified, so of the listed cases just 3 and 100 can be met here. */
static void stage_b(s32 *acc) { *acc += classify(*acc & 0xFF); }
/* Seven rounds multiply by 3 to the 7th, 2187, so a 16-bit input stays well inside 32 bits. */
static void stage_c(s32 *acc) { *acc = run_bytecode(kProgram, *acc & 0xFFFF); }
static Stage s_stages[3] = {stage_a, stage_b, stage_c};  /* in RAM, rotated every frame */

/* ---- recursion ---- */
static void quicksort(s16 *v, int lo, int hi)
{
    int i = lo, j = hi;
    /* The pivot is kept by value, because the swaps may move its element. */
    s16 pivot = v[(lo + hi) / 2];
    /* Both scans stop at values equal to the pivot, which keeps them inside the range. Afterwards
       j is below i, lo to j holds nothing above the pivot and i to hi nothing below it. */
    while (i <= j) {
        while (v[i] < pivot) ++i;
        while (v[j] > pivot) --j;
        if (i <= j) {
            s16 t = v[i];
            v[i] = v[j];
            v[j] = t;
            ++i;
            --j;
        }
    }
    if (lo < j) quicksort(v, lo, j);
    if (i < hi) quicksort(v, i, hi);
}

static u32 hanoi(int n, int from, int to, int via, u32 h)
{
    if (n == 0) return h;
    h = hanoi(n - 1, from, via, to, h);
    /* Mixes each move in its turn, so a wrong order changes the result as well as a wrong move.
       Peg 1 to peg 3 adds 6, and no other pair of pegs does. */
    h = h * 31 + (u32)(from * 3 + to);
    return hanoi(n - 1, via, to, from, h);
}

static u32 ackermann(u32 m, u32 n)
{
    if (m == 0) return n + 1;
    if (n == 0) return ackermann(m - 1, 1);
    return ackermann(m - 1, ackermann(m, n - 1));
}

/* ---- variadic calls: a formatter of %x, %d, %c and %s ---- */
static char *put_unsigned(char *out, u32 v, unsigned base, int width)
{
    /* Digits come out lowest first and are copied back reversed. A 32-bit value has at most ten in
       decimal, and the do loop gives zero its one digit. */
    char tmp[12];
    int n = 0;
    do {
        tmp[n++] = "0123456789ABCDEF"[v % base];
        v /= base;
    } while (v);
    while (width-- > n) *out++ = '0';
    while (n) *out++ = tmp[--n];
    return out;
}

static int format(char *out, const char *fmt, ...)
{
    va_list ap;
    char *start = out;
    va_start(ap, fmt);
    for (; *fmt; ++fmt) {
        if (*fmt != '%') {
            *out++ = *fmt;
            continue;
        }
        int width = 0;
        ++fmt;
        while (*fmt >= '0' && *fmt <= '9') width = width * 10 + (*fmt++ - '0');
        switch (*fmt) {
        case 'x': out = put_unsigned(out, va_arg(ap, u32), 16, width); break;
        case 'd': {
            s32 v = va_arg(ap, s32);
            /* The sign is written before the padding and is not counted in the width: %4d of -5
               gives -0005. */
            if (v < 0) {
                *out++ = '-';
                v = -v;
            }
            out = put_unsigned(out, (u32)v, 10, width);
        } break;
        /* A char is passed as an int in a variadic call and must be read as one. */
        case 'c': *out++ = (char)va_arg(ap, int); break;
        case 's': for (const char *s = va_arg(ap, const char *); *s; ++s) *out++ = *s; break;
        default: *out++ = *fmt; break;
        }
    }
    va_end(ap);
    *out = 0;
    return (int)(out - start);
}

/* Weights the arguments by position, so one fetched out of order shows: 11 and 5 give 11 * 3 + 5 =
   38. */
static s32 sum_all(int count, ...)
{
    va_list ap;
    s32 total = 0;
    va_start(ap, count);
    while (count-- > 0) total = total * 3 + va_arg(ap, s32);
    va_end(ap);
    return total;
}

/* ---- the frame ---- */
static s16 s_values[24];
static u32 s_pairs[12];
static u32 s_results[12];

static u32 checksum(const u32 *v, int n)
{
    u32 h = 0x811C9DC5UL;
    while (n-- > 0) h = (h ^ *v++) * 16777619UL;
    return h;
}

static void frame_work(u32 frame)
{
    int i;
    s32 acc = (s32)frame * 77 - 1000;
    /* Six steps over three stages run each stage twice, and the frame number picks the first. */
    for (i = 0; i < 6; ++i) s_stages[(i + (int)frame) % 3](&acc);
    s_results[0] = (u32)acc;
    s_results[1] = (u32)run_bytecode(kProgram, (s32)frame);
    s_results[2] = (u32)classify((s32)(next_random() & 7) == 3 ? 40000 : (s32)frame);
    /* Gives -512 to 511, which draw later turns into columns 14 to 29. */
    for (i = 0; i < 24; ++i) s_values[i] = (s16)(next_random() & 0x3FF) - 0x200;
    quicksort(s_values, 0, 23);
    /* Without the u16 cast a negative largest value would spread its sign over the half that holds
       the smallest. */
    s_results[3] = ((u32)(u16)s_values[0] << 16) | (u16)s_values[23];
    s_results[4] = hanoi(4 + (int)(frame & 3), 1, 3, 2, frame);
    /* ackermann(2, n) is 2n + 3, so the results run from 3 to 17. */
    s_results[5] = ackermann(2, frame & 7);
    s_results[6] = (u32)sum_all(5, (s32)frame, -7, 100000, (s32)s_results[0], 3);
    s_results[7] = (u32)sum_all(2, 11, (s32)frame * 5);
    /* The second operand is 4 to 7, so the division and remainder entries get a divisor that is
       not zero. */
    s_results[8] = (u32)kOps[frame & 7]((s32)frame * 1001, 7 - (s32)(frame & 3));
    for (i = 0; i < 12; ++i) s_pairs[i] = (u32)(u16)s_values[2 * i] << 16 | (u16)s_values[2 * i + 1];
    s_results[9] = checksum(s_pairs, 12);
    s_results[10] = frame;
    /* Covers the eleven results before it and so has to be computed last. */
    s_results[11] = checksum(s_results, 11);
    /* Happens in frame 0 and then in every 16th, after the stages of that frame have run. */
    if ((frame & 15) == 0) {  /* rotate the stage table in RAM */
        Stage t = s_stages[0];
        s_stages[0] = s_stages[1];
        s_stages[1] = s_stages[2];
        s_stages[2] = t;
    }
}

static void draw(u32 frame)
{
    char line[40];
    int i;
    for (i = 0; i < 12; ++i) vdp_put_hex(2, 2 + i, s_results[i], 8, i & 1);
    format(line, "%4x:%d:%c%s", frame & 0xFFFF, (s32)s_results[2] - 20, 'F', "-AB");
    /* Blanks the row first, since a shorter text would leave the end of the last one standing. */
    vdp_put_text(2, 15, "                        ", 0);
    vdp_put_text(2, 15, line, 1);
    format(line, "%8x %d", s_results[6], (s32)s_results[7]);
    vdp_put_text(2, 16, "                        ", 0);
    vdp_put_text(2, 16, line, 0);
    for (i = 0; i < 24; ++i) vdp_put_tile(VDP_PLANE_A, 14 + (s_values[i] >> 6) + 8, 18 + (i >> 3), (u16)(1 + (i & 15)));
    vdp_put_tile(VDP_PLANE_A, (int)(frame & 31) + 4, 24, 0x2000 | 18);
}

static void program_init(void)
{
    s_seed = 12345;
}

int main(void)
{
    u32 frame = 0;
    vdp_init();
    program_init();
    /* Has to come before the first wait, which ends only when the vertical interrupt sets its
       flag. */
    cpu_enable_interrupts();
    for (;;) {
        vdp_wait_vblank();
        frame_work(frame);
        draw(frame);
        ++frame;
    }
}
