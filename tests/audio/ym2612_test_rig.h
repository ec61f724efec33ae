// Register-level driver for the YM2612 core in tests and benchmarks.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <vector>

#include "ym2612/ym2612_core.h"

struct FmRig {
    opn2::chip_interface iface;
    opn2::ym2612 chip{iface};

    // Operator S1..S4 register offsets within a channel's block.
    static constexpr uint32_t kOpOffset[4] = {0, 8, 4, 12};

    void reg(uint32_t part, uint32_t r, uint8_t v) {
        chip.write(part * 2, static_cast<uint8_t>(r));
        chip.write(part * 2 + 1, v);
    }
    // Channel 0-5 and operator 0-3 (S1..S4).
    void op_reg(uint32_t ch, uint32_t op, uint32_t r, uint8_t v) {
        reg(ch / 3, r + ch % 3 + kOpOffset[op], v);
    }
    void freq(uint32_t ch, uint32_t block, uint32_t fnum) {
        reg(ch / 3, 0xA4 + ch % 3, static_cast<uint8_t>((block << 3) | (fnum >> 8)));
        reg(ch / 3, 0xA0 + ch % 3, static_cast<uint8_t>(fnum));
    }
    void key(uint32_t ch, uint32_t ops) {
        uint32_t c = ch < 3 ? ch : ch + 1;
        reg(0, 0x28, static_cast<uint8_t>((ops << 4) | c));
    }
    // A plain sine voice: every operator full level, instant attack, no
    // decay, given algorithm; only the operators in `ops` are keyed.
    void voice(uint32_t ch, uint32_t alg, uint32_t block, uint32_t fnum, uint32_t mul = 1) {
        for (uint32_t op = 0; op < 4; ++op) {
            op_reg(ch, op, 0x30, static_cast<uint8_t>(mul));
            op_reg(ch, op, 0x40, 0);
            op_reg(ch, op, 0x50, 31);
            op_reg(ch, op, 0x60, 0);
            op_reg(ch, op, 0x70, 0);
            op_reg(ch, op, 0x80, 0x0F);
            op_reg(ch, op, 0x90, 0);
        }
        reg(ch / 3, 0xB0 + ch % 3, static_cast<uint8_t>(alg));
        reg(ch / 3, 0xB4 + ch % 3, 0xC0);
        freq(ch, block, fnum);
    }
    // Clocks once and returns channel ch's left output at full resolution.
    int32_t sample(uint32_t ch) {
        chip.clock();
        int32_t out[2] = {0, 0};
        chip.channel(ch).output_4op(out, 0, 1 << 20);
        return out[0];
    }
    std::vector<int32_t> run(uint32_t ch, uint32_t n) {
        std::vector<int32_t> v(n);
        for (auto &x : v) x = sample(ch);
        return v;
    }
};

// Mean frequency in cycles per sample from interpolated rising zero crossings.
inline double fm_measure_frequency(const std::vector<int32_t> &v, size_t from = 0, size_t to = SIZE_MAX) {
    if (to > v.size()) to = v.size();
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (v[i - 1] < 0 && v[i] >= 0) {
            double t = (i - 1) + static_cast<double>(-v[i - 1]) / (v[i] - v[i - 1]);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) / (last - first) : 0.0;
}

// Peak |x| over a trailing window ending at each sample.
inline std::vector<int32_t> fm_peak_envelope(const std::vector<int32_t> &v, size_t window) {
    std::vector<int32_t> e(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        int32_t m = 0;
        for (size_t j = i + 1 > window ? i + 1 - window : 0; j <= i; ++j) m = std::max(m, std::abs(v[j]));
        e[i] = m;
    }
    return e;
}
