// The YM2612 core against the chip's published behaviour: expected values
// come from the datasheet tables (detune, LFO frequencies, the LFO's pitch
// table), the SSG-EG diagrams and the algorithm diagrams, worked out by hand
// here, never from the core's own formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "ym2612_test_rig.h"

namespace {

const opn2::ym2612_operator &op_state(const FmRig &rig, uint32_t ch, uint32_t op) {
    return rig.chip.state().op[ch][op];
}

// --- LFO ---------------------------------------------------------------------

// Samples per LFO step for each register $22 setting, as measured on the chip
// and read off its die: the counter resets on the sample that reaches the
// divider, so a step lasts 108, 77, 71, 67, 62, 44, 8 or 5 samples, one less
// than the datasheet's frequencies (3.98 to 72.2 Hz at 8 MHz) imply.
constexpr uint32_t kLfoStepSamples[8] = {108, 77, 71, 67, 62, 44, 8, 5};

TEST(Ym2612Chip, LfoStepsOnceEveryDividerSamples) {
    for (uint32_t setting = 0; setting < 8; ++setting) {
        FmRig rig;
        rig.reg(0, 0x22, static_cast<uint8_t>(0x08 | setting));
        // The first step comes a full period after the LFO starts.
        for (uint32_t n = 1; n <= 3 * kLfoStepSamples[setting]; ++n) {
            rig.chip.clock();
            ASSERT_EQ(rig.chip.state().lfo_step, n / kLfoStepSamples[setting]) << "setting " << setting << " sample "
                                                                                  << n;
        }
    }
}

// With the LFO stopped the chip still attenuates operators whose AM bit is
// set: the AM triangle rests at its deepest point (1.4, 5.9 and 11.8 dB for
// AMS 1 to 3, the datasheet's depths).
TEST(Ym2612Chip, AmplitudeModulationAttenuatesWithTheLfoStopped) {
    const double depth_db[4] = {0.0, 1.4, 5.9, 11.8};
    auto peak = [](uint32_t ams, bool am_bit, uint8_t lfo) {
        FmRig rig;
        rig.voice(0, 7, 4, 1000);
        rig.op_reg(0, 3, 0x60, am_bit ? 0x80 : 0);
        rig.reg(0, 0xB4, static_cast<uint8_t>(0xC0 | (ams << 4)));
        rig.reg(0, 0x22, lfo);
        rig.key(0, 0x8);
        int32_t m = 0;
        for (int32_t x : rig.run(0, 100)) m = std::max(m, std::abs(x));
        return static_cast<double>(m);
    };
    for (uint32_t ams = 0; ams < 4; ++ams) {
        const double plain = peak(ams, false, 0);
        EXPECT_NEAR(20 * std::log10(plain / peak(ams, true, 0)), depth_db[ams], 0.15) << "AMS " << ams;
        // Just after the LFO starts it is at the same deepest point.
        EXPECT_NEAR(20 * std::log10(plain / peak(ams, true, 0x08)), depth_db[ams], 0.15) << "AMS " << ams;
    }
}

// The chip's pitch table (per set F-number bit 4..10, PMS and LFO step of the
// rising quarter wave; in units of the doubled F-number), as published with
// the OPN family's LFO description.
constexpr uint8_t kPublishedPm[7][8][8] = {
    {{0}, {0}, {0}, {0}, {0}, {0}, {0}, {0, 0, 0, 0, 1, 1, 1, 1}},
    {{0}, {0}, {0}, {0}, {0}, {0}, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 1, 1, 2, 2, 2, 3}},
    {{0}, {0}, {0}, {0}, {0, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 1, 1, 2, 2, 2, 3},
     {0, 0, 2, 3, 4, 4, 5, 6}},
    {{0}, {0}, {0, 0, 0, 0, 0, 0, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 1, 1, 1, 1, 2},
     {0, 0, 1, 1, 2, 2, 2, 3}, {0, 0, 2, 3, 4, 4, 5, 6}, {0, 0, 4, 6, 8, 8, 10, 12}},
    {{0}, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 1, 1, 1, 2, 2}, {0, 0, 1, 1, 2, 2, 3, 3}, {0, 0, 1, 2, 2, 2, 3, 4},
     {0, 0, 2, 3, 4, 4, 5, 6}, {0, 0, 4, 6, 8, 8, 10, 12}, {0, 0, 8, 12, 16, 16, 20, 24}},
    {{0}, {0, 0, 0, 0, 2, 2, 2, 2}, {0, 0, 0, 2, 2, 2, 4, 4}, {0, 0, 2, 2, 4, 4, 6, 6}, {0, 0, 2, 4, 4, 4, 6, 8},
     {0, 0, 4, 6, 8, 8, 10, 12}, {0, 0, 8, 12, 16, 16, 20, 24}, {0, 0, 16, 24, 32, 32, 40, 48}},
    {{0}, {0, 0, 0, 0, 4, 4, 4, 4}, {0, 0, 0, 4, 4, 4, 8, 8}, {0, 0, 4, 4, 8, 8, 12, 12}, {0, 0, 4, 8, 8, 8, 12, 16},
     {0, 0, 8, 12, 16, 16, 20, 24}, {0, 0, 16, 24, 32, 32, 40, 48}, {0, 0, 32, 48, 64, 64, 80, 96}},
};

