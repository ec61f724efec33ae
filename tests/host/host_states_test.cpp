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
    EXPECT_NE(r.err.find("[rewind] 60 snapshots, interval 2 (2.0 seconds)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[rewind] shutdown: 4 snapshots retained"), std::string::npos) << r.err;
}

TEST(HostStates, ABadStateFileEndsTheRunWithCodeTwo) {
    TempDir dir;
    write_file(dir / "native_save_2.bin", "not a state file");
    for (const char *name : {"native_save_1.bin", "native_save_2.bin"}) {
        RunResult r = run({kRom, "--load-state", name, "--max-frames", "3"}, {{"GENESIS_USER_DIR", dir.path.string()}});
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find(std::string(name) == "native_save_1.bin" ? "[LOAD] empty/missing"
                                                                       : "is not an own-backend save"),
                  std::string::npos)
            << r.err;
    }
}

}  // namespace
