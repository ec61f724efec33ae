/*
 * Exercises the sega_psg_* interface on the Genesis and Master System cores, mixing public calls
 * with direct reads and writes of core state. A typical test creates a core through a handle that
 * frees itself, writes register bytes, advances it by master clocks, then compares the samples
 * taken or the registers with worked-out values. Register bytes depend on order, because a data
 * byte goes to the register latched before it. Save, load and hash tests use a second core or a
 * copy taken beforehand to show what is carried over and what a refused load leaves alone. Two
 * randomised tests compare fast ways of advancing the Genesis core with slower ones.
 */
#include "sega_psg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "genesis/sega_psg_genesis.h"
#include "sms/sega_psg_sms.h"

namespace {

// Lets unique_ptr release a handle through the library's own destroy call. unique_ptr skips the
// deleter for a null pointer, so a failed create just gives an empty PsgPtr.
struct PsgDeleter {
    void operator()(SegaPsg *p) const { sega_psg_destroy(p); }
};
using PsgPtr = std::unique_ptr<SegaPsg, PsgDeleter>;

PsgPtr make_genesis() { return PsgPtr(sega_psg_create(kSegaPsgGenesis, kGenesisMasterClock)); }
// 3579545 clocks at 16 per frame give 223721 frames a second after truncation, the same rate the
// Genesis core reports from its faster clock at 240 per sample.
PsgPtr make_sms() { return PsgPtr(sega_psg_create(kSegaPsgMasterSystem, 3579545)); }

// The cast is not checked at run time, so pass only a handle from make_genesis() here, and only
// one from make_sms() to score(). The result is borrowed and dies with the handle.
SegaPsgGenesisCore *gcore(const PsgPtr &p) { return static_cast<SegaPsgGenesisCore *>(p->core); }
SegaPsgSmsCore *score(const PsgPtr &p) { return static_cast<SegaPsgSmsCore *>(p->core); }

// Bytes go in strictly left to right. A byte with the top bit set selects a register, and a
// following byte without it lands in that same register, so reordering a list changes its meaning.
void write_all(const PsgPtr &p, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) sega_psg_write(p.get(), b);
}

// Fits the Genesis core only, where one sample takes 240 clocks. The Master System core makes a
// frame every 16 clocks, so its tests pass clock counts directly.
void advance_samples(const PsgPtr &p, uint64_t n) { sega_psg_advance(p.get(), n * 240); }

// Both vectors have the same length, and index i in each is the same moment: raw is the mix before
// the low-pass filter, filtered the mix after it.
struct Taken {
    std::vector<int16_t> filtered, raw;
};

// Drains the pending output, so a later call returns only samples made since. The count is read
// first because it sizes both buffers.
Taken take_all(const PsgPtr &p) {
    const uint64_t n = sega_psg_available(p.get());
    Taken t{std::vector<int16_t>(n), std::vector<int16_t>(n)};
    // EXPECT rather than ASSERT, because ASSERT macros return without a value and so compile only
    // in void functions.
    EXPECT_EQ(sega_psg_render_pair(p.get(), t.filtered.data(), t.raw.data(), n), n);
    return t;
}

std::vector<uint8_t> rb_bytes(const PsgPtr &p) {
    // A null buffer with size 0 asks for the size needed. The second call must then fill exactly
    // that many bytes, so nothing may advance the core between the two.
    std::vector<uint8_t> b(sega_psg_rb_save(p.get(), nullptr, 0));
    EXPECT_EQ(sega_psg_rb_save(p.get(), b.data(), b.size()), b.size());
    return b;
}

// ---------------------------------------------------------------- facade

TEST(SegaPsgFacade, CreateRejectsUnknownKindAndZeroClock) {
    EXPECT_EQ(sega_psg_create(2, 1000), nullptr);
    EXPECT_EQ(sega_psg_create(-1, 1000), nullptr);
    EXPECT_EQ(sega_psg_create(kSegaPsgGenesis, 0), nullptr);
    EXPECT_EQ(sega_psg_create(kSegaPsgMasterSystem, 0), nullptr);
}

// Both kinds run at the same rate but differ in channels: Genesis is mono, Master System stereo.
// get_psg() must hand back the same handle on repeated calls.
TEST(SegaPsgFacade, RatesAndChannelsByKind) {
    auto g = make_genesis();
    auto s = make_sms();
    ASSERT_TRUE(g && s);
    EXPECT_EQ(sega_psg_sample_rate(g.get()), 223721u);
    EXPECT_EQ(sega_psg_sample_rate(s.get()), 223721u);
    EXPECT_EQ(sega_psg_channels(g.get()), 1u);
    EXPECT_EQ(sega_psg_channels(s.get()), 2u);
    EXPECT_EQ(get_psg(), get_psg());
    EXPECT_EQ(sega_psg_sample_rate(get_psg()), 223721u);
}

