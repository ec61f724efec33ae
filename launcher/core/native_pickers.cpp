// Desktop dialogs as child programs: which program, its argument vector, the
// spawn with captured output and a cleaned environment, and the judgement of
// its exit.
#include "native_pickers.h"

#include <SDL_messagebox.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Turns a request for a file, a folder or a warning into one run of zenity or kdialog and reads
// the answer from the exit code and the printed text. The pickers build an argument vector and
// hand it to linux_spawn_capture, which has run_child start the program, empty its pipes and reap
// it, then maps the exit to 1, 0 or -1. The -1 drives the control flow: open_by_preference tries
// the other program on it, while a cancel ends the search. launcher_try_pick_file then checks the
// chosen name against the patterns once more. Run results sit in static buffers, so calls must
// stay on one thread.
extern char **environ;

// Shared by the save and folder pickers: the next one clears it before its dialog opens, so a
// caller must be done with the old path, or have copied it, by then.
char g_pick_buf[kPickBufSize];

// The '=' at the end of each entry makes the prefix match a whole variable name:
// "GST_PLUGIN_PATH=" leaves a variable called GST_PLUGIN_PATH_1_0 alone. The array size comes from
// the header, so a new entry needs kLinuxSpawnDropCount raised with it; a count larger than the
// list would leave null pointers that has_drop_prefix hands to strlen.
const char *const kLinuxSpawnDropPrefixes[kLinuxSpawnDropCount] = {
    "LD_LIBRARY_PATH=",     "LD_PRELOAD=",        "LD_AUDIT=",
    "GTK_PATH=",            "GTK_EXE_PREFIX=",    "GTK_DATA_PREFIX=",
    "GTK_IM_MODULE_FILE=",  "GDK_PIXBUF_MODULE_FILE=", "GDK_PIXBUF_MODULEDIR=",
    "GIO_MODULE_DIR=",      "GSETTINGS_SCHEMA_DIR=", "GST_PLUGIN_SYSTEM_PATH=",
    "GST_PLUGIN_SYSTEM_PATH_1_0=", "GST_PLUGIN_PATH=", "QT_PLUGIN_PATH=",
    "QML2_IMPORT_PATH=",    "QML_IMPORT_PATH=",   "FONTCONFIG_FILE=",
    "FONTCONFIG_PATH=",     "PYTHONHOME=",        "PYTHONPATH=",
    "PERLLIB=",             "PERL5LIB=",          "APPDIR=",
    "APPIMAGE=",            "ARGV0=",             "OWD=",
    "TARVEX_HOST_LD_LIBRARY_PATH=",
};

