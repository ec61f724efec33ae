/*
 * Models a YM2612 twice over. Bus calls work out timer flags and the busy bit from access times
 * alone and touch no chip, while sound calls drive one shared emulated chip. Master clocks become
 * whole samples, which wait as runs of one DAC value until a register write, a read of output or a
 * state call has them rendered. Rendering mixes channels and DAC, applies gain and a low-pass, and
 * appends filtered and raw frames to scratch buffers that a read and a write index walk. A solo
 * path with its own filter state runs beside the main one. State calls render what is waiting
 * first, so saved or replaced chip state matches the samples already owed.
 */
#include "ym2612_front.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "le_bytes.h"
#include "sound_events.h"
#include "ym2612/ym2612_core.h"

namespace {

constexpr uint64_t kVideoFrameMaster = kFrameMasterClocks;
constexpr uint32_t kBusyClocks = 1344;
constexpr uint32_t kBusyGranule = 42;
constexpr int32_t kSoloOff = 127;
constexpr uint32_t kChunk = 64;

// ---------------------------------------------------------------- bus side

uint64_t ym_sample_of(uint64_t time) { return (time + kFmMasterPerSample - 1) / kFmMasterPerSample; }

// Folds the previous frame's overrun into the time base, then records how far
// this access lies past the current frame's end.
void ym_rebase(GenesisBus *bus, uint64_t time, uint64_t sample, bool check_overrun) {
    // Runs once per frame, on its first access. The carry must be added before the caller forms
    // its timer time, or that access would be placed too early by the last frame's overrun.
    if (bus->ym_frame != g_snd_frame) {
        bus->ym_time_base += bus->ym_carry;
        bus->ym_carry = 0;
        bus->ym_frame = g_snd_frame;
    }
    if (!check_overrun) return;
    // Both divisions round up, so `end` and `sample` share one grid. Only the largest overrun of
    // the frame is kept, since later accesses extend the same excess rather than add to it.
    uint64_t end = ((g_snd_frame + 1) * kVideoFrameMaster + kFmMasterPerSample - 1) / kFmMasterPerSample;
    if (sample > end && bus->ym_carry < sample - end) {
        bus->ym_carry = sample - end;
        if (FILE *f = audio_writedump())
            fprintf(f, "f=%lu %s %u mc=%u\n", static_cast<unsigned long>(g_snd_frame), "SKEW",
                    static_cast<unsigned>(sample - end), static_cast<unsigned>(time % kVideoFrameMaster));
    }
}

// The 10-bit register counts up to 1024: high 255 and low 3 give a period of 1 sample, zeros give
// 1024. The result is therefore never zero and can be divided by.
uint64_t ym_timer_a_period(const GenesisBus *bus) {
    return 1024 - (4u * bus->ym_timer_a_hi + bus->ym_timer_a_lo);
}

// Brings both timers up to sample time t. Several expiries in one gap set the flag once, and the
// due time jumps by whole periods to the first one beyond t: due 100, period 30, t 170 gives 100 +
// 30 * 3 = 190. The timer keeps running even when its flag is not enabled.
void ym_timers_catch_up(GenesisBus *bus, uint64_t t) {
    if (bus->ym_timer_a_on && t >= bus->ym_timer_a_due) {
        if (opn2::ym_mode_flag_a(bus->ym_mode)) bus->ym_status |= 1;
        uint64_t p = ym_timer_a_period(bus);
        bus->ym_timer_a_due += p * ((t - bus->ym_timer_a_due) / p + 1);
    }
    // Zero means no period has been set yet; the test below also keeps the division from seeing
    // it.
    uint64_t pb = bus->ym_timer_b_period;
    if (bus->ym_timer_b_on && pb != 0 && t >= bus->ym_timer_b_due) {
        if (opn2::ym_mode_flag_b(bus->ym_mode)) bus->ym_status |= 2;
        bus->ym_timer_b_due += pb * ((t - bus->ym_timer_b_due) / pb + 1);
    }
}

// ---------------------------------------------------------------- sound side

class MainIface final : public opn2::chip_interface {
public:
    ~MainIface() override {}
};

// The asserts below pin this layout, because the saved tail's size is computed from it.
struct SoloRecord {
    int32_t mask;         // kSoloOff, or bits 0-5 channels 1-6, bit 6 the DAC
    int32_t prev_in[2];   // previous gained input, left and right
    int32_t prev_out[2];  // previous filtered output
};
static_assert(sizeof(SoloRecord) == 20);
static_assert(offsetof(SoloRecord, prev_in) == 4);
static_assert(offsetof(SoloRecord, prev_out) == 12);

MainIface s_iface;
// Allocated once by ym2612_init and reset on later calls, so the pointer stays the same.
opn2::ym2612 *s_chip;
bool s_inited;
// Master clocks left over after whole samples were taken; ym2612_advance carries them to its next
// call.
uint32_t s_master_accum;
int16_t s_scratch[kFmScratchFrames][2];
int16_t s_raw_scratch[kFmScratchFrames][2];
// Frame indices into all the scratch arrays, with read at or below write. Both return to 0 only
// when the scratch is drained or the state is reset or loaded.
uint64_t s_scratch_read;
uint64_t s_scratch_write;
// Last gained input and last clamped output of the main low-pass, left then right.
int32_t s_fm_lpf_prev[2];
int32_t s_fm_lpf_out[2];
SoloRecord s_aud = {kSoloOff, {0, 0}, {0, 0}};
int16_t s_aud_scratch[kFmScratchFrames][2];
int16_t s_aud_raw[kFmScratchFrames][2];
int16_t s_aud_fm[kFmScratchFrames][2];
int16_t s_aud_fm_raw[kFmScratchFrames][2];
// True while the solo arrays hold frames of their own; otherwise readers take the main arrays. It
// may change only when no frames are pending, or the pending ones would be read from the wrong
// place.
bool s_aud_separate;
// True once the main path has rendered with solo off: s_aud's filter fields are then stale and the
// main filter state stands in for them.
bool s_aud_canonical_history;

// Samples asked for and not yet rendered, as runs of one DAC value. The
// synthesis reads neither the DAC register nor the address latch, so writes
// to those go to the chip at once and the samples before them wait; any other
// write, and anything that reads the output or the state, renders them first.
struct DacRun {
    uint32_t count;
    uint16_t dac;
};
constexpr uint32_t kMaxDacRuns = 1024;
DacRun s_runs[kMaxDacRuns];
uint32_t s_run_count;
uint32_t s_deferred;  // samples in s_runs

void ym_catch_up();

void ym_ensure_chip() {
    if (!s_inited) ym2612_init();
}

// The YM2612 DAC's step: non-negative values sit 4 above, negative 3 below.
inline int32_t fm_step(int32_t x) { return x >= 0 ? x + 4 : x - 3; }

inline int16_t clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// The one-pole low-pass's next output before clamping.
inline int64_t fm_lowpass(int32_t prev_out, int32_t prev_in, int32_t g) {
    // The weights add up to one: 46568 + 2 * 9484 = 65536, so a steady input passes at its own
    // level, give or take truncation. The 64-bit products leave room for inputs beyond 16 bits.
    return (46568 * static_cast<int64_t>(prev_out) + 9484 * (static_cast<int64_t>(prev_in) + g)) / 65536;
}

// The one-pole low-pass of a gained input g; keeps the unfiltered twin.
inline void fm_filter_gained(int32_t g, int32_t &prev_in, int32_t &prev_out, int16_t &filtered, int16_t &raw) {
    // Only the raw copy of the input is clamped. The history keeps g itself, while the output
    // history keeps the clamped value.
    raw = clamp16(g);
    filtered = clamp16(fm_lowpass(prev_out, prev_in, g));
    prev_in = g;
    prev_out = filtered;
}

// Gain 195/256, then the low-pass.
inline void fm_filter(int32_t sum, int32_t &prev_in, int32_t &prev_out, int16_t &filtered, int16_t &raw) {
    fm_filter_gained((sum * 195) / 256, prev_in, prev_out, filtered, raw);
}

// A mixed level x (the channels' steps and the DAC's share) scaled to the
// sum, x * 8192 / 390, and gained by 195/256, each truncated as fm_filter
// does; a table for every level the mix reaches (at most 6 * 264 + 263).
constexpr int32_t kGainSpan = 2048;
// Indexed by x + kGainSpan. The ends of the span give -32767 for x = -2048 and 32751 for x = 2047,
// so every entry fits 16 bits.
struct GainTable {
    int16_t g[2 * kGainSpan];
};
constexpr GainTable build_gain_table() {
    GainTable t{};
    for (int32_t x = -kGainSpan; x < kGainSpan; ++x)
        t.g[x + kGainSpan] = static_cast<int16_t>(((x * 8192) / 390 * 195) / 256);
    return t;
}
constexpr GainTable kGain = build_gain_table();

// Sets `wild` when x lies outside the table (then the gain may not fit 16 bits).
inline int32_t fm_gain(int32_t x, bool &wild) {
    // The unsigned cast folds both bounds into one test: an x below -2048 wraps to a huge value
    // and fails it too.
    if (static_cast<uint32_t>(x + kGainSpan) < 2u * kGainSpan) return kGain.g[x + kGainSpan];
    wild = true;
    return ((x * 8192) / 390 * 195) / 256;
}

inline bool fits16(int32_t v) { return v >= -32768 && v <= 32767; }


// The tail behind the chip image, as ym2612_front.h lists it.
static_assert(kFmStateTailBytes ==
              sizeof(s_master_accum) + sizeof(s_fm_lpf_prev) + sizeof(s_fm_lpf_out) + sizeof(SoloRecord));
// The "fm" payload around image and tail: the image length before, the
// count of pending frames after.
constexpr size_t kFmPayloadFixedBytes = 4 + kFmStateTailBytes + 4;

// Writes each field at a fixed little-endian offset, so the bytes do not depend on the host.
// fm_tail_read must use the same offsets.
void fm_tail_write(uint8_t *p) {
    le_put32(p, s_master_accum);
    le_put32(p + 4, static_cast<uint32_t>(s_fm_lpf_prev[0]));
    le_put32(p + 8, static_cast<uint32_t>(s_fm_lpf_prev[1]));
    le_put32(p + 12, static_cast<uint32_t>(s_fm_lpf_out[0]));
    le_put32(p + 16, static_cast<uint32_t>(s_fm_lpf_out[1]));
    // While the solo path has followed the main one, its filter state is the main one.
    const int32_t *in = s_aud_canonical_history ? s_fm_lpf_prev : s_aud.prev_in;
    const int32_t *out = s_aud_canonical_history ? s_fm_lpf_out : s_aud.prev_out;
    le_put32(p + 20, static_cast<uint32_t>(s_aud.mask));
    le_put32(p + 24, static_cast<uint32_t>(in[0]));
    le_put32(p + 28, static_cast<uint32_t>(in[1]));
    le_put32(p + 32, static_cast<uint32_t>(out[0]));
    le_put32(p + 36, static_cast<uint32_t>(out[1]));
}

// The decoded tail, held apart from the globals so that a loader can reject it before anything is
// overwritten.
struct FmTail {
    uint32_t accum;
    int32_t prev[2], out[2];
    SoloRecord solo;
};

FmTail fm_tail_read(const uint8_t *p) {
    FmTail t;
    t.accum = le_get32(p);
    t.prev[0] = static_cast<int32_t>(le_get32(p + 4));
    t.prev[1] = static_cast<int32_t>(le_get32(p + 8));
    t.out[0] = static_cast<int32_t>(le_get32(p + 12));
    t.out[1] = static_cast<int32_t>(le_get32(p + 16));
    t.solo.mask = static_cast<int32_t>(le_get32(p + 20));
    t.solo.prev_in[0] = static_cast<int32_t>(le_get32(p + 24));
    t.solo.prev_in[1] = static_cast<int32_t>(le_get32(p + 28));
    t.solo.prev_out[0] = static_cast<int32_t>(le_get32(p + 32));
    t.solo.prev_out[1] = static_cast<int32_t>(le_get32(p + 36));
    return t;
}

// Accepts 0 to 127; a negative mask becomes a large unsigned value and fails.
bool solo_mask_valid(int32_t mask) { return static_cast<uint32_t>(mask) <= static_cast<uint32_t>(kSoloOff); }

// Sets only the filter, accumulator and solo values. The caller must still set the scratch indices
// and both s_aud flags to suit them.
void fm_tail_apply(const FmTail &t) {
    s_master_accum = t.accum;
    std::memcpy(s_fm_lpf_prev, t.prev, sizeof(s_fm_lpf_prev));
    std::memcpy(s_fm_lpf_out, t.out, sizeof(s_fm_lpf_out));
    s_aud = t.solo;
}

std::vector<uint8_t> chip_blob() {
    std::vector<uint8_t> blob;
    opn2::saved_state st(blob, true);
    s_chip->save_restore(st);
    return blob;
}

bool chip_restore(std::vector<uint8_t> &blob) {
    opn2::saved_state st(blob, false);
    return s_chip->save_restore(st);
}

}  // namespace

