// Snapshot probes, the rewind test and the snapshot self-test (see rb_probe.h).
#include "rb_probe.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio_output.h"
#include "bad_value.h"
#include "digest.h"
#include "fiber.h"
#include "genesis_sim.h"
#include "machine_records.h"
#include "rewind_history.h"
#include "snapshot.h"
#include "states_screen.h"

// The program's writable static data, as the linker lays it out: initialised
// data from __data_start to _edata, zero-initialised from __bss_start to _end.
extern "C" char __data_start[], _edata[], __bss_start[], _end[];

namespace {

// A period of -1 means the environment has not been read yet; rb_probe_armed and rb_probe_pre_tick
// both read it on finding a negative period. The two ticks use -1 for "not asked for".
RbProbeSettings s_cfg{
    .period = -1, .depth = 8, .statics = 0, .stackscan = 0, .rewind_test_tick = -1, .selftest_tick = -1};
// bytes_min starts at the largest size so that the first saved length replaces it; the summary
// prints neither size while bytes_max is still 0.
RbProbeTotals s_totals{.passes = 0, .fails = 0, .sym_fails = 0, .bytes_min = SIZE_MAX, .bytes_max = 0};
// Ticks counted by rb_probe_post_tick, also while no probe is set. Periods and test ticks are
// measured on this count, not on s_ticks, which the rewind test prints before and after its
// restore.
uint32_t s_ticks_seen;
ProbeCostSet s_t_save, s_t_load, s_t_digest, s_t_tick;
// Handed to each replayed genesis_sim_step in pass_end; set through rb_probe_set_resim_hooks.
GenesisSimHooks s_resim_hooks;

constexpr uint32_t kRewindPhaseFrames = 1600;
// History entries to go back in each of the three phases, with 0 the newest; rewind_test_step cuts
// them to what the history holds.
constexpr int kRewindBack[3] = {240, 30, 0};
constexpr size_t kStaticsRunsMax = 200000;
constexpr size_t kStaticsGap = 8;
constexpr int kStackRefsShown = 16;

uint32_t s_rewind_phase;
int s_selftest_done;
int s_recording;  // 0 no pass, else the 1-based step being recorded
// Snapshot from the start of the pass. The buffer is kept between passes and only ever grows.
uint8_t *s_s0;
size_t s_s0_len, s_s0_cap;
rb_digest s_s0_digest;
// Entry k-1 is the input of step k, and s_rec_dig[k-1] the digest after that step.
GenesisSimInput s_rec_in[kProbeDepthMax];
rb_digest s_rec_dig[kProbeDepthMax];
uint8_t *s_img;  // .data then .bss, as at the pass start

double now_ms(void) {
    return static_cast<double>(SDL_GetPerformanceCounter()) * 1000.0 /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

// Samples beyond kProbeCostSamples are dropped, so the printed percentiles describe the earliest
// measurements of a long run.
void cost(ProbeCostSet *set, double start_ms) {
    if (set->n < kProbeCostSamples) set->ms[set->n++] = now_ms() - start_ms;
}

int64_t env_tick(const char *name) { return bad_value_env_number(name, 0, INT64_MAX, -1, "none"); }

int env_flag(const char *name) { return bad_value_env_flag(name, 0); }

// Data and bss are measured and copied separately, so whatever lies between _edata and __bss_start
// is left out of the image.
size_t data_size(void) { return static_cast<size_t>(_edata - __data_start); }
size_t bss_size(void) { return static_cast<size_t>(_end - __bss_start); }

bool digest_equal(const rb_digest &a, const rb_digest &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Names of the lanes in which two digests differ, comma-separated.
void differing_lanes(const rb_digest &a, const rb_digest &b, char *out, size_t room) {
    out[0] = '\0';
    size_t used = 0;
    // Element 0 of a digest is compared on its own by the callers; lane i is at v[i + 1] and its
    // name at k_part_names[i].
    for (int i = 0; i < 12; ++i) {
        if (a.v[i + 1] == b.v[i + 1]) continue;
        const int n = std::snprintf(out + used, room - used, "%s%s", used ? "," : "", k_part_names[i]);
        // snprintf returns the length it wanted, so a name that does not fit ends the list.
        // Stopping before used is advanced keeps room - used from wrapping round.
        if (n < 0 || static_cast<size_t>(n) >= room - used) break;
        used += static_cast<size_t>(n);
    }
}

bool grow(uint8_t **buffer, size_t *capacity, size_t size) {
    if (*capacity >= size) return true;
    // A failed realloc leaves the old block allocated, so pointer and capacity are changed only
    // after success.
    void *p = std::realloc(*buffer, size);
    if (!p) return false;
    *buffer = static_cast<uint8_t *>(p);
    *capacity = size;
    return true;
}

// ------------------------------------------------------------ rewind test

void rewind_test_step(void) {
    // No rewind while a pass is recording: a restore in between would make the recorded steps no
    // longer follow from the pass's snapshot.
    if (s_cfg.rewind_test_tick < 0 || s_rewind_phase > 2 || s_recording != 0) return;
    // With a test tick of 1000 the phases fall due at counts 1000, 2600 and 4200. The test is "not
    // before", so a phase held up by a recording pass runs at a later tick instead of being lost.
    if (static_cast<int64_t>(s_ticks_seen) < s_cfg.rewind_test_tick + static_cast<int64_t>(s_rewind_phase) * kRewindPhaseFrames)
        return;
    const RewindHistory &h = rewind_history();
    if (g_states_screen.mode != StatesMode::closed || !h.ring || h.count < 2) {
        std::fputs("rb_probe: rewind test open FAIL\n", stderr);
        std::abort();
    }
    // With 100 entries the first phase asks for 240 and gets 99, the oldest; the log line then
    // shows the 1-based 100. The check for two entries above keeps the limit at 1 or more.
    const int back = std::min(kRewindBack[s_rewind_phase], h.count - 1);
    const uint32_t before = s_ticks;
    // Sets the browser's mode and selection directly, then accepts, so the restore goes through
    // the states screen's own code rather than a shortcut.
    g_states_screen.mode = StatesMode::rewind_browser;
    g_states_screen.selected = back;
    if (!states_screen_accept()) {
        std::fputs("rb_probe: rewind test restore FAIL\n", stderr);
        std::abort();
    }
    audio_reset_bridge();
    std::fprintf(stderr, "rb_probe: rewind test phase=%u selected=%d before=%u after=%u OK\n", s_rewind_phase,
                 back + 1, before, s_ticks);
    s_rewind_phase++;
}

// ------------------------------------------------------------ after-restore checks

void statics_check(uint32_t pass) {
    // Lists the static bytes that differ from the image taken at the pass start, right after the
    // snapshot was loaded back: state the snapshot does not bring back. The probe's own data is
    // compared as well, so s_totals.passes, raised just before, shows up among the runs.
    std::fprintf(stderr, "rb_probe: statics pass=%u data=%p bss=%p (addresses for nm)\n", pass,
                 static_cast<void *>(__data_start), static_cast<void *>(__bss_start));
    struct Region {
        const char *label;
        const uint8_t *live;
        const uint8_t *image;
        size_t size;
    } regions[2] = {
        {".data", reinterpret_cast<const uint8_t *>(__data_start), s_img, data_size()},
        {".bss ", reinterpret_cast<const uint8_t *>(__bss_start), s_img + data_size(), bss_size()},
    };
    size_t runs = 0, bytes = 0, printed = 0;
    for (const Region &r : regions) {
        size_t i = 0;
        while (i < r.size) {
            if (r.live[i] == r.image[i]) {
                ++i;
                continue;
            }
            // A run ends at kStaticsGap equal bytes in a row.
            const size_t start = i;
            // Example: only bytes 10 and 13 differ. The scan starts at 10, meets 13 after two
            // equal bytes, then stops after the equal bytes 14 to 21. last is 13, so one run of 4
            // bytes is reported, the two equal bytes inside included.
            size_t last = i, equal = 0;
            for (++i; i < r.size && equal < kStaticsGap; ++i) {
                if (r.live[i] == r.image[i]) {
                    ++equal;
                } else {
                    equal = 0;
                    last = i;
                }
            }
            // Goes back to just after the last differing byte; the gap bytes are equal, so the
            // outer loop passes over them without counting anything twice.
            i = last + 1;
            const size_t length = last + 1 - start;
            ++runs;
            bytes += length;
            // Only the printing is capped; runs and bytes go on counting for the total line.
            if (printed < kStaticsRunsMax) {
                std::fprintf(stderr, "rb_probe:   %s %p +%zu\n", r.label, static_cast<const void *>(r.live + start),
                             length);
                ++printed;
            }
        }
    }
    std::fprintf(stderr, "rb_probe: statics pass=%u not-restored runs=%zu bytes=%zu\n", pass, runs, bytes);
}

void stack_scan(uint32_t pass) {
    // Needs a game fiber with a known, non-empty stack range.
    if (!s_game_fiber || !s_game_fiber->stack_low || s_game_fiber->stack_high <= s_game_fiber->stack_low) return;
    const uintptr_t low = reinterpret_cast<uintptr_t>(s_game_fiber->stack_low);
    const uintptr_t high = reinterpret_cast<uintptr_t>(s_game_fiber->stack_high);
    const uintptr_t statics_low = reinterpret_cast<uintptr_t>(__data_start);
    const uintptr_t statics_high = reinterpret_cast<uintptr_t>(_end);
    // Where the heap is now, roughly.
    void *probe = std::malloc(64);
    const uintptr_t heap = reinterpret_cast<uintptr_t>(probe);
    std::free(probe);
    const uint64_t *words = reinterpret_cast<const uint64_t *>(low);
    const size_t count = (high - low) / 8;
    // Leading zero words at the low end are skipped and left out of the scanned count; the printed
    // offsets still count from the stack's low end.
    size_t first = 0;
    while (first < count && words[first] == 0) ++first;
    size_t scanned = 0, refs = 0;
    for (size_t i = first; i < count; ++i, ++scanned) {
        const uintptr_t v = static_cast<uintptr_t>(words[i]);
        // Values pointing into this stack or the static data are not heap references, and values
        // up to 65536 are taken as plain numbers.
        if (v >= low && v < high) continue;
        if (v >= statics_low && v < statics_high) continue;
        if (v <= 65536) continue;
        const uintptr_t distance = v > heap ? v - heap : heap - v;
        // Anything within 1 GiB of the fresh allocation, on either side, counts as a possible heap
        // pointer. This is a guess from the value alone, hence the question mark in the output.
        if (distance >= (uintptr_t{1} << 30)) continue;
        if (refs < kStackRefsShown)
            std::fprintf(stderr, "rb_probe:   stack+%#zx -> %#zx (heap?)\n", i * 8, static_cast<size_t>(v));
        ++refs;
    }
    std::fprintf(stderr, "rb_probe: stackscan pass=%u words=%zu heap_refs=%zu\n", pass, scanned, refs);
}

// ------------------------------------------------------------ a probe pass

void pass_start(void) {
    // Each early return leaves s_recording at 0, so no pass begins and the next multiple of the
    // period tries again.
    if (!grow(&s_s0, &s_s0_cap, genesis_rb_bound())) return;
    double t = now_ms();
    s_s0_len = genesis_rb_save(s_s0, s_s0_cap);
    cost(&s_t_save, t);
    if (s_s0_len == 0) {
        std::fprintf(stderr, "rb_probe: save failed at tick %u\n", s_ticks_seen);
        return;
    }
    s_totals.bytes_min = std::min(s_totals.bytes_min, s_s0_len);
    s_totals.bytes_max = std::max(s_totals.bytes_max, s_s0_len);
    t = now_ms();
    // Taken from the same state as the snapshot, with no tick between them; pass_end expects this
    // digest again right after the restore.
    genesis_rb_digest(&s_s0_digest);
    cost(&s_t_digest, t);
    if (s_cfg.statics) {
        // Allocated once and kept. The pointer is stored before the copy below, so s_img itself
        // does not appear as a changed static on the first pass.
        if (!s_img) s_img = static_cast<uint8_t *>(std::malloc(data_size() + bss_size()));
        if (s_img) {
            std::memcpy(s_img, __data_start, data_size());
            std::memcpy(s_img + data_size(), __bss_start, bss_size());
        }
    }
    s_recording = 1;
}

// Loads the snapshot from pass_start, checks what came back, then replays the recorded inputs and
// compares each step's digest with the live one. The replay has as many steps as were recorded,
// which brings the machine forward again to the tick where it was interrupted.
void pass_end(void) {
    s_recording = 0;
    const uint32_t pass = ++s_totals.passes;
    // A pass begun at count 60 with depth 8 ends here at count 68, giving 60 again.
    const uint32_t start_tick = s_ticks_seen - static_cast<uint32_t>(s_cfg.depth);
    double t = now_ms();
    const int restored = genesis_rb_load(s_s0, s_s0_len);
    cost(&s_t_load, t);
    if (!restored) {
        std::fprintf(stderr, "rb_probe: DIVERGE pass=%u tick=%u restore failed\n", pass, start_tick);
        s_totals.fails++;
        return;
    }
    // Both checks must come before the replay, whose ticks would change the statics and the fiber
    // stack again.
    if (s_cfg.statics && s_img) statics_check(pass);
    if (s_cfg.stackscan && s_game_fiber) stack_scan(pass);
    char lanes[128];
    rb_digest now;
    genesis_rb_digest(&now);
    // A difference before any tick has run means that save and load do not mirror each other. It
    // is counted apart from divergences, and the replay still goes ahead.
    if (now.v[0] != s_s0_digest.v[0]) {
        differing_lanes(now, s_s0_digest, lanes, sizeof lanes);
        std::fprintf(stderr, "rb_probe: ASYMMETRIC pass=%u tick=%u restore digest differs in %s\n", pass, start_tick,
                     lanes);
        s_totals.sym_fails++;
    }
    bool diverged = false;
    for (int step = 1; step <= s_cfg.depth; ++step) {
        t = now_ms();
        genesis_sim_step(&s_rec_in[step - 1], nullptr, &s_resim_hooks);
        cost(&s_t_tick, t);
        genesis_rb_digest(&now);
        const rb_digest &want = s_rec_dig[step - 1];
        // Only the first differing step is reported, since later ones follow from it. The
        // remaining steps still run, or the machine would stay behind the live tick.
        if (diverged || now.v[0] == want.v[0]) continue;
        diverged = true;
        differing_lanes(now, want, lanes, sizeof lanes);
        std::fprintf(stderr, "rb_probe: DIVERGE pass=%u tick=%u step=%d/%d parts=%s live=%016llx replay=%016llx\n",
                     pass, start_tick + static_cast<uint32_t>(step) - 1, step, s_cfg.depth, lanes,
                     static_cast<unsigned long long>(want.v[0]), static_cast<unsigned long long>(now.v[0]));
    }
    if (diverged)
        s_totals.fails++;
    else
        std::fprintf(stderr, "rb_probe: pass=%u tick=%u depth=%d OK\n", pass, start_tick, s_cfg.depth);
}

}  // namespace

const RbProbeSettings &rb_probe_settings(void) { return s_cfg; }
const RbProbeTotals &rb_probe_totals(void) { return s_totals; }
void rb_probe_set_resim_hooks(const GenesisSimHooks &hooks) { s_resim_hooks = hooks; }

// ------------------------------------------------------------ settings

int probe_clamp_depth(int period, int depth) {
    if (depth <= 0) depth = 1;
    if (depth > kProbeDepthMax) depth = kProbeDepthMax;
    if (depth >= period) depth = period < 2 ? 1 : period - 1;
    return depth;
}

void probe_read_env(void) {
    // Replacing the -1 first marks the environment as read, so a missing or rejected setting is
    // not read again on every tick.
    s_cfg.period = 0;
    s_cfg.depth = 8;
    // A depth outside 1..kProbeDepthMax or not below the period is used at
    // the nearer end (probe_clamp_depth).
    static const BadValuePair kProbe = {"period[:depth], whole numbers in frames; period 0 is off", ':', true, false,
                                        {0, 0}, {INT32_MAX, INT32_MAX}};
    // Defaults when the variable gives no depth: "60" alone probes every 60 ticks with depth 8.
    int64_t probe[2] = {0, 8};
    if (bad_value_pair("GENESIS_RB_PROBE", std::getenv("GENESIS_RB_PROBE"), kProbe, probe, "no probe") == 1 &&
        probe[0] > 0) {
        s_cfg.period = static_cast<int>(probe[0]);
        s_cfg.depth = probe_clamp_depth(s_cfg.period, static_cast<int>(probe[1]));
    }
    s_cfg.statics = env_flag("GENESIS_RB_PROBE_STATICS");
    s_cfg.stackscan = env_flag("GENESIS_RB_PROBE_STACKSCAN");
    s_cfg.rewind_test_tick = env_tick("GENESIS_RB_REWIND_TEST");
    s_cfg.selftest_tick = env_tick("GENESIS_RB_SELFTEST");
    if (s_cfg.period > 0)
        std::fprintf(stderr, "rb_probe: armed period=%d depth=%d statics=%d stackscan=%d\n", s_cfg.period, s_cfg.depth,
                     s_cfg.statics, s_cfg.stackscan);
}

// The rewind test tick does not count here; that test runs only alongside a probe period or a
// self-test tick.
int rb_probe_armed(void) {
    if (s_cfg.period < 0) probe_read_env();
    return s_cfg.period > 0 || s_cfg.selftest_tick >= 0 ? 1 : 0;
}

// ------------------------------------------------------------ hooks

void rb_probe_pre_tick(void) {
    if (s_cfg.period < 0) probe_read_env();
    if (s_cfg.period == 0 && s_cfg.selftest_tick < 0) return;
    // Runs before the other two, so a self-test or a pass starting on the same tick works on the
    // state after the rewind.
    rewind_test_step();
    // The count rises by one per tick, so equality is enough to hit the chosen tick.
    if (!s_selftest_done && s_cfg.selftest_tick >= 0 && static_cast<int64_t>(s_ticks_seen) == s_cfg.selftest_tick) {
        std::fprintf(stderr, "rb_probe: selftest at tick %u\n", s_ticks_seen);
        s_selftest_done = 1;
        genesis_rb_selftest();
    }
    if (s_cfg.period > 0 && s_recording == 0 && s_ticks_seen > 0 && s_ticks_seen % static_cast<uint32_t>(s_cfg.period) == 0)
        pass_start();
}

void rb_probe_post_tick(void) {
    s_ticks_seen++;
    if (s_cfg.period <= 0 || s_recording == 0) return;
    const int k = s_recording;
    // s_recording is 1-based. With depth 8, steps 1 to 8 fill entries 0 to 7, and the eighth call
    // moves s_recording to 9 and ends the pass.
    s_rec_in[k - 1] = s_in;
    genesis_rb_digest(&s_rec_dig[k - 1]);
    s_recording = k + 1;
    if (k + 1 > s_cfg.depth) pass_end();
}

// ------------------------------------------------------------ self-test

namespace {

// Offset of the byte to flip in a section of length L; false to skip.
bool flip_offset(const char *name, size_t length, size_t *offset) {
    size_t at;
    if (std::strcmp(name, "exec") == 0) return false;
    if (std::strcmp(name, "evq") == 0) {
        if (length <= 8) return false;
        at = 4;
    } else if (std::strcmp(name, "fm") == 0) {
        if (length <= 16) return false;
        at = 8;
    } else if (std::strcmp(name, "psg") == 0) {
        at = 0;
    } else if (std::strcmp(name, "machine") == 0) {
        at = 256;
    } else {
        at = length / 2;
    }
    // Covers the fixed offsets in short sections, and empty ones, where even offset 0 is out of
    // range.
    if (at >= length) return false;
    *offset = at;
    return true;
}

// Section 4 is hashed into lanes 4, 5 and 6; any other section answers for the lane with its own
// number. A change outside these lanes counts as a leak in the self-test.
bool owns_lane(uint32_t section_id, int lane_id) {
    if (section_id == 4) return lane_id == 4 || lane_id == 5 || lane_id == 6;
    return lane_id == static_cast<int>(section_id);
}

}  // namespace

// Takes a reference snapshot of the running machine and checks that the replay hashes match it,
// that a shortened blob is refused, and that one changed byte per section shows up in that
// section's lanes alone. Each changed blob is followed by a reload of the reference. Returns the
// number of failed checks, or 1 when no snapshot could be made.
int genesis_rb_selftest(void) {
    int failures = 0;
    const size_t bound = genesis_rb_bound();
    uint8_t *ref = static_cast<uint8_t *>(std::malloc(bound));
    uint8_t *work = static_cast<uint8_t *>(std::malloc(bound));
    size_t offsets[kRbSectionCount], lengths[kRbSectionCount];
    rb_digest d0;
    const size_t ref_len = ref && work ? genesis_rb_save(ref, bound) : 0;
    if (ref_len == 0 || !rb_frame(ref, ref_len, offsets, lengths)) {
        std::fputs("[rb_selftest] FAIL: could not snapshot\n", stderr);
        std::free(ref);
        std::free(work);
        return 1;
    }
    genesis_rb_digest(&d0);
    // A total of 0 is treated as no digest at all.
    if (d0.v[0] == 0) {
        std::fputs("[rb_selftest] FAIL: could not snapshot\n", stderr);
        std::free(ref);
        std::free(work);
        return 1;
    }
    // Also counts the failure, so it must be called exactly once per check.
    auto verdict = [&failures](bool ok) {
        if (!ok) failures++;
        return ok ? "OK" : "FAIL";
    };

    // Replay stream: equal to the blob's ranges, bounded, read-only.
    {
        const int equal = replay_hash_matches_blob(ref, ref_len, bound);
        // The fill pattern shows whether the refused call below, given one byte less than the
        // bound, wrote anything to its output.
        uint32_t out[4] = {0xA5A5A5A5u, 0xA5A5A5A5u, 0xA5A5A5A5u, 0xA5A5A5A5u};
        const bool refused = !genesis_rb_replay_hashes(out, bound - 1);
        const int bounded = refused && out[0] == 0xA5A5A5A5u && out[1] == 0xA5A5A5A5u && out[2] == 0xA5A5A5A5u &&
                            out[3] == 0xA5A5A5A5u;
        rb_digest d1;
        genesis_rb_digest(&d1);
        const int unchanged = digest_equal(d1, d0);
        std::fprintf(stderr, "[rb_selftest] replay-stream partitions=4 equal=%d bounded=%d unchanged=%d %s\n", equal,
                     bounded, unchanged, verdict(equal && bounded && unchanged));
    }
    // Truncated framing.
    {
        // One byte short must be refused before anything is applied, which the unchanged digest
        // confirms.
        const int rejected = !genesis_rb_load(ref, ref_len - 1);
        rb_digest d;
        genesis_rb_digest(&d);
        const int unchanged = digest_equal(d, d0);
        std::fprintf(stderr, "[rb_selftest] truncated framing rejected=%d unchanged=%d %s\n", rejected, unchanged,
                     verdict(rejected && unchanged));
    }
    // One flipped byte per section.
    for (uint32_t i = 0; i < kRbSectionCount; ++i) {
        const rb_section &s = k_sections[i];
        const size_t length = lengths[i];
        size_t at = 0;
        if (!flip_offset(s.name, length, &at)) {
            std::fprintf(stderr, "[rb_selftest] %-8s len=%-7zu skipped (%s)\n", s.name, length,
                         length == 0 ? "empty" : "no mutable byte: host addresses or empty");
            continue;
        }
        // Starts from the reference each time, because the replay check below reuses work for a
        // new snapshot.
        std::memcpy(work, ref, ref_len);
        // XOR with a non-zero value is sure to change the byte: 0x00 becomes 0x5A and 0x5A becomes
        // 0x00.
        work[offsets[i] + at] ^= 0x5A;
        const int load = genesis_rb_load(work, ref_len);
        rb_digest d2, d3;
        genesis_rb_digest(&d2);
        int replay = 0;
        if (load) {
            // Saves the altered state afresh and compares its hashes with the live replay stream,
            // so the match is tested on more than the reference state.
            const size_t n = genesis_rb_save_untracked(work, bound);
            replay = n != 0 && replay_hash_matches_blob(work, n, bound);
        }
        // Equal to d2 only if neither the save nor the hashing disturbed the machine.
        genesis_rb_digest(&d3);
        const int readonly = digest_equal(d3, d2);
        int changed = 0, leaked = 0;
        for (int lane = 0; lane < 12; ++lane) {
            if (d2.v[lane + 1] == d0.v[lane + 1]) continue;
            if (owns_lane(s.id, lane))
                changed = 1;
            else
                leaked = 1;
        }
        rb_digest d4;
        // Undoes the flip; the next section is judged against d0 and so depends on this reload.
        const int back = genesis_rb_load(ref, ref_len);
        genesis_rb_digest(&d4);
        const int restored = back && digest_equal(d4, d0);
        const bool ok = load && changed && !leaked && d2.v[0] != d0.v[0] && restored && replay && readonly;
        std::fprintf(stderr,
                     "[rb_selftest] %-8s len=%-7zu flip@%-6zu load=%d changed=%d leaked=%d restored=%d replay=%d "
                     "readonly=%d %s\n",
                     s.name, length, at, load, changed, leaked, restored, replay, readonly, verdict(ok));
    }
    std::free(ref);
    std::free(work);
    std::fprintf(stderr, "[rb_selftest] %s (%d failure(s))\n", failures == 0 ? "PASS" : "FAIL", failures);
    return failures;
}

// ------------------------------------------------------------ costs

namespace {
// Compares instead of returning the difference, since a difference such as 0.25 ms would become 0
// as an int.
int dcmp(const void *a, const void *b) {
    const double x = *static_cast<const double *>(a), y = *static_cast<const double *>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}
}  // namespace

void tset_print(const char *label, ProbeCostSet *set) {
    const uint32_t n = set->n;
    if (n == 0) return;
    // Sorts the samples in place, which loses their order in time. For n = 200 the median is entry
    // 100, the 99th percentile entry 198 and the maximum entry 199; with a single sample all three
    // are entry 0.
    std::qsort(set->ms, n, sizeof set->ms[0], dcmp);
    std::fprintf(stderr, "rb_probe: cost %-6s n=%u p50=%.3fms p99=%.3fms max=%.3fms\n", label, n, set->ms[n / 2],
                 set->ms[static_cast<size_t>(n) * 99 / 100], set->ms[n - 1]);
}

void rb_probe_print_summary(void) {
    tset_print("save", &s_t_save);
    tset_print("load", &s_t_load);
    tset_print("digest", &s_t_digest);
    tset_print("resim", &s_t_tick);
    if (s_totals.bytes_max > 0)
        std::fprintf(stderr, "rb_probe: snapshot bytes min=%zu max=%zu\n", s_totals.bytes_min, s_totals.bytes_max);
    std::fprintf(stderr, "rb_probe: summary passes=%u divergences=%u asymmetric=%u period=%d depth=%d\n",
                 s_totals.passes, s_totals.fails, s_totals.sym_fails, s_cfg.period, s_cfg.depth);
}
