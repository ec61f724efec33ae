/*
 * Loads the cartridge's save RAM from its file and writes it back after the game changes it.
 * runner_sram_init_and_load sets the path, the starting bytes, the hash baseline and the writer.
 * runner_sram_tick then spots changes by hash and hands settled bytes to the background writer,
 * whose completion callback updates the dirty flag. A failed writer is dropped, and the direct
 * write in runner_sram_flush takes over until it succeeds. The state in g_sram and the statics has
 * no lock; just the stored errno crosses threads. During replay playback the file is not written.
 */
#include "sram_persist.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "atomic_file.h"
#include "machine_records.h"
#include "runner_paths.h"
#include "user_file.h"
#include "worker.h"
#include "identity_hash.h"
#include "replay_text.h"

SramFile g_sram;
static uint64_t s_sram_hash;
static uint32_t s_sram_dirty_at;

static RunnerSramHooks s_hooks;
// The user's file is never lost: a read-only file is left alone (writes off),
// and a file of another size is moved aside before the first write over it.
static int s_sram_read_only;
static int s_sram_set_aside;
// Why the last write failed (errno of the writer's thread), and the kinds
// already reported, so a failing disk is not reported every frame.
static std::atomic<int> s_sram_write_errno{0};
static int s_sram_reported[8];
static int s_sram_reported_count;
static int s_sram_playback;
static char s_replay_path[512];
static uint32_t s_replay_fingerprint;

static constexpr long kReplayTextLimit = 64l << 20;
static constexpr long kReplayAttachLimit = 32l << 20;
static constexpr uint64_t kAttachmentMax = 8u << 20;

void runner_sram_set_hooks(const RunnerSramHooks *hooks) { s_hooks = hooks ? *hooks : RunnerSramHooks{}; }

void runner_sram_set_replay_playback(const char *replay_path, uint32_t exe_fingerprint) {
    s_sram_playback = replay_path && replay_path[0];
    snprintf(s_replay_path, sizeof s_replay_path, "%s", s_sram_playback ? replay_path : "");
    s_replay_fingerprint = exe_fingerprint;
}

static size_t sram_size(void) {
    if (!g_machine.bus.sram_present) return 0;
    size_t n = g_machine.bus.sram_size;
    return n < sizeof g_machine.bus.sram ? n : sizeof g_machine.bus.sram;
}

uint64_t sram_content_hash(void) {
    uint64_t h = kFnv64OffsetBasis;
    size_t n = sram_size();
    for (size_t i = 0; i < n; ++i) {
        h ^= g_machine.bus.sram[i];
        h *= kFnv64Prime;
    }
    return h;
}

static void replay_line(const char *text) {
    if (s_hooks.replay_line) s_hooks.replay_line(text);
}

// The ROM's last path component with its last extension replaced by ".srm".
static void sram_file_name(const char *rom_path, char out[256]) {
    const char *base = rom_path;
    for (const char *p = rom_path; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    char stem[256];
    snprintf(stem, sizeof stem, "%s", base);
    // The last dot counts: "/roms/game.v1.bin" gives "game.v1.srm", and a name without a dot just
    // gains the extension.
    char *dot = strrchr(stem, '.');
    if (dot) *dot = '\0';
    snprintf(out, 256, "%.251s.srm", stem);  // the extension survives a long name
}

static uint32_t fnv1a32(const uint8_t *p, size_t n) {
    uint32_t h = kFnv32OffsetBasis;
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= kFnv32Prime;
    }
    return h;
}

// Opens `path` when it is a regular file at most `limit` bytes long.
static FILE *bounded_file(const char *path, long limit) {
    return user_file_open_noted("[feedback-replay]", path, static_cast<uint64_t>(limit), nullptr);
}

// What the replay's start-up part is: there and sound, not sound, or cut
// short (the text or the ".sav" ends inside it).
enum ReplayStart { kReplayStartSound, kReplayStartUnsound, kReplayStartCut };