// Bit 0 of the port tells a data write from an address write, and bit 1 picks the part. Timers are
// caught up to this moment before any register changes, so expiries already past are judged by the
// old mode and period.
void ym_write_side_effect(GenesisBus *bus, uint32_t port, uint32_t value, uint64_t time) {
    port &= 3;
    value &= 0xFF;
    uint64_t sample = ym_sample_of(time);
    // An address write folds in the last frame's carry but does not record a new overrun.
    ym_rebase(bus, time, sample, (port & 1) != 0);
    uint64_t t = sample + bus->ym_time_base;
    ym_timers_catch_up(bus, t);

    if ((port & 1) == 0) {
        uint8_t part = (port >> 1) & 1;
        bus->ym_addr[part] = static_cast<uint8_t>(value);
        bus->ym_part = part;
        return;
    }
    uint64_t m = time % kVideoFrameMaster;
    // Rounds the position within the frame up to a multiple of 42, then adds the busy time: m = 50
    // becomes 84, and the chip is busy until 84 + 1344 = 1428 clocks into the frame.
    bus->ym_busy_until = time - m + kBusyGranule * ((m + kBusyGranule - 1) / kBusyGranule) + kBusyClocks;
    // The part comes from the last address write, not from this port. Timer and mode registers are
    // handled for part 0 only.
    if (bus->ym_part != 0) return;
    switch (bus->ym_addr[0]) {
    case opn2::kRegTimerAHigh: bus->ym_timer_a_hi = static_cast<uint8_t>(value); break;
    case opn2::kRegTimerALow: bus->ym_timer_a_lo = static_cast<uint8_t>(value & 3); break;
    case opn2::kRegTimerB:
        bus->ym_timer_b = static_cast<uint8_t>(value);
        // Runs from 16 samples for 255 to 4096 for 0. A timer already running keeps its due time
        // and takes the new period from the next expiry on.
        bus->ym_timer_b_period = (256 - value) * 16ull;
        break;
    case opn2::kRegMode: {
        const uint8_t mode = static_cast<uint8_t>(value);
        // Flags are cleared after the catch-up above, so a write that resets a flag also clears an
        // expiry that fell just before it.
        if (opn2::ym_mode_reset_a(mode)) bus->ym_status &= ~1;
        if (opn2::ym_mode_reset_b(mode)) bus->ym_status &= ~2;
        bus->ym_mode = mode;
        // Only a change from off to on starts a new count. Writing the mode again with load still
        // set, for instance to clear a flag, leaves the due time alone.
        if (!bus->ym_timer_a_on && opn2::ym_mode_load_a(mode)) bus->ym_timer_a_due = t + ym_timer_a_period(bus);
        bus->ym_timer_a_on = opn2::ym_mode_load_a(mode);
        if (opn2::ym_mode_load_b(mode)) {
            if (!bus->ym_timer_b_on) {
                // Covers a timer started before its register was ever written: the period is
                // derived from the stored value.
                if (bus->ym_timer_b_period == 0) bus->ym_timer_b_period = (256 - bus->ym_timer_b) * 16ull;
                bus->ym_timer_b_due = t + bus->ym_timer_b_period;
            }
            bus->ym_timer_b_on = 1;
        } else {
            bus->ym_timer_b_on = 0;
        }
        break;
    }
    default: break;
    }
}

