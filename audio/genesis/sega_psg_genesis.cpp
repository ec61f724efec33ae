#include "sega_psg_genesis.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "identity_hash.h"
#include "le_bytes.h"
#include "psg_channels.h"

namespace {

constexpr size_t kStateBlockBytes = kPsgGenesisStateBytes;
constexpr size_t kSnapshotHeaderBytes = 68;

#define REG(field) PSG_FIELD(SegaPsgGenesisRegs, field, false)
constexpr PsgField kRegsFields[] = {
    REG(tone_period), PSG_FIELD(SegaPsgGenesisRegs, zero0, true), REG(tone_counter), REG(tone_output),
    REG(volume), REG(noise_control), REG(noise_counter), REG(noise_shift), REG(noise_flipflop),
    REG(noise_output), REG(latch), PSG_FIELD(SegaPsgGenesisRegs, zero1, true), REG(prev_out), REG(prev_raw),
};
#undef REG
static_assert(psg_fields_cover(kRegsFields, sizeof(SegaPsgGenesisRegs)), "a register is missing from kRegsFields");
constexpr size_t kRegsBytes = sizeof(SegaPsgGenesisRegs);

// The state block: the registers, then the clock remainder, the audition
// mask and the audition filter state; a snapshot adds the sample count.
enum : size_t {
    kBlockLeftover = kRegsBytes,
    kBlockMask = kRegsBytes + 4,
    kBlockAuditionRaw = kRegsBytes + 8,
    kBlockAuditionOut = kRegsBytes + 12,
    kBlockSamples = kRegsBytes + 16,
};
static_assert(kBlockSamples == kStateBlockBytes && kBlockSamples + 4 == kSnapshotHeaderBytes);

// ---- state ----

void reset_core(SegaPsgGenesisCore *c) {
    psg_channels_reset(c->regs);
    c->audition_prev_raw = 0;
    c->audition_prev_out = 0;
    c->write_index = 0;
    c->read_index = 0;
    c->leftover = 0;
    c->main_state_current = 0;
    c->audition_active = c->audition_mask != 15;
    c->initialised = 1;
}

inline SegaPsgGenesisCore *ready(void *p) { return psg_ready<SegaPsgGenesisCore, reset_core>(p); }

bool valid_context(const SegaPsgGenesisCore *c) {
    const SegaPsgGenesisRegs &r = c->regs;
    return psg_channels_valid(r) && r.noise_flipflop <= 1 && c->leftover < kPsgGenesisDivider &&
           psg_filter_valid(r.prev_out, r.prev_raw) && psg_filter_valid(c->audition_prev_out, c->audition_prev_raw) &&
           psg_in_range(c->audition_mask, 0, 15);
}

// The audition filter state as saved: the main one while they are the same.
inline int32_t saved_audition_raw(const SegaPsgGenesisCore *c) {
    return c->main_state_current ? c->regs.prev_raw : c->audition_prev_raw;
}
inline int32_t saved_audition_out(const SegaPsgGenesisCore *c) {
    return c->main_state_current ? c->regs.prev_out : c->audition_prev_out;
}

void encode_block(uint8_t *p, const SegaPsgGenesisCore *c) {
    psg_fields_encode(p, &c->regs, kRegsFields);
    le_put32(p + kBlockLeftover, c->leftover);
    le_put32(p + kBlockMask, (uint32_t)c->audition_mask);
    le_put32(p + kBlockAuditionRaw, (uint32_t)saved_audition_raw(c));
    le_put32(p + kBlockAuditionOut, (uint32_t)saved_audition_out(c));
}

// ---- noise register ----

inline uint16_t apply_matrix(const uint16_t *m, uint16_t v) {
    uint16_t out = 0;
    for (int i = 0; i < 16; ++i)
        if (v & (1u << i)) out ^= m[i];
    return out;
}

void square_matrix(const uint16_t *m, uint16_t *out) {
    for (int i = 0; i < 16; ++i) out[i] = apply_matrix(m, m[i]);
}

void build_jump_tables(SegaPsgGenesisCore *c) {
    for (int i = 0; i < 16; ++i) c->noise_jump[0][i] = (uint16_t)psg_noise_shift(1u << i, true);
    for (int j = 1; j < 13; ++j) square_matrix(c->noise_jump[j - 1], c->noise_jump[j]);
    c->jump_ready = 1;
}

// k shifts of the noise register at once.
uint16_t noise_jump(SegaPsgGenesisCore *c, uint16_t reg, bool white, uint64_t k) {
    if (!white) {
        const unsigned rot = (unsigned)(k & 15);
        return rot ? (uint16_t)((reg >> rot) | (reg << (16 - rot))) : reg;
    }
    if (!c->jump_ready) build_jump_tables(c);
    for (int j = 0; j < 13 && k; ++j, k >>= 1)
        if (k & 1) reg = apply_matrix(c->noise_jump[j], reg);
    if (k) { // beyond 2^13 shifts: keep squaring past the stored tables
        uint16_t m[16], sq[16];
        square_matrix(c->noise_jump[12], m);
        for (; k; k >>= 1) {
            if (k & 1) reg = apply_matrix(m, reg);
            square_matrix(m, sq);
            memcpy(m, sq, sizeof m);
        }
    }
    return reg;
}

// ---- sample generation ----

// A counter that starts at c and reloads with p: how many reloads happen in
// n samples, and where the counter ends.
inline uint64_t count_through(int32_t &counter, int32_t p, uint64_t n) {
    const uint64_t c = counter > 0 ? (uint64_t)counter : 1;
    if (n < c) {
        counter = (int32_t)(c - n);
        return 0;
    }
    const uint64_t past = n - c;
    counter = (int32_t)(p - (int32_t)(past % (uint64_t)p));
    return 1 + past / (uint64_t)p;
}

// A stretch of whole samples works on the core's registers copied into
// locals, which stay in machine registers through the loop; the phases below
// are force-inlined into one body, and the copy goes back at the end.
struct Stretch {
    SegaPsgGenesisCore *c;
    int32_t period[3], amp[4];
    int32_t noise_reload;
    bool white;
    int32_t mask;
    int32_t cnt0, cnt1, cnt2;
    int32_t out0, out1, out2;
    int32_t ncnt;
    uint32_t sr;
    int32_t ff, nout;
    int32_t xp, yp;   // the main low-pass: x', y'
    int32_t axp, ayp; // the audition low-pass
    uint64_t w;
};

// The core into a stretch.
__attribute__((always_inline)) inline Stretch stretch_load(SegaPsgGenesisCore *c) {
    const SegaPsgGenesisRegs &r = c->regs;
    Stretch s;
    s.c = c;
    for (int i = 0; i < 3; ++i) s.period[i] = psg_period(r.tone_period[i]);
    for (int i = 0; i < 4; ++i) s.amp[i] = SN_VOL[r.volume[i]];
    s.noise_reload = psg_noise_reload(r.noise_control, s.period[2]);
    s.white = psg_noise_white(r.noise_control);
    s.mask = c->audition_mask;
    s.cnt0 = r.tone_counter[0];
    s.cnt1 = r.tone_counter[1];
    s.cnt2 = r.tone_counter[2];
    s.out0 = r.tone_output[0];
    s.out1 = r.tone_output[1];
    s.out2 = r.tone_output[2];
    s.ncnt = r.noise_counter;
    s.sr = r.noise_shift;
    s.ff = r.noise_flipflop;
    s.nout = r.noise_output;
    s.xp = r.prev_raw;
    s.yp = r.prev_out;
    s.axp = c->audition_prev_raw;
    s.ayp = c->audition_prev_out;
    s.w = c->write_index;
    return s;
}

template <bool kAudition>
// The stretch back into the core (the audition filter only when it ran).
__attribute__((always_inline)) inline void stretch_store(const Stretch &s) {
    SegaPsgGenesisCore *c = s.c;
    SegaPsgGenesisRegs &r = c->regs;
    r.tone_counter[0] = s.cnt0;
    r.tone_counter[1] = s.cnt1;
    r.tone_counter[2] = s.cnt2;
    r.tone_output[0] = (uint8_t)s.out0;
    r.tone_output[1] = (uint8_t)s.out1;
    r.tone_output[2] = (uint8_t)s.out2;
    r.noise_counter = s.ncnt;
    r.noise_shift = (uint16_t)s.sr;
    r.noise_flipflop = (uint8_t)s.ff;
    r.noise_output = (uint8_t)s.nout;
    r.prev_raw = s.xp;
    r.prev_out = s.yp;
    if constexpr (kAudition) {
        c->audition_prev_raw = s.axp;
        c->audition_prev_out = s.ayp;
    }
    c->write_index = s.w;
}

// A channel that cannot be heard adds nothing to the mix: its counter and
// output jump over the whole stretch at once. With `all`, every channel does
// (the closed form of a silent core).
__attribute__((always_inline)) inline void stretch_skip_unheard(Stretch &s, uint64_t samples, bool all = false) {
    if (all || !s.amp[0]) s.out0 ^= (int32_t)(count_through(s.cnt0, s.period[0], samples) & 1);
    if (all || !s.amp[1]) s.out1 ^= (int32_t)(count_through(s.cnt1, s.period[1], samples) & 1);
    if (all || !s.amp[2]) s.out2 ^= (int32_t)(count_through(s.cnt2, s.period[2], samples) & 1);
    if (all || !s.amp[3]) {
        // A shift on every reload that sets the flip-flop.
        const uint64_t reloads = count_through(s.ncnt, s.noise_reload, samples);
        const uint64_t shifts = s.ff ? reloads / 2 : (reloads + 1) / 2;
        s.ff ^= (int32_t)(reloads & 1);
        if (shifts) {
            s.sr = noise_jump(s.c, (uint16_t)s.sr, s.white, shifts);
            s.nout = (int32_t)(s.sr & 1);
        }
    }
}

// The mix of the current outputs, and (with an audition) its twin of the
// chosen channels only.
template <bool kAudition>
__attribute__((always_inline)) inline int32_t stretch_levels(const Stretch &s, int32_t &araw) {
    const int32_t v0 = s.out0 ? s.amp[0] : -s.amp[0];
    const int32_t v1 = s.out1 ? s.amp[1] : -s.amp[1];
    const int32_t v2 = s.out2 ? s.amp[2] : -s.amp[2];
    const int32_t v3 = s.nout ? s.amp[3] : -s.amp[3];
    if constexpr (kAudition)
        araw = ((s.mask & 1) ? v0 : 0) + ((s.mask & 2) ? v1 : 0) + ((s.mask & 4) ? v2 : 0) + ((s.mask & 8) ? v3 : 0);
    return v0 + v1 + v2 + v3;
}

// Samples f[1..m-1] of the main filter after its first one, the input held
// at raw; returns where the output stopped moving (m when it never did) with
// s.yp its last value, still set once it holds. After the first sample the
// filter's input equals its last one; with |raw| <= 4 * 8191 and yp in 16
// bits the result stays in 16 bits, so no clamp.
__attribute__((always_inline)) inline uint64_t filter_settle(Stretch &s, int16_t *f, int32_t raw, uint64_t m,
                                                             bool &still) {
    const int64_t in2 = 2517 * 2 * (int64_t)raw;
    auto next = [in2](int32_t y) { return (int32_t)((in2 + 60504 * (int64_t)y) / 65536); };
    uint64_t i = 1;
    // Eight at a time: once the output repeats it repeats for good, so a
    // block may run past that point and still write the same values.
    while (!still && i + 8 <= m) {
        int32_t prev = s.yp, y = s.yp;
        for (int k = 0; k < 8; ++k) {
            prev = y;
            y = next(y);
            f[i + k] = (int16_t)y;
        }
        still = y == prev;
        s.yp = y;
        i += 8;
    }
    for (; !still && i < m; ++i) {
        const int32_t y = next(s.yp);
        still = y == s.yp;
        s.yp = y;
        f[i] = (int16_t)y;
    }
    return i;
}

// n samples of one input through the main filter. Once the filter holds
// still, every later sample repeats the last one; beyond the buffer a sample
// is lost, time still passes.
__attribute__((always_inline)) inline void emit_main(Stretch &s, int32_t raw, uint64_t n) {
    if (n == 0) return;
    SegaPsgGenesisCore *c = s.c;
    const int32_t y0 = psg_low_pass(s.xp, raw, s.yp);
    bool still = s.xp == raw && y0 == s.yp;
    s.xp = raw;
    s.yp = y0;
    const uint64_t room = s.w < kPsgBufferSamples ? kPsgBufferSamples - s.w : 0;
    const uint64_t m = n < room ? n : room;
    std::fill_n(c->raw + s.w, m, (int16_t)raw);
    int16_t *f = c->filtered + s.w;
    if (m) f[0] = (int16_t)y0;
    uint64_t i = filter_settle(s, f, raw, m, still);
    if (i < m) std::fill_n(f + i, m - i, (int16_t)s.yp);
    const int64_t in2 = 2517 * 2 * (int64_t)raw;
    for (; !still && i < n; ++i) {
        const int32_t y = (int32_t)((in2 + 60504 * (int64_t)s.yp) / 65536);
        still = y == s.yp;
        s.yp = y;
    }
    s.w += m;
}

// n samples of one input through both filters, the main and the audition,
// sample by sample until both hold still, then the rest as repeats.
__attribute__((always_inline)) inline void emit_audition(Stretch &s, int32_t raw, int32_t araw, uint64_t n) {
    SegaPsgGenesisCore *c = s.c;
    int32_t xp = s.xp, yp = s.yp, axp = s.axp, ayp = s.ayp;
    uint64_t w = s.w;
    uint64_t i = 0;
    for (; i < n; ++i) {
        const int32_t y = psg_low_pass(xp, raw, yp);
        bool still = xp == raw && y == yp;
        xp = raw;
        yp = y;
        const int32_t ay = psg_low_pass(axp, araw, ayp);
        still = still && axp == araw && ay == ayp;
        axp = araw;
        ayp = ay;
        if (w < kPsgBufferSamples) {
            c->raw[w] = (int16_t)raw;
            c->filtered[w] = (int16_t)y;
            c->audition_raw[w] = (int16_t)araw;
            c->audition_filtered[w] = (int16_t)ay;
            ++w;
        }
        if (still) break;
    }
    s.xp = xp;
    s.yp = yp;
    s.axp = axp;
    s.ayp = ayp;
    if (i + 1 >= n) {
        s.w = w;
        return;
    }
    const uint64_t rest = n - i - 1;
    const uint64_t room = w < kPsgBufferSamples ? kPsgBufferSamples - w : 0;
    const uint64_t fill = rest < room ? rest : room;
    for (uint64_t k = 0; k < fill; ++k) {
        c->raw[w + k] = (int16_t)raw;
        c->filtered[w + k] = (int16_t)yp;
        c->audition_raw[w + k] = (int16_t)araw;
        c->audition_filtered[w + k] = (int16_t)ayp;
    }
    s.w = w + fill;
}

template <bool kAudition>
__attribute__((always_inline)) inline void emit(Stretch &s, int32_t raw, int32_t araw, uint64_t n) {
    if constexpr (kAudition)
        emit_audition(s, raw, araw, n);
    else
        emit_main(s, raw, n);
}

// The channels whose edge is due now (their count to it at 0) flip; the
// noise channel reloads and, on every second reload, shifts.
__attribute__((always_inline)) inline void clock_edges(Stretch &s, int64_t &k0, int64_t &k1, int64_t &k2,
                                                       int64_t &k3) {
    if (k0 == 0) {
        s.out0 ^= 1;
        k0 = s.period[0];
    }
    if (k1 == 0) {
        s.out1 ^= 1;
        k1 = s.period[1];
    }
    if (k2 == 0) {
        s.out2 ^= 1;
        k2 = s.period[2];
    }
    if (k3 == 0) {
        k3 = s.noise_reload;
        s.ff ^= 1;
        if (s.ff) {
            s.sr = psg_noise_shift(s.sr, s.white);
            s.nout = (int32_t)(s.sr & 1);
        }
    }
}

// From one edge of a sounding channel to the next the mix holds still;
// consecutive stretches of one input go through the filter as one. A silent
// channel's counter has already jumped over the stretch: it is parked out of
// reach meanwhile.
template <bool kAudition>
__attribute__((always_inline)) inline void stretch_walk_edges(Stretch &s, uint64_t samples) {
    constexpr int64_t kParked = INT64_MAX / 2;
    int64_t k0 = s.amp[0] ? s.cnt0 : kParked, k1 = s.amp[1] ? s.cnt1 : kParked;
    int64_t k2 = s.amp[2] ? s.cnt2 : kParked, k3 = s.amp[3] ? s.ncnt : kParked;
    int32_t araw = 0;
    int32_t raw = stretch_levels<kAudition>(s, araw);
    uint64_t run = 0; // samples at raw not yet through the filter
    uint64_t left = samples;
    for (;;) {
        // The edge lands on sample d (from 1): d - 1 samples keep the mix.
        const int64_t d = std::min(std::min(k0, k1), std::min(k2, k3));
        if ((uint64_t)d > left) {
            k0 -= (int64_t)left;
            k1 -= (int64_t)left;
            k2 -= (int64_t)left;
            k3 -= (int64_t)left;
            run += left;
            break;
        }
        k0 -= d;
        k1 -= d;
        k2 -= d;
        k3 -= d;
        left -= (uint64_t)d;
        run += (uint64_t)d - 1;
        clock_edges(s, k0, k1, k2, k3);
        int32_t next_araw = 0;
        const int32_t next = stretch_levels<kAudition>(s, next_araw);
        // An edge flips a sounding channel, so the mix nearly always moves:
        // test the main sum first (the audition sum then rarely decides).
        if (__builtin_expect(next != raw, 1) || (kAudition && next_araw != araw)) {
            if (run) emit<kAudition>(s, raw, araw, run);
            raw = next;
            araw = next_araw;
            run = 1;
        } else {
            ++run;
        }
    }
    if (run) emit<kAudition>(s, raw, araw, run);
    if (s.amp[0]) s.cnt0 = (int32_t)k0;
    if (s.amp[1]) s.cnt1 = (int32_t)k1;
    if (s.amp[2]) s.cnt2 = (int32_t)k2;
    if (s.amp[3]) s.ncnt = (int32_t)k3;
}

template <bool kAudition>
void run_samples(SegaPsgGenesisCore *c, uint64_t samples) {
    Stretch s = stretch_load(c);
    stretch_skip_unheard(s, samples);
    stretch_walk_edges<kAudition>(s, samples);
    stretch_store<kAudition>(s);
}

// ---- operations ----

void *instance_create() {
    SegaPsgGenesisCore *c = static_cast<SegaPsgGenesisCore *>(calloc(1, sizeof(SegaPsgGenesisCore)));
    if (!c) return nullptr;
    c->audition_mask = 15;
    reset_core(c);
    return c;
}

void instance_destroy(void *core) { free(core); }

void instance_reset(void *core) { reset_core(static_cast<SegaPsgGenesisCore *>(core)); }

void instance_write(void *core, uint8_t b) { psg_channels_write(ready(core)->regs, b); }

void instance_advance(void *core, uint64_t clocks) {
    SegaPsgGenesisCore *c = ready(core);
    const uint64_t n = psg_split_clocks(c->leftover, clocks, kPsgGenesisDivider);
    const uint64_t w0 = c->write_index;
    if (n) {
        if (sega_psg_genesis_silent(c))
            sega_psg_genesis_skip_silent(c, n);
        else
            sega_psg_genesis_step(c, n);
    }
    const bool full_mask = c->audition_mask == 15;
    if (full_mask && c->audition_active && c->write_index > w0) {
        const size_t bytes = (size_t)(c->write_index - w0) * sizeof(int16_t);
        memcpy(c->audition_filtered + w0, c->filtered + w0, bytes);
        memcpy(c->audition_raw + w0, c->raw + w0, bytes);
    }
    c->main_state_current = full_mask;
}

uint64_t instance_available(void *core) { return psg_pending(ready(core)); }

uint64_t instance_pair(void *core, int16_t *dst, int16_t *dst_raw, uint64_t n) {
    SegaPsgGenesisCore *c = ready(core);
    if ((!dst && !dst_raw) || n == 0) return 0;
    const uint64_t count = std::min(n, psg_pending(c));
    const size_t bytes = (size_t)count * sizeof(int16_t);
    if (dst) memcpy(dst, c->filtered + c->read_index, bytes);
    if (dst_raw) memcpy(dst_raw, c->raw + c->read_index, bytes);
    if (psg_take(c, count)) c->audition_active = c->audition_mask != 15;
    return count;
}

uint64_t instance_render(void *core, int16_t *dst, uint64_t n) { return instance_pair(core, dst, nullptr, n); }

int instance_stereo(void *, uint8_t) { return 0; }

int instance_save(void *core, FILE *file) {
    SegaPsgGenesisCore *c = ready(core);
    uint8_t block[kStateBlockBytes];
    encode_block(block, c);
    return fwrite(block, 1, sizeof block, file) == sizeof block ? 1 : 0;
}

// Builds the loaded state in a copy and installs it only when it is valid.
int install_candidate(SegaPsgGenesisCore *c, const uint8_t *head, const uint8_t *samples, uint32_t n) {
    const uint32_t leftover = le_get32(head + kBlockLeftover);
    const uint32_t mask = le_get32(head + kBlockMask);
    if (leftover >= kPsgGenesisDivider || mask > 15) return 0;
    SegaPsgGenesisCore *cand = static_cast<SegaPsgGenesisCore *>(malloc(sizeof(SegaPsgGenesisCore)));
    if (!cand) return 0;
    memcpy(cand, c, sizeof *cand);
    psg_fields_decode(head, &cand->regs, kRegsFields);
    cand->leftover = leftover;
    cand->audition_mask = (int32_t)mask;
    cand->audition_prev_raw = (int32_t)le_get32(head + kBlockAuditionRaw);
    cand->audition_prev_out = (int32_t)le_get32(head + kBlockAuditionOut);
    cand->main_state_current = 0;
    cand->read_index = 0;
    cand->write_index = n;
    cand->audition_active = (n != 0 || mask != 15) ? 1 : 0;
    int16_t *arrays[4] = {cand->filtered, cand->raw, cand->audition_filtered, cand->audition_raw};
    for (int a = 0; a < 4; ++a)
        for (uint32_t i = 0; i < n; ++i) arrays[a][i] = (int16_t)le_get16(samples + 2 * ((size_t)a * n + i));
    int ok = 0;
    if (valid_context(cand)) {
        memcpy(c, cand, sizeof *c);
        ok = 1;
    }
    free(cand);
    return ok;
}

int instance_load(void *core, FILE *file) {
    SegaPsgGenesisCore *c = ready(core);
    uint8_t block[kStateBlockBytes];
    if (fread(block, 1, sizeof block, file) != sizeof block) return 0;
    return install_candidate(c, block, nullptr, 0);
}

int instance_audition(void *core, uint32_t mask) {
    SegaPsgGenesisCore *c = ready(core);
    if (c->main_state_current) {
        c->audition_prev_raw = c->regs.prev_raw;
        c->audition_prev_out = c->regs.prev_out;
        c->main_state_current = 0;
    }
    mask &= 15;
    if (mask != 15 && !c->audition_active) {
        const uint64_t from = c->read_index;
        const size_t bytes = (size_t)(c->write_index - from) * sizeof(int16_t);
        memcpy(c->audition_filtered + from, c->filtered + from, bytes);
        memcpy(c->audition_raw + from, c->raw + from, bytes);
        c->audition_active = 1;
    }
    c->audition_mask = (int32_t)mask;
    return 1;
}

uint64_t instance_peek(void *core, int16_t *dst, int16_t *dst_raw, uint64_t n) {
    SegaPsgGenesisCore *c = ready(core);
    if (!dst && !dst_raw) return 0;
    const uint64_t count = std::min(n, psg_pending(c));
    const size_t bytes = (size_t)count * sizeof(int16_t);
    const int16_t *f = c->audition_active ? c->audition_filtered : c->filtered;
    const int16_t *r = c->audition_active ? c->audition_raw : c->raw;
    if (dst) memcpy(dst, f + c->read_index, bytes);
    if (dst_raw) memcpy(dst_raw, r + c->read_index, bytes);
    return count;
}

void instance_clock_reset(void *core) { ready(core)->leftover = 0; }

size_t instance_rb_save(void *core, void *buffer, size_t capacity) {
    SegaPsgGenesisCore *c = ready(core);
    const uint64_t n = psg_pending(c);
    const size_t size = kSnapshotHeaderBytes + 8 * (size_t)n;
    if (!buffer) return size;
    if (capacity < size) return 0;
    uint8_t *p = static_cast<uint8_t *>(buffer);
    encode_block(p, c);
    le_put32(p + kBlockSamples, (uint32_t)n);
    const bool aud = c->audition_active != 0;
    const int16_t *arrays[4] = {c->filtered, c->raw, aud ? c->audition_filtered : c->filtered,
                                aud ? c->audition_raw : c->raw};
    uint8_t *s = p + kSnapshotHeaderBytes;
    for (int a = 0; a < 4; ++a)
        for (uint64_t i = 0; i < n; ++i, s += 2) le_put16(s, (uint16_t)arrays[a][c->read_index + i]);
    return size;
}

int instance_rb_load(void *core, const void *buffer, size_t length) {
    SegaPsgGenesisCore *c = ready(core);
    if (!buffer || length < kSnapshotHeaderBytes) return 0;
    const uint8_t *p = static_cast<const uint8_t *>(buffer);
    const uint32_t n = le_get32(p + kBlockSamples);
    if (n > kPsgBufferSamples || length != kSnapshotHeaderBytes + 8 * (size_t)n) return 0;
    return install_candidate(c, p, p + kSnapshotHeaderBytes, n);
}

uint64_t instance_hash(void *core) {
    const SegaPsgGenesisCore *c = ready(core);
    uint8_t bytes[kRegsBytes + 4];
    size_t k = psg_fields_pack(bytes, &c->regs, kRegsFields);
    le_put32(bytes + k, c->leftover);
    k += 4;
    uint64_t h = kFnv64ChainStart;
    for (size_t i = 0; i < k; ++i) h = (h ^ bytes[i]) * kFnv64Prime;
    return h;
}

int instance_dump(void *core, char *text, int size) {
    const SegaPsgGenesisCore *c = ready(core);
    if (!text || size <= 0) return 0;
    const SegaPsgGenesisRegs &r = c->regs;
    return snprintf(text, (size_t)size,
                    "tone_p %u %u %u tone_c %d %d %d tone_o %u %u %u vol %u %u %u %u noise_ctrl %u noise_c %d "
                    "lfsr %u noise_ff %u noise_o %u latch %u leftover %u",
                    r.tone_period[0], r.tone_period[1], r.tone_period[2], r.tone_counter[0], r.tone_counter[1],
                    r.tone_counter[2], r.tone_output[0], r.tone_output[1], r.tone_output[2], r.volume[0],
                    r.volume[1], r.volume[2], r.volume[3], r.noise_control, r.noise_counter, r.noise_shift,
                    r.noise_flipflop, r.noise_output, r.latch, c->leftover);
}

} // namespace

