// The frame scheduler and the frame step: line order, interrupt moments and
// counts, the Z80's line work, composition of a known picture, the step's
// hooks, audio record, replay checkpoint, and frame hashes that repeat run to
// run. Test ROMs run on the forced interpreter.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bus.h"
#include "evidence.h"
#include "frame_scheduler.h"
#include "genesis_sim.h"
#include "m68k_interp.h"
#include "machine.h"
#include "machine_reset.h"
#include "digest.h"
#include "feedback_replay.h"
#include "row_sink.h"
#include "sega_psg.h"
#include "genesis/sega_psg_genesis.h"
#include "sound_events.h"
#include "vdp.h"
#include "vdp_render.h"
#include "ym2612/ym2612_core.h"
#include "ym2612_front.h"
#include "z80_side.h"

#ifndef SCHED_GOLDEN_DIR
#error SCHED_GOLDEN_DIR must name the directory of the golden texts
#endif

namespace {

constexpr uint64_t kLine = 3420;

// Back to the power-on machine with an idle game.
void reset_machine() { test_machine_power_on(); }

// Loads a test ROM and cold-starts the game on the forced interpreter.
// `pokes` are (work-RAM offset, byte) set before the first frame.
void boot_rom(const char *name, std::vector<std::pair<uint16_t, uint8_t>> pokes = {}) {
    setenv("GENESIS_FORCE_INTERP", "1", 1);
    ASSERT_TRUE(genesis_force_interp());
    reset_machine();
    std::memset(g_rom, 0, sizeof g_rom);
    const std::string path = std::string(TEST_ROM_DIR) + "/" + name + ".bin";
    FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    const size_t got = std::fread(g_rom, 1, 0x100000, f);
    std::fclose(f);
    ASSERT_EQ(got, 0x100000u);
    for (auto [offset, value] : pokes) g_ram[offset] = value;
    if (!s_main_fiber) {
        ASSERT_EQ(machine_start_coroutines(), 1);
    } else {
        glue_restart_game_fiber(0);
        g_game.resume_pc = 0;
    }
    ASSERT_EQ(g_game.running, 1);
}

uint32_t ram_long(uint32_t a) {
    return (uint32_t)g_ram[a] << 24 | (uint32_t)g_ram[a + 1] << 16 | (uint32_t)g_ram[a + 2] << 8 | g_ram[a + 3];
}

int32_t step(const GenesisSimHooks *hooks = nullptr) {
    GenesisSimInput in{};
    return genesis_sim_step(&in, nullptr, hooks);
}

GenesisSimHooks framebuf_hooks() {
    GenesisSimHooks h{};
    h.row_sink = genesis_indexed_sink_adapter;
    h.row_sink_ctx = &s_direct_pixels;
    return h;
}

// First in the file: the log file is chosen at the first step of the process.
TEST(FrameStep, FrameLogLinesCarryTheWorkRamProbes) {
    char path[] = "/tmp/sched_frame_log_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    setenv("GENESIS_FRAME_LOG", path, 1);
    reset_machine();
    g_ram[0x0000] = 0x12;
    g_ram[0x0001] = 0x34;
    g_ram[0x0003] = 0x78;
    g_ram[0xF628] = 0xAB;
    g_ram[0xF701] = 0x05;
    g_ram[0xF680] = 0xC0;
    g_ram[0xF681] = 0x01;
    ASSERT_EQ(step(), 1);
    ASSERT_EQ(step(), 1);
    std::ifstream in(path);
    std::string l1, l2;
    std::getline(in, l1);
    std::getline(in, l2);
    std::remove(path);
    EXPECT_EQ(l1, "F000 mode=12 vbl=12 cnt=AB00 scrl=0005 plc=C001 fcnt=12340078 obj0=12/34");
    EXPECT_EQ(l2.substr(0, 5), "F001 ");
}

// ---- line order -------------------------------------------------------------

struct RowSeen {
    uint32_t row;
    uint64_t raster;
    int32_t count;
};
std::vector<RowSeen> g_rows;
uint64_t g_frame_base;

void record_row(void *, uint32_t row, const uint32_t *, int32_t count) {
    g_rows.push_back({row, g_clock.raster_master - g_frame_base, count});
}

TEST(FrameScheduler, VisibleLinesComeLastInEveryMode) {
    struct Case {
        const char *name;
        uint8_t reg1, reg12;
        int active;   // V
        int rows;     // rows composed
        int height;   // published frame height
    } cases[] = {
        {"28 rows", 0x44, 0x81, 224, 224, 224},
        {"30 rows", 0x4C, 0x81, 240, 240, 240},
        {"interlace 2", 0x44, 0x87, 224, 448, 448},
        {"mode 4", 0x40, 0x00, 224, 224, 192},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reset_machine();
        g_machine.vdp.regs[1] = c.reg1;
        g_machine.vdp.regs[12] = c.reg12;
        g_rows.clear();
        g_frame_base = g_clock.raster_master;
        machine_run_frame_ex(record_row, nullptr, nullptr);

        EXPECT_EQ(qz5_frame_width, (c.reg12 & 1) ? 320 : 256);
        EXPECT_EQ(qz5_frame_height, c.height);
        ASSERT_EQ((int)g_rows.size(), c.rows);
        const int per_line = c.rows / c.active;
        for (int i = 0; i < c.rows; ++i) {
            EXPECT_EQ(g_rows[i].row, (uint32_t)i);
            // Line L ends (262 - V + L + 1) lines into the frame.
            const uint64_t line = (uint64_t)(i / per_line);
            EXPECT_EQ(g_rows[i].raster, (262 - c.active + line + 1) * kLine) << "row " << i;
        }
        EXPECT_EQ(g_snd_line, c.active - 1);  // the last line run
        EXPECT_EQ(g_clock.raster_master - g_frame_base, 262 * kLine);
        EXPECT_EQ(g_snd_frame, 1u);
        EXPECT_EQ(g_machine.line_clock, 262 * kLine);
    }
}

// Line L's H-interrupt moment is its own start; the vertical one is 788 (H40)
// or 770 (H32) clocks into line V, and never in the first frame. Moments not
// taken (there is no game here) keep their older value.
TEST(FrameScheduler, InterruptMomentsFollowTheLineStarts) {
    for (uint8_t reg12 : {0x81, 0x00}) {
        SCOPED_TRACE(reg12 ? "H40" : "H32");
        reset_machine();
        g_machine.vdp.regs[1] = 0x64;
        g_machine.vdp.regs[12] = reg12;
        g_machine.vdp.regs[10] = 0;
        machine_run_frame_ex(nullptr, nullptr, nullptr);
        EXPECT_EQ(g_clock.vint_at, 0u) << "no vertical interrupt in the first frame";
        EXPECT_EQ(g_machine.vdp.vint_pending, 1) << "but the status flag is set on line V";
        // Line 0 is loop index 38 (262 - 224).
        EXPECT_EQ(g_clock.hint_at, 38 * kLine);

        const uint64_t frame1 = g_clock.raster_master;
        machine_run_frame_ex(nullptr, nullptr, nullptr);
        EXPECT_EQ(g_clock.vint_at, frame1 + (reg12 ? 788u : 770u));
        EXPECT_EQ(g_clock.hint_at, 38 * kLine);
        machine_run_frame_ex(nullptr, nullptr, nullptr);
        EXPECT_EQ(g_clock.vint_at, frame1 + (reg12 ? 788u : 770u));
    }
}

// ---- Z80 line work ---------------------------------------------------------

TEST(FrameScheduler, Z80InterruptOncePerFrameButNotInTheFirst) {
    reset_machine();
    g_machine.vdp.regs[12] = 0x81;
    // LD SP,$2000 / IM 1 / EI / HALT / JR -3 ; $38: INC ($1000) / EI / RETI
    const uint8_t main[] = {0x31, 0x00, 0x20, 0xED, 0x56, 0xFB, 0x76, 0x18, 0xFD};
    const uint8_t irq[] = {0x21, 0x00, 0x10, 0x34, 0xFB, 0xED, 0x4D};
    std::memcpy(g_machine.bus.z80_ram, main, sizeof main);
    std::memcpy(g_machine.bus.z80_ram + 0x38, irq, sizeof irq);
    g_machine.bus.z80_reset_line = 1;

    for (int frame = 0; frame < 4; ++frame) {
        const uint64_t before = s_z80_progress;
        machine_run_frame_ex(nullptr, nullptr, nullptr);
        EXPECT_EQ(g_machine.bus.z80_ram[0x1000], frame) << "after frame " << frame;
        // 262 lines of 228 cycles, give or take one instruction's overshoot.
        EXPECT_NEAR((double)(s_z80_progress - before), 262.0 * 228, 24.0);
        EXPECT_EQ(s_z80_irq_window, 0u);
        EXPECT_EQ(g_machine.z80.bits & kZ80IntPending, 0);
    }

    // Held by a bus request, the Z80 keeps no overshoot and runs nothing.
    g_machine.bus.z80_busreq = 1;
    const uint64_t before = s_z80_progress;
    machine_run_frame_ex(nullptr, nullptr, nullptr);
    EXPECT_EQ(s_z80_progress, before);
    EXPECT_EQ(g_machine.z80_line_cycles, 0u);
}

// ---- interrupts taken by a game ----------------------------------------------

TEST(FrameSchedulerRom, StopWaitsForOneVerticalInterruptPerFrame) {
    boot_rom("sched_irq");
    ASSERT_EQ(step(), 1);
    EXPECT_EQ(ram_long(0), 0u) << "the first frame has no vertical interrupt";
    EXPECT_EQ(g_machine.vdp.vint_pending, 1);
    for (uint32_t frame = 1; frame <= 12; ++frame) {
        ASSERT_EQ(step(), 1);
        EXPECT_EQ(ram_long(0), frame);
    }
    EXPECT_EQ(ram_long(4), 0u) << "no H-interrupt under mask 5";
    EXPECT_EQ(g_frame_count, 13u);
    EXPECT_EQ(s_ticks, 13u);
}

TEST(FrameSchedulerRom, HorizontalInterruptsPerFrame) {
    struct Case {
        uint8_t reg10, flags;
        uint32_t per_frame;
    } cases[] = {
        {0, 1, 225},    // every active line and line 224
        {0, 3, 241},    // 30 rows: lines 0-240
        {3, 1, 56},     // lines 3, 7, ... 223
        {255, 1, 0},    // never reaches 0 inside the picture
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "register 10 = " << (int)c.reg10 << ", flags " << (int)c.flags);
        boot_rom("sched_irq", {{0xFF00, c.reg10}, {0xFF01, c.flags}});
        for (int i = 0; i < 4; ++i) ASSERT_EQ(step(), 1);
        for (int i = 0; i < 3; ++i) {
            const uint32_t h = ram_long(4), v = ram_long(0);
            ASSERT_EQ(step(), 1);
            EXPECT_EQ(ram_long(4) - h, c.per_frame);
            EXPECT_EQ(ram_long(0) - v, 1u);
        }
    }
}

