// Feedback replay recording and playback (see feedback_replay.h).
//
// Replay text: the header "GENESISREPLAY 1", "BUILD", "ROM" and "SRAM" lines,
// then one line per event:
//   S <offset> <length> <fnv1a32>  an attachment in the ".sav" file (writer)
//   I <execution> <pads x6> <six-button x2> <mask> <policy x7>   frame start
//   H <execution after> <hash x4>  frame end
//   K <key> / R <key>              checkpoint taken / restored
//   L                              a state file was loaded (its bytes follow as "S")
//   W                              save a state file (playback only)
//   P                              a save-RAM write completed
//   E <executions>                 end, the last line; also where a recording
//                                  stopped, after the frames it completed (an
//                                  "I" line without its "H" before it is a
//                                  frame the player does not check)
// A text that ends before its "E" line, wherever it is cut (replay_text.h),
// or a ".sav" that ends before an attachment, is an incomplete recording:
// the check says how far it matched, never that the game diverged.
#include "feedback_replay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "atomic_file.h"
#include "bad_value.h"
#include "digest.h"
#include "evidence.h"
#include "genesis_sim.h"
#include "replay_c.h"
#include "snapshot.h"
#include "sram_persist.h"
#include "identity_hash.h"
#include "replay_text.h"
#include "user_file.h"
#include "slot_files.h"

GenesisFeedbackReplay g_feedback_replay;

