#include "evidence.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "atomic_file.h"
#include "evidence_limits.h"
#include "hex_digits.h"
#include "identity_hash.h"
#include "user_file.h"

#ifndef GENESIS_GIT_REVISION
#define GENESIS_GIT_REVISION "unknown"
#endif
#ifndef GENESIS_BUILD_KIND
#define GENESIS_BUILD_KIND "unknown"
#endif
#ifndef GENESIS_GAME_VERSION
#define GENESIS_GAME_VERSION "0.9"
#endif

namespace {

struct EvidenceEntry {
    uint32_t address;
    char *note;  // null when none
};

struct EvidenceRow {
    EvidenceEntry *entries;
    int count;
    int capacity;
    int32_t *index;  // 0 = empty, else entry number + 1
    uint32_t slots;
    bool dirty;
    bool held;  // its old file could not be moved aside: never written this run
    bool full_said;  // the line that the table is full was printed
    uint32_t sessions;
    uint64_t frames;  // earlier sessions of this build
    char first_updated[32];
    uint64_t changes;
};

struct EvidenceFile {
    const char *name;
    const char *kind;
    const char *table;
    const char *key;
    const char *comment1;
    const char *comment2;
};

const EvidenceFile kFiles[kEvidenceRows] = {
    {"dispatch_misses", "dispatch_miss", "functions", "extra",
     "Dispatch misses: computed-dispatch targets that had no generated function.",
     "Validate every address against disassembly before adding this file to game.discovery_files."},
    {"floor_coverage", "tier3_floor", "functions", "extra",
     "Tier-3 floor coverage: in-ROM code the interpreter floor ran (missed entry plus its call/jump subtree).",
     "Validate every address against disassembly before adding this file to game.discovery_files."},
    {"interior_label_misses", "interior_label_miss", "interior_labels", "addresses",
     "Interior-label misses: dispatch targets INSIDE an existing function.",
     "Never function seeds (seeding splits the parent); each one is a codegen gap to fix with in-function dispatch."},
    {"floor_unsafe", "floor_unsafe", "floor_unsafe", "addresses",
     "Floor-declined misses: the interpreter capsule did not return to the native caller (unbalanced stack or "
     "mis-decode).",
     "Root-cause each one; the miss was left as a no-op for that session."},
};

constexpr size_t kPathSize = 640;
constexpr uint64_t kFlushFrames = 600;
constexpr int64_t kFlushSeconds = 59;

// A background write: deep copies of the requested rows.
struct EvidenceJob {
    EvidenceRow rows[kEvidenceRows];
    uint64_t changes[kEvidenceRows];  // change counters at the copy
    char paths[kEvidenceRows][kPathSize];
    char last_updated[32];
    uint64_t session_frames;
    uint32_t wanted;
    std::atomic<uint32_t> written;
    std::atomic<int> done;
};

EvidenceRow s_rows[kEvidenceRows];
bool s_initialised;
uint32_t s_requested;
char s_dir[512];
char s_game_id[64] = "game";
char s_title[128];
char s_build_id[64];
uint32_t s_rom_hash;
int s_fresh_option;
bool s_fresh;
uint64_t s_session_frames;
uint64_t s_flushed_frames;
std::chrono::steady_clock::time_point s_last_flush;
const HostStreamWorkerOps *s_ops;
EngineWorker *s_worker;
bool s_worker_tried;
EvidenceJob *s_job;
bool s_atexit_registered;
bool s_write_failure_said;  // the last background write failed, and that was said
bool s_final_written;       // a final write ran, and nothing changed since
// The line that merging dropped another run's entries was printed (the
// writer's thread sets it).
std::atomic<bool> s_merge_said[kEvidenceRows];

uint32_t evidence_slot_hash(uint32_t a) {
    uint32_t h = (a ^ (a >> 13)) * 0x9E3779B1u;
    return h ^ (h >> 16);
}

int set_find(const EvidenceRow *row, uint32_t address) {
    if (!row->slots) return -1;
    uint32_t mask = row->slots - 1;
    for (uint32_t s = evidence_slot_hash(address) & mask;; s = (s + 1) & mask) {
        int32_t v = row->index[s];
        if (v == 0) return -1;
        if (row->entries[v - 1].address == address) return v - 1;
    }
}

void set_index_put(int32_t *index, uint32_t slots, uint32_t address, int32_t value) {
    uint32_t mask = slots - 1;
    uint32_t s = evidence_slot_hash(address) & mask;
    while (index[s] != 0) s = (s + 1) & mask;
    index[s] = value;
}

// Appends an entry; false when memory runs out (the entry is dropped).
bool set_insert(EvidenceRow *row, uint32_t address, const char *note) {
    if (row->count == row->capacity) {
        int cap = row->capacity ? row->capacity * 2 : 64;
        auto *grown = static_cast<EvidenceEntry *>(realloc(row->entries, sizeof(EvidenceEntry) * cap));
        if (!grown) return false;
        row->entries = grown;
        row->capacity = cap;
    }
    uint32_t slots = row->slots ? row->slots : 256;
    while (slots < 2u * (uint32_t)(row->count + 1)) slots *= 2;
    if (slots != row->slots) {
        auto *index = static_cast<int32_t *>(calloc(slots, sizeof(int32_t)));
        if (!index) return false;
        for (int i = 0; i < row->count; i++) set_index_put(index, slots, row->entries[i].address, i + 1);
        free(row->index);
        row->index = index;
        row->slots = slots;
    }
    char *copy = nullptr;
    if (note && *note) {
        copy = strdup(note);
        if (!copy) return false;
    }
    row->entries[row->count] = {address, copy};
    row->count++;
    set_index_put(row->index, row->slots, address, row->count);
    return true;
}

void set_clear(EvidenceRow *row) {
    for (int i = 0; i < row->count; i++) free(row->entries[i].note);
    free(row->entries);
    free(row->index);
    row->entries = nullptr;
    row->index = nullptr;
    row->count = row->capacity = 0;
    row->slots = 0;
}

// What the machine notes in a table: code addresses of the ROM area, and
// for a declined interpreter run also one in work RAM it was called at.
bool row_holds(int which, uint32_t address) {
    return address < kEvidenceRomEnd || (which == kEvidenceFloorUnsafe && address >= kEvidenceWorkRam);
}

void utc_now(char out[32]) {
    time_t t = time(nullptr);
    struct tm tm {};
    if (t == (time_t)-1 || !gmtime_r(&t, &tm) || strftime(out, 32, "%Y-%m-%dT%H:%M:%SZ", &tm) == 0)
        snprintf(out, 32, "unknown");
}

void copy_text(char *dst, size_t size, const char *src) {
    size_t n = strlen(src);
    if (n >= size) n = size - 1;
    memcpy(dst, src, n);
    dst[n] = 0;
}

void row_path(int row, const char *suffix, char out[kPathSize]) {
    snprintf(out, kPathSize, "%s%s%s", s_dir, kFiles[row].name, suffix);
}

// ---- reading ------------------------------------------------------------------

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// After `key` (which `text` starts with) and blanks: the rest of the line.
const char *after_key(const char *text, const char *key) {
    size_t n = strlen(key);
    if (strncmp(text, key, n) != 0) return nullptr;
    text += n;
    while (is_blank(*text)) text++;
    return text;
}

uint64_t parse_decimal(const char *p) {
    uint64_t v = 0;
    while (*p >= '0' && *p <= '9') v = v * 10 + (uint64_t)(*p++ - '0');
    return v;
}

// What a read left out: addresses past kEvidenceEntriesMax, and those the
// table's kind never holds.
struct EvidenceDrops {
    long beyond;
    long outside;
    bool cut;  // stopped at kEvidenceFileMax bytes: the file grew while read
};

// Reads a file's header and entries of table `which` into `row` (emptied
// first); the header values into `header`.
EvidenceDrops read_stream(FILE *f, int which, EvidenceRow *row, EvidenceHeader *header) {
    set_clear(row);
    *header = EvidenceHeader{};
    EvidenceDrops drops{};
    char line[1024];
    bool in_array = false;
    // The file's size was checked when it was opened, but it may grow while
    // read: the bytes read are bounded too, or lines the table drops would
    // keep the reading going as long as the file grows.
    uint64_t taken = 0;
    while (fgets(line, sizeof line, f)) {
        size_t len = strlen(line);
        taken += len;
        if (len == sizeof line - 1 && line[len - 1] != '\n') {  // longer than a line may be: drop the rest
            int c;
            while (taken <= kEvidenceFileMax && (c = fgetc(f)) != EOF && c != '\n') taken++;
        }
        if (taken > kEvidenceFileMax) {
            drops.cut = true;
            break;
        }
        while (len && (is_blank(line[len - 1]) || line[len - 1] == '\r' || line[len - 1] == '\n')) line[--len] = 0;
        char *p = line;
        while (is_blank(*p)) p++;
        if (*p == '#') {
            p++;
            while (is_blank(*p)) p++;
            const char *v;
            if ((v = after_key(p, "game:"))) {
                size_t n = 0;
                while (v[n] && !is_blank(v[n]) && n < sizeof header->game - 1) n++;
                memcpy(header->game, v, n);
                header->game[n] = 0;
            } else if ((v = after_key(p, "build_id:"))) {
                copy_text(header->build_id, sizeof header->build_id, v);
            } else if ((v = after_key(p, "first_updated:"))) {
                copy_text(header->first_updated, sizeof header->first_updated, v);
            } else if ((v = after_key(p, "sessions:"))) {
                header->sessions = (uint32_t)parse_decimal(v);
            } else if ((v = after_key(p, "frames:"))) {
                header->frames = parse_decimal(v);
            }
            continue;
        }
        len = strlen(p);
        if (!in_array) {
            if (len && p[len - 1] == '[' && strchr(p, '=')) in_array = true;
            continue;
        }
        if (*p == ']') {
            in_array = false;
            continue;
        }
        if (p[0] != '0' || (p[1] != 'x' && p[1] != 'X')) continue;
        uint32_t a = 0;
        const char *q = p + 2;
        for (int d; (d = hex_digit(*q)) >= 0; q++) a = (a << 4) | (uint32_t)d;
        a &= 0xFFFFFF;
        if (!row_holds(which, a)) {
            drops.outside++;
            continue;
        }
        if (set_find(row, a) >= 0) continue;
        if (row->count >= kEvidenceEntriesMax) {
            drops.beyond++;
            continue;
        }
        const char *note = strchr(q, '#');
        char text[1024] = "";
        if (note) {
            note++;
            while (is_blank(*note)) note++;
            copy_text(text, sizeof text, note);
            size_t n = strlen(text);
            while (n && is_blank(text[n - 1])) text[--n] = 0;
        }
        set_insert(row, a, text);
    }
    return drops;
}

// 1 read, 0 no such file, -1 a file that cannot be read (a FIFO, device,
// directory or one far too large): it is left alone, and so is the row.
int read_file(int which, EvidenceRow *row, const char *path, EvidenceHeader *header) {
    int why = 0;
    FILE *f = user_file_open(path, kEvidenceFileMax, &why);
    if (!f) {
        if (why == ENOENT) return 0;
        fprintf(stderr, "[evidence] cannot read %s: %s; this table is not written in this run\n", path,
                user_file_reason(why));
        return -1;
    }
    const EvidenceDrops drops = read_stream(f, which, row, header);
    fclose(f);
    if (drops.cut)
        fprintf(stderr,
                "[evidence] %s: read up to the %llu bytes an evidence file may hold (it grew while read); the "
                "rest was not read and the game goes on with those kept\n",
                path, (unsigned long long)kEvidenceFileMax);
    if (drops.beyond || drops.outside) {
        char beyond[80] = "", outside[80] = "";
        if (drops.beyond)
            snprintf(beyond, sizeof beyond, " %ld beyond the %d a table holds", drops.beyond, kEvidenceEntriesMax);
        if (drops.outside)
            snprintf(outside, sizeof outside, "%s %ld outside %s", drops.beyond ? " and" : "", drops.outside,
                     which == kEvidenceFloorUnsafe ? "the ROM area and work RAM" : "the ROM area");
        fprintf(stderr, "[evidence] %s: kept %d of its addresses; dropped%s%s; the game goes on with those kept\n",
                path, row->count, beyond, outside);
    }
    return 1;
}

// ---- writing --------------------------------------------------------------------

// The entries another run of this game wrote to `path` since this one read
// it (two games on one data folder), for merging: `theirs` holds the file's
// entries, `mine[i]` is set where `row` holds entry i too. False when there
// is nothing to merge: no such file, another game's, or not readable.
bool read_theirs(int which, const EvidenceRow &row, const char *path, EvidenceRow *theirs, char **mine) {
    *mine = nullptr;
    FILE *f = user_file_open(path, kEvidenceFileMax, nullptr);
    if (!f) return false;
    EvidenceHeader h{};
    read_stream(f, which, theirs, &h);
    fclose(f);
    char game[64];
    evidence_game_id(h.game, game);
    if ((h.game[0] && strcmp(game, s_game_id) != 0) || theirs->count == 0) return false;
    *mine = static_cast<char *>(calloc((size_t)theirs->count, 1));
    if (!*mine) return false;
    for (int i = 0; i < row.count; i++) {
        const int at = set_find(theirs, row.entries[i].address);
        if (at >= 0) (*mine)[at] = 1;
    }
    return true;
}

// Holds the data folder's lock for a read of the file there and the write
// that replaces it, so two runs on one folder take turns; -1 when the folder
// cannot be opened or another holder keeps it past kLockWaitMs (the write
// then goes on without it: a game never waits long on a lock).
constexpr int kLockWaitMs = 1000;
int lock_folder(const char *path) {
    char folder[kPathSize];
    copy_text(folder, sizeof folder, path);
    char *slash = strrchr(folder, '/');
    if (!slash) return -1;
    slash[1] = 0;
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    for (int waited = 0; flock(fd, LOCK_EX | LOCK_NB) != 0; waited += 10) {
        if (errno != EWOULDBLOCK || waited >= kLockWaitMs) {
            close(fd);
            return -1;
        }
        usleep(10 * 1000);
    }
    return fd;
}

bool compose_file(int which, const EvidenceRow &row, const EvidenceRow &theirs, const char *mine,
                  const char *path, const char *last_updated, uint64_t session_frames) {
    const EvidenceFile &k = kFiles[which];
    // Composed in memory, then put in place by the atomic writer: a new file
    // that is never a link, renamed over the old one. A received folder may
    // hold anything under these names.
    char *text = nullptr;
    size_t length = 0;
    FILE *f = open_memstream(&text, &length);
    if (!f) return false;
    fprintf(f, "# %s\n", k.comment1);
    fprintf(f, "# %s\n", k.comment2);
    fprintf(f, "# Accumulates across launches of this build only; a different build\n");
    fprintf(f, "# (executable or ROM) starts a fresh file and keeps the old one as\n");
    fprintf(f, "# %s.prev.toml. Each entry comment gives the session and frame it was\n", k.name);
    fprintf(f, "# first seen in.\n");
    fprintf(f, "#\n");
    fprintf(f, "# game:           %s (%s)\n", s_game_id, s_title);
    fprintf(f, "# build_id:       %s\n", s_build_id);
    fprintf(f, "# build_info:     %s\n", genesis_build_info_string());
    fprintf(f, "# sessions:       %u\n", row.sessions);
    fprintf(f, "# frames:         %llu\n", (unsigned long long)(row.frames + session_frames));
    fprintf(f, "# session_frames: %llu (latest session)\n", (unsigned long long)session_frames);
    // Another run's entries follow this run's, as many as the table holds.
    int extra = 0;
    for (int i = 0; i < theirs.count; i++) extra += !mine[i];
    const int room = kEvidenceEntriesMax - row.count;
    const int merged = extra < room ? extra : room;
    fprintf(f, "# entries:        %d\n", row.count + merged);
    fprintf(f, "# first_updated:  %s\n", row.first_updated);
    fprintf(f, "# last_updated:   %s\n", last_updated);
    fprintf(f, "format_version = 1\n");
    fprintf(f, "evidence_kind = \"%s\"\n", k.kind);
    fprintf(f, "\n");
    fprintf(f, "[%s]\n", k.table);
    fprintf(f, "%s = [\n", k.key);
    auto entry = [f](const EvidenceEntry &e) {
        if (e.note && *e.note)
            fprintf(f, "  0x%06X, # %s\n", e.address, e.note);
        else
            fprintf(f, "  0x%06X,\n", e.address);
    };
    for (int i = 0; i < row.count; i++) entry(row.entries[i]);
    for (int i = 0, n = 0; i < theirs.count && n < merged; i++)
        if (!mine[i]) {
            entry(theirs.entries[i]);
            n++;
        }
    if (merged < extra && !s_merge_said[which].exchange(true))
        fprintf(stderr, "[evidence] %s: dropped %d addresses another run noted: the table holds %d\n", path,
                extra - merged, kEvidenceEntriesMax);
    fprintf(f, "]\n");
    bool ok = !ferror(f);
    ok = fclose(f) == 0 && ok;
    ok = ok && tarvex_atomic_file_store(path, text, length);
    free(text);
    return ok;
}

bool write_file_at(int which, const EvidenceRow &row, const char *path, const char *last_updated,
                   uint64_t session_frames) {
    const int lock = lock_folder(path);
    EvidenceRow theirs{};
    char *mine = nullptr;
    if (!read_theirs(which, row, path, &theirs, &mine)) set_clear(&theirs);
    const bool ok = compose_file(which, row, theirs, mine, path, last_updated, session_frames);
    free(mine);
    set_clear(&theirs);
    if (lock >= 0) close(lock);
    return ok;
}

bool write_file(int which) {
    char path[kPathSize], now[32];
    row_path(which, ".toml", path);
    utc_now(now);
    return write_file_at(which, s_rows[which], path, now, s_session_frames);
}

// ---- loading ----------------------------------------------------------------------

// Renames without replacing what exists at `to`; where the file system lacks
// the no-replace rename, a check and the plain rename stand in.
bool rename_no_replace(const char *from, const char *to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    struct stat st;
    if (lstat(to, &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return rename(from, to) == 0;
}

// Moves the file at `from` to `to` (a "<stem>.toml"). An earlier file there
// keeps its entries: it moves first to the first free "<stem>.<n>.toml".
// False, with errno set, when a move fails; the file at `from` then stays.
bool park_file(const char *from, const char *to) {
    struct stat st;
    if (lstat(to, &st) == 0 && S_ISREG(st.st_mode)) {
        const int stem = static_cast<int>(strlen(to)) - 5;
        bool kept = false;
        for (int n = 1; n <= kEvidenceSparesMax && !kept; ++n) {
            char spare[kPathSize + 96];
            snprintf(spare, sizeof spare, "%.*s.%d.toml", stem, to, n);
            kept = rename_no_replace(to, spare);
            if (!kept && errno != EEXIST) return false;
        }
        if (!kept) return false;
    }
    return rename(from, to) == 0;
}

void held_line(int which, const char *to, const char *action) {
    fprintf(stderr,
            "[evidence] %s.toml: cannot %s %s (%s); this table is not written in this run and the old file stays "
            "as it is\n",
            kFiles[which].name, action, to, strerror(errno));
}

void load_one(int which) {
    EvidenceRow *row = &s_rows[which];
    const char *name = kFiles[which].name;
    char path[kPathSize];
    row_path(which, ".toml", path);
    EvidenceHeader h{};
    const int got = read_file(which, row, path, &h);
    if (got < 0) {
        row->held = true;
        row->sessions = 1;
        utc_now(row->first_updated);
        return;
    }
    bool have = got > 0;
    if (have && h.game[0]) {
        char other[64];
        evidence_game_id(h.game, other);  // it becomes part of a file name
        if (strcmp(other, s_game_id) != 0) {
            char parked[kPathSize + 80];
            snprintf(parked, sizeof parked, "%s%s.%s.toml", s_dir, name, other);
            if (!park_file(path, parked)) {
                held_line(which, parked, "park it as");
                row->held = true;
                set_clear(row);
                row->sessions = 1;
                row->frames = 0;
                utc_now(row->first_updated);
                return;
            }
            fprintf(stderr, "[evidence] %s.toml belongs to %s; parked it as %s.%s.toml\n", name, other, name, other);
            set_clear(row);
            have = false;
        }
    }
    if (!have) {
        char mine[kPathSize + 80];
        snprintf(mine, sizeof mine, "%s%s.%s.toml", s_dir, name, s_game_id);
        if (access(mine, F_OK) == 0) {
            if (rename(mine, path) != 0) {
                held_line(which, mine, "take back");
                row->held = true;
            } else {
                have = read_file(which, row, path, &h) > 0;
            }
        }
    }
    bool kept = false;
    if (have) {
        if (!s_fresh && h.build_id[0] && strcmp(h.build_id, s_build_id) == 0) {
            kept = true;
            row->sessions = h.sessions + 1;
            row->frames = h.frames;
            copy_text(row->first_updated, sizeof row->first_updated, h.first_updated);
        } else {
            const char *reason = s_fresh            ? "fresh evidence requested"
                                 : h.build_id[0] ? "written by a different build"
                                                 : "no build stamp (older runner)";
            int n = row->count;
            set_clear(row);
            if (n > 0) {
                char prev[kPathSize];
                row_path(which, ".prev.toml", prev);
                if (!park_file(path, prev)) {
                    held_line(which, prev, "move its entries to");
                    row->held = true;
                } else {
                    fprintf(stderr, "[evidence] %s.toml: %s (%s); moved %d entries to %s.prev.toml\n", name, reason,
                            h.build_id[0] ? h.build_id : "unstamped", n, name);
                }
            }
            row->sessions = 1;
            row->frames = 0;
        }
    } else {
        row->sessions = 1;
        row->frames = 0;
    }
    if (!kept) utc_now(row->first_updated);
    if (row->held) return;
    // With a worker the new session's stamp is written beside the first frame
    // rather than before it (four synced files); its start follows the loop.
    if (s_ops && s_ops->create) {
        row->dirty = true;
        s_requested |= 1u << which;
    } else {
        row->dirty = !write_file(which);
    }
    if (kept && row->count > 0 && g_machine_dev_notes)
        fprintf(stderr, "[evidence] %s.toml: %d entries from %u earlier session(s) of this build\n", name,
                row->count, row->sessions - 1);
}

// ---- background writes ------------------------------------------------------------

void free_job(EvidenceJob *job) {
    for (EvidenceRow &r : job->rows) set_clear(&r);
    delete job;
}

void evidence_write_job(void *arg) {
    auto *job = static_cast<EvidenceJob *>(arg);
    uint32_t ok = 0;
    for (int i = 0; i < kEvidenceRows; i++)
        if ((job->wanted >> i) & 1 &&
            write_file_at(i, job->rows[i], job->paths[i], job->last_updated, job->session_frames))
            ok |= 1u << i;
    job->written.store(ok);
    job->done.store(1);
}

// Deep copy of a row's entries (no index); false when memory runs out.
bool copy_row(const EvidenceRow &from, EvidenceRow *to) {
    *to = EvidenceRow{};
    to->sessions = from.sessions;
    to->frames = from.frames;
    memcpy(to->first_updated, from.first_updated, sizeof to->first_updated);
    to->count = from.count;
    if (!from.count) return true;
    to->entries = static_cast<EvidenceEntry *>(calloc((size_t)from.count, sizeof(EvidenceEntry)));
    if (!to->entries) {
        to->count = 0;
        return false;
    }
    to->capacity = from.count;
    for (int i = 0; i < from.count; i++) {
        to->entries[i].address = from.entries[i].address;
        if (from.entries[i].note && !(to->entries[i].note = strdup(from.entries[i].note))) return false;
    }
    return true;
}

bool files_on() { return s_dir[0] != 0; }

// Whether table `which` may take one more address; a full one says so once.
bool room_for_one(int which) {
    EvidenceRow *r = &s_rows[which];
    if (r->count < kEvidenceEntriesMax) return true;
    if (!r->full_said)
        fprintf(stderr, "[evidence] %s.toml holds the %d addresses a table may; later ones are not noted\n",
                kFiles[which].name, kEvidenceEntriesMax);
    r->full_said = true;
    return false;
}

void write_inline(uint32_t rows) {
    for (int i = 0; i < kEvidenceRows; i++) {
        if (!((rows >> i) & 1) || s_rows[i].held) continue;
        s_rows[i].dirty = !write_file(i);
    }
}

}  // namespace

// ---- public ---------------------------------------------------------------------------

void sanitize(char *text) {
    for (char *p = text; p && *p; p++) {
        unsigned char c = (unsigned char)*p;
        if (c == '#' || c == ',' || c == '[' || c == ']' || c < 0x20 || c == 0x7F) *p = ' ';
    }
}

void evidence_game_id(const char *text, char out[64]) {
    int n = 0;
    for (const char *p = text; p && *p && n < 63; p++) {
        char c = *p;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
            out[n++] = c;
    }
    out[n] = 0;
    if (!n) snprintf(out, 64, "game");
}

const char *genesis_build_info_string(void) {
    static char s_info[256];
    if (!s_info[0]) {
        snprintf(s_info, sizeof s_info, "game %s git %s; engine git %s; compiled %s %s; %s", GENESIS_GAME_VERSION,
                 GENESIS_GIT_REVISION, GENESIS_GIT_REVISION, __DATE__, __TIME__, GENESIS_BUILD_KIND);
        sanitize(s_info);
    }
    return s_info;
}

namespace {

// FNV-1a 32 over the running executable's file; false when it cannot be read.
bool hash_own_executable(uint32_t *hash) {
    char path[1024];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = 0;
    // Close-on-exec: a child started meanwhile must not inherit it.
    FILE *f = fopen(path, "rbe");
    if (!f) return false;
    uint32_t h = kFnv32OffsetBasis;
    static unsigned char buf[65536];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, f)) > 0) h = genesis_fnv1a32(buf, got, h);
    fclose(f);
    *hash = h;
    return true;
}

