// The executable's default start under a real display: the launcher window
// comes up with the remembered ROM, a script presses PLAY, the game runs
// with the same frames as the machine stepped headless, and a quit ends it
// with code 0. Closing the launcher ends the program with code 0 as well.
#include <thread>

#include "headless_hashes.h"

#include <stb_image.h>

#include "launcher_pixels.h"
#include "launcher_theme.h"

namespace {

bool have_display() { return getenv("DISPLAY") && *getenv("DISPLAY"); }

constexpr int kFrames = 30;

// PLAY (210 x 46) ends at the window's right padding (24) in the footer row
// of the 1,100 x 880 window: 866..1076 across, 796..842 down.
constexpr const char *kClickPlay = "click:976,828";

struct Started {
    RunResult r;
    std::string hashes;
};

// Runs the program without arguments; once `hashes` holds kFrames lines (or
// never, when quit_after is false) it is asked to quit like a window close.
Started run_default_start(const TempDir &dir, const std::string &script, bool play) {
    Started s;
    int out_fd = -1, err_fd = -1;
    const pid_t pid = spawn({}, {{"GENESIS_USER_DIR", dir.path.string()},
                                 {"SDL_VIDEODRIVER", "<unset>"},
                                 {"LVK_FORCE_USABLE_BOUNDS", "1280x1024"},
                                 {"LVK_SCRIPT", script},
                                 {"QZ5_VIDEO_HASHES", dir / "hashes.txt"}},
                            &out_fd, &err_fd);
    if (pid < 0) return s;
    std::thread reader([&] { pump(out_fd, err_fd, &s.r); });
    if (play) {
        for (int i = 0; i < 600; ++i) {
            if (lines_of(read_file(dir / "hashes.txt")).size() >= (size_t)kFrames) break;
            usleep(50 * 1000);
        }
        kill(pid, SIGTERM);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    reader.join();
    s.r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    s.hashes = read_file(dir / "hashes.txt");
    return s;
}

const std::vector<std::string> &headless_hashes() {
    static const std::vector<std::string> kHashes = lines_of(headless_frame_hashes(kFrames));
    return kHashes;
}

void expect_launcher_background(const std::string &png) {
    int w = 0, h = 0, n = 0;
    unsigned char *px = stbi_load(png.c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr) << png;
    // A point of the page away from every widget (below the controller
    // panel, off the scanlines) shows the background gradient.
    const int y = 3 * h / 4 - (3 * h / 4) % 3 + 1;
    const unsigned char *p = px + ((size_t)y * w + w / 2) * 3;
    const Rgb want = background_at(launcher_theme_for_game("genesis"), y, h);
    EXPECT_NEAR(p[0], want.r, 3);
    EXPECT_NEAR(p[1], want.g, 3);
    EXPECT_NEAR(p[2], want.b, 3);
    stbi_image_free(px);
}

void play_through(const std::string &rom_path) {
    TempDir dir;
    write_file(dir / "rom-QZ5.cfg", rom_path + "\n");
    const std::string shot = dir / "launcher.png";
    Started s = run_default_start(dir, "wait:3;shot:" + shot + ";" + kClickPlay + ";wait:30", true);
    ASSERT_EQ(s.r.code, 0) << s.r.err;
    EXPECT_NE(s.r.err.find("[dbg] shot -> " + shot), std::string::npos) << s.r.err;
    expect_launcher_background(shot);
    const auto exe = lines_of(s.hashes);
    ASSERT_GE(exe.size(), (size_t)kFrames) << s.r.err;
    const auto &headless = headless_hashes();
    for (int i = 0; i < kFrames; ++i) EXPECT_EQ(exe[i], headless[i]) << "frame " << i + 1;
    const std::string ini = read_file(dir / "settings.ini");
    // The game's own rewind values, untouched in the launcher, come back as
    // they were.
    EXPECT_NE(ini.find("[rewind]\nenabled = 1\ndepth = 60\ninterval = 6\n"), std::string::npos) << ini;
    EXPECT_EQ(read_file(dir / "rom-QZ5.cfg"), rom_path + "\n");
    EXPECT_FALSE(fs::exists(dir / "rom.cfg"));
    EXPECT_FALSE(fs::exists(fs::path(kExe).parent_path() / "rom.cfg"));
    EXPECT_FALSE(fs::exists("rom.cfg"));
}

TEST(LauncherEndToEnd, DefaultStartShowsTheLauncherAndPlayPlays) {
    if (!have_display()) GTEST_SKIP() << "no X display (run under xvfb-run)";
    play_through(kRom);
}

TEST(LauncherEndToEnd, HeaderedCopyPlaysToo) {
    if (!have_display()) GTEST_SKIP() << "no X display (run under xvfb-run)";
    TempDir roms;
    write_file(roms / "headered.smd", std::string(512, '\0') + read_file(kRom));
    play_through(roms / "headered.smd");
}

TEST(LauncherEndToEnd, ClosingTheLauncherEndsWithCodeZero) {
    if (!have_display()) GTEST_SKIP() << "no X display (run under xvfb-run)";
    TempDir dir;
    write_file(dir / "rom-QZ5.cfg", std::string(kRom) + "\n");
    Started s = run_default_start(dir, "wait:2;quit", false);
    EXPECT_EQ(s.r.code, 0) << s.r.err;
    EXPECT_TRUE(s.hashes.empty());
    // Closing still hands the settings back, the untouched rewind values as
    // they were.
    EXPECT_NE(read_file(dir / "settings.ini").find("depth = 60\ninterval = 6\n"), std::string::npos);
}

TEST(LauncherEndToEnd, NetplayHandoffWithoutCallbacksExitsZero) {
    TempDir dir;
    write_file(dir / "launch.rec", "{}");
    RunResult r = run({}, {{"GENESIS_USER_DIR", dir.path.string()}, {"TARVEX_NETPLAY_LAUNCH", dir / "launch.rec"}});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(read_file(dir / "launch.rec.status"),
              "{\"ok\":false,\"why\":\"this build of the game cannot start a match it did not negotiate itself; "
              "update the game\"}\n");
}

}  // namespace
