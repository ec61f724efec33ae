#include "machine_state.h"

#include <bit>
#include <cstring>

#include "bus.h"
#include "dispatch.h"
#include "fiber.h"
#include "frame_scheduler.h"
#include "hd_capture.h"
#include "le_bytes.h"
#include "machine.h"
#include "machine_fields.h"
#include "m68k_decode.h"
#include "m68k_ops.h"
#include "machine_records.h"
#include "sega_psg.h"
#include "time_keeping.h"
#include "vdp.h"
#include "vdp_render.h"
#include "ym2612_front.h"

#if defined(__SANITIZE_ADDRESS__)
#define STATE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STATE_ASAN 1
#endif
#endif
#ifdef STATE_ASAN
#include <sanitizer/asan_interface.h>
#endif

static_assert(std::endian::native == std::endian::little, "raw records are stored in host order");
static_assert(sizeof(GenesisMachine) + 24 == kMachineBytes);

int32_t g_early_return;
uint8_t g_controller1_buttons;
uint8_t g_controller2_buttons;
int32_t s_own_vint_latched;
int32_t s_own_hint_latched;
int32_t s_pending_irq;
int32_t s_state_requested;
int32_t g_ws_margin;

namespace {


// ---------------------------------------------------------------- "exec"

// Offsets within the stack image that follows the 12-byte head.
enum : size_t {
    kImgTag = 0,
    kImgStackLow = 8,
    kImgStackHigh = 16,
    kImgStart = 24,
    kImgCount = 32,
    kImgContextSize = 40,
    kImgZero = 44,
    kImgContext = 48,
};
static_assert(kImgContext + sizeof(FiberContext) == kExecImageHead);

struct StackImage {
    uintptr_t low, high, start, sp;
    size_t count;
};

// The suspended game coroutine's live stack, when there is one to save.
bool stack_image_of(StackImage *img) {
    Fiber *f = s_game_fiber;
    if (!f || f->magic != kFiberMagic || !f->coro) return false;
    if (f == s_current) as_created("fiber_snapshot_bound");
    if (fiber_coro_status(f->coro) != kCoroSuspended) return false;
    const uintptr_t low = reinterpret_cast<uintptr_t>(f->stack_low);
    const uintptr_t high = reinterpret_cast<uintptr_t>(f->stack_high);
    const uintptr_t sp = f->coro->ctx.rsp;
    if (sp < low || sp > high) return false;
    img->low = low;
    img->high = high;
    img->sp = sp;
    img->start = sp - low >= kExecRedZone ? sp - kExecRedZone : low;
    img->count = high - img->start;
    return true;
}

// The suspended stack holds the sanitizer's stale redzones of frames that
// are gone; copying them is not an access of those frames.
void stack_unpoison(uintptr_t start, size_t count) {
#ifdef STATE_ASAN
    ASAN_UNPOISON_MEMORY_REGION(reinterpret_cast<void *>(start), count);
#else
    (void)start, (void)count;
#endif
}

uint32_t u(int32_t v) { return static_cast<uint32_t>(v); }
int32_t s(uint32_t v) { return static_cast<int32_t>(v); }

// The "timing" payload behind the stack image, one row per field at its
// pinned offset: save, load, the settle of a state-file load and power-on
// all walk this one list. Offset 0 holds the tag and offset 40 the flags
// word (bit 0 vertical, bit 1 horizontal interrupt armed).
enum class Tm : uint8_t {
    kPlain,   // four bytes, as held
    kRaster,  // eight bytes, relative to the raster
    kArmed,   // as kRaster; 0 means not armed, told by its bit in the flags word
};
enum class Settle : uint8_t { kKeep, kValue, kCopy };

struct TimingField {
    uint16_t offset;
    Tm kind;
    uint8_t held;             // bytes of the global
    void *global;
    uint8_t flag;             // kArmed: its bit in the flags word
    Settle settle;
    uint64_t settle_value;    // kValue: the value (relative to the raster for kRaster)
    const uint32_t *settle_from;  // kCopy: the global it takes
    uint64_t power_on;        // with the raster at 0
};

constexpr size_t kTmFlags = 40;

#define TM_FIELD(offset, kind, global, flag, settle, value, from, power_on) \
    TimingField { offset, Tm::kind, sizeof(global), &(global), flag, Settle::settle, value, from, power_on }
#define TM_PLAIN(offset, global, settle, value, from) TM_FIELD(offset, kPlain, global, 0, settle, value, from, 0)

constexpr TimingField kTimingFields[] = {
    TM_FIELD(4, kRaster, g_clock.cpu_master, 0, kValue, 0, nullptr, kPowerOnCpuMaster),
    TM_FIELD(12, kRaster, g_clock.refresh_at, 0, kValue, kRefreshPeriod, nullptr, kPowerOnRefreshAt),
    TM_FIELD(20, kArmed, g_clock.vint_at, 1, kValue, 0, nullptr, 0),
    TM_FIELD(28, kArmed, g_clock.hint_at, 2, kValue, 0, nullptr, 0),
    TM_PLAIN(36, g_clock.last_stamp, kCopy, 0, &g_cycles.counter),
    TM_PLAIN(44, g_clock.started, kValue, 0, nullptr),
    TM_PLAIN(48, g_clock.irq_depth, kValue, 0, nullptr),
    TM_PLAIN(52, g_clock.pacing, kValue, 0, nullptr),
    TM_PLAIN(56, g_clock.current_pc, kCopy, 0, &g_cpu.PC),
    TM_PLAIN(60, g_clock.access_cost, kValue, 0, nullptr),
    TM_PLAIN(64, g_clock.sr_write_charge, kValue, 0, nullptr),
    TM_PLAIN(68, g_catchup.smooth_gameplay, kKeep, 0, nullptr),
    TM_PLAIN(72, g_catchup.left, kValue, 0, nullptr),
    TM_PLAIN(76, g_catchup.used, kValue, 0, nullptr),
    TM_PLAIN(80, g_catchup.waiting_for_irq, kValue, 0, nullptr),
    TM_PLAIN(84, g_game.yield_pending_pc, kKeep, 0, nullptr),
    TM_PLAIN(88, g_game.resume_along_stack, kKeep, 0, nullptr),
};
#undef TM_PLAIN
#undef TM_FIELD

constexpr size_t timing_stored(const TimingField &f) { return f.kind == Tm::kPlain ? 4 : 8; }

// The rows follow the tag without gap or overlap, around the flags word, up
// to the payload's end.
constexpr bool timing_fields_cover() {
    size_t at = 4;
    for (const TimingField &f : kTimingFields) {
        if (at == kTmFlags) at += 4;
        if (f.offset != at) return false;
        at += timing_stored(f);
    }
    return at == kExecTimingBytes;
}
static_assert(timing_fields_cover(), "kTimingFields does not describe the whole timing payload");

uint64_t timing_get(const TimingField &f) {
    uint64_t v = 0;
    std::memcpy(&v, f.global, f.held);
    return v;
}
void timing_set(const TimingField &f, uint64_t v) { std::memcpy(f.global, &v, f.held); }

void timing_save(uint8_t *t) {
    const uint64_t r = g_clock.raster_master;
    uint32_t flags = 0;
    le_put32(t, kExecTimingTag);
    #pragma GCC unroll 32  // the rows are constants: straight-line code, as a hand-written list
    for (const TimingField &f : kTimingFields) {
        const uint64_t v = timing_get(f);
        if (f.kind == Tm::kPlain) {
            le_put32(t + f.offset, static_cast<uint32_t>(v));
        } else if (f.kind == Tm::kArmed && v == 0) {
            le_put64(t + f.offset, 0);
        } else {
            le_put64(t + f.offset, v - r);
            if (f.kind == Tm::kArmed) flags |= f.flag;
        }
    }
    le_put32(t + kTmFlags, flags);
}

bool timing_valid(const uint8_t *t) { return le_get32(t) == kExecTimingTag && le_get32(t + kTmFlags) <= 3; }

void timing_load(const uint8_t *t) {
    const uint64_t r = g_clock.raster_master;
    const uint32_t flags = le_get32(t + kTmFlags);
    #pragma GCC unroll 32  // the rows are constants: straight-line code, as a hand-written list
    for (const TimingField &f : kTimingFields) {
        if (f.kind == Tm::kPlain)
            timing_set(f, le_get32(t + f.offset));
        else if (f.kind == Tm::kArmed && !(flags & f.flag))
            timing_set(f, 0);
        else
            timing_set(f, r + le_get64(t + f.offset));
    }
}

// ---------------------------------------------------------------- "sched"


// ---------------------------------------------------------------- "machine"

// Host pointers are process-local: the stored copy carries zeros instead.
void clear_host_pointers(uint8_t *image) {
    for (uint32_t offset : kHostPointerOffsets) std::memset(image + offset, 0, sizeof(void *));
}

// A stored record's indices and flags must be ones the chips can hold:
// another value would index past a table or put a chip in no real state.
bool machine_record_sane(const uint8_t *image) {
    auto u8 = [image](size_t at) { return image[at]; };
    auto u32 = [image](size_t at) { return le_get32(image + at); };
    const size_t fifo = offsetof(GenesisMachine, vdp.fifo_pos);
    if (le_get64(image + fifo) > 3) return false;
    if (u8(offsetof(GenesisMachine, vdp.code)) > 0x3F) return false;
    if (u8(offsetof(GenesisMachine, vdp.ctrl_pending)) > 1) return false;
    if (u8(offsetof(GenesisMachine, vdp.toggle_kind)) > 2) return false;
    if (u32(offsetof(GenesisMachine, bus.z80_bank)) > 0x1FF) return false;
    if (u8(offsetof(GenesisMachine, bus.z80_busreq)) > 1) return false;
    if (u8(offsetof(GenesisMachine, bus.z80_reset_line)) > 1) return false;
    if (u8(offsetof(GenesisMachine, bus.z80_reset_pending)) > 1) return false;
    if (u8(offsetof(GenesisMachine, bus.ym_part)) > 1) return false;
    for (size_t i = 0; i < 2; ++i)
        if (u8(offsetof(GenesisMachine, bus.pad_type) + i) > 1) return false;
    if (u8(offsetof(GenesisMachine, z80.im)) > 2) return false;
    if (u8(offsetof(GenesisMachine, z80.ei_delay)) > 1) return false;
    return true;
}

}  // namespace