pthread_t s_prefetch_thread;
bool s_prefetch_started;
bool s_prefetch_read;
uint32_t s_prefetch_hash;

void *prefetch_main(void *) {
    s_prefetch_read = hash_own_executable(&s_prefetch_hash);
    return nullptr;
}

}  // namespace

void genesis_build_exe_fingerprint_prefetch(void) {
    if (s_prefetch_started) return;
    s_prefetch_started = pthread_create(&s_prefetch_thread, nullptr, prefetch_main, nullptr) == 0;
}

uint32_t genesis_build_exe_fingerprint(void) {
    static uint32_t s_fingerprint;
    if (s_fingerprint) return s_fingerprint;
    uint32_t h = 0;
    bool read;
    if (s_prefetch_started) {
        pthread_join(s_prefetch_thread, nullptr);
        s_prefetch_started = false;  // joined once; a later call hashes again
        read = s_prefetch_read;
        h = s_prefetch_hash;
    } else {
        read = hash_own_executable(&h);
    }
    if (!read) {
        fprintf(stderr, "[evidence] cannot read the executable for its build fingerprint; using the compile stamp\n");
        const char *info = genesis_build_info_string();
        h = genesis_fnv1a32(info, strlen(info));
    }
    s_fingerprint = h ? h : 1;
    return s_fingerprint;
}