// Walks the LFO through all 32 pitch positions and checks operator S4's phase
// step at each against `offsets` (per step of the rising quarter wave). Block
// 3, multiple 1, no detune: the step is exactly twice the (doubled, modulated)
// F-number, so the offsets show unscaled.
void expect_pitch_offsets(uint32_t fnum, uint32_t pms, const int32_t (&offsets)[8]) {
    FmRig rig;
    rig.voice(0, 7, 3, fnum);
    rig.reg(0, 0xB4, static_cast<uint8_t>(0xC0 | pms));
    rig.reg(0, 0x22, 0x0F);  // fastest LFO: a step every 5 samples
    rig.key(0, 0x8);
    bool seen[32] = {};
    for (int n = 0; n < 128 * 5 + 5; ++n) {
        rig.chip.clock();
        const uint32_t position = rig.chip.state().lfo_step >> 2;  // 0..31
        // Rising quarter, falling quarter (mirrored), then negated.
        const uint32_t step = (position & 8) ? 7 - (position & 7) : (position & 7);
        const int32_t offset = (position & 16) ? -offsets[step] : offsets[step];
        // The modulated F-number is a 12-bit sum: past $FFF it wraps.
        const uint32_t expected = 2 * (static_cast<uint32_t>(2 * static_cast<int32_t>(fnum) + offset) & 0xFFF);
        ASSERT_EQ(op_state(rig, 0, 3).step, expected) << "fnum " << fnum << " PMS " << pms << " position " << position;
        seen[position] = true;
    }
    for (bool s : seen) EXPECT_TRUE(s);
}

// An F-number with one bit set moves by that bit's entry of the table.
TEST(Ym2612Chip, PitchModulationOfOneBitIsTheTables) {
    for (uint32_t bit = 0; bit < 7; ++bit) {
        for (uint32_t pms = 1; pms < 8; ++pms) {
            int32_t offsets[8];
            for (uint32_t step = 0; step < 8; ++step) offsets[step] = kPublishedPm[bit][pms][step];
            expect_pitch_offsets(0x10u << bit, pms, offsets);
        }
    }
}

// Several bits: the chip adds shifted copies of the F-number's top seven bits
// (h = F-number >> 4) and truncates the total once, so the offset can be one
// more than the sum of the bits' table entries (marked *). Worked by hand,
// e.g. F-number $7FF (h 127), PMS 7, step 7: h + h/2 = 127 + 63 = 190 (the
// table's sum 189); PMS 6 halves the sum before truncating: 380 / 4 = 95 (94).
struct PitchCase {
    uint32_t fnum, pms;
    int32_t offsets[8];
};
const PitchCase kPitchCases[] = {
    {0x0F0, 3, {0, 0, 0, 0, 1, 1, 2, 2}},          // * steps 6, 7
    {0x0F0, 5, {0, 0, 1, 2, 3, 3, 4, 5}},          // * steps 3, 6, 7
    {0x0F0, 6, {0, 0, 3, 5, 7, 7, 9, 11}},         // * steps 3, 6, 7
    {0x0F0, 7, {0, 0, 7, 10, 15, 15, 18, 22}},
    {0x4D5, 3, {0, 0, 4, 4, 9, 9, 14, 14}},        // * steps 6, 7
    {0x4D5, 6, {0, 0, 19, 28, 38, 38, 48, 57}},    // * step 6
    {0x4D5, 7, {0, 0, 38, 57, 77, 77, 96, 115}},
    {0x7FF, 5, {0, 0, 15, 23, 31, 31, 39, 47}},    // * steps 3, 6, 7
    {0x7FF, 6, {0, 0, 31, 47, 63, 63, 79, 95}},    // * steps 3, 6, 7
    {0x7FF, 7, {0, 0, 63, 94, 127, 127, 158, 190}},
    {0x640, 6, {0, 0, 25, 37, 50, 50, 62, 75}},    // F-number 1600
    {0x640, 7, {0, 0, 50, 75, 100, 100, 125, 150}},
};

