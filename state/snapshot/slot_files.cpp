// Save-state slot files and thumbnails. A save is serialised in memory and
// published with an atomic replace, so a failed save keeps the old slot; a
// load takes a snapshot of the live machine first and puts it back when the
// file turns out to be bad, so a refused file changes nothing. Each file
// carries a check of its bytes in two host-pointer fields that every reader
// steps over; a file whose check fails is refused before anything is touched,
// and a file without one (an older writer's) loads as before. So is a state
// of another game image, and one the machine could not go on from.
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "atomic_file.h"
#include "audio_output.h"
#include "feedback_replay.h"
#include "hex_digits.h"
#include "rewind_history.h"
#include "runner_paths.h"
#include "slot_files.h"
#include "snapshot.h"
#include "sound_events.h"
#include "tbe_snap_ring.h"
#include "time_keeping.h"
#include "tmod_sha256.h"
#include "user_file.h"

static_assert(sizeof(void *) == 8);

char g_slot_dir[512];
SlotTable g_slot_table;
uint32_t g_live_thumb[kThumbPixels];

namespace {

void (*s_load_starting)(void);

// The image this build runs, when the host has named it.
uint8_t s_image_id[8];
bool s_have_image;

// The resolved path, or null when it does not fit (paths are never cut).
const char *resolve(const char *path, char buffer[kRunnerPathSize]) { return runner_resolve_path(path, buffer); }

// Writes the file's check: its tag, then the first 8 bytes of the SHA-256 of
// the whole file with those 8 bytes zero.
void seal(char *data, size_t size) {
    std::memcpy(data + kSlotCheckTagAt, kSlotCheckTag, 8);
    std::memset(data + kSlotCheckSumAt, 0, 8);
    uint8_t sum[32];
    tmod_sha256_compute(data, size, sum);
    std::memcpy(data + kSlotCheckSumAt, sum, 8);
}

enum class Check { kAbsent, kGood, kBad, kUnread };

// Reads the file after its magic (no further than the largest file, which the
// reader refuses anyway) and goes back to just after the magic. A file too
// short to hold the check is left to the reader, which refuses it.
Check check_file(FILE *f, const char magic[8]) {
    Sha256Context sha;
    tmod_sha256_init(&sha);
    tmod_sha256_update(&sha, magic, 8);
    uint8_t tag[8] = {}, sum[8] = {};
    static uint8_t s_chunk[1 << 16];
    size_t at = 8, n;
    while (at <= kSlotFileMaxBytes && (n = fread(s_chunk, 1, sizeof s_chunk, f)) > 0) {
        // Offsets before this chunk wrap to large values and fail the test.
        for (size_t i = 0; i < 8; ++i) {
            if (kSlotCheckTagAt + i - at < n) tag[i] = s_chunk[kSlotCheckTagAt + i - at];
            if (kSlotCheckSumAt + i - at < n) {
                sum[i] = s_chunk[kSlotCheckSumAt + i - at];
                s_chunk[kSlotCheckSumAt + i - at] = 0;
            }
        }
        tmod_sha256_update(&sha, s_chunk, n);
        at += n;
    }
    const bool whole = !ferror(f) && at <= kSlotFileMaxBytes;
    if (fseek(f, 8, SEEK_SET) != 0) return Check::kUnread;
    if (!whole || at < kSlotCheckSumAt + 8) return Check::kAbsent;
    if (std::memcmp(tag, kSlotCheckTag, 8) == 0) {
        uint8_t digest[32];
        tmod_sha256_final(&sha, digest);
        return std::memcmp(digest, sum, 8) == 0 ? Check::kGood : Check::kBad;
    }
    return tag[6] == 0 && tag[7] == 0 ? Check::kAbsent : Check::kBad;
}

bool read_at(FILE *f, size_t at, void *out, size_t n) {
    return fseek(f, static_cast<long>(at), SEEK_SET) == 0 && fread(out, 1, n, f) == n;
}

// Whether the state file (its magic read) was written for another image.
// A file that names none is another image's when the save-RAM window it
// holds, which the running image's header set, is not the running one; a
// file too short to tell is left to the reader, which refuses it. Goes back
// to just after the magic.
bool other_image(FILE *f) {
    if (!s_have_image) return false;
    uint8_t id[16];
    constexpr size_t kWindowAt = kSlotMachineAt + offsetof(GenesisMachine, bus.sram_start);
    constexpr size_t kWindowBytes = offsetof(GenesisBus, sram_high) + 1 - offsetof(GenesisBus, sram_start);
    uint8_t window[kWindowBytes];
    bool other = false;
    if (read_at(f, kSlotGameTagAt, id, sizeof id)) {
        if (std::memcmp(id, kSlotGameTag, 8) == 0) {
            other = std::memcmp(id + 8, s_image_id, 8) != 0;
        } else if (read_at(f, kWindowAt, window, sizeof window)) {
            const GenesisBus &bus = g_machine.bus;
            auto at = [](size_t field) { return field - offsetof(GenesisBus, sram_start); };
            auto u32 = [&](size_t field) {
                uint32_t v;
                std::memcpy(&v, window + at(field), 4);
                return v;
            };
            auto u8 = [&](size_t field) { return window[at(field)]; };
            other = u32(offsetof(GenesisBus, sram_start)) != bus.sram_start ||
                    u32(offsetof(GenesisBus, sram_end)) != bus.sram_end ||
                    u32(offsetof(GenesisBus, sram_size)) != bus.sram_size ||
                    u8(offsetof(GenesisBus, sram_present)) != bus.sram_present ||
                    u8(offsetof(GenesisBus, sram_high)) != bus.sram_high;
        }
    }
    clearerr(f);
    fseek(f, 8, SEEK_SET);
    return other;
}

// Why the machine could not go on from the state (the stream after the
// magic), or null; goes back to just after the magic. A file too short to
// tell is left to the reader.
const char *unrunnable(FILE *f) {
    static uint8_t s_head[kStreamHeadBytes];
    const char *why = read_at(f, kSlotRegsAt, s_head, sizeof s_head) ? state_stream_refusal(s_head) : nullptr;
    clearerr(f);
    fseek(f, 8, SEEK_SET);
    return why;
}

// The slot file in memory: the magic, the machine's stream, the check.
// False only when the bytes could not be had.
bool serialise_state(char **data, size_t *size) {
    FILE *f = open_memstream(data, size);
    if (!f) return false;
    bool ok = fwrite(OWN_SAVE_MAGIC, 1, 8, f) == 8;
    ok = ok && host_machine_write(f, nullptr) != 0;
    if (fclose(f) != 0) ok = false;
    ok = ok && *size >= kSlotFixedBytes;
    if (ok && s_have_image) {
        std::memcpy(*data + kSlotGameTagAt, kSlotGameTag, 8);
        std::memcpy(*data + kSlotGameIdAt, s_image_id, 8);
    }
    if (ok) seal(*data, *size);
    if (!ok) {
        std::free(*data);
        *data = nullptr;
    }
    return ok;
}

void write_thumb(int slot, const uint32_t *pixels) {
    char name[kSlotPathSize];
    if (!slot_file_name(name, slot, ".thumb")) return;
    static uint8_t s_file[kThumbFileBytes];
    std::memcpy(s_file, kThumbMagic, 8);
    for (size_t i = 0; i < kThumbPixels; ++i) {
        const uint32_t p = pixels[i];
        uint8_t *o = s_file + 8 + 4 * i;
        o[0] = static_cast<uint8_t>(p);
        o[1] = static_cast<uint8_t>(p >> 8);
        o[2] = static_cast<uint8_t>(p >> 16);
        o[3] = static_cast<uint8_t>(p >> 24);
    }
    // A failure leaves the old picture; the slot itself is saved.
    if (!tarvex_atomic_file_store(name, s_file, sizeof s_file))
        fprintf(stderr, "[SAVE] failed while writing %s: %s\n", name, strerror(errno));
}

bool read_thumb(FILE *f, uint32_t *out) {
    char magic[8];
    if (fread(magic, 1, 8, f) != 8 || std::memcmp(magic, kThumbMagic, 8) != 0) return false;
    static uint8_t s_file[kThumbPixels * 4];
    if (fread(s_file, 1, sizeof s_file, f) != sizeof s_file) return false;
    for (size_t i = 0; i < kThumbPixels; ++i) {
        const uint8_t *p = s_file + 4 * i;
        out[i] = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
    return true;
}

// Reads the machine stream after the magic; false on any refusal or a
// file that does not end right after the PSG block.
bool read_state(FILE *f) { return host_machine_read(f) && fgetc(f) == EOF && feof(f) && !ferror(f); }

}  // namespace

namespace {

constexpr const char *kNotStartedText = "the game has not started, no frame has run yet";
constexpr const char *kCannotRunText = "a load would refuse it";

// The reason a failed write gives: an errno value or a user_file.h code.
SaveRefusal refusal_of_error(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT: return SaveRefusal::disk_full;
    case EACCES:
    case EPERM:
    case EROFS: return SaveRefusal::not_writable;
    case ENOENT: return SaveRefusal::folder_missing;
    case ENOTDIR: return SaveRefusal::folder_is_file;
    case ENAMETOOLONG: return SaveRefusal::path_too_long;
    case kUserFileIsLink: return SaveRefusal::is_link;
    case kUserFileNotRegular:
    case EISDIR: return SaveRefusal::not_a_file;
    case ENOMEM: return SaveRefusal::no_memory;
    default: return SaveRefusal::cannot_write;
    }
}

// Tells the caller why a save failed; 0 for it to return.
int save_failed(SaveRefusal refused, SaveRefusal *why) {
    if (why) *why = refused;
    return 0;
}

int save_failed(int error, SaveRefusal *why) { return save_failed(refusal_of_error(error), why); }

int save_done(SaveRefusal *why) {
    if (why) *why = SaveRefusal::none;
    return 1;
}

// The machine as a slot file, when the load would take it: a state the load
// refuses is no save. The load's own check of whether the machine can go on
// from it decides; `shown` names the file in the terminal's line. none, or
// the reason (not_started, cannot_run, no_memory).
SaveRefusal serialise_loadable(char **data, size_t *size, const char *shown) {
    if (!serialise_state(data, size)) {
        fprintf(stderr, "[SAVE] failed while writing %s\n", shown);
        return SaveRefusal::no_memory;
    }
    const auto *head = reinterpret_cast<const uint8_t *>(*data) + kSlotRegsAt;
    const char *why = state_stream_refusal(head);
    if (!why) return SaveRefusal::none;
    // Before the first frame the 68000 has not come out of reset: nothing
    // the game could go on from.
    uint64_t frames;
    std::memcpy(&frames, head + kGlueFrameCountAt, sizeof frames);
    std::free(*data);
    *data = nullptr;
    const SaveRefusal refused = frames == 0 ? SaveRefusal::not_started : SaveRefusal::cannot_run;
    fprintf(stderr, "[SAVE] %s: not saved: %s (%s)\n", shown,
            refused == SaveRefusal::not_started ? kNotStartedText : kCannotRunText, why);
    return refused;
}

}  // namespace

