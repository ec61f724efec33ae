// Slot files: the layout read back by an independent reader, a load that
// continues the saved run, refused files that change nothing, the atomic
// save, thumbnails and the slot table.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "digest.h"
#include "load_hold.h"
#include "machine_records.h"
#include "machine_state.h"
#include "rewind_history.h"
#include "runner_paths.h"
#include "slot_files.h"
#include "slot_file_edit.h"
#include "snapshot.h"
#include "states_screen.h"
#include "tbe_snap_ring.h"
#include "temp_dir.h"
#include "time_keeping.h"
#include "two_scenes.h"

namespace {

std::string run_python(const std::string &script) {
    std::string out;
    FILE *p = popen(("python3 -c '" + script + "'").c_str(), "r");
    if (!p) return out;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    return out;
}

rb_digest digest_now() {
    rb_digest d;
    genesis_rb_digest(&d);
    return d;
}

bool same(const rb_digest &a, const rb_digest &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The file as a writer without the check leaves it: zero in both fields.
// The file as a writer before the check made it.
std::string without_check(std::string file) {
    std::memcpy(file.data(), kUncheckedSaveMagic, 8);
    std::memset(file.data() + kSlotCheckTagAt, 0, 16);
    return file;
}

template <class T> std::string with_field(std::string file, size_t at, T value) {
    std::memcpy(file.data() + at, &value, sizeof value);
    return file;
}

constexpr size_t kRegA7 = kSlotRegsAt + offsetof(M68kRegisters, A) + 7 * 4;
constexpr size_t kRegSR = kSlotRegsAt + offsetof(M68kRegisters, SR);
constexpr size_t kRegPC = kSlotRegsAt + offsetof(M68kRegisters, PC);

class SlotFiles : public testing::Test {
protected:
    void SetUp() override {
        runner_paths_set((dir_.path() + "/").c_str(), "/nonexistent/");
        snprintf(g_slot_dir, sizeof g_slot_dir, "%s/", dir_.path().c_str());
        two_scenes_boot();
        two_scenes_run(&run_, 30);
    }
    void TearDown() override {
        runner_set_game_image(nullptr);
        g_atomic_file_fault_after = 0;
        rewind_history_shutdown();
    }
    std::string slot(int n) const { return dir_ / ("native_save_" + std::to_string(n) + ".bin"); }
    TempDir dir_;
    SceneRun run_;
};

TEST_F(SlotFiles, TheLayoutAsAnIndependentReaderSeesIt) {
    runner_paths_set((dir_.path() + "/").c_str(), "/nonexistent/");
    ASSERT_EQ(runner_save_state_file("native_save_3.bin"), 1);
    const std::string out = run_python(
        "import struct,sys\n"
        "d=open(\"" + slot(3) + "\",\"rb\").read()\n"
        "L=struct.unpack_from(\"<I\",d,157310)[0]\n"
        "print(d[:8]==b\"KVOWNS5\\0\", len(d)==157418+L, L)\n"
        "print(struct.unpack_from(\"<I\",d,8)[0], struct.unpack_from(\"<I\",d,80)[0])\n"
        "print(struct.unpack_from(\"<Q\",d,84)[0], struct.unpack_from(\"<I\",d,96)[0], d[100], d[101])\n"
        "print(struct.unpack_from(\">I\",d,102+0x10)[0], struct.unpack_from(\"<Q\",d,157302)[0])\n"
        "import hashlib\n"
        "t=65638+0x10100\n"
        "print(d[t:t+8]==b\"KVSHA256\", hashlib.sha256(d[:t+8]+bytes(8)+d[t+16:]).digest()[:8]==d[t+8:t+16],"
        " d[t+16:t+32]==bytes(16), d[65638+0x165B8:65638+0x165E0]==bytes(40))\n"
        "print(struct.unpack_from(\"<I\",d,157334+L)[0], struct.unpack_from(\"<I\",d,157406+L)[0])\n");
    char expect[512];
    std::snprintf(expect, sizeof expect, "True True %u\n%u %u\n%llu %u %d %d\n%u %llu\nTrue True True True\n%u %u\n",
                  static_cast<unsigned>(std::stoul(out.substr(10, out.find('\n') - 10))), g_cpu.D[0], g_cpu.USP,
                  static_cast<unsigned long long>(g_frame_count), g_cycles.vblank_threshold, s_own_vint_latched ? 1 : 0,
                  s_own_hint_latched ? 1 : 0, ram32(kSceneFrames + 0x10), static_cast<unsigned long long>(g_snd_frame),
                  127u, 15u);
    EXPECT_EQ(out, expect);
    // Two saves of one moment are the same bytes (no host addresses).
    ASSERT_EQ(runner_save_state_file("native_save_4.bin"), 1);
    EXPECT_EQ(read_file(slot(3)), read_file(slot(4)));
}

// After its magic a slot file is the machine stream, but for the check; a
// save while the game waits at a line end names the instruction it stopped
// before, which it has not run yet.
TEST_F(SlotFiles, TheFileIsTheMachineStreamAndNamesTheResumedInstruction) {
    const int32_t site = g_game.yield_site, pacing = g_clock.pacing;
    const uint32_t pending = g_game.yield_pending_pc;
    g_game.yield_site = kYieldBudget;
    g_clock.pacing = 1;
    // The reset entry: an instruction the game runs, and not where it is now.
    const uint32_t entry = static_cast<uint32_t>(g_rom[4]) << 24 | g_rom[5] << 16 | g_rom[6] << 8 | g_rom[7];
    g_game.yield_pending_pc = entry;
    const bool saved = runner_save_state_file(slot(6).c_str()) == 1;
    FILE *f = tmpfile();
    const bool streamed = f && host_machine_write(f, nullptr) == 1;
    g_game.yield_site = site;
    g_clock.pacing = pacing;
    g_game.yield_pending_pc = pending;
    ASSERT_TRUE(saved && streamed);
    std::string stream(static_cast<size_t>(ftell(f)), '\0');
    rewind(f);
    ASSERT_EQ(fread(stream.data(), 1, stream.size(), f), stream.size());
    fclose(f);
    std::string file = read_file(slot(6));
    uint32_t pc = 0;
    std::memcpy(&pc, file.data() + kSlotRegsAt + offsetof(M68kRegisters, PC), 4);
    EXPECT_EQ(pc, entry);
    EXPECT_NE(g_cpu.PC, entry);
    std::memset(file.data() + kSlotCheckTagAt, 0, 16);
    EXPECT_EQ(file.substr(8), stream);
}

// Each scene's file loaded while the other scene runs: the saved scene goes
// on and makes progress. A state file keeps no master-clock phase, so in the
// scene that overruns its frames the cycles after a load differ from those
// after the save.
TEST_F(SlotFiles, ALoadedSlotGoesOnWithTheSavedScene) {
    for (uint32_t scene : {1u, 0u}) {
        const uint32_t progress_at = scene ? kProgress2 : kProgress1;
        run_.start_frames = {run_.frame};
        two_scenes_run(&run_, 10);
        ASSERT_EQ(ram32(kSceneIndex) >> 16, scene);
        ASSERT_EQ(runner_save_state_file(slot(2).c_str()), 1);
        const uint32_t progress = ram32(progress_at);
        SceneRun reference = run_;
        const uint32_t ticks = s_ticks;  // the host's tick counter is no part of a file
        const auto expected = two_scenes_run(&reference, 40);
        run_.start_frames = {run_.frame};
        two_scenes_run(&run_, 20);
        ASSERT_EQ(ram32(kSceneIndex) >> 16, 1u - scene);
        testing::internal::CaptureStderr();
        ASSERT_EQ(runner_load_state_file(slot(2).c_str()), 1);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("[LOAD] loaded "), std::string::npos);
        EXPECT_EQ(ram32(progress_at), progress);
        run_.start_frames.clear();
        s_ticks = ticks;
        const auto after = two_scenes_run(&run_, 40);
        EXPECT_EQ(ram32(kSceneIndex) >> 16, scene) << "the saved scene goes on";
        EXPECT_GT(ram32(progress_at), progress + 10) << "and makes progress";
        int equal = 0;
        for (size_t i = 0; i < after.size(); ++i) equal += after[i] == expected[i];
        std::printf("[ note ] scene %u: %d of %zu frames after the load equal the saved run's\n", scene + 1, equal,
                    after.size());
        // The waiting scene continues exactly from its second frame on (the
        // load empties the queued sound writes, which the first still holds).
        if (scene == 0) { EXPECT_GE(equal, 39); }
    }
}

TEST_F(SlotFiles, OneFileGivesOneRunWhereverItIsLoaded) {
    ASSERT_EQ(runner_save_state_file(slot(5).c_str()), 1);
    two_scenes_run(&run_, 7);
    // The host's frame tick counter is not part of a state file.
    s_ticks = 0;
    ASSERT_EQ(runner_load_state_file(slot(5).c_str()), 1);
    SceneRun a;
    const auto first = two_scenes_run(&a, 30);
    // Loaded again from the power-on machine.
    two_scenes_boot();
    s_ticks = 0;
    ASSERT_EQ(runner_load_state_file(slot(5).c_str()), 1);
    SceneRun b;
    EXPECT_EQ(two_scenes_run(&b, 30), first);
}

// Files without the check, so that each bad field meets its own reader.
TEST_F(SlotFiles, BadFilesAreRefusedAndChangeNothing) {
    ASSERT_EQ(runner_save_state_file(slot(1).c_str()), 1);
    const std::string good = without_check(read_file(slot(1)));
    uint32_t fm_len;
    std::memcpy(&fm_len, good.data() + kSlotFmAt, 4);
    auto with32 = [&](size_t at, uint32_t v) {
        std::string b = good;
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    const size_t fm_tail = kSlotFmAt + 4 + fm_len;
    const size_t psg = fm_tail + 40;
    struct Case {
        const char *name;
        std::string bytes;
        const char *message;
    };
    const char *const kCutShort =
        "load failed: the file is damaged (it is cut short or holds values no save state has)";
    const std::vector<Case> cases = {
        {"empty", "", "load failed: not a save state\n"},
        {"wrong magic", "KVOWNS3" + good.substr(7), "load failed: not a save state\n"},
        {"one byte extra", good + "x", kCutShort},
        {"cut after the magic", good.substr(0, 8), kCutShort},
        {"cut in the runtime block", good.substr(0, 50), kCutShort},
        {"cut in work RAM", good.substr(0, 30000), kCutShort},
        {"cut in the record", good.substr(0, 100000), kCutShort},
        {"cut in the FM image", good.substr(0, kSlotFmAt + 100), kCutShort},
        {"cut in the PSG block", good.substr(0, good.size() - 3), kCutShort},
        {"FM image over 1 MiB", with32(kSlotFmAt, 1048577), kCutShort},
        {"FM accumulator 1,008", with32(fm_tail, 1008), kCutShort},
        {"FM solo 128", with32(fm_tail + 20, 128), kCutShort},
        {"PSG remainder 240", with32(psg + 48, 240), kCutShort},
        {"PSG audition 16", with32(psg + 52, 16), kCutShort},
        // Judged before anything is read into the machine.
        {"record: FIFO index 9", with32(kSlotMachineAt + offsetof(GenesisMachine, vdp.fifo_pos), 9),
         "load failed: this state cannot be run (the console record holds a value no chip can take)"},
        {"record: Z80 bank $200", with32(kSlotMachineAt + offsetof(GenesisMachine, bus.z80_bank), 0x200),
         "load failed: this state cannot be run (the console record holds a value no chip can take)"},
    };
    // A rewind history to keep.
    rewind_history_init(1, 8, 1);
    for (int i = 0; i < 3; ++i) {
        two_scenes_step(&run_);
        rewind_history_note_frame(s_framebuf, s_frame_stride, 320, 224);
    }
    ASSERT_EQ(rewind_history().count, 3);
    const rb_digest before = digest_now();
    for (const Case &c : cases) {
        write_file(slot(9), c.bytes);
        testing::internal::CaptureStderr();
        LoadRefusal refused = LoadRefusal::none;
        EXPECT_EQ(runner_load_state_file(slot(9).c_str(), &refused), 0) << c.name;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
        // What the screens are told: the line's reason in a word.
        const std::string message = c.message;
        const LoadRefusal want = message.find("not a save state") != std::string::npos ? LoadRefusal::not_a_state
                                 : message.find("cannot be run") != std::string::npos ? LoadRefusal::cannot_run
                                                                                      : LoadRefusal::damaged;
        EXPECT_EQ(refused, want) << c.name;
        const rb_digest after = digest_now();
        EXPECT_EQ(std::memcmp(&after, &before, sizeof before), 0) << c.name;
        EXPECT_EQ(rewind_history().count, 3) << c.name;
        EXPECT_EQ(tbe_snap_ring_count(rewind_history().ring), 3u) << c.name;
    }
    testing::internal::CaptureStderr();
    LoadRefusal refused = LoadRefusal::none;
    EXPECT_EQ(runner_load_state_file(slot(8).c_str(), &refused), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(": load failed: the slot is empty (there is no such file)\n"),
              std::string::npos);
    EXPECT_EQ(refused, LoadRefusal::missing);
    // And the frames that follow are those of an untouched machine.
    std::vector<uint8_t> now(genesis_rb_bound());
    now.resize(genesis_rb_save_untracked(now.data(), now.size()));
    SceneRun copy = run_;
    const auto expected = two_scenes_run(&copy, 10);
    ASSERT_EQ(genesis_rb_load(now.data(), now.size()), 1);
    EXPECT_EQ(two_scenes_run(&run_, 10), expected);
}

// Flipped bits anywhere, even where every reader would take the value, are
// refused before anything is touched; a file without the check still loads.
TEST_F(SlotFiles, TheCheckRefusesDamageAndOlderFilesStillLoad) {
    ASSERT_EQ(runner_save_state_file(slot(1).c_str()), 1);
    const std::string good = read_file(slot(1));
    struct Flip {
        const char *name;
        size_t at;
        int bit;
    };
    std::vector<Flip> flips = {
        {"D0", kSlotRegsAt, 0},
        {"work RAM", kSlotRamAt + 0x1234, 7},
        {"VRAM in the record", kSlotMachineAt + 0x100, 3},
        {"the check's tag", kSlotCheckTagAt + 2, 0},
        {"the tag's high byte", kSlotCheckTagAt + 7, 5},
        {"the check", kSlotCheckSumAt + 5, 1},
        {"the FM image", kSlotFmAt + 40, 2},
        {"the last byte", good.size() - 1, 6},
    };
    for (size_t at = 3; at < good.size(); at += good.size() / 40) flips.push_back({"spread", at, static_cast<int>(at % 8)});
    const rb_digest before = digest_now();
    for (const Flip &f : flips) {
        std::string bad = good;
        bad[f.at] = static_cast<char>(bad[f.at] ^ (1 << f.bit));
        write_file(slot(9), bad);
        testing::internal::CaptureStderr();
        EXPECT_EQ(runner_load_state_file(slot(9).c_str()), 0) << f.name << " at " << f.at;
        const std::string err = testing::internal::GetCapturedStderr();
        if (f.at >= 8) {  // a flip in the magic is no state file at all
            EXPECT_NE(err.find("load failed: the file is damaged (its check does not match)"), std::string::npos)
                << f.name << err;
        }
        EXPECT_TRUE(same(digest_now(), before)) << f.name << " at " << f.at;
    }
    // Older files, zero in both fields or a user-space address in the first,
    // load as the file with the check does, from the same machine.
    std::vector<uint8_t> from(genesis_rb_bound());
    from.resize(genesis_rb_save_untracked(from.data(), from.size()));
    ASSERT_EQ(runner_load_state_file(slot(1).c_str()), 1);
    const rb_digest loaded = digest_now();
    const std::string zero = without_check(good);
    std::string address = zero;
    const uint64_t pointer = 0x00007F3A12345678;
    std::memcpy(address.data() + kSlotCheckTagAt, &pointer, 8);
    for (const std::string &file : {zero, address}) {
        ASSERT_EQ(genesis_rb_load(from.data(), from.size()), 1);
        write_file(slot(9), file);
        ASSERT_EQ(runner_load_state_file(slot(9).c_str()), 1);
        EXPECT_TRUE(same(digest_now(), loaded));
    }
    // A file of the checked layout with its check zeroed is damage, not an
    // older file.
    std::string zeroed = good;
    std::memset(zeroed.data() + kSlotCheckTagAt, 0, 16);
    write_file(slot(9), zeroed);
    testing::internal::CaptureStderr();
    EXPECT_EQ(runner_load_state_file(slot(9).c_str()), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("load failed: the file is damaged (its check does not match)"),
              std::string::npos);
}

// A state must name an instruction to resume at and a stack the machine can
// take an interrupt on; else it is refused before anything is touched, in the
// old layout as in the checked one, and the game goes on.
TEST_F(SlotFiles, AStateTheMachineCannotGoOnFromIsRefused) {
    ASSERT_EQ(runner_save_state_file(slot(1).c_str()), 1);
    const std::string good = read_file(slot(1));
    uint32_t a7, pc;
    uint16_t sr;
    std::memcpy(&a7, good.data() + kRegA7, 4);
    std::memcpy(&pc, good.data() + kRegPC, 4);
    std::memcpy(&sr, good.data() + kRegSR, 2);
    // The saved moment: interrupts open, the stack in work RAM, code in ROM.
    ASSERT_LT((sr >> 8) & 7, 6);
    ASSERT_GE(a7 & 0xFFFFFF, 0xFF0100u);
    ASSERT_LT(pc, 0x1500u);
    // Work RAM at $FF8000: a NOP in the live machine, $FFFF (no instruction)
    // in the file; above it the other way round.
    std::string file = good;
    file[kSlotRamAt + 0x8000] = file[kSlotRamAt + 0x8001] = static_cast<char>(0xFF);
    file[kSlotRamAt + 0x8010] = 0x4E;
    file[kSlotRamAt + 0x8011] = 0x71;
    g_ram[0x8000] = 0x4E;
    g_ram[0x8001] = 0x71;
    g_ram[0x8010] = g_ram[0x8011] = 0xFF;
    struct Case {
        const char *name;
        size_t at;
        uint32_t value;
        int bytes;
        const char *refusal;  // or null: it loads
    };
    const Case cases[] = {
        {"stack pointer's third byte changed", kRegA7, a7 ^ 0x010000, 4,
         "the stack pointer leaves no room in work RAM for an interrupt"},
        {"stack frame below work RAM", kRegA7, 0x00FF0004, 4, "the stack pointer leaves no room in work RAM"},
        {"stack pointer in ROM", kRegA7, 0x00001000, 4, "the stack pointer leaves no room in work RAM"},
        {"odd stack pointer", kRegA7, a7 | 1, 4, "the stack pointer is odd"},
        {"odd PC", kRegPC, pc | 1, 4, "the resumed instruction lies at an odd address"},
        {"PC past the ROM window", kRegPC, 0x500000, 4, "the resumed instruction lies outside ROM and work RAM"},
        {"PC on the ROM's padding", kRegPC, 0x0F0000, 4, "the resumed instruction is none the 68000 runs"},
        {"PC on no instruction in the file's RAM", kRegPC, 0xFF8000, 4, "the resumed instruction is none"},
        {"SR bit the 68000 lacks", kRegSR, static_cast<uint32_t>(sr | 0x0800), 2, "the status register holds bits"},
        // What the machine can run loads.
        {"stack pointer wrapping to the top of work RAM", kRegA7, 0, 4, nullptr},
        {"stack pointer out of work RAM, interrupts closed", kRegA7, a7 ^ 0x010000, 4, nullptr},
        {"PC on a NOP in the file's RAM", kRegPC, 0xFF8010, 4, nullptr},
    };
    std::vector<uint8_t> from(genesis_rb_bound());
    from.resize(genesis_rb_save_untracked(from.data(), from.size()));
    const rb_digest before = digest_now();
    for (const Case &c : cases) {
        std::string changed = file;
        std::memcpy(changed.data() + c.at, &c.value, c.bytes);
        if (std::strstr(c.name, "interrupts closed"))
            changed = with_field(changed, kRegSR, static_cast<uint16_t>(0x2700));
        for (const std::string &bytes : {without_check(changed), resealed(changed)}) {
            SCOPED_TRACE(std::string(c.name) + (bytes[6] == '4' ? ", old layout" : ", checked"));
            write_file(slot(9), bytes);
            testing::internal::CaptureStderr();
            const int loaded = runner_load_state_file(slot(9).c_str());
            const std::string err = testing::internal::GetCapturedStderr();
            if (c.refusal) {
                EXPECT_EQ(loaded, 0);
                EXPECT_NE(err.find(slot(9) + ": load failed: this state cannot be run (" + c.refusal),
                          std::string::npos)
                    << err;
                EXPECT_TRUE(same(digest_now(), before));
            } else {
                EXPECT_EQ(loaded, 1) << err;
                ASSERT_EQ(genesis_rb_load(from.data(), from.size()), 1);
            }
        }
    }
    // The game goes on through its interrupts, and a good file still loads.
    two_scenes_run(&run_, 30);
    EXPECT_EQ(runner_load_state_file(slot(1).c_str()), 1);
    two_scenes_run(&run_, 30);
}

// How a run of `frames` frames after loading `path` ended, in a child
// process, so an abort is seen as such: the exit code 10 (loaded) or 11
// (refused), or the signal that ended it as 128 + its number.
int run_loaded_in_child(const std::string &path, unsigned frames, SceneRun *run) {
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stderr)) _exit(12);
        const int loaded = runner_load_state_file(path.c_str());
        two_scenes_run(run, frames);
        _exit(loaded ? 10 : 11);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A state in user mode is refused: A7 is then the user's stack, and the
// supervisor's stack that interrupts go to is not in the record. A stack
// whose interrupt frame fits in work RAM but whose handler pushes below it
// loads, and the game goes on past its interrupts as the 68000 does on this
// bus (pushes below work RAM are lost), never aborting: each row is run for
// frames in a child process, in the old layout and the checked one.
TEST_F(SlotFiles, NoStateThatLoadsAbortsTheGame) {
    ASSERT_EQ(runner_save_state_file(slot(1).c_str()), 1);
    const std::string good = read_file(slot(1));
    uint16_t sr;
    std::memcpy(&sr, good.data() + kRegSR, 2);
    ASSERT_EQ(sr & 0x2000, 0x2000) << "the saved moment is in supervisor mode";
    struct Case {
        const char *name;
        size_t at;
        uint32_t value;
        int bytes;
        bool refused;
    };
    const Case cases[] = {
        {"user mode, mask 3", kRegSR, 0x0300, 2, true},
        {"user mode, mask 0", kRegSR, 0x0000, 2, true},
        {"user mode, Z set", kRegSR, 0x0304, 2, true},
        {"user mode, trace", kRegSR, 0x8300, 2, true},
        {"stack 8 bytes above work RAM's start", kRegA7, 0xFFFF0008, 4, false},
        {"stack 10 bytes above work RAM's start", kRegA7, 0xFFFF000A, 4, false},
        {"stack 12 bytes above work RAM's start", kRegA7, 0xFFFF000C, 4, false},
        {"stack 14 bytes above work RAM's start", kRegA7, 0xFFFF000E, 4, false},
        {"stack 16 bytes above work RAM's start", kRegA7, 0xFFFF0010, 4, false},
        {"stack 16 bytes above work RAM's start, 24 bits", kRegA7, 0x00FF0010, 4, false},
    };
    for (const Case &c : cases) {
        std::string changed = good;
        std::memcpy(changed.data() + c.at, &c.value, c.bytes);
        for (const std::string &bytes : {without_check(changed), resealed(changed)}) {
            SCOPED_TRACE(std::string(c.name) + (bytes[6] == '4' ? ", old layout" : ", checked"));
            write_file(slot(9), bytes);
            if (c.refused) {
                testing::internal::CaptureStderr();
                EXPECT_EQ(runner_load_state_file(slot(9).c_str()), 0);
                EXPECT_NE(testing::internal::GetCapturedStderr().find(
                              slot(9) + ": load failed: this state cannot be run (the 68000 is in user mode"),
                          std::string::npos);
            }
            // 20 frames: 20 vertical interrupts taken after the load.
            EXPECT_EQ(run_loaded_in_child(slot(9), 20, &run_), c.refused ? 11 : 10);
        }
    }
}

// Console records changed at random and sealed again, as a crafted file
// would be: each is refused or runs on past its interrupts, never aborting.
TEST_F(SlotFiles, ResealedConsoleRecordChangesNeverAbort) {
    ASSERT_EQ(runner_save_state_file(slot(1).c_str()), 1);
    const std::string good = read_file(slot(1));
    std::mt19937 rng(0x5107F11E);
    std::uniform_int_distribution<size_t> at(kSlotMachineAt, kSlotMachineAt + kStreamMachineBytes - 1);
    std::uniform_int_distribution<int> count(1, 16), byte(0, 255);
    int loaded = 0;
    for (int i = 0; i < 150; ++i) {
        std::string changed = good;
        for (int n = count(rng); n > 0; --n) {
            size_t a = at(rng);
            if (a >= kSlotCheckTagAt && a < kSlotCheckTagAt + 16) continue;  // the check itself
            changed[a] = static_cast<char>(byte(rng));
        }
        write_file(slot(9), resealed(changed));
        const int ended = run_loaded_in_child(slot(9), 4, &run_);
        EXPECT_TRUE(ended == 10 || ended == 11) << "mutation " << i << " ended with " << ended;
        loaded += ended == 10;
    }
    EXPECT_GT(loaded, 0) << "some changed records are ones the machine can take";
}

// Builds for other images share the data directory: a state names its image
// and is refused by another's build, shown as such in the slot grid; files
// that name none are judged by the save-RAM window the image's header set.
TEST_F(SlotFiles, AnotherImagesStateIsRefusedAndShownAsSuch) {
    const char *kThis = "0123456789abcdef0123456789abcdef01234567";
    const char *kOther = "fedcba9876543210fedcba9876543210fedcba98";
    ASSERT_EQ(runner_save_state_file(slot(2).c_str()), 1);  // no image named: an older file
    runner_set_game_image(kThis);
    ASSERT_EQ(runner_save_state_file(slot(1).c_str()), 1);
    const std::string mine = read_file(slot(1));
    EXPECT_EQ(mine.substr(kSlotGameTagAt, 8), "KVGAMEID");
    EXPECT_EQ(mine.substr(kSlotGameIdAt, 8), std::string("\x01\x23\x45\x67\x89\xab\xcd\xef", 8));
    const std::string older = read_file(slot(2));
    EXPECT_EQ(older.substr(kSlotGameTagAt, 16), std::string(16, '\0'));
    // The older file as a cartridge with save RAM would have written it.
    constexpr size_t kWindow = kSlotMachineAt + offsetof(GenesisMachine, bus.sram_start);
    std::string with_window = with_field(older, kWindow, uint32_t{0x200001});
    with_window = with_field(with_window, kWindow + 4, uint32_t{0x203FFF});
    with_window = with_field(with_window, kWindow + 8, uint32_t{0x3FFF});
    with_window[kSlotMachineAt + offsetof(GenesisMachine, bus.sram_present)] = 1;
    with_window[kSlotMachineAt + offsetof(GenesisMachine, bus.sram_high)] = 1;
    write_file(slot(3), resealed(with_window));
    write_file(slot(4), without_check(with_window));
    write_file(slot(5), without_check(older));

    std::vector<uint8_t> from(genesis_rb_bound());
    from.resize(genesis_rb_save_untracked(from.data(), from.size()));
    const rb_digest before = digest_now();
    struct Case {
        const char *name;
        const char *image;  // the running build's
        int slot;
        bool loads;
    };
    const Case cases[] = {
        {"this image's state", kThis, 1, true},
        {"in another image's build", kOther, 1, false},
        {"older file, same window", kThis, 2, true},
        {"older file, old layout, same window", kThis, 5, true},
        {"older file, another window", kThis, 3, false},
        {"older file, old layout, another window", kThis, 4, false},
        {"a build that names no image takes any", nullptr, 3, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        runner_set_game_image(c.image);
        refresh_slots();
        EXPECT_EQ(g_slot_table.exists[c.slot - 1], 1);
        EXPECT_EQ(g_slot_table.refused[c.slot - 1], c.loads ? LoadRefusal::none : LoadRefusal::other_game);
        testing::internal::CaptureStderr();
        LoadRefusal refused = LoadRefusal::missing;
        const int loaded = runner_load_state_file(slot(c.slot).c_str(), &refused);
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.loads) {
            EXPECT_EQ(loaded, 1) << err;
            EXPECT_EQ(refused, LoadRefusal::none);
            ASSERT_EQ(genesis_rb_load(from.data(), from.size()), 1);
        } else {
            EXPECT_EQ(loaded, 0);
            EXPECT_EQ(err, "[LOAD] " + slot(c.slot) +
                               ": load failed: another game's state (it was saved from another image of the game)\n");
            EXPECT_EQ(refused, LoadRefusal::other_game);
            EXPECT_TRUE(same(digest_now(), before));
        }
    }
    two_scenes_run(&run_, 10);
}

TEST_F(SlotFiles, AFailedSaveKeepsTheOldSlotAndLeavesNoTemporary) {
    ASSERT_EQ(runner_save_state_file(slot(6).c_str()), 1);
    const std::string old = read_file(slot(6));
    two_scenes_run(&run_, 5);
    g_atomic_file_fault_after = 8;  // the device fails right after the magic
    testing::internal::CaptureStderr();
    EXPECT_EQ(runner_save_state_file(slot(6).c_str()), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[SAVE] failed while writing "), std::string::npos);
    EXPECT_NE(err.find(": No space left on device\n"), std::string::npos) << "the device's reason: " << err;
    g_atomic_file_fault_after = 0;
    EXPECT_EQ(read_file(slot(6)), old);
    EXPECT_EQ(dir_.entries(), std::vector<std::string>{"native_save_6.bin"});
    EXPECT_EQ(runner_load_state_file(slot(6).c_str()), 1);
}

// A machine the load would refuse to go on from is saved by no writer: each
// says why, and the slot it names keeps its old file. Before the first frame
// the 68000 has not come out of reset (all registers zero); a game in user
// mode has a stack the file does not hold.
TEST_F(SlotFiles, NoWriterSavesAStateTheLoadWouldRefuse) {
    ASSERT_EQ(runner_save_state_file(slot(6).c_str()), 1);
    const std::string old = read_file(slot(6));
    std::vector<uint8_t> running(genesis_rb_bound());
    running.resize(genesis_rb_save_untracked(running.data(), running.size()));
    struct Case {
        const char *name;
        void (*make)();
        SaveRefusal why;
        const char *line;  // the terminal's reason
        const char *words;
    };
    const Case cases[] = {
        {"before the first frame",
         [] {
             g_cpu = M68kRegisters{};
             g_frame_count = 0;
         },
         SaveRefusal::not_started, ": not saved: the game has not started, no frame has run yet (the 68000 is in user mode",
         "THE GAME HAS NOT STARTED"},
        {"in user mode", [] { g_cpu.SR = static_cast<uint16_t>(g_cpu.SR & ~0x2000); }, SaveRefusal::cannot_run,
         ": not saved: a load would refuse it (the 68000 is in user mode", "IT COULD NOT BE LOADED"},
    };
    const int folder = open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        SaveRefusal why = SaveRefusal::none;
        testing::internal::CaptureStderr();
        EXPECT_EQ(runner_save_state_file(slot(6).c_str(), &why), 0);
        EXPECT_EQ(why, c.why);
        why = SaveRefusal::none;
        EXPECT_EQ(runner_save_state_file_at(folder, "native_save_6.bin", "shown.bin", &why), 0);
        EXPECT_EQ(why, c.why);
        // The slot grid's save says it on the screen.
        states_screen_open_slots();
        g_states_screen.selected = 5;
        states_screen_save();
        EXPECT_EQ(std::string(g_states_screen.status), std::string("SAVE FAILED: ") + c.words);
        states_screen_close();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("[SAVE] " + slot(6) + c.line), std::string::npos) << err;
        EXPECT_NE(err.find(std::string("[SAVE] shown.bin") + c.line), std::string::npos) << err;
        EXPECT_EQ(err.find("[SAVE] saved"), std::string::npos) << err;
        EXPECT_STREQ(save_refusal_words(c.why), c.words);
        EXPECT_EQ(read_file(slot(6)), old);
        EXPECT_EQ(dir_.entries(), std::vector<std::string>{"native_save_6.bin"});
        ASSERT_EQ(genesis_rb_load(running.data(), running.size()), 1);
    }
    close(folder);
    // The running machine saves, and what it saved loads.
    SaveRefusal why = SaveRefusal::cannot_write;
    EXPECT_EQ(runner_save_state_file(slot(6).c_str(), &why), 1);
    EXPECT_EQ(why, SaveRefusal::none);
    LoadRefusal refused = LoadRefusal::missing;
    EXPECT_EQ(runner_load_state_file(slot(6).c_str(), &refused), 1);
    EXPECT_EQ(refused, LoadRefusal::none);
}