TEST(Ym2612Chip, PitchModulationTruncatesTheWholeSum) {
    for (const PitchCase &c : kPitchCases) expect_pitch_offsets(c.fnum, c.pms, c.offsets);
}

// The fast LFO against the step period: operator S4 alone at block 4,
// F-number 1000, its AM bit set, LFO setting 7. Against a twin voice without
// the AM bit (the same phases), each sample's level drop is the AM triangle
// at the LFO's position (n / 5 after n samples; 126 falling to 0 then rising,
// in steps of 2) shifted by AMS (3, 1, 0 for AMS 1 to 3), times 0.09375 dB.
TEST(Ym2612Chip, FastLfoAmplitudeStepsEveryFiveSamples) {
    for (uint32_t ams = 1; ams < 4; ++ams) {
        auto make = [ams](bool am_bit) {
            auto rig = std::make_unique<FmRig>();
            rig->voice(0, 7, 4, 1000);
            rig->op_reg(0, 3, 0x60, am_bit ? 0x80 : 0);
            rig->reg(0, 0xB4, static_cast<uint8_t>(0xC0 | (ams << 4)));
            rig->reg(0, 0x22, 0x0F);
            rig->key(0, 0x8);
            return rig;
        };
        auto with_am = make(true), plain = make(false);
        const uint32_t kAmsShift[4] = {0, 3, 1, 0};
        int checked = 0;
        for (uint32_t n = 1; n <= 1300; ++n) {
            const int32_t a = with_am->sample(0), b = plain->sample(0);
            // Both voices are rounded in the chip's log and exponent tables:
            // away from zero crossings that costs at most 0.06 dB, below
            // one AM step at AMS 3 (0.1875 dB).
            if (std::abs(b) < 4000) continue;
            const uint32_t position = (n / 5) & 127;
            const uint32_t triangle = 2 * ((position & 64) ? (position & 63) : 63 - position);
            const double expected_db = (triangle >> kAmsShift[ams]) * 0.09375;
            ASSERT_NEAR(20 * std::log10(static_cast<double>(b) / a), expected_db, 0.06)
                << "AMS " << ams << " sample " << n;
            ++checked;
        }
        EXPECT_GT(checked, 600);
    }
}

// Pitch at PMS 6 and 7, block 4, F-number 1600 (offsets from the cases
// above), for LFO settings 0, 3, 5 and 7: the phase step follows the LFO's
// position n / period sample by sample over more than one LFO cycle.
TEST(Ym2612Chip, DeepPitchModulationFollowsTheStepPeriod) {
    const struct {
        uint32_t pms, setting;
    } kCases[] = {{6, 3}, {7, 0}, {7, 3}, {7, 5}, {7, 7}};
    for (const auto &c : kCases) {
        const int32_t *offsets = kPitchCases[c.pms == 6 ? 10 : 11].offsets;
        FmRig rig;
        rig.voice(0, 7, 4, 1600);
        rig.reg(0, 0xB4, static_cast<uint8_t>(0xC0 | c.pms));
        rig.reg(0, 0x22, static_cast<uint8_t>(0x08 | c.setting));
        rig.key(0, 0x8);
        const uint32_t period = kLfoStepSamples[c.setting];
        for (uint32_t n = 1; n <= 129 * period; ++n) {
            rig.chip.clock();
            const uint32_t position = ((n / period) & 127) >> 2;
            const uint32_t step = (position & 8) ? 7 - (position & 7) : (position & 7);
            const int32_t f2 = 2 * 1600 + ((position & 16) ? -offsets[step] : offsets[step]);
            // Block 4: the phase step is four times the doubled F-number.
            ASSERT_EQ(op_state(rig, 0, 3).step, static_cast<uint32_t>(4 * f2))
                << "PMS " << c.pms << " setting " << c.setting << " sample " << n;
        }
    }
}

// --- detune -------------------------------------------------------------------

// The datasheet's detune table: phase-step units per key code for DT 1, 2, 3
// (DT 5, 6, 7 subtract the same).
constexpr uint8_t kPublishedDetune[3][32] = {
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 8, 8},
    {1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 16, 16, 16},
    {2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 22, 22, 22},
};