// The replay's start-up save RAM: header checks, then the first attachment,
// which must be intact and exactly as long as the save RAM.
static ReplayStart load_replay_sram(uint8_t *out, size_t size, int *loaded) {
    char side[600];
    snprintf(side, sizeof side, "%s.sav", s_replay_path);
    FILE *text = bounded_file(s_replay_path, kReplayTextLimit);
    FILE *attach = bounded_file(side, kReplayAttachLimit);
    ReplayStart result = kReplayStartUnsound;
    char line[256];
    ReplayHeader header;
    int bad_line = 0;
    ReplayHeaderRead read = ReplayHeaderRead::kUnreadable;
    unsigned long long offset = 0;
    unsigned length = 0, hash = 0;
    char extra = 0;
    uint8_t *bytes = nullptr;
    // Zero means the text ended early, and the code at done then reports a cut; a negative value
    // leaves the result unsound.
    int got = 1;
    // The header by the playback's own reader (the check has said what is
    // wrong with it), then the first attachment's line, or where the text ends.
    if (!text || !attach) goto done;
    read = replay_header_read(text, &header, &bad_line);
    if (read == ReplayHeaderRead::kCut) got = 0;
    if (read != ReplayHeaderRead::kSound || header.build != s_replay_fingerprint) goto done;
    // Exactly three fields may match: "S 0 8192 1a2b3c4d" gives 3, while a further character is
    // caught by %c and makes 4, so trailing junk is refused.
    if ((got = replay_text_line(text, line, sizeof line)) <= 0 ||
        sscanf(line, "S %llu %u %x %c", &offset, &length, &hash, &extra) != 3)
        goto done;
    // offset is held to 32 MiB before it is added to length, so the sum cannot wrap. length must
    // equal size because size bytes are copied out below.
    if (length > kAttachmentMax || offset > static_cast<unsigned long long>(kReplayAttachLimit) ||
        offset + length > static_cast<unsigned long long>(kReplayAttachLimit) || length != size)
        goto done;
    bytes = static_cast<uint8_t *>(malloc(length ? length : 1));
    if (!bytes || fseek(attach, static_cast<long>(offset), SEEK_SET) != 0) goto done;
    if (fread(bytes, 1, length, attach) != length) {
        if (feof(attach) && !ferror(attach)) result = kReplayStartCut;
        goto done;
    }
    if (fnv1a32(bytes, length) != hash) goto done;
    memcpy(out, bytes, size);
    *loaded = static_cast<int>(header.sram_loaded);
    result = kReplayStartSound;
done:
    if (got == 0 && text) result = kReplayStartCut;
    free(bytes);
    if (text) fclose(text);
    if (attach) fclose(attach);
    return result;
}

// Runs on the writer's thread when one can be started, and on the caller's for runner_sram_flush.
// errno is cleared first so that a store failing without setting it is recorded as EIO, not as
// some older error.
static int sram_store(const char *path, const void *data, size_t length) {
    errno = 0;
    if (genesis_atomic_file_store(path, data, length)) return 1;
    s_sram_write_errno = errno ? errno : EIO;
    return 0;
}

static void report_write_failure(void) {
    const int err = s_sram_write_errno;
    for (int i = 0; i < s_sram_reported_count; ++i)
        if (s_sram_reported[i] == err) return;
    if (s_sram_reported_count < (int)(sizeof s_sram_reported / sizeof s_sram_reported[0]))
        s_sram_reported[s_sram_reported_count++] = err;
    fprintf(stderr, "[SRAM] cannot write %s: %s; previous save retained, retrying\n", g_sram.path, strerror(err));
}

// Before the first write over a file that was ignored at start-up: keep it
// under a name that says so. Returns 0 when save RAM must not be written.
static int prepare_write(void) {
    if (s_sram_read_only) return 0;
    if (!s_sram_set_aside) return 1;
    char aside[sizeof g_sram.path + 16];
    snprintf(aside, sizeof aside, "%s.ignored", g_sram.path);
    struct stat st;
    // lstat also counts a dangling link as a taken name. With ".ignored" and ".ignored.2" present,
    // the loop ends on ".ignored.3".
    if (lstat(aside, &st) == 0) {
        // An earlier run already kept one; that one stays, this one too.
        for (int n = 2; n < 100 && lstat(aside, &st) == 0; ++n)
            snprintf(aside, sizeof aside, "%s.ignored.%d", g_sram.path, n);
    }
    // ENOENT means the file has gone meanwhile, so there is nothing to keep and writing may go on.
    // Any other failure turns writing off, since a store would replace the user's file.
    if (rename(g_sram.path, aside) != 0 && errno != ENOENT) {
        fprintf(stderr, "[SRAM] cannot move the ignored %s aside (%s); it is left as it is and save RAM is not written\n",
                g_sram.path, strerror(errno));
        s_sram_read_only = 1;
        s_sram_set_aside = 0;
        return 0;
    }
    fprintf(stderr, "[SRAM] kept the ignored %s as %s\n", g_sram.path, aside);
    s_sram_set_aside = 0;
    return 1;
}