void runtime_evidence_configure(const char *directory, const char *game_id, const char *title, uint32_t rom_hash,
                                int fresh) {
    s_dir[0] = 0;
    if (directory && *directory) {
        size_t n = strlen(directory);
        snprintf(s_dir, sizeof s_dir, "%s%s", directory, directory[n - 1] == '/' ? "" : "/");
    }
    evidence_game_id(game_id ? game_id : "", s_game_id);
    copy_text(s_title, sizeof s_title, title ? title : "");
    sanitize(s_title);
    s_rom_hash = rom_hash;
    s_fresh_option = fresh;
}

void runtime_evidence_set_worker_ops(const HostStreamWorkerOps *ops) { s_ops = ops; }

void runtime_evidence_init(void) {
    if (s_initialised) return;
    s_initialised = true;
    static const MachineEvidenceHooks kHooks = {runtime_evidence_add, floor_record_coverage, runtime_evidence_sync,
                                               runtime_evidence_frame};
    machine_set_evidence_hooks(&kHooks);
    s_fresh = s_fresh_option;
    snprintf(s_build_id, sizeof s_build_id, "exe=%08x rom=%08x", genesis_build_exe_fingerprint(), s_rom_hash);
    for (int i = 0; i < kEvidenceRows; i++) {
        EvidenceRow &row = s_rows[i];
        row.sessions = 1;
        if (files_on())
            load_one(i);
        else
            utc_now(row.first_updated);
    }
    s_flushed_frames = 0;
    s_last_flush = std::chrono::steady_clock::now();
    if (!s_atexit_registered) s_atexit_registered = atexit(evidence_atexit) == 0;
    uint32_t sessions = 0;
    for (const EvidenceRow &row : s_rows)
        if (row.sessions > sessions) sessions = row.sessions;
    if (g_machine_dev_notes)
        fprintf(stderr, "[evidence] build %s (%s); session %u of this build\n", s_build_id,
                genesis_build_info_string(), sessions);
    write_requested();
}


