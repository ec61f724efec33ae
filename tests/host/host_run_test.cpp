// The real executable, built for our showcase test program, run as a user or
// a tool would run it; and the same machine run headless in this process for
// the frame hashes and the keyboard path.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <future>
#include <thread>

#include "genesis_sim.h"
#include "host_run_util.h"
#include "review_process.h"
#include "png_read.h"
#include "host_runtime.h"
#include "load_hold.h"
#include "pad_input.h"
#include "row_sink.h"
#include "runner_paths.h"
#include "runtime_ui.h"
#include "settings.h"
#include "rewind_history.h"
#include "wm_display.h"

namespace {

bool have_display() { return getenv("DISPLAY") && getenv("DISPLAY")[0]; }

// ---------------------------------------------------------------------------
// Refusals and option errors

TEST(HostRun, RomRefusalsExitOneWithTheirMessages) {
    TempDir dir;
    const std::string rom = read_file(kRom);
    ASSERT_EQ(rom.size(), 1048576u);
    std::string changed = rom;
    changed[0x80000] ^= 0x01;
    // 8 MiB with a cartridge header's "SEGA": a Genesis image, of a size this build does not play.
    std::string eight(8388608, '\0');
    eight.replace(0x100, 4, "SEGA");
    struct Case {
        const char *name;
        std::string bytes;
        const char *message;
        bool another_image;  // a readable image, not the one built for
    };
    const Case cases[] = {
        {"empty.bin", "", "The ROM image is 0 bytes long: not a Genesis image", false},
        {"over.bin", std::string(8388609, '\0'), "The ROM image is 8388609 bytes long: not a Genesis image", false},
        {"eight.bin", eight, "The ROM image is 8388608 bytes long; the one this build plays is "
                                                   "1048576 bytes.", true},
        {"changed.bin", changed, "The ROM image's CRC-32 is ", true},
    };
    for (const Case &c : cases) {
        write_file(dir / c.name, c.bytes);
        RunResult r = run({dir / c.name, "--max-frames", "1"}, {{"GENESIS_USER_DIR", dir.path.string()}});
        EXPECT_EQ(r.code, 1) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << "\n" << r.err;
        // Another image is answered with the one this build plays and the
        // command that builds for another.
        const size_t built_for = r.err.find("\nThis build plays only the image it was built for (");
        EXPECT_EQ(built_for != std::string::npos, c.another_image) << c.name << "\n" << r.err;
        if (c.another_image) {
            EXPECT_NE(r.err.find("); scripts/run <image> builds the game for another.\n", built_for),
                      std::string::npos) << c.name << "\n" << r.err;
        }
    }
    RunResult missing = run({dir / "absent.bin", "--max-frames", "1"}, {{"GENESIS_USER_DIR", dir.path.string()}});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("Cannot open the ROM image "), std::string::npos) << missing.err;

    // "--max-frame" (for "--max-frames") is ignored and its value becomes the
    // ROM path: both are said, in the user's words.
    RunResult typo = run({"--max-frame", "30"}, {{"GENESIS_USER_DIR", dir.path.string()}});
    EXPECT_EQ(typo.code, 1);
    EXPECT_NE(typo.err.find("ignoring unknown option --max-frame (--help lists the options)\n"), std::string::npos)
        << typo.err;
    EXPECT_NE(typo.err.find("Cannot open the ROM image '30': No such file or directory\n"), std::string::npos)
        << typo.err;
}

TEST(HostRun, OptionErrorsExitWithTheirCodes) {
    TempDir dir;
    const std::string cap = dir / "cap";
    struct Case {
        std::vector<std::string> args;
        int code;
        const char *message;
    };
    const Case cases[] = {
        {{"--benchmark", "0"}, 2, "--benchmark requires a frame count from 1 to 2147483647"},
        {{"--capture-from", "-1"}, 2, "--capture-from requires a frame number from 0 to 4294967295"},
        {{"--script-start", "abc"}, 2, "--script-start requires a frame number from 0 to 2147483647"},
        {{"--runtime-uncapped"}, 2, "--runtime-uncapped requires --measure-runtime"},
        {{"--measure-size", "12"}, 2, "--measure-size requires WxH, each side a number from 64 to 16384"},
        {{"--capture-frame", "0"}, 2, "--capture-frame needs increasing positive frame numbers"},
        {{"--measure-runtime", "5", "--turbo"}, 2, "--measure-runtime cannot combine"},
        {{"--capture-out", cap}, 2, "capture mode needs --exit-at-frame, --capture-to or --max-frames"},
        {{"--benchmark", "5", "--capture-out", cap, "--max-frames", "3"}, 2, "--capture-* cannot combine"},
        {{"--max-frame", "100"}, 2, "' and '100': name one"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {kRom};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = run(args, {{"GENESIS_USER_DIR", dir.path.string()}});
        EXPECT_EQ(r.code, c.code) << c.args[0] << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args[0] << "\n" << r.err;
        // Refused before any file is opened: the image is not even read.
        EXPECT_EQ(r.err.find("ROM verified"), std::string::npos) << c.args[0] << "\n" << r.err;
    }
}

// The files a run writes under a name it is given or its own name (logs,
// traces, hashes, pictures, dumps, the cached ROM path) are written
// as every file in a user's folders is: a link planted under the name is
// never written through, and one line names the file and says it is a link.
TEST(HostRun, ANamedOutputIsNeverWrittenThroughALink) {
    const struct {
        const char *name;
        const char *option;  // an option taking the file, or null
        const char *env;     // an environment switch taking it, or null
        const char *script;  // an input script's line naming it, or null
    } cases[] = {
        {"--framelog", "--framelog", nullptr, nullptr},
        {"--wav", "--wav", nullptr, nullptr},
        {"--exec-coverage-out", "--exec-coverage-out", nullptr, nullptr},
        {"GENESIS_FRAME_LOG", nullptr, "GENESIS_FRAME_LOG", nullptr},
        {"QZ5_VIDEO_HASHES", nullptr, "QZ5_VIDEO_HASHES", nullptr},
        {"GENESIS_PRESENT_TRACE", nullptr, "GENESIS_PRESENT_TRACE", nullptr},
        {"GENESIS_SCREENSHOT_AT_EXIT", nullptr, "GENESIS_SCREENSHOT_AT_EXIT", nullptr},
        {"SCREENSHOT", nullptr, nullptr, "SCREENSHOT"},
        {"DUMP_RAM", nullptr, nullptr, "DUMP_RAM"},
        {"DUMP_VRAM", nullptr, nullptr, "DUMP_VRAM"},
        {"SAVE_STATE", nullptr, nullptr, "SAVE_STATE"},
        {"the cached ROM path", nullptr, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir, elsewhere;
        write_file(elsewhere / "victim", "victim");
        const std::string out = dir / (c.option || c.env || c.script ? "out.txt" : "rom-QZ5.cfg");
        fs::create_symlink(elsewhere / "victim", out);
        std::vector<std::string> args = {kRom, "--max-frames", "3"};
        std::map<std::string, std::string> env = {{"GENESIS_USER_DIR", dir.path.string()}};
        if (c.option) {
            args.push_back(c.option);
            args.push_back(out);
        } else if (c.env) {
            env[c.env] = out;
        } else if (c.script) {
            write_file(dir / "script.txt", "WAIT 1\n" + std::string(c.script) + " out.txt\n");
            args.push_back("--input-script");
            args.push_back(dir / "script.txt");
        }
        RunResult r = run(args, env);
        EXPECT_EQ(read_file(elsewhere / "victim"), "victim") << r.err;
        EXPECT_TRUE(fs::is_symlink(out)) << r.err;
        bool said = false;
        for (const std::string &line : lines_of(r.err))
            said = said || (line.find(out) != std::string::npos && line.find("a symbolic link") != std::string::npos);
        EXPECT_TRUE(said) << r.err;
    }
}

// A relative data directory is that folder where the program is started, as
// the README says of every relative name.
TEST(HostRun, ARelativeDataDirectoryIsTakenInTheCurrentFolder) {
    for (const char *value : {"relative/dir", "./here"}) {
        TempDir dir;
        RunResult r = run_in(dir.path.string(), {kRom, "--max-frames", "1"}, {{"GENESIS_USER_DIR", value}});
        EXPECT_EQ(r.code, 0) << value << r.err;
        EXPECT_TRUE(fs::exists(dir.path / value / "rom-QZ5.cfg")) << value << r.err;
    }
}

// A data directory that does not exist yet is made, with its missing parents,
// for the owner only, and the run's files reach it; a path that is no
// directory is refused with its name.
TEST(HostRun, AMissingDataDirectoryIsMade) {
    TempDir dir;
    const std::string data = dir / "new/data";
    RunResult r = run({kRom, "--max-frames", "3"}, {{"GENESIS_USER_DIR", data}});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find("write failed"), std::string::npos) << r.err;
    for (const std::string &made : {dir / "new", data}) {
        struct stat st {};
        ASSERT_EQ(stat(made.c_str(), &st), 0) << made;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
    }
    EXPECT_NE(read_file(data + "/dispatch_misses.toml").find("# frames:         3\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(data + "/logs/QZ5-feedback.replay"));

    write_file(dir / "file", "x");
    r = run({kRom, "--max-frames", "1"}, {{"GENESIS_USER_DIR", dir / "file"}});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("GENESIS_USER_DIR is not a directory: " + dir / "file"), std::string::npos) << r.err;
}

// A data directory of any length the host accepts (up to 510 characters)
// holds the same files under the same names as a short one: no name is cut,
// and settings.ini is read. One character more is refused, saying how many
// are allowed.
TEST(HostRun, ALongDataDirectoryKeepsEveryName) {
    TempDir dir;
    // A path of exactly `length` characters under the temporary directory.
    const auto path_of = [&](size_t length) {
        std::string path = dir.path.string() + "/" + std::to_string(length);
        while (length - path.size() > 150) path += "/" + std::string(100, 'd');
        return path + "/" + std::string(length - path.size() - 1, 'e');
    };
    const auto names_in = [](const std::string &root) {
        std::vector<std::string> names;
        for (const auto &e : fs::recursive_directory_iterator(root)) names.push_back(fs::relative(e.path(), root));
        std::sort(names.begin(), names.end());
        return names;
    };
    std::vector<std::string> short_names;
    for (size_t length : {size_t{0}, size_t{499}, size_t{505}, size_t{510}}) {
        SCOPED_TRACE(length);
        const std::string data = length ? path_of(length) : dir / "short";
        ASSERT_TRUE(length == 0 || data.size() == length);
        fs::create_directories(data);
        write_file(data + "/settings.ini", "[rewind]\ndepth = 10\ninterval = 1\n");
        RunResult r = run({kRom, "--max-frames", "3"}, {{"GENESIS_USER_DIR", data}});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.err.find("[rewind] 10 snapshots, one every 1 frames"), std::string::npos) << r.err;
        const std::vector<std::string> names = names_in(data);
        if (length == 0)
            short_names = names;
        else
            EXPECT_EQ(names, short_names);
    }
    EXPECT_NE(std::find(short_names.begin(), short_names.end(), "rom-QZ5.cfg"), short_names.end());

    const std::string too_long = path_of(511);
    RunResult r = run({kRom, "--max-frames", "1"}, {{"GENESIS_USER_DIR", too_long}});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "GENESIS_USER_DIR is 511 characters long; at most 510 are allowed\n");
}

