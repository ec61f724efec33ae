#include "sound_events.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "machine_records.h"

namespace {

struct Ev {
    uint32_t stamp;
    uint32_t port;
    uint32_t value;
};

std::vector<AudioDrainEntry> drain() {
    AudioDrain d{};
    audio_event_drain(&d);
    return std::vector<AudioDrainEntry>(d.events, d.events + d.count);
}

void start_empty() {
    audio_event_clear();
}

void push_all(const std::vector<Ev> &evs) {
    for (const Ev &e : evs) audio_event_push(e.stamp, e.port, e.value);
}

std::vector<AudioEvent> pending() {
    std::vector<AudioEvent> out;
    for (uint32_t i = 0; i < audio_event_pending_count(); ++i) out.push_back(audio_event_pending_at(i));
    return out;
}

// Toggles and dump files are read once per run, so those cases run in a
// freshly started copy of this program.
template <class F>
void run_fresh(F body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            fflush(nullptr);
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SoundEvents, PushRecordsLineAndKeepsLow8Bits) {
    start_empty();
    audio_event_push(3420 * 5 + 3419, 0x104, 0x1AB);
    EXPECT_EQ(g_snd_line, 5);
    ASSERT_EQ(audio_event_pending_count(), 1u);
    const AudioEvent e = audio_event_pending_at(0);
    EXPECT_EQ(e.stamp, 3420u * 5 + 3419);
    EXPECT_EQ(e.port, 4);
    EXPECT_EQ(e.value, 0xAB);
    drain();
}

TEST(SoundEvents, FullRingDropsAndReportsOnlyNineTimes) {
    run_fresh([] {
        start_empty();
        for (uint32_t i = 0; i < kAudioRingMask; ++i) audio_event_push(i, 4, i);
        EXPECT_EQ(audio_event_pending_count(), kAudioRingMask);
        testing::internal::CaptureStderr();
        for (int i = 0; i < 12; ++i) audio_event_push(1, 4, 0xEE);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(audio_event_overflow_count(), 12u);
        EXPECT_EQ(audio_event_pending_count(), kAudioRingMask);
        size_t lines = 0;
        for (size_t p = 0; (p = err.find("[audio-queue] OVERFLOW cap=262144 head=262143 tail=0\n", p)) !=
                           std::string::npos;
             ++p)
            ++lines;
        EXPECT_EQ(lines, 9u) << err;
        // The dropped writes never reach the list.
        const auto list = drain();
        ASSERT_EQ(list.size(), kAudioRingMask);
        EXPECT_EQ(list.back().value, (uint8_t)(kAudioRingMask - 1));
    });
}

TEST(SoundEvents, PairGuardKeepsAddressWithItsData) {
    start_empty();
    // Part I: address at 100, data at 900; part II: address at 150, data at 700.
    push_all({{100, 0, 0x28}, {150, 2, 0xB4}, {500, 4, 0x9F}, {700, 3, 0xC0}, {900, 1, 0xF0}});
    const auto list = drain();
    struct Want {
        uint32_t stamp, port, push_index;
    };
    const Want want[] = {{500, 4, 2}, {700, 2, 1}, {700, 3, 3}, {900, 0, 0}, {900, 1, 4}};
    ASSERT_EQ(list.size(), std::size(want));
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].stamp, want[i].stamp) << i;
        EXPECT_EQ(list[i].port, want[i].port) << i;
        EXPECT_EQ(list[i].push_index, want[i].push_index) << i;
    }
    EXPECT_EQ(audio_event_pending_count(), 0u);
}