bool runtime_evidence_add(int row, uint32_t address, uint64_t frame, const char *note) {
    if (!s_initialised || row < 0 || row >= kEvidenceRows) return false;
    EvidenceRow *r = &s_rows[row];
    address &= 0xFFFFFF;
    if (!row_holds(row, address) || set_find(r, address) >= 0 || !room_for_one(row)) return false;
    char text[512];
    if (note && *note)
        snprintf(text, sizeof text, "session %u frame %llu %s", r->sessions, (unsigned long long)frame, note);
    else
        snprintf(text, sizeof text, "session %u frame %llu", r->sessions, (unsigned long long)frame);
    sanitize(text);
    if (!set_insert(r, address, text)) return false;
    r->changes++;
    r->dirty = true;
    s_final_written = false;
    return true;
}

void floor_record_coverage(uint32_t address, uint32_t miss) {
    if (!s_initialised || (address & 0xF00000)) return;
    EvidenceRow *r = &s_rows[kEvidenceFloorCoverage];
    address &= 0xFFFFFF;
    if (set_find(r, address) >= 0 || !room_for_one(kEvidenceFloorCoverage)) return;
    char note[32];
    note[0] = 0;
    if (address != (miss & 0xFFFFFF)) snprintf(note, sizeof note, "floor_entry $%06X", miss & 0xFFFFFF);
    if (!set_insert(r, address, note[0] ? note : nullptr)) return;
    r->changes++;
    r->dirty = true;
    s_final_written = false;
}