// A save cut short by a kill leaves its temporary; the next start removes it.
TEST(HostRun, TemporariesOfInterruptedSavesGoAtStart) {
    TempDir dir;
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    ASSERT_GT(ended, 0);
    waitpid(ended, nullptr, 0);
    const std::string stale = dir / ("native_save_1.bin.tmp-" + std::to_string(ended) + "-0x5581c2a0-0");
    write_file(stale, "partial");
    const timespec earlier[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, stale.c_str(), earlier, 0), 0);
    RunResult r = run({kRom, "--max-frames", "1"}, {{"GENESIS_USER_DIR", dir.path.string()}});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_NE(r.err.find("Removed 1 temporary file(s) of interrupted saves from " + dir.path.string() + "/\n"),
              std::string::npos)
        << r.err;
}

// ---------------------------------------------------------------------------
// Frame limit, frame hashes, benchmark and measurement

TEST(HostRun, MaxFramesRunsExactlyThatManyFrames) {
    TempDir dir;
    RunResult r = run({kRom, "--max-frames", "7"},
                      {{"GENESIS_USER_DIR", dir.path.string()}, {"QZ5_VIDEO_HASHES", dir / "hashes.txt"}});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("[DONE] 7 frames completed"), std::string::npos) << r.err;
    const auto lines = lines_of(read_file(dir / "hashes.txt"));
    ASSERT_EQ(lines.size(), 7u);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(lines[i].rfind(std::to_string(i + 1) + ",", 0), 0u) << lines[i];
    EXPECT_EQ(lines[6].rfind("7,320,224,", 0), 0u) << lines[6];
}

// The image a run was started with, once verified, is the file the launcher
// offers next, in place of one chosen there earlier.
TEST(HostRun, TheVerifiedImageBecomesTheLaunchersRememberedFile) {
    TempDir dir;
    write_file(dir / "rom-QZ5.cfg", "/somewhere/else/chosen-earlier.bin\n");
    RunResult r = run({kRom, "--max-frames", "1"}, {{"GENESIS_USER_DIR", dir.path.string()}});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(read_file(dir / "rom-QZ5.cfg"), fs::canonical(kRom).string() + "\n");
}

// The evidence files live in the data directory and count the runs of a build.
TEST(HostRun, EvidenceFilesAreKeptInTheDataDirectory) {
    TempDir dir;
    write_file(dir / "debug.ini", "");  // the session line is a developer's
    for (int run_no = 1; run_no <= 2; ++run_no) {
        RunResult r = run({kRom, "--max-frames", "3"}, {{"GENESIS_USER_DIR", dir.path.string()}});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.err.find("; session " + std::to_string(run_no) + " of this build"), std::string::npos) << r.err;
    }
    for (const char *name : {"dispatch_misses", "floor_coverage", "interior_label_misses", "floor_unsafe"}) {
        const std::string text = read_file(dir / (std::string(name) + ".toml"));
        EXPECT_NE(text.find("# sessions:       2\n"), std::string::npos) << name << ":\n" << text;
        EXPECT_NE(text.find("# frames:         6\n"), std::string::npos) << name << ":\n" << text;
    }
}

TEST(HostRun, AnUnopenableHashFileExitsTwo) {
    TempDir dir;
    RunResult r = run({kRom, "--max-frames", "3"},
                      {{"GENESIS_USER_DIR", dir.path.string()}, {"QZ5_VIDEO_HASHES", dir / "no/such/dir/h.txt"}});
    EXPECT_EQ(r.code, 2) << r.err;
}

TEST(HostRun, BenchmarkPrintsAResultLineThatParses) {
    TempDir dir;
    RunResult r = run({kRom, "--benchmark", "120"}, {{"GENESIS_USER_DIR", dir.path.string()}});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string prefix = "ZERUVUZODUVIR_BENCHMARK ";
    ASSERT_EQ(r.out.rfind(prefix, 0), 0u) << r.out;
    EXPECT_NE(r.err.find("ZERUVUZODUVIR_BENCHMARK_RENDERER name="), std::string::npos);
    const auto j = nlohmann::json::parse(r.out.substr(prefix.size()));
    EXPECT_EQ(j["game"], "QZ5");
    EXPECT_EQ(j["frames"], 120);
    EXPECT_EQ(j["requested_frames"], 120);
    EXPECT_EQ(j["complete"], true);
    EXPECT_EQ(j["workload_scope"], "uncapped-core");
    EXPECT_EQ(j["audio_pushed_frames"], 0);
    EXPECT_GT(j["fps"].get<double>(), 0.0);
    EXPECT_EQ(j["state_fnv1a64"].get<std::string>().size(), 16u);
    EXPECT_GT(j["audio_flushes"].get<int>() + j["mixed_psg_frames"].get<int>(), -1);
    // A benchmark run leaves the feedback replays of real sessions alone.
    EXPECT_FALSE(fs::exists(dir / "logs/QZ5-feedback.replay"));
}

TEST(HostRun, UncappedMeasurementRunsWithTheAudioDevice) {
    TempDir dir;
    RunResult r = run({kRom, "--measure-runtime", "30", "--runtime-uncapped"},
                      {{"GENESIS_USER_DIR", dir.path.string()}});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string prefix = "ZERUVUZODUVIR_BENCHMARK ";
    ASSERT_EQ(r.out.rfind(prefix, 0), 0u) << r.out;
    const auto j = nlohmann::json::parse(r.out.substr(prefix.size()));
    EXPECT_EQ(j["frames"], 30);
    EXPECT_EQ(j["complete"], true);
    EXPECT_EQ(j["workload_scope"], "uncapped-runtime");
    EXPECT_EQ(j["audio_flushes"], 30);
    EXPECT_GT(j["audio_pushed_frames"].get<uint64_t>(), 0u);
}

// ---------------------------------------------------------------------------
// Capture runs

TEST(HostRun, CaptureWindowWritesEveryFifthFrame) {
    TempDir dir;
    const std::string out = dir / "frames";
    RunResult r = run({kRom, "--capture-out", out, "--capture-from", "10", "--capture-to", "19", "--capture-every",
                       "5", "--capture-size", "320x224"},
                      {{"GENESIS_USER_DIR", dir.path.string()}});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(out + "/frame_000000.png"));
    EXPECT_TRUE(fs::exists(out + "/frame_000001.png"));
    EXPECT_FALSE(fs::exists(out + "/frame_000002.png"));
    EXPECT_NE(r.err.find("[capture] frames_written=2 present=320x224 wav=none last_frame=20"), std::string::npos)
        << r.err;
}

TEST(HostRun, UnreachedCaptureFramesFailTheRun) {
    TempDir dir;
    const std::string out = dir / "frames";
    RunResult r = run({kRom, "--capture-out", out, "--capture-frame", "5", "--capture-frame", "9", "--max-frames",
                       "7", "--capture-size", "320x224"},
                      {{"GENESIS_USER_DIR", dir.path.string()}});
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_TRUE(fs::exists(out + "/frame_000000.png"));
    EXPECT_FALSE(fs::exists(out + "/frame_000001.png"));
}