TEST(SoundEvents, CarryOverIntoNextFrame) {
    struct Case {
        const char *name;
        std::vector<Ev> pushed;
        std::vector<uint32_t> kept_stamps;
        std::vector<AudioEvent> carried;
    };
    const Case cases[] = {
        {"exactly the frame end stays", {{895780, 4, 1}, {895781, 4, 2}}, {895780}, {{1, 4, 2}}},
        {"data past the end takes its address along (guard on)",
         {{895000, 0, 0x2A}, {895900, 1, 0x80}},
         {},
         {{120, 0, 0x2A}, {120, 1, 0x80}}},
        {"a trailing address write moves alone to stamp 0",
         {{100, 4, 0x9F}, {500000, 0, 0x28}},
         {100},
         {{0, 0, 0x28}}},
        {"an address write before carried events moves too",
         {{10, 4, 1}, {400000, 2, 0x30}, {900000, 4, 2}},
         {10},
         {{0, 2, 0x30}, {4220, 4, 2}}},
        {"nothing past the end, ends with data", {{10, 0, 1}, {20, 1, 2}}, {20, 20}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start_empty();
        push_all(c.pushed);
        const auto list = drain();
        std::vector<uint32_t> stamps;
        for (const auto &e : list) stamps.push_back(e.stamp);
        EXPECT_EQ(stamps, c.kept_stamps);
        const auto carried = pending();
        ASSERT_EQ(carried.size(), c.carried.size());
        for (size_t i = 0; i < carried.size(); ++i) {
            EXPECT_EQ(carried[i].stamp, c.carried[i].stamp) << i;
            EXPECT_EQ(carried[i].port, c.carried[i].port) << i;
            EXPECT_EQ(carried[i].value, c.carried[i].value) << i;
        }
    }
    // Carried writes replay first in the next frame, before the new ones.
    start_empty();
    push_all({{895900, 4, 0xAA}});
    drain();
    push_all({{50, 4, 0xBB}, {500, 4, 0xCC}});
    const auto next = drain();
    ASSERT_EQ(next.size(), 3u);
    EXPECT_EQ(next[0].value, 0xBB);
    EXPECT_EQ(next[1].value, 0xAA);
    EXPECT_EQ(next[1].stamp, 120u);
    EXPECT_EQ(next[2].value, 0xCC);
}

// Random lists: the drain must be a stable ordering by stamp that loses nothing.
TEST(SoundEvents, DrainIsStableSortProperty) {
    std::mt19937 rng(12345);
    for (int trial = 0; trial < 40; ++trial) {
        start_empty();
        const uint32_t n = trial == 0 ? kAudioRingMask : rng() % 6000;
        const uint32_t spread = 1 + rng() % 2000; // few distinct stamps -> many ties
        std::vector<uint32_t> stamps(n);
        uint32_t base = 0;
        for (uint32_t i = 0; i < n; ++i) {
            // Mostly ascending stretches with jumps back, as the Z80 catch-up gives.
            if (rng() % 50 == 0) base = rng() % spread;
            base += rng() % 3;
            stamps[i] = (base % spread) * 400;
            audio_event_push(stamps[i], 4, i & 0xFF);
        }
        const auto list = drain();
        ASSERT_EQ(list.size(), n);
        std::vector<bool> seen(n, false);
        for (uint32_t i = 0; i < n; ++i) {
            const auto &e = list[i];
            ASSERT_LT(e.push_index, n);
            ASSERT_FALSE(seen[e.push_index]);
            seen[e.push_index] = true;
            ASSERT_EQ(e.stamp, stamps[e.push_index]);
            ASSERT_EQ(e.value, e.push_index & 0xFF);
            if (i) {
                ASSERT_LE(list[i - 1].stamp, e.stamp);
                if (list[i - 1].stamp == e.stamp) {
                    ASSERT_LT(list[i - 1].push_index, e.push_index);
                }
            }
        }
    }
}

std::vector<uint8_t> evq_bytes(uint32_t n, std::vector<std::array<uint32_t, 3>> recs) {
    std::vector<uint8_t> b(4 + 8 * recs.size(), 0);
    for (int i = 0; i < 4; ++i) b[i] = (uint8_t)(n >> (8 * i));
    for (size_t r = 0; r < recs.size(); ++r) {
        for (int i = 0; i < 4; ++i) b[4 + 8 * r + i] = (uint8_t)(recs[r][0] >> (8 * i));
        b[4 + 8 * r + 4] = (uint8_t)recs[r][1];
        b[4 + 8 * r + 5] = (uint8_t)recs[r][2];
    }
    return b;
}

TEST(SoundEvents, EvqPayloadRoundTrip) {
    start_empty();
    // Move the ring's indexes off zero so the save walks a wrapped region.
    for (uint32_t i = 0; i < kAudioRingSize - 2; ++i) audio_event_push(0, 4, 0);
    drain();
    push_all({{0x01020304, 4, 0x9F}, {7, 1, 0x55}, {895000, 2, 0x28}});
    ASSERT_EQ(sec_evq_save(nullptr, 0), 28u);
    std::vector<uint8_t> buf(28, 0xCC);
    EXPECT_EQ(sec_evq_save(buf.data(), 27), 0u);
    EXPECT_EQ(buf[0], 0xCC); // nothing written
    ASSERT_EQ(sec_evq_save(buf.data(), buf.size()), 28u);
    EXPECT_EQ(buf, evq_bytes(3, {{0x01020304, 4, 0x9F}, {7, 1, 0x55}, {895000, 2, 0x28}}));

    start_empty();
    ASSERT_EQ(sec_evq_load(buf.data(), buf.size()), 1);
    const auto p = pending();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].stamp, 0x01020304u);
    EXPECT_EQ(p[1].port, 1);
    EXPECT_EQ(p[2].value, 0x28);
    drain();
}

