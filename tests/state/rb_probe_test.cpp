// Snapshot probes and self-test on the two-scene program: restoring a snapshot
// and re-running the recorded frames gives the same digests, every section's
// flipped byte shows in its own lanes only, and a section left unrestored on
// purpose is caught. Each case runs in its own process (settings are read once).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "rb_probe.h"
#include "rewind_history.h"
#include "row_sink.h"
#include "snapshot.h"
#include "two_scenes.h"

namespace {

void probed_frames(SceneRun *run, unsigned frames) {
    rb_probe_set_resim_hooks(GenesisSimHooks{nullptr, genesis_indexed_sink_adapter, &s_direct_pixels, nullptr,
                                             nullptr, nullptr, nullptr});
    for (unsigned i = 0; i < frames; ++i) {
        const int armed = rb_probe_armed();
        if (armed) rb_probe_pre_tick();
        ASSERT_EQ(two_scenes_step(run).rfind("step refused", 0), std::string::npos);
        if (armed) rb_probe_post_tick();
        rewind_history_note_frame(s_framebuf, s_frame_stride, 320, 224);
    }
}

size_t count_of(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(RbProbe, DepthIsClampedToThePeriod) {
    struct Case {
        const char *env;
        int period, depth;
    } cases[] = {
        {"10:0", 10, 1}, {"10:99", 10, 9}, {"100:99", 100, 64}, {"4:8", 4, 3}, {"1", 1, 1}, {"10", 10, 8},
        {"0:8", 0, 8},   {"-3:8", 0, 8},    {"", 0, 8},
    };
    for (const Case &c : cases) {
        setenv("GENESIS_RB_PROBE", c.env, 1);
        testing::internal::CaptureStderr();
        probe_read_env();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rb_probe_settings().period, c.period) << c.env;
        EXPECT_EQ(rb_probe_settings().depth, c.depth) << c.env;
        EXPECT_EQ(err.find("rb_probe: armed") != std::string::npos, c.period > 0) << c.env;
    }
    unsetenv("GENESIS_RB_PROBE");
    unsetenv("GENESIS_RB_SELFTEST");
    probe_read_env();
    EXPECT_EQ(rb_probe_armed(), 0);
    setenv("GENESIS_RB_REWIND_TEST", "5", 1);  // alone it arms nothing
    probe_read_env();
    EXPECT_EQ(rb_probe_armed(), 0);
    unsetenv("GENESIS_RB_REWIND_TEST");
}

// A setting the probe cannot take: one line naming it and the values allowed,
// and the probe reads it as unset.
TEST(RbProbe, ABadSettingIsSaidAndReadsAsUnset) {
    const struct {
        const char *name, *value, *line;
    } cases[] = {
        {"GENESIS_RB_PROBE", "10:x",
         "GENESIS_RB_PROBE: '10:x' is not allowed (period[:depth], whole numbers in frames; period 0 is off); using "
         "no probe\n"},
        {"GENESIS_RB_PROBE", "-3:8",
         "GENESIS_RB_PROBE: '-3:8' is not allowed (period[:depth], whole numbers in frames; period 0 is off); using "
         "no probe\n"},
        {"GENESIS_RB_SELFTEST", "60f",
         "GENESIS_RB_SELFTEST: '60f' is not allowed (a whole number, 0 or more); using none\n"},
        {"GENESIS_RB_REWIND_TEST", "-1",
         "GENESIS_RB_REWIND_TEST: '-1' is not allowed (a whole number, 0 or more); using none\n"},
        {"GENESIS_RB_PROBE_STATICS", "yes", "GENESIS_RB_PROBE_STATICS: 'yes' is not allowed (0 or 1); using 0 (off)\n"},
    };
    for (const auto &c : cases) {
        setenv(c.name, c.value, 1);
        testing::internal::CaptureStderr();
        probe_read_env();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.name;
        unsetenv(c.name);
    }
    EXPECT_EQ(rb_probe_settings().period, 0);
    EXPECT_EQ(rb_probe_armed(), 0);
    setenv("GENESIS_RB_SELFTEST", "60f", 1);
    probe_read_env();
    EXPECT_EQ(rb_probe_armed(), 0);
    unsetenv("GENESIS_RB_SELFTEST");
}

TEST(RbProbe, SelfTestPassesOnTheRunningProgram) {
    two_scenes_boot();
    SceneRun run{{40}};
    setenv("GENESIS_RB_SELFTEST", "60", 1);
    unsetenv("GENESIS_RB_PROBE");
    probe_read_env();
    ASSERT_EQ(rb_probe_armed(), 1);
    testing::internal::CaptureStderr();
    probed_frames(&run, 61);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("rb_probe: selftest at tick 60"), std::string::npos) << err;
    EXPECT_NE(err.find("[rb_selftest] replay-stream partitions=4 equal=1 bounded=1 unchanged=1 OK"), std::string::npos)
        << err;
    EXPECT_NE(err.find("[rb_selftest] truncated framing rejected=1 unchanged=1 OK"), std::string::npos) << err;
    EXPECT_NE(err.find("[rb_selftest] exec     len="), std::string::npos) << err;
    EXPECT_NE(err.find("[rb_selftest] game     len=0       skipped (empty)"), std::string::npos) << err;
    for (const char *name : {"cpu     ", "sched   ", "ram     ", "machine ", "fm      ", "psg     ", "input   "})
        EXPECT_NE(err.find(std::string("[rb_selftest] ") + name), std::string::npos) << name << "\n" << err;
    EXPECT_EQ(err.find("FAIL"), std::string::npos) << err;
    EXPECT_NE(err.find("[rb_selftest] PASS (0 failure(s))"), std::string::npos) << err;
}

