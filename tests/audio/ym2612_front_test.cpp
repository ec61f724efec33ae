/*
 * Checks the YM2612 from two sides. The bus tests stamp register writes and status reads with
 * master-clock times and look at the timer flags, busy bit and frame-overrun bookkeeping held in a
 * GenesisBus and the global g_snd_frame. The sound tests drive the core through free functions
 * over shared state: register writes and sample requests queue frames, and a render call takes
 * them out, so each test begins by initialising and draining. Save and load are checked by
 * replaying the same advance from a restored state and comparing the samples.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "ym2612/ym2612_core.h"
#include "ym2612_front.h"

namespace {

// Master clocks per FM sample; bus-side times below are whole multiples of it wherever a timer's
// exact sample matters.
constexpr uint64_t kSample = 1008;

struct BusFixture : ::testing::Test {
    std::unique_ptr<GenesisBus> bus = std::make_unique<GenesisBus>();
    // The frame number is a global that some tests leave at 1, so it is reset here; the bus itself
    // is new for each test.
    void SetUp() override { g_snd_frame = 0; }
    // Port part * 2 takes the register number and the next port its data, both stamped with the
    // same time.
    void reg(uint32_t part, uint8_t r, uint8_t v, uint64_t time) {
        ym_write_side_effect(bus.get(), part * 2, r, time);
        ym_write_side_effect(bus.get(), part * 2 + 1, v, time);
    }
    // Keeps the two timer flags (bit 0 for A, bit 1 for B) and drops the busy bit, which a recent
    // data write may still hold high.
    uint8_t status_at_sample(uint64_t s) { return ym_read_status(bus.get(), s * kSample) & 3; }
};

TEST_F(BusFixture, TimerAPeriodOfOneSampleNeedsTheFlagEnable) {
    reg(0, 0x24, 0xFF, 10 * kSample);
    reg(0, 0x25, 0x03, 10 * kSample);
    // 0xFF and 3 make a timer A value of 1023, a period of 1024 - 1023 = 1 sample. Mode 0x01 runs
    // the timer without bit 2, the flag enable, so its overflows leave the status at 0.
    reg(0, 0x27, 0x01, 10 * kSample);
    for (uint64_t s = 11; s < 20; ++s) EXPECT_EQ(status_at_sample(s), 0);
    reg(0, 0x27, 0x00, 20 * kSample);
    // Stopping the timer at 20 makes this a fresh start: with the flag enabled, the first overflow
    // shows one sample later, at 31 and not at 30.
    reg(0, 0x27, 0x05, 30 * kSample);
    EXPECT_EQ(status_at_sample(30), 0);
    EXPECT_EQ(status_at_sample(31), 1);
}

TEST_F(BusFixture, TimerPeriodsInSamples) {
    // Period A is 1024 - (r24 * 4 + r25) samples and period B is (256 - r26) * 16. For 0xC8 and 1,
    // A is 1024 - 801 = 223, and B with 0xC8 is 56 * 16 = 896. Each row keeps A no longer than B,
    // so the reads below go forward in time.
    struct Case { uint8_t r24, r25, r26; uint64_t period_a, period_b; };
    const Case cases[] = {{0xFF, 3, 0xFF, 1, 16}, {0x00, 0, 0x00, 1024, 4096}, {0xC8, 1, 0xC8, 223, 896},
                          {0x80, 2, 0x40, 510, 3072}};
    for (const Case &c : cases) {
        bus = std::make_unique<GenesisBus>();
        const uint64_t start = 100;
        reg(0, 0x24, c.r24, start * kSample);
        reg(0, 0x25, c.r25, start * kSample);
        reg(0, 0x26, c.r26, start * kSample);
        // Starts both timers and enables both flags in one write, so both periods count from the
        // same sample.
        reg(0, 0x27, 0x0F, start * kSample);
        EXPECT_EQ(status_at_sample(start + c.period_a - 1) & 1, 0) << int(c.r24);
        EXPECT_EQ(status_at_sample(start + c.period_a) & 1, 1) << int(c.r24);
        EXPECT_EQ(status_at_sample(start + c.period_b - 1) & 2, 0) << int(c.r26);
        EXPECT_EQ(status_at_sample(start + c.period_b) & 2, 2) << int(c.r26);
        // Clearing the flags; the timers keep their phase.
        reg(0, 0x27, 0x3F, (start + c.period_b) * kSample);
        // 0x3F keeps the run bits set while clearing the flags, so timer B is not restarted and
        // its second overflow falls exactly two periods after the start.
        EXPECT_EQ(status_at_sample(start + 2 * c.period_b - 1) & 2, 0);
        EXPECT_EQ(status_at_sample(start + 2 * c.period_b) & 2, 2);
    }
}

TEST_F(BusFixture, BusyFlagTiming) {
    struct Case { uint64_t write, busy_until; };
    // Busy lasts 1344 clocks, 32 steps of 42, from the write time rounded up to a step: 43 becomes
    // 84, while 420 stays. The last row shows that steps count from the frame's start, since
    // 896040 is not a multiple of 42.
    const Case cases[] = {{42 * 10, 420 + 1344}, {43, 84 + 1344}, {0, 1344}, {896040 + 84, 896040 + 84 + 1344}};
    for (const Case &c : cases) {
        bus = std::make_unique<GenesisBus>();
        // Must match the write time, because the rounding is relative to the frame: 0 for the
        // first three rows and 1 for the last.
        g_snd_frame = c.write / 896040;
        ym_write_side_effect(bus.get(), 0, 0x30, c.write);
        EXPECT_EQ(ym_read_status(bus.get(), c.write) & 0x80, 0) << "address writes are not busy";
        ym_write_side_effect(bus.get(), 1, 0x71, c.write);
        EXPECT_EQ(ym_read_status(bus.get(), c.busy_until - 1) & 0x80, 0x80) << c.write;
        EXPECT_EQ(ym_read_status(bus.get(), c.busy_until) & 0x80, 0) << c.write;
    }
}

TEST_F(BusFixture, PartTwoDataNeverTouchesTheTimers) {
    reg(1, 0x27, 0x3F, 1000);
    reg(1, 0x24, 0xFF, 1000);
    EXPECT_EQ(bus->ym_mode, 0);
    EXPECT_EQ(bus->ym_timer_a_on, 0);
    EXPECT_EQ(bus->ym_timer_a_hi, 0);
    // The data write still makes the chip busy although the timers ignore it: 1000 rounds up to 24
    // * 42 = 1008.
    EXPECT_EQ(bus->ym_busy_until, 1008u + 1344u);
    // Part I's latch is kept, but the last address write chose part II.
    ym_write_side_effect(bus.get(), 0, 0x27, 5000);
    ym_write_side_effect(bus.get(), 2, 0x30, 5000);
    ym_write_side_effect(bus.get(), 1, 0x05, 5000);
    EXPECT_EQ(bus->ym_mode, 0);
}

TEST_F(BusFixture, OverrunPastTheFrameShiftsLaterFramesTimerTime) {
    // Frame 0 ends at sample 889 (ceil(896040 / 1008)); a write 3 samples later overruns.
    ym_write_side_effect(bus.get(), 1, 0, (889 + 3) * kSample);
    EXPECT_EQ(bus->ym_carry, 3u);
    ym_write_side_effect(bus.get(), 0, 0x24, (889 + 5) * kSample);  // address writes do not count
    EXPECT_EQ(bus->ym_carry, 3u);
    g_snd_frame = 1;
    // The first writes of frame 1 move the 3 samples of overrun from ym_carry into ym_time_base.
    // They land well inside the frame, so no new carry builds up.
    reg(0, 0x24, 0xFF, 896040 + 10 * kSample);
    EXPECT_EQ(bus->ym_time_base, 3u);
    EXPECT_EQ(bus->ym_carry, 0u);
}

// ---------------------------------------------------------------- sound side

struct SoundFixture : ::testing::Test {
    void SetUp() override {
        ym2612_init();
        drain();
    }
    // Empties the queue and returns the filtered output as interleaved left and right values,
    // hence 2 * n; the unfiltered mix goes to raw when the caller asks for it.
    static std::vector<int16_t> drain(std::vector<int16_t> *raw = nullptr) {
        uint32_t n = ym2612_pending_frames();
        std::vector<int16_t> out(2 * n), r(2 * n);
        ym2612_render_pair(out.data(), r.data(), n);
        if (raw) *raw = r;
        return out;
    }
    static void reg(uint32_t part, uint8_t r, uint8_t v) {
        ym2612_write(part * 2, r);
        ym2612_write(part * 2 + 1, v);
    }
};

TEST_F(SoundFixture, SilenceSitsAtTheLadderOffset) {
    emit_samples(400);
    std::vector<int16_t> raw;
    auto out = drain(&raw);
    ASSERT_EQ(out.size(), 800u);
    // Six silent channels add 4 each: 24 * 8192 / 390 = 504, then 504 * 195 / 256 = 383, with
    // integer division at both steps.
    for (int16_t v : raw) EXPECT_EQ(v, 383);
    EXPECT_EQ(out[0], 55);  // 9,484 x 383 / 65,536 from a zero state
    EXPECT_EQ(out[798], 380);
    EXPECT_EQ(out[799], 380);
}

TEST_F(SoundFixture, ScratchOverflowDropsTheExcess) {
    emit_samples(9000);
    EXPECT_EQ(ym2612_pending_frames(), 8192u);
    emit_samples(5);
    EXPECT_EQ(ym2612_pending_frames(), 8192u);
    std::vector<int16_t> half(2 * 100);
    // A null second buffer skips the raw copy; the 100 frames still leave the queue, so 8192
    // becomes 8092.
    ym2612_render_pair(half.data(), nullptr, 100);
    EXPECT_EQ(ym2612_pending_frames(), 8092u);
    drain();
    EXPECT_EQ(ym2612_pending_frames(), 0u);
}

TEST_F(SoundFixture, AdvanceTurnsMasterClocksIntoSamples) {
    ym2612_advance(1007);
    EXPECT_EQ(ym2612_pending_frames(), 0u);
    ym2612_advance(1);
    EXPECT_EQ(ym2612_pending_frames(), 1u);
    // The two calls before used up exactly 1008 clocks, so no remainder is carried in. A remainder
    // of 72 or more would make this 889 samples.
    ym2612_advance(896040);
    EXPECT_EQ(ym2612_pending_frames(), 1u + 888u);  // 896,040 = 888 x 1,008 + 936
}

TEST_F(SoundFixture, DacReproducesTheWrittenStream) {
    reg(0, 0x2B, 0x80);
    std::vector<uint8_t> stream;
    // 37 is odd, so the 256 steps modulo 256 visit each byte value once, and the DAC is tried over
    // its whole range.
    for (int i = 0; i < 256; ++i) stream.push_back(static_cast<uint8_t>(i * 37 + 11));
    for (uint32_t pan : {0xC0u, 0x80u}) {
        // 0xC0 sends channel 6, and so the DAC, to both sides; 0x80 sends it to the left only.
        reg(1, 0xB6, static_cast<uint8_t>(pan));
        for (uint8_t v : stream) {
            reg(0, 0x2A, v);
            emit_samples(1);
        }
        std::vector<int16_t> raw;
        drain(&raw);
        ASSERT_EQ(raw.size(), 2 * stream.size());
        for (size_t i = 0; i < stream.size(); ++i) {
            int32_t d = (stream[i] - 128) * 2;
            // The ladder step adds 4 to zero and positive levels and takes 3 from negative ones.
            // Byte 255 gives 254 + 4 = 258, and with five idle channels at 4 the left value is 278
            // * 8192 / 390 = 5839, then 5839 * 195 / 256 = 4447.
            int32_t stepped = d >= 0 ? d + 4 : d - 3;
            int32_t left = ((5 * 4 + stepped) * 8192 / 390) * 195 / 256;
            // A side that is panned off still adds the idle level of 4, so the right output stays
            // at 383 for pan 0x80.
            int32_t right = ((5 * 4 + ((pan & 0x40) ? stepped : 4)) * 8192 / 390) * 195 / 256;
            ASSERT_EQ(raw[2 * i], left) << i;
            ASSERT_EQ(raw[2 * i + 1], right) << i;
        }
    }
}

// Keys all six channels, each with its own algorithm (0 to 5) and pitch, with feedback and the LFO
// on, so that the state tests cover a busy chip.
void play_chord() {
    auto reg = [](uint32_t part, uint32_t r, uint32_t v) {
        ym2612_write(part * 2, static_cast<uint8_t>(r));
        ym2612_write(part * 2 + 1, static_cast<uint8_t>(v));
    };
    reg(0, 0x22, 0x0B);
    for (uint32_t ch = 0; ch < 6; ++ch) {
        uint32_t part = ch / 3, c = ch % 3;
        for (uint32_t op = 0; op < 4; ++op) {
            uint32_t o = c + 4 * op;
            reg(part, 0x30 + o, 0x71 + op);
            // Offset 12 is the fourth operator, a carrier in every algorithm, so it is set louder
            // than the others.
            reg(part, 0x40 + o, op == 3 ? 0x08 : 0x20);
            reg(part, 0x50 + o, 0x1C);
            reg(part, 0x60 + o, 0x85);
            reg(part, 0x70 + o, 0x03);
            reg(part, 0x80 + o, 0x47);
        }
        reg(part, 0xB0 + c, 0x38 | ch);
        reg(part, 0xB4 + c, 0xC0 | 0x25);
        // The high frequency byte goes first: the chip latches it and applies it with the low byte
        // written next.
        reg(part, 0xA4 + c, 0x20 | ch);
        reg(part, 0xA0 + c, 0x40);
        // Key-on codes skip 3: channels 0-2 use 0-2 and channels 3-5 use 4-6.
        reg(0, 0x28, 0xF0 | (ch < 3 ? ch : ch + 1));
    }
}

// Samples asked for before a key-on stay silent however the DAC writes
// between them fall, and the ones after it sound.
TEST_F(SoundFixture, SamplesBeforeAKeyOnStaySilentAcrossDacWrites) {
    reg(0, 0x2A, 0x80);
    emit_samples(70);
    reg(0, 0x2A, 0x80);
    emit_samples(30);
    play_chord();
    emit_samples(100);
    std::vector<int16_t> raw;
    drain(&raw);
    ASSERT_EQ(raw.size(), 400u);
    // 70 + 30 frames of two sides make 200 values; they must be rendered with the state before the
    // key-on, even though nothing was drained before the chord.
    for (size_t i = 0; i < 200; ++i) ASSERT_EQ(raw[i], 383) << i;
    size_t sounding = 0;
    for (size_t i = 200; i < 400; ++i) sounding += raw[i] != 383;
    EXPECT_GT(sounding, 100u);
}

// A solo choice (from a loaded snapshot) mixes only the chosen channels into
// the audition twin: none leaves every channel at its zero level; channels
// 1-5 and the DAC, which stands in for channel 6, give the main output back.
TEST_F(SoundFixture, SoloChoiceMixesOnlyTheChosenChannels) {
    reg(0, 0x2B, 0x80);
    play_chord();
    ym2612_advance(200 * 1008);
    drain();
    std::vector<uint8_t> snap(sec_fm_save(nullptr, 0));
    ASSERT_EQ(sec_fm_save(snap.data(), snap.size()), snap.size());
    // The payload opens with a four-byte little-endian length; the solo mask lies 20 bytes past
    // the block of that length.
    const size_t mask_at = 4 + (snap[0] | snap[1] << 8 | snap[2] << 16 | static_cast<size_t>(snap[3]) << 24) + 20;
    // 0x5F sets bits 0-4 for channels 1-5 and bit 6 for the DAC, leaving out bit 5.
    for (uint8_t mask : {0x00, 0x5F}) {
        snap[mask_at] = mask;
        ASSERT_EQ(sec_fm_load(snap.data(), snap.size()), 1);
        for (int i = 0; i < 300; ++i) {
            reg(0, 0x2A, static_cast<uint8_t>(i * 53));
            // Runs of 1, 2 and 3 samples spread DAC writes unevenly; 100 rounds of 6 samples give
            // the 600 frames expected below.
            emit_samples(1 + i % 3);
        }
        std::vector<uint8_t> out(sec_fm_save(nullptr, 0));
        ASSERT_EQ(sec_fm_save(out.data(), out.size()), out.size());
        const size_t frames_at = mask_at + 20 + 4;
        const uint32_t n = out[frames_at - 4] | out[frames_at - 3] << 8;
        ASSERT_EQ(n, 600u);
        // Reads one side of a frame from consecutive blocks of n frames, four bytes each: block 1
        // is the raw main mix and block 3 the raw audition mix.
        auto frame = [&](int which, uint32_t i, int side) {
            const uint8_t *p = out.data() + frames_at + which * 4 * n + 4 * i + 2 * side;
            return static_cast<int16_t>(p[0] | p[1] << 8);
        };
        uint32_t sounding = 0;
        for (uint32_t i = 0; i < n; ++i) {
            for (int side = 0; side < 2; ++side) {
                sounding += frame(1, i, side) != 383;
                if (mask == 0) ASSERT_EQ(frame(3, i, side), 383) << i;  // 6 x 4 x 8192 / 390 x 195 / 256
                else ASSERT_EQ(frame(3, i, side), frame(1, i, side)) << i;
            }
        }
        EXPECT_GT(sounding, 600u);
        drain();
    }
}

TEST_F(SoundFixture, SnapshotPayloadRestoresTheSameSamples) {
    play_chord();
    // Leaves 300 frames queued and 500 clocks short of a whole sample, so the snapshot has to
    // carry both.
    ym2612_advance(300 * 1008 + 500);
    size_t size = sec_fm_save(nullptr, 0);
    std::vector<uint8_t> snap(size);
    // A buffer one byte too small is refused with 0.
    EXPECT_EQ(sec_fm_save(snap.data(), size - 1), 0u);
    ASSERT_EQ(sec_fm_save(snap.data(), size), size);
    auto run = [] {
        ym2612_advance(5000 * 1008 + 17);
        return drain();
    };
    auto first = run();
    ASSERT_EQ(sec_fm_load(snap.data(), snap.size()), 1);
    EXPECT_EQ(ym2612_pending_frames(), 300u);
    EXPECT_EQ(run(), first);

    // Rejected payloads change nothing.
    auto mangled = snap;
    mangled.pop_back();
    EXPECT_EQ(sec_fm_load(mangled.data(), mangled.size()), 0);
    EXPECT_EQ(sec_fm_load(nullptr, snap.size()), 0);
    EXPECT_EQ(sec_fm_load(snap.data(), 3), 0);
}

TEST_F(SoundFixture, StateFileBlockRestoresTheSameSamples) {
    play_chord();
    ym2612_advance(1234 * 1008 + 77);
    drain();
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ym2612_save_state(f), 1);
    long block = ftell(f);
    auto run = [] {
        ym2612_advance(4000 * 1008);
        return drain();
    };
    auto first = run();
    rewind(f);
    ASSERT_EQ(ym2612_load_state(f), 1);
    EXPECT_EQ(run(), first);

    // An accumulator of 1,008 is refused and nothing changes.
    std::vector<uint8_t> bytes(block);
    rewind(f);
    ASSERT_EQ(fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    // The accumulator sits 40 bytes before the block's end. It held 77, so replacing its two low
    // bytes with 0xF0 and 0x03 makes it 1008, one past the largest remainder a sample can leave.
    size_t accum_at = bytes.size() - 40;
    bytes[accum_at] = 1008 & 0xFF;
    bytes[accum_at + 1] = 1008 >> 8;
    FILE *g = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), g);
    rewind(g);
    // Queues 100 frames first, so that a refused load that touched the queue would show in the
    // count below.
    ym2612_advance(100 * 1008);
    auto before = sec_fm_save(nullptr, 0);
    EXPECT_EQ(ym2612_load_state(g), 0);
    EXPECT_EQ(sec_fm_save(nullptr, 0), before);
    EXPECT_EQ(ym2612_pending_frames(), 100u);
    fclose(g);
    // A short file is refused too.
    FILE *h = tmpfile();
    fwrite(bytes.data(), 1, bytes.size() - 1, h);
    rewind(h);
    EXPECT_EQ(ym2612_load_state(h), 0);
    fclose(h);
    fclose(f);
}

}  // namespace
