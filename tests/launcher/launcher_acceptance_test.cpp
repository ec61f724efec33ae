// The program as a user meets it, on an X server of its own: the test copy
// of the executable (the UI probe linked in) starts on a commented
// settings.ini; the pointer and keyboard go through the X server (xdotool),
// aimed at the widgets the probe reports; a stub zenity picks the test ROM.
#include <sys/stat.h>

#include <regex>
#include <thread>

#include <stb_image.h>

#include "host_run_util.h"
#include "ui_probe.h"

namespace {

// Polls are short; the limits are generous for a loaded machine.
constexpr int kPollMs = 10;
constexpr int kPatienceMs = 30000;

bool have_tool(const char *name) {
    return system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A private Xvfb: nothing else on the machine moves its pointer or takes its
// focus. -displayfd hands back a free display number once it accepts clients.
struct PrivateDisplay {
    pid_t pid = -1;
    std::string name;
    bool start() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        constexpr int kChildFd = 9;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], kChildFd);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(kChildFd), "-screen", "0",
                                         "1280x1024x24", "-nolisten", "tcp", "-noreset"};
        std::vector<char *> argv;
        for (auto &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid, "Xvfb", &fa, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        std::string number;
        pollfd p = {fds[0], POLLIN, 0};
        char c;
        while (pid > 0 && poll(&p, 1, kPatienceMs) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return false;
        name = ":" + number;
        return true;
    }
    ~PrivateDisplay() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

// The program under test, its output read on a thread until it ends.
struct Program {
    pid_t pid = -1;
    bool ended = false;
    int status = 0;
    std::thread reader;
    RunResult r;
    bool start(const std::map<std::string, std::string> &env) {
        int out_fd = -1, err_fd = -1;
        pid = spawn({}, env, &out_fd, &err_fd);
        if (pid < 0) return false;
        reader = std::thread([this, out_fd, err_fd] { pump(out_fd, err_fd, &r); });
        return true;
    }
    bool running() {
        if (!ended && pid > 0 && waitpid(pid, &status, WNOHANG) == pid) ended = true;
        return pid > 0 && !ended;
    }
    // Sends `sig` unless it ended already, and waits; the exit code (128 +
    // signal when killed).
    int stop(int sig) {
        if (pid <= 0) return r.code;
        if (running()) {
            kill(pid, sig);
            waitpid(pid, &status, 0);
        }
        pid = -1;
        if (reader.joinable()) reader.join();
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return r.code;
    }
    // A failed run shows what the program said.
    ~Program() {
        stop(SIGKILL);
        if (::testing::Test::HasFailure())
            fprintf(stderr, "--- the program's output:\n%s%s\n", r.out.c_str(), r.err.c_str());
    }
};

// xdotool on the private display; its standard output.
std::string xdo(const std::string &display, const std::string &args) {
    std::string out;
    if (FILE *p = popen(("DISPLAY=" + display + " xdotool " + args + " 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

template <class Done>
bool poll_until(Program &program, Done done) {
    for (int waited = 0; waited < kPatienceMs; waited += kPollMs) {
        if (done()) return true;
        if (!program.running()) return done();
        usleep(kPollMs * 1000);
    }
    return false;
}

// The probe's file is replaced whole each frame, so its inode and time tell
// one frame from the next.
struct FrameId {
    ino_t ino = 0;
    timespec written{};
    bool operator==(const FrameId &o) const {
        return ino == o.ino && written.tv_sec == o.written.tv_sec && written.tv_nsec == o.written.tv_nsec;
    }
};
FrameId probe_frame(const std::string &path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return FrameId{};
    return FrameId{st.st_ino, st.st_mtim};
}

bool same_place(const ProbeItem &a, const ProbeItem &b) {
    return a.min.x == b.min.x && a.min.y == b.min.y && a.max.x == b.max.x && a.max.y == b.max.y;
}

struct Launcher {
    Program &program;
    std::string display, probe, window;
    std::vector<ProbeItem> items;

    // Waits for two frames that show `label` (of `kind`) in the same place: a
    // page's first frames still move its widgets. The frame's items stay in `items`.
    const ProbeItem *wait_for(const std::string &label, const char *kind) {
        const ProbeItem *found = nullptr;
        FrameId seen_in;
        ProbeItem seen{};
        bool have_seen = false;
        poll_until(program, [&] {
            const FrameId frame = probe_frame(probe);
            if (have_seen && frame == seen_in) return false;
            items = ui_probe_read_file(probe);
            found = ui_probe_find_in(items, label, kind);
            if (!found) {
                have_seen = false;
                return false;
            }
            if (have_seen && same_place(*found, seen)) return true;
            seen = *found;
            seen_in = frame;
            have_seen = true;
            return false;
        });
        return found && have_seen && same_place(*found, seen) ? found : nullptr;
    }
    // Waits until `frames` more frames were drawn.
    bool frames_pass(int frames) {
        for (int i = 0; i < frames; ++i) {
            const FrameId seen = probe_frame(probe);
            if (!poll_until(program, [&] { return !(probe_frame(probe) == seen); })) return false;
        }
        return true;
    }
    // The pointer goes over the widget first, so the press lands on a hovered item.
    bool click(const ProbeItem &item) {
        const std::string at = std::to_string((int)item.centre().x) + " " + std::to_string((int)item.centre().y);
        xdo(display, "mousemove --window " + window + " " + at);
        if (!frames_pass(2)) return false;
        xdo(display, "click 1");
        return true;
    }
};

// The test program's picture: four colour bars of 80 pixels across the top
// (red, green, blue, white), each sampled at its middle.
void expect_colour_bars(const std::string &png) {
    int w = 0, h = 0, n = 0;
    unsigned char *px = stbi_load(png.c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr) << png;
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 224);
    const int want[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    for (int bar = 0; bar < 4 && w >= 320 && h >= 52; ++bar) {
        const unsigned char *p = px + ((size_t)52 * w + (size_t)(bar * 80 + 40)) * 3;
        for (int c = 0; c < 3; ++c)
            if (want[bar][c])
                EXPECT_GT(p[c], 180) << "bar " << bar << " channel " << c;
            else
                EXPECT_LT(p[c], 40) << "bar " << bar << " channel " << c;
    }
    stbi_image_free(px);
}

TEST(LauncherAcceptance, BindUpThroughTheXServerThenBrowsePlayAndQuit) {
    if (!have_tool("Xvfb") || !have_tool("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    PrivateDisplay display;
    ASSERT_TRUE(display.start());
    TempDir dir;
    const std::string fixture =
        "; my settings\n[video]\nwindow_scale = 2 ; by hand\nwidescreen = 0\n\n"
        "[input.p1]\n# arrows for now\nkey.Up = 82\nkey.Down = 81\n";
    write_file(dir / "settings.ini", fixture);
    fs::create_directories(dir / "bin");
    write_file(dir / "bin/zenity", std::string("#!/bin/sh\necho '") + kRom + "'\n");
    fs::permissions(dir / "bin/zenity", fs::perms::owner_all);
    const char *path = getenv("PATH");

    Program program;
    ASSERT_TRUE(program.start({{"DISPLAY", display.name},
                               {"GENESIS_USER_DIR", dir.path.string()},
                               {"SDL_VIDEODRIVER", "<unset>"},
                               {"PATH", dir / "bin" + ":" + (path ? path : "/usr/bin:/bin")},
                               {"XDG_CURRENT_DESKTOP", "<unset>"},
                               {"XDG_SESSION_DESKTOP", "<unset>"},
                               {"TARVEX_UI_BUILTIN_FILE_PICKER", "<unset>"},
                               {"LVK_UI_PROBE_FILE", dir / "probe.txt"},
                               {"QZ5_VIDEO_HASHES", dir / "hashes.txt"},
                               {"GENESIS_SCREENSHOT_AT_EXIT", dir / "exit.png"}}));
    Launcher ui{program, display.name, dir / "probe.txt", "", {}};

    // The dashboard without a game file; its window on the X server.
    const ProbeItem *configure = ui.wait_for("Configure", "button");
    ASSERT_NE(configure, nullptr);
    ASSERT_NE(ui_probe_find_in(ui.items, "No ROM loaded", "text"), nullptr);
    const std::vector<std::string> launcher_windows =
        lines_of(xdo(display.name, "search --onlyvisible --pid " + std::to_string(program.pid)));
    ASSERT_EQ(launcher_windows.size(), 1u);
    ui.window = launcher_windows[0];

    // 1. Player 1's configuration page: Up waits for a key, and a W typed
    // through the X server becomes its binding.
    ASSERT_TRUE(ui.click(*configure));
    const ProbeItem *up = ui.wait_for("Up", "text");
    ASSERT_NE(up, nullptr);
    const ProbeItem *up_button = nullptr;
    for (const ProbeItem &it : ui.items)
        if (!up_button && it.kind == "button" && it.min.x > up->max.x && it.min.y <= up->centre().y &&
            it.max.y >= up->centre().y)
            up_button = &it;
    ASSERT_NE(up_button, nullptr);
    EXPECT_EQ(up_button->label, "Up###bind");
    ASSERT_TRUE(ui.click(*up_button));
    ASSERT_NE(ui.wait_for("press a key", "button"), nullptr);  // the prompt as it fits the button
    xdo(display.name, "key w");
    ASSERT_NE(ui.wait_for("W###bind", "button"), nullptr);

    // 2. With the launcher still open, settings.ini holds the new Up and
    // every line it had, unchanged and in place; what follows is only the
    // section's other keys, which the file lacked.
    std::string expected = fixture;
    expected.replace(expected.find("key.Up = 82"), 11, "key.Up = 26");
    const std::string now = read_file(dir / "settings.ini");
    ASSERT_EQ(now.substr(0, expected.size()), expected);
    const std::regex added("key\\.(Left|Right|A|B|C|Start|X|Y|Z|Mode) = [0-9]+|"
                           "pad\\.(Up|Down|Left|Right|A|B|C|Start|X|Y|Z|Mode) = [a-z:0-9+-]+");
    for (const std::string &line : lines_of(now.substr(expected.size())))
        EXPECT_TRUE(std::regex_match(line, added)) << line;

    // 3. Back on the dashboard, Browse For ROM through the stub.
    const ProbeItem *back = ui.wait_for("< Back", "button");
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(ui.click(*back));
    const ProbeItem *browse = ui.wait_for("Browse For ROM", "button");
    ASSERT_NE(browse, nullptr);
    ASSERT_TRUE(ui.click(*browse));
    ASSERT_NE(ui.wait_for("ROM verified", "text"), nullptr);

    // 4. PLAY: the launcher's window goes, the game's shows the test program;
    // SIGTERM ends the run as a quit.
    const ProbeItem *play = ui_probe_find_in(ui.items, "PLAY", "cta");
    ASSERT_TRUE(play && play->enabled);
    ASSERT_TRUE(ui.click(*play));
    ASSERT_TRUE(poll_until(program, [&] { return lines_of(read_file(dir / "hashes.txt")).size() >= 10; }));
    const std::vector<std::string> windows =
        lines_of(xdo(display.name, "search --onlyvisible --pid " + std::to_string(program.pid)));
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_NE(windows[0], ui.window);
    EXPECT_NE(xdo(display.name, "getwindowgeometry " + windows[0]).find("Geometry: 640x448"), std::string::npos);
    EXPECT_EQ(program.stop(SIGTERM), 0) << program.r.err;
    expect_colour_bars(dir / "exit.png");

    // 5. The host's reload, overlay and save kept the binding and the game file.
    EXPECT_NE(read_file(dir / "settings.ini").find("\nkey.Up = 26\n"), std::string::npos);
    EXPECT_EQ(read_file(dir / "rom-QZ5.cfg"), std::string(kRom) + "\n");
}

}  // namespace