size_t glue_rb_exec_save(void *out, size_t capacity) {
    StackImage img{};
    const bool has_stack = stack_image_of(&img);
    const size_t image = has_stack ? kExecImageHead + img.count : 0;
    const size_t need = kExecHeadBytes + image + kExecTimingBytes;
    if (!out) return need;
    if (capacity < need) return 0;
    uint8_t *p = static_cast<uint8_t *>(out);
    le_put64(p, reinterpret_cast<uint64_t>(g_tarvex_native_frame));
    le_put32(p + 8, static_cast<uint32_t>(image));
    timing_save(p + kExecHeadBytes + image);
    if (!has_stack) return need;
    uint8_t *h = p + kExecHeadBytes;
    le_put64(h + kImgTag, kExecStackTag);
    le_put64(h + kImgStackLow, img.low);
    le_put64(h + kImgStackHigh, img.high);
    le_put64(h + kImgStart, img.start);
    le_put64(h + kImgCount, img.count);
    le_put32(h + kImgContextSize, sizeof(FiberContext));
    le_put32(h + kImgZero, 0);
    std::memcpy(h + kImgContext, &s_game_fiber->coro->ctx, sizeof(FiberContext));
    stack_unpoison(img.start, img.count);
    std::memcpy(h + kExecImageHead, reinterpret_cast<const void *>(img.start), img.count);
    return need;
}

