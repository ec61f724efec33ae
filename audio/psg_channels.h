// The tone and noise channels both PSG cores are built from, written once:
// the write protocol, the reset values, the range checks of a loaded state,
// the noise reload and shift, the output low-pass and the clock split.
// Templates on the core's register record, which names the shared fields
// alike (tone_period, tone_counter, tone_output, volume, noise_control,
// noise_counter, noise_shift, noise_output, latch); the Genesis core
// (genesis/) and the Master System core (sms/) add what is their own.
// Header-only so each core's hot loop inlines it.
#pragma once

#include <cstdint>
#include <cstring>

// Amplitude per volume value: 2 dB steps, 15 silent.
inline constexpr int32_t SN_VOL[16] = {8191, 6506, 5168, 4105, 3261, 2590, 2057, 1634,
                                       1298, 1031, 819,  650,  516,  410,  326,  0};

inline bool psg_in_range(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

// ---- registers ----

// Periods and counters 1, volumes silent, the noise counter 16 and its
// register $8000; everything else in the record 0.
template <class Regs>
inline void psg_channels_reset(Regs &r) {
    std::memset(&r, 0, sizeof r);
    for (int i = 0; i < 3; ++i) {
        r.tone_period[i] = 1;
        r.tone_counter[i] = 1;
    }
    for (int i = 0; i < 4; ++i) r.volume[i] = 15;
    r.noise_counter = 16;
    r.noise_shift = 0x8000;
}

// The shared fields of a state from outside, each within what the chip can hold.
template <class Regs>
inline bool psg_channels_valid(const Regs &r) {
    for (int i = 0; i < 3; ++i) {
        if (r.tone_period[i] >= 1024 || !psg_in_range(r.tone_counter[i], 1, 1023) || r.tone_output[i] > 1)
            return false;
    }
    for (int i = 0; i < 4; ++i)
        if (r.volume[i] > 15) return false;
    return r.noise_control <= 7 && psg_in_range(r.noise_counter, 1, 1023) && r.noise_output <= 1 && r.latch <= 7;
}

// One low-pass's state from outside: y' a 16-bit sample, x' a sum of four amplitudes.
inline bool psg_filter_valid(int32_t prev_out, int32_t prev_in) {
    return psg_in_range(prev_out, -32768, 32767) && psg_in_range(prev_in, -32764, 32764);
}

// One byte of the write protocol: a latch byte (bit 7) names the register
// and sets its low bits, a data byte sets the latched register's high bits.
// A noise control write restarts the shift register. True when it changed a
// volume (a core whose mix depends on the volumes rebuilds it then).
template <class Regs>
inline bool psg_channels_write(Regs &r, uint8_t b) {
    unsigned channel;
    bool volume;
    if (b & 0x80) {
        r.latch = (b >> 4) & 7;
        channel = (b >> 5) & 3;
        volume = (b & 0x10) != 0;
        if (!volume && channel < 3) {
            r.tone_period[channel] = (uint16_t)((r.tone_period[channel] & 0x3F0) | (b & 15));
            return false;
        }
    } else {
        channel = (r.latch >> 1) & 3;
        volume = (r.latch & 1) != 0;
        if (!volume && channel < 3) {
            r.tone_period[channel] = (uint16_t)(((b & 0x3F) << 4) | (r.tone_period[channel] & 15));
            return false;
        }
    }
    if (volume) {
        if (r.volume[channel] == (b & 15)) return false;
        r.volume[channel] = b & 15;
        return true;
    }
    r.noise_control = b & 7;
    r.noise_shift = 0x8000;
    return false;
}

// ---- counting ----

// A period of 0 counts as 1.
inline int32_t psg_period(uint32_t period) { return period ? (int32_t)period : 1; }

// The noise counter's reload: 16, 32 or 64 by rate, tone 2's period at rate 3.
inline int32_t psg_noise_reload(uint32_t noise_control, int32_t tone2_period) {
    const int rate = noise_control & 3;
    return rate == 3 ? tone2_period : (16 << rate);
}

inline bool psg_noise_white(uint32_t noise_control) { return (noise_control & 4) != 0; }

// One shift of the 16-bit noise register: bit 0 comes back in at the top,
// XORed with bit 3 for white noise.
inline uint32_t psg_noise_shift(uint32_t sr, bool white) {
    const uint32_t fb = white ? ((sr ^ (sr >> 3)) & 1) : (sr & 1);
    return ((sr >> 1) | (fb << 15)) & 0xFFFF;
}

// Output samples in leftover + clocks input clocks; the rest stays in leftover.
inline uint64_t psg_split_clocks(uint32_t &leftover, uint64_t clocks, uint32_t divider) {
    const uint64_t total = leftover + clocks;
    leftover = (uint32_t)(total % divider);
    return total / divider;
}

// ---- the core around them ----

// The core behind a facade handle; one never reset is reset first.
template <class Core, void (*kReset)(Core *)>
inline Core *psg_ready(void *p) {
    Core *c = static_cast<Core *>(p);
    if (!c->initialised) kReset(c);
    return c;
}

// Output produced and not yet taken.
template <class Core>
inline uint64_t psg_pending(const Core *c) {
    return c->write_index - c->read_index;
}

// Takes count of the pending output; true when that was the last of it, and
// the buffer starts again from its beginning.
template <class Core>
inline bool psg_take(Core *c, uint64_t count) {
    c->read_index += count;
    if (c->read_index != c->write_index) return false;
    c->read_index = 0;
    c->write_index = 0;
    return true;
}

// ---- output ----

// y = (2517 (x' + x) + 60504 y') / 65536, truncated, clamped to 16 bits.
inline int32_t psg_low_pass(int32_t x_prev, int32_t x, int32_t y_prev) {
    int64_t y = (2517 * ((int64_t)x_prev + x) + 60504 * (int64_t)y_prev) / 65536;
    if (y < -32768) y = -32768;
    if (y > 32767) y = 32767;
    return (int32_t)y;
}