// The golden picture of the showcase: four bars of 80 pixels over the top
// 104 rows, in the DAC's full-intensity colours.
TEST(HostRun, CapturedPictureMatchesTheGoldenBars) {
    TempDir dir;
    plain_picture_settings(dir);
    const std::string out = dir / "frames";
    RunResult r = run({kRom, "--capture-out", out, "--capture-frame", "10", "--max-frames", "10", "--capture-size",
                       "640x448"},
                      {{"GENESIS_USER_DIR", dir.path.string()}});
    ASSERT_EQ(r.code, 0) << r.err;
    Png png;
    ASSERT_TRUE(load_png(out + "/frame_000000.png", &png));
    ASSERT_EQ(png.w, 640);
    ASSERT_EQ(png.h, 448);
    const uint32_t bars[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    int mismatches = 0;
    for (int y = 0; y < 104; ++y)
        for (int x = 0; x < 320; ++x)
            if (png.at(2 * x + 1, 2 * y + 1) != bars[x / 80]) mismatches++;
    EXPECT_EQ(mismatches, 0);
    // Below the bars the scrolling checkerboard and the sprites show.
    EXPECT_NE(png.at(1, 2 * 200 + 1) | png.at(3, 2 * 200 + 1) | png.at(17, 2 * 201 + 1), 0u);
}

TEST(HostRun, PresentHashesEqualTheFrameBufferHashes) {
    TempDir dir;
    plain_picture_settings(dir);
    RunResult r = run({kRom, "--capture-present-hashes", dir / "present.txt", "--max-frames", "12", "--capture-size",
                       "640x448"},
                      {{"GENESIS_USER_DIR", dir.path.string()}, {"QZ5_VIDEO_HASHES", dir / "video.txt"}});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto present = lines_of(read_file(dir / "present.txt"));
    const auto video = lines_of(read_file(dir / "video.txt"));
    ASSERT_EQ(present.size(), 12u);
    ASSERT_EQ(video.size(), 12u);
    // Frame 1 is the one in which the program switches to 40 cells: the
    // frame-hash file keeps the width the frame started with, the window
    // shows the new one. From frame 2 on both see the same picture.
    for (size_t i = 1; i < present.size(); ++i) EXPECT_EQ(present[i], video[i]) << "frame " << i + 1;
}

// ---------------------------------------------------------------------------
// Debug switches do what their messages say

// The number after `key` in the last line that holds it, or -1.
long long number_after(const std::string &text, const std::string &key) {
    const size_t at = text.rfind(key);
    if (at == std::string::npos) return -1;
    return std::stoll(text.substr(at + key.size()));
}

TEST(HostSwitches, ShadowFmArmedRunsItsJobOnTheWorkerEveryFrame) {
    TempDir dir;
    RunResult r = run({kRom, "--turbo", "--max-frames", "120"},
                      {{"GENESIS_USER_DIR", dir.path.string()}, {"GENESIS_AUDIO_SHADOW", "1"}});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("[AUDIO-SHADOW] FM shadow ARMED (DAC=ym2612 (authentic ladder))"), std::string::npos)
        << r.err;
    // One shadow job per frame went to the worker (the machine has more than
    // one processor wherever these tests run).
    if (sysconf(_SC_NPROCESSORS_ONLN) > 1) {
        EXPECT_EQ(number_after(r.err, "[Engine work] mode=shadow completed="), 120);
    }

    // Switched off, or armed without workers: no worker, and nothing claims one.
    for (const auto &env : std::vector<std::map<std::string, std::string>>{
             {{"GENESIS_AUDIO_SHADOW", "0"}}, {{"GENESIS_AUDIO_SHADOW", "1"}, {"GENESIS_ENGINE_WORKERS", "off"}}}) {
        auto vars = env;
        vars["GENESIS_USER_DIR"] = dir.path.string();
        RunResult off = run({kRom, "--turbo", "--max-frames", "10"}, vars);
        ASSERT_EQ(off.code, 0) << off.err;
        EXPECT_EQ(off.err.find("[Engine work]"), std::string::npos) << off.err;
        EXPECT_EQ(off.err.find("ARMED") != std::string::npos, env.at("GENESIS_AUDIO_SHADOW") == "1") << off.err;
    }
}

// The rewind switches' line names the value the ring is built with, for
// numbers past what 32 bits hold too.
TEST(HostSwitches, TheRewindRingIsWhatTheSwitchesLineSays) {
    TempDir dir;
    struct Case {
        const char *name, *value;
        const char *line;  // the switch's line
        const char *ring;  // what the ring says it holds
    };
    const Case cases[] = {
        {"ZERUVUZODUVIR_REWIND_DEPTH", "2147483648",
         "ZERUVUZODUVIR_REWIND_DEPTH: '2147483648' is not allowed (a whole number from 4 to 240); using 240\n",
         "[rewind] 240 snapshots, one every 6 frames (24.0 seconds back)\n"},
        {"ZERUVUZODUVIR_REWIND_DEPTH", "4294967336",
         "ZERUVUZODUVIR_REWIND_DEPTH: '4294967336' is not allowed (a whole number from 4 to 240); using 240\n",
         "[rewind] 240 snapshots, one every 6 frames (24.0 seconds back)\n"},
        {"ZERUVUZODUVIR_REWIND_INTERVAL", "4294967297",
         "ZERUVUZODUVIR_REWIND_INTERVAL: '4294967297' is not allowed (a whole number from 1 to 60); using 60\n",
         "[rewind] 60 snapshots, one every 60 frames (60.0 seconds back)\n"},
        {"ZERUVUZODUVIR_REWIND_DEPTH", "-4294967200",
         "ZERUVUZODUVIR_REWIND_DEPTH: '-4294967200' is not allowed (a whole number from 4 to 240); using 4\n",
         "[rewind] 4 snapshots, one every 6 frames (0.4 seconds back)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        RunResult r = run({kRom, "--turbo", "--max-frames", "2"}, {{"GENESIS_USER_DIR", dir.path.string()}, {c.name, c.value}});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.ring), std::string::npos) << r.err;
    }
}

TEST(HostSwitches, YieldLogGetsALinePerCoSimulatedFrameWait) {
    TempDir dir;
    const std::string rom = read_file(kRom);
    // The showcase's frame wait is its own routine at $000308 (STOP #$2000).
    ASSERT_EQ((uint8_t)rom[0x308], 0x4E);
    ASSERT_EQ((uint8_t)rom[0x309], 0x72);
    RunResult r = run({kRom, "--turbo", "--max-frames", "40"},
                      {{"GENESIS_USER_DIR", dir.path.string()},
                       {"GENESIS_YIELD_LOG", dir / "yield.log"},
                       {"GENESIS_COSIM_WAITVBL_PC", "308"},
                       {"QZ5_VIDEO_HASHES", dir / "hashes.txt"}});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto lines = lines_of(read_file(dir / "yield.log"));
    ASSERT_GE(lines.size(), 30u) << r.err;
    EXPECT_EQ(lines[0], "# frame cycle_acc v_vblank_count vbla_routine");
    // Every line: frame, cycle count, the long word at address 0 (the initial
    // stack pointer $00FFFE00) and the first ROM byte.
    for (size_t i = 1; i < lines.size(); ++i) {
        unsigned long long frame = 0;
        unsigned cycles = 0, word = 0, first = 0;
        ASSERT_EQ(sscanf(lines[i].c_str(), "%llu %u %u %u", &frame, &cycles, &word, &first), 4) << lines[i];
        EXPECT_EQ(word, 0x00FFFE00u);
        EXPECT_EQ(first, 0u);
    }
    // The game keeps running through its waits: the scrolling picture moves.
    const auto hashes = lines_of(read_file(dir / "hashes.txt"));
    ASSERT_EQ(hashes.size(), 40u);
    EXPECT_NE(hashes[20].substr(hashes[20].find(',')), hashes[30].substr(hashes[30].find(',')));
}

// A switch the machine or the snapshot code reads deep in a run, some every
// frame: a bad value gets its one line once, and the run goes on with the
// default.
TEST(HostSwitches, ALowerLayersBadValueIsSaidOnceAndTheRunGoesOn) {
    const struct {
        const char *name, *value, *line;
    } cases[] = {
        {"GENESIS_COSIM_WAITVBL_PC", "30G",
         "GENESIS_COSIM_WAITVBL_PC: '30G' is not allowed (a hex number from 0 to FFFFFF); using none\n"},
        {"GENESIS_RB_PROBE", "often",
         "GENESIS_RB_PROBE: 'often' is not allowed (period[:depth], whole numbers in frames; period 0 is off); "
         "using no probe\n"},
        {"GENESIS_RB_SELFTEST", "soon",
         "GENESIS_RB_SELFTEST: 'soon' is not allowed (a whole number, 0 or more); using none\n"},
    };
    for (const auto &c : cases) {
        TempDir dir;
        RunResult r = run({kRom, "--turbo", "--max-frames", "40"},
                          {{"GENESIS_USER_DIR", dir.path.string()}, {c.name, c.value}});
        ASSERT_EQ(r.code, 0) << r.err;
        const size_t at = r.err.find(c.line);
        EXPECT_NE(at, std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(c.name, at + 1), std::string::npos) << "said twice: " << r.err;
    }
}

TEST(HostSwitches, DebugIniTurnsDebugModeOn) {
    TempDir dir;
    // Without debug.ini there is no audio-queue line; an empty debug.ini turns
    // debug mode on and the line appears at frame 300.
    // A high frame-rate target keeps the paced run short.
    const std::vector<std::string> args = {kRom, "--max-frames", "302", "--target-fps", "6000"};
    RunResult plain = run(args, {{"GENESIS_USER_DIR", dir.path.string()}});
    ASSERT_EQ(plain.code, 0) << plain.err;
    EXPECT_EQ(plain.err.find("[AUDIO-Q]"), std::string::npos);
    write_file(dir / "debug.ini", "");
    RunResult debug = run(args, {{"GENESIS_USER_DIR", dir.path.string()}});
    ASSERT_EQ(debug.code, 0) << debug.err;
    EXPECT_NE(debug.err.find("[AUDIO-Q] frame=300 "), std::string::npos) << debug.err;
}

// Debug mode says how deep the game fiber's stack has been used after each
// minute of play (3,600 frames) and at the end; a player's run says nothing.
TEST(HostSwitches, DebugModeSaysTheGameStackEachMinuteOfPlay) {
    TempDir dir;
    const std::vector<std::string> args = {kRom, "--turbo", "--max-frames", "3601"};
    write_file(dir / "debug.ini", "");
    RunResult debug = run(args, {{"GENESIS_USER_DIR", dir.path.string()}});
    ASSERT_EQ(debug.code, 0) << debug.err;
    size_t minute = 0, end = 0;
    for (const std::string &l : lines_of(debug.err)) {
        std::sscanf(l.c_str(), "[fiber] frame=3600 game stack high-water=%zu bytes", &minute);
        std::sscanf(l.c_str(), "[fiber] frame=3601 game stack high-water=%zu bytes", &end);
    }
    // The entry's frames at least; far less than the 32 MiB stack.
    EXPECT_GT(minute, 256u) << debug.err;
    EXPECT_LT(minute, 1048576u) << debug.err;
    EXPECT_EQ(end, minute) << "the showcase's frames all go as deep";
    fs::remove(dir / "debug.ini");
    RunResult plain = run(args, {{"GENESIS_USER_DIR", dir.path.string()}});
    ASSERT_EQ(plain.code, 0) << plain.err;
    EXPECT_EQ(plain.err.find("[fiber] frame="), std::string::npos) << plain.err;
}

// Lines for developers stay off a player's terminal: the end-of-run counters
// and how the loop ended need debug mode (debug.ini) or the timing report; the
// start-up's notes (window, renderer, settled values, fiber, evidence build,
// rewind sizes) debug mode; the launcher's notes its boot-timing switch.
TEST(HostSwitches, DevelopersLinesNeedTheirDebugSwitch) {
    const std::vector<std::string> kCounterLines = {"[INTERP] hybrid_jmp/call_interpret: ", "[VBLA] cvblank_fires=",
                                                    "[Z80-SYNC] service_syncs=", "[session] loop ended: "};
    const std::vector<std::string> kStartLines = {"[VIDEO-WIDESCREEN] requested ON (",
                                                  "[VIDEO] window ",
                                                  "[VIDEO] renderer name=",
                                                  "[fiber] game stack ",
                                                  "[display] interlace_display=",
                                                  "[pacer] target frame rate: ",
                                                  "[pacing] mode=",
                                                  "[evidence] build exe=",
                                                  "[rewind] snapshot size ",
                                                  "[rewind] local presentation ",
                                                  "[rewind] shutdown: "};
    const std::vector<std::string> kRenderer = {"[VIDEO] renderer name="};
    const std::vector<std::string> kLauncherLines = {"[tui] no flag sheet at assets/img/flags.png",
                                                     "[tui] color emoji backend: none", "[launcher] SDL runtime ",
                                                     "[launcher] desktop scale "};
    // Past the first rewind snapshot (every sixth frame).
    const std::vector<std::string> kGame = {kRom, "--max-frames", "12", "--target-fps", "6000"};
    const struct {
        const char *name;
        std::vector<std::string> args;  // none: the launcher, which draws three frames and closes
        std::map<std::string, std::string> env;
        bool debug_ini;
        const std::vector<std::string> &lines;
        bool shown;
    } kCases[] = {
        {"a game run: counters", kGame, {}, false, kCounterLines, false},
        {"a game run: start-up", kGame, {}, false, kStartLines, false},
        {"with debug.ini: counters", kGame, {}, true, kCounterLines, true},
        {"with debug.ini: start-up", kGame, {}, true, kStartLines, true},
        {"with the timing report", kGame, {{"GENESIS_HOST_TIMING_DUMP", "1"}}, false, kCounterLines, true},
        // A measurement names its renderer, for the window-cost bench.
        {"a measurement", {kRom, "--measure-runtime", "5", "--runtime-uncapped"}, {}, false, kRenderer, true},
        {"the launcher", {}, {{"SDL_VIDEODRIVER", "<unset>"}, {"LVK_SMOKE_FRAMES", "3"}}, false, kLauncherLines,
         false},
        {"the launcher with boot timing",
         {},
         {{"SDL_VIDEODRIVER", "<unset>"}, {"LVK_SMOKE_FRAMES", "3"}, {"LVK_BOOT_TIMING", "1"}},
         false,
         kLauncherLines,
         true},
    };
    for (const auto &c : kCases) {
        if (c.args.empty() && !have_display()) continue;  // the launcher needs a display
        TempDir dir;
        if (c.debug_ini) write_file(dir / "debug.ini", "");
        std::map<std::string, std::string> env = c.env;
        env["GENESIS_USER_DIR"] = dir.path.string();
        RunResult r = run(c.args, env);
        ASSERT_EQ(r.code, 0) << c.name << "\n" << r.err;
        for (const std::string &line : c.lines)
            EXPECT_EQ(r.err.find(line) != std::string::npos, c.shown) << c.name << ": " << line << "\n" << r.err;
    }
}

// A script's state load restarts the game's fiber and its EXIT ends the run
// early: neither says so on a player's terminal, and both do with debug.ini.
TEST(HostSwitches, AScriptsLoadAndExitKeepDevelopersLinesToDebugMode) {
    const std::vector<std::string> kLines = {"[fiber] restarted game fiber at $", "[Z80-SYNC] service_syncs="};
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "with debug.ini" : "without");
        TempDir dir;
        if (debug) write_file(dir / "debug.ini", "");
        write_file(dir / "script.txt", "WAIT 5\nSAVE_STATE s.bin\nWAIT 2\nLOAD_STATE s.bin\nWAIT 2\nEXIT 3\n");
        RunResult r = run({kRom, "--input-script", dir / "script.txt", "--max-frames", "100", "--target-fps", "6000"},
                          {{"GENESIS_USER_DIR", dir.path.string()}});
        ASSERT_EQ(r.code, 3) << r.err;
        ASSERT_NE(r.err.find("[LOAD] loaded "), std::string::npos) << r.err;
        for (const std::string &line : kLines) EXPECT_EQ(r.err.find(line) != std::string::npos, debug) << line << "\n" << r.err;
    }
}