TEST(Ym2612Chip, DetuneIsTheDatasheetsTable) {
    // Key code = block << 2 | F11 << 1 | N3, N3 = F11 & (F10 | F9 | F8) | !F11 & F10 & F9 & F8.
    const uint32_t fnum_for_low_bits[4] = {0x100, 0x380, 0x400, 0x480};
    for (uint32_t kc = 0; kc < 32; ++kc) {
        const uint32_t block = kc >> 2, fnum = fnum_for_low_bits[kc & 3];
        auto step = [&](uint32_t dt) {
            FmRig rig;
            rig.voice(0, 7, block, fnum);
            rig.op_reg(0, 3, 0x30, static_cast<uint8_t>((dt << 4) | 1));
            return static_cast<int64_t>(op_state(rig, 0, 3).step);
        };
        const int64_t base = step(0);
        for (uint32_t dt = 1; dt < 4; ++dt) {
            EXPECT_EQ(step(dt) - base, kPublishedDetune[dt - 1][kc]) << "key code " << kc << " DT " << dt;
            EXPECT_EQ(base - step(dt + 4), kPublishedDetune[dt - 1][kc]) << "key code " << kc << " DT " << dt + 4;
        }
    }
}

// --- key-on, feedback, algorithms ---------------------------------------------

// A second key-on restarts the operator's wave: the same samples follow.
TEST(Ym2612Chip, KeyOnRestartsThePhase) {
    FmRig rig;
    rig.voice(0, 7, 4, 777);
    rig.key(0, 0x8);
    const auto first = rig.run(0, 64);
    rig.run(0, 301);
    rig.key(0, 0);
    rig.key(0, 0x8);
    EXPECT_EQ(rig.run(0, 64), first);
}

// Operator S1 alone (algorithm 7, the others at TL 127) with feedback FB:
// the datasheet's feedback modulation index is pi/16 x 2^(FB - 1) on the mean
// of S1's last two outputs. The wave starts at phase 0 on the first sample;
// the chip's sine table is sampled half a step (of 1,024) into each step, so
// that sample is 8,191 x sin(pi / 1,024) = 25.
TEST(Ym2612Chip, FeedbackFollowsTheDatasheetsModulationIndex) {
    const uint32_t fnum = 1000, block = 4;
    const double cycles_per_sample = fnum * std::ldexp(1.0, block) / 2097152.0;
    // Up to FB 4 the wave is stable enough for a sample-by-sample comparison;
    // from FB 5 the table's rounding steers it away.
    for (uint32_t fb = 0; fb <= 4; ++fb) {
        FmRig rig;
        rig.voice(0, 7, block, fnum);
        rig.reg(0, 0xB0, static_cast<uint8_t>((fb << 3) | 7));
        for (uint32_t op = 1; op < 4; ++op) rig.op_reg(0, op, 0x40, 127);
        rig.key(0, 0xF);
        ASSERT_EQ(rig.sample(0), 0) << "FB " << fb;  // S1 is keyed one sample after the others
        const auto got = rig.run(0, 2000);
        ASSERT_EQ(got[0], 25) << "FB " << fb;  // phase 0: the output before the first advance
        const double index = fb ? M_PI / 16 * std::ldexp(1.0, static_cast<int>(fb) - 1) : 0.0;
        double y1 = 0, y2 = 0, err2 = 0;
        for (size_t k = 0; k < got.size(); ++k) {
            const double y = 8191.0 * std::sin(2 * M_PI * cycles_per_sample * k + M_PI / 1024 +
                                               index * (y1 + y2) / 2 / 8191.0);
            err2 += (got[k] - y) * (got[k] - y);
            y2 = y1;
            y1 = y;
        }
        EXPECT_LT(std::sqrt(err2 / got.size()), 0.02 * 8191) << "FB " << fb;
    }
}

// The datasheet's algorithm diagrams as edges "S_a modulates S_b" (bit a*4+b)
// and carriers. With a set of operators audible and the rest at TL 127, taking
// one audible operator away changes the output exactly when it reaches a
// carrier through audible operators.
TEST(Ym2612Chip, AlgorithmsRouteAsTheirDiagrams) {
    struct Diagram {
        std::vector<std::pair<int, int>> edges;  // S1..S4 as 0..3
        uint32_t carriers;
    };
    const Diagram diagrams[8] = {
        {{{0, 1}, {1, 2}, {2, 3}}, 0x8},  {{{0, 2}, {1, 2}, {2, 3}}, 0x8}, {{{1, 2}, {0, 3}, {2, 3}}, 0x8},
        {{{0, 1}, {1, 3}, {2, 3}}, 0x8},  {{{0, 1}, {2, 3}}, 0xA},         {{{0, 1}, {0, 2}, {0, 3}}, 0xE},
        {{{0, 1}}, 0xE},                  {{}, 0xF},
    };
    auto output = [](uint32_t alg, uint32_t audible) {
        FmRig rig;
        rig.voice(0, alg, 4, 1000, 1);
        for (uint32_t op = 0; op < 4; ++op) {
            rig.op_reg(0, op, 0x30, static_cast<uint8_t>(op + 1));  // distinct multiples
            rig.op_reg(0, op, 0x40, (audible >> op & 1) ? 8 : 127);
        }
        rig.key(0, 0xF);
        return rig.run(0, 600);
    };
    for (uint32_t alg = 0; alg < 8; ++alg) {
        const Diagram &d = diagrams[alg];
        for (uint32_t set = 1; set < 16; ++set) {
            const auto with = output(alg, set);
            for (uint32_t x = 0; x < 4; ++x) {
                if (!(set >> x & 1)) continue;
                // Reaches a carrier through audible operators?
                uint32_t reach = 1u << x, grown = 0;
                while (grown != reach) {
                    grown = reach;
                    for (auto [a, b] : d.edges)
                        if ((reach >> a & 1) && (set >> b & 1)) reach |= 1u << b;
                }
                const bool matters = (reach & d.carriers) != 0;
                EXPECT_EQ(output(alg, set & ~(1u << x)) != with, matters)
                    << "algorithm " << alg << " audible " << set << " without S" << x + 1;
            }
        }
    }
}

