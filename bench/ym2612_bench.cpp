// FM synthesis cost of one video frame: 889 samples of six voices with the LFO on, or of a music driver.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ym2612/ym2612_core.h"
#include "ym2612_front.h"

namespace {

template <typename Write>
void six_voices(Write reg) {
    reg(0, 0x22, 0x0B);  // LFO on
    for (uint32_t ch = 0; ch < 6; ++ch) {
        uint32_t part = ch / 3, c = ch % 3;
        for (uint32_t op = 0; op < 4; ++op) {
            uint32_t o = c + 4 * op;
            reg(part, 0x30 + o, 0x31 + op);
            reg(part, 0x40 + o, op == 3 ? 0x04 : 0x18);
            reg(part, 0x50 + o, 0x1F);
            reg(part, 0x60 + o, 0x82);
            reg(part, 0x70 + o, 0x01);
            reg(part, 0x80 + o, 0x27);
        }
        reg(part, 0xB0 + c, 0x30 | ch);
        reg(part, 0xB4 + c, 0xC0 | 0x33);
        reg(part, 0xA4 + c, 0x20 | (ch & 7));
        reg(part, 0xA0 + c, 0x69 + 16 * ch);
        reg(0, 0x28, 0xF0 | (ch < 3 ? ch : ch + 1));
    }
}

// The front's whole path: clock, six channel outputs, ladder, gain, low-pass.
void BM_FmFrameFront(benchmark::State &state) {
    ym2612_init();
    six_voices([](uint32_t part, uint32_t r, uint32_t v) {
        ym2612_write(part * 2, static_cast<uint8_t>(r));
        ym2612_write(part * 2 + 1, static_cast<uint8_t>(v));
    });
    std::vector<int16_t> out(2 * 889), raw(2 * 889);
    for (auto _ : state) {
        emit_samples(889);
        ym2612_render_pair(out.data(), raw.data(), 889);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 889);
}
BENCHMARK(BM_FmFrameFront)->Unit(benchmark::kMicrosecond);

// A music driver's frame through the front: five FM voices with the LFO off,
// one note changing per frame, and drum samples through the DAC on channel 6
// (a DAC byte every 16 samples, which does not split the synthesis).
void BM_FmFrameMusic(benchmark::State &state) {
    ym2612_init();
    auto reg = [](uint32_t part, uint32_t r, uint32_t v) {
        ym2612_write(part * 2, static_cast<uint8_t>(r));
        ym2612_write(part * 2 + 1, static_cast<uint8_t>(v));
    };
    six_voices(reg);
    reg(0, 0x22, 0x00);  // LFO off
    reg(0, 0x2B, 0x80);  // DAC on
    std::vector<int16_t> out(2 * 889), raw(2 * 889);
    uint32_t frame = 0;
    for (auto _ : state) {
        const uint32_t ch = frame % 5, part = ch / 3, c = ch % 3;
        reg(0, 0x28, ch < 3 ? ch : ch + 1);
        reg(part, 0xA4 + c, 0x20 | (frame & 7));
        reg(part, 0xA0 + c, (0x69 + 37 * frame) & 0xFF);
        reg(0, 0x28, 0xF0 | (ch < 3 ? ch : ch + 1));
        for (uint32_t i = 0; i < 889; i += 16) {
            reg(0, 0x2A, (frame * 7 + i) & 0xFF);
            emit_samples(std::min<uint32_t>(16, 889 - i));
        }
        ym2612_render_pair(out.data(), raw.data(), 889);
        benchmark::DoNotOptimize(out.data());
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * 889);
}
BENCHMARK(BM_FmFrameMusic)->Unit(benchmark::kMicrosecond);

// The core alone: one clock and six channel reads per sample.
void BM_FmFrameCore(benchmark::State &state) {
    opn2::chip_interface iface;
    opn2::ym2612 chip(iface);
    six_voices([&](uint32_t part, uint32_t r, uint32_t v) {
        chip.write(part * 2, static_cast<uint8_t>(r));
        chip.write(part * 2 + 1, static_cast<uint8_t>(v));
    });
    for (auto _ : state) {
        int32_t acc[2] = {0, 0};
        for (int i = 0; i < 889; ++i) {
            chip.clock();
            for (uint32_t ch = 0; ch < 6; ++ch) chip.channel(ch).output_4op(acc, 5, 256);
        }
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations() * 889);
}
BENCHMARK(BM_FmFrameCore)->Unit(benchmark::kMicrosecond);

}  // namespace
