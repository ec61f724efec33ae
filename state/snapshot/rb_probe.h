// Snapshot probes and self-test: developer checks that a snapshot captures the
// whole machine and that restoring it is exact. Switched on by environment
// variables, reported on standard error ("rb_probe: ", "[rb_selftest] ").
//   GENESIS_RB_PROBE=period[:depth]   every period frames take a reference,
//                                     record depth frames, restore, re-run
//                                     them and compare the digests
//   GENESIS_RB_PROBE_STATICS=1        list static data a restore leaves alone
//   GENESIS_RB_PROBE_STACKSCAN=1      list game-stack words pointing into the heap
//   GENESIS_RB_REWIND_TEST=tick       restore rewind entries at tick, +1600, +3200
//   GENESIS_RB_SELFTEST=tick          the self-test, once
// Main thread only, between frames (the re-simulation steps the machine from
// inside the post-tick hook).
#pragma once

#include <cstddef>
#include <cstdint>

struct GenesisSimHooks;

inline constexpr int kProbeDepthMax = 64;
inline constexpr uint32_t kProbeCostSamples = 8192;

// Durations in milliseconds; samples beyond the capacity are dropped.
struct ProbeCostSet {
    double ms[kProbeCostSamples];
    uint32_t n;
};

// Settings from the environment (period -1 until read, then 0 for off).
struct RbProbeSettings {
    int period, depth;
    int statics, stackscan;
    int64_t rewind_test_tick, selftest_tick;
};
const RbProbeSettings &rb_probe_settings(void);
// Totals for the end-of-run summary.
struct RbProbeTotals {
    uint32_t passes, fails, sym_fails;
    size_t bytes_min, bytes_max;
};
const RbProbeTotals &rb_probe_totals(void);
// Hooks for the re-simulated frames; the host sets them at start-up.
void rb_probe_set_resim_hooks(const GenesisSimHooks &hooks);

void probe_read_env(void);
// The depth a period and a requested depth give (clamped as the settings are).
int probe_clamp_depth(int period, int depth);
int rb_probe_armed(void);
void rb_probe_pre_tick(void);
void rb_probe_post_tick(void);
// Returns the number of failures (also printed).
int genesis_rb_selftest(void);
void tset_print(const char *label, ProbeCostSet *set);
// The host's end-of-run lines: the four cost sets, sizes, summary.
void rb_probe_print_summary(void);
