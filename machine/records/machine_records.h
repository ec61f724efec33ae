// The emulated console's records: 68000 registers, work RAM, ROM window and
// the console record. GenesisMachine is saved raw in save states, so its byte
// layout is a stored format: every offset below is pinned.
#pragma once

#include <cstddef>
#include <cstdint>

// The console's clock, in master clocks (53,693,175 Hz): one raster line, and
// a frame of 262 lines. Every subsystem counts its time in these.
inline constexpr uint32_t kLineMasterClocks = 3420;
inline constexpr int kFrameLines = 262;
inline constexpr uint32_t kFrameMasterClocks = kLineMasterClocks * kFrameLines;  // 896,040
// The 68000 runs on the master clock divided by 7 (7.67 MHz); translated code
// and the interpreter count 68000 cycles, the console counts master clocks.
inline constexpr uint64_t kM68kClockDivider = 7;
inline constexpr uint64_t qz5_master_clocks(uint64_t cpu_cycles) { return kM68kClockDivider * cpu_cycles; }

struct M68kRegisters {
    uint32_t D[8];
    uint32_t A[8];  // A[7] is the active stack pointer
    uint16_t SR;
    uint16_t pad;   // zero
    uint32_t PC;    // current only at instruction boundaries and in the interpreter
    uint32_t USP;
};
static_assert(sizeof(M68kRegisters) == 76);
static_assert(offsetof(M68kRegisters, A) == 32);
static_assert(offsetof(M68kRegisters, SR) == 64);
static_assert(offsetof(M68kRegisters, PC) == 68);
static_assert(offsetof(M68kRegisters, USP) == 72);

struct GenesisVdp {
    uint8_t vram[65536];
    uint16_t cram[64];   // 0000BBB0GGG0RRR0, host byte order
    uint16_t vsram[40];  // host byte order
    uint8_t regs[24];
    uint8_t ctrl_pending;
    uint8_t code;
    uint16_t addr;
    uint8_t status_odd;
    uint8_t in_vblank;
    uint8_t in_hblank;
    uint8_t dma_busy;
    uint8_t sprite_overflow;
    uint8_t sprite_collision;
    uint8_t vint_pending;
    uint8_t pad0;
    uint16_t hint_counter;
    uint16_t vsram_line;
    uint8_t fill_pending;
    uint8_t pad1[7];
    uint16_t (*dma_read)(void *ctx, uint32_t address);
    void *dma_read_ctx;
    void (*on_cram_write)(void *ctx, int index, uint16_t colour);
    void *on_cram_write_ctx;
    uint16_t fifo[4];
    uint64_t fifo_pos;
    int16_t toggle_line;
    int16_t toggle_x0;
    int16_t toggle_x1;
    uint8_t toggle_kind;
    uint8_t sat_cache[1024];
    uint8_t pad2;
};

struct Z80Core;
typedef uint8_t (*Z80ReadFn)(void *user, uint16_t address);
typedef void (*Z80WriteFn)(void *user, uint16_t address, uint8_t value);
typedef uint8_t (*Z80PortInFn)(Z80Core *core, uint16_t port);
typedef void (*Z80PortOutFn)(Z80Core *core, uint16_t port, uint8_t value);

// Bits of Z80Core::bits.
enum : uint8_t {
    kZ80Iff1 = 1 << 0,
    kZ80Iff2 = 1 << 1,
    kZ80Halted = 1 << 2,
    kZ80IntPending = 1 << 3,
    kZ80NmiPending = 1 << 4,
};

// The Z80 core's state record (80 bytes inside GenesisMachine).
struct Z80Core {
    Z80ReadFn read;
    Z80WriteFn write;
    Z80PortInFn port_in;
    Z80PortOutFn port_out;
    void *user;
    uint64_t cycles;
    uint16_t pc, sp, ix, iy, memptr;
    uint8_t a, b, c, d, e, h, l;
    uint8_t a_, b_, c_, d_, e_, h_, l_, f_;
    uint8_t i, r;
    uint8_t f;         // S Z Y H X P N C from bit 7 down
    uint8_t ei_delay;
    uint8_t im;
    uint8_t int_data;
    uint8_t bits;      // kZ80Iff1 .. kZ80NmiPending; bits 5-7 kept
};
static_assert(sizeof(Z80Core) == 80);
static_assert(offsetof(Z80Core, cycles) == 40);
static_assert(offsetof(Z80Core, pc) == 48);
static_assert(offsetof(Z80Core, memptr) == 56);
static_assert(offsetof(Z80Core, a) == 58);
static_assert(offsetof(Z80Core, a_) == 65);
static_assert(offsetof(Z80Core, f_) == 72);
static_assert(offsetof(Z80Core, i) == 73);
static_assert(offsetof(Z80Core, f) == 75);
static_assert(offsetof(Z80Core, bits) == 79);