int glue_rb_exec_load(const void *in, size_t length) {
    const uint8_t *p = static_cast<const uint8_t *>(in);
    if (!p || length < kExecHeadBytes) return 0;
    const uint64_t frame_at = le_get64(p);
    const uint32_t image = le_get32(p + 8);
    if (length != kExecHeadBytes + static_cast<size_t>(image) + kExecTimingBytes) return 0;
    const uint8_t *timing = p + kExecHeadBytes + image;
    if (!timing_valid(timing)) return 0;
    // The dispatch frame is a host pointer: it is taken only when it names the
    // running process's own state, never on the data's word alone.
    if (image == 0) {
        if (frame_at != 0 && frame_at != reinterpret_cast<uint64_t>(g_tarvex_native_frame)) return 0;
        g_tarvex_native_frame = reinterpret_cast<NativeFrame *>(frame_at);
        timing_load(timing);
        return 1;
    }
    Fiber *f = s_game_fiber;
    if (!f || f->magic != kFiberMagic || !f->coro) return 0;
    if (f == s_current) as_created("fiber_snapshot_load");
    if (fiber_coro_status(f->coro) != kCoroSuspended) return 0;
    if (image < kExecImageHead) return 0;

    const uint8_t *h = p + kExecHeadBytes;
    const uintptr_t low = reinterpret_cast<uintptr_t>(f->stack_low);
    const uintptr_t high = reinterpret_cast<uintptr_t>(f->stack_high);
    const uint64_t start = le_get64(h + kImgStart);
    const uint64_t count = le_get64(h + kImgCount);
    FiberContext ctx;
    std::memcpy(&ctx, h + kImgContext, sizeof ctx);
    // Stack addresses are this process's: an image from elsewhere never matches.
    if (le_get64(h + kImgTag) != kExecStackTag) return 0;
    if (le_get32(h + kImgContextSize) != sizeof(FiberContext)) return 0;
    if (count != image - kExecImageHead) return 0;
    if (le_get64(h + kImgStackLow) != low || le_get64(h + kImgStackHigh) != high) return 0;
    if (start < low || start > high || high - start != count) return 0;
    if (ctx.rsp < start || ctx.rsp > high) return 0;
    // A live frame lies in the restored stack, above its saved stack pointer.
    if (frame_at != 0 && (frame_at < ctx.rsp || frame_at > high - sizeof(NativeFrame) || frame_at % alignof(NativeFrame)))
        return 0;
    NativeFrame *frame = reinterpret_cast<NativeFrame *>(frame_at);

    stack_unpoison(static_cast<uintptr_t>(start), count);
    std::memcpy(reinterpret_cast<void *>(start), h + kExecImageHead, count);
    FiberCoro *co = f->coro;
    co->ctx = ctx;
    std::memset(&co->back, 0, sizeof co->back);  // no resumer until the next resume
    co->state = kCoroSuspended;
    g_tarvex_native_frame = frame;
    timing_load(timing);
    return 1;
}