// Catches the timers up before building the byte, so an expiry since the last access shows at
// once. Reading does not clear the flags.
uint8_t ym_read_status(GenesisBus *bus, uint64_t time) {
    uint64_t sample = ym_sample_of(time);
    ym_rebase(bus, time, sample, true);
    ym_timers_catch_up(bus, sample + bus->ym_time_base);
    uint8_t status = static_cast<uint8_t>((bus->ym_status & 3) | (time < bus->ym_busy_until ? 0x80 : 0));
    // -1 means the environment has not been looked up yet; the answer is then kept for the whole
    // run.
    static int s_ymr_log = -1;
    if (s_ymr_log < 0) s_ymr_log = std::getenv("QZ5_YMR") != nullptr;
    if (s_ymr_log) {
        if (FILE *f = audio_writedump())
            fprintf(f, "f=%lu %s %u mc=%u\n", static_cast<unsigned long>(g_snd_frame), "YMR", status,
                    static_cast<unsigned>(time % kVideoFrameMaster));
    }
    return status;
}

void ym2612_init() {
    if (!s_chip) s_chip = new opn2::ym2612(s_iface);
    else s_chip->reset();
    // Samples still waiting are dropped, not rendered, since the chip they belonged to has just
    // been reset.
    s_run_count = s_deferred = 0;
    s_scratch_read = s_scratch_write = 0;
    s_master_accum = 0;
    s_fm_lpf_prev[0] = s_fm_lpf_prev[1] = 0;
    s_fm_lpf_out[0] = s_fm_lpf_out[1] = 0;
    // The mask is left out on purpose of this clearing: a solo choice outlives a reset, and
    // s_aud_separate below is derived from it.
    s_aud.prev_in[0] = s_aud.prev_in[1] = 0;
    s_aud.prev_out[0] = s_aud.prev_out[1] = 0;
    s_aud_canonical_history = false;
    s_inited = true;
    s_aud_separate = s_aud.mask != kSoloOff;
}