namespace {

const char kFilterRefused[] =
    "That file type is not allowed for this picker.\nPlease choose a file matching the filter (for PlayStation "
    "discs, select the .cue sheet).";

// Both keep limits leave out the terminating zero, which is why the buffers in ChildRun are one
// byte longer.
enum { kOutKeep = 4095, kErrKeep = 511, kChunk = 1024 };

const char *or_default(const char *text, const char *fallback) { return (text && *text) ? text : fallback; }

// What one child run produced.
struct ChildRun {
    char out[kOutKeep + 1];
    char err[kErrKeep + 1];
    // Raw waitpid status, to be read with the WIF... macros and not as an exit code.
    int status;
};

// Prints the fallback line and gives -1.
int spawn_failed(const char *program, const char *reason, const char *detail) {
    // A null or empty detail also drops the separator, so the line does not end in a dangling
    // dash.
    bool has_detail = detail && *detail;
    fprintf(stderr, "[launcher] file picker: %s %s; falling back to the built-in browser%s%s\n", program, reason,
            has_detail ? " \xE2\x80\x94 " : "", has_detail ? detail : "");
    fflush(stderr);
    return -1;
}

bool has_drop_prefix(const char *entry) {
    for (const char *prefix : kLinuxSpawnDropPrefixes)
        if (strncmp(entry, prefix, strlen(prefix)) == 0) return true;
    return false;
}

// The cleaned environment, or null when memory ran out (the caller then
// passes the process's own).
char **build_spawn_env() {
    size_t count = 0;
    for (char **e = environ; e && *e; ++e) ++count;
    // Two slots more than the current environment: one for the LD_LIBRARY_PATH entry that may be
    // added, one for the closing null. calloc zeroes them all, so the array is null-terminated at
    // every moment and can be freed half built.
    char **env = (char **)calloc(count + 2, sizeof(char *));
    if (!env) return nullptr;
    size_t n = 0;
    for (char **e = environ; e && *e; ++e) {
        if (has_drop_prefix(*e)) continue;
        // A failed strdup leaves null in its slot, which is where linux_free_spawn_env stops.
        if (!(env[n++] = strdup(*e))) {
            linux_free_spawn_env(env);
            return nullptr;
        }
    }
    // Read from the launcher's own environment, since the copy has already lost this variable and
    // the old LD_LIBRARY_PATH. With the variable set to "/usr/lib" the child gets
    // "LD_LIBRARY_PATH=/usr/lib"; unset or empty, it gets no LD_LIBRARY_PATH at all.
    const char *host_libs = getenv("TARVEX_HOST_LD_LIBRARY_PATH");
    if (host_libs && *host_libs) {
        // sizeof on the literal counts its terminating zero, so the sum is the exact size of the
        // joined entry.
        size_t size = strlen(host_libs) + sizeof "LD_LIBRARY_PATH=";
        char *entry = (char *)malloc(size);
        if (!entry) {
            linux_free_spawn_env(env);
            return nullptr;
        }
        snprintf(entry, size, "LD_LIBRARY_PATH=%s", host_libs);
        env[n++] = entry;
    }
    return env;
}

// Keeps the first `keep` bytes and drops the rest without complaint. With 4000 of 4095 bytes used,
// a 1024-byte chunk adds 95. text must already be terminated, because its length is measured anew
// on each call.
void append_kept(char *text, size_t keep, const char *data, size_t n) {
    size_t have = strlen(text);
    if (have >= keep) return;
    if (n > keep - have) n = keep - have;
    memcpy(text + have, data, n);
    text[have + n] = '\0';
}

// Reads both pipes side by side until each reports its end. Emptying one before the other could
// hang: a child blocked on a full error pipe would never close its output. Reading goes on after
// the kept text is full, for the same reason.
void drain(int out_fd, int err_fd, ChildRun &run) {
    struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    char chunk[kChunk];
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        int ready = poll(fds, 2, -1);
        if (ready < 0) {
            // A signal only interrupts the wait; any other poll error ends the reading with what
            // has arrived so far.
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // POLLHUP has to lead to a read as well, because the end of a pipe may be reported
            // without POLLIN and only a read returning 0 retires the descriptor.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL))) continue;
            ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                if (i == 0)
                    append_kept(run.out, kOutKeep, chunk, (size_t)got);
                else
                    append_kept(run.err, kErrKeep, chunk, (size_t)got);
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                // poll skips negative descriptors, so the other pipe can go on alone.
                fds[i].fd = -1;  // closed for the loop; closed for real by the caller
            }
        }
    }
}

void close_all(const int *fds, int n) {
    for (int i = 0; i < n; ++i)
        if (fds[i] >= 0) close(fds[i]);
}