// --- SSG-EG ---------------------------------------------------------------------

// Decay rate 24 at key code 0 is rate 48: one attenuation step per envelope
// update (every third sample), and SSG-EG steps four at a time, so the
// half-way point 0x200 is reached after 128 updates = 384 samples. Attack 31
// is instant. The diagrams of the eight shapes, sampled 32 updates (96
// samples) into each of the first three cycles, give the attenuation
// (0 loud, 0x3FF silent):
//   8 \\\  9 \___  10 \/\  11 \---  12 ///  13 /---  14 /\/  15 /___
TEST(Ym2612Chip, SsgEgPatternsAndTheirRate) {
    struct Case {
        uint8_t ssg;
        uint32_t at[3];  // attenuation 96 samples into cycles 1, 2, 3
    };
    const Case cases[] = {
        {0x08, {128, 128, 128}},   {0x09, {128, 0x3FF, 0x3FF}}, {0x0A, {128, 384, 128}},
        {0x0B, {128, 0, 0}},       {0x0C, {384, 384, 384}},     {0x0D, {384, 0, 0}},
        {0x0E, {384, 128, 384}},   {0x0F, {384, 0x3FF, 0x3FF}},
    };
    for (const Case &c : cases) {
        FmRig rig;
        rig.voice(0, 7, 0, 0x100);
        rig.op_reg(0, 3, 0x60, 24);
        rig.op_reg(0, 3, 0x80, 0xF0);
        rig.op_reg(0, 3, 0x90, c.ssg);
        rig.key(0, 0x8);
        for (int cycle = 0; cycle < 3; ++cycle) {
            const long sample = 384L * cycle + 96;
            // The envelope's updates fall every third sample from a phase of
            // its own: allow one update either way (4 units).
            rig.run(0, static_cast<uint32_t>(cycle == 0 ? sample : 384));
            const int got = op_state(rig, 0, 3).eg_out;
            EXPECT_NEAR(got, static_cast<int>(c.at[cycle]), 8) << "SSG " << int(c.ssg) << " cycle " << cycle + 1;
        }
    }
}

// A slow attack with an alternating shape: the chip checks the SSG-EG state at
// every envelope update of the attack as well, and flips the inversion at each
// update spent past the half-way point; the parity decides the level after it.
TEST(Ym2612Chip, SsgEgIsCheckedDuringTheAttack) {
    auto settled = [](uint8_t ar) {
        FmRig rig;
        rig.voice(0, 7, 0, 0x100);
        rig.op_reg(0, 3, 0x50, ar);
        rig.op_reg(0, 3, 0x60, 0);
        rig.op_reg(0, 3, 0x70, 0);
        rig.op_reg(0, 3, 0x90, 0x0A);
        rig.key(0, 0x8);
        rig.run(0, 20000);
        return op_state(rig, 0, 3);
    };
    // After the attack the envelope rests at 0 with no decay: the output
    // attenuation is 0 (not inverted) or 0x200 (inverted), never between, and
    // which one depends on the parity of the attack's updates past half-way,
    // so across attack rates both appear (without the check, never inverted).
    int inverted = 0, plain = 0;
    for (uint8_t ar = 14; ar <= 30; ++ar) {
        const auto o = settled(ar);
        EXPECT_EQ(o.att, 0) << "AR " << int(ar);
        EXPECT_TRUE(o.eg_out == 0 || o.eg_out == 0x200) << "AR " << int(ar);
        (o.eg_out == 0x200 ? inverted : plain)++;
    }
    EXPECT_GT(inverted, 0);
    EXPECT_GT(plain, 0);
}