// ---- a known picture -------------------------------------------------------

// The DAC's normal ladder.
constexpr uint8_t kLevel[8] = {0, 49, 87, 119, 146, 174, 206, 255};
uint32_t argb(uint16_t bgr) {
    return 0xFF000000u | (uint32_t)kLevel[(bgr >> 1) & 7] << 16 | (uint32_t)kLevel[(bgr >> 5) & 7] << 8 |
           kLevel[(bgr >> 9) & 7];
}

// The picture sched_picture draws, reasoned from its set-up: priority from
// the top: sprites, window (rows 0-4), plane A, plane B, backdrop.
uint32_t expected_pixel(int x, int y) {
    if (x >= 100 && x < 116 && y >= 150 && y < 166) return argb(0x00EE);  // sprite 0, palette 1 colour 4
    if (x >= 200 && x < 208 && y >= 170 && y < 178) return argb(0x0EEE);  // sprite 1, palette 1 colour 1
    if (y < 40) return argb(0x0EEE);                                      // window, palette 1 colour 1
    if (x >= 32 && x < 80 && y >= 32 && y < 64) return argb(0x00E0);      // plane A tile 4 (copy of tile 3)
    const int px = (x - 3) & 511, py = (y + 5) & 255;                     // plane B scroll
    if ((((px >> 3) + (py >> 3)) & 1) == 0) return argb(0x000E);          // plane B tile 1 (filled)
    return y < 112 ? argb(0x0200) : argb(0x0E0E);                         // backdrop 0, then 5 from line 112
}