opn2::ym2612 *ym2612_chip() {
    // The caller may read or change the chip through this pointer, so the samples before that
    // point must be rendered first.
    if (s_chip) ym_catch_up();
    return s_chip;
}

void ym2612_write(uint32_t port, uint8_t value) {
    ym_ensure_chip();
    port &= 3;
    // Address writes and DAC data pass straight through, because each waiting run already carries
    // its own DAC value. Any other data write would alter how earlier samples sound, so those are
    // rendered before it lands.
    if ((port & 1) && s_chip->state().address != opn2::kRegDacData) ym_catch_up();
    s_chip->write(port, value);
}

namespace {

// Filters `count` samples of one constant input into the scratch from `w`.
// Once a sample leaves the filter as it found it, every later one repeats it.
void filter_constant(const int32_t sum[2], uint64_t w, uint32_t count) {
    // Stops at the first sample that leaves input and output history unchanged on both sides. If
    // none does, i ends at count and the copy loop below has nothing to do.
    uint32_t i = 0;
    for (; i < count; ++i) {
        bool same = true;
        for (int s = 0; s < 2; ++s) {
            const int32_t in = s_fm_lpf_prev[s], out = s_fm_lpf_out[s];
            fm_filter(sum[s], s_fm_lpf_prev[s], s_fm_lpf_out[s], s_scratch[w + i][s], s_raw_scratch[w + i][s]);
            same = same && s_fm_lpf_prev[s] == in && s_fm_lpf_out[s] == out;
        }
        if (same) break;
    }
    for (uint32_t j = i + 1; j < count; ++j) {
        for (int s = 0; s < 2; ++s) {
            s_scratch[w + j][s] = s_scratch[w + i][s];
            s_raw_scratch[w + j][s] = s_raw_scratch[w + i][s];
        }
    }
}

// The DAC's share of the four sums (left, right, solo left, solo right) at
// DAC value `dac`, with every channel's zero level.
void dac_base(const opn2::ym2612 &chip, uint32_t fm_mask, int32_t solo, uint16_t dac, int32_t base[4]) {
    // Every counted channel contributes 4 even when silent: 24 for six channels, or 20 for five
    // plus the DAC's own 4, so a silent mix has the same level either way.
    base[0] = base[1] = static_cast<int32_t>(std::popcount(fm_mask)) * fm_step(0);
    base[2] = base[3] = base[0];
    if (!chip.dac_enabled()) return;
    // Sign-extends a 9-bit value: 0x0FF gives 255 and steps to 259, 0x1FF gives -1 and steps to
    // -4, 0x100 gives -256 and steps to -259.
    const int32_t v = fm_step(static_cast<int32_t>(dac ^ 0x100) - 0x100);
    const uint8_t pan = chip.dac_pan();
    // A side the DAC is not panned to still gets the zero level of 4, not 0; otherwise panning
    // would shift the silent level.
    const int32_t dl = (pan & 0x80) ? v : 4, dr = (pan & 0x40) ? v : 4;
    const bool on = solo >> 6 & 1;
    base[0] += dl;
    base[1] += dr;
    base[2] += on ? dl : 4;
    base[3] += on ? dr : 4;
}

// Renders the deferred samples into the scratch.
void ym_catch_up() {
    if (s_deferred == 0) return;
    const int32_t solo = s_aud.mask;
    const bool soloing = solo != kSoloOff;
    const uint32_t sides = soloing ? 4 : 2;
    opn2::ym2612 &chip = *s_chip;
    static_assert(kChunk == opn2::ym2612::kRunMax);
    int16_t rows[opn2::ym2612::kChannels][kChunk];
    int32_t acc[4][kChunk];  // left, right, solo left, solo right
    int32_t gains[kChunk][2];
    bool wild = false;  // a level outside the gain table
    int32_t solo_sums[kChunk][2];
    // Nothing but DAC values and address latches has reached the chip since
    // the first deferred sample: the pans and the DAC's enable hold.
    const uint32_t fm_mask = chip.dac_enabled() ? 0x1F : 0x3F;
    // The run cursor lives across chunks, since run and chunk boundaries fall independently. The
    // next run is fetched only when a sample needs it, so the cursor does not step past the last
    // run.
    uint32_t run = 0, run_left = s_runs[0].count;
    int32_t base[4];
    dac_base(chip, fm_mask, solo, s_runs[0].dac, base);

    uint32_t n = s_deferred;
    while (n > 0) {
        const uint32_t chunk = std::min(n, kChunk);
        // No bounds check is needed here: emit_samples has already limited the waiting samples to
        // the room left in the scratch.
        const uint64_t w = s_scratch_write;
        // A non-zero result means the chunk needs no clock_run. On zero, the branch below clocks
        // the same samples itself.
        if (chip.clock_idle(chunk) != 0) {
            // An idle chip adds nothing over the zero levels: each run's part
            // of the chunk is one input, through the filter's settling shortcut.
            for (uint32_t i = 0; i < chunk;) {
                if (run_left == 0) {
                    run_left = s_runs[++run].count;
                    dac_base(chip, fm_mask, solo, s_runs[run].dac, base);
                }
                const uint32_t k = std::min(run_left, chunk - i);
                // Must truncate in the same steps as the gain table, or idle and active chunks
                // would differ in level. A base of 24 gives 24 * 8192 / 390 = 504, and the gain
                // makes that 383.
                const int32_t sum[2] = {(base[0] * 8192) / 390, (base[1] * 8192) / 390};
                filter_constant(sum, w + i, k);
                for (uint32_t j = i; soloing && j < i + k; ++j) {
                    solo_sums[j][0] = (base[2] * 8192) / 390;
                    solo_sums[j][1] = (base[3] * 8192) / 390;
                }
                i += k;
                run_left -= k;
            }
        } else {
            for (uint32_t s = 0; s < sides; ++s) std::memset(acc[s], 0, chunk * sizeof(acc[s][0]));
            for (uint32_t at = 0; at < chunk;) {
                uint32_t written = 0;
                // May cover fewer samples than asked, so the loop continues from `at`. Channels
                // absent from `written` add nothing and stay at their zero level.
                const uint32_t k = chip.clock_run(chunk - at, rows, at, &written);
                for (uint32_t left = written & fm_mask; left; left &= left - 1) {
                    const uint32_t c = static_cast<uint32_t>(__builtin_ctz(left));
                    const uint8_t pan = chip.state().ch[c].pan;
                    // All-ones or zero masks let the inner loop apply panning without branches.
                    const int32_t ml = (pan & 0x80) ? -1 : 0, mr = (pan & 0x40) ? -1 : 0;
                    const bool solo_on = soloing && (solo >> c & 1);
                    const int16_t *row = rows[c];
                    for (uint32_t i = at; i < at + k; ++i) {
                        // The channel's step above its zero level: fm_step(v) - fm_step(0).
                        const int32_t v = row[i];
                        // For v = -1 the step is -4, which is 8 below the zero level of 4, hence
                        // -1 - 7; for v = 10 it is 14 - 4 = 10.
                        const int32_t d = v >= 0 ? v : v - 7;
                        acc[0][i] += d & ml;
                        acc[1][i] += d & mr;
                        if (solo_on) {
                            acc[2][i] += d & ml;
                            acc[3][i] += d & mr;
                        }
                    }
                }
                at += k;
            }
            // The zero levels and the DAC's share, which changes run by run.
            for (uint32_t i = 0; i < chunk; ++i) {
                if (run_left == 0) {
                    run_left = s_runs[++run].count;
                    dac_base(chip, fm_mask, solo, s_runs[run].dac, base);
                }
                --run_left;
                gains[i][0] = fm_gain(acc[0][i] + base[0], wild);
                gains[i][1] = fm_gain(acc[1][i] + base[1], wild);
                if (soloing) {
                    // Left without the 195/256 gain, because fm_filter applies it to the solo sums
                    // further down.
                    solo_sums[i][0] = ((acc[2][i] + base[2]) * 8192) / 390;
                    solo_sums[i][1] = ((acc[3][i] + base[3]) * 8192) / 390;
                }
            }
            // The low-pass with both sides' state held in registers over the chunk.
            int32_t in_l = s_fm_lpf_prev[0], out_l = s_fm_lpf_out[0], in_r = s_fm_lpf_prev[1], out_r = s_fm_lpf_out[1];
            // The state is tested as well as the inputs because a loaded tail can hold any 32-bit
            // values. Once `wild` is set it stays set for this call; later chunks then take the
            // clamping path, which gives the same results.
            if (!wild && fits16(in_l) && fits16(out_l) && fits16(in_r) && fits16(out_r)) {
                // Inputs and state within 16 bits keep the raw copy and the
                // filter's weighted sum (at most 2^31 before the division)
                // within 16 bits: neither clamp can act.
                for (uint32_t i = 0; i < chunk; ++i) {
                    const int32_t gl = gains[i][0], gr = gains[i][1];
                    s_raw_scratch[w + i][0] = static_cast<int16_t>(gl);
                    s_raw_scratch[w + i][1] = static_cast<int16_t>(gr);
                    out_l = static_cast<int32_t>(fm_lowpass(out_l, in_l, gl));
                    out_r = static_cast<int32_t>(fm_lowpass(out_r, in_r, gr));
                    in_l = gl;
                    in_r = gr;
                    s_scratch[w + i][0] = static_cast<int16_t>(out_l);
                    s_scratch[w + i][1] = static_cast<int16_t>(out_r);
                }
            } else {
                for (uint32_t i = 0; i < chunk; ++i) {
                    int16_t fl, fr;
                    fm_filter_gained(gains[i][0], in_l, out_l, fl, s_raw_scratch[w + i][0]);
                    fm_filter_gained(gains[i][1], in_r, out_r, fr, s_raw_scratch[w + i][1]);
                    s_scratch[w + i][0] = fl;
                    s_scratch[w + i][1] = fr;
                }
            }
            // Must be stored before the next chunk, whose idle branch filters straight from these
            // globals.
            s_fm_lpf_prev[0] = in_l;
            s_fm_lpf_out[0] = out_l;
            s_fm_lpf_prev[1] = in_r;
            s_fm_lpf_out[1] = out_r;
        }
        if (soloing) {
            for (uint32_t i = 0; i < chunk; ++i)
                for (int s = 0; s < 2; ++s)
                    fm_filter(solo_sums[i][s], s_aud.prev_in[s], s_aud.prev_out[s], s_aud_scratch[w + i][s],
                              s_aud_raw[w + i][s]);
        } else {
            // Solo can be off while the arrays are still separate, after loading pending frames.
            // Copying the main output keeps the solo arrays continuous until they are drained.
            if (s_aud_separate) {
                std::memcpy(s_aud_scratch[w], s_scratch[w], chunk * sizeof(s_scratch[0]));
                std::memcpy(s_aud_raw[w], s_raw_scratch[w], chunk * sizeof(s_raw_scratch[0]));
            }
            s_aud_canonical_history = true;
        }
        s_scratch_write += chunk;
        n -= chunk;
    }
    s_run_count = 0;
    s_deferred = 0;
}

}  // namespace