// SSG-EG 8 and 12 restart the operator's wave at each repeat: every cycle of
// the envelope starts with the same samples.
TEST(Ym2612Chip, SsgEgRepeatsRestartThePhase) {
    for (uint8_t ssg : {0x08, 0x0C}) {
        FmRig rig;
        rig.voice(0, 7, 0, 0x133);  // a pitch with no whole number of cycles in 384 samples
        rig.op_reg(0, 3, 0x60, 24);
        rig.op_reg(0, 3, 0x80, 0xF0);
        rig.op_reg(0, 3, 0x90, ssg);
        rig.key(0, 0x8);
        const auto v = rig.run(0, 384 * 4);
        // Find the repeats: the operator's phase returns to 0.
        std::vector<size_t> starts;
        FmRig probe;
        probe.voice(0, 7, 0, 0x133);
        probe.op_reg(0, 3, 0x60, 24);
        probe.op_reg(0, 3, 0x80, 0xF0);
        probe.op_reg(0, 3, 0x90, ssg);
        probe.key(0, 0x8);
        for (size_t n = 0; n < v.size(); ++n) {
            probe.chip.clock();
            if (n > 0 && op_state(probe, 0, 3).phase == op_state(probe, 0, 3).step) starts.push_back(n);
        }
        ASSERT_GE(starts.size(), 2u) << "SSG " << int(ssg);
        for (size_t i = 1; i < starts.size(); ++i)
            EXPECT_NEAR(static_cast<double>(starts[i] - starts[i - 1]), 384.0, 6.0) << "SSG " << int(ssg);
    }
}

// --- slot pipeline ----------------------------------------------------------------

// The chip computes each sample's slots in the order S1, S3, S2, S4 and
// prepares an operator's modulation before it computes it: S3 reads S1 and
// S2, and S4 reads S2, as they were one sample earlier; S2 reads S1 and S4
// reads S1 and S3 of the same sample. A $28 write reaches S2 to S4 at once
// and S1 a sample later. With every operator keyed by one write, removing
// an audible operator first changes the output at the sample where its
// first output (sample 2 for S1, 1 for the others) reaches an audible
// carrier over the fewest delayed edges of the algorithm's diagram.
TEST(Ym2612Chip, ModulationFollowsTheSlotPipeline) {
    struct Edge {
        int from, to, delay;
    };
    const std::vector<Edge> diagrams[8] = {
        {{0, 1, 0}, {1, 2, 1}, {2, 3, 0}},
        {{0, 2, 1}, {1, 2, 1}, {2, 3, 0}},
        {{1, 2, 1}, {0, 3, 0}, {2, 3, 0}},
        {{0, 1, 0}, {1, 3, 1}, {2, 3, 0}},
        {{0, 1, 0}, {2, 3, 0}},
        {{0, 1, 0}, {0, 2, 1}, {0, 3, 0}},
        {{0, 1, 0}},
        {},
    };
    const uint32_t carriers[8] = {0x8, 0x8, 0x8, 0x8, 0xA, 0xE, 0xE, 0xF};
    auto output = [](uint32_t alg, uint32_t audible) {
        FmRig rig;
        rig.voice(0, alg, 4, 1000, 1);
        for (uint32_t op = 0; op < 4; ++op) {
            rig.op_reg(0, op, 0x30, static_cast<uint8_t>(op + 1));
            rig.op_reg(0, op, 0x40, (audible >> op & 1) ? 0 : 127);
        }
        rig.key(0, 0xF);
        return rig.run(0, 12);
    };
    for (uint32_t alg = 0; alg < 8; ++alg) {
        for (uint32_t set = 1; set < 16; ++set) {
            const auto with = output(alg, set);
            for (int x = 0; x < 4; ++x) {
                if (!(set >> x & 1)) continue;
                // Fewest delays from x to each audible operator (Bellman-Ford
                // over at most three edges).
                int delay[4] = {99, 99, 99, 99};
                delay[x] = 0;
                for (int round = 0; round < 3; ++round)
                    for (const Edge &e : diagrams[alg])
                        if ((set >> e.to & 1) && delay[e.from] + e.delay < delay[e.to])
                            delay[e.to] = delay[e.from] + e.delay;
                int best = 99;
                for (int c = 0; c < 4; ++c)
                    if (carriers[alg] >> c & 1) best = std::min(best, delay[c]);
                const auto without = output(alg, set & ~(1u << x));
                size_t first = 0;
                while (first < with.size() && with[first] == without[first]) ++first;
                // 1-based sample of the first difference; 0 for none.
                const size_t want = best == 99 ? 0 : static_cast<size_t>((x == 0 ? 2 : 1) + best);
                EXPECT_EQ(first == with.size() ? 0 : first + 1, want)
                    << "algorithm " << alg << " audible " << set << " without S" << x + 1;
            }
        }
    }
}

