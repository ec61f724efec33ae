// A private X display of a chosen size with a window manager (openbox) on
// it, for the cases that must see what a user with a desktop sees: the frame
// round a window and where the manager puts it. DISPLAY points at it while
// the object lives; the test's own display is left to the other tests.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

class WmDisplay {
public:
    // Empty when it runs; else why not, for the test's skip message.
    std::string start(int width, int height) {
        if (!on_path("openbox")) return "openbox is not installed (apt-get install openbox)";
        // By hand only: once in a CI run SDL waited for ever for the first
        // event of a window openbox had taken, and a hang has no bound there.
        if (!getenv("GENESIS_WM_TESTS")) return "set GENESIS_WM_TESTS=1 (with openbox installed) to run it";
        if (!on_path("Xvfb")) return "Xvfb is not installed";
        int fds[2];
        if (pipe(fds) != 0) return "no pipe";
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        const std::string fd = std::to_string(fds[1]);
        server_ = spawn({"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp"},
                        fds[0]);
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (server_ <= 0 || number.empty()) return "Xvfb did not start";
        const char *old = getenv("DISPLAY");
        had_ = old != nullptr;
        if (old) old_ = old;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        manager_ = spawn({"openbox", "--sm-disable"}, -1);
        if (manager_ <= 0 || !wait_for_manager()) return "openbox did not take the display";
        return "";
    }
    ~WmDisplay() {
        for (pid_t *p : {&manager_, &server_})
            if (*p > 0) {
                kill(*p, SIGTERM);
                waitpid(*p, nullptr, 0);
            }
        if (had_)
            setenv("DISPLAY", old_.c_str(), 1);
        else if (server_ > 0)
            unsetenv("DISPLAY");
    }

private:
    pid_t server_ = 0, manager_ = 0;
    bool had_ = false;
    std::string old_;

    static bool on_path(const char *name) {
        const char *path = getenv("PATH");
        std::string rest = path ? path : "/usr/bin:/bin";
        for (size_t at = 0; at <= rest.size();) {
            const size_t end = rest.find(':', at);
            const std::string dir = rest.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return false;
    }
    // The child's output goes nowhere; it does not hold `close_fd`, the
    // parent's end of a pipe.
    static pid_t spawn(std::initializer_list<const char *> args, int close_fd) {
        const pid_t pid = fork();
        if (pid != 0) return pid;
        if (close_fd >= 0) close(close_fd);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        const char *argv[16] = {};
        int n = 0;
        for (const char *a : args) argv[n++] = a;
        execvp(argv[0], const_cast<char *const *>(argv));
        _exit(127);
    }
    // The manager names its check window on the root window once it runs.
    static bool wait_for_manager() {
        for (int i = 0; i < 100; ++i) {
            if (Display *d = XOpenDisplay(nullptr)) {
                const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
                bool found = false;
                if (check != None) {
                    Atom type;
                    int format;
                    unsigned long count = 0, after;
                    unsigned char *value = nullptr;
                    found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type,
                                               &format, &count, &after, &value) == Success &&
                            value && count == 1;
                    if (value) XFree(value);
                }
                XCloseDisplay(d);
                if (found) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
};
