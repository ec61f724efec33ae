// Running the showcase executable as a process, and starting the same
// machine headless in the test's own process.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dispatch.h"
#include "resident_libraries.h"
#include "machine.h"
#include "sega_psg.h"
#include "ym2612_front.h"

extern char **environ;

namespace fs = std::filesystem;

inline const char *kExe = GENESIS_SHOWCASE_EXE;
inline const char *kRom = SHOWCASE_ROM;

// Sanitizer builds: system libraries' own leaks are not ours. (One test
// program includes this header from one source file only.)
extern "C" __attribute__((used)) const char *__lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libX11.so\nleak:libxcb.so\n";
}

struct RunResult {
    int code = -1;
    std::string out, err;
};

// A private directory per test (cases run as parallel processes).
struct TempDir {
    fs::path path;
    TempDir() {
        char tmpl[] = "/tmp/host_run_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string operator/(const std::string &name) const { return (path / name).string(); }
};

inline std::vector<std::string> base_env(const std::map<std::string, std::string> &extra) {
    std::map<std::string, std::string> vars = {{"SDL_VIDEODRIVER", "dummy"},
                                               {"SDL_AUDIODRIVER", "dummy"},
                                               {"LSAN_OPTIONS", "suppressions=" LSAN_SUPPRESSIONS}};
    for (auto &[k, v] : extra) vars[k] = v;
    // A real window loads the OpenGL driver, whose threads can still be
    // running when the leak checker stops the process at exit, and its tracer
    // then crashes now and then. Address and undefined-behaviour checks stay on.
    if (vars["SDL_VIDEODRIVER"] != "dummy" && !vars.count("ASAN_OPTIONS")) {
        const char *inherited = getenv("ASAN_OPTIONS");
        vars["ASAN_OPTIONS"] = std::string(inherited && *inherited ? inherited + std::string(":") : "") +
                               "detect_leaks=0";
    }
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        std::string kv = *e;
        const std::string key = kv.substr(0, kv.find('='));
        if (key.rfind("GENESIS_", 0) == 0 || key.rfind("QZ5_", 0) == 0 || key.rfind("SDL_", 0) == 0 ||
            key.rfind("ZERUVUZODUVIR_", 0) == 0 || key.rfind("LVK_", 0) == 0 || key == "APPIMAGE" ||
            vars.count(key))
            continue;
        env.push_back(kv);
    }
    for (auto &[k, v] : vars)
        if (v != "<unset>") env.push_back(k + "=" + v);
    return env;
}

// Starts the executable with stdout and stderr on pipes.
inline pid_t spawn(const std::vector<std::string> &args, const std::map<std::string, std::string> &extra, int *out_fd,
            int *err_fd, const char *exe = kExe, const char *cwd = nullptr) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addclose(&fa, err[0]);
    if (cwd) posix_spawn_file_actions_addchdir_np(&fa, cwd);
    std::vector<std::string> argv_s = {exe};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &s : argv_s) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_s = base_env(extra);
    std::vector<char *> envp;
    for (auto &s : env_s) envp.push_back(s.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, exe, &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    close(err[1]);
    *out_fd = out[0];
    *err_fd = err[0];
    return pid;
}

// Reads both pipes until they close (or until `stop_at` shows up on stderr).
inline void pump(int out_fd, int err_fd, RunResult *r, const std::string &stop_at = "") {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    int open_count = 2;
    char buf[4096];
    while (open_count > 0) {
        if (poll(fds, 2, 60000) <= 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                open_count--;
                continue;
            }
            (i == 0 ? r->out : r->err).append(buf, (size_t)n);
        }
        if (!stop_at.empty() && r->err.find(stop_at) != std::string::npos) break;
    }
    for (auto &f : fds)
        if (f.fd >= 0) close(f.fd);
}

// The output and exit code of a spawned run (128 + the signal that ended it).
inline RunResult finish_run(pid_t pid, int out_fd, int err_fd) {
    RunResult r;
    if (pid < 0) return r;
    pump(out_fd, err_fd, &r);
    int status = 0;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

inline RunResult run(const std::vector<std::string> &args, const std::map<std::string, std::string> &extra = {},
                     const char *exe = kExe) {
    int out_fd = -1, err_fd = -1;
    const pid_t pid = spawn(args, extra, &out_fd, &err_fd, exe);
    return finish_run(pid, out_fd, err_fd);
}

// The same, started in the folder `cwd` (a user's shell standing there).
inline RunResult run_in(const std::string &cwd, const std::vector<std::string> &args,
                        const std::map<std::string, std::string> &extra = {}) {
    int out_fd = -1, err_fd = -1;
    const pid_t pid = spawn(args, extra, &out_fd, &err_fd, kExe, cwd.c_str());
    return finish_run(pid, out_fd, err_fd);
}

inline std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

inline std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::stringstream ss(text);
    for (std::string l; std::getline(ss, l);) lines.push_back(l);
    return lines;
}

// settings.ini that turns the widened canvas off, so the window shows the
// plain 320 x 224 picture.
inline void plain_picture_settings(const TempDir &dir) { write_file(dir / "settings.ini", "[video]\nwidescreen = 0\n"); }

// The showcase machine, started as the host starts it, stepped headless.
inline void boot_showcase() {
    genesis_power_on();
    std::string rom = read_file(kRom);
    ASSERT_EQ(rom.size(), 0x100000u);
    memcpy(g_rom, rom.data(), rom.size());
    auto be32 = [&](size_t a) {
        return (uint32_t)(uint8_t)rom[a] << 24 | (uint32_t)(uint8_t)rom[a + 1] << 16 |
               (uint32_t)(uint8_t)rom[a + 2] << 8 | (uint8_t)rom[a + 3];
    };
    if (s_dispatch_rows == 0) setenv("GENESIS_FORCE_INTERP", "1", 0);
    if (g_reset_entry == 0) tarvex_set_entry_points(be32(4), be32(0x78), be32(0x70));
    ASSERT_EQ(machine_start_coroutines(), 1);
    ym2612_init();
    sega_psg_reset(get_psg());
    machine_set_sram_window(0x200000, 0x2001FF);
}

