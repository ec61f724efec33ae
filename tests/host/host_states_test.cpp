// State files and the rewind history as the executable uses them: a slot
// file given with "--load-state" is found in the data directory and loaded
// before the first frame, a bad one ends the run with code 2, and the
// rewind history starts with the run and reports at its end.
#include <gtest/gtest.h>

#include "genesis_sim.h"
#include "host_run_util.h"
#include "runner_paths.h"
#include "slot_files.h"

namespace {

TEST(HostStates, LoadStateFindsTheSlotInTheDataDirectory) {
    TempDir dir;
    boot_showcase();
    GenesisSimHooks hooks{};
    GenesisSimInput in{};
    for (int i = 0; i < 12; ++i) ASSERT_EQ(genesis_sim_step(&in, nullptr, &hooks), 1);
    ASSERT_EQ(runner_save_state_file((dir / "native_save_4.bin").c_str()), 1);
    write_file(dir / "debug.ini", "");  // for the rewind ring's shutdown line

    RunResult r = run({kRom, "--load-state", "native_save_4.bin", "--max-frames", "8"},
                      {{"GENESIS_USER_DIR", dir.path.string()}, {"ZERUVUZODUVIR_REWIND_INTERVAL", "2"}});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("[LOAD] loaded " + (dir / "native_save_4.bin")), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[rewind] 60 snapshots, one every 2 frames (2.0 seconds back)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[rewind] shutdown: 4 snapshots retained"), std::string::npos) << r.err;
}

TEST(HostStates, ABadStateFileEndsTheRunWithCodeTwo) {
    TempDir dir;
    write_file(dir / "native_save_2.bin", "not a state file");
    for (const char *name : {"native_save_1.bin", "native_save_2.bin"}) {
        RunResult r = run({kRom, "--load-state", name, "--max-frames", "3"}, {{"GENESIS_USER_DIR", dir.path.string()}});
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find(std::string(name) == "native_save_1.bin" ? "load failed: the slot is empty"
                                                                       : "load failed: not a save state\n"),
                  std::string::npos)
            << r.err;
    }
}

// In a data directory of any accepted length (up to 510 characters) a slot,
// its picture and the longest name the program makes fit; a name that does
// not fit fails saying why.
TEST(HostStates, EverySlotFileFitsTheLongestDataDirectory) {
    TempDir dir;
    boot_showcase();
    GenesisSimHooks hooks{};
    GenesisSimInput in{};
    for (int i = 0; i < 4; ++i) ASSERT_EQ(genesis_sim_step(&in, nullptr, &hooks), 1);
    static uint32_t pixels[320 * 224];
    for (size_t length : {size_t{493}, size_t{494}, size_t{510}}) {
        SCOPED_TRACE(length);
        std::string data = dir.path.string() + "/" + std::to_string(length);
        while (length - data.size() > 150) data += "/" + std::string(100, 'd');
        data += "/" + std::string(length - data.size() - 1, 'e');
        ASSERT_EQ(data.size(), length);
        fs::create_directories(data);
        const std::string folder = data + "/";
        runner_paths_set(folder.c_str(), folder.c_str());
        snprintf(g_slot_dir, sizeof g_slot_dir, "%s", runner_file_dir());
        char name[kSlotPathSize];
        ASSERT_TRUE(slot_file_name(name, 10, ".thumb"));
        ASSERT_TRUE(slot_file_name(name, 1, ""));
        EXPECT_EQ(runner_save_state_file(name), 1);
        EXPECT_EQ(runner_load_state_file("native_save_1.bin"), 1);
        testing::internal::CaptureStderr();
        save_slot_thumb(1, pixels);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(fs::exists(folder + "native_save_1.bin.thumb"));
        char buffer[kRunnerPathSize];
        EXPECT_NE(runner_resolve_path("logs/QZ5-feedback.replay.previous-2.config.ini", buffer), nullptr);
        EXPECT_NE(runner_resolve_path(std::string(255, 'n').c_str(), buffer), nullptr);

        const std::string too_long = std::string(255, 'n') + "/" + std::string(255, 'n');
        testing::internal::CaptureStderr();
        EXPECT_EQ(runner_save_state_file(too_long.c_str()), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[SAVE] failed to open " + too_long + ": File name too long\n");
    }
    runner_paths_set("", "");
    g_slot_dir[0] = '\0';
}

}  // namespace
