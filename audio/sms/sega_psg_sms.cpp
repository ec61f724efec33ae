#include "sega_psg_sms.h"

#include <cstdlib>
#include <cstring>

#include "le_bytes.h"
#include "psg_channels.h"

namespace {

#define REG(field) PSG_FIELD(SegaPsgSmsRegs, field, false)
constexpr PsgField kRegsFields[] = {
    REG(tone_period), PSG_FIELD(SegaPsgSmsRegs, zero0, true), REG(tone_counter), REG(tone_output), REG(volume),
    REG(noise_control), REG(noise_counter), REG(noise_shift), REG(noise_output), REG(latch), REG(panning),
    PSG_FIELD(SegaPsgSmsRegs, zero1, true), REG(left_prev_out), REG(left_prev_in), REG(right_prev_out),
    REG(right_prev_in),
};
#undef REG
static_assert(psg_fields_cover(kRegsFields, sizeof(SegaPsgSmsRegs)), "a register is missing from kRegsFields");

// The state block: the registers, then the clock remainder.
constexpr size_t kBlockLeftover = sizeof(SegaPsgSmsRegs);
constexpr size_t kStateBlockBytes = kBlockLeftover + 4;

bool regs_valid(const SegaPsgSmsRegs &r, uint32_t leftover) {
    return psg_channels_valid(r) && leftover < kPsgSmsDivider && psg_filter_valid(r.left_prev_out, r.left_prev_in) &&
           psg_filter_valid(r.right_prev_out, r.right_prev_in);
}

void sn_prepare_mix(SegaPsgSmsCore *c) {
    const SegaPsgSmsRegs &r = c->regs;
    int32_t amp[4];
    for (int k = 0; k < 4; ++k) amp[k] = SN_VOL[r.volume[k] & 15];
    c->active_channels = 0;
    for (int k = 0; k < 4; ++k) {
        const bool routed = (r.panning >> k) & 1 || (r.panning >> (k + 4)) & 1;
        if (amp[k] && routed) c->active_channels |= 1 << k;
    }
    c->mono = 1;
    for (int i = 0; i < 16; ++i) {
        int32_t left = 0, right = 0;
        for (int k = 0; k < 4; ++k) {
            const int32_t v = (i >> k) & 1 ? amp[k] : -amp[k];
            if ((r.panning >> (k + 4)) & 1) left += v;
            if ((r.panning >> k) & 1) right += v;
        }
        c->left_mix[i] = left;
        c->right_mix[i] = right;
        if (left != right) c->mono = 0;
    }
}

void reset_core(SegaPsgSmsCore *c) {
    psg_channels_reset(c->regs);
    c->regs.panning = 255;
    c->write_index = 0;
    c->read_index = 0;
    c->leftover = 0;
    c->initialised = 1;
    sn_prepare_mix(c);
}

inline SegaPsgSmsCore *ready(void *p) { return psg_ready<SegaPsgSmsCore, reset_core>(p); }

// One PSG tick: the noise register shifts on every reload (no flip-flop here).
inline void sn_clock(SegaPsgSmsCore *c) {
    SegaPsgSmsRegs &r = c->regs;
    for (int i = 0; i < 3; ++i) {
        if (--r.tone_counter[i] <= 0) {
            r.tone_output[i] ^= 1;
            r.tone_counter[i] = psg_period(r.tone_period[i]);
        }
    }
    if (--r.noise_counter <= 0) {
        r.noise_counter = psg_noise_reload(r.noise_control, psg_period(r.tone_period[2]));
        r.noise_shift = (uint16_t)psg_noise_shift(r.noise_shift, psg_noise_white(r.noise_control));
        r.noise_output = r.noise_shift & 1;
    }
}

void *instance_create() {
    SegaPsgSmsCore *c = static_cast<SegaPsgSmsCore *>(calloc(1, sizeof(SegaPsgSmsCore)));
    if (c) reset_core(c);
    return c;
}

void instance_destroy(void *core) { free(core); }

void instance_reset(void *core) { reset_core(static_cast<SegaPsgSmsCore *>(core)); }

void instance_write(void *core, uint8_t b) {
    SegaPsgSmsCore *c = ready(core);
    if (psg_channels_write(c->regs, b)) sn_prepare_mix(c);
}

void instance_advance(void *core, uint64_t clocks) {
    SegaPsgSmsCore *c = ready(core);
    const uint64_t n = psg_split_clocks(c->leftover, clocks, kPsgSmsDivider);
    SegaPsgSmsRegs &r = c->regs;
    uint64_t w = c->write_index;
    for (uint64_t f = 0; f < n; ++f) {
        sn_clock(c);
        const int idx = r.tone_output[0] | (r.tone_output[1] << 1) | (r.tone_output[2] << 2) | (r.noise_output << 3);
        const int32_t xl = c->left_mix[idx];
        const int32_t yl = psg_low_pass(r.left_prev_in, xl, r.left_prev_out);
        int32_t yr;
        if (c->mono && r.left_prev_in == r.right_prev_in && r.left_prev_out == r.right_prev_out) {
            yr = yl; // both sides see the same input and state
        } else {
            yr = psg_low_pass(r.right_prev_in, c->right_mix[idx], r.right_prev_out);
        }
        r.left_prev_in = xl;
        r.left_prev_out = yl;
        r.right_prev_in = c->right_mix[idx];
        r.right_prev_out = yr;
        if (w < kPsgSmsBufferFrames) { // beyond the buffer the frame is lost, time still passes
            c->frames[w][0] = (int16_t)yl;
            c->frames[w][1] = (int16_t)yr;
            ++w;
        }
    }
    c->write_index = w;
}

uint64_t instance_available(void *core) { return psg_pending(ready(core)); }

uint64_t instance_render(void *core, int16_t *dst, uint64_t n) {
    SegaPsgSmsCore *c = ready(core);
    if (!dst || n == 0) return 0;
    const uint64_t pending = psg_pending(c);
    const uint64_t count = n < pending ? n : pending;
    memcpy(dst, c->frames[c->read_index], (size_t)count * 2 * sizeof(int16_t));
    psg_take(c, count);
    return count;
}

int instance_stereo(void *core, uint8_t value) {
    SegaPsgSmsCore *c = ready(core);
    if (c->regs.panning != value) {
        c->regs.panning = value;
        sn_prepare_mix(c);
    }
    return 1;
}

int instance_save(void *core, FILE *file) {
    SegaPsgSmsCore *c = ready(core);
    uint8_t block[kStateBlockBytes];
    psg_fields_encode(block, &c->regs, kRegsFields);
    le_put32(block + kBlockLeftover, c->leftover);
    return fwrite(block, 1, sizeof block, file) == sizeof block ? 1 : 0;
}

int instance_load(void *core, FILE *file) {
    SegaPsgSmsCore *c = ready(core);
    uint8_t block[kStateBlockBytes];
    if (fread(block, 1, sizeof block, file) != sizeof block) return 0;
    SegaPsgSmsRegs regs;
    psg_fields_decode(block, &regs, kRegsFields);
    const uint32_t leftover = le_get32(block + kBlockLeftover);
    if (!regs_valid(regs, leftover)) return 0;
    // Only the state outside the frame buffer changes, so the copy leaves it out.
    SegaPsgSmsCore head;
    head.initialised = 1;
    head.leftover = leftover;
    head.write_index = 0;
    head.read_index = 0;
    head.regs = regs;
    sn_prepare_mix(&head);
    if (!regs_valid(head.regs, head.leftover)) return 0;
    c->leftover = head.leftover;
    c->write_index = 0;
    c->read_index = 0;
    c->regs = head.regs;
    memcpy(c->left_mix, head.left_mix, sizeof c->left_mix);
    memcpy(c->right_mix, head.right_mix, sizeof c->right_mix);
    c->active_channels = head.active_channels;
    c->mono = head.mono;
    return 1;
}

int instance_audition(void *, uint32_t) { return 0; }

uint64_t instance_peek(void *, int16_t *, int16_t *, uint64_t) { return 0; }

void instance_clock_reset(void *core) { ready(core)->leftover = 0; }

int instance_dump(void *core, char *text, int size) {
    const SegaPsgSmsCore *c = ready(core);
    if (!text || size <= 0) return 0;
    const SegaPsgSmsRegs &r = c->regs;
    const int len = snprintf(text, (size_t)size,
                             "tone0_period=%u\ntone1_period=%u\ntone2_period=%u\ntone0_vol=%u\ntone1_vol=%u\n"
                             "tone2_vol=%u\nnoise_vol=%u\nnoise_ctrl=%u\nlfsr=%u\ngg_panning=%u\n",
                             r.tone_period[0], r.tone_period[1], r.tone_period[2], r.volume[0], r.volume[1],
                             r.volume[2], r.volume[3], r.noise_control, r.noise_shift, r.panning);
    return (len > 0 && len < size) ? len : 0;
}

} // namespace

const SegaPsgOps sega_psg_sms_ops = {
    instance_create,    instance_destroy, instance_reset,  instance_write, instance_advance,
    instance_available, instance_render,  instance_stereo, instance_save,  instance_load,
    instance_audition,  instance_peek,    nullptr,         instance_clock_reset,
    nullptr,            nullptr,          nullptr,         instance_dump,
};