uint64_t fnv1a_pixels(const std::vector<uint32_t> &pixels) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint32_t p : pixels)
        for (int b = 0; b < 4; ++b) {
            h ^= (p >> (8 * b)) & 0xFF;
            h *= 0x100000001b3ull;
        }
    return h;
}

std::string read_golden(const char *name) {
    std::ifstream in(std::string(SCHED_GOLDEN_DIR) + "/" + name);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') return line;
    return {};
}

TEST(FrameSchedulerRom, ComposesTheKnownPicture) {
    boot_rom("sched_picture");
    const GenesisSimHooks hooks = framebuf_hooks();
    for (int i = 0; i < 5; ++i) ASSERT_EQ(step(&hooks), 1);
    ASSERT_EQ(qz5_frame_width, 320);
    ASSERT_EQ(qz5_frame_height, 224);
    EXPECT_EQ(s_screen_width, 320);

    std::vector<uint32_t> want(320 * 224);
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 320; ++x) want[y * 320 + x] = expected_pixel(x, y);
    int bad = 0;
    for (int y = 0; y < 224 && bad < 8; ++y)
        for (int x = 0; x < 320 && bad < 8; ++x) {
            const uint32_t got = s_framebuf[y * s_frame_stride + x];
            if (got != want[y * 320 + x]) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << std::hex << got << " want "
                              << want[y * 320 + x];
                ++bad;
            }
        }

    // The stored hash of the reasoned picture guards the model itself.
    char text[32];
    std::snprintf(text, sizeof text, "%016llx", (unsigned long long)fnv1a_pixels(want));
    EXPECT_EQ(read_golden("sched_picture.txt"), text);
    s_screen_width = 320;
    s_screen_height = 224;
    std::snprintf(text, sizeof text, "%016llx", (unsigned long long)framebuf_active_hash());
    EXPECT_EQ(read_golden("sched_picture.txt"), text);
}