// Starts argv with captured output and waits for it. 0 with run filled, or
// -1 after the fallback line.
int run_child(const char *const *argv, ChildRun &run) {
    // The callers pass static runs that still hold the previous child's text, and append_kept adds
    // after whatever is there.
    run.out[0] = run.err[0] = '\0';
    run.status = 0;
    const char *program = (argv && argv[0]) ? argv[0] : "(picker)";
    if (!argv || !argv[0]) return spawn_failed(program, "could not be started", strerror(ENOENT));
    int out_pipe[2], err_pipe[2];
    // Close-on-exec keeps the pipe ends out of other programs the launcher may start meanwhile; a
    // leaked write end would hold the pipe open after the dialog has gone.
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return spawn_failed(program, "could not be piped", strerror(errno));
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        // Saved first, since close may overwrite errno before the message is made.
        int e = errno;
        close_all(out_pipe, 2);
        return spawn_failed(program, "could not be piped", strerror(e));
    }
    int all[4] = {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]};
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        close_all(all, 4);
        return spawn_failed(program, "could not be prepared", "");
    }
    // The copies on standard output and standard error must be made before the originals are
    // closed; file actions run in the order they were added.
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
    for (int fd : all) posix_spawn_file_actions_addclose(&actions, fd);

    char **env = build_spawn_env();
    // Only a program found on an absolute PATH folder is run, by that path:
    // never one resolved against the current directory.
    char resolved[kPickBufSize];
    // Stays ENOENT when the search finds nothing, so a missing program takes the same cleanup and
    // message path as a failed spawn.
    int rc = ENOENT;
    pid_t pid = -1;
    if (linux_find_cmd(argv[0], resolved, sizeof resolved))
        rc = posix_spawn(&pid, resolved, &actions, nullptr, (char *const *)argv, env ? env : environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its write ends before draining, or the reads would never see the
    // end of the pipes.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (rc != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        if (env) linux_free_spawn_env(env);
        return spawn_failed(program, "could not be started", strerror(rc));
    }
    drain(out_pipe[0], err_pipe[0], run);
    close(out_pipe[0]);
    close(err_pipe[0]);
    if (env) linux_free_spawn_env(env);
    int status = 0;
    // Reaps the child so that no zombie stays behind; the wait is repeated when a signal breaks
    // it.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return spawn_failed(program, "could not be waited on", strerror(errno));
    }
    run.status = status;
    // Trailing blanks and line ends go, because this text is put at the end of the fallback line.
    size_t n = strlen(run.err);
    while (n && (run.err[n - 1] == ' ' || run.err[n - 1] == '\t' || run.err[n - 1] == '\r' || run.err[n - 1] == '\n'))
        run.err[--n] = '\0';
    return 0;
}

// --- Argument vectors --------------------------------------------------------

struct ZenityFilter {
    char filter[768];
    char all_files[32];
    bool with_all_files;
};

// zenity wants the label first: label "Discs" with *.cue and *.bin gives "--file-filter=Discs |
// *.cue *.bin". The extra "All files" entry is offered only when the caller gave no patterns, as a
// file picked through it would otherwise be refused by the later check.
void zenity_filter(ZenityFilter &f, const char *const *patterns, int count, const char *label) {
    char joined[kPickPatternTextSize];
    linux_append_patterns(joined, patterns, count);
    if (label && *label)
        snprintf(f.filter, sizeof f.filter, "--file-filter=%s | %s", label, joined);
    else
        snprintf(f.filter, sizeof f.filter, "--file-filter=%s", joined);
    snprintf(f.all_files, sizeof f.all_files, "--file-filter=All files | *");
    f.with_all_files = !patterns || count <= 0;
}

// kdialog takes the reverse order, patterns before label: "*.cue *.bin | Discs".
void kdialog_filter(char (&out)[768], const char *const *patterns, int count, const char *label) {
    char joined[kPickPatternTextSize];
    linux_append_patterns(joined, patterns, count);
    if (label && *label)
        snprintf(out, sizeof out, "%s | %s", joined, label);
    else
        snprintf(out, sizeof out, "%s", joined);
}

// zenity starts in a folder named with its '/' and on a file named bare.
void zenity_start(char (&out)[4200], const char *start) {
    struct stat st;
    // Only a folder that exists gets the slash: "/roms" becomes "--filename=/roms/", while
    // "/roms/a.cue" and a path that is not there yet pass unchanged.
    const bool folder = stat(start, &st) == 0 && S_ISDIR(st.st_mode);
    const size_t n = strlen(start);
    snprintf(out, sizeof out, "--filename=%s%s", start, folder && (n == 0 || start[n - 1] != '/') ? "/" : "");
}

// kdialog would read a leading "-" as an option.
void kdialog_start(char (&out)[4096], const char *start) {
    snprintf(out, sizeof out, "%s%s", start[0] == '-' ? "./" : "", start);
}