// Only queues samples; the chip is not clocked here. With 8000 frames written and 100 waiting, a
// request for 200 is cut to 92, and the chip never runs for the rest.
void emit_samples(uint32_t n) {
    ym_ensure_chip();
    n = static_cast<uint32_t>(std::min<uint64_t>(n, kFmScratchFrames - s_scratch_write - s_deferred));
    if (n == 0) return;
    const uint16_t dac = s_chip->dac_data();
    // Joining onto the last run keeps the list short when the DAC value does not change between
    // calls.
    if (s_run_count > 0 && s_runs[s_run_count - 1].dac == dac) {
        s_runs[s_run_count - 1].count += n;
    } else {
        // Rendering empties the list. It turns waiting samples into written ones, so the room
        // computed above still holds.
        if (s_run_count == kMaxDacRuns) ym_catch_up();
        s_runs[s_run_count++] = DacRun{n, dac};
    }
    s_deferred += n;
}

void ym2612_advance(uint32_t master_clocks) {
    // Summed in 64 bits so that a large step cannot wrap. With 900 clocks left over and 1200 new
    // ones, 2100 gives 2 samples and leaves 84.
    uint64_t acc = static_cast<uint64_t>(s_master_accum) + master_clocks;
    if (acc >= kFmMasterPerSample) {
        s_master_accum = static_cast<uint32_t>(acc % kFmMasterPerSample);
        emit_samples(static_cast<uint32_t>(acc / kFmMasterPerSample));
    } else {
        s_master_accum = static_cast<uint32_t>(acc);
    }
}