// ---------------------------------------------------------------------------
// Save RAM

std::string expected_sram() {
    std::string s(512, '\0');
    for (int i = 0; i < 16; ++i) s[i] = (char)i;
    return s;
}

TEST(HostRun, SaveRamIsInItsFileAfterANormalExit) {
    TempDir dir;
    RunResult r = run({kRom, "--max-frames", "20"}, {{"GENESIS_USER_DIR", dir.path.string()}});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(read_file(dir / "host_showcase.srm"), expected_sram());
}

TEST(HostRun, SaveRamSurvivesAKillOnceHandedToTheWriter) {
    TempDir dir;
    int out_fd, err_fd;
    pid_t pid = spawn({kRom, "--turbo", "--max-frames", "1000000"}, {{"GENESIS_USER_DIR", dir.path.string()}},
                      &out_fd, &err_fd);
    ASSERT_GT(pid, 0);
    RunResult r;
    pump(out_fd, err_fd, &r, "[SRAM] wrote");
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_NE(r.err.find("[SRAM] wrote 512 bytes of save RAM"), std::string::npos) << r.err;
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(read_file(dir / "host_showcase.srm"), expected_sram());
}

// ---------------------------------------------------------------------------
// Keyboard to pad port, in this process

const uint8_t *s_fake_keys;
const uint8_t *fake_keyboard(int *count) {
    *count = SDL_NUM_SCANCODES;
    return s_fake_keys;
}

TEST(HostInput, KeyboardButtonsReachTheGamesPadRead) {
    input_map_set_defaults();
    boot_showcase();
    g_input_keyboard_state = fake_keyboard;
    static uint8_t keys[SDL_NUM_SCANCODES];
    s_fake_keys = keys;
    struct Case {
        int button;  // index into the key table
        uint16_t ram_bits;
    };
    // Up, Right, A, Start and B as the showcase stores them.
    const Case cases[] = {{0, 0x01}, {3, 0x08}, {4, 0x40}, {7, 0x80}, {5, 0x10}};
    for (const Case &c : cases) {
        memset(keys, 0, sizeof keys);
        keys[kGenDefaultKeyP1[c.button]] = 1;
        for (int f = 0; f < 3; ++f) {
            GenesisSimInput in{};
            collect_sim_input(&in);
            ASSERT_EQ(genesis_sim_step(&in, nullptr, nullptr), 1);
        }
        const uint16_t word = (uint16_t)(g_ram[8] << 8 | g_ram[9]);
        EXPECT_EQ(word, c.ram_bits) << kGenKeyName[c.button];
    }
    memset(keys, 0, sizeof keys);
    GenesisSimInput in{};
    collect_sim_input(&in);
    ASSERT_EQ(genesis_sim_step(&in, nullptr, nullptr), 1);
    EXPECT_EQ(g_ram[9], 0);
}

// ---------------------------------------------------------------------------
// A real window (under Xvfb in CI)

TEST(HostWindow, OpensPresentsTogglesFullscreenAndQuitsCleanly) {
    if (!have_display()) GTEST_SKIP() << "no X display";
    TempDir dir;
    write_file(dir / "debug.ini", "");  // for the window's line
    RunResult r = run({kRom, "--max-frames", "40"}, {{"GENESIS_USER_DIR", dir.path.string()},
                                                     {"SDL_VIDEODRIVER", "<unset>"},
                                                     {"GENESIS_TEST_KEYS", "5:f11,20:f11"},
                                                     {"GENESIS_SCREENSHOT_AT_EXIT", dir / "exit.png"}});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("[VIDEO] window 896x504 (16:9 widescreen)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[DONE] 40 frames completed"), std::string::npos) << r.err;
    Png png;
    ASSERT_TRUE(load_png(dir / "exit.png", &png));
}

TEST(HostWindow, FullscreenToggleGoesBothWays) {
    if (!have_display()) GTEST_SKIP() << "no X display";
    unsetenv("SDL_VIDEODRIVER");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    SDL_Window *w = SDL_CreateWindow("t", 0, 0, 640, 448, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    ASSERT_NE(w, nullptr);
    SDL_Renderer *r = SDL_CreateRenderer(w, -1, 0);
    ASSERT_NE(r, nullptr);
    g_app_config.fullscreen = 0;
    host_toggle_fullscreen(w, r);
    EXPECT_TRUE(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    host_toggle_fullscreen(w, r);
    EXPECT_FALSE(SDL_GetWindowFlags(w) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP));
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(w);
    SDL_Quit();
}

// QZ5_RUN_AS_ORIGINAL plays at the console's speed for the run; a change in
// the menu (Volume, Left) rewrites settings.ini with the user's own setting,
// not the switch's.
TEST(HostRun, TheEnvironmentsSpeedSwitchIsNotStored) {
    TempDir dir;
    write_file(dir / "settings.ini", "[gameplay]\nrun_as_original = 0\n[audio]\nvolume = 100\n");
    // Escape, down to "Audio", into it, Left on "Volume".
    RunResult r = run({kRom, "--max-frames", "20"}, {{"GENESIS_USER_DIR", dir.path.string()},
                                                     {"QZ5_RUN_AS_ORIGINAL", "1"},
                                                     {"GENESIS_TEST_KEYS", "4:esc,6:down,8:down,10:return,12:left"}});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string text = read_file(dir / "settings.ini");
    EXPECT_NE(text.find("volume = 95\n"), std::string::npos) << text;
    EXPECT_NE(text.find("run_as_original = 0\n"), std::string::npos) << text;
}

// The sizes the picture is drawn for, in order, from the display trace.
std::vector<std::string> traced_outputs(const std::string &err) {
    std::vector<std::string> sizes;
    for (size_t at = err.find("[display] "); at != std::string::npos; at = err.find("[display] ", at + 1)) {
        const size_t o = err.find(" output=", at);
        if (o == std::string::npos) break;
        const std::string size = err.substr(o + 8, err.find(' ', o + 8) - (o + 8));
        if (sizes.empty() || sizes.back() != size) sizes.push_back(size);
    }
    return sizes;
}

// Window scale 2 at start, then the menu's Window scale to 3, 2 and 1: the
// window keeps the shape start-up gives (16:9 at 28 cells of 16 by 9 with
// widescreen, 320 x 224 steps without).
TEST(HostWindow, TheMenusWindowScaleKeepsTheStartUpShape) {
    if (!have_display()) GTEST_SKIP() << "no X display";
    // Widescreen starts at scale 1: its scale 3 (1344 wide) has no room on a
    // 1280-wide screen.
    const struct {
        bool widescreen;
        const char *start_line;
        std::vector<std::string> sizes;
    } kCases[] = {
        {true, "[VIDEO] window 448x252 (16:9 widescreen)", {"448x252", "896x504", "448x252"}},
        {false, "[VIDEO] window 640x448 (4:3)", {"640x448", "960x672", "640x448", "320x224"}},
    };
    for (const auto &c : kCases) {
        TempDir dir;
        if (!c.widescreen) plain_picture_settings(dir);
        else write_file(dir / "settings.ini", "[video]\nwindow_scale = 1\n");
        write_file(dir / "debug.ini", "");  // for the window's start line
        // Escape, into "Display", down to "Window scale", Right, Left, Left.
        RunResult r = run({kRom, "--max-frames", "40"},
                          {{"GENESIS_USER_DIR", dir.path.string()},
                           {"SDL_VIDEODRIVER", "<unset>"},
                           {"GENESIS_DISPLAY_TRACE", "1"},
                           {"GENESIS_TEST_KEYS", "4:esc,6:return,8:down,10:right,20:left,30:left"}});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.err.find(c.start_line), std::string::npos) << r.err;
        EXPECT_EQ(traced_outputs(r.err), c.sizes) << r.err;
    }
}