// A key-on or key-off by $28 reaches S1 one sample after S2 to S4.
TEST(Ym2612Chip, OperatorOneIsKeyedASampleLater) {
    FmRig rig;
    rig.voice(0, 7, 4, 1000);
    rig.key(0, 0xF);
    EXPECT_EQ(op_state(rig, 0, 3).key, 1);
    EXPECT_EQ(op_state(rig, 0, 0).key, 0);
    rig.chip.clock();
    EXPECT_EQ(op_state(rig, 0, 0).key, 1);
    EXPECT_EQ(op_state(rig, 0, 0).phase, 0u);  // its wave starts with the next sample
    rig.run(0, 20);
    rig.key(0, 0x0);
    EXPECT_EQ(op_state(rig, 0, 3).eg_phase, opn2::kEgRelease);
    EXPECT_NE(op_state(rig, 0, 0).eg_phase, opn2::kEgRelease);
    rig.chip.clock();
    EXPECT_EQ(op_state(rig, 0, 0).eg_phase, opn2::kEgRelease);
}

// Each carrier's 14-bit output is shifted to 9 bits on its own and added, in
// slot order S1, S3, S2, S4, to a sum clamped after every addition. With the
// F-number 0 the phases stand still, so each operator repeats one value:
// phase 0 gives 25 (8,191 x sin(pi / 1,024)); phase 256 gives 8,168 and
// phase 768 gives -8,168 (the table's full level).
TEST(Ym2612Chip, CarriersAreShiftedAndClampedOneByOne) {
    auto frozen = [](const uint32_t phase[4]) {
        FmRig rig;
        rig.voice(0, 7, 0, 0);
        rig.key(0, 0xF);
        rig.run(0, 2);
        std::vector<uint8_t> blob;
        opn2::saved_state save(blob, true);
        rig.chip.save_restore(save);
        for (uint32_t op = 0; op < 4; ++op) {
            const size_t at = offsetof(opn2::ym2612_state, op) + op * sizeof(opn2::ym2612_operator) +
                              offsetof(opn2::ym2612_operator, phase);
            const uint32_t p = phase[op] << 10;
            std::memcpy(&blob[at], &p, 4);
        }
        opn2::saved_state load(blob, false);
        EXPECT_TRUE(rig.chip.save_restore(load));
        rig.chip.clock();
        int32_t pair[2] = {0, 0};
        rig.chip.channel(0).output_4op(pair, 5, 256);
        int32_t full[2] = {0, 0};
        rig.chip.channel(0).output_4op(full, 0, 1 << 20);
        return std::make_pair(pair[0], full[0]);
    };
    // Four times 25: each shifts to 0 (the sum of 100 would give 3).
    const uint32_t zero[4] = {0, 0, 0, 0};
    EXPECT_EQ(frozen(zero), std::make_pair(0, 100));
    // S1 and S3 at +255, S2 and S4 at -256: 255, 510 clamped to 256, 0,
    // -256 (a clamp of the finished sum would give -2).
    const uint32_t peaks[4] = {256, 768, 256, 768};
    EXPECT_EQ(frozen(peaks), std::make_pair(-256, 0));
}

// --- envelope timing -------------------------------------------------------------

// The published envelope chart: the generator updates every third sample
// from a 12-bit counter; rates 48 and up add 1, 2, 4 or 8 at every update
// (rate 48, 52, 56, 60), rates below add 1 at four of eight updates of a
// period that doubles every four rates (44: every second update, at odd
// counts; 40: every fourth, at counts 2 mod 4). After a reset the first
// update lands on sample 2 with the counter at 0, the next ones every three
// samples with the counter one higher. So with an instant attack the decay
// reaches 48 dB (512) on these samples:
//   rate 62: update 64 -> sample 191      rate 52: update 256 -> sample 767
//   rate 48: update 512 -> sample 1,535   rate 44: update 1,024 -> 3,071
//   rate 40: update 2,047 -> sample 6,140
TEST(Ym2612Chip, DecayTimesFollowThePublishedRateChart) {
    const struct {
        uint8_t d1r;  // rate 2 x D1R at key code 0
        long sample;
    } cases[] = {{31, 191}, {26, 767}, {24, 1535}, {22, 3071}, {20, 6140}};
    for (const auto &c : cases) {
        FmRig rig;
        rig.voice(0, 7, 0, 0);
        rig.op_reg(0, 3, 0x60, c.d1r);
        rig.op_reg(0, 3, 0x70, c.d1r);
        rig.op_reg(0, 3, 0x80, 0xF0);
        rig.key(0, 0x8);
        long n = 0;
        while (n < 20000 && op_state(rig, 0, 3).att < 512) {
            rig.chip.clock();
            ++n;
        }
        EXPECT_EQ(n, c.sample) << "D1R " << int(c.d1r);
    }
}