void ym2612_render_pair(int16_t *dst, int16_t *raw, uint32_t n) {
    ym_catch_up();
    if ((!dst && !raw) || n == 0) return;
    // Hands out fewer than n frames when fewer are pending and leaves the rest of the buffers
    // untouched. No count is returned.
    uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(n, s_scratch_write - s_scratch_read));
    if (dst) std::memcpy(dst, s_scratch[s_scratch_read], take * sizeof(s_scratch[0]));
    if (raw) std::memcpy(raw, s_raw_scratch[s_scratch_read], take * sizeof(s_raw_scratch[0]));
    s_scratch_read += take;
    // Space is reclaimed only when every frame has been taken; a partial take frees no room for
    // emit_samples. With nothing pending, this is also the point where the solo arrays can be
    // switched on or off.
    if (s_scratch_read == s_scratch_write) {
        s_scratch_read = s_scratch_write = 0;
        s_aud_separate = s_aud.mask != kSoloOff;
    }
}

// Fills s_aud_fm and s_aud_fm_raw and returns the number of frames copied. The read index stays
// put, so a following ym2612_render_pair takes the same frames.
uint32_t ym2612_peek_audition(uint32_t n) {
    ym_catch_up();
    uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(n, s_scratch_write - s_scratch_read));
    const auto &src = s_aud_separate ? s_aud_scratch : s_scratch;
    const auto &src_raw = s_aud_separate ? s_aud_raw : s_raw_scratch;
    std::memcpy(s_aud_fm, src[s_scratch_read], take * sizeof(s_aud_fm[0]));
    std::memcpy(s_aud_fm_raw, src_raw[s_scratch_read], take * sizeof(s_aud_fm_raw[0]));
    return take;
}