// ---- frame hashes run to run -------------------------------------------------

std::string hash_run(const char *path) {
    boot_rom("sched_picture", {{0xFF02, 1}});
    const GenesisSimHooks hooks = framebuf_hooks();
    FILE *out = std::fopen(path, "w");
    if (!out) return {};
    for (unsigned frame = 1; frame <= 600; ++frame) {
        if (step(&hooks) != 1) break;
        qz5_write_frame_hash(out, frame, s_framebuf, (unsigned)s_frame_stride, (unsigned)qz5_frame_width,
                             (unsigned)qz5_frame_height);
    }
    std::fclose(out);
    std::ifstream in(path);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path);
    return all;
}

TEST(FrameSchedulerRom, SixHundredFrameHashesAreStableRunToRun) {
    char first[] = "/tmp/sched_hash_a_XXXXXX";
    char second[] = "/tmp/sched_hash_b_XXXXXX";
    int fd1 = mkstemp(first), fd2 = mkstemp(second);
    ASSERT_GE(fd1, 0);
    ASSERT_GE(fd2, 0);
    close(fd1);
    close(fd2);
    const std::string a = hash_run(first);
    const std::string b = hash_run(second);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);

    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = a.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(a.substr(start, nl - start));
    ASSERT_EQ(lines.size(), 600u);
    EXPECT_EQ(lines[99].rfind("100,320,224,", 0), 0u) << lines[99];
    // The picture moves each frame, so the lines are worth comparing.
    auto picture = [](const std::string &l) { return l.substr(0, l.rfind(',')).substr(l.find(',', 8)); };
    EXPECT_NE(picture(lines[200]), picture(lines[201]));
}

