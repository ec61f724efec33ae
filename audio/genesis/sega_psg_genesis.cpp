#include "sega_psg_genesis.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "le_bytes.h"
#include "identity_hash.h"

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
    SegaPsgGenesisRegs &r = c->regs;
    memset(&r, 0, sizeof r);
    for (int i = 0; i < 3; ++i) {
        r.tone_period[i] = 1;
        r.tone_counter[i] = 1;
    }
    for (int i = 0; i < 4; ++i) r.volume[i] = 15;
    r.noise_counter = 16;
    r.noise_shift = 0x8000;
    c->audition_prev_raw = 0;
    c->audition_prev_out = 0;
    c->write_index = 0;
    c->read_index = 0;
    c->leftover = 0;
    c->main_state_current = 0;
    c->audition_active = c->audition_mask != 15;
    c->initialised = 1;
}

inline SegaPsgGenesisCore *ready(void *p) {
    SegaPsgGenesisCore *c = static_cast<SegaPsgGenesisCore *>(p);
    if (!c->initialised) reset_core(c);
    return c;
}

bool in_range(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

bool valid_context(const SegaPsgGenesisCore *c) {
    const SegaPsgGenesisRegs &r = c->regs;
    for (int i = 0; i < 3; ++i) {
        if (r.tone_period[i] >= 1024) return false;
        if (!in_range(r.tone_counter[i], 1, 1023)) return false;
        if (r.tone_output[i] > 1) return false;
    }
    for (int i = 0; i < 4; ++i)
        if (r.volume[i] > 15) return false;
    return r.noise_control <= 7 && in_range(r.noise_counter, 1, 1023) && r.noise_flipflop <= 1 &&
           r.noise_output <= 1 && r.latch <= 7 && c->leftover < kPsgGenesisDivider &&
           in_range(r.prev_out, -32768, 32767) && in_range(c->audition_prev_out, -32768, 32767) &&
           in_range(r.prev_raw, -32764, 32764) && in_range(c->audition_prev_raw, -32764, 32764) &&
           in_range(c->audition_mask, 0, 15);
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

inline uint16_t white_shift(uint16_t r) { return (uint16_t)((r >> 1) | (((r ^ (r >> 3)) & 1) << 15)); }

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
    for (int i = 0; i < 16; ++i) c->noise_jump[0][i] = white_shift((uint16_t)(1u << i));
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

inline int32_t low_pass(int32_t x_prev, int32_t x, int32_t y_prev) {
    int64_t y = (2517 * ((int64_t)x_prev + x) + 60504 * (int64_t)y_prev) / 65536;
    if (y < -32768) y = -32768;
    if (y > 32767) y = 32767;
    return (int32_t)y;
}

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

template <bool kAudition>
void run_samples(SegaPsgGenesisCore *c, uint64_t samples) {
    SegaPsgGenesisRegs &r = c->regs;
    int32_t period[3], amp[4];
    for (int i = 0; i < 3; ++i) period[i] = r.tone_period[i] ? r.tone_period[i] : 1;
    for (int i = 0; i < 4; ++i) amp[i] = SN_VOL[r.volume[i]];
    const int rate = r.noise_control & 3;
    const int32_t noise_reload = rate == 3 ? period[2] : (16 << rate);
    const bool white = (r.noise_control & 4) != 0;
    const int32_t mask = c->audition_mask;

    int32_t cnt0 = r.tone_counter[0], cnt1 = r.tone_counter[1], cnt2 = r.tone_counter[2];
    int32_t out0 = r.tone_output[0], out1 = r.tone_output[1], out2 = r.tone_output[2];
    int32_t ncnt = r.noise_counter;
    uint32_t sr = r.noise_shift;
    int32_t ff = r.noise_flipflop, nout = r.noise_output;
    int32_t xp = r.prev_raw, yp = r.prev_out;
    int32_t axp = c->audition_prev_raw, ayp = c->audition_prev_out;
    uint64_t w = c->write_index;

    // The mix of the current outputs, and its audition twin.
    auto levels = [&](int32_t &araw) {
        const int32_t v0 = out0 ? amp[0] : -amp[0];
        const int32_t v1 = out1 ? amp[1] : -amp[1];
        const int32_t v2 = out2 ? amp[2] : -amp[2];
        const int32_t v3 = nout ? amp[3] : -amp[3];
        if constexpr (kAudition)
            araw = ((mask & 1) ? v0 : 0) + ((mask & 2) ? v1 : 0) + ((mask & 4) ? v2 : 0) + ((mask & 8) ? v3 : 0);
        return v0 + v1 + v2 + v3;
    };
    // n samples of one input through the filters; beyond the buffer a sample
    // is lost, time still passes. Once the filters hold still, every later
    // sample repeats the last one.
    auto emit = [&](int32_t raw, int32_t araw, uint64_t n) {
        uint64_t i = 0;
        if constexpr (!kAudition) {
            if (n == 0) return;
            const int32_t y0 = low_pass(xp, raw, yp);
            bool still = xp == raw && y0 == yp;
            xp = raw;
            yp = y0;
            const uint64_t room = w < kPsgBufferSamples ? kPsgBufferSamples - w : 0;
            const uint64_t m = n < room ? n : room;
            std::fill_n(c->raw + w, m, (int16_t)raw);
            int16_t *f = c->filtered + w;
            if (m) f[0] = (int16_t)y0;
            // After the first sample the filter's input equals its last one.
            // With |raw| <= 4 * 8191 and yp in 16 bits the result stays in
            // 16 bits, so no clamp.
            const int64_t in2 = 2517 * 2 * (int64_t)raw;
            auto next = [in2](int32_t y) { return (int32_t)((in2 + 60504 * (int64_t)y) / 65536); };
            i = 1;
            // Eight at a time: once the output repeats it repeats for good, so a
            // block may run past that point and still write the same values.
            while (!still && i + 8 <= m) {
                int32_t prev = yp, y = yp;
                for (int k = 0; k < 8; ++k) {
                    prev = y;
                    y = next(y);
                    f[i + k] = (int16_t)y;
                }
                still = y == prev;
                yp = y;
                i += 8;
            }
            for (; !still && i < m; ++i) {
                const int32_t y = next(yp);
                still = y == yp;
                yp = y;
                f[i] = (int16_t)y;
            }
            if (i < m) std::fill_n(f + i, m - i, (int16_t)yp);
            // Beyond the buffer a sample is lost, time still passes.
            for (; !still && i < n; ++i) {
                const int32_t y = next(yp);
                still = y == yp;
                yp = y;
            }
            w += m;
            return;
        }
        for (; kAudition && i < n; ++i) {
            const int32_t y = low_pass(xp, raw, yp);
            bool still = xp == raw && y == yp;
            xp = raw;
            yp = y;
            int32_t ay = 0;
            if constexpr (kAudition) {
                ay = low_pass(axp, araw, ayp);
                still = still && axp == araw && ay == ayp;
                axp = araw;
                ayp = ay;
            }
            if (w < kPsgBufferSamples) {
                c->raw[w] = (int16_t)raw;
                c->filtered[w] = (int16_t)y;
                if constexpr (kAudition) {
                    c->audition_raw[w] = (int16_t)araw;
                    c->audition_filtered[w] = (int16_t)ay;
                }
                ++w;
            }
            if (still) break;
        }
        if (i + 1 >= n) return;
        const uint64_t rest = n - i - 1;
        const uint64_t room = w < kPsgBufferSamples ? kPsgBufferSamples - w : 0;
        const uint64_t fill = rest < room ? rest : room;
        for (uint64_t k = 0; k < fill; ++k) {
            c->raw[w + k] = (int16_t)raw;
            c->filtered[w + k] = (int16_t)yp;
            if constexpr (kAudition) {
                c->audition_raw[w + k] = (int16_t)araw;
                c->audition_filtered[w + k] = (int16_t)ayp;
            }
        }
        w += fill;
    };

    // A channel that cannot be heard adds nothing to the mix: its counter and
    // output jump over the whole call at once.
    if (!amp[0]) out0 ^= (int32_t)(count_through(cnt0, period[0], samples) & 1);
    if (!amp[1]) out1 ^= (int32_t)(count_through(cnt1, period[1], samples) & 1);
    if (!amp[2]) out2 ^= (int32_t)(count_through(cnt2, period[2], samples) & 1);
    if (!amp[3]) {
        // A shift on every reload that sets the flip-flop.
        const uint64_t reloads = count_through(ncnt, noise_reload, samples);
        const uint64_t shifts = ff ? reloads / 2 : (reloads + 1) / 2;
        ff ^= (int32_t)(reloads & 1);
        if (shifts) {
            sr = noise_jump(c, (uint16_t)sr, white, shifts);
            nout = (int32_t)(sr & 1);
        }
    }

    // From one edge of a sounding channel to the next the mix holds still;
    // consecutive stretches of one input go through the filter as one. A
    // silent channel's counter has already jumped over the call: it is parked
    // out of reach meanwhile.
    constexpr int64_t kParked = INT64_MAX / 2;
    int64_t k0 = amp[0] ? cnt0 : kParked, k1 = amp[1] ? cnt1 : kParked;
    int64_t k2 = amp[2] ? cnt2 : kParked, k3 = amp[3] ? ncnt : kParked;
    int32_t araw = 0;
    int32_t raw = levels(araw);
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
        if (k0 == 0) {
            out0 ^= 1;
            k0 = period[0];
        }
        if (k1 == 0) {
            out1 ^= 1;
            k1 = period[1];
        }
        if (k2 == 0) {
            out2 ^= 1;
            k2 = period[2];
        }
        if (k3 == 0) {
            k3 = noise_reload;
            ff ^= 1;
            if (ff) {
                const uint32_t fb = white ? ((sr ^ (sr >> 3)) & 1) : (sr & 1);
                sr = ((sr >> 1) | (fb << 15)) & 0xFFFF;
                nout = (int32_t)(sr & 1);
            }
        }
        int32_t next_araw = 0;
        const int32_t next = levels(next_araw);
        if (next != raw || (kAudition && next_araw != araw)) {
            if (run) emit(raw, araw, run);
            raw = next;
            araw = next_araw;
            run = 1;
        } else {
            ++run;
        }
    }
    if (run) emit(raw, araw, run);
    if (amp[0]) cnt0 = (int32_t)k0;
    if (amp[1]) cnt1 = (int32_t)k1;
    if (amp[2]) cnt2 = (int32_t)k2;
    if (amp[3]) ncnt = (int32_t)k3;

    r.tone_counter[0] = cnt0;
    r.tone_counter[1] = cnt1;
    r.tone_counter[2] = cnt2;
    r.tone_output[0] = (uint8_t)out0;
    r.tone_output[1] = (uint8_t)out1;
    r.tone_output[2] = (uint8_t)out2;
    r.noise_counter = ncnt;
    r.noise_shift = (uint16_t)sr;
    r.noise_flipflop = (uint8_t)ff;
    r.noise_output = (uint8_t)nout;
    r.prev_raw = xp;
    r.prev_out = yp;
    if constexpr (kAudition) {
        c->audition_prev_raw = axp;
        c->audition_prev_out = ayp;
    }
    c->write_index = w;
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

void instance_write(void *core, uint8_t b) {
    SegaPsgGenesisRegs &r = ready(core)->regs;
    unsigned channel;
    bool volume;
    if (b & 0x80) {
        r.latch = (b >> 4) & 7;
        channel = (b >> 5) & 3;
        volume = (b & 0x10) != 0;
        if (!volume && channel < 3) {
            r.tone_period[channel] = (uint16_t)((r.tone_period[channel] & 0x3F0) | (b & 15));
            return;
        }
    } else {
        channel = (r.latch >> 1) & 3;
        volume = (r.latch & 1) != 0;
        if (!volume && channel < 3) {
            r.tone_period[channel] = (uint16_t)(((b & 0x3F) << 4) | (r.tone_period[channel] & 15));
            return;
        }
    }
    if (volume) {
        r.volume[channel] = b & 15;
    } else { // noise control; a write restarts the shift register
        r.noise_control = b & 7;
        r.noise_shift = 0x8000;
    }
}

void instance_advance(void *core, uint64_t clocks) {
    SegaPsgGenesisCore *c = ready(core);
    const uint64_t total = c->leftover + clocks;
    const uint64_t n = total / kPsgGenesisDivider;
    c->leftover = (uint32_t)(total % kPsgGenesisDivider);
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

uint64_t instance_available(void *core) {
    SegaPsgGenesisCore *c = ready(core);
    return c->write_index - c->read_index;
}

uint64_t instance_pair(void *core, int16_t *dst, int16_t *dst_raw, uint64_t n) {
    SegaPsgGenesisCore *c = ready(core);
    if ((!dst && !dst_raw) || n == 0) return 0;
    const uint64_t pending = c->write_index - c->read_index;
    const uint64_t count = n < pending ? n : pending;
    const size_t bytes = (size_t)count * sizeof(int16_t);
    if (dst) memcpy(dst, c->filtered + c->read_index, bytes);
    if (dst_raw) memcpy(dst_raw, c->raw + c->read_index, bytes);
    c->read_index += count;
    if (c->read_index == c->write_index) {
        c->read_index = 0;
        c->write_index = 0;
        c->audition_active = c->audition_mask != 15;
    }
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
    const uint64_t pending = c->write_index - c->read_index;
    const uint64_t count = n < pending ? n : pending;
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
    const uint64_t n = c->write_index - c->read_index;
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
    SegaPsgGenesisRegs &r = c->regs;
    int32_t period[3];
    for (int i = 0; i < 3; ++i) {
        period[i] = r.tone_period[i] ? r.tone_period[i] : 1;
        const uint64_t flips = count_through(r.tone_counter[i], period[i], samples);
        r.tone_output[i] ^= (uint8_t)(flips & 1);
    }
    const int rate = r.noise_control & 3;
    const int32_t reload = rate == 3 ? period[2] : (16 << rate);
    const uint64_t reloads = count_through(r.noise_counter, reload, samples);
    // A shift on every reload that sets the flip-flop.
    const uint64_t shifts = r.noise_flipflop ? reloads / 2 : (reloads + 1) / 2;
    r.noise_flipflop ^= (uint8_t)(reloads & 1);
    if (shifts) {
        r.noise_shift = noise_jump(c, r.noise_shift, (r.noise_control & 4) != 0, shifts);
        r.noise_output = r.noise_shift & 1;
    }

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