void glue_timing_settle(void) {
    const uint64_t r = g_clock.raster_master;
    #pragma GCC unroll 32  // the rows are constants: straight-line code, as a hand-written list
    for (const TimingField &f : kTimingFields) {
        if (f.settle == Settle::kKeep) continue;
        const uint64_t v = f.settle == Settle::kCopy ? *f.settle_from : f.settle_value;
        timing_set(f, f.kind == Tm::kPlain ? v : (f.kind == Tm::kArmed && v == 0 ? 0 : r + v));
    }
}

void glue_timing_power_on(void) {
    g_clock.raster_master = 0;
    for (const TimingField &f : kTimingFields) timing_set(f, f.power_on);
}

namespace {

// The "sched" payload, one row per field at its pinned offset: save, load,
// power-on and the game fiber's restart all walk this one list. A field
// stored in fewer bytes than its global keeps the low bytes (host order is
// little-endian, as asserted above). Offsets 0x22-0x23 and 0x70 are zero and
// 0x34 says which pending-unwind counter is active.
struct SchedField {
    uint16_t offset;
    uint8_t stored;      // bytes in the payload
    uint8_t held;        // bytes of the global
    void *global;
    uint32_t power_on;   // value at power-on, and after a restart when cleared by it
    bool restart;        // cleared by glue_restart_game_fiber
};

#define SCHED_FIELD(offset, stored, global, power_on, restart) \
    SchedField { offset, stored, sizeof(global), &(global), power_on, restart }

const SchedField kSchedFields[] = {
    SCHED_FIELD(0x00, 8, g_frame_count, 0, false),
    SCHED_FIELD(0x08, 4, g_cycles.accumulator, 0, true),
    SCHED_FIELD(0x0C, 4, g_cycles.vblank_threshold, kPowerOnVblankThreshold, false),
    SCHED_FIELD(0x10, 4, g_cycles.counter, 0, true),
    SCHED_FIELD(0x14, 4, g_cycles.stamp_rebase, 0, false),
    SCHED_FIELD(0x18, 4, g_bus_ring.hybrid_cycles, 0, false),
    SCHED_FIELD(0x1C, 4, g_ws_margin, 0, false),
    SCHED_FIELD(0x20, 1, g_controller1_buttons, 0, false),
    SCHED_FIELD(0x21, 1, g_controller2_buttons, 0, false),
    SCHED_FIELD(0x24, 4, g_slice.vblank_fired, 0, true),
    SCHED_FIELD(0x28, 4, g_slice.vblank_executed, 0, true),
    SCHED_FIELD(0x2C, 4, g_rte.real, 0, false),
    SCHED_FIELD(0x30, 4, g_rte.dummy, 0, false),
    SCHED_FIELD(0x38, 4, g_early_return, 0, false),
    SCHED_FIELD(0x3C, 4, g_line_slice_budget.irq_service, 0, false),
    SCHED_FIELD(0x40, 4, g_game.running, 0, true),
    SCHED_FIELD(0x44, 4, g_game.resume_pc, 0, false),
    SCHED_FIELD(0x48, 4, g_game.yield_site, kYieldNone, true),
    SCHED_FIELD(0x4C, 4, g_slice.cpu_clock, 0, true),
    SCHED_FIELD(0x50, 4, g_line_slice_budget.clock_divisor, 1, true),
    SCHED_FIELD(0x54, 4, g_slice.cpu_stalls, 0, true),
    SCHED_FIELD(0x58, 4, g_slice.irq_in_progress, 0, false),
    SCHED_FIELD(0x5C, 4, g_line_slice_budget.chunk, 0, true),
    SCHED_FIELD(0x60, 4, g_game.yielded_vblank, 0, true),
    SCHED_FIELD(0x64, 4, g_slice.irq_cycle_debt, 0, true),
    SCHED_FIELD(0x68, 4, g_slice.irq_cycle_debt_level, 0, true),
    SCHED_FIELD(0x6C, 4, g_line_slice_budget.audio_start, 0, false),
    SCHED_FIELD(0x74, 4, g_line_slice_budget.interleave, 0, true),
    SCHED_FIELD(0x78, 4, g_slice.chunk_cycles, 0, true),
    SCHED_FIELD(0x7C, 4, s_own_vint_latched, 0, false),
    SCHED_FIELD(0x80, 4, s_own_hint_latched, 0, false),
    SCHED_FIELD(0x84, 4, s_pending_irq, 0, false),
    SCHED_FIELD(0x88, 4, s_state_requested, 0, false),
    SCHED_FIELD(0x8C, 4, s_state_parked, 0, false),
    SCHED_FIELD(0x90, 4, g_bus_watch.spin_addr, 0, false),
    SCHED_FIELD(0x94, 4, g_bus_watch.spin_count, 0, false),
    SCHED_FIELD(0x98, 4, g_bus_watch.z80poll_addr, 0, false),
    SCHED_FIELD(0x9C, 4, g_bus_watch.z80poll_streak, 0, false),
    SCHED_FIELD(0xA0, 4, s_in_floor, 0, false),
    SCHED_FIELD(0xA4, 4, g_bus_watch.accesses, 0, true),
    SCHED_FIELD(0xA8, 4, g_rte.split_sp_popped, 0, false),
    SCHED_FIELD(0xAC, 4, g_slice.native_pc_scope, 0, true),
    SCHED_FIELD(0xB0, 4, g_slice.native_instruction_open, 0, true),
    SCHED_FIELD(0xB4, 4, g_slice.native_vblank_completed, 0, true),
};
#undef SCHED_FIELD
constexpr size_t kSchedRteFlag = 0x34;
static_assert(kSchedBytes == 0xB8);

void sched_set(const SchedField &f, uint64_t v) { std::memcpy(f.global, &v, f.held); }

void sched_reset(bool restart_only) {
    for (const SchedField &f : kSchedFields)
        if (f.restart || !restart_only) sched_set(f, f.power_on);
}

}  // namespace