void runtime_evidence_sync(int row) {
    if (!s_initialised || row < 0 || row >= kEvidenceRows) return;
    if (s_job && (!s_worker || s_job->done.load())) poll_write();
    if (!s_rows[row].dirty) return;
    if (s_job && ((s_job->wanted >> row) & 1) && s_job->changes[row] == s_rows[row].changes) return;
    s_requested |= 1u << row;
    write_requested();
}

void write_requested(void) {
    // Without a directory the tables stay in memory and requests stay pending.
    if (s_job || !s_requested || !files_on()) return;
    if (!s_worker_tried) {
        s_worker_tried = true;
        s_worker = s_ops && s_ops->create ? s_ops->create() : nullptr;
    }
    uint32_t wanted = s_requested;
    if (s_worker) {
        auto *job = new (std::nothrow) EvidenceJob{};
        bool ok = job != nullptr;
        for (int i = 0; ok && i < kEvidenceRows; i++) {
            if (!((wanted >> i) & 1) || s_rows[i].held) continue;
            ok = copy_row(s_rows[i], &job->rows[i]);
            job->changes[i] = s_rows[i].changes;
            row_path(i, ".toml", job->paths[i]);
            job->wanted |= 1u << i;
        }
        if (ok) {
            utc_now(job->last_updated);
            job->session_frames = s_session_frames;
            s_requested = 0;
            s_job = job;
            s_ops->submit(s_worker, evidence_write_job, job);
            return;
        }
        if (job) free_job(job);
    }
    s_requested = 0;
    write_inline(wanted);
}