// Over the open menu the fullscreen keys toggle as over the game: each of
// F11, Ctrl+F and Alt+Enter fills the 1280x1024 screen and leaves it.
TEST(HostWindow, TheFullscreenKeysToggleOverTheMenu) {
    if (!have_display()) GTEST_SKIP() << "no X display";
    TempDir dir;
    plain_picture_settings(dir);
    RunResult r = run({kRom, "--max-frames", "60"},
                      {{"GENESIS_USER_DIR", dir.path.string()},
                       {"SDL_VIDEODRIVER", "<unset>"},
                       {"GENESIS_DISPLAY_TRACE", "1"},
                       {"GENESIS_TEST_KEYS", "4:esc,10:f11,18:f11,26:ctrlf,34:ctrlf,42:altreturn,50:altreturn"}});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> want = {"640x448", "1280x1024", "640x448", "1280x1024",
                                           "640x448", "1280x1024", "640x448"};
    EXPECT_EQ(traced_outputs(r.err), want) << r.err;
}

// The window's size at each scale with widescreen at its 8 columns a side
// (28 blocks of 16 x 9 pixels), worked out by hand.
const int kWideSizes[9][2] = {{0, 0},       {448, 252},   {896, 504},   {1344, 756}, {1792, 1008},
                              {2240, 1260}, {2688, 1512}, {3136, 1764}, {3584, 2016}};

// The largest scale up to `chosen` whose window fits w x h.
int largest_fitting(int chosen, int w, int h) {
    int s = chosen > 8 ? 8 : chosen;
    while (s > 1 && (kWideSizes[s][0] > w || kWideSizes[s][1] > h)) --s;
    return s;
}


// One pixel of what the window shows, read back from the X server as a screen
// grabber would (0xFF000000 when it cannot be read).
uint32_t shown_pixel(SDL_Window *w, int x, int y) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return 0xFF000000u;
    XSync(info.info.x11.display, False);
    XImage *img = XGetImage(info.info.x11.display, info.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return 0xFF000000u;
    const uint32_t v = (uint32_t)XGetPixel(img, 0, 0) & 0xFFFFFFu;
    XDestroyImage(img);
    return v;
}

void pump_for(int ms) {
    const Uint32 end = SDL_GetTicks() + (Uint32)ms;
    SDL_Event e;
    while (SDL_GetTicks() < end) {
        while (SDL_PollEvent(&e)) {
        }
        SDL_Delay(10);
    }
}

struct ShownPixel {
    int x, y;
    uint32_t rgb;
};

// Draws a red 320 x 224 picture (black around it) until the window shows
// every pixel of `shown` or three seconds pass: a loaded X server shows the
// frames late (a cropped picture never shows them). Then checks each one.
void expect_picture_shown(SDL_Window *w, SDL_Renderer *r, const std::vector<ShownPixel> &shown) {
    auto all_shown = [&] {
        for (const auto &c : shown)
            if (shown_pixel(w, c.x, c.y) != c.rgb) return false;
        return true;
    };
    for (int tries = 0; tries < 30; ++tries) {
        SDL_RaiseWindow(w);  // above any other test's window
        for (int i = 0; i < 2; ++i) {
            SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
            SDL_RenderClear(r);
            SDL_SetRenderDrawColor(r, 255, 0, 0, 255);
            const SDL_Rect all = {0, 0, 320, 224};
            SDL_RenderFillRect(r, &all);
            SDL_RenderPresent(r);
        }
        pump_for(100);
        if (all_shown()) break;
    }
    for (const auto &c : shown) EXPECT_EQ(shown_pixel(w, c.x, c.y), c.rgb) << c.x << "," << c.y;
}

std::string rect_text(const SDL_Rect &g) {
    return std::to_string(g.x) + "," + std::to_string(g.y) + " " + std::to_string(g.w) + "x" + std::to_string(g.h);
}

// The X window's own place and size, as the server has it, on the screen.
SDL_Rect x_geometry(SDL_Window *w) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    SDL_Rect g = {0, 0, 0, 0};
    if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return g;
    XSync(info.info.x11.display, False);
    // In screen coordinates: a window manager puts the window inside its frame.
    XWindowAttributes a;
    Window child;
    int x = 0, y = 0;
    if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &a) &&
        XTranslateCoordinates(info.info.x11.display, info.info.x11.window,
                              DefaultRootWindow(info.info.x11.display), 0, 0, &x, &y, &child))
        g = {x, y, a.width, a.height};
    return g;
}

// The menu's value texts, top to bottom, as the menu lays them out.
std::vector<std::string> menu_values(const tarvex_runtime_ui *ui) {
    MenuLayout L;
    tarvex_runtime_ui_layout(ui, 320, 224, &L);
    std::vector<std::string> out;
    for (int i = 0; i < L.count; ++i)
        if (L.texts[i].role == kMenuRowValue) out.push_back(L.texts[i].text);
    return out;
}

// The menu's Window scale stepped up from 1 to past 8 with the window in the
// screen's bottom-right corner: each step the screen has room for grows the
// window there and keeps it on the screen; a step past the largest that
// fits changes nothing, and the row says the scale in effect. A hand-edited
// 20 shows as the largest that fits, and one step down is stored.
TEST(HostWindow, TheMenusWindowScaleStopsAtTheLargestThatFits) {
    if (!have_display()) GTEST_SKIP() << "no X display";
    unsetenv("SDL_VIDEODRIVER");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    SDL_Rect screen;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &screen), 0);
    TempDir dir;
    app_config_set_defaults();
    snprintf(g_host.settings_path, sizeof g_host.settings_path, "%s", (dir / "settings.ini").c_str());
    g_app_config.window_scale = 1;
    g_host.ws.cells = 8;
    s_presentation_mode = 1;
    SDL_Window *w = SDL_CreateWindow("t", screen.x + screen.w - 448, screen.y + screen.h - 252, 448, 252,
                                     SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    ASSERT_NE(w, nullptr);
    g_host.window = w;
    runtime_menu_create();
    tarvex_runtime_ui *ui = s_runtime_ui.menu;
    ASSERT_NE(ui, nullptr);
    tarvex_runtime_ui_open(ui);
    ASSERT_STREQ(ui->page_names[ui->page], "Display");
    tarvex_runtime_ui_key(ui, kUiKeyAccept, 0);
    tarvex_runtime_ui_key(ui, kUiKeyDown, 0);
    const tarvex_runtime_ui_item *row = tarvex_runtime_ui_page_entry(ui, ui->selected, nullptr, 0);
    ASSERT_TRUE(row && strcmp(row->id, "display.window_scale") == 0);
    const int most = largest_fitting(8, screen.w, screen.h);
    pump_for(200);
    for (int press = 2; press <= 9; ++press) {
        SCOPED_TRACE("Right to " + std::to_string(press));
        tarvex_runtime_ui_key(ui, kUiKeyRight, 0);
        pump_for(200);
        const int want = press < most ? press : most;
        const SDL_Rect g = x_geometry(w);
        EXPECT_EQ(g.w, kWideSizes[want][0]) << rect_text(g);
        EXPECT_EQ(g.h, kWideSizes[want][1]) << rect_text(g);
        EXPECT_GE(g.x, screen.x) << rect_text(g);
        EXPECT_GE(g.y, screen.y) << rect_text(g);
        EXPECT_LE(g.x + g.w, screen.x + screen.w) << rect_text(g);
        EXPECT_LE(g.y + g.h, screen.y + screen.h) << rect_text(g);
        ASSERT_GE(menu_values(ui).size(), 2u);
        EXPECT_EQ(menu_values(ui)[1], std::to_string(want));
        EXPECT_EQ(g_app_config.window_scale, want);
    }
    EXPECT_STREQ(ui->status, "Largest that fits this screen");
    g_app_config.window_scale = 20;
    EXPECT_EQ(menu_values(ui)[1], std::to_string(most));
    if (most > 1) {
        tarvex_runtime_ui_key(ui, kUiKeyLeft, 0);
        EXPECT_EQ(g_app_config.window_scale, most - 1);
        EXPECT_EQ(menu_values(ui)[1], std::to_string(most - 1));
    }
    tarvex_runtime_ui_close(ui);
    s_runtime_ui.window = g_host.window = nullptr;
    s_presentation_mode = 0;
    g_host.settings_path[0] = '\0';
    app_config_set_defaults();
    SDL_DestroyWindow(w);
    SDL_Quit();
}