// Past the path buffer (767 characters) or past one name's 255 bytes, a path
// is refused, never cut, and the message says why.
TEST_F(SlotFiles, PathsThatDoNotFitAreRefused) {
    for (size_t length : {size_t{256}, size_t{600}, size_t{800}}) {
        SCOPED_TRACE(length);
        const std::string long_name(length, 'a');
        testing::internal::CaptureStderr();
        EXPECT_EQ(runner_save_state_file(long_name.c_str()), 0);
        const std::string saved = testing::internal::GetCapturedStderr();
        EXPECT_NE(saved.find("[SAVE] failed to open "), std::string::npos) << saved;
        EXPECT_NE(saved.find(": File name too long\n"), std::string::npos) << saved;
        testing::internal::CaptureStderr();
        EXPECT_EQ(runner_load_state_file(long_name.c_str()), 0);
        const std::string loaded = testing::internal::GetCapturedStderr();
        EXPECT_NE(loaded.find(": load failed: the file cannot be read (File name too long)\n"), std::string::npos)
            << loaded;
        EXPECT_TRUE(dir_.entries().empty());
    }
}

TEST_F(SlotFiles, WhatIsNotAStateFileIsRefusedWithoutWaiting) {
    // The loader serves --load-state, the command server and scripts alike.
    for (const SpecialFileCase &c : kSpecialFileCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(make_special_file(c.kind, slot(4), kSlotFileMaxBytes));
        const BoundedRun load = run_bounded([&] {
            const rb_digest before = digest_now();
            const int loaded = runner_load_state_file(slot(4).c_str());
            const rb_digest after = digest_now();
            return loaded == 0 && std::memcmp(&after, &before, sizeof before) == 0 ? 0 : 1;
        });
        EXPECT_EQ(load.code, 0);
        EXPECT_EQ(load.err, "[LOAD] " + slot(4) + ": load failed: the file cannot be read (" + c.reason + ")\n");
        if (c.kind != kSpecialOverCap) {
            ASSERT_TRUE(make_special_file(c.kind, slot(4) + ".thumb", 0));
            const BoundedRun scan = run_bounded([] {
                refresh_slots();
                return g_slot_table.exists[3] == 0 && g_slot_table.has_thumb[3] == 0 ? 0 : 1;
            });
            EXPECT_EQ(scan.code, 0);
            ASSERT_EQ(std::remove((slot(4) + ".thumb").c_str()), 0);
        }
        ASSERT_EQ(std::remove(slot(4).c_str()), 0);
    }
}