void glue_sched_power_on(void) {
    sched_reset(false);
    g_rte.pending = &g_rte.real;
}

void glue_sched_restart(void) { sched_reset(true); }

size_t glue_rb_sched_save(void *out, size_t capacity) {
    if (!out) return kSchedBytes;
    if (capacity < kSchedBytes) return 0;
    uint8_t *p = static_cast<uint8_t *>(out);
    std::memset(p, 0, kSchedBytes);
    for (const SchedField &f : kSchedFields) {
        uint64_t v = 0;
        std::memcpy(&v, f.global, f.held);
        for (unsigned i = 0; i < f.stored; ++i) p[f.offset + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    le_put32(p + kSchedRteFlag, g_rte.pending == &g_rte.dummy ? 1 : 0);
    return kSchedBytes;
}

int glue_rb_sched_load(const void *in, size_t length) {
    const uint8_t *p = static_cast<const uint8_t *>(in);
    if (!p || length != kSchedBytes) return 0;
    const uint32_t pc_scope = le_get32(p + 0xAC);
    const int32_t open = s(le_get32(p + 0xB0));
    if (pc_scope > 1) return 0;
    if (open < 0 || static_cast<uint32_t>(open) > pc_scope) return 0;
    if (le_get32(p + 0xB4) > 1) return 0;
    // A counter at its fatal limit would end the next frame with a false
    // crash report.
    if (le_get32(p + 0xA4) >= kBusWatchdogLimit) return 0;

    for (const SchedField &f : kSchedFields) {
        uint64_t v = 0;
        for (unsigned i = 0; i < f.stored; ++i) v |= static_cast<uint64_t>(p[f.offset + i]) << (8 * i);
        sched_set(f, v);
    }
    g_rte.pending = le_get32(p + kSchedRteFlag) != 0 ? &g_rte.dummy : &g_rte.real;
    return 1;
}

size_t machine_rb_save(void *out, size_t capacity) {
    if (!out) return kMachineBytes;
    if (capacity < kMachineBytes) return 0;
    uint8_t *p = static_cast<uint8_t *>(out);
    std::memcpy(p, &g_machine, sizeof g_machine);
    clear_host_pointers(p);
    uint8_t *t = p + sizeof g_machine;
    le_put64(t, g_snd_frame);
    le_put32(t + 8, u(g_snd_line));
    le_put32(t + 12, s_pending_68k_stall);
    le_put32(t + 16, u(s_unlimited_sprites));
    le_put32(t + 20, 0);
    return kMachineBytes;
}

namespace {

// What follows the console record in a stored image: in the "machine"
// section the u64 sound frame, the sound line, the pending stall, the sprite
// limit and a zero word; in the save-state stream the sound frame alone.
constexpr size_t kSectionTailBytes = kMachineBytes - sizeof(GenesisMachine);
constexpr size_t kStreamTailBytes = kStreamMachineBytes - sizeof(GenesisMachine);
static_assert(kSectionTailBytes == 24 && kStreamTailBytes == 8);

// The console record from a stored image with its tail (one of the two
// above), put in place as the running machine's: the image's chips with this
// machine's host pointers and save-RAM window, then the tail's fields and
// the colours the CRAM holds. 0 when the record holds a value no chip can
// take, with nothing changed.
int machine_image_load(const uint8_t *image, size_t tail) {
    if (!machine_record_sane(image)) return 0;
    gvdp_hd_reset();
    machine_adopt_image(image);
    const uint8_t *t = image + sizeof g_machine;
    g_snd_frame = le_get64(t);
    if (tail == kSectionTailBytes) {
        g_snd_line = s(le_get32(t + 8));
        s_pending_68k_stall = le_get32(t + 12);
        s_unlimited_sprites = le_get32(t + 16) != 0 ? 1 : 0;
    }
    gvdp_rebuild_colours(&g_machine.vdp);
    return 1;
}

// The glue record, one row per field at its pinned offset: save and load
// walk this one list. A latch is stored as one byte, 1 when set.
struct GlueField {
    uint8_t offset;
    uint8_t stored;  // bytes in the record
    uint8_t held;    // bytes of the global
    void *global;
    bool latch;
};

#define GLUE_FIELD(offset, stored, global, latch) GlueField{offset, stored, sizeof(global), &(global), latch}

constexpr GlueField kGlueFields[] = {
    GLUE_FIELD(0, sizeof(M68kRegisters), g_cpu, false),
    GLUE_FIELD(kGlueFrameCountAt, 8, g_frame_count, false),
    GLUE_FIELD(kGlueCycleAccAt, 4, g_cycles.accumulator, false),
    GLUE_FIELD(kGlueVblankAt, 4, g_cycles.vblank_threshold, false),
    GLUE_FIELD(kGlueVintAt, 1, s_own_vint_latched, true),
    GLUE_FIELD(kGlueHintAt, 1, s_own_hint_latched, true),
};
#undef GLUE_FIELD

// The rows follow one another without gap or overlap up to the record's
// end; a field other than a latch is stored whole.
constexpr bool glue_fields_cover() {
    size_t at = 0;
    for (const GlueField &f : kGlueFields) {
        if (f.offset != at || (!f.latch && f.stored != f.held)) return false;
        at += f.stored;
    }
    return at == kGlueBytes;
}
static_assert(glue_fields_cover(), "kGlueFields does not describe the whole glue record");

}  // namespace

int machine_rb_load(const void *in, size_t length) {
    const uint8_t *p = static_cast<const uint8_t *>(in);
    if (!p || length != kMachineBytes) return 0;
    return machine_image_load(p, kSectionTailBytes);
}

void glue_save_state(FILE *file) {
    uint8_t rec[kGlueBytes];
    for (const GlueField &f : kGlueFields) {
        if (f.latch) {
            uint64_t v = 0;
            std::memcpy(&v, f.global, f.held);
            rec[f.offset] = v != 0 ? 1 : 0;
        } else {
            std::memcpy(rec + f.offset, f.global, f.stored);
        }
    }
    // Waiting at a line end, the game has not run the instruction it stopped
    // before; the record names that one, so a reader starts there.
    if (g_game.yield_site == kYieldBudget && g_clock.pacing) le_put32(rec + offsetof(M68kRegisters, PC), g_game.yield_pending_pc);
    fwrite(rec, 1, sizeof rec, file);
}

void glue_load_state(FILE *file) {
    gvdp_hd_reset();
    uint8_t rec[kGlueBytes];
    if (fread(rec, 1, sizeof rec, file) != sizeof rec) return;
    for (const GlueField &f : kGlueFields) {
        if (f.latch) {
            const uint64_t v = rec[f.offset] != 0 ? 1 : 0;
            std::memcpy(f.global, &v, f.held);
        } else {
            std::memcpy(f.global, rec + f.offset, f.stored);
        }
    }
}

int machine_load_state(FILE *file) {
    // Read whole before touching the machine, so a short file changes nothing.
    static uint8_t s_image[kStreamMachineBytes];
    if (fread(s_image, 1, sizeof s_image, file) != sizeof s_image) return 0;
    return machine_image_load(s_image, kStreamTailBytes);
}

// ---------------------------------------------------------------- stream

namespace {

// Instruction fetches from ROM and from a stream's own work RAM, before that
// RAM is the machine's.
struct StreamFetch {
    static inline const uint8_t *s_ram;
    static uint16_t fetch16(uint32_t address) {
        const uint32_t a = address & 0xFFFFFF;
        if (a >= 0xFF0000) return static_cast<uint16_t>(s_ram[a & 0xFFFF] << 8 | s_ram[(a + 1) & 0xFFFF]);
        if (a + 1 < kRomWindowSize) return static_cast<uint16_t>(g_rom[a] << 8 | g_rom[a + 1]);
        return 0xFFFF;
    }
};

}  // namespace

const char *state_stream_refusal(const uint8_t *head) {
    M68kRegisters r;
    std::memcpy(&r, head, sizeof r);
    const uint32_t pc = r.PC & 0xFFFFFF;
    if (r.SR & ~kSrImplemented) return "the status register holds bits the 68000 does not have";
    // The machine runs the 68000 on one stack pointer, in supervisor mode. In
    // user mode A7 is the user's stack and an interrupt goes to the
    // supervisor's, which the record does not hold.
    if (!(r.SR & kSrS)) return "the 68000 is in user mode, whose supervisor stack the state does not hold";
    if (pc & 1) return "the resumed instruction lies at an odd address";
    if (pc >= kRomWindowSize && pc < 0xFF0000) return "the resumed instruction lies outside ROM and work RAM";
    StreamFetch::s_ram = head + kStreamRamAt;
    DecodedInsn in;
    m68k_decode_t<StreamFetch>(pc, &in);
    if (in.op == kOpNone || in.op == kOpInvalid || in.op == kOpMovec)
        return "the resumed instruction is none the 68000 runs";
    // An interrupt stacks six bytes below A7, which its handler's return reads
    // back through the bus: they must lie in work RAM, at an even address.
    if (r.A[7] & 1) return "the stack pointer is odd";
    const uint32_t frame = (r.A[7] - 6) & 0xFFFFFF;
    const bool interruptible = ((r.SR >> 8) & 7) < 6;
    if (interruptible && (frame < 0xFF0000 || frame > 0xFFFFFA))
        return "the stack pointer leaves no room in work RAM for an interrupt";
    if (!machine_record_sane(head + kStreamMachineAt)) return "the console record holds a value no chip can take";
    return nullptr;
}

namespace {

int stream_glue_write(FILE *f) {
    glue_save_state(f);
    return !ferror(f);
}

int stream_glue_read(FILE *f) {
    glue_load_state(f);
    return !feof(f) && !ferror(f);
}

int stream_ram_write(FILE *f) { return fwrite(g_ram, 1, kRamSize, f) == kRamSize; }
int stream_ram_read(FILE *f) { return fread(g_ram, 1, kRamSize, f) == kRamSize; }

// The "machine" section's copy up to and with the sound frame: host pointers
// stored as zero, so identical runs give identical files.
int stream_machine_write(FILE *f) {
    static uint8_t s_record[kMachineBytes];
    return machine_rb_save(s_record, sizeof s_record) == kMachineBytes &&
           fwrite(s_record, 1, kStreamMachineBytes, f) == kStreamMachineBytes;
}

int stream_fm_write(FILE *f) { return ym2612_save_state(f); }
int stream_psg_write(FILE *f) { return sega_psg_save(get_psg(), f); }
int stream_psg_read(FILE *f) { return sega_psg_load(get_psg(), f); }

struct StreamPiece {
    size_t fixed;  // bytes, or 0 for a piece that carries its length
    int (*write)(FILE *);
    int (*read)(FILE *);
    uint64_t HostMachineSizes::*size;
};

constexpr StreamPiece kStreamPieces[] = {
    {kGlueBytes, stream_glue_write, stream_glue_read, &HostMachineSizes::glue},
    {kRamSize, stream_ram_write, stream_ram_read, &HostMachineSizes::ram},
    {kStreamMachineBytes, stream_machine_write, machine_load_state, &HostMachineSizes::machine},
    {0, stream_fm_write, ym2612_load_state, &HostMachineSizes::fm},
    {kStreamPsgBytes, stream_psg_write, stream_psg_read, &HostMachineSizes::psg},
};

// The sum of the fixed sizes before a piece: its offset, up to the FM state
// (whose image sizes itself, so it adds nothing here).
constexpr size_t stream_offset(size_t piece) {
    size_t at = 0;
    for (size_t i = 0; i < piece; ++i) at += kStreamPieces[i].fixed;
    return at;
}
static_assert(stream_offset(1) == kStreamRamAt && stream_offset(2) == kStreamMachineAt);
static_assert(stream_offset(3) == kStreamFmAt, "the pieces before the FM state are not the header's");
static_assert(kStreamPieces[3].fixed == 0 && stream_offset(5) == kStreamFmAt + kStreamPsgBytes);

}  // namespace

int host_machine_write(FILE *file, HostMachineSizes *sizes) {
    HostMachineSizes got{};
    bool ok = true;
    for (const StreamPiece &p : kStreamPieces) {
        const long at = sizes ? ftell(file) : 0;
        ok = ok && p.write(file) != 0;
        const long end = sizes ? ftell(file) : 0;
        if (at >= 0 && end >= at) got.*p.size = static_cast<uint64_t>(end - at);
    }
    if (sizes) *sizes = got;
    return ok && !ferror(file) ? 1 : 0;
}

int host_machine_read(FILE *file) {
    for (const StreamPiece &p : kStreamPieces)
        if (!p.read(file)) return 0;
    return !ferror(file) ? 1 : 0;
}