// A key press as the frame loop's event pass takes it.
void press(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
    host_handle_events();
}

// The game's 640x448 window at window scale 2 (320 x 224 steps) with its
// menu, the settings written to `settings`; all gone again at the end.
struct MenuWindow {
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    tarvex_runtime_ui *ui = nullptr;
    bool open(const fs::path &settings) {
        app_config_set_defaults();
        snprintf(g_host.settings_path, sizeof g_host.settings_path, "%s", settings.c_str());
        g_app_config.window_scale = 2;
        s_presentation_mode = 0;
        window = SDL_CreateWindow("t", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 448,
                                  SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
        renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
        if (!renderer) return false;
        g_host.window = window;
        g_host.renderer = renderer;
        host_remember_windowed_size(640, 448);
        runtime_menu_create();
        ui = s_runtime_ui.menu;
        return ui != nullptr;
    }
    ~MenuWindow() {
        runtime_menu_destroy();
        s_runtime_ui = RuntimeUiHost{};
        g_host.window = nullptr;
        g_host.renderer = nullptr;
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
    }
};

// Fullscreen entered and left each way a user has (three hot keys and the
// menu's row), with the window scale changed from 2 to 3 while fullscreen
// and back to 2 while windowed: the menu's rows say the mode and the scale
// the window has, the file holds the scale, and leaving fullscreen gives the
// window of the scale last chosen (320 x 224 steps, by hand: 640x448, 960x672).
TEST(HostWindow, TheMenusRowsReadTheWindowInEveryMode) {
    if (!have_display()) GTEST_SKIP() << "no X display";
    unsetenv("SDL_VIDEODRIVER");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    SDL_Rect screen;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &screen), 0);
    if (screen.w < 1000 || screen.h < 740) {
        SDL_Quit();
        GTEST_SKIP() << "a 960x672 window needs room";
    }
    struct Way {
        const char *name;
        SDL_Keycode key;  // 0: the menu's Fullscreen row
        Uint16 mod;
    };
    const Way kWays[] = {{"F11", SDLK_F11, KMOD_NONE},
                         {"Alt+Enter", SDLK_RETURN, KMOD_LALT},
                         {"Ctrl+F", SDLK_f, KMOD_LCTRL},
                         {"the Fullscreen row", 0, KMOD_NONE}};
    TempDir dir;
    for (const Way &way : kWays) {
        SCOPED_TRACE(way.name);
        MenuWindow game;
        ASSERT_TRUE(game.open(dir / "settings.ini"));
        SDL_Window *w = game.window;
        tarvex_runtime_ui *ui = game.ui;
        pump_for(200);
        // The menu on its Display page (Fullscreen, Window scale, ...), and
        // closed again.
        auto open_display = [&] {
            press(SDLK_ESCAPE);
            ASSERT_TRUE(tarvex_runtime_ui_is_open(ui));
            ASSERT_STREQ(ui->page_names[ui->page], "Display");
            press(SDLK_RETURN);
        };
        auto close_menu = [&] {
            press(SDLK_ESCAPE);
            press(SDLK_ESCAPE);
            ASSERT_FALSE(tarvex_runtime_ui_is_open(ui));
        };
        // Fullscreen in or out the chosen way; the row's way goes Right from
        // Windowed to Borderless and Left back.
        auto toggle = [&](bool in) {
            if (way.key) {
                press(way.key, way.mod);
            } else {
                open_display();
                press(in ? SDLK_RIGHT : SDLK_LEFT);
                close_menu();
            }
            pump_for(300);
        };
        auto expect_rows = [&](const char *mode, const char *scale) {
            open_display();
            const std::vector<std::string> values = menu_values(ui);
            ASSERT_GE(values.size(), 2u);
            EXPECT_EQ(values[0], mode);
            EXPECT_EQ(values[1], scale);
        };
        auto expect_window = [&](const char *size) {
            int ww = 0, wh = 0;
            SDL_GetWindowSize(w, &ww, &wh);
            EXPECT_EQ(std::to_string(ww) + "x" + std::to_string(wh), size);
            const SDL_Rect g = x_geometry(w);
            EXPECT_EQ(std::to_string(g.w) + "x" + std::to_string(g.h), size) << rect_text(g);
        };

        toggle(true);
        expect_rows("Borderless", "2");
        press(SDLK_DOWN);
        press(SDLK_RIGHT);  // Window scale 2 -> 3 in fullscreen
        EXPECT_EQ(menu_values(ui)[1], "3");
        EXPECT_STREQ(ui->status, "Saved");
        EXPECT_NE(read_file(dir / "settings.ini").find("window_scale = 3\n"), std::string::npos);
        close_menu();
        toggle(false);
        expect_window("960x672");
        expect_rows("Windowed", "3");
        press(SDLK_DOWN);
        press(SDLK_LEFT);  // and back to 2 in the window
        pump_for(300);
        expect_window("640x448");
        close_menu();
        toggle(true);
        expect_rows("Borderless", "2");
        close_menu();
        toggle(false);
        expect_window("640x448");
        EXPECT_NE(read_file(dir / "settings.ini").find("window_scale = 2\n"), std::string::npos);
    }
    g_host.settings_path[0] = '\0';
    app_config_set_defaults();
    SDL_Quit();
}

// Started fullscreen and left by F11: the menu's Fullscreen row reads the
// window (Windowed) and the file holds the choice; a setting changed
// without the window following is not what the row shows.
TEST(HostWindow, AfterF11TheFullscreenRowReadsTheWindow) {
    if (!have_display()) GTEST_SKIP() << "no X display";
    unsetenv("SDL_VIDEODRIVER");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    TempDir dir;
    {
        MenuWindow game;
        ASSERT_TRUE(game.open(dir / "settings.ini"));
        tarvex_runtime_ui *ui = game.ui;
        g_app_config.fullscreen = 1;
        host_set_fullscreen(game.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        pump_for(300);
        ASSERT_EQ(host_window_fullscreen_mode(game.window), 1);
        press(SDLK_F11);
        pump_for(300);
        EXPECT_EQ(host_window_fullscreen_mode(game.window), 0);
        const std::string text = read_file(dir / "settings.ini");
        EXPECT_NE(text.find("\nfullscreen = 0\n"), std::string::npos) << text;
        auto fullscreen_row = [&] {
            press(SDLK_ESCAPE);
            press(SDLK_RETURN);  // the Display page
            const std::vector<std::string> values = menu_values(ui);
            press(SDLK_ESCAPE);
            press(SDLK_ESCAPE);
            return values.empty() ? std::string() : values[0];
        };
        EXPECT_EQ(fullscreen_row(), "Windowed");
        g_app_config.fullscreen = 2;
        EXPECT_EQ(fullscreen_row(), "Windowed");
    }
    g_host.settings_path[0] = '\0';
    app_config_set_defaults();
    SDL_Quit();
}

// Under a window manager (openbox, on a 1600x1000 screen of its own), the
// window scale raised from 2 to 3 in fullscreen, entered by F11 and by the
// menu's row: leaving it gives the 960x672 window about the 640x448 one's
// centre (by hand: 160 left and 112 up of where it was), its frame on the
// screen; lowered to 2 again in the window, it is back where it started.
TEST(HostWindow, UnderAWindowManagerAScaleChosenInFullscreenKeepsTheWindowsCentre) {
    WmDisplay wm;
    const std::string why = wm.start(1600, 1000);
    if (!why.empty()) GTEST_SKIP() << why;
    unsetenv("SDL_VIDEODRIVER");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    TempDir dir;
    for (const bool by_row : {false, true}) {
        SCOPED_TRACE(by_row ? "the Fullscreen row" : "F11");
        MenuWindow game;
        ASSERT_TRUE(game.open(dir / "settings.ini"));
        SDL_Window *w = game.window;
        pump_for(300);
        ASSERT_TRUE(host_window_manager_present(w));
        const SDL_Rect start = x_geometry(w);
        ASSERT_EQ(start.w, 640);
        ASSERT_EQ(start.h, 448);
        auto display_page = [&] {
            press(SDLK_ESCAPE);
            press(SDLK_RETURN);
        };
        auto close_menu = [&] {
            press(SDLK_ESCAPE);
            press(SDLK_ESCAPE);
        };
        auto toggle = [&](bool in) {
            if (by_row) {
                display_page();
                press(in ? SDLK_RIGHT : SDLK_LEFT);
                close_menu();
            } else {
                press(SDLK_F11);
            }
            pump_for(400);
        };
        toggle(true);
        display_page();
        press(SDLK_DOWN);
        press(SDLK_RIGHT);  // Window scale 2 -> 3 in fullscreen
        close_menu();
        toggle(false);
        const SDL_Rect want = {start.x - 160, start.y - 112, 960, 672};
        EXPECT_EQ(rect_text(x_geometry(w)), rect_text(want));
        int top = 0, left = 0, bottom = 0, right = 0;
        SDL_GetWindowBordersSize(w, &top, &left, &bottom, &right);
        EXPECT_GT(top, 0) << "openbox puts a title bar on it";
        const SDL_Rect g = x_geometry(w);
        EXPECT_GE(g.y - top, 0) << rect_text(g);
        EXPECT_LE(g.y + g.h + bottom, 1000) << rect_text(g);
        display_page();
        press(SDLK_DOWN);
        press(SDLK_LEFT);  // and back to 2 in the window
        close_menu();
        pump_for(400);
        EXPECT_EQ(rect_text(x_geometry(w)), rect_text(start));
    }
    g_host.settings_path[0] = '\0';
    app_config_set_defaults();
    SDL_Quit();
}

// With no window manager the X window never changes size, so nothing says the
// windowed size is back; the picture must fill the window again all the same.
TEST(HostWindow, LeavingFullscreenTheWholePictureFillsTheWindowAgain) {
    if (!have_display()) GTEST_SKIP() << "no X display";
    unsetenv("SDL_VIDEODRIVER");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    SDL_Window *w = SDL_CreateWindow("t", 0, 0, 896, 504,
                                     SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    ASSERT_NE(w, nullptr);
    SDL_Renderer *r = SDL_CreateRenderer(w, -1, 0);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(SDL_RenderSetLogicalSize(r, 320, 224), 0);
    g_app_config.fullscreen = 0;
    pump_for(200);
    host_toggle_fullscreen(w, r);  // Alt+Enter
    pump_for(300);
    host_toggle_fullscreen(w, r);  // and again
    pump_for(300);
    int ww = 0, wh = 0;
    SDL_GetWindowSize(w, &ww, &wh);
    EXPECT_EQ(ww, 896);
    EXPECT_EQ(wh, 504);
    // 320x224 scaled by 504 / 224 = 2.25 is 720x504, centred: x 88 to 807.
    expect_picture_shown(w, r,
                         {{88, 0, 0xFF0000u}, {807, 0, 0xFF0000u}, {88, 503, 0xFF0000u}, {807, 503, 0xFF0000u},
                          {448, 252, 0xFF0000u}, {87, 252, 0x000000u}, {808, 252, 0x000000u}});
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(w);
    SDL_Quit();
}

// Without a window manager nobody makes the window cover the screen; the
// whole picture must fill it all the same, in its aspect, for both kinds of
// fullscreen, and leaving puts the window back where it was.
TEST(HostWindow, EnteringFullscreenTheWholePictureFillsTheScreen) {
    if (!have_display()) GTEST_SKIP() << "no X display";
    unsetenv("SDL_VIDEODRIVER");
    for (const int kind : {1, 2}) {  // [video] fullscreen: desktop, exclusive
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
        SDL_Rect screen;
        ASSERT_EQ(SDL_GetDisplayBounds(0, &screen), 0);
        if (screen.w != 1280 || screen.h != 1024) {
            SDL_Quit();
            GTEST_SKIP() << "the sizes below are for a 1280x1024 screen (xvfb-run -s \"-screen 0 1280x1024x24\")";
        }
        SDL_Window *w = SDL_CreateWindow("t", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 448,
                                         SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        ASSERT_NE(w, nullptr);
        // No OpenGL driver in this process: its threads can crash the leak
        // checker at exit, and the window's size is what is tested here.
        SDL_Renderer *r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(SDL_RenderSetLogicalSize(r, 320, 224), 0);
        g_app_config.fullscreen = kind;
        pump_for(200);
        const SDL_Rect before = x_geometry(w);
        ASSERT_EQ(before.w, 640);
        host_toggle_fullscreen(w, r);
        pump_for(300);
        ASSERT_EQ(rect_text(x_geometry(w)), "0,0 1280x1024") << "kind " << kind;
        SDL_Rect output = {0, 0, 0, 0};
        SDL_GetRendererOutputSize(r, &output.w, &output.h);
        EXPECT_EQ(rect_text(output), "0,0 1280x1024");
        // 320x224 at 1280 / 320 = 4 is 1280x896, bars of 64 rows above and below.
        expect_picture_shown(w, r,
                             {{0, 64, 0xFF0000u}, {1279, 64, 0xFF0000u}, {0, 959, 0xFF0000u}, {1279, 959, 0xFF0000u},
                              {640, 512, 0xFF0000u}, {640, 63, 0x000000u}, {640, 960, 0x000000u}});
        host_toggle_fullscreen(w, r);
        pump_for(300);
        EXPECT_EQ(rect_text(x_geometry(w)), rect_text(before)) << "kind " << kind;
        SDL_DestroyRenderer(r);
        SDL_DestroyWindow(w);
        SDL_Quit();
    }
}

// The shown window of `pid` at or under `w` (a window manager puts the
// game's window inside a frame of its own), in screen coordinates.
bool find_shown_window_of(Display *d, Window w, Atom pid_atom, pid_t pid, SDL_Rect *g) {
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char *value = nullptr;
    bool found = false;
    if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &value) ==
            Success &&
        value && n == 1 && (pid_t) * (unsigned long *)value == pid) {
        XWindowAttributes a;
        Window child;
        int x = 0, y = 0;
        if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable &&
            XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child)) {
            *g = {x, y, a.width, a.height};
            found = true;
        }
    }
    if (value) XFree(value);
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned count = 0;
    if (!found && XQueryTree(d, w, &root, &parent, &kids, &count))
        for (unsigned i = 0; i < count && !found; ++i) found = find_shown_window_of(d, kids[i], pid_atom, pid, g);
    if (kids) XFree(kids);
    return found;
}