namespace {

// Where a replay's loaded state passes on its way into the machine (in the
// data folder, removed once loaded).
constexpr char kLoadedStateName[] = "replay-loaded-state.bin";

GenesisFeedbackReplay &R = g_feedback_replay;
ReplaySettingsSource s_settings_source;

constexpr const char *kGameId = "QZ5";
constexpr const char *kGroupNames[4] = {"cpu/scheduler", "work RAM", "machine/audio/input", "game/mod state"};
constexpr uint64_t kAccountedLine = 64;  // text charged per attachment and per hash line
// Kept free beneath the text limit for the end line ("E 4294967295\n"), so a
// recording that stops at the limit still ends with it.
constexpr uint64_t kEndLineRoom = 16;
constexpr uint64_t kTextRoom = kReplayTextLimit - kEndLineRoom;
constexpr const char *kWordsLimit = "HISTORY LIMIT REACHED";
constexpr const char *kWordsElsewhere = "WHY IS ON THE TERMINAL";

struct Checkpoint {
    uint8_t *blob;
    size_t length;
    size_t charged;  // against the cache budget
    uint32_t restores;
};

Checkpoint *s_cache;
uint64_t s_key_count;
uint64_t s_cache_bytes;

ReplayStopFn s_stop_hook;

// A recording that stops ends with "E" and the frames it completed, so what
// it holds plays back. A writer that failed takes nothing more: its file
// ends where the failure came.
void seal(void) {
    if (!R.writer || tarvex_replay_error(R.writer)) return;
    char text[32];
    std::snprintf(text, sizeof text, "E %u\n", R.executions);
    tarvex_replay_line(R.writer, text);
}

// `file`: the file at fault, `words`: what the screen says of a recording
// that stops (playback ends the run instead), `code`: a check's exit code.
void fail_at(const char *file, const char *reason, const char *words, int code) {
    if (!reason) reason = "recording failed";
    if (!R.failed) {
        std::fprintf(stderr, "[feedback-replay] %s: %s\n", file, reason);
        if (!R.playing && s_stop_hook) s_stop_hook(reason, words);
        R.code = code;
    }
    if (R.active) seal();
    R.failed = 1;
    R.active = 0;
    R.pending = 0;
}

void fail(const char *reason, const char *words = kWordsElsewhere) {
    fail_at(R.path, reason, words, kReplayCheckFailed);
}

// Playback: the text's line `R.line` is not what stands there in a recording.
__attribute__((format(printf, 1, 2))) void damaged(const char *format, ...) {
    char what[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(what, sizeof what, format, args);
    va_end(args);
    char reason[200];
    std::snprintf(reason, sizeof reason, "damaged: line %u %s", R.line, what);
    fail(reason);
}

// Playback: the recording ends here; every frame up to here matched.
void incomplete(void) {
    char reason[128];
    std::snprintf(reason, sizeof reason, "incomplete: the recording ends at execution %u; %u executions matched",
                  R.executions, R.executions);
    R.incomplete = 1;
    fail_at(R.path, reason, kWordsElsewhere, kReplayCheckIncomplete);
}

// Playback: the next line of the replay text; false, having stopped, when
// the text ends here or cannot be read.
bool next_line(char *text, int room) {
    const int got = replay_text_line(R.stream, text, room);
    if (got > 0) {
        ++R.line;
        return true;
    }
    if (got == 0) incomplete();
    else fail("unreadable replay text");
    return false;
}

void fail_with_writer(void) {
    const char *reason = tarvex_replay_error(R.writer);
    fail(reason, reason && std::strstr(reason, "behind") ? "ITS WRITER FELL BEHIND" : "CANNOT WRITE ITS FILE");
}

// Room for `more` bytes of text, and for an attachment of `size` bytes: else
// the recording stops with the limit's words.
bool text_room(uint64_t more, const char *reason = "input history limit reached") {
    if (R.text_bytes + more <= kTextRoom) return true;
    fail(reason, kWordsLimit);
    return false;
}

bool attach_room(uint64_t size) {
    if (size <= kReplayAttachmentMax && size <= kReplayAttachLimit - R.attach_bytes) return true;
    fail("bounded state attachment limit reached", "ATTACHMENT LIMIT REACHED");
    return false;
}

int line(const char *text) {
    if (!R.active) return 0;
    const uint64_t length = std::strlen(text);
    if (!text_room(length, "64 MiB input history limit reached; restart the game for another report")) return 0;
    R.text_bytes += length;
    if (!tarvex_replay_line(R.writer, text)) {
        fail_with_writer();
        return 0;
    }
    return 1;
}

int snapshot(const void *bytes, uint64_t length) {
    if (!R.active) return 0;
    if (!text_room(kAccountedLine)) return 0;
    R.text_bytes += kAccountedLine;
    if (!attach_room(length)) return 0;
    static const uint8_t kNothing = 0;
    if (!tarvex_replay_snapshot(R.writer, length ? bytes : &kNothing, length)) {
        fail_with_writer();
        return 0;
    }
    R.attach_bytes += length;
    return 1;
}

uint32_t fnv1a32(const uint8_t *p, size_t n) {
    uint32_t h = kFnv32OffsetBasis;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * kFnv32Prime;
    return h;
}

// The next "S" line and its bytes (the caller frees them). 0 when they are
// not there; a text or ".sav" that ends before them has stopped playback as
// incomplete.
int read_snapshot(uint8_t **bytes_out, size_t *length_out) {
    char text[256];
    unsigned long long offset = 0;
    unsigned length = 0, hash = 0;
    char extra = 0;
    if (!next_line(text, sizeof text)) return 0;
    if (std::sscanf(text, "S %llu %u %x %c", &offset, &length, &hash, &extra) != 3 ||
        length > kReplayAttachmentMax || offset > kReplayAttachLimit || offset + length > kReplayAttachLimit) {
        damaged("is not an attachment line (S <offset> <length> <hash>)");
        return 0;
    }
    auto *bytes = static_cast<uint8_t *>(std::malloc(length ? length : 1));
    if (!bytes) return 0;
    const bool placed = std::fseek(R.attachments, static_cast<long>(offset), SEEK_SET) == 0;
    const size_t got = placed ? std::fread(bytes, 1, length, R.attachments) : 0;
    if (!placed || got != length || fnv1a32(bytes, length) != hash) {
        const std::string sav = std::string(R.path) + ".sav";
        char reason[128];
        std::snprintf(reason, sizeof reason, "damaged: the %u bytes at %llu do not match line %u of the replay",
                      length, offset, R.line);
        if (got != length && std::feof(R.attachments) && !std::ferror(R.attachments))
            incomplete();
        else
            fail_at(sav.c_str(), reason, kWordsElsewhere, kReplayCheckFailed);
        std::free(bytes);
        return 0;
    }
    *bytes_out = bytes;
    *length_out = length;
    return 1;
}

// "<folder>/<name>" without doubling the folder's own separator.
bool folder_path(char *out, size_t room, const char *name) {
    const size_t n = std::strlen(R.folder);
    const char *sep = n > 0 && (R.folder[n - 1] == '/' || R.folder[n - 1] == '\\') ? "" : "/";
    const int written = std::snprintf(out, room, "%s%s%s", R.folder, sep, name);
    return written >= 0 && static_cast<size_t>(written) < room;
}

void policy_of_host(int32_t policy[kReplayPolicyValues]) {
    std::memset(policy, 0, sizeof(int32_t) * kReplayPolicyValues);
    if (R.view) R.view(policy, 0);
}

// ------------------------------------------------------------ recording

void start_recording(const char *folder, uint32_t rom_crc32, size_t rom_size, const uint8_t *sram,
                     uint32_t sram_length, int sram_loaded) {
    const ReplaySettingsSource &settings = s_settings_source;
    if (!settings.diagnostics_enabled || !settings.diagnostics_enabled() || !bad_value_env_flag("GENESIS_REPLAY_RECORD", 1))
        return;
    char logs[sizeof R.folder + 8];
    if (std::strlen(folder) + 1 >= sizeof R.folder || !folder_path(logs, sizeof logs, "logs") ||
        (mkdir(logs, 0755) != 0 && errno != EEXIST)) {
        std::snprintf(R.path, sizeof R.path, "%s", logs);
        fail("cannot create logs directory", "NO LOGS FOLDER");
        return;
    }
    std::snprintf(R.path, sizeof R.path, "%s/%s-feedback.replay", logs, kGameId);  // fits: folder < 1,023
    R.writer = tarvex_replay_create();
    if (!R.writer) {
        fail("cannot start background writer", "CANNOT START ITS WRITER");
        return;
    }
    char header[512];
    std::snprintf(header, sizeof header, "GENESISREPLAY 1\nBUILD %08x %s\nROM %08x %zu\nSRAM %d\n",
                  genesis_build_exe_fingerprint(), genesis_build_info_string(), rom_crc32, rom_size,
                  sram_loaded ? 1 : 0);
    char config[kReplayConfigTextSize];
    config[0] = 0;
    if (settings.text) settings.text(config, sizeof config);
    if (!tarvex_replay_begin(R.writer, R.path, header, config, "", genesis_replay_mods_text())) {
        fail_with_writer();
        return;
    }
    R.active = 1;
    R.text_bytes = std::strlen(header);
    if (!snapshot(sram, sram ? sram_length : 0)) return;
    std::fprintf(stderr,
                 "[feedback-replay] this session is recorded in %s; to report a problem, attach it and the files "
                 "beside it of the same name (GENESIS_REPLAY_RECORD=0 turns this off)\n",
                 R.path);
}

// ------------------------------------------------------------ playback

// Keys 1, 2, 3 ... in order, then the restores of each; the cache is sized for
// the keys. Leaves the stream where it was.
bool scan_checkpoints(void) {
    const long at = std::ftell(R.stream);
    if (at < 0) return false;
    char text[1024];
    unsigned long long key = 0;
    uint64_t count = 0;
    unsigned recorded = 0, frames = 0;
    bool ended = false;
    // A last line cut short is no line: playback stops before it.
    int got;
    while ((got = replay_text_line(R.stream, text, sizeof text)) > 0) {
        // The end line's count is the length of the run, for progress; a
        // recording without one holds as many frames as whole "H" lines.
        if (std::sscanf(text, "E %u", &recorded) == 1) ended = true;
        if (text[0] == 'H' && text[1] == ' ') ++frames;
        if (std::sscanf(text, "K %llu", &key) != 1) continue;
        if (key != count + 1 || key > kReplayKeyLimit) return false;
        count = key;
    }
    R.recorded = ended ? recorded : frames;
    if (got < 0 || std::fseek(R.stream, at, SEEK_SET) != 0) return false;
    s_cache = static_cast<Checkpoint *>(std::calloc(count + 1, sizeof(Checkpoint)));
    if (!s_cache) return false;
    s_key_count = count;
    while ((got = replay_text_line(R.stream, text, sizeof text)) > 0) {
        if (std::sscanf(text, "R %llu", &key) != 1) continue;
        if (key < 1 || key > count) return false;
        s_cache[key].restores++;
    }
    return got == 0 && std::fseek(R.stream, at, SEEK_SET) == 0;
}

// The header, checked against this build and this ROM: false, having
// stopped with the cause, when it is not theirs, is damaged, or (as
// incomplete) when the text ends inside it.
bool read_header(uint32_t rom_crc32, size_t rom_size) {
    ReplayHeader header;
    int bad = 0;
    const ReplayHeaderRead read = replay_header_read(R.stream, &header, &bad);
    char reason[400];
    if (read == ReplayHeaderRead::kCut) {
        incomplete();
    } else if (read == ReplayHeaderRead::kUnreadable) {
        fail("unreadable replay text");
    } else if (read == ReplayHeaderRead::kDamaged) {
        R.line = static_cast<uint32_t>(bad);
        damaged("is not %s", replay_header_line_name(bad));
    } else if (header.build != genesis_build_exe_fingerprint()) {
        std::snprintf(reason, sizeof reason,
                      "another build's replay: recorded by build %08x (%s), this program is build %08x; play it with "
                      "the program that recorded it",
                      header.build, header.build_text[0] ? header.build_text : "no description",
                      genesis_build_exe_fingerprint());
        fail(reason);
    } else if (header.rom_crc != rom_crc32 || header.rom_size != rom_size) {
        std::snprintf(reason, sizeof reason,
                      "another ROM's replay: recorded with a ROM of CRC-32 %08x and %zu bytes, this one has %08x and "
                      "%zu bytes",
                      header.rom_crc, header.rom_size, rom_crc32, rom_size);
        fail_at(R.path, reason, kWordsElsewhere, kReplayCheckOtherRom);
    } else {
        R.line = kReplayHeaderLines;
        return true;
    }
    return false;
}

// One of the replay's files (`suffix` "" for the text), at most `limit`
// bytes: null, having stopped naming the file and why, when it cannot be
// read.
FILE *open_part(const char *suffix, uint64_t limit) {
    const std::string name = std::string(R.path) + suffix;
    int why = 0;
    FILE *f = user_file_open(name.c_str(), limit, &why);
    if (f) return f;
    char reason[200];
    if (why == ENOENT)
        std::snprintf(reason, sizeof reason,
                      "there is no such file; a check needs the replay and its .sav, .config.ini and .mods.txt "
                      "beside it");
    else
        std::snprintf(reason, sizeof reason, "cannot be read: %s", user_file_reason(why));
    fail_at(name.c_str(), reason, kWordsElsewhere, kReplayCheckFailed);
    return nullptr;
}

// Playback's fields set afresh, `replay_path` taken as the replay; false,
// having stopped, for a path too long to hold (never cut).
bool start_playback(const char *replay_path) {
    R.playing = 1;
    R.recorded = 0;
    R.incomplete = 0;
    R.failed = 0;
    R.finished = 0;
    R.code = 0;
    R.line = 0;
    const size_t n = std::min(std::strlen(replay_path), sizeof R.path - 1);
    std::memcpy(R.path, replay_path, n);
    R.path[n] = '\0';
    if (std::strlen(replay_path) < sizeof R.path && std::strlen(R.folder) + 1 < sizeof R.folder) return true;
    // (The message of a refused path shows as much of it as fits.)
    fail("the path is too long");
    return false;
}

int open_playback(const char *replay_path, uint32_t rom_crc32, size_t rom_size, uint32_t sram_length) {
    if (!start_playback(replay_path)) return 0;
    R.stream = open_part("", kReplayTextLimit);
    R.attachments = R.stream ? open_part(".sav", kReplayAttachLimit) : nullptr;
    if (!R.attachments || !read_header(rom_crc32, rom_size)) return 0;
    uint8_t *bytes = nullptr;
    size_t length = 0;
    if (!read_snapshot(&bytes, &length) || length != sram_length) {
        std::free(bytes);
        if (!R.failed) fail("invalid startup SRAM attachment");
        return 0;
    }
    std::free(bytes);
    if (!scan_checkpoints()) {
        fail_at(R.path, "invalid checkpoint history", kWordsElsewhere, kReplayCheckOtherRom);
        return 0;
    }
    return 1;
}

void free_cache(void) {
    if (s_cache)
        for (uint64_t k = 0; k <= s_key_count; ++k) std::free(s_cache[k].blob);
    std::free(s_cache);
    s_cache = nullptr;
    s_key_count = 0;
    s_cache_bytes = 0;
}

// Host events between frames; false when the action fails.
bool take_checkpoint(uint64_t key) {
    Checkpoint &c = s_cache[key];
    if (c.restores == 0 || c.blob) return true;  // never restored, or already kept
    const size_t bound = genesis_rb_bound();
    if (bound > kReplayCacheLimit - s_cache_bytes) {
        fail("playback checkpoint memory limit reached");
        return true;
    }
    c.blob = static_cast<uint8_t *>(std::malloc(bound));
    if (!c.blob) return false;
    c.charged = bound;
    s_cache_bytes += bound;
    c.length = genesis_rb_save_untracked(c.blob, bound);
    return c.length != 0;
}

bool restore_checkpoint(uint64_t key) {
    Checkpoint &c = s_cache[key];
    if (c.restores == 0 || !c.blob || !genesis_rb_load(c.blob, c.length)) return false;
    if (--c.restores == 0) {
        std::free(c.blob);
        c.blob = nullptr;
        s_cache_bytes -= c.charged;
        c.charged = 0;
    }
    return true;
}

bool load_attached_state(void) {
    uint8_t *bytes = nullptr;
    size_t length = 0;
    char name[1100];
    if (!folder_path(name, sizeof name, kLoadedStateName) || !read_snapshot(&bytes, &length)) return false;
    // A new file renamed into place: a link planted under this name is
    // replaced, never written through.
    bool ok = tarvex_atomic_file_store(name, bytes, length) != 0;
    std::free(bytes);
    // The file is only the way in, gone once read: the terminal names the
    // replay that holds the state.
    const std::string shown = std::string("the state recorded in ") + R.path;
    const int dir = ok ? open(R.folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    ok = dir >= 0 && runner_load_state_file_at(dir, kLoadedStateName, shown.c_str());
    if (dir >= 0) close(dir);
    std::remove(name);
    return ok;
}

bool save_state_here(void) {
    char name[1100];
    return folder_path(name, sizeof name, "replay-saved-state.bin") && runner_save_state_file(name);
}

bool ends_here(void) { return std::fgetc(R.stream) == EOF && !std::ferror(R.stream); }

void finish(void) {
    R.finished = 1;
    std::fprintf(stderr, "[feedback-replay] all %u recorded executions matched\n", R.executions);
}

// The end line right after a frame's "I": the recording stopped inside that
// frame, so it is not checked. Otherwise the stream stays where it was.
bool recording_stopped_here(void) {
    const long at = std::ftell(R.stream);
    char text[64];
    unsigned count = 0;
    char extra = 0;
    if (at >= 0 && replay_text_line(R.stream, text, sizeof text) > 0 &&
        std::sscanf(text, "E %u %c", &count, &extra) == 1 && count == R.executions && ends_here()) {
        finish();
        return true;
    }
    if (at < 0 || std::fseek(R.stream, at, SEEK_SET) != 0) fail("unreadable replay text");
    return false;
}

// Fills the frame's input from an "I" line; 0 stops with the reason given.
const char *frame_inputs(const char *text, GenesisSimInput *input) {
    unsigned execution = 0, pads[6] = {}, six[2] = {}, mask = 0;
    int32_t policy[kReplayPolicyValues] = {};
    char extra = 0;
    const int n = std::sscanf(text, "I %u %x %x %x %x %x %x %u %u %x %d %d %d %d %d %d %d %c", &execution, &pads[0],
                              &pads[1], &pads[2], &pads[3], &pads[4], &pads[5], &six[0], &six[1], &mask, &policy[0],
                              &policy[1], &policy[2], &policy[3], &policy[4], &policy[5], &policy[6], &extra);
    const auto bit = [](int32_t v) { return v == 0 || v == 1; };
    if (n != 17 || execution != R.executions || six[0] > 1 || six[1] > 1 || mask > 63 || policy[0] < 0 ||
        policy[0] > 65535 || policy[1] < 0 || policy[1] > 65535 || !bit(policy[2]) || !bit(policy[4]) ||
        !bit(policy[6]) || policy[3] < 0 || policy[3] > 3 || policy[5] < 0 || policy[5] > 4096)
        return "holds invalid frame inputs or display policy";
    for (unsigned pad : pads)
        if (pad > 4095) return "holds invalid controller bits";
    std::memset(input, 0, sizeof *input);
    for (int i = 0; i < 6; ++i) input->pads[i] = static_cast<uint16_t>(pads[i]);
    input->six_button[0] = static_cast<uint8_t>(six[0]);
    input->six_button[1] = static_cast<uint8_t>(six[1]);
    input->connected = mask;
    if (R.view) R.view(policy, 1);
    return nullptr;
}

int32_t playback_begin(GenesisSimInput *input) {
    if (R.failed || R.finished) return 0;
    char text[1024];
    for (;;) {
        if (!next_line(text, sizeof text)) return 0;
        unsigned long long key = 0;
        unsigned count = 0;
        char extra = 0;
        bool ok;
        if (std::strncmp(text, "I ", 2) == 0) {
            if (const char *reason = frame_inputs(text, input)) {
                damaged("%s", reason);
                return 0;
            }
            R.pending = 1;
            return 1;
        } else if (text[0] == 'K' && std::sscanf(text, "K %llu %c", &key, &extra) == 1) {
            ok = key >= 1 && key <= s_key_count && take_checkpoint(key);
        } else if (text[0] == 'R' && std::sscanf(text, "R %llu %c", &key, &extra) == 1) {
            ok = key >= 1 && key <= s_key_count && restore_checkpoint(key);
        } else if (std::strcmp(text, "L\n") == 0 || std::strcmp(text, "L") == 0) {
            ok = load_attached_state();
        } else if (std::strcmp(text, "W\n") == 0 || std::strcmp(text, "W") == 0) {
            ok = save_state_here();
        } else if (std::strcmp(text, "P\n") == 0 || std::strcmp(text, "P") == 0) {
            g_sram.dirty = 0;
            ok = true;
        } else if (text[0] == 'E' && std::sscanf(text, "E %u %c", &count, &extra) == 1) {
            if (count != R.executions)
                damaged("ends the recording at execution %u, after %u executions", count, R.executions);
            else if (!ends_here())
                damaged("is the end line, and more follows it");
            else
                finish();
            return 0;
        } else {
            damaged("is not a replay event");
            return 0;
        }
        if (R.failed) return 0;
        if (!ok) {
            char reason[80];
            std::snprintf(reason, sizeof reason, "invalid or unavailable replay checkpoint at line %u", R.line);
            fail(reason);
            return 0;
        }
    }
}

}  // namespace

// ------------------------------------------------------------ interface

int genesis_replay_init(const char *folder, const char *replay_path, uint32_t rom_crc32, size_t rom_size,
                        const uint8_t *sram, uint32_t sram_length, int sram_loaded_at_boot, ReplayViewFn view) {
    R.view = view;
    std::snprintf(R.folder, sizeof R.folder, "%s", folder ? folder : "");
    R.initialised = 1;
    genesis_replay_attach();
    if (replay_path && replay_path[0]) return open_playback(replay_path, rom_crc32, rom_size, sram_length);
    start_recording(folder, rom_crc32, rom_size, sram, sram_length, sram_loaded_at_boot);
    return 1;
}

int genesis_replay_check_files(const char *replay_path, uint32_t rom_crc32, size_t rom_size) {
    // All four files a recording leaves, as the README says to copy them
    // (people read the settings text; the check plays the other three).
    struct Part {
        const char *suffix;
        uint64_t limit;
    };
    static const Part kParts[] = {{"", kReplayTextLimit},
                                  {".sav", kReplayAttachLimit},
                                  {".config.ini", kReplayConfigTextSize},
                                  {".mods.txt", kReplayModsTextSize}};
    if (!start_playback(replay_path)) return genesis_replay_check_code();
    // The text first (a name that is not there is said as that), kept open
    // for its header once the others are found.
    R.stream = open_part(kParts[0].suffix, kParts[0].limit);
    bool ok = R.stream != nullptr;
    for (size_t i = 1; ok && i < std::size(kParts); ++i) {
        FILE *side = open_part(kParts[i].suffix, kParts[i].limit);
        ok = side != nullptr;
        if (side) std::fclose(side);
    }
    ok = ok && read_header(rom_crc32, rom_size);
    if (R.stream) std::fclose(R.stream);
    const int code = ok ? 0 : genesis_replay_check_code();
    // Playback proper starts afresh (and says nothing twice).
    R = GenesisFeedbackReplay{};
    return code;
}

int genesis_replay_check_code(void) {
    if (R.failed) return R.code ? R.code : kReplayCheckFailed;
    if (R.incomplete) return kReplayCheckIncomplete;
    return R.finished ? kReplayCheckMatched : kReplayCheckFailed;
}

void genesis_replay_set_settings_source(const ReplaySettingsSource *source) {
    s_settings_source = source ? *source : ReplaySettingsSource{};
}

void genesis_replay_attach(void) {
    static const MachineReplayHooks kHooks = {genesis_replay_begin, genesis_replay_end_frame};
    machine_set_replay_hooks(&kHooks);
}

int32_t genesis_replay_begin(GenesisSimInput *input) {
    if (!R.initialised) return 1;
    if (R.playing) return playback_begin(input);
    if (!R.active) return 1;
    if (tarvex_replay_error(R.writer)) {
        fail_with_writer();
        return 1;
    }
    int32_t p[kReplayPolicyValues];
    policy_of_host(p);
    char text[512];
    std::snprintf(text, sizeof text, "I %u %x %x %x %x %x %x %u %u %x %d %d %d %d %d %d %d\n", R.executions,
                  input->pads[0], input->pads[1], input->pads[2], input->pads[3], input->pads[4], input->pads[5],
                  input->six_button[0], input->six_button[1], input->connected, p[0], p[1], p[2], p[3], p[4], p[5],
                  p[6]);
    if (line(text)) R.pending = 1;
    return 1;
}

void genesis_replay_end_frame(void) {
    if (!R.pending) return;
    R.pending = 0;
    if (R.playing && recording_stopped_here()) return;
    if (R.failed) return;
    if (!R.playing && !text_room(kAccountedLine)) return;
    uint32_t actual[4];
    if (!genesis_rb_replay_hashes(actual, kReplayHashScratch)) {
        fail("cannot inspect completed machine", "GAME STATE UNREADABLE");
        return;
    }
    if (!R.playing) {
        R.executions++;
        R.text_bytes += kAccountedLine;
        if (!tarvex_replay_hashes(R.writer, R.executions, actual)) fail_with_writer();
        return;
    }
    // The frame counts as done once its line is there: a text that ends
    // before it ends at this frame.
    char text[256];
    if (!next_line(text, sizeof text)) return;
    R.executions++;
    unsigned execution = 0, expected[4] = {};
    char extra = 0;
    // Only damage puts another line here: a recording that stopped inside
    // the frame ends with "E" (recording_stopped_here).
    if (std::sscanf(text, "H %u %x %x %x %x %c", &execution, &expected[0], &expected[1], &expected[2], &expected[3],
                    &extra) != 5 ||
        execution != R.executions) {
        damaged("is not the frame's end line (H %u <hash x4>)", R.executions);
        return;
    }
    for (int i = 0; i < 4; ++i) {
        if (actual[i] == expected[i]) continue;
        std::fprintf(stderr, "[feedback-replay] FIRST DIVERGENCE execution=%u %s actual=%08x expected=%08x\n",
                     R.executions - 1, kGroupNames[i], actual[i], expected[i]);
        fail("checkpoint mismatch");
        return;
    }
}

// A loaded state file's bytes as read again (`read` 0) go with the recording.
// The "L" line goes out only with room for its attachment: a recording that
// stops between the two could not be played back.
static void attach_loaded(int read, char *bytes, size_t size) {
    const bool ok = !R.pending && read == 0 && size >= 1;
    if (!ok)
        fail("cannot attach loaded state file", "LOADED STATE NOT KEPT");
    else if (text_room(2 + kAccountedLine) && attach_room(size) && line("L\n"))
        snapshot(bytes, size);
    std::free(bytes);
}

void genesis_replay_file_loaded(const char *path) {
    if (!R.active) return;
    char *bytes = nullptr;
    size_t size = 0;
    const int read = R.pending ? 0 : user_file_read(path, kReplayAttachmentMax, &bytes, &size);
    attach_loaded(read, bytes, size);
}

void genesis_replay_file_loaded_at(int dir, const char *name) {
    if (!R.active) return;
    char *bytes = nullptr;
    size_t size = 0;
    const int read = R.pending ? 0 : user_file_read_at(dir, name, kReplayAttachmentMax, &bytes, &size);
    attach_loaded(read, bytes, size);
}

void genesis_replay_check_stopped(void) {
    if (!R.playing || R.failed || R.finished) return;
    char reason[128];
    std::snprintf(reason, sizeof reason, "stopped before the end: %u of %u executions matched", R.executions,
                  R.recorded);
    R.incomplete = 1;
    fail_at(R.path, reason, kWordsElsewhere, kReplayCheckIncomplete);
}

void genesis_replay_shutdown(void) {
    if (R.writer) {
        if (R.active && !R.pending && !R.failed) {
            char text[32];
            std::snprintf(text, sizeof text, "E %u\n", R.executions);
            line(text);
        }
        tarvex_replay_end(R.writer);
        const char *error = tarvex_replay_destroy(R.writer);
        R.writer = nullptr;
        if (error) fail(error);
    }
    if (R.stream) std::fclose(R.stream);
    if (R.attachments) std::fclose(R.attachments);
    R.stream = nullptr;
    R.attachments = nullptr;
    free_cache();
    R.active = 0;
}

int genesis_replay_line(const char *text) { return line(text); }

void genesis_replay_stop(const char *reason, const char *words) { fail(reason, words ? words : kWordsElsewhere); }

void genesis_replay_set_stop_hook(ReplayStopFn hook) { s_stop_hook = hook; }
