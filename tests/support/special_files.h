// Files a reader of user files must refuse (a FIFO, a link to /dev/zero, a
// directory, a file over the reader's cap), a run of a reader in a child
// process that is stopped when it hangs, and a file-size limit that makes
// writes fail as on a full disk.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

enum SpecialFileKind { kSpecialFifo, kSpecialDevZeroLink, kSpecialDirectory, kSpecialOverCap };

struct SpecialFileCase {
    SpecialFileKind kind;
    const char *name;
    const char *reason;  // the refusal's text
};

inline constexpr SpecialFileCase kSpecialFileCases[] = {
    {kSpecialFifo, "FIFO", "not a regular file (a directory, FIFO or device)"},
    {kSpecialDevZeroLink, "link to /dev/zero", "not a regular file (a directory, FIFO or device)"},
    {kSpecialDirectory, "directory", "not a regular file (a directory, FIFO or device)"},
    {kSpecialOverCap, "file over the cap", "too large for this kind of file"},
};

// Puts the kind of file at `path`; an over-cap file is `cap` + 1 bytes
// (sparse, so a large cap costs nothing).
inline bool make_special_file(SpecialFileKind kind, const std::string &path, uint64_t cap) {
    switch (kind) {
    case kSpecialFifo: return mkfifo(path.c_str(), 0600) == 0;
    case kSpecialDevZeroLink: return symlink("/dev/zero", path.c_str()) == 0;
    case kSpecialDirectory: return mkdir(path.c_str(), 0700) == 0;
    case kSpecialOverCap: {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const bool ok = fd >= 0 && ftruncate(fd, static_cast<off_t>(cap + 1)) == 0;
        if (fd >= 0) close(fd);
        return ok;
    }
    }
    return false;
}

struct BoundedRun {
    int code = -1;  // the child's exit code; -1 when it was stopped or crashed
    std::string err;
};

// Runs fn() in a child process with its standard error captured; the child
// exits with fn's result (0 to 255) and is stopped after `seconds`, so a
// reader that blocks fails the test instead of hanging it.
template <class Fn>
BoundedRun run_bounded(Fn fn, unsigned seconds = 5) {
    BoundedRun run;
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return run;
    fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_fds[0]);
        dup2(pipe_fds[1], 2);
        alarm(seconds);
        const int code = fn();
        fflush(stderr);
        _exit(code);
    }
    close(pipe_fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(pipe_fds[0], buf, sizeof buf)) > 0) run.err.append(buf, static_cast<size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) run.code = WEXITSTATUS(status);
    return run;
}

// While alive, files may not grow past `bytes`: writes beyond fail as on a
// full disk (the limit binds root too).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit lim = old_;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit old_{};
    void (*old_handler_)(int);
};