TEST(RbProbe, SixHundredFramesOfProbesFindNoDivergence) {
    two_scenes_boot();
    SceneRun run{{30, 200, 420}};
    setenv("GENESIS_RB_PROBE", "10:8", 1);
    unsetenv("GENESIS_RB_SELFTEST");
    probe_read_env();
    testing::internal::CaptureStderr();
    probed_frames(&run, 600);
    rb_probe_print_summary();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rb_probe_totals().fails, 0u) << err.substr(0, 4000);
    EXPECT_EQ(rb_probe_totals().sym_fails, 0u) << err.substr(0, 4000);
    EXPECT_EQ(rb_probe_totals().passes, 59u);
    EXPECT_EQ(count_of(err, " depth=8 OK\n"), 59u);
    EXPECT_NE(err.find("rb_probe: summary passes=59 divergences=0 asymmetric=0 period=10 depth=8"), std::string::npos)
        << err.substr(err.size() > 2000 ? err.size() - 2000 : 0);
    EXPECT_NE(err.find("rb_probe: cost resim  n=472 "), std::string::npos);
}

TEST(RbProbe, AnUnrestoredSectionIsReportedAsymmetricAndFailsItsFlip) {
    setenv("GENESIS_RB_NEGCTL_SKIP", "ram", 1);
    two_scenes_boot();
    SceneRun run{{}};
    setenv("GENESIS_RB_PROBE", "10:4", 1);
    setenv("GENESIS_RB_SELFTEST", "25", 1);
    probe_read_env();
    testing::internal::CaptureStderr();
    probed_frames(&run, 40);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(err, "[rb_state] NEGATIVE CONTROL: section 'ram' is not restored"), 1u) << err;
    EXPECT_NE(err.find("rb_probe: ASYMMETRIC pass=1 tick=10 restore digest differs in ram"), std::string::npos) << err;
    EXPECT_GT(rb_probe_totals().sym_fails, 0u);
    const size_t ram = err.find("[rb_selftest] ram ");
    ASSERT_NE(ram, std::string::npos) << err;
    const std::string ram_line = err.substr(ram, err.find('\n', ram) - ram);
    EXPECT_NE(ram_line.find("changed=0"), std::string::npos) << ram_line;
    EXPECT_NE(ram_line.find("FAIL"), std::string::npos) << ram_line;
    EXPECT_NE(err.find("[rb_selftest] FAIL (1 failure(s))"), std::string::npos) << err;
    unsetenv("GENESIS_RB_NEGCTL_SKIP");
}

TEST(RbProbe, RewindTestRestoresThreeTimesAndSaysOk) {
    two_scenes_boot();
    rewind_history_init(1, 40, 10);
    SceneRun run{{}};
    setenv("GENESIS_RB_PROBE", "100000", 1);  // armed, no pass in this run
    setenv("GENESIS_RB_REWIND_TEST", "100", 1);
    unsetenv("GENESIS_RB_SELFTEST");
    probe_read_env();
    testing::internal::CaptureStderr();
    probed_frames(&run, 3301);
    const std::string err = testing::internal::GetCapturedStderr();
    rewind_history_shutdown();
    // Phase 0 goes as far back as the 10 entries allow, phase 1 30, phase 2 none.
    EXPECT_NE(err.find("rb_probe: rewind test phase=0 selected=10 before=100 after="), std::string::npos)
        << err.substr(0, 3000);
    EXPECT_NE(err.find("rb_probe: rewind test phase=1 selected=31 "), std::string::npos);
    EXPECT_NE(err.find("rb_probe: rewind test phase=2 selected=1 "), std::string::npos);
    EXPECT_EQ(count_of(err, " OK\n"), 3u);
    unsetenv("GENESIS_RB_REWIND_TEST");
}

}  // namespace