void poll_write(void) {
    if (!s_job) return;
    if (s_worker) s_ops->join(s_worker);
    EvidenceJob *job = s_job;
    s_job = nullptr;
    uint32_t written = job->written.load();
    bool failed = false;
    for (int i = 0; i < kEvidenceRows; i++) {
        if (!((job->wanted >> i) & 1)) continue;
        if (!((written >> i) & 1)) {
            s_rows[i].dirty = true;
            failed = true;
        } else if (s_rows[i].changes == job->changes[i]) {
            s_rows[i].dirty = false;
        }
    }
    // Said once while writes keep failing: the next one tries again.
    if (failed && !s_write_failure_said)
        fprintf(stderr, "[evidence] write failed; previous files retained, changes kept for retry\n");
    s_write_failure_said = failed;
    if (written == 0xF) s_flushed_frames = job->session_frames;
    free_job(job);
}

void runtime_evidence_frame(void) {
    s_session_frames++;
    s_final_written = false;
    if (!s_initialised) return;
    if (s_job && s_job->done.load()) poll_write();
    write_requested();
    if (s_session_frames % kFlushFrames == 0) {
        auto now = std::chrono::steady_clock::now();
        if (now - s_last_flush > std::chrono::seconds(kFlushSeconds)) {
            s_last_flush = now;
            s_requested = 0xF;
            write_requested();
        }
    }
}

