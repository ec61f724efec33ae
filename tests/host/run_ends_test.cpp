// Every way a run of the executable ends goes through its one shut-down, which
// writes what was asked for at exit; a run that needs a window and has no
// desktop says so and ends, while the headless runs go on.
#include "review_process.h"

// After GoogleTest: Xlib's macros (None, Bool) would rename its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The top-level window the process `pid` put on the display, found by its
// _NET_WM_PID; 0 when there is none (yet).
Window window_of(Display *d, Window w, pid_t pid) {
    const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", True);
    if (pid_atom != None) {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
                Success &&
            data) {
            const bool ours = count == 1 && (pid_t)*(unsigned long *)data == pid;
            XFree(data);
            if (ours) return w;
        }
    }
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &n))
        for (unsigned int i = 0; i < n && !found; ++i) found = window_of(d, children[i], pid);
    if (children) XFree(children);
    return found;
}

// What a window manager sends when the user clicks the window's close box.
bool close_window_of(pid_t pid) {
    Display *d = XOpenDisplay(nullptr);
    if (!d) return false;
    Window w = 0;
    for (int tries = 0; tries < 500 && !(w = window_of(d, DefaultRootWindow(d), pid)); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (w) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, w, False, NoEventMask, &e);
        XFlush(d);
    }
    XCloseDisplay(d);
    return w != 0;
}

enum HowItEnds { kItEndsItself, kSignal, kServerQuit, kWindowClosed };

TEST(RunEnds, EveryEndWritesWhatWasAskedForAtExit) {
    const struct {
        const char *name;
        HowItEnds how;
        std::vector<std::string> args;
        const char *script;
        int code;
    } ends[] = {
        {"the frame limit", kItEndsItself, {"--max-frames", "20"}, nullptr, 0},
        {"the script's EXIT", kItEndsItself, {}, "WAIT 20\nEXIT 4\n", 4},
        {"the script's failed assertion", kItEndsItself, {}, "WAIT 20\nASSERT_RAM8 FF2000 01\n", 3},
        {"SIGTERM", kSignal, {}, "WAIT 10\nWRITE_RAM8 FF2000 00\n", 0},
        {"the command server's quit", kServerQuit, {}, nullptr, 0},
        {"the window closed", kWindowClosed, {}, "WAIT 10\nWRITE_RAM8 FF2000 00\n", 0},
    };
    for (const auto &end : ends) {
        SCOPED_TRACE(end.name);
        TempDir dir;
        std::vector<std::string> args = {kRom, "--exec-coverage-out", dir / "cov.txt"};
        args.insert(args.end(), end.args.begin(), end.args.end());
        if (end.script) {
            write_file(dir / "script.txt", end.script);
            args.insert(args.end(), {"--input-script", dir / "script.txt"});
        }
        std::map<std::string, std::string> env = {{"GENESIS_USER_DIR", dir.path.string()},
                                                  {"GENESIS_SCREENSHOT_AT_EXIT", dir / "exit.png"}};
        const int port = free_loopback_port();
        if (end.how == kServerQuit) {
            args.insert(args.end(), {"--port", std::to_string(port)});
            env["GENESIS_OWNER_REVIEW"] = "1";
        }
        if (end.how == kWindowClosed) {
            if (!getenv("DISPLAY") || !*getenv("DISPLAY")) GTEST_SKIP() << "no X display to close a window on";
            env["SDL_VIDEODRIVER"] = "x11";
        }
        // The crash report of a failed assertion goes to the working directory.
        char old[4096];
        ASSERT_NE(getcwd(old, sizeof old), nullptr);
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        LiveProcess run(args, env);
        ASSERT_EQ(chdir(old), 0);
        if (end.how == kSignal || end.how == kWindowClosed) {
            ASSERT_TRUE(run.wait_for("[input_script] WRITE_RAM8 at frame 11")) << run.stderr_text();
            if (end.how == kSignal)
                kill(run.pid, SIGTERM);
            else
                ASSERT_TRUE(close_window_of(run.pid)) << "no window of the run";
        } else if (end.how == kServerQuit) {
            ASSERT_TRUE(run.wait_for("[owner_review] Listening on")) << run.stderr_text();
            ReviewClient client(port);
            client.ask(R"({"id":1,"cmd":"owner_review","action":"step","frames":3})");
            EXPECT_EQ(client.ask(R"({"id":2,"cmd":"quit"})"), R"({"id":2,"ok":true,"frame":3})");
        }
        EXPECT_EQ(run.wait_exit(), end.code) << run.stderr_text();
        const std::string err = run.stderr_text();
        EXPECT_EQ(read_file(dir / "exit.png").substr(0, 4), "\x89PNG") << err;
        EXPECT_EQ(read_file(dir / "cov.txt").rfind("# executed-PC coverage", 0), 0u) << err;
        EXPECT_NE(err.find("[EXECCOV] "), std::string::npos) << err;
    }
}

// With neither DISPLAY nor WAYLAND_DISPLAY, a run that would show a window
// (the game, the launcher, the file picker) says what is missing and which
// runs need none, and ends; those runs, and a driver chosen on purpose, go on.
TEST(RunEnds, WithoutADesktopOnlyTheHeadlessRunsGoOn) {
    TempDir dir;
    const std::string kLine =
        "No desktop to open the window on: neither DISPLAY nor WAYLAND_DISPLAY is set. Without one, these run "
        "headless: --max-frames N with SDL_VIDEODRIVER=dummy, --capture-out DIR, --measure-runtime N, "
        "--benchmark N and --replay-diagnostic FILE\n";
    fs::create_directory(dir.path / "cap");
    const struct {
        const char *name;
        std::vector<std::string> args;
        const char *driver;  // null: unset
        bool refused;
    } rows[] = {
        {"the game", {kRom}, nullptr, true},
        {"the launcher", {"--launcher"}, nullptr, true},
        {"a frame limit alone", {kRom, "--max-frames", "3"}, nullptr, true},
        {"a file picker", {"--no-launcher", "--max-frames", "3"}, nullptr, true},
        {"a frame limit with the dummy driver", {kRom, "--max-frames", "3"}, "dummy", false},
        {"a capture run", {kRom, "--capture-out", dir / "cap", "--max-frames", "3"}, nullptr, false},
        {"a benchmark", {kRom, "--benchmark", "3"}, nullptr, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const RunResult r = run(row.args, {{"DISPLAY", "<unset>"},
                                           {"WAYLAND_DISPLAY", "<unset>"},
                                           {"SDL_VIDEODRIVER", row.driver ? row.driver : "<unset>"},
                                           {"GENESIS_USER_DIR", dir.path.string()}});
        if (row.refused) {
            EXPECT_EQ(r.code, 1) << r.err;
            EXPECT_EQ(r.err, kLine);
        } else {
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(r.err.find("No desktop"), std::string::npos) << r.err;
        }
    }
}

}  // namespace