TEST_F(SlotFiles, ThumbnailsAndTheSlotTable) {
    std::vector<uint32_t> pixels(kThumbPixels);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    save_slot_thumb(2, pixels.data());
    const std::string thumb = read_file(slot(2) + ".thumb");
    ASSERT_EQ(thumb.size(), 46088u);
    EXPECT_EQ(thumb.substr(0, 8), std::string("GTHUMB1\0", 8));
    const uint8_t *px = reinterpret_cast<const uint8_t *>(thumb.data()) + 8 + 4 * 1000;
    EXPECT_EQ(px[0] | px[1] << 8 | px[2] << 16 | static_cast<uint32_t>(px[3]) << 24, pixels[1000]);
    EXPECT_EQ(g_slot_table.exists[1], 0);
    EXPECT_EQ(g_slot_table.has_thumb[1], 1);
    EXPECT_EQ(std::memcmp(g_slot_table.thumb[1], pixels.data(), 4 * kThumbPixels), 0);

    write_file(slot(3) + ".thumb", thumb.substr(0, 46087));
    write_file(slot(4) + ".thumb", thumb + std::string(50000 - 46088, 'z'));
    write_file(slot(5), "anything");
    refresh_slots();
    EXPECT_EQ(g_slot_table.has_thumb[2], 0);
    EXPECT_EQ(g_slot_table.has_thumb[3], 1);
    EXPECT_EQ(g_slot_table.exists[4], 1);
    EXPECT_EQ(g_slot_table.has_thumb[4], 0);

    for (uint32_t &p : g_live_thumb) p = 0xFF123456;
    const auto before = dir_.entries().size();
    slot_files_note_saved(0);
    slot_files_note_saved(10);
    EXPECT_EQ(dir_.entries().size(), before);
    slot_files_note_saved(7);
    EXPECT_EQ(g_slot_table.has_thumb[6], 1);
    EXPECT_EQ(g_slot_table.thumb[6][500], 0xFF123456u);
}