// Callers may pass a null handle to any of these calls: those returning a value answer 0, and the
// others simply return. The last three checks use a real core with a null buffer or stream, which
// also gives 0.
TEST(SegaPsgFacade, NullHandleAnswersZero) {
    int16_t buf[4] = {};
    char text[16];
    sega_psg_destroy(nullptr);
    sega_psg_reset(nullptr);
    sega_psg_write(nullptr, 0x90);
    sega_psg_advance(nullptr, 1000);
    sega_psg_reset_leftover(nullptr);
    EXPECT_EQ(sega_psg_write_stereo(nullptr, 0xFF), 0);
    EXPECT_EQ(sega_psg_available(nullptr), 0u);
    EXPECT_EQ(sega_psg_channels(nullptr), 0u);
    EXPECT_EQ(sega_psg_sample_rate(nullptr), 0u);
    EXPECT_EQ(sega_psg_render(nullptr, buf, 4), 0u);
    EXPECT_EQ(sega_psg_save(nullptr, stdout), 0);
    EXPECT_EQ(sega_psg_load(nullptr, stdin), 0);
    EXPECT_EQ(sega_psg_audition_channels(nullptr, 1), 0);
    EXPECT_EQ(sega_psg_peek_audition(nullptr, buf, buf, 4), 0u);
    EXPECT_EQ(sega_psg_render_pair(nullptr, buf, buf, 4), 0u);
    EXPECT_EQ(sega_psg_rb_save(nullptr, nullptr, 0), 0u);
    EXPECT_EQ(sega_psg_rb_load(nullptr, buf, 8), 0);
    EXPECT_EQ(sega_psg_state_hash(nullptr), 0u);
    EXPECT_EQ(sega_psg_state_dump(nullptr, text, sizeof text), 0);

    auto g = make_genesis();
    EXPECT_EQ(sega_psg_render(g.get(), nullptr, 4), 0u);
    EXPECT_EQ(sega_psg_save(g.get(), nullptr), 0);
    EXPECT_EQ(sega_psg_load(g.get(), nullptr), 0);
}

// Paired render, snapshots, the state hash and auditions are Genesis features. On a Master System
// core they answer 0 and leave its output pending.
TEST(SegaPsgFacade, MasterSystemHasNoPairSnapshotOrHash) {
    auto s = make_sms();
    write_all(s, {0x90});
    sega_psg_advance(s.get(), 16 * 10);
    // The 7s are markers: a refused paired render must not write to either buffer.
    int16_t dst[4] = {7, 7, 7, 7}, raw[4] = {7, 7, 7, 7};
    EXPECT_EQ(sega_psg_render_pair(s.get(), dst, raw, 4), 0u);
    EXPECT_EQ(dst[0], 7);
    EXPECT_EQ(raw[0], 7);
    EXPECT_EQ(sega_psg_state_hash(s.get()), 0u);
    EXPECT_EQ(sega_psg_rb_save(s.get(), nullptr, 0), 0u);
    uint8_t payload[68] = {};
    EXPECT_EQ(sega_psg_rb_load(s.get(), payload, sizeof payload), 0);
    // 16 * 10 clocks made ten frames, and they are still there after the refused render and
    // snapshot load.
    EXPECT_EQ(sega_psg_available(s.get()), 10u);
    EXPECT_EQ(sega_psg_audition_channels(s.get(), 1), 0);
}

// The Genesis core has no panning register, so the write reports 0. Comparing the snapshot as well
// as the hash also covers what the hash leaves out, such as pending samples.
TEST(SegaPsgFacade, StereoOnGenesisChangesNothing) {
    auto g = make_genesis();
    write_all(g, {0x90, 0x85, 0x12});
    const uint64_t h = sega_psg_state_hash(g.get());
    const auto before = rb_bytes(g);
    EXPECT_EQ(sega_psg_write_stereo(g.get(), 0xF0), 0);
    EXPECT_EQ(sega_psg_state_hash(g.get()), h);
    EXPECT_EQ(rb_bytes(g), before);
}

// ---------------------------------------------------------------- Genesis core