int runner_save_state_file(const char *path, SaveRefusal *why) {
    char buffer[kRunnerPathSize];
    const char *resolved = resolve(path, buffer);
    char *data = nullptr;
    size_t size = 0;
    if (!resolved) {
        fprintf(stderr, "[SAVE] failed to open %s: %s\n", path ? path : "", strerror(ENAMETOOLONG));
        return save_failed(ENAMETOOLONG, why);
    }
    // Judged before the file is touched, so a refused save keeps the old one.
    if (const SaveRefusal refused = serialise_loadable(&data, &size, resolved); refused != SaveRefusal::none)
        return save_failed(refused, why);
    // A named output never goes through a link: it is refused, as every
    // other file the user names for writing is.
    const int error = user_file_replace_unlinked(resolved, data, size);
    std::free(data);
    if (error != 0) {
        fprintf(stderr, "[SAVE] %s %s: %s\n", user_file_write_failure(error), resolved, user_file_reason(error));
        return save_failed(error, why);
    }
    fprintf(stderr, "[SAVE] saved %s\n", resolved);
    return save_done(why);
}

int runner_save_state_file_at(int dir, const char *name, const char *shown, SaveRefusal *why) {
    char *data = nullptr;
    size_t size = 0;
    if (const SaveRefusal refused = serialise_loadable(&data, &size, shown); refused != SaveRefusal::none)
        return save_failed(refused, why);
    const int error = user_file_replace_at(dir, name, data, size);
    std::free(data);
    if (error != 0) {
        fprintf(stderr, "[SAVE] %s %s: %s\n", user_file_write_failure(error), shown, user_file_reason(error));
        return save_failed(error, why);
    }
    fprintf(stderr, "[SAVE] saved %s\n", shown);
    return save_done(why);
}