// The shown top-level X window of a process, as the server has it (zero size
// when there is none), and the screen's size.
SDL_Rect x_geometry_of(pid_t pid, int *screen_w, int *screen_h) {
    SDL_Rect g = {0, 0, 0, 0};
    Display *d = XOpenDisplay(nullptr);
    if (!d) return g;
    *screen_w = DisplayWidth(d, DefaultScreen(d));
    *screen_h = DisplayHeight(d, DefaultScreen(d));
    const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", True);
    if (pid_atom != None) find_shown_window_of(d, DefaultRootWindow(d), pid_atom, pid, &g);
    XCloseDisplay(d);
    return g;
}

// Whether a window manager of the desktop standard runs on the display.
bool window_manager_runs() {
    Display *d = XOpenDisplay(nullptr);
    if (!d) return false;
    const bool runs = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True) != None;
    XCloseDisplay(d);
    return runs;
}

// The game's window as the server has it, with the command server holding
// the game before its first frame, and the screen's size.
SDL_Rect window_before_frame_zero(const TempDir &dir, SDL_Rect *screen, std::string *err = nullptr) {
    const int port = free_loopback_port();
    LiveProcess p({kRom, "--port", std::to_string(port)}, {{"GENESIS_OWNER_REVIEW", "1"},
                                                          {"GENESIS_USER_DIR", dir.path.string()},
                                                          {"SDL_VIDEODRIVER", "<unset>"}});
    if (!p.wait_for("paused before frame 0")) {
        ADD_FAILURE() << p.stderr_text();
        return SDL_Rect{0, 0, 0, 0};
    }
    const SDL_Rect g = x_geometry_of(p.pid, &screen->w, &screen->h);
    if (err) *err = p.stderr_text();
    return g;
}

// [video] fullscreen set in the launcher or settings.ini: the game's window
// covers the screen from the start, with no window manager to do it. The
// command server holds the game before its first frame, window open.
TEST(HostWindow, StartedFullscreenTheWindowCoversTheScreen) {
    if (!have_display()) GTEST_SKIP() << "no X display";
    for (const char *kind : {"1", "2"}) {  // desktop, exclusive
        TempDir dir;
        write_file(dir / "settings.ini", std::string("[video]\nfullscreen = ") + kind + "\n");
        SDL_Rect screen = {0, 0, 0, 0};
        const SDL_Rect g = window_before_frame_zero(dir, &screen);
        EXPECT_EQ(rect_text(g), rect_text(screen)) << "fullscreen " << kind;
    }
}

// A scale too large for the screen, chosen or hand-edited: the window
// opens at the largest scale that fits, centred on the screen, and
// settings.ini keeps the value as the user wrote it. A value the file may
// not hold gets one line naming the scale the window opened at.
TEST(HostWindow, AScaleTooLargeForTheScreenOpensAtTheLargestThatFits) {
    if (!have_display()) GTEST_SKIP() << "no X display";
    for (const char *scale : {"8", "20"}) {
        TempDir dir;
        const std::string ini = std::string("[video]\nwindow_scale = ") + scale + "\n";
        write_file(dir / "settings.ini", ini);
        SDL_Rect screen = {0, 0, 0, 0};
        std::string err;
        const SDL_Rect g = window_before_frame_zero(dir, &screen, &err);
        const int want = largest_fitting(atoi(scale), screen.w, screen.h);
        const int w = kWideSizes[want][0], h = kWideSizes[want][1];
        SCOPED_TRACE(std::string("window_scale ") + scale + " on " + std::to_string(screen.w) + "x" +
                     std::to_string(screen.h) + ": " + rect_text(g));
        if (!window_manager_runs()) {
            EXPECT_EQ(rect_text(g), rect_text(SDL_Rect{(screen.w - w) / 2, (screen.h - h) / 2, w, h}));
        } else {
            // A window manager's frame and placement move it; it stays on the screen.
            EXPECT_EQ(g.w, w);
            EXPECT_EQ(g.h, h);
            EXPECT_TRUE(g.x >= 0 && g.y >= 0 && g.x + g.w <= screen.w && g.y + g.h <= screen.h);
        }
        EXPECT_EQ(read_file(dir / "settings.ini"), ini);
        const std::string line = std::string("settings.ini [video] window_scale: '") + scale +
                                 "' is not allowed (a whole number from 1 to 8); using " + std::to_string(want) + "\n";
        size_t said = 0;
        for (size_t at = err.find(line); at != std::string::npos; at = err.find(line, at + 1)) ++said;
        EXPECT_EQ(said, atoi(scale) > 8 ? 1u : 0u) << err;
        EXPECT_EQ(err.find("window_scale:") == std::string::npos, atoi(scale) <= 8) << err;
    }
}