uint32_t ym2612_pending_frames() {
    ym_catch_up();
    return static_cast<uint32_t>(s_scratch_write - s_scratch_read);
}

// Pending frames are not part of this format. A failed write returns at once and may leave a
// partial block in the file.
int ym2612_save_state(FILE *file) {
    ym_ensure_chip();
    ym_catch_up();
    std::vector<uint8_t> blob = chip_blob();
    uint8_t head[4], tail[kFmStateTailBytes];
    le_put32(head, static_cast<uint32_t>(blob.size()));
    fm_tail_write(tail);
    if (fwrite(head, 1, 4, file) != 4) return 0;
    if (fwrite(blob.data(), 1, blob.size(), file) != blob.size()) return 0;
    if (fwrite(tail, 1, kFmStateTailBytes, file) != kFmStateTailBytes) return 0;
    return 1;
}

int ym2612_load_state(FILE *file) {
    ym_ensure_chip();
    // Waiting samples belong to the old chip state; left queued, they would later be rendered with
    // the restored one.
    ym_catch_up();
    uint8_t head[4], tail[kFmStateTailBytes];
    if (fread(head, 1, 4, file) != 4) return 0;
    uint32_t len = le_get32(head);
    // Checked before the length is used to size the buffer.
    if (len > kFmStateImageMaxBytes) return 0;
    std::vector<uint8_t> blob(len);
    if (fread(blob.data(), 1, len, file) != len) return 0;
    if (fread(tail, 1, kFmStateTailBytes, file) != kFmStateTailBytes) return 0;
    FmTail t = fm_tail_read(tail);
    if (t.accum >= kFmMasterPerSample || !solo_mask_valid(t.solo.mask)) return 0;
    if (!chip_restore(blob)) return 0;
    fm_tail_apply(t);
    // Frames rendered before the load are discarded.
    s_scratch_read = s_scratch_write = 0;
    // The solo filter now has its own loaded history. Left true, this flag would make the next
    // save write the main filter's state in its place.
    s_aud_canonical_history = false;
    s_aud_separate = s_aud.mask != kSoloOff;
    return 1;
}