// Temporaries of our atomic writes ("<file>.tmp-<pid>-...") whose process no
// longer runs were left by a kill: removed.
static void remove_stale_temporaries(void) {
    char dir[sizeof g_sram.path];
    snprintf(dir, sizeof dir, "%s", g_sram.path);
    char *slash = strrchr(dir, '/');
    const char *base = slash ? g_sram.path + (slash - dir) + 1 : g_sram.path;
    if (slash)
        slash[1] = '\0';
    else
        snprintf(dir, sizeof dir, "./");
    char prefix[sizeof g_sram.path + 8];
    snprintf(prefix, sizeof prefix, "%s.tmp-", base);
    const size_t prefix_len = strlen(prefix);
    DIR *d = opendir(dir);
    if (!d) return;
    while (const dirent *e = readdir(d)) {
        if (strncmp(e->d_name, prefix, prefix_len) != 0) continue;
        char *end = nullptr;
        const unsigned long pid = strtoul(e->d_name + prefix_len, &end, 10);
        // For "game.srm.tmp-1234-x" the number is 1234. Zero, and values above INT_MAX that could
        // turn negative as pid_t, must not reach kill, where they mean process groups.
        if (end == e->d_name + prefix_len || *end != '-' || pid == 0 || pid > INT_MAX) continue;
        // Signal 0 only tests for existence. Success means the process runs, and EPERM means it
        // runs under another user, so just ESRCH allows the removal.
        if ((pid_t)pid == getpid() || kill((pid_t)pid, 0) == 0 || errno != ESRCH) continue;
        char path[sizeof dir + 256];
        snprintf(path, sizeof path, "%s%s", dir, e->d_name);
        if (unlink(path) == 0) fprintf(stderr, "[SRAM] removed a stale temporary file %s\n", path);
    }
    closedir(d);
}

// A symbolic link is written through: its target gets the new bytes.
static void follow_link(void) {
    struct stat st;
    // Resolved before the path is used: the temporaries are looked for beside the target, and the
    // rename in prepare_write would otherwise move the link instead of the file.
    if (lstat(g_sram.path, &st) != 0 || !S_ISLNK(st.st_mode)) return;
    char target[PATH_MAX];
    if (realpath(g_sram.path, target)) {
        if (strlen(target) < sizeof g_sram.path) memcpy(g_sram.path, target, strlen(target) + 1);
        return;
    }
    // A dangling link: its target, relative to the link's directory.
    ssize_t n = readlink(g_sram.path, target, sizeof target - 1);
    if (n <= 0) return;
    target[n] = '\0';
    char joined[PATH_MAX + sizeof g_sram.path];
    const char *slash = strrchr(g_sram.path, '/');
    // A link /data/a.srm pointing to ../saves/a.srm becomes /data/../saves/a.srm.
    if (target[0] == '/' || !slash)
        snprintf(joined, sizeof joined, "%s", target);
    else
        snprintf(joined, sizeof joined, "%.*s%s", (int)(slash - g_sram.path + 1), g_sram.path, target);
    if (strlen(joined) < sizeof g_sram.path) memcpy(g_sram.path, joined, strlen(joined) + 1);
}

// The writer's failure flag is sticky, so recovery needs a new writer; it starts with the current
// save RAM as its committed copy. Destroying the old one waits for its running write. Creation may
// fail and leave writer null, and runner_sram_tick then writes through runner_sram_flush.
static void new_writer(void) {
    if (g_sram.writer) tarvex_persist_destroy(g_sram.writer);
    g_sram.writer = tarvex_persist_create(g_sram.path, g_machine.bus.sram, sram_size(), sram_store);
    tarvex_persist_on_completed(g_sram.writer, runner_sram_completed, nullptr);
}