// Started fullscreen by settings.ini and left by F11: the window is back at
// its 640x448 and the file holds windowed, as leaving by the menu's row
// stores it, so the next start opens in a window.
TEST(HostWindow, LeavingAFullscreenStartByF11IsKeptInTheSettings) {
    if (!have_display()) GTEST_SKIP() << "no X display";
    TempDir dir;
    write_file(dir / "settings.ini", "[video]\nwidescreen = 0\nfullscreen = 1\n");
    RunResult r = run({kRom, "--max-frames", "20"}, {{"GENESIS_USER_DIR", dir.path.string()},
                                                     {"SDL_VIDEODRIVER", "<unset>"},
                                                     {"GENESIS_DISPLAY_TRACE", "1"},
                                                     {"GENESIS_TEST_KEYS", "10:f11"}});
    ASSERT_EQ(r.code, 0) << r.err;
    int screen_w = 0, screen_h = 0;
    x_geometry_of(0, &screen_w, &screen_h);
    // The picture fills the screen, then the window again (the first frame
    // may be drawn before the window covers the screen).
    std::vector<std::string> sizes = traced_outputs(r.err);
    if (sizes.size() > 2) sizes.erase(sizes.begin(), sizes.end() - 2);
    const std::vector<std::string> want = {std::to_string(screen_w) + "x" + std::to_string(screen_h), "640x448"};
    EXPECT_EQ(sizes, want) << r.err;
    const std::string text = read_file(dir / "settings.ini");
    EXPECT_NE(text.find("\nfullscreen = 0\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("fullscreen = 1"), std::string::npos) << text;
}

// ---------------------------------------------------------------------------
// In-game menu

TEST(HostWindow, MenuDrawsOverTheFrameAndLeavesTheFrameAlone) {
    if (!have_display()) GTEST_SKIP() << "no X display";
    TempDir plain, menu;
    plain_picture_settings(plain);
    plain_picture_settings(menu);
    auto run_with = [](const TempDir &dir, const char *keys) {
        return run({kRom, "--capture-out", dir / "frames", "--capture-frame", "12", "--max-frames", "12",
                    "--capture-size", "320x224"},
                   {{"GENESIS_USER_DIR", dir.path.string()},
                    {"SDL_VIDEODRIVER", "<unset>"},
                    {"GENESIS_TEST_KEYS", keys},
                    {"QZ5_VIDEO_HASHES", dir / "video.txt"}});
    };
    RunResult a = run_with(plain, "");
    ASSERT_EQ(a.code, 0) << a.err;
    // Escape opens the menu; Return enters "Display".
    RunResult b = run_with(menu, "4:esc,6:return");
    ASSERT_EQ(b.code, 0) << b.err;
    EXPECT_EQ(read_file(plain / "video.txt"), read_file(menu / "video.txt"));
    Png png;
    ASSERT_TRUE(load_png(menu / "frames/frame_000000.png", &png));
    ASSERT_EQ(png.w, 320);
    ASSERT_EQ(png.h, 224);
    // The red bar at x 10, under the dim: 255 * 125 / 255.
    EXPECT_EQ(png.at(10, 50), 0x7D0000u);
    // Panel outline and the title's first letter in the accent colour.
    EXPECT_EQ(png.at(38, 6), 0x16A1E6u);
    EXPECT_EQ(png.at(281, 217), 0x16A1E6u);
    EXPECT_EQ(png.at(47, 14), 0x16A1E6u);  // "S": columns 1 to 4 of its top row
    EXPECT_NE(png.at(46, 14), 0x16A1E6u);
    // The selection bar over the first row of the page, from x 42.
    EXPECT_EQ(png.at(42, 35), 0x1F2C43u);
    EXPECT_EQ(png.at(277, 49), 0x1F2C43u);
    // Divider under the header.
    EXPECT_EQ(png.at(46, 30), 0x25344Bu);
}

TEST(HostRun, RestartFromTheMenuRunsTheSameProcessAgain) {
    TempDir dir;
    const std::string games = dir / "my games";
    fs::create_directories(games);
    const std::string rom = games + "/show case.bin";
    write_file(rom, read_file(kRom));
    int out_fd, err_fd;
    // Escape, down to "System", into it, down to "Restart game", two presses.
    pid_t pid = spawn({rom, "--max-frames", "100000"},
                      {{"GENESIS_USER_DIR", dir.path.string()},
                       {"GENESIS_TEST_KEYS", "40:esc,42:down,43:down,44:down,46:return,48:down,50:return,52:return"}},
                      &out_fd, &err_fd);
    ASSERT_GT(pid, 0);
    // Every run restarts again, so a run that never finds the save file
    // would go on for ever: stop it after a while.
    std::promise<void> done;
    std::thread watchdog([pid, f = done.get_future()]() mutable {
        if (f.wait_for(std::chrono::seconds(60)) == std::future_status::timeout) kill(pid, SIGKILL);
    });
    RunResult r;
    // The first run starts without a save file; the second finds the one
    // the first run flushed on its way out.
    pump(out_fd, err_fd, &r, "[SRAM] loaded");
    const std::string cmdline = read_file("/proc/" + std::to_string(pid) + "/cmdline");
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    done.set_value();
    watchdog.join();
    ASSERT_NE(r.err.find("[SRAM] no saved game yet"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[SRAM] loaded 512/512"), std::string::npos) << r.err;
    std::string want = std::string(kExe) + '\0' + "--no-launcher" + '\0' + rom + '\0';
    EXPECT_EQ(cmdline.substr(cmdline.find('\0') + 1), want.substr(want.find('\0') + 1));
}

}  // namespace

// ---------------------------------------------------------------------------
// The menu's slots, its picture over a 256-pixel frame and a failed restart,
// in this process

namespace {

const tarvex_runtime_ui_item kSaveItem = {"states.save", "Save states", "Save state", "", kUiAction, 0, 0, 0,
                                          nullptr, 0, nullptr};
const tarvex_runtime_ui_item kLoadItem = {"states.load", "Save states", "Load state", "", kUiAction, 0, 0, 0,
                                          nullptr, 0, nullptr};

TEST(HostMenu, SlotSaveAndTwoPressLoad) {
    TempDir dir;
    runner_paths_set((dir.path.string() + "/").c_str(), nullptr);
    rewind_history_init(0, 4, 1);
    input_map_set_defaults();
    boot_showcase();
    for (int f = 0; f < 5; ++f) {
        GenesisSimInput in{};
        ASSERT_EQ(genesis_sim_step(&in, nullptr, nullptr), 1);
    }
    runtime_menu_create();
    tarvex_runtime_ui_open(s_runtime_ui.menu);
    s_quickstate_slot = 4;
    ASSERT_EQ(runtime_ui_action(&s_runtime_ui, &kSaveItem), 1);
    EXPECT_EQ(read_file(dir / "native_save_4.bin").substr(0, 8), std::string("KVOWNS5\0", 8));
    EXPECT_EQ(read_file(dir / "native_save_4.bin.thumb").substr(0, 8), std::string("GTHUMB1\0", 8));
    EXPECT_TRUE(tarvex_runtime_ui_is_open(s_runtime_ui.menu));  // saving keeps the menu

    std::vector<uint8_t> ram(g_ram, g_ram + 0x10000);
    for (uint32_t a = 0; a < 0x10000; a += 97) g_ram[a] ^= 0x5A;
    // The first press only asks again.
    EXPECT_EQ(runtime_ui_action(&s_runtime_ui, &kLoadItem), 0);
    EXPECT_NE(memcmp(g_ram, ram.data(), ram.size()), 0);
    EXPECT_TRUE(tarvex_runtime_ui_is_open(s_runtime_ui.menu));
    EXPECT_EQ(runtime_ui_action(&s_runtime_ui, &kLoadItem), 1);
    EXPECT_EQ(memcmp(g_ram, ram.data(), ram.size()), 0);
    EXPECT_FALSE(tarvex_runtime_ui_is_open(s_runtime_ui.menu));
    runner_paths_set(nullptr, nullptr);
    rewind_history_init(0, 4, 1);
}

// A 256-pixel frame is widened to 320 under the open menu: column X shows
// source column X * 4 / 5, dimmed (255 becomes 125); the frame buffer stays
// as it was.
TEST(HostMenu, AnH32FrameShows320PixelsUnderTheMenu) {
    runtime_menu_create();
    const int saved_w = s_screen_width, saved_h = s_screen_height, saved_lut = s_color_lut_on;
    s_screen_width = 256;
    s_screen_height = 224;
    s_color_lut_on = 0;
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 512; ++x)
            s_framebuf[(size_t)y * s_frame_stride + x] = (x < 256 && x % 4 == 0) ? 0xFFFF0000u : 0xFF000000u;
    std::vector<uint32_t> before(s_framebuf, s_framebuf + (size_t)224 * s_frame_stride);
    tarvex_runtime_ui_open(s_runtime_ui.menu);
    int w = 0;
    const uint32_t *px = host_compose_present(&w);
    EXPECT_EQ(w, 320);
    for (int x = 0; x < 320; ++x) {
        const uint32_t want = (x * 4 / 5) % 4 == 0 ? 0x7D0000u : 0u;
        ASSERT_EQ(px[2 * s_frame_stride + x] & 0xFFFFFF, want) << "column " << x;
    }
    // The panel's outline at its place for a 320-pixel picture.
    EXPECT_EQ(px[6 * s_frame_stride + 38] & 0xFFFFFF, 0x16A1E6u);
    EXPECT_EQ(px[217 * s_frame_stride + 281] & 0xFFFFFF, 0x16A1E6u);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), s_framebuf));
    tarvex_runtime_ui_close(s_runtime_ui.menu);
    // Closed, the frame is presented as it is, 256 wide.
    EXPECT_EQ(host_compose_present(&w), s_framebuf);
    EXPECT_EQ(w, 256);
    s_screen_width = saved_w;
    s_screen_height = saved_h;
    s_color_lut_on = saved_lut;
}

std::vector<std::string> s_exec_args;
int failing_exec(const char *path, char *const argv[]) {
    s_exec_args = {path};
    for (int i = 0; argv[i]; ++i) s_exec_args.push_back(argv[i]);
    errno = ENOENT;
    return -1;
}

TEST(HostRestart, AFailedExecSaysSoAndExitsOne) {
    // No display: the error box cannot open (and wait for a click).
    const char *display = getenv("DISPLAY");
    const std::string saved_display = display ? display : "";
    unsetenv("DISPLAY");
    char arg0[] = "/opt/genesis/genesis";
    char *argv[] = {arg0, nullptr};
    g_host.argv = argv;
    snprintf(g_host.rom_path, sizeof g_host.rom_path, "%s", "/games/my games/show case.bin");
    g_restart_exec = failing_exec;
    EXPECT_EQ(host_restart_program(), 1);
    g_restart_exec = execv;
    if (display) setenv("DISPLAY", saved_display.c_str(), 1);
    const std::vector<std::string> want = {"/proc/self/exe", "/opt/genesis/genesis", "--no-launcher",
                                           "/games/my games/show case.bin"};
    EXPECT_EQ(s_exec_args, want);
    g_host.argv = nullptr;
}

}  // namespace