TEST(PsgGenesis, RegisterWrites) {
    struct Want {
        uint16_t period[3];
        uint8_t vol[4];
        uint8_t noise_control;
        uint16_t shift;
        uint8_t latch;
    };
    // The latch is bits 4 to 6 of the last byte with its top bit set: 0xC5 gives 4, the period of
    // tone 2. For a period, that byte sets the low four bits and a data byte the upper six, so
    // 0xC5, 0x12 gives 0x125. Volume and noise control take a data byte's low bits instead, so
    // 0xB0, 0x05 leaves tone 1 at volume 5.
    struct Case {
        std::vector<uint8_t> bytes;
        Want want;
    };
    // Every case starts from reset with the shift register moved off $8000.
    const Case cases[] = {
        {{0x9F}, {{1, 1, 1}, {15, 15, 15, 15}, 0, 0x1234, 1}},
        {{0x90}, {{1, 1, 1}, {0, 15, 15, 15}, 0, 0x1234, 1}},
        {{0x80, 0x3F}, {{0x3F0, 1, 1}, {15, 15, 15, 15}, 0, 0x1234, 0}},
        {{0x8A, 0x3F}, {{0x3FA, 1, 1}, {15, 15, 15, 15}, 0, 0x1234, 0}},
        {{0x8A, 0x3F, 0x85}, {{0x3F5, 1, 1}, {15, 15, 15, 15}, 0, 0x1234, 0}},
        {{0xA0, 0x3F}, {{1, 0x3F0, 1}, {15, 15, 15, 15}, 0, 0x1234, 2}},
        {{0xC5, 0x12}, {{1, 1, 0x125}, {15, 15, 15, 15}, 0, 0x1234, 4}},
        {{0xB0, 0x05}, {{1, 1, 1}, {15, 5, 15, 15}, 0, 0x1234, 3}},
        {{0xD0, 0x0A}, {{1, 1, 1}, {15, 15, 10, 15}, 0, 0x1234, 5}},
        {{0xF3}, {{1, 1, 1}, {15, 15, 15, 3}, 0, 0x1234, 7}},
        {{0xE4}, {{1, 1, 1}, {15, 15, 15, 15}, 4, 0x8000, 6}},
        {{0xE0, 0x07}, {{1, 1, 1}, {15, 15, 15, 15}, 7, 0x8000, 6}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        auto g = make_genesis();
        // A value other than the reset value $8000 shows which writes restart the shift register.
        // Only the two noise control cases expect $8000 again; the others must keep 0x1234.
        gcore(g)->regs.noise_shift = 0x1234;
        for (uint8_t b : c.bytes) sega_psg_write(g.get(), b);
        const SegaPsgGenesisRegs &r = gcore(g)->regs;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(r.tone_period[i], c.want.period[i]) << i;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(r.volume[i], c.want.vol[i]) << i;
        EXPECT_EQ(r.noise_control, c.want.noise_control);
        EXPECT_EQ(r.noise_shift, c.want.shift);
        EXPECT_EQ(r.latch, c.want.latch);
    }
}

TEST(PsgGenesis, FirstSamplesThroughTheLowPass) {
    struct Case {
        uint8_t byte;
        int16_t raw[2], filtered[2];
    };
    // The filter gives y = (2517 * (x + x') + 60504 * y') / 65536, with x' and y' the previous
    // input and output, both 0 after reset. For tone 0 the first sample is 2517 * 8191 / 65536 =
    // 314. In the second, x + x' cancels to 0 and 60504 * 314 / 65536 leaves 289.
    const Case cases[] = {
        {0x90, {8191, -8191}, {314, 289}},     // tone 0, period 1: flips every sample
        {0xF0, {-8191, -8191}, {-314, -919}},  // noise output 0: negative, truncated toward zero
    };
    for (const Case &c : cases) {
        auto g = make_genesis();
        sega_psg_write(g.get(), c.byte);
        advance_samples(g, 2);
        const Taken t = take_all(g);
        ASSERT_EQ(t.raw.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(t.raw[i], c.raw[i]) << (int)c.byte << " " << i;
            EXPECT_EQ(t.filtered[i], c.filtered[i]) << (int)c.byte << " " << i;
        }
    }
}

// Rate 0 reloads the noise counter with 16, and each reload flips a flip-flop. The register shifts
// only when that goes from 0 to 1, so shifts fall at samples 16, 48 and 80, not at 32 or 64.
TEST(PsgGenesis, NoiseShiftsOnEverySecondReload) {
    auto g = make_genesis();
    write_all(g, {0xE4, 0xF0}); // white, rate 0; noise loudest
    std::vector<int> shifted_at;
    uint16_t prev = gcore(g)->regs.noise_shift;
    for (int s = 1; s <= 120; ++s) {
        // Single-sample steps are needed to catch the exact sample at which the register changes.
        advance_samples(g, 1);
        if (gcore(g)->regs.noise_shift != prev) shifted_at.push_back(s);
        prev = gcore(g)->regs.noise_shift;
    }
    EXPECT_EQ(shifted_at, (std::vector<int>{16, 48, 80, 112}));

    // From $8000 with taps 0 and 3 the output bit first becomes 1 on the 15th
    // shift (sample 16 + 14 x 32); until then the noise is the negative amplitude.
    auto h = make_genesis();
    write_all(h, {0xE4, 0xF0});
    advance_samples(h, 470);
    const Taken t = take_all(h);
    for (int i = 0; i < 463; ++i) ASSERT_EQ(t.raw[i], -8191) << i;
    // Index 463 is sample 464, that is 16 + 14 * 32, since the samples count from 1 and the vector
    // from 0.
    EXPECT_EQ(t.raw[463], 8191);
}

// A period of 0 must behave as 1, both for a tone's own output and for noise clocked by tone 2.
// The two byte lists in each case differ only in the low period bit.
TEST(PsgGenesis, PeriodZeroCountsAsOne) {
    struct Case {
        const char *name;
        std::vector<uint8_t> zero, one;
    };
    const Case cases[] = {
        {"tone", {0x90, 0x80, 0x00}, {0x90, 0x81, 0x00}},
        {"noise on tone 2", {0xF0, 0xE3, 0xC0, 0x00}, {0xF0, 0xE3, 0xC1, 0x00}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto a = make_genesis();
        auto b = make_genesis();
        for (uint8_t x : c.zero) sega_psg_write(a.get(), x);
        for (uint8_t x : c.one) sega_psg_write(b.get(), x);
        advance_samples(a, 3000);
        advance_samples(b, 3000);
        // Silence in both cores would also match, so each case first sets the channel it listens
        // to at its loudest.
        EXPECT_EQ(take_all(a).raw, take_all(b).raw);
        EXPECT_EQ(gcore(a)->regs.noise_shift, gcore(b)->regs.noise_shift);
    }
}

// Clocks short of a full sample are kept for the next advance: 239 make nothing, and one more
// completes a sample.
TEST(PsgGenesis, LeftoverClocks) {
    auto g = make_genesis();
    sega_psg_advance(g.get(), 239);
    EXPECT_EQ(sega_psg_available(g.get()), 0u);
    EXPECT_EQ(gcore(g)->leftover, 239u);
    sega_psg_advance(g.get(), 1);
    EXPECT_EQ(sega_psg_available(g.get()), 1u);
    EXPECT_EQ(gcore(g)->leftover, 0u);
    // 500 clocks are two samples and 20 left over. Dropping the leftover must not touch the three
    // samples already pending.
    sega_psg_advance(g.get(), 500);
    sega_psg_reset_leftover(g.get());
    EXPECT_EQ(gcore(g)->leftover, 0u);
    EXPECT_EQ(sega_psg_available(g.get()), 3u);
}

// The buffer holds 8192 samples. Core a makes 10000 at once and loses the last 1808, while core b
// is drained halfway and loses none.
TEST(PsgGenesis, OutputBeyondBufferIsLostButTimeStillPasses) {
    auto a = make_genesis();
    auto b = make_genesis();
    for (auto *p : {&a, &b}) write_all(*p, {0x90, 0x85, 0x01, 0xB2, 0xF4, 0xE5});
    advance_samples(a, 10000);
    EXPECT_EQ(sega_psg_available(a.get()), 8192u);
    advance_samples(b, 5000);
    take_all(b);
    advance_samples(b, 5000);
    // The cores hold different amounts of pending output here, 8192 against 5000 samples, so equal
    // hashes also show that pending output is not hashed.
    EXPECT_EQ(sega_psg_state_hash(a.get()), sega_psg_state_hash(b.get()));
}

// The audition is a second mix of the channels in the mask, with bit 0 for tone 0 up to bit 3 for
// noise. It is made alongside the main mix and has filter state of its own.
TEST(PsgGenesis, AuditionFollowsChosenChannels) {
    auto g = make_genesis();
    write_all(g, {0x90, 0xF0}); // tone 0 and noise loudest
    EXPECT_EQ(sega_psg_audition_channels(g.get(), 1), 1);
    advance_samples(g, 4);
    int16_t af[4], ar[4];
    ASSERT_EQ(sega_psg_peek_audition(g.get(), af, ar, 4), 4u);
    EXPECT_EQ(ar[0], 8191);  // tone 0 alone
    EXPECT_EQ(af[0], 314);
    const Taken t = take_all(g); // peek took nothing
    ASSERT_EQ(t.raw.size(), 4u);
    EXPECT_EQ(t.raw[0], 0); // tone 0 plus the negative noise
    EXPECT_EQ(sega_psg_available(g.get()), 0u);

    // Switching on an audition copies what is pending, then continues from
    // the main filter state.
    auto h = make_genesis();
    write_all(h, {0x90});
    advance_samples(h, 10);
    // Read before the next advance, which would overwrite them. They are the main filter's last
    // input and output, from which the audition's filter has to start.
    const int32_t x = gcore(h)->regs.prev_raw, y = gcore(h)->regs.prev_out;
    sega_psg_audition_channels(h.get(), 2); // tone 1, silent
    advance_samples(h, 2);
    int16_t pf[12], pr[12];
    ASSERT_EQ(sega_psg_peek_audition(h.get(), pf, pr, 12), 12u);
    int16_t mf[12], mr[12];
    ASSERT_EQ(sega_psg_render_pair(h.get(), mf, mr, 12), 12u);
    // These ten samples were made before the audition was switched on, so its buffer must hold
    // copies of the main output.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(pf[i], mf[i]) << i;
    EXPECT_EQ(pr[10], 0);
    // Tone 1 is silent, so the new input is 0 and only the previous input and output feed the
    // filter step.
    EXPECT_EQ(pf[10], (int16_t)((2517LL * x + 60504LL * y) / 65536));
}

// Puts the core in a busy state first: leftover clocks, an active audition and a partly read
// buffer. A restored copy must then give the same output from the same writes and clocks.
TEST(PsgGenesis, SnapshotRoundTripContinuesIdentically) {
    auto a = make_genesis();
    write_all(a, {0x93, 0x8C, 0x02, 0xB6, 0xA7, 0x01, 0xD1, 0xC3, 0x03, 0xF2, 0xE7});
    advance_samples(a, 700);
    sega_psg_advance(a.get(), 100);
    sega_psg_audition_channels(a.get(), 5);
    advance_samples(a, 300);
    int16_t scratch[250];
    sega_psg_render(a.get(), scratch, 250);
    const auto bytes = rb_bytes(a);
    // The 68 fixed bytes are followed by 8 per pending sample, one 16-bit value for each of the
    // four buffers: main and audition, filtered and raw. 1000 samples were made and 250 rendered,
    // so 750 remain.
    ASSERT_EQ(bytes.size(), 68u + 8 * 750);

    auto b = make_genesis();
    ASSERT_EQ(sega_psg_rb_load(b.get(), bytes.data(), bytes.size()), 1);
    EXPECT_EQ(rb_bytes(b), bytes);
    for (auto *p : {&a, &b}) {
        write_all(*p, {0x85, 0x3A});
        // The 100 clocks left from before the snapshot plus 17 make 117, still under 240. Each
        // core therefore adds exactly 400 samples, and 750 + 400 gives the 1150 checked below.
        sega_psg_advance(p->get(), 240 * 400 + 17);
    }
    int16_t ap[1200], bp[1200];
    // The audition is peeked before take_all(), because rendering consumes the pending samples.
    ASSERT_EQ(sega_psg_peek_audition(a.get(), ap, nullptr, 1200), 1150u);
    ASSERT_EQ(sega_psg_peek_audition(b.get(), bp, nullptr, 1200), 1150u);
    EXPECT_EQ(0, memcmp(ap, bp, sizeof(int16_t) * 1150));
    const Taken ta = take_all(a), tb = take_all(b);
    EXPECT_EQ(ta.filtered, tb.filtered);
    EXPECT_EQ(ta.raw, tb.raw);
    EXPECT_EQ(sega_psg_state_hash(a.get()), sega_psg_state_hash(b.get()));
}

// A load must check the whole block before changing anything, so a refused one leaves both state
// and pending output as they were.
TEST(PsgGenesis, SnapshotLoadRejectsWhole) {
    auto src = make_genesis();
    const auto good = rb_bytes(src); // N = 0
    ASSERT_EQ(good.size(), 68u);

    // Overwrites a few bytes of a copy of the valid snapshot, so each patched case has a single
    // reason to be refused. Multi-byte values are little-endian.
    auto patched = [&](size_t off, std::vector<uint8_t> bytes) {
        auto b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + off);
        return b;
    };
    struct Bad {
        const char *name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> short_one(good.begin(), good.end() - 1);
    // Claims one pending sample, which needs 8 more bytes, but the resize supplies only 7.
    std::vector<uint8_t> one_sample_missing = patched(64, {1, 0, 0, 0});
    one_sample_missing.resize(68 + 7);
    // The patched values sit just outside their limits. Counters run from 1, so 0 is refused. The
    // filter input may reach 4 * 8191 = 32764, four channels at their loudest, so 32765 is too
    // large. The 8193-sample case has the right length for its count, which leaves the count
    // itself as the only fault.
    const Bad bad[] = {
        {"67 bytes", short_one},
        {"tone counter 0", patched(8, {0, 0, 0, 0})},
        {"period 1024", patched(2, {0x00, 0x04})},
        {"volume 16", patched(24, {16})},
        {"noise control 8", patched(27, {8})},
        {"noise counter 1024", patched(28, {0x00, 0x04, 0, 0})},
        {"flip-flop 2", patched(34, {2})},
        {"latch 8", patched(36, {8})},
        {"y' 32768", patched(40, {0x00, 0x80, 0, 0})},
        {"x' 32765", patched(44, {0xFD, 0x7F, 0, 0})},
        {"leftover 240", patched(48, {240, 0, 0, 0})},
        {"mask 16", patched(52, {16, 0, 0, 0})},
        {"audition y' -32769", patched(60, {0xFF, 0x7F, 0xFF, 0xFF})},
        {"N 8193", [&] {
             auto b = patched(64, {0x01, 0x20, 0, 0});
             b.resize(68 + 8 * 8193);
             return b;
         }()},
        {"length off by one", one_sample_missing},
    };
    auto g = make_genesis();
    write_all(g, {0x90, 0xF4});
    advance_samples(g, 30);
    // Taken with 30 samples pending, so a refused load that cleared or cut the buffer would show
    // up too.
    const auto before = rb_bytes(g);
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(sega_psg_rb_load(g.get(), b.bytes.data(), b.bytes.size()), 0);
        EXPECT_EQ(rb_bytes(g), before);
    }
    EXPECT_EQ(sega_psg_rb_load(g.get(), nullptr, 68), 0);

    // 68 bytes with N = 0: accepted, and the pending output is gone.
    EXPECT_EQ(sega_psg_rb_load(g.get(), good.data(), good.size()), 1);
    EXPECT_EQ(sega_psg_available(g.get()), 0u);
    EXPECT_EQ(sega_psg_state_hash(g.get()), sega_psg_state_hash(src.get()));
}

// The state file block is a fixed 64 bytes. It carries the registers, the leftover clocks and the
// audition choice, but not the samples waiting to be read.
TEST(PsgGenesis, StateFileBlockRoundTripAndRejects) {
    auto a = make_genesis();
    write_all(a, {0x92, 0x8F, 0x11, 0xE6, 0xF1});
    // Leaves 123 samples pending and 77 clocks over. The hash covers the leftover, so the hash
    // comparison after loading also checks that the 77 came back.
    sega_psg_advance(a.get(), 240 * 123 + 77);
    sega_psg_audition_channels(a.get(), 9);

    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(sega_psg_save(a.get(), f), 1);
    // The save must write exactly one block, because callers may place other data straight after
    // it in the same stream.
    EXPECT_EQ(ftell(f), 64);
    std::vector<uint8_t> block(64);
    rewind(f);
    ASSERT_EQ(fread(block.data(), 1, 64, f), 64u);

    auto b = make_genesis();
    rewind(f);
    ASSERT_EQ(sega_psg_load(b.get(), f), 1);
    EXPECT_EQ(sega_psg_state_hash(b.get()), sega_psg_state_hash(a.get()));
    EXPECT_EQ(sega_psg_available(b.get()), 0u); // pending samples are not part of the block
    EXPECT_EQ(gcore(b)->audition_mask, 9);
    EXPECT_EQ(gcore(b)->audition_active, 1);
    fclose(f);

    auto c = make_genesis();
    const uint64_t h = sega_psg_state_hash(c.get());
    struct Bad {
        const char *name;
        size_t off;
        uint8_t value;
        size_t length;
    };
    // The first case rewrites byte 0 with its own value, so only the missing last byte makes it
    // fail. The others are full length with one field out of range.
    const Bad bad[] = {
        {"short read", 0, block[0], 63},
        {"leftover 240", 48, 240, 64},
        {"mask 16", 52, 16, 64},
        {"noise counter 0", 28, 0, 64},
    };
    for (const Bad &x : bad) {
        SCOPED_TRACE(x.name);
        auto bytes = block;
        bytes[x.off] = x.value;
        // The noise counter is four bytes wide, so all of them must be cleared to make it 0.
        if (x.off == 28) bytes[29] = bytes[30] = bytes[31] = 0;
        FILE *t = tmpfile();
        fwrite(bytes.data(), 1, x.length, t);
        rewind(t);
        EXPECT_EQ(sega_psg_load(c.get(), t), 0);
        EXPECT_EQ(sega_psg_state_hash(c.get()), h);
        fclose(t);
    }
}

TEST(PsgGenesis, ResetHashIsFixedAndFollowsState) {
    // The hashed bytes of a reset core, in order, little-endian.
    const uint8_t bytes[] = {1, 0, 1, 0, 1, 0,                      // periods
                             1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,    // counters
                             0, 0, 0, 15, 15, 15, 15, 0,            // outputs, volumes, noise control
                             16, 0, 0, 0, 0x00, 0x80, 0, 0, 0,      // noise counter, shift, ff, out, latch
                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};   // y', x', leftover
    // Repeats the hash by hand: xor in a byte, then multiply, as FNV-1a does, with uint64_t
    // wrapping on overflow. Byte order counts, so moving or adding a hashed field changes the
    // result.
    uint64_t want = 0x14650FB0739D0383ull;
    for (uint8_t b : bytes) want = (want ^ b) * 0x100000001B3ull;

    auto g = make_genesis();
    EXPECT_EQ(sega_psg_state_hash(g.get()), want);
    // Changes only the volume of tone 0, from 15 to 14, with no time passing. Even that must alter
    // the hash, and a reset must bring the first value back.
    sega_psg_write(g.get(), 0x9E);
    EXPECT_NE(sega_psg_state_hash(g.get()), want);
    sega_psg_reset(g.get());
    EXPECT_EQ(sega_psg_state_hash(g.get()), want);
}

TEST(PsgGenesis, DumpOfResetCore) {
    auto g = make_genesis();
    // With the flag cleared, the dump must reset the core before printing. The planted volume 3
    // therefore reads as 15 in the expected text.
    gcore(g)->initialised = 0; // found uninitialised: reset first
    gcore(g)->regs.volume[0] = 3;
    char text[256];
    const int n = sega_psg_state_dump(g.get(), text, sizeof text);
    const std::string want = "tone_p 1 1 1 tone_c 1 1 1 tone_o 0 0 0 vol 15 15 15 15 noise_ctrl 0 noise_c 16 "
                             "lfsr 32768 noise_ff 0 noise_o 0 latch 0 leftover 0";
    EXPECT_EQ(std::string(text), want);
    // The return value is the text length without the terminator. A size of 0 or a null buffer
    // gives 0.
    EXPECT_EQ(n, (int)want.size());
    EXPECT_EQ(sega_psg_state_dump(g.get(), text, 0), 0);
    EXPECT_EQ(sega_psg_state_dump(g.get(), nullptr, 10), 0);
}

// The closed-form advance of a silent stretch must land exactly where stepping
// sample by sample lands, for any reachable state.
TEST(PsgGenesis, SilentClosedFormEqualsStepping) {
    // The standard fixes this generator's output for a given seed, so a failing trial number
    // points to the same state on each run.
    std::mt19937_64 rng(0x5053470A);
    auto a = make_genesis();
    auto b = make_genesis();
    SegaPsgGenesisCore *ca = gcore(a), *cb = gcore(b);
    for (int trial = 0; trial < 3000; ++trial) {
        // Reset puts the volumes at 15 and clears the filter history, which is what makes the core
        // silent. The values drawn below leave both alone.
        sega_psg_reset(a.get());
        SegaPsgGenesisRegs &r = ca->regs;
        for (int i = 0; i < 3; ++i) {
            // One draw in eight picks a period from 0 to 2, so that the shortest periods, and 0
            // counting as 1, come up often.
            r.tone_period[i] = (uint16_t)(rng() % 8 == 0 ? rng() % 3 : rng() % 1024);
            r.tone_counter[i] = (int32_t)(1 + rng() % 1023);
            r.tone_output[i] = (uint8_t)(rng() & 1);
        }
        r.noise_control = (uint8_t)(rng() % 8);
        r.noise_counter = (int32_t)(1 + rng() % 1023);
        r.noise_shift = (uint16_t)rng();
        r.noise_flipflop = (uint8_t)(rng() & 1);
        r.noise_output = (uint8_t)(rng() & 1);
        ca->audition_mask = rng() % 3 == 0 ? (int32_t)(rng() % 15) : 15;
        // One trial in four starts within 64 samples of the buffer's end, or exactly at it, so
        // that the closed form also has to stop storing at the right place.
        ca->write_index = rng() % 4 == 0 ? 8192 - rng() % 64 : rng() % 8192;
        const uint64_t samples = rng() % 3 == 0 ? rng() % 64 : rng() % 3 == 0 ? rng() % 400000 : rng() % 20000;
        // A non-zero fill makes a missed or extra write visible, since correct silent samples are
        // 0.
        for (auto *arr : {ca->filtered, ca->raw, ca->audition_filtered, ca->audition_raw})
            for (int i = 0; i < 8192; ++i) arr[i] = 0x5A5A;
        // The closed form is valid only for a silent core, so this precondition is checked before
        // it is used.
        ASSERT_TRUE(sega_psg_genesis_silent(ca));
        // Copies registers, indexes and buffers alike, so any difference found afterwards comes
        // from the two ways of advancing.
        memcpy(cb, ca, sizeof *ca);

        sega_psg_genesis_step(ca, samples);
        sega_psg_genesis_skip_silent(cb, samples);
        SCOPED_TRACE(testing::Message() << "trial " << trial << " samples " << samples);
        ASSERT_EQ(0, memcmp(&ca->regs, &cb->regs, sizeof ca->regs))
            << "shift " << ca->regs.noise_shift << " vs " << cb->regs.noise_shift;
        ASSERT_EQ(ca->write_index, cb->write_index);
        ASSERT_EQ(0, memcmp(ca->filtered, cb->filtered, sizeof ca->filtered));
        ASSERT_EQ(0, memcmp(ca->raw, cb->raw, sizeof ca->raw));
        ASSERT_EQ(0, memcmp(ca->audition_filtered, cb->audition_filtered, sizeof ca->audition_filtered));
        ASSERT_EQ(0, memcmp(ca->audition_raw, cb->audition_raw, sizeof ca->audition_raw));
    }
}

// One long advance lands where as many one-sample advances land, with some
// channels heard and others silent, through the filter and the buffer's end.
TEST(PsgGenesis, LongAdvanceEqualsSampleBySample) {
    std::mt19937_64 rng(0x5053470B);
    auto a = make_genesis();
    auto b = make_genesis();
    SegaPsgGenesisCore *ca = gcore(a), *cb = gcore(b);
    for (int trial = 0; trial < 300; ++trial) {
        sega_psg_reset(a.get());
        SegaPsgGenesisRegs &r = ca->regs;
        for (int i = 0; i < 3; ++i) {
            r.tone_period[i] = (uint16_t)(rng() % 4 == 0 ? rng() % 3 : rng() % 200);
            r.tone_counter[i] = (int32_t)(1 + rng() % 200);
            r.tone_output[i] = (uint8_t)(rng() & 1);
        }
        // About half the channels are muted at 15 and the rest get a random volume, which mixes
        // heard and silent channels in one run.
        for (int i = 0; i < 4; ++i) r.volume[i] = (uint8_t)(rng() % 2 ? 15 : rng() % 16);
        r.noise_control = (uint8_t)(rng() % 8);
        r.noise_counter = (int32_t)(1 + rng() % 200);
        r.noise_shift = (uint16_t)rng();
        r.noise_flipflop = (uint8_t)(rng() & 1);
        r.noise_output = (uint8_t)(rng() & 1);
        // Starts the filter anywhere from -10000 to 10000, so that its decay and the rounding of
        // negative values are compared too.
        r.prev_raw = (int32_t)(rng() % 20001) - 10000;
        r.prev_out = (int32_t)(rng() % 20001) - 10000;
        ca->audition_mask = rng() % 3 == 0 ? (int32_t)(rng() % 15) : 15;
        ca->write_index = rng() % 4 == 0 ? 8192 - rng() % 64 : rng() % 4096;
        const uint64_t samples = 1 + rng() % 1500;
        memcpy(cb, ca, sizeof *ca);

        sega_psg_genesis_step(ca, samples);
        // Single steps give the core no chance to treat a stretch of samples as a whole, which
        // makes cb the reference for the long advance.
        for (uint64_t i = 0; i < samples; ++i) sega_psg_genesis_step(cb, 1);
        SCOPED_TRACE(testing::Message() << "trial " << trial << " samples " << samples);
        ASSERT_EQ(0, memcmp(&ca->regs, &cb->regs, sizeof ca->regs));
        ASSERT_EQ(ca->write_index, cb->write_index);
        ASSERT_EQ(0, memcmp(ca->filtered, cb->filtered, sizeof ca->filtered));
        ASSERT_EQ(0, memcmp(ca->raw, cb->raw, sizeof ca->raw));
        ASSERT_EQ(0, memcmp(ca->audition_filtered, cb->audition_filtered, sizeof ca->audition_filtered));
        ASSERT_EQ(0, memcmp(ca->audition_raw, cb->audition_raw, sizeof ca->audition_raw));
    }
}

// ---------------------------------------------------------------- Master System core

TEST(PsgSms, PanningShapesTheMixTables) {
    auto s = make_sms();
    write_all(s, {0x90, 0xB4, 0xD8, 0xF2});
    EXPECT_EQ(score(s)->mono, 1); // panning 255 after reset
    // Table index bits 0 to 3 are the outputs of tones 0 to 2 and noise. A high output adds the
    // channel's amplitude and a low one subtracts it, so index 15 is the sum of all four.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(score(s)->left_mix[i], score(s)->right_mix[i]);
    EXPECT_EQ(score(s)->left_mix[15], 8191 + 3261 + 1298 + 5168);

    // The high four panning bits send channels left and the low four right. 0xF0 therefore leaves
    // the right table at 0 throughout.
    EXPECT_EQ(sega_psg_write_stereo(s.get(), 0xF0), 1);
    EXPECT_EQ(score(s)->mono, 0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(score(s)->right_mix[i], 0) << i;
    EXPECT_EQ(score(s)->left_mix[1], 8191 - 3261 - 1298 - 5168);

    EXPECT_EQ(sega_psg_write_stereo(s.get(), 0x21), 1); // tone 0 right, tone 1 left
    EXPECT_EQ(score(s)->active_channels, 0x3);
    // Index 2 means tone 1 high and the others low. Tone 1 goes left only and adds 3261; tone 0
    // goes right only and, being low, gives -8191. Tone 2 and noise go to neither side.
    EXPECT_EQ(score(s)->left_mix[2], 3261);
    EXPECT_EQ(score(s)->right_mix[2], -8191);

    sega_psg_write_stereo(s.get(), 0xFF);
    EXPECT_EQ(score(s)->mono, 1);
    sega_psg_advance(s.get(), 16 * 50);
    // Frames are interleaved left then right, so 50 frames need 100 values.
    int16_t frames[100];
    ASSERT_EQ(sega_psg_render(s.get(), frames, 50), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(frames[2 * i], frames[2 * i + 1]) << i;
}

// Plants a value in the mix table and checks whether a write replaces it. Writing the volume a
// channel already has must leave the tables alone, whether it comes in a latch byte or a data
// byte.
TEST(PsgSms, TablesRebuiltOnlyOnVolumeChange) {
    auto s = make_sms();
    write_all(s, {0x94});
    score(s)->left_mix[0] = 12345; // marker: survives only if no rebuild happens
    write_all(s, {0x94});
    EXPECT_EQ(score(s)->left_mix[0], 12345);
    write_all(s, {0xB0, 0x04}); // tone 1: volume 0, then 4 through the latch
    EXPECT_NE(score(s)->left_mix[0], 12345);
    score(s)->left_mix[0] = 12345;
    write_all(s, {0x04}); // same volume again through the latch
    EXPECT_EQ(score(s)->left_mix[0], 12345);
}

// A frame takes 16 clocks, so 15 give none and the sixteenth completes the first. After reset each
// channel is muted, which makes the mix tables 0.
TEST(PsgSms, FramesAndSilence) {
    auto s = make_sms();
    sega_psg_advance(s.get(), 15);
    EXPECT_EQ(sega_psg_available(s.get()), 0u);
    sega_psg_advance(s.get(), 1);
    EXPECT_EQ(sega_psg_available(s.get()), 1u);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(score(s)->left_mix[i], 0);
        EXPECT_EQ(score(s)->right_mix[i], 0);
    }
    write_all(s, {0xE4, 0xC3, 0x01});
    sega_psg_advance(s.get(), 16 * 999);
    // Filled with 1 so that a value the render failed to write would not pass as silence.
    std::vector<int16_t> frames(2 * 1000, 1);
    ASSERT_EQ(sega_psg_render(s.get(), frames.data(), 1000), 1000u);
    for (int16_t v : frames) ASSERT_EQ(v, 0);
    EXPECT_EQ(sega_psg_available(s.get()), 0u);
}

// With the same control byte as the Genesis test, this core shifts at each reload of 16, so at
// frames 16, 32, 48 and 64 rather than 16, 48, 80 and 112.
TEST(PsgSms, NoiseShiftsOnEveryReload) {
    auto s = make_sms();
    write_all(s, {0xE4});
    std::vector<int> shifted_at;
    uint16_t prev = score(s)->regs.noise_shift;
    for (int f = 1; f <= 70; ++f) {
        sega_psg_advance(s.get(), 16);
        if (score(s)->regs.noise_shift != prev) shifted_at.push_back(f);
        prev = score(s)->regs.noise_shift;
    }
    EXPECT_EQ(shifted_at, (std::vector<int>{16, 32, 48, 64}));
}

// The Master System block is 60 bytes. As on Genesis, pending frames are not saved, while the 5
// leftover clocks are.
TEST(PsgSms, StateFileRoundTripAndRejects) {
    auto a = make_sms();
    write_all(a, {0x91, 0x8A, 0x07, 0xF3, 0xE5});
    sega_psg_write_stereo(a.get(), 0x5A);
    sega_psg_advance(a.get(), 16 * 333 + 5);
    FILE *f = tmpfile();
    ASSERT_EQ(sega_psg_save(a.get(), f), 1);
    EXPECT_EQ(ftell(f), 60);
    std::vector<uint8_t> block(60);
    rewind(f);
    ASSERT_EQ(fread(block.data(), 1, 60, f), 60u);

    auto b = make_sms();
    rewind(f);
    ASSERT_EQ(sega_psg_load(b.get(), f), 1);
    fclose(f);
    EXPECT_EQ(0, memcmp(&score(a)->regs, &score(b)->regs, sizeof(SegaPsgSmsRegs)));
    // The panning write gave the source tables of their own, so a match shows that loading brings
    // the mix into line with the restored registers.
    EXPECT_EQ(0, memcmp(score(a)->left_mix, score(b)->left_mix, sizeof score(a)->left_mix));
    EXPECT_EQ(score(b)->leftover, 5u);
    EXPECT_EQ(sega_psg_available(b.get()), 0u);

    auto c = make_sms();
    const SegaPsgSmsRegs before = score(c)->regs;
    for (size_t off : {size_t(8), size_t(28)}) { // a tone counter, then the noise counter, of 0
        auto bytes = block;
        memset(&bytes[off], 0, 4);
        FILE *t = tmpfile();
        fwrite(bytes.data(), 1, bytes.size(), t);
        rewind(t);
        EXPECT_EQ(sega_psg_load(c.get(), t), 0);
        fclose(t);
        // Each refused load must leave the registers as they were, so the same core can serve for
        // both cases.
        EXPECT_EQ(0, memcmp(&score(c)->regs, &before, sizeof before));
    }
}

TEST(PsgSms, Dump) {
    auto s = make_sms();
    char text[256];
    const int n = sega_psg_state_dump(s.get(), text, sizeof text);
    const std::string want = "tone0_period=1\ntone1_period=1\ntone2_period=1\ntone0_vol=15\ntone1_vol=15\n"
                             "tone2_vol=15\nnoise_vol=15\nnoise_ctrl=0\nlfsr=32768\ngg_panning=255\n";
    EXPECT_EQ(std::string(text), want);
    EXPECT_EQ(n, (int)want.size());
    // A size equal to the text length is one byte short because of the terminator, and the dump
    // reports 0 rather than a cut-off length.
    EXPECT_EQ(sega_psg_state_dump(s.get(), text, (int)want.size()), 0); // no room for the terminator
}

} // namespace