void runner_sram_init_and_load(const char *rom_path) {
    size_t size = sram_size();
    if (size == 0) return;
    g_sram.active = 1;
    char name[256];
    sram_file_name(rom_path ? rom_path : "", name);
    snprintf(g_sram.path, sizeof g_sram.path, "%s%s", runner_file_dir(), name);
    s_sram_read_only = 0;
    s_sram_set_aside = 0;
    s_sram_write_errno = 0;
    s_sram_reported_count = 0;
    if (!s_sram_playback) {
        follow_link();
        remove_stale_temporaries();
        struct stat st;
        // Both tests are needed: access succeeds for root even on a file whose owner write bit is
        // off.
        if (stat(g_sram.path, &st) == 0 && (!(st.st_mode & S_IWUSR) || access(g_sram.path, W_OK) != 0)) {
            s_sram_read_only = 1;
            fprintf(stderr, "[SRAM] %s is read-only; it is left as it is and save RAM is not written\n",
                    g_sram.path);
        }
    }

    int loaded = 0;
    int why = 0;
    FILE *f = user_file_open_noted("[SRAM]", g_sram.path, UINT64_MAX, &why);
    if (!f && why != ENOENT) {
        // Whatever is there (a directory, a FIFO) is not ours to replace.
        s_sram_read_only = 1;
        fprintf(stderr, "[SRAM] save RAM is not written to %s\n", g_sram.path);
    } else if (!f) {
        fprintf(stderr, "[SRAM] no saved game yet: %s is made when the game saves\n", g_sram.path);
    } else {
        // A failed seek keeps -1, which cannot equal the size, so the file is treated as one of
        // the wrong size and set aside before the first write.
        long file_size = -1;
        if (fseek(f, 0, SEEK_END) == 0) file_size = ftell(f);
        if (file_size != static_cast<long>(size)) {
            fprintf(stderr,
                    "[SRAM] %s is %ld bytes, not the %zu bytes of this game's save RAM: the game starts without it\n",
                    g_sram.path, file_size, size);
            s_sram_set_aside = 1;
        } else {
            // Read into a copy first, so a short read leaves the save RAM untouched. The extra
            // fgetc catches a file that grew after it was measured.
            uint8_t scratch[sizeof g_machine.bus.sram];
            size_t got = 0;
            if (fseek(f, 0, SEEK_SET) == 0) got = fread(scratch, 1, size, f);
            if (got == size && fgetc(f) == EOF && !ferror(f)) {
                memcpy(g_machine.bus.sram, scratch, size);
                loaded = 1;
            }
            fprintf(stderr, "[SRAM] %s %zu/%zu bytes from %s%s\n", loaded ? "loaded" : "could not load", got, size,
                    g_sram.path, "");
        }
        fclose(f);
    }

    // In playback the attachment replaces whatever the file gave, along with the loaded flag;
    // without a sound one the run exits below, before a writer is made.
    const ReplayStart start = s_sram_playback ? load_replay_sram(g_machine.bus.sram, size, &loaded) : kReplayStartSound;
    if (start == kReplayStartCut) {
        fprintf(stderr,
                "[feedback-replay] %s: incomplete: the recording ends at execution 0; 0 executions matched\n",
                s_replay_path);
        exit(kReplayCheckIncomplete);
    }
    if (start == kReplayStartUnsound) {
        fprintf(stderr, "[feedback-replay] %s: invalid startup SRAM attachment\n", s_replay_path);
        exit(kReplayCheckFailed);
    }

    g_sram.loaded_at_boot = loaded;
    // Copied now because the game will change the save RAM. An image not yet released is kept by a
    // second call; when memory runs out, recording is given up and the game goes on.
    if (!s_sram_playback && !g_sram.boot_image) {
        g_sram.boot_image = static_cast<uint8_t *>(malloc(size));
        if (g_sram.boot_image) {
            memcpy(g_sram.boot_image, g_machine.bus.sram, size);
        } else {
            fprintf(stderr, "[feedback-replay] cannot preserve startup SRAM; recording disabled\n");
            if (s_hooks.disable_diagnostics) s_hooks.disable_diagnostics();
        }
    }

    // Taken after loading, so the bytes from the file are the baseline and not a change to write
    // back.
    s_sram_hash = sram_content_hash();
    g_sram.dirty = 0;
    new_writer();
}