const char *save_refusal_words(SaveRefusal why) {
    switch (why) {
    case SaveRefusal::none: return "";
    case SaveRefusal::disk_full: return "THE DISK IS FULL";
    case SaveRefusal::not_writable: return "FOLDER NOT WRITABLE";
    case SaveRefusal::folder_missing: return "THE FOLDER IS MISSING";
    case SaveRefusal::folder_is_file: return "THE FOLDER IS A FILE";
    case SaveRefusal::path_too_long: return "THE PATH IS TOO LONG";
    case SaveRefusal::is_link: return "THE SLOT IS A LINK";
    case SaveRefusal::not_a_file: return "THE SLOT IS NOT A FILE";
    case SaveRefusal::no_memory: return "NOT ENOUGH MEMORY";
    case SaveRefusal::not_started: return "THE GAME HAS NOT STARTED";
    case SaveRefusal::cannot_run: return "IT COULD NOT BE LOADED";
    case SaveRefusal::cannot_write: break;
    }
    return "THE FILE CANNOT BE WRITTEN";
}

void runner_set_load_starting(void (*starting)(void)) { s_load_starting = starting; }

void runner_set_game_image(const char *sha1_hex) {
    s_have_image = false;
    if (!sha1_hex) return;
    for (size_t i = 0; i < 2 * sizeof s_image_id; ++i) {
        const int v = hex_digit(sha1_hex[i]);
        if (v < 0) return;  // also the end of a short text
        s_image_id[i / 2] = static_cast<uint8_t>(i % 2 ? s_image_id[i / 2] | v : v << 4);
    }
    s_have_image = true;
}