int zenity_file(bool save, const char *title, const char *const *patterns, int count, const char *label,
                const char *start, char *out, size_t out_size) {
    char title_arg[640], start_arg[4200];
    snprintf(title_arg, sizeof title_arg, "--title=%s", or_default(title, save ? "Save file" : "Select file"));
    ZenityFilter f;
    zenity_filter(f, patterns, count, label);
    // Exactly enough for the longest case: two fixed entries, two for saving, title, start,
    // filter, all files and the closing null make nine. Another option needs a larger array.
    const char *argv[9];
    int n = 0;
    argv[n++] = "zenity";
    argv[n++] = "--file-selection";
    if (save) {
        argv[n++] = "--save";
        argv[n++] = "--confirm-overwrite";
    }
    argv[n++] = title_arg;
    if (start && *start) {
        zenity_start(start_arg, start);
        argv[n++] = start_arg;
    }
    argv[n++] = f.filter;
    if (f.with_all_files) argv[n++] = f.all_files;
    argv[n] = nullptr;
    return linux_spawn_capture(argv, out, out_size);
}

int kdialog_file(bool save, const char *title, const char *const *patterns, int count, const char *label,
                 const char *start, char *out, size_t out_size) {
    char title_arg[512], filter[768], start_arg[4096];
    snprintf(title_arg, sizeof title_arg, "%s", or_default(title, save ? "Save file" : "Select file"));
    kdialog_filter(filter, patterns, count, label);
    // The start path is a positional argument in front of the filter, so it cannot be left out;
    // "." stands in when none was given.
    kdialog_start(start_arg, or_default(start, "."));
    const char *argv[] = {"kdialog", save ? "--getsavefilename" : "--getopenfilename", start_arg, filter, "--title",
                          title_arg, nullptr};
    return linux_spawn_capture(argv, out, out_size);
}

// --- Filter check ------------------------------------------------------------

bool pattern_accepts(const char *pattern, const char *extension) {
    if (strcmp(pattern, "*") == 0 || strcmp(pattern, "*.*") == 0) return true;
    if (strncmp(pattern, "*.", 2) != 0 || !pattern[2] || !extension) return false;
    return strcasecmp(pattern + 1, extension) == 0;
}

bool filter_accepts(const char *path, const char *const *patterns, int count) {
    // The folder part is cut off first, so a dot in a folder name such as "/my.games/disc" is not
    // taken for an extension.
    const char *name = strrchr(path, '/');
    name = name ? name + 1 : path;
    const char *extension = strrchr(name, '.');
    for (int i = 0; i < count; ++i)
        if (patterns[i] && *patterns[i] && pattern_accepts(patterns[i], extension)) return true;
    return false;
}

int open_by_preference(const char *title, const char *const *patterns, int count, const char *label,
                       const char *start, char *out, size_t out_size) {
    bool prefer_kdialog = linux_desktop_prefers_kdialog();
    bool have_kdialog = linux_have_cmd("kdialog");
    bool have_zenity = linux_have_cmd("zenity");
    if (prefer_kdialog && have_kdialog) {
        int r = linux_pick_open_kdialog(title, patterns, count, label, out, out_size, start);
        // Only -1 moves on to the other program. A cancel is 0 and must be returned, or the user
        // would face a second dialog right after closing the first.
        if (r == -1 && have_zenity) r = linux_pick_open_zenity(title, patterns, count, label, out, out_size, start);
        return r;
    }
    if (have_zenity) {
        int r = linux_pick_open_zenity(title, patterns, count, label, out, out_size, start);
        if (r != -1) return r;
    }
    // Reached when zenity is absent or could not be used; kdialog then serves desktops that do not
    // prefer it too.
    return have_kdialog ? linux_pick_open_kdialog(title, patterns, count, label, out, out_size, start) : -1;
}

}  // namespace

void linux_free_spawn_env(char **envp) {
    if (!envp) return;
    for (char **e = envp; *e; ++e) free(*e);
    free(envp);
}