TEST(SoundEvents, EvqPayloadRejectsWholeAndKeepsRing) {
    start_empty();
    push_all({{11, 4, 1}, {22, 4, 2}});
    auto with_count = [](uint32_t n, size_t length) {
        std::vector<uint8_t> b(length < 4 ? 4 : length, 0);
        for (int i = 0; i < 4; ++i) b[i] = (uint8_t)(n >> (8 * i));
        b.resize(length);
        return b;
    };
    struct Bad {
        const char *name;
        std::vector<uint8_t> bytes;
    };
    const Bad bad[] = {
        {"N=1 in 8 bytes", with_count(1, 8)},
        {"too short", with_count(0, 3)},
        {"port 5", evq_bytes(2, {{1, 4, 1}, {2, 5, 1}})},
        {"N above the ring", with_count(kAudioRingSize, 4 + 8 * (size_t)kAudioRingSize)},
        {"trailing byte", [] {
             auto b = evq_bytes(1, {{1, 4, 1}});
             b.push_back(0);
             return b;
         }()},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(sec_evq_load(b.bytes.data(), b.bytes.size()), 0);
        const auto p = pending();
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(p[0].stamp, 11u);
        EXPECT_EQ(p[1].stamp, 22u);
    }
    EXPECT_EQ(sec_evq_load(nullptr, 12), 0);
    EXPECT_EQ(audio_event_pending_count(), 2u);

    const auto empty = with_count(0, 4);
    EXPECT_EQ(sec_evq_load(empty.data(), empty.size()), 1);
    EXPECT_EQ(audio_event_pending_count(), 0u);
}

TEST(SoundEvents, NoSpreadZeroLeavesSpreadingOn) {
    run_fresh([] {
        setenv("GENESIS_MIXER_NO_SPREAD", "0", 1);
        testing::internal::CaptureStderr();
        start_empty();
        push_all({{900000, 4, 1}});
        EXPECT_EQ(drain().size(), 0u);
        EXPECT_EQ(audio_event_pending_count(), 1u);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    });
}

TEST(SoundEvents, NoSpreadKeepsEverythingInItsFrame) {
    run_fresh([] {
        setenv("GENESIS_MIXER_NO_SPREAD", "1", 1);
        testing::internal::CaptureStderr();
        start_empty();
        push_all({{900000, 4, 1}, {5, 0, 2}});
        const auto list = drain();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[MIXER-TOGGLE] no_spread=1 no_pairguard=0 no_leftover=0 no_clamp=0\n");
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[1].stamp, 900000u);
        EXPECT_EQ(audio_event_pending_count(), 0u);
    });
}

TEST(SoundEvents, WithoutPairGuardAddressStillFollowsCarriedData) {
    run_fresh([] {
        setenv("GENESIS_MIXER_NO_PAIRGUARD", "yes", 1);
        setenv("GENESIS_MIXER_NO_LEFTOVER", "1", 1);
        testing::internal::CaptureStderr();
        start_empty();
        push_all({{895000, 0, 0x2A}, {895900, 1, 0x80}});
        AudioDrain d{};
        audio_event_drain(&d);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(d.count, 0u);
        EXPECT_EQ(d.no_leftover, 1);
        const auto p = pending();
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(p[0].stamp, 0u);
        EXPECT_EQ(p[0].port, 0);
        EXPECT_EQ(p[1].stamp, 120u);
    });
}

TEST(SoundEvents, WriteDumpAndAppliedDump) {
    run_fresh([] {
        const std::string base = testing::TempDir() + "evq_dump_" + std::to_string(getpid());
        setenv("GENESIS_AUDIO_WRITEDUMP", (base + ".w").c_str(), 1);
        setenv("GENESIS_AUDIO_APPLIEDDUMP", (base + ".a").c_str(), 1);
        g_snd_frame = 7;
        g_snd_pcz = 0xFFFF;
        audio_event_push(6840, 4, 0x9F);
        g_snd_pcz = 0x0123;
        audio_event_push(100, 2, 0x2B);
        ASSERT_NE(audio_writedump(), nullptr);
        fflush(audio_writedump());
        std::ifstream in(base + ".w");
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), "f=7 sl=2 PSG $9F mc=6840 wf=7 pcz=$FFFF\n"
                              "f=7 sl=0 FM  p2 $2B mc=100 wf=7 pcz=$0123\n");
        AudioDrain d{};
        audio_event_drain(&d);
        EXPECT_NE(d.applied_dump, nullptr);
        remove((base + ".w").c_str());
        remove((base + ".a").c_str());
    });
}

} // namespace