namespace {

// The terminal's line for a refused load: the words the screen shows for it,
// then what only the terminal has room for.
void say_refused(const char *shown, LoadRefusal why, const char *detail) {
    char words[64];
    snprintf(words, sizeof words, "%s", load_refusal_words(why, false));
    for (char *c = words; *c; ++c) *c = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
    fprintf(stderr, "[LOAD] %s: load failed: %s%s%s%s\n", shown, words, detail ? " (" : "", detail ? detail : "",
            detail ? ")" : "");
}

constexpr const char *kCutShort = "it is cut short or holds values no save state has";

// What the load judges before it touches the machine, from the start of the
// open file: the magic, the check, the image, whether the machine can go on
// from it. Says why on the terminal when `shown` names the file; leaves the
// file just after its magic when it passes.
LoadRefusal vet_state(FILE *f, const char *shown) {
    char magic[8];
    const bool read = fread(magic, 1, 8, f) == 8;
    const bool checked = read && std::memcmp(magic, OWN_SAVE_MAGIC, 8) == 0;
    if (!checked && !(read && std::memcmp(magic, kUncheckedSaveMagic, 8) == 0)) {
        if (shown) say_refused(shown, LoadRefusal::not_a_state, nullptr);
        return LoadRefusal::not_a_state;
    }
    Check check = check_file(f, magic);
    // Zeroed fields in a file of the checked layout are damage, not an old file.
    if (checked && check == Check::kAbsent) check = Check::kBad;
    if (check == Check::kBad || check == Check::kUnread) {
        if (shown)
            say_refused(shown, LoadRefusal::damaged, check == Check::kBad ? "its check does not match" : kCutShort);
        return LoadRefusal::damaged;
    }
    if (other_image(f)) {
        if (shown) say_refused(shown, LoadRefusal::other_game, "it was saved from another image of the game");
        return LoadRefusal::other_game;
    }
    if (const char *why = unrunnable(f)) {
        if (shown) say_refused(shown, LoadRefusal::cannot_run, why);
        return LoadRefusal::cannot_run;
    }
    return LoadRefusal::none;
}

// The load after the file is open (f may be null, with `why`): everything but
// telling the feedback replay. None when the machine now runs the file. A
// missing slot is an empty slot; a missing file a user named is just that.
LoadRefusal load_opened(FILE *f, int why, const char *shown, bool slot) {
    if (!f && why == ENOENT && !slot) {
        fprintf(stderr, "[LOAD] %s: load failed: there is no such file\n", shown);
        return LoadRefusal::missing;
    }
    if (!f) {
        const LoadRefusal refused = why == ENOENT ? LoadRefusal::missing : LoadRefusal::unreadable;
        say_refused(shown, refused, why == ENOENT ? "there is no such file" : user_file_reason(why));
        return refused;
    }
    if (const LoadRefusal refused = vet_state(f, shown); refused != LoadRefusal::none) {
        fclose(f);
        return refused;
    }
    const size_t bound = genesis_rb_bound();
    auto *rollback = static_cast<uint8_t *>(std::malloc(bound));
    const size_t rollback_size = rollback ? genesis_rb_save(rollback, bound) : 0;
    if (rollback_size == 0) {
        std::free(rollback);
        fclose(f);
        say_refused(shown, LoadRefusal::no_memory, "the game as it is could not be kept to come back to");
        return LoadRefusal::no_memory;
    }
    const bool ok = read_state(f);
    fclose(f);
    if (!ok) {
        if (!genesis_rb_load(rollback, rollback_size)) {
            fprintf(stderr, "[LOAD] fatal: could not restore pre-load state\n");
            abort();
        }
        std::free(rollback);
        say_refused(shown, LoadRefusal::damaged, kCutShort);
        return LoadRefusal::damaged;
    }
    std::free(rollback);
    // The file holds no coroutine: the game goes on from the loaded 68000 state.
    glue_reseat_game_fiber();
    audio_event_clear();
    fprintf(stderr, "[LOAD] loaded %s\n", shown);
    tbe_snap_ring_clear(rewind_history().ring);
    rewind_history_reset();
    audio_reset_bridge();
    return LoadRefusal::none;
}

}  // namespace