struct GenesisBus {
    GenesisVdp *vdp;
    uint8_t z80_ram[8192];
    uint32_t z80_bank;
    uint32_t reserved0;
    uint8_t z80_busreq;
    uint8_t z80_reset_line;  // 1 = Z80 running
    uint8_t z80_reset_pending;
    uint8_t ym_addr[2];
    uint8_t ym_part;
    uint8_t ym_timer_a_hi;
    uint8_t ym_timer_a_lo;
    uint8_t ym_timer_b;
    uint8_t ym_mode;
    uint8_t ym_status;
    uint8_t ym_timer_a_on;
    uint8_t ym_timer_b_on;
    uint8_t pad0[3];
    uint64_t ym_timer_a_due;
    uint64_t ym_timer_b_due;
    uint64_t ym_busy_until;
    uint64_t ym_frame;
    uint64_t ym_carry;
    uint64_t ym_time_base;
    uint64_t ym_timer_b_period;
    uint16_t pad_buttons[2];
    uint8_t pad_type[2];
    uint8_t pad_th_count[2];
    uint8_t pad_th_prev[2];
    uint8_t io_data[3];
    uint8_t io_ctrl[3];
    uint8_t io_version;
    uint8_t sram[16384];
    uint8_t pad1[3];
    uint32_t sram_start;
    uint32_t sram_end;
    uint32_t sram_size;
    uint8_t sram_present;
    uint8_t sram_mapped;
    uint8_t sram_high;
    uint8_t pad2[5];
};

struct GenesisMachine {
    GenesisVdp vdp;
    GenesisBus bus;
    Z80Core z80;
    uint32_t z80_line_cycles;
    uint32_t line_clock;
};