TEST_F(SlotFiles, ALoadEmptiesTheHistoryAndCancelsAHold) {
    load_hold_attach();
    ASSERT_EQ(runner_save_state_file(slot(1).c_str()), 1);
    rewind_history_init(1, 8, 1);
    for (int i = 0; i < 4; ++i) rewind_history_note_frame(s_framebuf, s_frame_stride, 320, 224);
    ASSERT_EQ(rewind_history().tick, 4u);
    s_load_hold = LoadHold{123, 2, 4, 0};
    s_load_key = SDLK_F4;
    ASSERT_EQ(runner_load_state_file(slot(1).c_str()), 1);
    EXPECT_EQ(s_load_hold.source, 0u);
    EXPECT_EQ(s_load_key, 0);
    EXPECT_EQ(tbe_snap_ring_count(rewind_history().ring), 0u);
    EXPECT_EQ(rewind_history().count, 0);
    EXPECT_EQ(rewind_history().bytes, 0u);
    rewind_history_note_frame(s_framebuf, s_frame_stride, 320, 224);
    EXPECT_EQ(rewind_history().tick, 1u);
    // The completion of a hold leaves the record alone.
    s_load_hold = LoadHold{123, 2, 1, 1};
    ASSERT_EQ(runner_load_state_file(slot(1).c_str()), 1);
    EXPECT_EQ(s_load_hold.fired, 1u);
    s_load_hold = LoadHold{};
}

}  // namespace
