/*
 * Drives the saving of cartridge save RAM to disk through the global g_sram and the bytes in
 * g_machine.bus.sram, with a temporary directory as the data directory. A typical test loads at
 * start-up, changes some bytes, runs frames and then looks at the file, the flags in g_sram or the
 * captured stderr. A frame first collects finished background writes and then ticks with a rising
 * frame number, from which the wait of thirty quiet frames is measured. Replay playback has to be
 * set before the load, because the load then takes the replay's attachment. Loads expected to end
 * the process run under EXPECT_EXIT or run_bounded.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "machine_records.h"
#include "runner_paths.h"
#include "special_files.h"
#include "sram_persist.h"
#include "temp_dir.h"
#include "worker.h"

namespace {

constexpr size_t kSize = 8192;
int g_p_lines;

// Counts only lines that are exactly "P". The tests use this as the number of writes that were
// completed and reported.
int count_p(const char *text) {
    if (strcmp(text, "P\n") == 0) g_p_lines++;
    return 1;
}

// Gives the live bytes, not the file, so comparing it with read_file tells whether the disk has
// caught up. The explicit length keeps zero bytes from ending the string.
std::string sram_bytes() { return std::string(reinterpret_cast<const char *>(g_machine.bus.sram), kSize); }

// The state under test is global and outlives each test, so TearDown has to undo everything that
// SetUp and the test body changed.
class Sram : public ::testing::Test {
protected:
    void SetUp() override {
        memset(g_machine.bus.sram, 0, sizeof g_machine.bus.sram);
        g_machine.bus.sram_present = 1;
        g_machine.bus.sram_size = kSize;
        // The directory is passed with its trailing slash. The second path does not exist, so no
        // file can turn up there by accident.
        runner_paths_set((data.path() + "/").c_str(), "/nonexistent-exe-dir/");
        g_p_lines = 0;
        // Static, so the pointer handed over stays valid after SetUp returns.
        static const RunnerSramHooks hooks = {count_p, nullptr};
        runner_sram_set_hooks(&hooks);
    }
    void TearDown() override {
        // A test that does not shut down still has its writer here. It is destroyed before the
        // fixture's temporary directory object is.
        tarvex_persist_destroy(g_sram.writer);
        g_sram.writer = nullptr;
        g_sram.active = 0;
        g_sram.dirty = 0;
        g_sram.io_pending = 0;
        runner_sram_release_boot_image();
        runner_sram_set_replay_playback(nullptr, 0);
        runner_sram_set_hooks(nullptr);
        runner_paths_set("", "");
        g_machine.bus.sram_present = 0;
        g_machine.bus.sram_size = 0;
    }
    // One pass of the host's frame loop as far as save RAM goes.
    void frame(uint32_t n) {
        // Collecting comes first so that the tick already knows how the last background write
        // ended.
        runner_sram_complete();
        runner_sram_tick(n);
    }
    std::string srm() { return data / "game.srm"; }
    TempDir data;
};

}  // namespace

TEST_F(Sram, FileIsNamedAfterTheRomsLastComponent) {
    struct Case {
        const char *rom;
        const char *name;
    };
    // Both kinds of slash separate components, and only the last dot of the last component starts
    // the extension. "my.game.bin" therefore keeps "my.game", and the dot in "dir.v2/rom" is not
    // taken for one.
    const Case cases[] = {
        {"/roms/my.game.bin", "my.game.srm"},
        {"noext", "noext.srm"},
        {"C:\\roms\\Game.md", "Game.srm"},
        {"dir.v2/rom", "rom.srm"},
        {"a/b\\c.d/e.bin", "e.srm"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rom);
        runner_sram_init_and_load(c.rom);
        EXPECT_EQ(std::string(g_sram.path), data / c.name);
    }
    // With an empty data directory the file goes next to the executable.
    runner_paths_set("", "/exe/");
    runner_sram_init_and_load("x.bin");
    EXPECT_STREQ(g_sram.path, "/exe/x.srm");
}

TEST_F(Sram, WithoutSaveRamNothingStartsAndTheHashIsTheBasis) {
    g_machine.bus.sram_present = 0;
    runner_sram_init_and_load("/roms/game.bin");
    EXPECT_EQ(g_sram.active, 0);
    EXPECT_EQ(g_sram.writer, nullptr);
    // This is the 64-bit FNV-1a offset basis, the hash of no bytes at all.
    EXPECT_EQ(sram_content_hash(), 14695981039346656037ull);
}

TEST_F(Sram, LoadsOnlyAFileOfExactlyTheSaveRamSize) {
    struct Case {
        size_t file_size;  // 0: no file
        int loaded;
    };
    // One byte more or less than the save RAM is enough for a file to be ignored.
    const Case cases[] = {{0, 0}, {kSize, 1}, {kSize + 1, 0}, {kSize - 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file_size);
        // Cleared before each case, or bytes loaded by the case before could pass for a load.
        memset(g_machine.bus.sram, 0, kSize);
        std::remove(srm().c_str());
        if (c.file_size) write_file(srm(), std::string(c.file_size, '\x5A'));
        runner_sram_init_and_load("/roms/game.bin");
        EXPECT_EQ(g_sram.loaded_at_boot, c.loaded);
        EXPECT_EQ(sram_bytes(), std::string(kSize, c.loaded ? '\x5A' : '\0'));
        ASSERT_NE(g_sram.boot_image, nullptr);
        // The boot image is a copy of save RAM as it stands after the load, and it exists even
        // when no file was loaded.
        EXPECT_EQ(memcmp(g_sram.boot_image, g_machine.bus.sram, kSize), 0);
        runner_sram_release_boot_image();
    }
}

// The ignored file used to be overwritten with no copy kept.
TEST_F(Sram, IgnoredFileIsMovedAsideOnceBeforeTheFirstWrite) {
    // One byte too long, so the load ignores it.
    const std::string user(kSize + 1, 'F');
    write_file(srm(), user);
    runner_sram_init_and_load("/roms/game.bin");
    // 39 frames are more than the thirty quiet ones, so a write without any change would have
    // happened by now.
    for (uint32_t f = 1; f < 40; ++f) frame(f);
    EXPECT_EQ(read_file(srm()), user);  // untouched until the game changes save RAM
    g_machine.bus.sram[0] = 1;
    ::testing::internal::CaptureStderr();
    for (uint32_t f = 40; f < 80; ++f) frame(f);
    // A second change leads to a second write. It must not move the file aside again, since that
    // would replace the user's copy with the game's own save.
    g_machine.bus.sram[0] = 2;
    for (uint32_t f = 80; f < 120; ++f) frame(f);
    runner_sram_complete();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_file(srm()), sram_bytes());
    EXPECT_EQ(read_file(srm() + ".ignored"), user);
    EXPECT_NE(err.find("[SRAM] kept the ignored " + srm() + " as " + srm() + ".ignored\n"), std::string::npos) << err;
    // The first and the last match are at the same place, so the line occurs once.
    EXPECT_EQ(err.find("kept the ignored"), err.rfind("kept the ignored"));  // once
}

// A symbolic link used to become a regular file.
TEST_F(Sram, ALinkedFileIsWrittenThroughItsLink) {
    write_file(data / "real.srm", std::string(kSize, 'S'));
    ASSERT_EQ(symlink((data / "real.srm").c_str(), srm().c_str()), 0);
    runner_sram_init_and_load("/roms/game.bin");
    EXPECT_EQ(sram_bytes(), std::string(kSize, 'S'));
    g_machine.bus.sram[0] = 'L';
    // Enough frames for the quiet period to pass after the change. The shutdown then returns 1
    // because the latest bytes are on disk.
    for (uint32_t f = 1; f < 40; ++f) frame(f);
    EXPECT_EQ(runner_sram_shutdown(0), 1);
    struct stat st;
    // lstat looks at the link itself, where stat would follow it and report the regular file
    // behind it.
    ASSERT_EQ(lstat(srm().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_file(data / "real.srm"), sram_bytes());
}

// A read-only file used to be overwritten and left writable.
TEST_F(Sram, AReadOnlyFileIsLeftAloneAndTheExitSaysSo) {
    const std::string user(kSize, 'R');
    write_file(srm(), user);
    ASSERT_EQ(chmod(srm().c_str(), 0444), 0);
    ::testing::internal::CaptureStderr();
    runner_sram_init_and_load("/roms/game.bin");
    g_machine.bus.sram[0] = 'W';
    for (uint32_t f = 1; f < 40; ++f) frame(f);
    // Returns 0 because the changed bytes are not on disk, which lets the caller end the run with
    // an error.
    EXPECT_EQ(runner_sram_shutdown(0), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(srm() + " is read-only"), std::string::npos) << err;
    EXPECT_NE(err.find("the latest save RAM was not written"), std::string::npos) << err;
    EXPECT_EQ(read_file(srm()), user);
    struct stat st;
    ASSERT_EQ(stat(srm().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}

// A kill between the temporary's creation and its rename left it behind.
TEST_F(Sram, StaleTemporariesOfDeadRunsAreRemovedAtStart) {
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    ASSERT_GT(dead, 0);
    // Collects the child, because until then it remains a zombie and its process id still counts
    // as taken.
    waitpid(dead, nullptr, 0);
    const std::string stale = "game.srm.tmp-" + std::to_string(dead) + "-0x1234-0";
    // The parent of the test is still running, so a temporary file carrying its id may be in use
    // and has to stay.
    const std::string live = "game.srm.tmp-" + std::to_string(getppid()) + "-0x1234-0";
    write_file(data / stale, "x");
    write_file(data / live, "y");
    write_file(data / "other.srm.tmp-1-0x1-0", "z");
    ::testing::internal::CaptureStderr();
    runner_sram_init_and_load("/roms/game.bin");
    const std::string err = ::testing::internal::GetCapturedStderr();
    std::vector<std::string> names = data.entries();
    // A directory lists its entries in no fixed order, so they are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{live, "other.srm.tmp-1-0x1-0"}));
    EXPECT_NE(err.find("removed a stale temporary file " + (data / stale)), std::string::npos) << err;
}

TEST_F(Sram, BurstOfChangesGivesOneWriteThirtyFramesAfterTheLast) {
    runner_sram_init_and_load("/roms/game.bin");
    uint32_t written_at = 0;
    for (uint32_t f = 1; f <= 100; ++f) {
        runner_sram_complete();
        // Bytes change in frames 1 to 10, and each change starts the wait again. The last one is
        // at frame 10, so the write is due at 10 + 30 = 40.
        if (f <= 10) g_machine.bus.sram[f] = static_cast<uint8_t>(f);
        int before = g_p_lines;
        runner_sram_tick(f);
        runner_sram_complete();  // collect at once to see which frame handed it over
        if (g_p_lines != before && !written_at) written_at = f;
    }
    EXPECT_EQ(g_p_lines, 1);
    EXPECT_EQ(written_at, 40u);
    EXPECT_EQ(read_file(srm()), sram_bytes());
    EXPECT_EQ(g_sram.dirty, 0);
}

TEST_F(Sram, ChangeDuringBackgroundWriteIsWrittenAgain) {
    runner_sram_init_and_load("/roms/game.bin");
    g_machine.bus.sram[0] = 1;
    uint32_t f = 1;
    // Stops as soon as the copy has been handed over. A fast writer may already be done by then,
    // so a counted line is accepted as well as a pending write. The limit of 100 keeps the loop
    // from running for ever.
    for (; f < 100 && !g_sram.io_pending && g_p_lines == 0; ++f) frame(f);
    ASSERT_LT(f, 100u);
    g_machine.bus.sram[1] = 2;  // the copy handed over does not have this
    frame(f++);
    EXPECT_EQ(g_sram.dirty, 1);
    // Another 40 frames cover the thirty quiet ones that the second change needs.
    for (uint32_t end = f + 40; f < end; ++f) frame(f);
    EXPECT_EQ(g_p_lines, 2);
    EXPECT_EQ(read_file(srm()), sram_bytes());
    // The completion itself notices bytes that moved on since the hand-over.
    std::string stale = sram_bytes();
    g_machine.bus.sram[2] = 3;
    // Calls the completion directly with bytes copied before the last change, as though that write
    // had just ended. They differ from save RAM, so it must be marked dirty again, or the change
    // would never be written.
    runner_sram_completed(g_sram.path, stale.data(), stale.size(), nullptr);
    EXPECT_EQ(g_sram.dirty, 1);
    EXPECT_EQ(g_sram.io_pending, 0);
}

TEST_F(Sram, ShutDownWritesRecentChanges) {
    struct Case {
        bool checked_by_tick;  // the change was seen by a per-frame check
        int check_hash;
        bool written;
    };
    // A change already seen by a tick is written at shutdown in any case. One that came after the
    // last tick is found only if the shutdown is told to compare the hash, so the third case stays
    // unwritten.
    const Case cases[] = {{true, 0, true}, {false, 1, true}, {false, 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.checked_by_tick << c.check_hash);
        std::remove(srm().c_str());
        memset(g_machine.bus.sram, 0, kSize);
        runner_sram_init_and_load("/roms/game.bin");
        for (uint32_t f = 1; f < 5; ++f) frame(f);
        g_machine.bus.sram[7] = 0x77;
        if (c.checked_by_tick) frame(5);
        runner_sram_shutdown(c.check_hash);
        EXPECT_EQ(g_sram.writer, nullptr);
        EXPECT_EQ(read_file(srm()) == sram_bytes(), c.written);
    }
}

// A missing data directory: the error line came every frame without its
// reason, and the run still ended with exit code 0.
TEST_F(Sram, SaveRamThatNeverReachesTheDiskIsReportedAtShutDown) {
    // This subdirectory is never created, so every attempt to write fails.
    runner_paths_set((data.path() + "/gone/").c_str(), "/nonexistent-exe-dir/");
    runner_sram_init_and_load("/roms/game.bin");
    g_machine.bus.sram[3] = 3;
    ::testing::internal::CaptureStderr();
    for (uint32_t f = 1; f < 200; ++f) frame(f);
    EXPECT_EQ(runner_sram_shutdown(0), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string path = data.path() + "/gone/game.srm";
    // Comparing the whole output proves that 199 frames of failing give a single line, followed by
    // one more at shutdown.
    EXPECT_EQ(err, "[SRAM] cannot write " + path + ": No such file or directory; previous save retained, retrying\n"
                   "[SRAM] the latest save RAM never reached " + path + ": No such file or directory\n");
}

TEST_F(Sram, FailedBackgroundWriteKeepsThePreviousFileAndRetries) {
    write_file(srm(), std::string(kSize, 'O'));
    runner_sram_init_and_load("/roms/game.bin");
    g_machine.bus.sram[0] = 'N';
    uint32_t f = 1;
    {
        // Only 4,096 of the 8,192 bytes fit, so each write fails part of the way with EFBIG. The
        // limit ends with this block, before the retry that has to succeed.
        FileSizeLimit limit(kSize / 2);  // the disk fills up mid-write
        ::testing::internal::CaptureStderr();
        // The writer disappears when the failure of the background write is collected. From then
        // on the retries are made within the frame itself, until one succeeds.
        for (; f < 100 && g_sram.writer; ++f) frame(f);
        runner_sram_complete();
        ASSERT_LT(f, 100u);
        EXPECT_EQ(g_sram.io_pending, 0);
        EXPECT_EQ(g_sram.dirty, 1);
        // The old save must still be whole, so a write may not touch it before all the new bytes
        // are stored.
        EXPECT_EQ(read_file(srm()), std::string(kSize, 'O'));
        for (int i = 0; i < 50; ++i) frame(f++);  // synchronous retries fail too
        EXPECT_EQ(g_sram.dirty, 1);
        EXPECT_EQ(read_file(srm()), std::string(kSize, 'O'));
        // The reason, once for the kind of failure, not once a frame.
        const std::string err = ::testing::internal::GetCapturedStderr();
        const std::string line = "[SRAM] cannot write " + srm() + ": " + strerror(EFBIG);
        EXPECT_NE(err.find(line), std::string::npos) << err;
        EXPECT_EQ(err.find("[SRAM] cannot write"), err.rfind("[SRAM] cannot write")) << err;
    }
    frame(f++);  // room again: the retry succeeds and background writes resume
    EXPECT_EQ(g_sram.dirty, 0);
    EXPECT_NE(g_sram.writer, nullptr);
    EXPECT_EQ(read_file(srm()), sram_bytes());
    // Nothing but the save file is left, so the failed attempts also removed their temporary
    // files.
    EXPECT_EQ(data.entries(), std::vector<std::string>{"game.srm"});
}

namespace {

uint32_t fnv1a32(const std::string &s) {
    uint32_t h = 0x811C9DC5u;
    // Goes through unsigned char because a negative char would be widened with its sign and change
    // the upper bits of the hash.
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

// A replay header and its attachment file with the start-up save RAM.
std::string write_replay(const TempDir &dir, uint32_t build, const std::string &sram) {
    std::string path = dir / "run-feedback.replay";
    char text[512];
    // Size and hash are computed from the attachment itself, so the header always agrees with it,
    // even when a test passes one of the wrong length. The build number must equal the one given
    // to runner_sram_set_replay_playback for the replay to be accepted.
    snprintf(text, sizeof text, "GENESISREPLAY 1\nBUILD %08x test build\nROM 00000000 1048576\nSRAM 1\nS 0 %zu %08x\n",
             build, sram.size(), fnv1a32(sram));
    write_file(path, text);
    write_file(path + ".sav", sram);
    return path;
}

}  // namespace

TEST_F(Sram, PlaybackTakesTheReplaysSaveRamAndNeverWrites) {
    // The save file holds D and the recording R, so the loaded bytes show which of the two was
    // used.
    write_file(srm(), std::string(kSize, 'D'));
    std::string recorded(kSize, 'R');
    std::string replay = write_replay(data, 0x1234abcd, recorded);
    runner_sram_set_replay_playback(replay.c_str(), 0x1234abcd);
    runner_sram_init_and_load("/roms/game.bin");
    EXPECT_EQ(sram_bytes(), recorded);
    EXPECT_EQ(g_sram.loaded_at_boot, 1);
    g_machine.bus.sram[0] = 'X';
    for (uint32_t f = 1; f < 50; ++f) frame(f);
    // Asks for a write in two ways while a change is waiting. During playback neither may reach
    // the user's own save file.
    runner_sram_flush();
    runner_sram_shutdown(1);
    EXPECT_EQ(read_file(srm()), std::string(kSize, 'D'));
    EXPECT_EQ(g_p_lines, 0);
}

TEST_F(Sram, WhatIsNotASaveFileIsRefusedWithoutWaiting) {
    // Any size of save file is read (a wrong size is set aside): the cases
    // here are the files that are no files.
    for (const SpecialFileCase &c : kSpecialFileCases) {
        if (c.kind == kSpecialOverCap) continue;
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(make_special_file(c.kind, srm(), 0));
        // The load must return with save RAM still zero. The bounded run turns a read that never
        // ends into a failed test.
        const BoundedRun run = run_bounded([&] {
            runner_sram_init_and_load("/roms/game.bin");
            return sram_bytes() == std::string(kSize, '\0') ? 0 : 1;
        });
        // An unreadable save file does not end the run. Saving is merely turned off for it, as the
        // second message says.
        EXPECT_EQ(run.code, 0);
        // A link is followed first, and the message names where it leads.
        const std::string named = c.kind == kSpecialDevZeroLink ? "/dev/zero" : srm();
        EXPECT_NE(run.err.find("[SRAM] cannot read " + named + ": " + c.reason + "\n"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("[SRAM] save RAM is not written to " + named + "\n"), std::string::npos);
        ASSERT_EQ(std::remove(srm().c_str()), 0);
    }
    // A replay's text and attachments, read for the start-up save RAM: at most
    // 64 MiB of text and 32 MiB of attachments.
    const std::string replay = data / "run-feedback.replay";
    // Each path comes with its own limit in bytes, 67,108,864 for the text and 33,554,432 for the
    // attachment, which make_special_file receives along with the kind of file to make.
    for (const auto &[path, cap] : {std::pair{replay, uint64_t{64} << 20}, {replay + ".sav", uint64_t{32} << 20}}) {
        for (const SpecialFileCase &c : kSpecialFileCases) {
            SCOPED_TRACE(path + ", " + c.name);
            // Both files are written anew and then only one is replaced, so the other is good and
            // the refusal can only concern the path under test.
            write_replay(data, 0x1234abcd, std::string(kSize, 'R'));
            ASSERT_EQ(std::remove(path.c_str()), 0);
            ASSERT_TRUE(make_special_file(c.kind, path, cap));
            runner_sram_set_replay_playback(replay.c_str(), 0x1234abcd);
            const BoundedRun run = run_bounded([] {
                runner_sram_init_and_load("/roms/game.bin");
                return 0;
            });
            // Unlike a bad save file, an unreadable replay ends the run with code 2, since
            // playback cannot start without its recorded save RAM.
            EXPECT_EQ(run.code, 2);
            EXPECT_NE(run.err.find("[feedback-replay] cannot read " + path + ": " + c.reason + "\n"),
                      std::string::npos)
                << run.err;
            std::filesystem::remove_all(path);
        }
    }
}

TEST_F(Sram, PlaybackWithABadAttachmentEndsTheRun) {
    // The header matches this attachment of 8,191 bytes, so it can only be refused by comparing it
    // with the machine's save RAM size.
    std::string replay = write_replay(data, 0x1234abcd, std::string(kSize - 1, 'R'));
    runner_sram_set_replay_playback(replay.c_str(), 0x1234abcd);
    EXPECT_EXIT(runner_sram_init_and_load("/roms/game.bin"), ::testing::ExitedWithCode(2),
                "invalid startup SRAM attachment");
    replay = write_replay(data, 0x1234abcd, std::string(kSize, 'R'));
    // The attachment now has the right size, which leaves the build number as the only mismatch.
    runner_sram_set_replay_playback(replay.c_str(), 0x0badf00d);  // another build
    EXPECT_EXIT(runner_sram_init_and_load("/roms/game.bin"), ::testing::ExitedWithCode(2),
                "invalid startup SRAM attachment");
}