#define GM_OFFSET(member) offsetof(GenesisMachine, member)
static_assert(sizeof(GenesisVdp) == 66872);
static_assert(sizeof(GenesisBus) == 24704);
static_assert(sizeof(GenesisMachine) == 91664);
static_assert(GM_OFFSET(vdp.cram) == 0x10000);
static_assert(GM_OFFSET(vdp.vsram) == 0x10080);
static_assert(GM_OFFSET(vdp.regs) == 0x100D0);
static_assert(GM_OFFSET(vdp.ctrl_pending) == 0x100E8);
static_assert(GM_OFFSET(vdp.code) == 0x100E9);
static_assert(GM_OFFSET(vdp.addr) == 0x100EA);
static_assert(GM_OFFSET(vdp.status_odd) == 0x100EC);
static_assert(GM_OFFSET(vdp.in_vblank) == 0x100ED);
static_assert(GM_OFFSET(vdp.in_hblank) == 0x100EE);
static_assert(GM_OFFSET(vdp.dma_busy) == 0x100EF);
static_assert(GM_OFFSET(vdp.sprite_overflow) == 0x100F0);
static_assert(GM_OFFSET(vdp.sprite_collision) == 0x100F1);
static_assert(GM_OFFSET(vdp.vint_pending) == 0x100F2);
static_assert(GM_OFFSET(vdp.hint_counter) == 0x100F4);
static_assert(GM_OFFSET(vdp.vsram_line) == 0x100F6);
static_assert(GM_OFFSET(vdp.fill_pending) == 0x100F8);
static_assert(GM_OFFSET(vdp.dma_read) == 0x10100);
static_assert(GM_OFFSET(vdp.dma_read_ctx) == 0x10108);
static_assert(GM_OFFSET(vdp.on_cram_write) == 0x10110);
static_assert(GM_OFFSET(vdp.on_cram_write_ctx) == 0x10118);
static_assert(GM_OFFSET(vdp.fifo) == 0x10120);
static_assert(GM_OFFSET(vdp.fifo_pos) == 0x10128);
static_assert(GM_OFFSET(vdp.toggle_line) == 0x10130);
static_assert(GM_OFFSET(vdp.toggle_x0) == 0x10132);
static_assert(GM_OFFSET(vdp.toggle_x1) == 0x10134);
static_assert(GM_OFFSET(vdp.toggle_kind) == 0x10136);
static_assert(GM_OFFSET(vdp.sat_cache) == 0x10137);
static_assert(GM_OFFSET(bus) == 0x10538);
static_assert(GM_OFFSET(bus.z80_ram) == 0x10540);
static_assert(GM_OFFSET(bus.z80_bank) == 0x12540);
static_assert(GM_OFFSET(bus.reserved0) == 0x12544);
static_assert(GM_OFFSET(bus.z80_busreq) == 0x12548);
static_assert(GM_OFFSET(bus.z80_reset_line) == 0x12549);
static_assert(GM_OFFSET(bus.z80_reset_pending) == 0x1254A);
static_assert(GM_OFFSET(bus.ym_addr) == 0x1254B);
static_assert(GM_OFFSET(bus.ym_part) == 0x1254D);
static_assert(GM_OFFSET(bus.ym_timer_a_hi) == 0x1254E);
static_assert(GM_OFFSET(bus.ym_timer_a_lo) == 0x1254F);
static_assert(GM_OFFSET(bus.ym_timer_b) == 0x12550);
static_assert(GM_OFFSET(bus.ym_mode) == 0x12551);
static_assert(GM_OFFSET(bus.ym_status) == 0x12552);
static_assert(GM_OFFSET(bus.ym_timer_a_on) == 0x12553);
static_assert(GM_OFFSET(bus.ym_timer_b_on) == 0x12554);
static_assert(GM_OFFSET(bus.ym_timer_a_due) == 0x12558);
static_assert(GM_OFFSET(bus.ym_timer_b_due) == 0x12560);
static_assert(GM_OFFSET(bus.ym_busy_until) == 0x12568);
static_assert(GM_OFFSET(bus.ym_frame) == 0x12570);
static_assert(GM_OFFSET(bus.ym_carry) == 0x12578);
static_assert(GM_OFFSET(bus.ym_time_base) == 0x12580);
static_assert(GM_OFFSET(bus.ym_timer_b_period) == 0x12588);
static_assert(GM_OFFSET(bus.pad_buttons) == 0x12590);
static_assert(GM_OFFSET(bus.pad_type) == 0x12594);
static_assert(GM_OFFSET(bus.pad_th_count) == 0x12596);
static_assert(GM_OFFSET(bus.pad_th_prev) == 0x12598);
static_assert(GM_OFFSET(bus.io_data) == 0x1259A);
static_assert(GM_OFFSET(bus.io_ctrl) == 0x1259D);
static_assert(GM_OFFSET(bus.io_version) == 0x125A0);
static_assert(GM_OFFSET(bus.sram) == 0x125A1);
static_assert(GM_OFFSET(bus.sram_start) == 0x165A4);
static_assert(GM_OFFSET(bus.sram_end) == 0x165A8);
static_assert(GM_OFFSET(bus.sram_size) == 0x165AC);
static_assert(GM_OFFSET(bus.sram_present) == 0x165B0);
static_assert(GM_OFFSET(bus.sram_mapped) == 0x165B1);
static_assert(GM_OFFSET(bus.sram_high) == 0x165B2);
static_assert(GM_OFFSET(z80) == 0x165B8);
static_assert(GM_OFFSET(z80.read) == 0x165B8);
static_assert(GM_OFFSET(z80.write) == 0x165C0);
static_assert(GM_OFFSET(z80.port_in) == 0x165C8);
static_assert(GM_OFFSET(z80.port_out) == 0x165D0);
static_assert(GM_OFFSET(z80.user) == 0x165D8);
static_assert(GM_OFFSET(z80.cycles) == 0x165E0);
static_assert(GM_OFFSET(z80.pc) == 0x165E8);
static_assert(GM_OFFSET(z80.a) == 0x165F2);
static_assert(GM_OFFSET(z80.a_) == 0x165F9);
static_assert(GM_OFFSET(z80.i) == 0x16601);
static_assert(GM_OFFSET(z80.r) == 0x16602);
static_assert(GM_OFFSET(z80.f) == 0x16603);
static_assert(GM_OFFSET(z80.ei_delay) == 0x16604);
static_assert(GM_OFFSET(z80.im) == 0x16605);
static_assert(GM_OFFSET(z80.int_data) == 0x16606);
static_assert(GM_OFFSET(z80.bits) == 0x16607);
static_assert(GM_OFFSET(z80_line_cycles) == 0x16608);
static_assert(GM_OFFSET(line_clock) == 0x1660C);
#undef GM_OFFSET

// The current line's slice: its two flags, which every instruction boundary
// tests (machine/time_keeping.h reads them as one word), and its cycle budget.
struct LineSliceBudget {
    uint64_t insn_start;     // g_cycles.insns when the line's slice began
    int32_t interleave;      // 1 while the game coroutine runs a slice
    int32_t irq_service;     // 1 while the scheduler itself serves an interrupt
    uint32_t clock_divisor;  // power-on 1
    int32_t chunk;           // cycle budget of the slice
    uint32_t audio_start;    // g_cycles.counter when last charged
};