void runner_sram_release_boot_image(void) {
    free(g_sram.boot_image);
    g_sram.boot_image = nullptr;
}

// Marking the save RAM dirty makes a later tick, which finds no writer, try the direct write.
static void drop_failed_writer(void) {
    tarvex_persist_destroy(g_sram.writer);
    g_sram.writer = nullptr;
    g_sram.io_pending = 0;
    g_sram.dirty = 1;
    report_write_failure();
}

void runner_sram_complete(void) {
    if (g_sram.writer && g_sram.io_pending && !tarvex_persist_wait(g_sram.writer)) drop_failed_writer();
}

void runner_sram_completed(const char *, const void *data, size_t length, void *) {
    g_sram.io_pending = 0;
    size_t size = sram_size();
    // data is the block that was written, so changes made by the game during the write keep the
    // save RAM dirty. The length test comes first, so memcmp does not read past data.
    g_sram.dirty = (length != size || memcmp(data, g_machine.bus.sram, size) != 0) ? 1 : 0;
    replay_line("P\n");
    fprintf(stderr, "[SRAM] wrote %zu bytes of save RAM to %s\n", length, g_sram.path);
}

void runner_sram_tick(uint32_t frame) {
    if (s_sram_playback || !g_sram.active) return;
    uint64_t h = sram_content_hash();
    if (h != s_sram_hash) {
        s_sram_hash = h;
        g_sram.dirty = 1;
        s_sram_dirty_at = frame;
        return;
    }
    // A change seen at frame 100 is written at frame 130 at the earliest. Unsigned subtraction
    // carries this over a counter wrap: changed at 4294967290, now 24, gives 30.
    if (!g_sram.dirty || static_cast<uint32_t>(frame - s_sram_dirty_at) <= 29) return;
    if (!prepare_write()) return;
    if (g_sram.writer) {
        // Set before submitting: a write that finishes at once runs the callback inside the call,
        // which clears the flag, and setting it afterwards would leave it on.
        g_sram.io_pending = 1;
        // Forced, because a plain submit skips the write when the bytes match the committed copy;
        // the callback would then not run, and dirty and io_pending would stay set.
        if (tarvex_persist_submit_force(g_sram.writer, g_machine.bus.sram) < 0) runner_sram_complete();
    } else {
        runner_sram_flush();
    }
}

void runner_sram_flush(void) {
    if (s_sram_playback) return;
    // Any write still running must land before this one, or it could put
    // older bytes over the newer file.
    if (g_sram.writer && !tarvex_persist_wait(g_sram.writer)) drop_failed_writer();
    if (!g_sram.active || !prepare_write()) return;
    size_t size = sram_size();
    if (!sram_store(g_sram.path, g_machine.bus.sram, size)) {
        report_write_failure();
        return;
    }
    new_writer();
    g_sram.dirty = 0;
    g_sram.io_pending = 0;
    replay_line("P\n");
    fprintf(stderr, "[SRAM] wrote %zu bytes of save RAM to %s\n", size, g_sram.path);
}

int runner_sram_shutdown(int check_hash) {
    if (check_hash && g_sram.active && !s_sram_playback && sram_content_hash() != s_sram_hash) g_sram.dirty = 1;
    // The running write is collected first, as its callback decides whether dirty is still set and
    // a final direct write is needed.
    runner_sram_complete();
    if (g_sram.dirty) runner_sram_flush();
    tarvex_persist_destroy(g_sram.writer);
    g_sram.writer = nullptr;
    if (!g_sram.active || s_sram_playback || !g_sram.dirty) return 1;
    if (s_sram_read_only)
        fprintf(stderr, "[SRAM] the latest save RAM was not written: %s is left as it was\n", g_sram.path);
    else
        fprintf(stderr, "[SRAM] the latest save RAM never reached %s: %s\n", g_sram.path,
                strerror(s_sram_write_errno ? (int)s_sram_write_errno : EIO));
    return 0;
}