namespace {

// The load of `path` as it is spelled; null for a name that did not fit,
// `given` as asked for.
int load_path(const char *path, const char *given, bool slot, LoadRefusal *why) {
    if (s_load_starting) s_load_starting();
    int error = ENAMETOOLONG;
    FILE *f = path ? user_file_open(path, kSlotFileMaxBytes, &error) : nullptr;
    const LoadRefusal refused = load_opened(f, error, path ? path : given ? given : "", slot);
    if (why) *why = refused;
    if (refused != LoadRefusal::none) return 0;
    genesis_replay_file_loaded(path);
    return 1;
}

}  // namespace

int runner_load_state_file(const char *path, LoadRefusal *why) {
    char buffer[kRunnerPathSize];
    return load_path(resolve(path, buffer), path, true, why);
}

int runner_load_named_state(const char *path, bool from_data_dir, LoadRefusal *why) {
    char buffer[kRunnerPathSize];
    return load_path(from_data_dir ? resolve(path, buffer) : path, path, false, why);
}

int runner_load_state_file_at(int dir, const char *name, const char *shown, LoadRefusal *why) {
    if (s_load_starting) s_load_starting();
    int error = ENOENT;
    FILE *f = user_file_open_at(dir, name, kSlotFileMaxBytes, &error);
    const LoadRefusal refused = load_opened(f, error, shown, false);
    if (why) *why = refused;
    if (refused != LoadRefusal::none) return 0;
    genesis_replay_file_loaded_at(dir, name);
    return 1;
}

const char *load_refusal_words(LoadRefusal why, bool brief) {
    switch (why) {
    case LoadRefusal::none: return "";
    case LoadRefusal::missing: return brief ? "EMPTY" : "THE SLOT IS EMPTY";
    case LoadRefusal::unreadable: return brief ? "UNREADABLE" : "THE FILE CANNOT BE READ";
    case LoadRefusal::not_a_state: return brief ? "NOT A STATE" : "NOT A SAVE STATE";
    case LoadRefusal::damaged: return brief ? "DAMAGED" : "THE FILE IS DAMAGED";
    case LoadRefusal::other_game: return brief ? "OTHER GAME" : "ANOTHER GAME'S STATE";
    case LoadRefusal::cannot_run: return brief ? "CANNOT RUN" : "THIS STATE CANNOT BE RUN";
    case LoadRefusal::no_memory: return brief ? "NO MEMORY" : "NOT ENOUGH MEMORY";
    }
    return "";
}

bool slot_file_name(char out[kSlotPathSize], int slot, const char *suffix) {
    const int n = snprintf(out, kSlotPathSize, "%snative_save_%d.bin%s", g_slot_dir, slot, suffix);
    return n >= 0 && static_cast<size_t>(n) < kSlotPathSize;
}

void save_slot_thumb(int slot, const uint32_t *pixels) {
    write_thumb(slot, pixels);
    refresh_slots();
}

void refresh_slots(void) {
    for (int i = 0; i < kSlotCount; ++i) {
        char name[kSlotPathSize];
        g_slot_table.exists[i] = 0;
        g_slot_table.has_thumb[i] = 0;
        g_slot_table.refused[i] = LoadRefusal::none;
        if (!slot_file_name(name, i + 1, "")) continue;
        // Regular files only, of any size; the load's own judgement of what
        // it reads, without its lines.
        int why = 0;
        if (FILE *f = user_file_open(name, kSlotFileMaxBytes, &why)) {
            g_slot_table.exists[i] = 1;
            g_slot_table.refused[i] = vet_state(f, nullptr);
            fclose(f);
        } else if (why == kUserFileTooLarge) {
            g_slot_table.exists[i] = 1;
            g_slot_table.refused[i] = LoadRefusal::unreadable;
        }
        if (!slot_file_name(name, i + 1, ".thumb")) continue;
        // A thumbnail's first bytes are all that is read.
        if (FILE *f = user_file_open(name, UINT64_MAX, &why)) {
            g_slot_table.has_thumb[i] = read_thumb(f, g_slot_table.thumb[i]) ? 1 : 0;
            fclose(f);
        }
    }
}

void slot_files_note_saved(int slot) {
    if (slot < 1 || slot > kSlotCount) return;
    save_slot_thumb(slot, g_live_thumb);
}