int linux_spawn_capture(const char *const *argv, char *out, size_t out_size) {
    // Emptied before anything can fail, so every result other than 1 leaves an empty path.
    if (out && out_size) out[0] = '\0';
    static ChildRun run;  // UI thread only; too big for a comfortable stack frame
    if (run_child(argv, run) != 0) return -1;
    const char *program = argv[0];
    if (WIFSIGNALED(run.status)) {
        char reason[64];
        snprintf(reason, sizeof reason, "was killed by signal %d", WTERMSIG(run.status));
        return spawn_failed(program, reason, run.err);
    }
    int code = WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
    if (code == 0) {
        // Cuts at the first line end: "/roms/a.cue\n" becomes "/roms/a.cue".
        run.out[strcspn(run.out, "\r\n")] = '\0';
        // Success with nothing printed counts as a failed program and not as a cancel, so the
        // caller still gets its fallback.
        if (!run.out[0]) return spawn_failed(program, "exited 0 without printing a path", run.err);
        if (out && out_size) {
            size_t n = strnlen(run.out, out_size - 1);
            memcpy(out, run.out, n);
            out[n] = '\0';
        }
        return 1;
    }
    // Both programs exit with 1 when the user cancels, so this is an answer and no fallback line
    // is printed.
    if (code == 1) return 0;
    char reason[64];
    snprintf(reason, sizeof reason, "exited %d", code);
    return spawn_failed(program, reason, run.err);
}

void linux_append_patterns(char *out, const char *const *patterns, int pattern_count) {
    out[0] = '\0';
    size_t length = 0;
    for (int i = 0; patterns && i < pattern_count; ++i) {
        const char *p = patterns[i];
        if (!p || !*p) continue;
        size_t add = strlen(p) + (length ? 1 : 0);
        // One byte is held back for the terminating zero. A pattern that does not fit ends the
        // list, so none is ever cut in the middle.
        if (length + add >= kPickPatternTextSize) break;
        if (length) out[length++] = ' ';
        memcpy(out + length, p, strlen(p) + 1);
        length += strlen(p);
    }
    if (!length) snprintf(out, kPickPatternTextSize, "*");
}

// The second variable is read only when the first is unset or empty. The match is a caseless
// substring search, so a list like "ubuntu:KDE" counts.
int linux_desktop_prefers_kdialog() {
    const char *desktop = getenv("XDG_SESSION_DESKTOP");
    if (!desktop || !*desktop) desktop = getenv("XDG_CURRENT_DESKTOP");
    if (!desktop || !*desktop) return 0;
    return strcasestr(desktop, "KDE") || strcasestr(desktop, "plasma") || strcasestr(desktop, "LXQt");
}

int linux_find_cmd(const char *name, char *out, size_t size) {
    const char *path = getenv("PATH");
    if (!path || !name || !*name) return 0;
    // strtok_r writes into its input, so it works on a copy and the real PATH stays intact. It
    // also skips empty entries, which a shell would read as the current directory.
    char folders[4096];
    snprintf(folders, sizeof folders, "%s", path);
    char *save = nullptr;
    for (char *dir = strtok_r(folders, ":", &save); dir; dir = strtok_r(nullptr, ":", &save)) {
        // A relative folder would be searched from wherever the launcher was started.
        if (dir[0] != '/') continue;
        char candidate[kPickBufSize];
        int n = snprintf(candidate, sizeof candidate, "%s/%s", dir, name);
        // A candidate that would not fit is passed over, since a cut path could name some other
        // file.
        if (n < 0 || n >= (int)sizeof candidate - 1) continue;
        struct stat st;
        // Folders usually carry the execute bit too, hence the test for a regular file beside
        // access.
        if (stat(candidate, &st) != 0 || !S_ISREG(st.st_mode) || access(candidate, X_OK) != 0) continue;
        if (out && size) snprintf(out, size, "%s", candidate);
        return 1;
    }
    return 0;
}

int linux_have_cmd(const char *name) { return linux_find_cmd(name, nullptr, 0); }

int linux_pick_open_zenity(const char *title, const char *const *patterns, int pattern_count,
                           const char *filter_label, char *out, size_t out_size, const char *start) {
    return zenity_file(false, title, patterns, pattern_count, filter_label, start, out, out_size);
}