inline constexpr uint32_t kRamSize = 0x10000;
inline constexpr uint32_t kRomWindowSize = 0x400000;
// g_rom carries a zero tail so a word read at $3FFFFF stays inside the array.
inline constexpr uint32_t kRomTail = 16;

extern M68kRegisters g_cpu;
extern uint8_t g_ram[kRamSize];
extern uint8_t g_rom[kRomWindowSize + kRomTail];
extern GenesisMachine g_machine;

// The big-endian word at a work-RAM address (its low 16 bits); the second
// byte wraps to the start of the RAM as the bus's does.
inline uint32_t ram_word(uint32_t address) {
    return (uint32_t)g_ram[address & 0xFFFF] << 8 | g_ram[(address + 1) & 0xFFFF];
}

inline constexpr uint64_t kPowerOnCpuMaster = 784462;
inline constexpr uint64_t kPowerOnRefreshAt = 784896;
inline constexpr uint32_t kPowerOnVblankThreshold = 109312;

// The 68000's time against the console's, in master clocks unless noted. The
// instruction boundary (machine/time_keeping.h) is the only writer while a
// slice runs; the scheduler sets the line end and the interrupt moments.
struct Qz5Clock {
    uint64_t cpu_master = kPowerOnCpuMaster;  // the 68000's master clock
    uint64_t raster_master = 0;               // end of the current line's slice
    uint64_t vint_at = 0;                     // pending vertical interrupt's moment, 0 = none
    uint64_t hint_at = 0;                     // pending horizontal interrupt's moment, 0 = none
    uint64_t refresh_at = kPowerOnRefreshAt;  // next DRAM refresh
    uint64_t run_stop = 0;                    // where a straight-line run leaves its short boundaries
    uint32_t last_stamp = 0;                  // g_cycles.counter when last charged (68000 cycles)
    int32_t started = 0;                      // the first boundary has run
    int32_t irq_depth = 0;                    // interrupt handlers running
    int32_t pacing = 0;                       // 1 while yielded to the scheduler (line end, STOP)
    uint32_t current_pc = 0;                  // the instruction the boundary last saw
    int32_t access_cost = 0;                  // the instruction's bus access cost (68000 cycles)
    uint32_t sr_write_charge = 0;             // 16 right after MOVE #imm,SR, for the acknowledge alignment
};

// The catch-up allowance: a vertical interrupt a busy game holds back once
// per frame (machine/time_keeping.h).
struct Qz5Catchup {
    int32_t smooth_gameplay = 0;  // the allowance is on this frame
    uint32_t left = 0;            // 68000 cycles of frozen clock still allowed
    int32_t used = 0;             // taken this frame
    int32_t waiting_for_irq = 0;  // the game sits in STOP
};

// The 68000 cycles translated code and the interpreter count.
struct CpuCycleCounters {
    uint32_t counter = 0;  // every cycle run; the clock charges what it moved since its stamp
    int32_t stamp_rebase = 0;
    uint32_t accumulator = 0;  // cycles toward the vertical-blank check
    uint32_t vblank_threshold = kPowerOnVblankThreshold;
    uint64_t insns = 0;  // instructions run, for the watchdog
};

// RTE unwinding of the native stack up to an interrupt entry: `pending`
// points at the real counter, or at the dummy while nothing may unwind.
struct RteUnwind {
    int32_t *pending;
    int32_t real;
    int32_t dummy;
    uint32_t split_sp_popped;  // bytes a split return popped off A7
};

extern Qz5Clock g_clock;
extern Qz5Catchup g_catchup;
extern CpuCycleCounters g_cycles;
extern RteUnwind g_rte;
extern uint64_t g_frame_count;
extern LineSliceBudget g_line_slice_budget;

// During the catch-up allowance the 68000's clock stands still, except while
// an interrupt handler runs or the 68000 holds the Z80's bus.
inline bool qz5_catchup_frozen() {
    return g_catchup.left != 0 && g_clock.irq_depth == 0 && g_machine.bus.z80_busreq == 0;
}

// Sound timeline shared by the bus, the Z80 side, the scheduler and the sound
// queue; and the 68000 stall the VDP's DMA leaves for the bus to charge.
extern uint64_t g_snd_frame;         // sound frame number, advanced by the frame step
extern int32_t g_snd_line;           // raster line of the last sound-event push
extern int32_t g_snd_pcz;            // $FFFF for 68000 writes, else the Z80 PC
extern uint32_t s_pending_68k_stall; // 68000 cycles the VDP asks the bus to charge
