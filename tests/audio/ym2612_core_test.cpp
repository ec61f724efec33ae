/*
 * Drives an emulated YM2612 through its registers and compares the sound or state that comes out
 * with the chip's formulas and tables. Most tests set up one voice on a fresh FmRig, key it, run
 * some samples and measure frequency, peak level or envelope shape. The timer tests replace the
 * host with TimerIface, which records requests and fires an expiry on demand. The last tests
 * compare the chip with itself: after a restore, in batched runs and in idle stretches, where
 * results must match exactly and not just within a tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "ym2612_test_rig.h"

namespace {

// Cycles per sample the chip's formula gives: F-number x 2^block x multiple / 2^21.
double formula(uint32_t block, uint32_t fnum, double mul) { return fnum * std::ldexp(1.0, block) * mul / 2097152.0; }

TEST(Ym2612Core, PitchFollowsTheFrequencyFormula) {
    struct Case { uint32_t block, fnum, mul; };
    const Case cases[] = {{1, 1200, 1}, {3, 700, 1}, {4, 644, 1}, {5, 1023, 1}, {6, 1500, 1},
                          {7, 2000, 1}, {4, 1000, 2}, {5, 1800, 0}, {2, 900, 15}};
    for (const Case &c : cases) {
        FmRig rig;
        rig.voice(0, 7, c.block, c.fnum, c.mul);
        rig.key(0, 0x8);  // S4 alone
        auto v = rig.run(0, 53267);
        // A multiple of 0 stands for one half, not silence: block 5, F-number 1800 gives 1800 x 32
        // x 0.5 / 2097152, about 0.0137.
        double expect = formula(c.block, c.fnum, c.mul ? c.mul : 0.5);
        EXPECT_NEAR(fm_measure_frequency(v) / expect, 1.0, 0.001) << "block " << c.block << " fnum " << c.fnum;
    }
}

TEST(Ym2612Core, DetuneRaisesAndLowersPitchSymmetrically) {
    auto measure = [](uint8_t dt) {
        FmRig rig;
        rig.voice(0, 7, 7, 1800);
        // Detune shares its register with the multiple, so the low nibble has to keep 1 or the
        // pitch would collapse to half. Bit 2 of detune is the sign: 3 and 7 have the same size in
        // opposite directions.
        rig.op_reg(0, 3, 0x30, static_cast<uint8_t>((dt << 4) | 1));
        rig.key(0, 0x8);
        return fm_measure_frequency(rig.run(0, 20000));
    };
    double base = measure(0);
    // Key code 31: detune 3 adds 22 phase units to a step of (1800 << 7) >> 1.
    double unit = 1.0 / 1048576.0;
    // A phase unit is one part in 2^20 of a cycle per sample. Allowing half a unit is enough to
    // tell 22 from 21 or 23.
    EXPECT_NEAR(measure(3) - base, 22 * unit, 0.5 * unit);
    EXPECT_NEAR(base - measure(7), 22 * unit, 0.5 * unit);
    EXPECT_NEAR(measure(1) - base, 8 * unit, 0.5 * unit);
}

// In the special mode S1, S2 and S3 of channel 3 take their pitch from $A9, $AA and $A8, while S4
// stays on the channel's own $A2. Keying one operator in algorithm 7 lets its pitch be measured
// alone.
TEST(Ym2612Core, ChannelThreeSpecialModeGivesOperatorsTheirOwnFrequency) {
    struct Case { uint32_t op, lo_reg; };
    const Case cases[] = {{0, 0xA9}, {1, 0xAA}, {2, 0xA8}, {3, 0xA2}};
    for (const Case &c : cases) {
        FmRig rig;
        rig.voice(2, 7, 4, 600);
        rig.reg(0, 0x27, 0x40);
        for (uint32_t r : {0xA8u, 0xA9u, 0xAAu}) {
            // The high byte goes first because the chip holds it until the low byte is written.
            // The slot under test ends at F-number $320 and the others at $380, 12 percent higher,
            // so a swapped slot misses the 0.001 tolerance. For S4 no slot matches, and all three
            // hold the wrong pitch.
            rig.reg(0, r + 4, (5 << 3) | 3);
            rig.reg(0, r, r == c.lo_reg ? 0x20 : 0x80);
        }
        rig.key(2, 1u << c.op);
        double f = fm_measure_frequency(rig.run(2, 30000));
        double expect = c.op == 3 ? formula(4, 600, 1) : formula(5, 0x320, 1);
        EXPECT_NEAR(f / expect, 1.0, 0.001) << "operator " << c.op;
    }
}

// Samples until the envelope falls 24 dB (attenuation 256) below its start.
size_t samples_to_fall_24db(const std::vector<int32_t> &v, size_t from) {
    auto env = fm_peak_envelope(v, 40);
    // The reference is read one 40-sample window in, so v must hold more than from + 40 samples. A
    // tone that is silent there can never fall below a sixteenth of itself and ends in SIZE_MAX.
    int32_t start = env[from + 40];
    for (size_t i = from + 40; i < env.size(); ++i)
        if (env[i] * 16 < start) return i - from;
    // The huge value makes the callers' ratio checks fail when the fall never comes.
    return SIZE_MAX;
}

// EG ticks every 3 samples; below rate 48 a rate r adds (4 + r % 4) / 8 per
// update and updates once every 2^(11 - r / 4) ticks.
double expected_samples(uint32_t rate, uint32_t attenuation) {
    // The division rate / 4 is meant to truncate. Rate 16 adds 4/8 every 2^7 ticks, or 1/256 per
    // tick, so 256 units take 3 x 256 x 256 = 196608 samples. The result holds for rates below 48
    // only.
    double per_tick = (4 + rate % 4) / 8.0 / std::ldexp(1.0, 11 - rate / 4);
    return 3.0 * attenuation / per_tick;
}

TEST(Ym2612Core, DecayAndReleaseTimesFollowTheRateTables) {
    // Block 1, F-number $7FF: key code 7, so key scaling adds nothing at KS 0.
    for (uint32_t d1r : {8u, 10u, 13u, 16u, 21u}) {
        FmRig rig;
        // Multiple 15 lifts this low note to a period of about 34 samples, so a 40-sample peak
        // window spans a whole cycle and the envelope does not ripple with the wave.
        rig.voice(0, 7, 1, 0x7FF, 15);
        rig.op_reg(0, 3, 0x60, static_cast<uint8_t>(d1r));
        // Sustain level 15 keeps the first decay going well past 24 dB; with a lower one the
        // second decay rate would take over inside the measured stretch.
        rig.op_reg(0, 3, 0x80, 0xFF);
        rig.key(0, 0x8);
        size_t n = static_cast<size_t>(expected_samples(2 * d1r, 256) * 1.2) + 200;
        size_t got = samples_to_fall_24db(rig.run(0, n), 0);
        EXPECT_NEAR(got / expected_samples(2 * d1r, 256), 1.0, 0.03) << "D1R " << d1r;
    }
    for (uint32_t rr : {3u, 5u, 8u, 10u}) {
        FmRig rig;
        rig.voice(0, 7, 1, 0x7FF, 15);
        rig.op_reg(0, 3, 0x80, static_cast<uint8_t>(rr));
        rig.key(0, 0x8);
        // Lets the attack finish, so that the release starts from full level.
        rig.run(0, 300);
        rig.key(0, 0);
        // The release rate has four bits where the others have five, and counts as 2 x RR + 1
        // before the usual doubling: RR 3 gives rate 14.
        uint32_t rate = 4 * rr + 2;
        size_t n = static_cast<size_t>(expected_samples(rate, 256) * 1.2) + 200;
        std::vector<int32_t> v = rig.run(0, 40);  // one window of full level before release shows
        auto tail = rig.run(0, n);
        v.insert(v.end(), tail.begin(), tail.end());
        size_t got = samples_to_fall_24db(v, 0);
        EXPECT_NEAR(got / expected_samples(rate, 256), 1.0, 0.04) << "RR " << rr;
    }
}

// The rate gains the key code shifted right by 3 - KS, so key code 31 adds 3 at KS 0 and 31 at KS
// 3. The 200000 samples leave room for the slower case, about 112000 samples.
TEST(Ym2612Core, KeyScalingShortensDecay) {
    auto time = [](uint8_t ks) {
        FmRig rig;
        rig.voice(0, 7, 7, 0x7FF);  // key code 31
        rig.op_reg(0, 3, 0x50, static_cast<uint8_t>((ks << 6) | 31));
        rig.op_reg(0, 3, 0x60, 8);
        rig.op_reg(0, 3, 0x80, 0xFF);
        rig.key(0, 0x8);
        return samples_to_fall_24db(rig.run(0, 200000), 0);
    };
    // KS 3 adds 31 to rate 16 (47), KS 0 adds 3 (19).
    EXPECT_NEAR(static_cast<double>(time(0)) / expected_samples(19, 256), 1.0, 0.03);
    // This fall takes only about 878 samples, of which the 40-sample window is nearly 5 percent,
    // hence the wider tolerance.
    EXPECT_NEAR(static_cast<double>(time(3)) / expected_samples(47, 256), 1.0, 0.1);
}

TEST(Ym2612Core, AttackIsInstantAtTopRateAndHalvesPerFourRateSteps) {
    auto rise = [](uint32_t ar) {
        FmRig rig;
        rig.voice(0, 7, 1, 0x7FF, 15);
        rig.op_reg(0, 3, 0x50, static_cast<uint8_t>(ar));
        rig.key(0, 0x8);
        auto env = fm_peak_envelope(rig.run(0, 60000), 40);
        for (size_t i = 0; i < env.size(); ++i)
            if (env[i] >= 8000) return i;
        return SIZE_MAX;
    };
    EXPECT_LT(rise(31), 40u);  // full level within the first period
    // With no key scaling these attack rates become 24, 28 and 32. They are four apart and share
    // the same remainder by 4, so each step exactly doubles the update frequency.
    double t12 = static_cast<double>(rise(12)), t14 = static_cast<double>(rise(14)), t16 = static_cast<double>(rise(16));
    EXPECT_NEAR(t12 / t14, 2.0, 0.15);
    EXPECT_NEAR(t14 / t16, 2.0, 0.15);
}

TEST(Ym2612Core, TotalLevelStepsAreThreeQuartersOfADecibel) {
    auto peak = [](uint8_t tl) {
        FmRig rig;
        rig.voice(0, 7, 4, 1000);
        rig.op_reg(0, 3, 0x40, tl);
        rig.key(0, 0x8);
        int32_t m = 0;
        for (int32_t x : rig.run(0, 4000)) m = std::max(m, std::abs(x));
        return m;
    };
    double p0 = peak(0);
    EXPECT_NEAR(p0, 8168, 8);
    // Eight steps of 0.75 dB make 6 dB, which halves the peak, so TL 8 should give 0.5 and TL 24
    // should give 0.125 of full level.
    for (uint8_t tl : {1, 8, 16, 24, 40}) EXPECT_NEAR(peak(tl) / p0, std::exp2(-tl / 8.0), 0.02) << "TL " << int(tl);
    EXPECT_LE(peak(127), 2);
}

TEST(Ym2612Core, EachAlgorithmHasItsCarrierSet) {
    // Bit per operator S1..S4 that reaches the output on its own.
    const uint32_t carriers[8] = {0x8, 0x8, 0x8, 0x8, 0xA, 0xE, 0xE, 0xF};
    for (uint32_t alg = 0; alg < 8; ++alg) {
        for (uint32_t op = 0; op < 4; ++op) {
            FmRig rig;
            rig.voice(0, alg, 4, 1000);
            // All four operators are keyed but one alone is loud. A loud modulator then still
            // feeds a carrier at TL 127, which must give exact zeros.
            for (uint32_t o = 0; o < 4; ++o) rig.op_reg(0, o, 0x40, o == op ? 0 : 127);
            rig.key(0, 0xF);
            int32_t m = 0;
            for (int32_t x : rig.run(0, 2000)) m = std::max(m, std::abs(x));
            // The pair of checks leaves no middle ground: a carrier must be loud, and a modulator
            // must be absent, not merely faint. For algorithm 4 the mask $A names S2 and S4.
            EXPECT_EQ(m > 4000, ((carriers[alg] >> op) & 1) != 0) << "algorithm " << alg << " operator " << op;
            EXPECT_EQ(m == 0, ((carriers[alg] >> op) & 1) == 0) << "algorithm " << alg << " operator " << op;
        }
    }
}

// Compares whole waveforms sample by sample. This works because each call builds a fresh rig and
// runs the same length from key-on, so phases line up and any difference comes from the settings.
TEST(Ym2612Core, ModulatorsAndFeedbackShapeTheCarrier) {
    auto wave = [](uint32_t alg, uint8_t fb, uint8_t tl1) {
        FmRig rig;
        rig.voice(0, alg, 4, 1000);
        rig.reg(0, 0xB0, static_cast<uint8_t>((fb << 3) | alg));
        for (uint32_t o = 0; o < 3; ++o) rig.op_reg(0, o, 0x40, o == 0 ? tl1 : 127);
        rig.key(0, 0xF);
        return rig.run(0, 2000);
    };
    auto plain = wave(7, 0, 127);
    EXPECT_NE(wave(7, 7, 0), wave(7, 0, 0));  // feedback bends S1's own wave
    EXPECT_EQ(wave(0, 0, 127), plain);         // silent modulators leave S4 a sine
    EXPECT_NE(wave(2, 0, 0), plain);           // S1 feeds S4 directly in algorithm 2
}

TEST(Ym2612Core, LfoAmplitudeDepthPerAms) {
    const double depth_db[4] = {0.0, 1.41, 5.91, 11.81};
    for (uint32_t ams = 0; ams < 4; ++ams) {
        FmRig rig;
        rig.voice(0, 7, 1, 0x7FF, 15);
        // Bit 7 lets the LFO act on this operator's level; the decay rate of 0 in the same
        // register keeps the envelope still, so the LFO is the one thing that moves the peak.
        rig.op_reg(0, 3, 0x60, 0x80);
        rig.reg(0, 0xB4, static_cast<uint8_t>(0xC0 | (ams << 4)));
        rig.reg(0, 0x22, 0x08);  // LFO on, 108 samples per step
        rig.key(0, 0x8);
        auto env = fm_peak_envelope(rig.run(0, 30000), 40);
        int32_t lo = INT32_MAX, hi = 0;
        // Skips the attack, whose low values would be taken for the bottom of the LFO swing. The
        // expected depths are 15, 63 and 126 attenuation units of 24/256 dB.
        for (size_t i = 100; i < env.size(); ++i) {
            lo = std::min(lo, env[i]);
            hi = std::max(hi, env[i]);
        }
        EXPECT_NEAR(20 * std::log10(static_cast<double>(hi) / lo), depth_db[ams], 0.25) << "AMS " << ams;
    }
}

TEST(Ym2612Core, LfoPitchDepthPerPms) {
    const double cents[8] = {0, 3.4, 6.7, 10, 14, 20, 40, 80};
    for (uint32_t pms : {0u, 4u, 6u, 7u}) {
        FmRig rig;
        rig.voice(0, 7, 6, 1600);
        rig.reg(0, 0xB4, static_cast<uint8_t>(0xC0 | pms));
        rig.reg(0, 0x22, 0x08);
        rig.key(0, 0x8);
        auto v = rig.run(0, 14000);  // one LFO cycle is 128 x 108 samples
        double f0 = formula(6, 1600, 1), fmax = 0, fmin = 1;
        // Half-overlapping windows of 432 samples hold about 21 periods of the tone, yet only four
        // LFO steps. That is long enough to measure pitch and short enough to catch the extremes
        // of the swing. Averaging inside a window flattens the peaks slightly, which the tolerance
        // absorbs.
        for (size_t w = 0; w + 432 <= v.size(); w += 216) {
            double f = fm_measure_frequency(v, w, w + 432);
            fmax = std::max(fmax, f);
            fmin = std::min(fmin, f);
        }
        EXPECT_NEAR(1200 * std::log2(fmax / f0), cents[pms], 0.25 * cents[pms] + 1.5) << "PMS " << pms;
        EXPECT_NEAR(1200 * std::log2(f0 / fmin), cents[pms], 0.25 * cents[pms] + 1.5) << "PMS " << pms;
    }
}

TEST(Ym2612Core, SsgEgShapes) {
    struct Case { uint8_t ssg; bool loud_at_end; bool repeats; };
    const Case cases[] = {{0x08, false, true}, {0x09, false, false}, {0x0A, false, true}, {0x0B, true, false},
                          {0x0D, true, false}, {0x0F, false, false}};
    for (const Case &c : cases) {
        FmRig rig;
        rig.voice(0, 7, 1, 0x7FF, 15);
        rig.op_reg(0, 3, 0x60, 20);
        rig.op_reg(0, 3, 0x80, 0xFF);
        rig.op_reg(0, 3, 0x90, c.ssg);
        rig.key(0, 0x8);
        auto env = fm_peak_envelope(rig.run(0, 40000), 40);
        // Count rises from quiet (below 1/16) back to loud (above 1/2).
        int rises = 0;
        bool quiet = false;
        // The start is skipped so that key-on is not counted. The two thresholds lie far apart, so
        // a rise counts once, after a real dip, and ripple near one level adds nothing.
        for (size_t i = 2000; i < env.size(); ++i) {
            if (env[i] < 500) quiet = true;
            if (quiet && env[i] > 4000) {
                ++rises;
                quiet = false;
            }
        }
        EXPECT_EQ(rises > 2, c.repeats) << "SSG " << int(c.ssg);
        // Where a repeating shape stands at the last sample depends on the run length, so its end
        // level is not checked.
        if (!c.repeats) {
            EXPECT_EQ(env.back() > 4000, c.loud_at_end) << "SSG " << int(c.ssg);
        }
    }
}

TEST(Ym2612Core, DacRegistersGiveNineBitData) {
    FmRig rig;
    rig.reg(0, 0x2B, 0x80);
    EXPECT_TRUE(rig.chip.dac_enabled());
    // The 8-bit value is offset binary: flipping its top bit and shifting left by one gives
    // nine-bit two's complement. $80 becomes 0, $FF becomes $FE and $00 becomes $100, the most
    // negative value. Bit 3 of $2C then fills the lowest bit.
    rig.reg(0, 0x2A, 0x80);
    EXPECT_EQ(rig.chip.dac_data(), 0);
    rig.reg(0, 0x2A, 0xFF);
    EXPECT_EQ(rig.chip.dac_data(), 0xFE);
    rig.reg(0, 0x2A, 0x00);
    EXPECT_EQ(rig.chip.dac_data(), 0x100);
    rig.reg(0, 0x2C, 0x08);
    EXPECT_EQ(rig.chip.dac_data(), 0x101);
    rig.chip.reset();  // reset keeps the DAC
    EXPECT_TRUE(rig.chip.dac_enabled());
    EXPECT_EQ(rig.chip.dac_data(), 0x101);
    EXPECT_EQ(rig.chip.dac_pan(), 0xC0);
}

// Plays the host's part. It keeps the last period requested for each timer and the interrupt
// line's state, but lets no time pass: a timer runs out only when a test calls expire(), which
// needs a chip already built on this interface.
struct TimerIface : opn2::chip_interface {
    int32_t timer[2] = {-1, -1};
    bool irq = false;
    void set_timer(uint32_t tnum, int32_t clocks) override { timer[tnum] = clocks; }
    void update_irq(bool asserted) override { irq = asserted; }
    void expire(uint32_t tnum) { m_engine->engine_timer_expired(tnum); }
};

TEST(Ym2612Core, TimersRunThroughTheInterface) {
    TimerIface iface;
    opn2::ym2612 chip(iface);
    auto reg = [&](uint8_t r, uint8_t v) {
        chip.write(0, r);
        chip.write(1, v);
    };
    reg(0x24, 0xF0);
    reg(0x25, 0x02);
    reg(0x26, 0xC0);
    reg(0x27, 0x0F);
    // Timer A counts up from a ten-bit value, eight bits in $24 and two in $25: 1024 - 962 = 62
    // steps of 144 clocks, or 8928. Timer B has eight bits and steps sixteen times slower: 64 x 16
    // x 144 = 147456.
    EXPECT_EQ(iface.timer[0], (1024 - (0xF0 * 4 + 2)) * 144);
    EXPECT_EQ(iface.timer[1], (256 - 0xC0) * 16 * 144);
    iface.expire(1);
    EXPECT_EQ(chip.read_status(), 2);
    EXPECT_TRUE(iface.irq);
    reg(0x27, 0x2F);  // clear B's flag, keep both running
    EXPECT_EQ(chip.read_status(), 0);
    EXPECT_FALSE(iface.irq);
    reg(0x27, 0x00);
    // A stopped timer is reported as -1, not as a period of 0.
    EXPECT_EQ(iface.timer[0], -1);
    EXPECT_EQ(iface.timer[1], -1);
}

TEST(Ym2612Core, CsmKeysChannelThreeOnTimerA) {
    TimerIface iface;
    opn2::ym2612 chip(iface);
    auto reg = [&](uint8_t r, uint8_t v) {
        chip.write(0, r);
        chip.write(1, v);
    };
    reg(0x32, 0x01);
    reg(0x4E, 0x00);
    reg(0x5E, 0x1F);
    reg(0xA6, 0x22);
    reg(0xA2, 0x00);
    // Bit 7 selects CSM and bit 0 starts timer A. The clock that follows shows that the mode alone
    // keys nothing; the channel may sound only after the expiry, with no write to $28.
    reg(0x27, 0x81);
    chip.clock();
    EXPECT_EQ(chip.active_channels(), 0u);
    iface.expire(0);
    chip.clock();
    EXPECT_EQ(chip.active_channels(), 1u << 2);
}

TEST(Ym2612Core, SaveRestoreContinuesBitIdentically) {
    FmRig rig;
    for (uint32_t ch = 0; ch < 6; ++ch) {
        rig.voice(ch, ch, 3 + ch % 4, 600 + 150 * ch);
        rig.reg(ch / 3, 0xB0 + ch % 3, static_cast<uint8_t>((ch << 3) | ch));
        rig.reg(ch / 3, 0xB4 + ch % 3, static_cast<uint8_t>(0xC0 | 0x37));
        rig.op_reg(ch, 0, 0x60, 0x8A);
        rig.op_reg(ch, 1, 0x90, 0x0A);
        rig.key(ch, 0xF);
    }
    rig.reg(0, 0x22, 0x0E);
    // Moves phases, envelopes and the LFO well away from their reset values, so a field left out
    // of the saved state would show up as a difference.
    rig.run(0, 5000);
    std::vector<uint8_t> blob;
    opn2::saved_state save(blob, true);
    ASSERT_TRUE(rig.chip.save_restore(save));
    // Collecting advances the chip, so the second call can equal the first only if the load really
    // took it back to the saved moment.
    auto collect = [&] {
        std::vector<int32_t> v;
        for (int i = 0; i < 20000; ++i) {
            rig.chip.clock();
            for (uint32_t ch = 0; ch < 6; ++ch) {
                int32_t out[2] = {0, 0};
                rig.chip.channel(ch).output_4op(out, 5, 256);
                v.push_back(out[0]);
                v.push_back(out[1]);
            }
        }
        return v;
    };
    auto a = collect();
    opn2::saved_state load(blob, false);
    ASSERT_TRUE(rig.chip.save_restore(load));
    EXPECT_EQ(collect(), a);

    // One missing byte must be enough for the load to report failure.
    std::vector<uint8_t> shortblob(blob.begin(), blob.end() - 1);
    opn2::saved_state bad(shortblob, false);
    EXPECT_FALSE(rig.chip.save_restore(bad));
}

// Runs of samples give, sample for sample, the panned output of one clock()
// and output_4op at a time, and leave the same state, through random register
// programs: every algorithm, SSG-EG, LFO, channel 3's modes, CSM, key changes
// and channels falling silent inside a run.
TEST(Ym2612Core, RunsOfSamplesMatchSingleClocks) {
    std::mt19937 rng(20261218);
    uint32_t batched = 0, fell_silent = 0;
    for (int round = 0; round < 4; ++round) {
        TimerIface ione, imany;
        opn2::ym2612 one(ione), many(imany);
        // Takes each random value once and writes it to both chips, which keeps their register
        // programs identical.
        auto reg = [&](uint32_t part, uint32_t r, uint32_t v) {
            for (opn2::ym2612 *c : {&one, &many}) {
                c->write(part * 2, static_cast<uint8_t>(r));
                c->write(part * 2 + 1, static_cast<uint8_t>(v));
            }
        };
        for (int step = 0; step < 300; ++step) {
            for (uint32_t w = rng() % 5; w > 0; --w) {
                const uint32_t ch = rng() % 6, part = ch / 3, off = ch % 3;
                switch (rng() % 12) {
                case 0:
                // Register $28 numbers the channels 0, 1, 2, 4, 5, 6, so the second part's
                // channels skip one.
                case 1: reg(0, 0x28, ((rng() % 16) << 4) | (ch < 3 ? ch : ch + 1)); break;
                case 2:
                case 3: reg(part, 0x30 + 0x10 * (rng() % 7) + off + FmRig::kOpOffset[rng() % 4], rng() & 0xFF); break;
                case 4: reg(part, 0xB0 + off, rng() & 0x3F); break;
                case 5: reg(part, 0xB4 + off, rng() & 0xF7); break;
                case 6:
                    reg(part, 0xA4 + off, rng() & 0x3F);
                    reg(part, 0xA0 + off, rng() & 0xFF);
                    break;
                case 7: reg(0, 0x22, rng() & 0x0F); break;
                case 8: reg(0, 0x27, (rng() % 3) << 6); break;
                case 9:
                    reg(0, 0xAC + rng() % 3, rng() & 0x3F);
                    reg(0, 0xA8 + rng() % 3, rng() & 0xFF);
                    break;
                // The fastest release, at any sustain level, makes keyed-off channels die quickly,
                // which the check on channels falling silent depends on.
                case 10: reg(part, 0x80 + off + FmRig::kOpOffset[rng() % 4], 0x0F | (rng() & 0xF0)); break;
                default:
                    ione.expire(0);
                    imany.expire(0);
                    break;
                }
            }
            const uint32_t n = 1 + rng() % opn2::ym2612::kRunMax;
            // Twelve values per sample, left and right for six channels: sample 3, channel 4,
            // right is at 12 x 3 + 2 x 4 + 1 = 45.
            std::vector<int32_t> want(12 * n), got(12 * n, 0);
            for (uint32_t i = 0; i < n; ++i) {
                one.clock();
                for (uint32_t ch = 0; ch < 6; ++ch) {
                    int32_t pair[2] = {0, 0};
                    if (one.active_channels() >> ch & 1) one.channel(ch).output_4op(pair, 5, 256);
                    want[12 * i + 2 * ch] = pair[0];
                    want[12 * i + 2 * ch + 1] = pair[1];
                }
            }
            // Left uninitialised: a row may be read only where the run set that channel's bit in
            // written, and other channels count as 0.
            int16_t rows[6][opn2::ym2612::kRunMax];
            for (uint32_t at = 0; at < n;) {
                const uint32_t before = many.active_channels();
                uint32_t written = 0;
                const uint32_t k = many.clock_run(n - at, rows, at, &written);
                // A run may stop short of the request, so the loop asks again for the rest. A
                // return of 0 would loop for ever, and one too large would overrun the rows.
                ASSERT_GE(k, 1u);
                ASSERT_LE(at + k, n);
                batched += k > 1 ? k : 0;
                fell_silent += k > 1 && (many.active_channels() != before);
                for (uint32_t ch = 0; ch < 6; ++ch) {
                    // Rows hold one unpanned value per sample. Panning can be applied after the
                    // run because registers change only between steps.
                    const uint8_t pan = many.state().ch[ch].pan;
                    for (uint32_t i = at; i < at + k; ++i) {
                        const int32_t v = (written >> ch & 1) ? rows[ch][i] : 0;
                        got[12 * i + 2 * ch] = (pan & 0x80) ? v : 0;
                        got[12 * i + 2 * ch + 1] = (pan & 0x40) ? v : 0;
                    }
                }
                at += k;
            }
            ASSERT_EQ(want, got) << "round " << round << " step " << step;
            // Catches differences that have not reached the output yet. Stopping at the first one
            // matters, since the chips would drift further apart afterwards.
            ASSERT_EQ(0, std::memcmp(&one.state(), &many.state(), sizeof(opn2::ym2612_state)))
                << "round " << round << " step " << step;
        }
    }
    // The programs did reach the batched path, and channels fell silent in it.
    EXPECT_GT(batched, 10000u);
    // Without these floors the test could pass while clock_run merely advanced one sample at a
    // time.
    EXPECT_GT(fell_silent, 5u);
}

// An idle chip clocked a stretch at once ends where as many single clocks
// leave it, through the envelope counter's wrap, with the LFO off and on.
TEST(Ym2612Core, IdleStretchesMatchSingleClocks) {
    for (uint8_t lfo : {0x00, 0x0D}) {
        FmRig one, many;
        one.reg(0, 0x22, lfo);
        many.reg(0, 0x22, lfo);
        one.chip.clock();
        many.chip.clock();
        uint32_t n = 1;
        // Short stretches, then one longer than the counter's whole round.
        for (uint32_t done = 0; done < 3 * 0x1000 + 500; done += n, n = n % 61 + 7) {
            // Stretches of 7 to 67 samples cover one full round of the counter, 3 x 4096 = 12288
            // samples. The next is 40000, over three rounds in a single call, and it also carries
            // done past the limit and ends the loop.
            if (done > 3 * 0x1000) n = 40000;
            for (uint32_t i = 0; i < n; ++i) one.chip.clock();
            ASSERT_EQ(many.chip.clock_idle(n), n);
            ASSERT_EQ(0, std::memcmp(&one.chip.state(), &many.chip.state(), sizeof(opn2::ym2612_state)))
                << "lfo " << int(lfo) << " after " << done + n;
        }
    }
}

}  // namespace
