// State files and the rewind history as the executable uses them: a file
// given with "--load-state" is found where every file option's is, from the
// folder the run starts in, and loaded before the first frame; a bad or
// missing one ends the run with code 2, and the rewind history starts with
// the run and reports at its end.
#include <gtest/gtest.h>

#include "genesis_sim.h"
#include "host_run_util.h"
#include "runner_paths.h"
#include "slot_files.h"

namespace {

TEST(HostStates, LoadStateTakesARelativeNameFromTheCurrentFolder) {
    TempDir dir, here;
    boot_showcase();
    GenesisSimHooks hooks{};
    GenesisSimInput in{};
    for (int i = 0; i < 12; ++i) ASSERT_EQ(genesis_sim_step(&in, nullptr, &hooks), 1);
    ASSERT_EQ(runner_save_state_file((here / "mystate.bin").c_str()), 1);
    write_file(dir / "debug.ini", "");  // for the rewind ring's shutdown line

    RunResult r = run_in(here.path, {kRom, "--load-state", "mystate.bin", "--max-frames", "8"},
                         {{"GENESIS_USER_DIR", dir.path.string()}, {"ZERUVUZODUVIR_REWIND_INTERVAL", "2"}});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("[LOAD] loaded mystate.bin\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[rewind] 60 snapshots, one every 2 frames (2.0 seconds back)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[rewind] shutdown: 4 snapshots retained"), std::string::npos) << r.err;
}

// A missing file is said as a missing file, not as an empty slot.
TEST(HostStates, ABadStateFileEndsTheRunWithCodeTwo) {
    TempDir dir;
    write_file(dir / "native_save_2.bin", "not a state file");
    for (const char *name : {"native_save_1.bin", "native_save_2.bin"}) {
        RunResult r = run_in(dir.path, {kRom, "--load-state", name, "--max-frames", "3"},
                             {{"GENESIS_USER_DIR", dir.path.string()}});
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find("[LOAD] " + std::string(name) +
                             (std::string(name) == "native_save_1.bin" ? ": load failed: there is no such file\n"
                                                                       : ": load failed: not a save state\n")),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("slot"), std::string::npos) << r.err;
    }
}

// Every option and switch that names a file, given a relative name, means
// that name in the folder the run starts in, never in the data directory:
// what it reads is found there, what it writes lands there. A name missing
// there that the data directory holds is said, with where that one is.
TEST(HostStates, EveryRelativeFileNameIsTakenFromTheCurrentFolder) {
    boot_showcase();
    GenesisSimHooks hooks{};
    GenesisSimInput in{};
    for (int i = 0; i < 12; ++i) ASSERT_EQ(genesis_sim_step(&in, nullptr, &hooks), 1);
    const struct {
        const char *name;
        std::vector<std::string> args;  // after the image and a frame limit
        const char *env;                // a switch set to "named.file", or null
        const char *input;              // what the run reads as "named.file", or null
        const char *said;               // the line that shows the file was taken
    } cases[] = {
        {"--load-state", {"--load-state", "named.file"}, nullptr, "state", "[LOAD] loaded named.file\n"},
        {"--input-script", {"--input-script", "named.file"}, nullptr, "EXIT 0\n", "EXIT 0"},
        {"--wav", {"--wav", "named.file"}, nullptr, nullptr, "WAV capture started: named.file\n"},
        {"--framelog", {"--framelog", "named.file"}, nullptr, nullptr, nullptr},
        {"--exec-coverage-out", {"--exec-coverage-out", "named.file"}, nullptr, nullptr, "named.file"},
        {"GENESIS_SCREENSHOT_AT_EXIT", {}, "GENESIS_SCREENSHOT_AT_EXIT", nullptr, "[SCREENSHOT] wrote named.file\n"},
        {"GENESIS_PRESENT_TRACE", {}, "GENESIS_PRESENT_TRACE", nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir data, here;
        if (c.input && std::string(c.input) == "state") {
            ASSERT_EQ(runner_save_state_file((here / "named.file").c_str()), 1);
        } else if (c.input) {
            write_file(here / "named.file", c.input);
        }
        std::vector<std::string> args = {kRom, "--max-frames", "3"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::map<std::string, std::string> env = {{"GENESIS_USER_DIR", data.path.string()}};
        if (c.env) env[c.env] = "named.file";
        const RunResult r = run_in(here.path, args, env);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(fs::is_regular_file(here / "named.file")) << r.err;
        EXPECT_FALSE(fs::exists(data / "named.file")) << r.err;
        if (c.said) {
            EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        }
    }
    // The image itself, and a state missing here but kept in the data directory.
    TempDir data, here;
    fs::copy_file(kRom, here / "game.bin");
    ASSERT_EQ(runner_save_state_file((data / "native_save_3.bin").c_str()), 1);
    RunResult r = run_in(here.path, {"game.bin", "--max-frames", "3"}, {{"GENESIS_USER_DIR", data.path.string()}});
    EXPECT_EQ(r.code, 0) << r.err;
    r = run_in(here.path, {"game.bin", "--load-state", "native_save_3.bin", "--max-frames", "3"},
               {{"GENESIS_USER_DIR", data.path.string()}});
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("[LOAD] native_save_3.bin: load failed: there is no such file\n"
                         "--load-state native_save_3.bin: a relative name is taken from the current folder; the data "
                         "directory's is " + (data / "native_save_3.bin") + "\n"),
              std::string::npos)
        << r.err;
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