bool runtime_evidence_flush(void) {
    if (!s_initialised) return true;
    poll_write();
    bool failed = false;
    if (files_on()) {
        uint32_t rows = s_requested;
        for (int i = 0; i < kEvidenceRows; i++)
            if (s_rows[i].dirty) rows |= 1u << i;
        if (s_session_frames != s_flushed_frames) rows = 0xF;
        uint32_t written = 0;
        for (int i = 0; i < kEvidenceRows; i++) {
            if (!((rows >> i) & 1) || s_rows[i].held) continue;
            if (write_file(i)) {
                written |= 1u << i;
                s_rows[i].dirty = false;
            } else {
                s_rows[i].dirty = true;
                failed = true;
            }
        }
        s_requested = 0;
        // No write comes after this one.
        if (failed)
            fprintf(stderr, "[evidence] final write failed; the earlier files stay whole, this run's new entries "
                            "are lost\n");
        if (written == 0xF) s_flushed_frames = s_session_frames;
    }
    s_last_flush = std::chrono::steady_clock::now();
    if (s_worker) s_ops->destroy(s_worker);
    s_worker = nullptr;
    s_worker_tried = false;
    s_final_written = true;
    return !failed;
}

void evidence_atexit(void) {
    if (s_initialised && !s_final_written) runtime_evidence_flush();
}