const SegaPsgOps sega_psg_genesis_ops = {
    instance_create,    instance_destroy, instance_reset,       instance_write,   instance_advance,
    instance_available, instance_render,  instance_stereo,      instance_save,    instance_load,
    instance_audition,  instance_peek,    instance_pair,        instance_clock_reset,
    instance_rb_save,   instance_rb_load, instance_hash,        instance_dump,
};

void sega_psg_genesis_step(SegaPsgGenesisCore *c, uint64_t samples) {
    if (c->audition_mask != 15)
        run_samples<true>(c, samples);
    else
        run_samples<false>(c, samples);
}

bool sega_psg_genesis_silent(const SegaPsgGenesisCore *c) {
    const SegaPsgGenesisRegs &r = c->regs;
    if ((r.volume[0] & r.volume[1] & r.volume[2] & r.volume[3]) != 15) return false;
    if (r.prev_out || r.prev_raw) return false;
    return c->audition_mask == 15 || (c->audition_prev_out == 0 && c->audition_prev_raw == 0);
}

// Silent: every value, sum and filtered sample is 0, so only the counters,
// outputs and the noise register move, by whole counts.
void sega_psg_genesis_skip_silent(SegaPsgGenesisCore *c, uint64_t samples) {
    Stretch s = stretch_load(c);
    stretch_skip_unheard(s, samples, true);
    stretch_store<false>(s);

    const uint64_t w = c->write_index;
    const uint64_t room = w < kPsgBufferSamples ? kPsgBufferSamples - w : 0;
    const uint64_t stored = samples < room ? samples : room;
    const size_t bytes = (size_t)stored * sizeof(int16_t);
    memset(c->filtered + w, 0, bytes);
    memset(c->raw + w, 0, bytes);
    if (c->audition_mask != 15) {
        memset(c->audition_filtered + w, 0, bytes);
        memset(c->audition_raw + w, 0, bytes);
    }
    c->write_index = w + stored;
}