// ---- the frame step --------------------------------------------------------

struct HookLog {
    std::string order;
    int32_t after_result = 1;
};

void hook_begin(void *u) { static_cast<HookLog *>(u)->order += "B"; }
void hook_before(void *u) { static_cast<HookLog *>(u)->order += "R"; }
void hook_row(void *u, uint32_t row, const uint32_t *, int32_t) {
    if (row == 0) static_cast<HookLog *>(u)->order += "0";
}
int32_t hook_after(void *u) {
    auto *log = static_cast<HookLog *>(u);
    log->order += "A";
    return log->after_result;
}

TEST(FrameStep, HooksRunInOrderAndAZeroAfterAudioStopsTheBookkeeping) {
    reset_machine();
    HookLog log;
    GenesisSimHooks hooks{hook_before, hook_row, &log, hook_after, &log, nullptr, hook_begin};
    ASSERT_EQ(step(&hooks), 1);
    EXPECT_EQ(log.order, "BR0A");
    EXPECT_EQ(g_frame_count, 1u);
    EXPECT_EQ(s_ticks, 1u);
    EXPECT_EQ(s_session_frames, 1u);

    log.after_result = 0;
    g_cycles.counter = 1234;
    EXPECT_EQ(step(&hooks), 0);
    EXPECT_EQ(g_snd_frame, 2u) << "the frame itself ran";
    EXPECT_EQ(g_frame_count, 1u);
    EXPECT_EQ(s_ticks, 1u);
    EXPECT_EQ(g_cycles.counter, 1234u) << "per-frame resets skipped";
}

TEST(FrameStep, LatchesThePadsOfPlayersOneAndTwo) {
    reset_machine();
    g_machine.bus.io_data[0] = 0x40;
    g_machine.bus.pad_th_count[0] = 3;
    GenesisSimInput in{};
    in.pads[0] = 0x1234;
    in.pads[1] = 0x0FF0;
    in.pads[2] = 0xFFFF;
    in.six_button[0] = 7;
    in.connected = 7;
    ASSERT_EQ(genesis_sim_step(&in, nullptr, nullptr), 1);
    EXPECT_EQ(g_machine.bus.pad_buttons[0], 0x1234);
    EXPECT_EQ(g_machine.bus.pad_buttons[1], 0x0FF0);
    EXPECT_EQ(g_machine.bus.pad_type[0], 1);
    EXPECT_EQ(g_machine.bus.pad_type[1], 0);
    EXPECT_EQ(g_machine.bus.pad_th_count[0], 0);
    EXPECT_EQ(g_machine.bus.pad_th_prev[0], 0x40);
    EXPECT_EQ(std::memcmp(&s_in, &in, sizeof in), 0);
}

TEST(FrameStep, AudioCountsOnlyWithBothCallerBuffers) {
    reset_machine();
    static int16_t fm[4096 * 2], psg[16384];
    uint64_t fm_n = 77, psg_n = 77;
    const GenesisSimAudio partial{nullptr, 4096, &fm_n, psg, 16384, &psg_n};
    GenesisSimInput in{};
    ASSERT_EQ(genesis_sim_step(&in, &partial, nullptr), 1);
    EXPECT_EQ(fm_n, 77u);
    EXPECT_EQ(psg_n, 77u);

    const GenesisSimAudio full{fm, 4096, &fm_n, psg, 16384, &psg_n};
    ASSERT_EQ(genesis_sim_step(&in, &full, nullptr), 1);
    EXPECT_EQ(psg_n, 3732u);
    EXPECT_TRUE(fm_n == 888u || fm_n == 889u) << fm_n;
}