size_t sec_fm_save(void *out, size_t capacity) {
    uint8_t *buffer = static_cast<uint8_t *>(out);
    ym_ensure_chip();
    ym_catch_up();
    std::vector<uint8_t> blob = chip_blob();
    const uint32_t pending = static_cast<uint32_t>(s_scratch_write - s_scratch_read);
    // Each pending frame costs 16 bytes: four streams of stereo 16-bit samples. With 100 pending,
    // that is 1600 bytes on top of the image and 48 fixed bytes.
    const size_t need = blob.size() + kFmPayloadFixedBytes + 16ull * pending;
    if (!buffer) return need;
    if (capacity < need) return 0;
    uint8_t *p = buffer;
    le_put32(p, static_cast<uint32_t>(blob.size()));
    p += 4;
    std::memcpy(p, blob.data(), blob.size());
    p += blob.size();
    fm_tail_write(p);
    p += kFmStateTailBytes;
    le_put32(p, pending);
    p += 4;
    const size_t bytes = pending * 4ull;
    const uint64_t r = s_scratch_read;
    // Writes low byte first and moves p on, so the order of the four calls below fixes the layout;
    // sec_fm_load reads them in that same order.
    auto put_frames = [&](const int16_t (*src)[2]) {
        for (uint32_t i = 0; i < pending; ++i) {
            for (int s = 0; s < 2; ++s) {
                uint16_t v = static_cast<uint16_t>(src[r + i][s]);
                p[4 * i + 2 * s] = static_cast<uint8_t>(v);
                p[4 * i + 2 * s + 1] = static_cast<uint8_t>(v >> 8);
            }
        }
        p += bytes;
    };
    put_frames(s_scratch);
    put_frames(s_raw_scratch);
    // When no separate solo frames exist the main ones are written again, which keeps the
    // payload's shape the same in both cases.
    put_frames(s_aud_separate ? s_aud_scratch : s_scratch);
    put_frames(s_aud_separate ? s_aud_raw : s_raw_scratch);
    return need;
}

int sec_fm_load(const void *in, size_t length) {
    const uint8_t *buffer = static_cast<const uint8_t *>(in);
    ym_ensure_chip();
    ym_catch_up();
    if (!buffer || length < 4) return 0;
    const uint32_t len = le_get32(buffer);
    // Makes sure the tail and the pending count lie inside the buffer before they are read. The
    // cap on len also keeps the sum from overflowing.
    if (len > kFmStateImageMaxBytes || length < len + kFmPayloadFixedBytes) return 0;
    const uint8_t *p = buffer + 4 + len;
    FmTail t = fm_tail_read(p);
    p += kFmStateTailBytes;
    const uint32_t pending = le_get32(p);
    p += 4;
    // The length must match exactly, and the count must fit the scratch that get_frames fills from
    // index 0.
    if (pending > kFmScratchFrames || length != len + kFmPayloadFixedBytes + 16ull * pending) return 0;
    if (!solo_mask_valid(t.solo.mask)) return 0;
    std::vector<uint8_t> blob(buffer + 4, buffer + 4 + len);
    // Comes after the length and mask checks, so a payload they reject leaves the chip, filters
    // and scratch contents as they were.
    if (!chip_restore(blob)) return 0;
    fm_tail_apply(t);
    auto get_frames = [&](int16_t (*dst)[2]) {
        for (uint32_t i = 0; i < pending; ++i)
            for (int s = 0; s < 2; ++s)
                dst[i][s] = static_cast<int16_t>(p[4 * i + 2 * s] | (p[4 * i + 2 * s + 1] << 8));
        p += pending * 4ull;
    };
    get_frames(s_scratch);
    get_frames(s_raw_scratch);
    get_frames(s_aud_scratch);
    get_frames(s_aud_raw);
    s_scratch_read = 0;
    s_scratch_write = pending;
    // Loaded solo frames may differ from the main ones, so any pending frames force the separate
    // arrays, even with solo off.
    s_aud_separate = pending != 0 || s_aud.mask != kSoloOff;
    s_aud_canonical_history = false;
    return 1;
}