int runtime_evidence_parse(FILE *file, EvidenceHeader *header) {
    EvidenceRow row{};
    EvidenceHeader h{};
    read_stream(file, kEvidenceFloorUnsafe, &row, &h);
    int n = row.count;
    set_clear(&row);
    if (header) *header = h;
    return n;
}

bool runtime_evidence_contains(int row, uint32_t address) {
    if (row < 0 || row >= kEvidenceRows) return false;
    return set_find(&s_rows[row], address & 0xFFFFFF) >= 0;
}

int runtime_evidence_count(int row) {
    if (row < 0 || row >= kEvidenceRows) return 0;
    return s_rows[row].count;
}

const char *runtime_evidence_note(int row, uint32_t address) {
    if (row < 0 || row >= kEvidenceRows) return nullptr;
    int i = set_find(&s_rows[row], address & 0xFFFFFF);
    return i < 0 ? nullptr : s_rows[row].entries[i].note;
}

bool runtime_evidence_dirty(int row) { return row >= 0 && row < kEvidenceRows && s_rows[row].dirty; }

uint32_t runtime_evidence_requested_mask(void) { return s_requested; }

uint32_t runtime_evidence_sessions(int row) { return row >= 0 && row < kEvidenceRows ? s_rows[row].sessions : 0; }

bool runtime_evidence_held(int row) { return row >= 0 && row < kEvidenceRows && s_rows[row].held; }

void runtime_evidence_reset(void) {
    if (s_job) {
        if (s_worker) s_ops->join(s_worker);
        free_job(s_job);
        s_job = nullptr;
    }
    if (s_worker) s_ops->destroy(s_worker);
    s_worker = nullptr;
    s_worker_tried = false;
    for (EvidenceRow &row : s_rows) {
        set_clear(&row);
        row = EvidenceRow{};
    }
    for (std::atomic<bool> &said : s_merge_said) said = false;
    s_initialised = false;
    s_requested = 0;
    s_session_frames = s_flushed_frames = 0;
    s_write_failure_said = s_final_written = false;
    s_dir[0] = 0;
    s_fresh_option = 0;
    s_fresh = false;
}