TEST(FrameStep, TheWatchdogCheckRunsWhenNoVblankCheckFired) {
    reset_machine();
    g_cycles.accumulator = 5;
    ASSERT_EQ(step(), 1);
    EXPECT_GE(g_cycles.accumulator, g_cycles.vblank_threshold);
    EXPECT_EQ(g_slice.vblank_fired, 0);
}

TEST(FrameStep, ARefusedReplayFrameDoesNotRun) {
    reset_machine();
    g_feedback_replay.initialised = 1;
    g_feedback_replay.playing = 1;
    g_feedback_replay.finished = 1;
    HookLog log;
    GenesisSimHooks hooks{hook_before, nullptr, nullptr, hook_after, &log, nullptr, hook_begin};
    EXPECT_EQ(step(&hooks), 0);
    EXPECT_EQ(log.order, "");
    EXPECT_EQ(g_snd_frame, 0u);
    EXPECT_EQ(g_clock.raster_master, 0u);
}

TEST(FrameStep, ACheckpointMismatchIsReportedOnceAndTheRunGoesOn) {
    struct Case {
        const char *text;
        const char *reason;
        bool divergence;
    } cases[] = {
        {"H 2 0 0 0 0\n", "checkpoint mismatch", true},
        // Any other line there is damage, never the game's fault.
        {"H 2 0 0 0 0 x\n", "damaged: line 1 is not the frame's end line (H 2 <hash x4>)", false},
        {"H 3 0 0 0 0\n", "damaged: line 1 is not the frame's end line (H 2 <hash x4>)", false},
        {"H 2 0 0\n", "damaged: line 1 is not the frame's end line (H 2 <hash x4>)", false},
        // The text ends before the frame's line: the recording was cut there.
        {"", "incomplete: the recording ends at execution 1; 1 executions matched", false},
        {"H 2 0 0 0 0", "incomplete: the recording ends at execution 1; 1 executions matched", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        reset_machine();
        FILE *stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        std::fputs(c.text, stream);
        std::rewind(stream);
        g_feedback_replay.active = g_feedback_replay.playing = g_feedback_replay.pending = 1;
        g_feedback_replay.stream = stream;
        std::snprintf(g_feedback_replay.path, sizeof g_feedback_replay.path, "run.replay");
        g_feedback_replay.executions = 1;

        testing::internal::CaptureStderr();
        EXPECT_EQ(step(), 1);
        EXPECT_EQ(step(), 1);
        const std::string err = testing::internal::GetCapturedStderr();
        std::fclose(stream);
        EXPECT_EQ(err.find("FIRST DIVERGENCE execution=1 cpu/scheduler") != std::string::npos, c.divergence) << err;
        const std::string tail = std::string("[feedback-replay] run.replay: ") + c.reason + "\n";
        const size_t at = err.find(tail);
        EXPECT_NE(at, std::string::npos) << err;
        EXPECT_EQ(err.find(tail, at + 1), std::string::npos) << "reported once";
        EXPECT_EQ(g_feedback_replay.failed, 1);
        EXPECT_EQ(g_feedback_replay.active, 0);
        EXPECT_EQ(g_frame_count, 2u);
    }
}

TEST(FrameStep, AMatchingCheckpointPassesSilently) {
    // The hashes cover the sound chips too: each run starts them afresh.
    auto reset_machine = [] {
        ::reset_machine();
        ym2612_init();
        sega_psg_reset(get_psg());
    };
    reset_machine();
    // Hashes of the machine as it will stand after the frame.
    ASSERT_EQ(step(), 1);
    uint32_t h[4];
    // Run the same frame again from the same start to learn its hashes.
    reset_machine();
    ASSERT_EQ(step(), 1);
    ASSERT_TRUE(genesis_rb_replay_hashes(h, kReplayHashScratch));
    reset_machine();
    FILE *stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    std::fprintf(stream, "H 1 %x %x %x %x\n", h[0], h[1], h[2], h[3]);
    std::rewind(stream);
    g_feedback_replay.active = g_feedback_replay.playing = g_feedback_replay.pending = 1;
    g_feedback_replay.stream = stream;
    testing::internal::CaptureStderr();
    EXPECT_EQ(step(), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    std::fclose(stream);
    EXPECT_EQ(err.find("[feedback-replay]"), std::string::npos) << err;
    EXPECT_EQ(g_feedback_replay.failed, 0);
}


// A 68000 program loads a Z80 program, lets it run and reads its work back
// through the bus request; the Z80's PSG write reaches the chip.
TEST(Z80FromTheGame, LoadedProgramCountsAndWritesThePsg) {
    boot_rom("z80_psg");
    for (int i = 0; i < 8; ++i) ASSERT_EQ(step(), 1);
    EXPECT_EQ(g_ram[0], 100) << "the Z80's count, read by the 68000";
    EXPECT_EQ(g_ram[1], 0xAA) << "the Z80's done marker, read by the 68000";
    EXPECT_EQ(g_machine.bus.z80_ram[0x1000], 100);
    SegaPsg *psg = get_psg();
    ASSERT_NE(psg, nullptr);
    const auto *core = static_cast<const SegaPsgGenesisCore *>(psg->core);
    EXPECT_EQ(core->regs.volume[0], 4) << "the Z80's PSG write";
}

// A music engine's load: the Z80 driver keys five FM channels with new notes
// every timer B period (56 x 16 samples of 1008 master clocks, a little longer
// than a frame), starts a drum sample through the DAC every other period and
// takes a command the 68000 posts every frame.
TEST(Z80FromTheGame, MusicDriverPlaysEveryTimerPeriod) {
    boot_rom("music_driver");
    constexpr int kFrames = 120;
    for (int i = 0; i < kFrames; ++i) ASSERT_EQ(step(), 1);
    const uint8_t *z = g_machine.bus.z80_ram;
    const int ticks = z[0x1F84], taken = z[0x1F82], drums = z[0x1F86];
    // The 68000 needs a few frames to load and start the driver; a frame can
    // end with the driver halfway through a period's work.
    const int most = (int)((uint64_t)kFrames * 262 * kLine / (56 * 16 * 1008));
    const int least = (int)((uint64_t)(kFrames - 4) * 262 * kLine / (56 * 16 * 1008));
    EXPECT_LE(ticks, most);
    EXPECT_GE(ticks, least);
    EXPECT_GE(drums, ticks / 2 - 1) << "a drum on even periods";
    EXPECT_LE(drums, ticks / 2);
    EXPECT_GE(taken, kFrames - 4) << "a command a frame";
    EXPECT_LE(taken, kFrames);
    const auto &regs = ym2612_chip()->state().regs;
    EXPECT_NE(ym2612_chip()->dac_enabled(), 0);
    // Notes (register $A4/$A0 pairs, block 4): five apart from channel to channel.
    const uint16_t kNotes[16] = {644, 681, 722, 765, 810, 858, 910, 964, 1021, 1081, 1146, 1214, 1286, 1362, 1443, 1529};
    int index[5];
    for (int ch = 0; ch < 5; ++ch) {
        const int base = ch < 3 ? ch : 0x100 + ch - 3;
        EXPECT_EQ(regs[0xA4 + base] >> 3, 4) << "block, channel " << ch + 1;
        const uint16_t fnum = (regs[0xA4 + base] & 7) << 8 | regs[0xA0 + base];
        index[ch] = -1;
        for (int n = 0; n < 16; ++n)
            if (kNotes[n] == fnum) index[ch] = n;
        ASSERT_GE(index[ch], 0) << "channel " << ch + 1 << " plays " << fnum;
        EXPECT_EQ((index[ch] - index[0] + 16) % 16, ch * 5 % 16) << "channel " << ch + 1;
    }
    SegaPsg *psg = get_psg();
    ASSERT_NE(psg, nullptr);
    const auto *core = static_cast<const SegaPsgGenesisCore *>(psg->core);
    EXPECT_EQ(core->regs.volume[0], 3);
    EXPECT_EQ(core->regs.volume[2], 6);
}

}  // namespace