// The envelope counter carries from $FFF round to 1: 0 is used only once
// after a reset.
TEST(Ym2612Chip, EnvelopeCounterSkipsZeroWhenItWraps) {
    FmRig rig;
    EXPECT_EQ(rig.chip.state().eg_counter, 0);
    rig.run(0, 2 + 3 * 4095);  // 4,096 updates: counts 0 to $FFF used
    EXPECT_EQ(rig.chip.state().eg_counter, 1);
}

// The attack curve as measured on the chip: each update at the lowest
// increment moves the attenuation by NOT(att) >> 4 (arithmetic), so from
// 1,023 it takes 73 updates to reach 0 along these values.
TEST(Ym2612Chip, AttackCurveIsTheMeasuredOne) {
    const int curve[73] = {959, 899, 842, 789, 739, 692, 648, 607, 569, 533, 499, 467, 437, 409, 383,
                           359, 336, 314, 294, 275, 257, 240, 224, 209, 195, 182, 170, 159, 149, 139,
                           130, 121, 113, 105, 98,  91,  85,  79,  74,  69,  64,  59,  55,  51,  47,
                           44,  41,  38,  35,  32,  29,  27,  25,  23,  21,  19,  17,  15,  14,  13,
                           12,  11,  10,  9,   8,   7,   6,   5,   4,   3,   2,   1,   0};
    FmRig rig;
    rig.voice(0, 7, 0, 0);
    rig.op_reg(0, 3, 0x50, 24);  // rate 48: one step of the lowest increment per update
    rig.key(0, 0x8);
    EXPECT_EQ(op_state(rig, 0, 3).att, 0x3FF);
    rig.chip.clock();  // the first update is on sample 2
    for (int k = 0; k < 73; ++k) {
        rig.run(0, k == 0 ? 1 : 3);
        ASSERT_EQ(op_state(rig, 0, 3).att, curve[k]) << "update " << k + 1;
    }
}

// --- saved state ---------------------------------------------------------------

// A saved chip block is outside data: a field out of its range is refused
// whole and the running chip is left as it was.
TEST(Ym2612Chip, RestoreRefusesFieldsOutOfRange) {
    FmRig rig;
    rig.voice(0, 4, 4, 900);
    rig.key(0, 0xF);
    rig.run(0, 100);
    std::vector<uint8_t> blob;
    opn2::saved_state save(blob, true);
    ASSERT_TRUE(rig.chip.save_restore(save));
    const opn2::ym2612_state before = rig.chip.state();

    const size_t op0 = offsetof(opn2::ym2612_state, op);
    const struct {
        const char *name;
        size_t offset;
        uint8_t value;
    } cases[] = {
        {"address", offsetof(opn2::ym2612_state, address) + 1, 0x7F},
        {"lfo_step", offsetof(opn2::ym2612_state, lfo_step), 200},
        {"pm_level", offsetof(opn2::ym2612_state, pm_level), 0x40},
        {"am_level", offsetof(opn2::ym2612_state, am_level), 200},
        {"eg_counter", offsetof(opn2::ym2612_state, eg_counter) + 1, 0xF0},
        {"channel fnum", offsetof(opn2::ym2612_state, ch) + offsetof(opn2::ym2612_channel, blk_fnum) + 1, 0xFF},
        {"operator phase", op0 + offsetof(opn2::ym2612_operator, phase) + 3, 0x01},
        {"operator att", op0 + offsetof(opn2::ym2612_operator, att) + 1, 0x10},
        {"operator eg_out", op0 + offsetof(opn2::ym2612_operator, eg_out) + 1, 0x40},
        {"operator eg_phase", op0 + offsetof(opn2::ym2612_operator, eg_phase), 4},
        {"operator rate", op0 + offsetof(opn2::ym2612_operator, rate) + 2, 64},
        {"operator am_mask", op0 + offsetof(opn2::ym2612_operator, am_mask), 0x7F},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> bad = blob;
        bad[c.offset] = c.value;
        opn2::saved_state load(bad, false);
        EXPECT_FALSE(rig.chip.save_restore(load)) << c.name;
        EXPECT_EQ(std::memcmp(&rig.chip.state(), &before, sizeof before), 0) << c.name;
    }
    opn2::saved_state good(blob, false);
    EXPECT_TRUE(rig.chip.save_restore(good));
}

}  // namespace