int linux_pick_open_kdialog(const char *title, const char *const *patterns, int pattern_count,
                            const char *filter_label, char *out, size_t out_size, const char *start) {
    return kdialog_file(false, title, patterns, pattern_count, filter_label, start, out, out_size);
}

int linux_pick_save_zenity(const char *title, const char *const *patterns, int pattern_count,
                           const char *filter_label, const char *start) {
    return zenity_file(true, title, patterns, pattern_count, filter_label, start, g_pick_buf, sizeof g_pick_buf);
}

int linux_pick_save_kdialog(const char *title, const char *const *patterns, int pattern_count,
                            const char *filter_label, const char *start) {
    return kdialog_file(true, title, patterns, pattern_count, filter_label, start, g_pick_buf, sizeof g_pick_buf);
}

int linux_pick_folder_zenity(const char *title, const char *start_folder) {
    char title_arg[640], start_arg[4200];
    snprintf(title_arg, sizeof title_arg, "--title=%s", or_default(title, "Select folder"));
    // The slash makes zenity open inside the folder; with no start folder the argument is
    // "--filename=./".
    snprintf(start_arg, sizeof start_arg, "--filename=%s/", or_default(start_folder, "."));
    const char *argv[] = {"zenity", "--file-selection", "--directory", title_arg, start_arg, nullptr};
    return linux_spawn_capture(argv, g_pick_buf, sizeof g_pick_buf);
}

int linux_pick_folder_kdialog(const char *title, const char *start_folder) {
    char title_arg[512], start[4096];
    snprintf(title_arg, sizeof title_arg, "%s", or_default(title, "Select folder"));
    kdialog_start(start, or_default(start_folder, "."));
    const char *argv[] = {"kdialog", "--getexistingdirectory", start, "--title", title_arg, nullptr};
    return linux_spawn_capture(argv, g_pick_buf, sizeof g_pick_buf);
}

void launcher_pick_warning(const char *title, const char *text) {
    static ChildRun run;
    // kdialog goes first only on a desktop that prefers it and has it; elsewhere zenity leads and
    // kdialog steps in when zenity is not installed.
    bool kde = linux_desktop_prefers_kdialog() && linux_have_cmd("kdialog");
    if (!kde && linux_have_cmd("zenity")) {
        char title_arg[640], text_arg[1024];
        // title and text are used as they come, with no default, so neither may be null.
        snprintf(title_arg, sizeof title_arg, "--title=%s", title);
        snprintf(text_arg, sizeof text_arg, "--text=%s", text);
        // --no-markup makes zenity show the text literally, so characters such as '&' or '<' in it
        // do no harm.
        const char *argv[] = {"zenity", "--warning", "--no-markup", title_arg, text_arg, nullptr};
        // Only a failure to start or wait leads on to the SDL box; the exit code is not looked at,
        // as a warning has no answer to read.
        if (run_child(argv, run) == 0) return;
    } else if (linux_have_cmd("kdialog")) {
        const char *argv[] = {"kdialog", "--sorry", text, "--title", title, nullptr};
        if (run_child(argv, run) == 0) return;
    }
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, title, text, nullptr);
}

int launcher_try_pick_file(const char *title, const char *const *patterns, int pattern_count,
                           const char *filter_label, char *out, size_t out_size, const char *start) {
    if (out && out_size) out[0] = '\0';
    int r = open_by_preference(title, patterns, pattern_count, filter_label, start, out, out_size);
    // Cancel and failure pass straight through, and without patterns there is nothing to check.
    if (r != 1 || !patterns || pattern_count < 1) return r;
    // Checked again here because the dialog's filter only limits what is listed; a name typed by
    // hand can still be of another type.
    if (out && filter_accepts(out, patterns, pattern_count)) return 1;
    launcher_pick_warning(or_default(title, "Select file"), kFilterRefused);
    // Refusal is reported like a cancel, so the path must not be left behind.
    if (out && out_size) out[0] = '\0';
    return 0;
}
