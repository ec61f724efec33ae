/*
 * Copies the whole emulated machine into one framed block of bytes and restores it again, driven
 * in both directions by a single table of sections. A save asks each section for its size, then
 * writes a length and the bytes behind a fixed header. A load checks the framing first, copies the
 * running machine into an undo blob, and then hands each section its bytes; if one refuses, the
 * undo blob goes back through the same path. While the feedback replay records, tracked saves and
 * successful loads also add numbered lines to it, with key_id as the shared counter.
 */
#include "snapshot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bad_value.h"
#include "digest.h"
#include "feedback_replay.h"
#include "genesis_sim.h"
#include "le_bytes.h"
#include "machine_records.h"
#include "machine_state.h"
#include "sega_psg.h"
#include "sound_events.h"
#include "ym2612_front.h"

// Zero in a blob's header means it has no checkpoint, so the first key handed out is 1.
uint64_t key_id;

// ---------------------------------------------------------------- sections

size_t sec_cpu_save(void *out, size_t capacity) {
    if (!out) return kRbCpuBytes;
    if (capacity < kRbCpuBytes) return 0;
    std::memcpy(out, &g_cpu, kRbCpuBytes);
    return kRbCpuBytes;
}

int sec_cpu_load(const void *in, size_t length) {
    // The exact length is demanded before anything is copied, so a refused section leaves the live
    // registers untouched.
    if (!in || length != kRbCpuBytes) return 0;
    std::memcpy(&g_cpu, in, kRbCpuBytes);
    return 1;
}

size_t sec_ram_save(void *out, size_t capacity) {
    if (!out) return kRamSize;
    if (capacity < kRamSize) return 0;
    std::memcpy(out, g_ram, kRamSize);
    return kRamSize;
}

int sec_ram_load(const void *in, size_t length) {
    if (!in || length != kRamSize) return 0;
    std::memcpy(g_ram, in, kRamSize);
    return 1;
}

size_t sec_input_save(void *out, size_t capacity) {
    if (!out) return kRbInputBytes;
    if (capacity < kRbInputBytes) return 0;
    uint8_t *p = static_cast<uint8_t *>(out);
    std::memcpy(p, &s_in, sizeof s_in);
    // The tick counter sits right behind the input record: 20 bytes of record, then 4 of ticks, 24
    // in all.
    le_put32(p + sizeof s_in, s_ticks);
    return kRbInputBytes;
}

int sec_input_load(const void *in, size_t length) {
    if (!in || length != kRbInputBytes) return 0;
    const uint8_t *p = static_cast<const uint8_t *>(in);
    std::memcpy(&s_in, p, sizeof s_in);
    s_ticks = le_get32(p + sizeof s_in);
    return 1;
}

// An empty section: the size query gives 0, which the save loop takes as nothing to write rather
// than as a failure.
size_t sec_game_save(void *, size_t) { return 0; }
int sec_game_load(const void *, size_t length) { return length == 0 ? 1 : 0; }

size_t sec_psg_save(void *out, size_t capacity) { return sega_psg_rb_save(get_psg(), out, capacity); }
int sec_psg_load(const void *in, size_t length) { return sega_psg_rb_load(get_psg(), in, length); }

static_assert(sizeof(GenesisSimInput) + 4 == kRbInputBytes);
static_assert(sizeof(M68kRegisters) == kRbCpuBytes);

// Blobs carry neither names nor ids, so a section is matched to its bytes by its position here
// alone. The order is also the order of restoring.
const rb_section k_sections[kRbSectionCount] = {
    {"exec", 0, glue_rb_exec_save, glue_rb_exec_load, digest_exec},
    {"cpu", 1, sec_cpu_save, sec_cpu_load, digest_bytes},
    {"sched", 2, glue_rb_sched_save, glue_rb_sched_load, digest_bytes},
    {"ram", 3, sec_ram_save, sec_ram_load, digest_bytes},
    {"machine", 4, machine_rb_save, machine_rb_load, digest_machine},
    {"fm", 7, sec_fm_save, sec_fm_load, digest_bytes},
    {"psg", 8, sec_psg_save, sec_psg_load, digest_bytes},
    {"evq", 9, sec_evq_save, sec_evq_load, digest_bytes},
    {"input", 10, sec_input_save, sec_input_load, digest_bytes},
    {"game", 11, sec_game_save, sec_game_load, digest_bytes},
};

// ---------------------------------------------------------------- saving

size_t genesis_rb_bound(void) {
    // The framing alone is 16 + 10 * 4 = 56 bytes; the sections' current sizes come on top, asked
    // anew at each call.
    size_t total = kRbHeaderBytes;
    for (const rb_section &s : k_sections) total += 4 + s.save(nullptr, 0);
    return total;
}

size_t genesis_rb_save_untracked(void *buffer, size_t capacity) {
    if (!buffer || capacity < kRbHeaderBytes) return 0;
    uint8_t *p = static_cast<uint8_t *>(buffer);
    le_put32(p, kRbMagic);
    le_put32(p + 4, kRbSectionCount);
    // The key stays zero unless genesis_rb_save fills it in afterwards.
    le_put64(p + 8, 0);
    size_t at = kRbHeaderBytes;
    for (const rb_section &s : k_sections) {
        const size_t want = s.save(nullptr, 0);
        // Each section is checked for room with its length field before it writes, which keeps
        // `at` within the capacity and this subtraction from wrapping.
        if (capacity - at < want + 4) return 0;
        size_t got = 0;
        // Only a section that announced bytes can fail by returning 0.
        if (want != 0) {
            got = s.save(p + at + 4, want);
            if (got == 0) {
                fprintf(stderr, "[rb_state] save: section %s failed\n", s.name);
                return 0;
            }
        }
        // Written after the section's bytes, because the length recorded is what the section
        // really wrote, not what it announced.
        le_put32(p + at, static_cast<uint32_t>(got));
        at += 4 + got;
    }
    return at;
}

// While the feedback replay records, every tracked save between frames is a
// numbered checkpoint: "K <key>" in the replay, the key in the blob's header.
size_t genesis_rb_save(void *buffer, size_t capacity) {
    const size_t size = genesis_rb_save_untracked(buffer, capacity);
    const GenesisFeedbackReplay &r = g_feedback_replay;
    if (size == 0 || !r.active) return size;
    // The recording ends here, but the blob is still good and is returned with key zero.
    if (r.pending) {
        genesis_replay_stop("snapshot taken inside a tick; recording cannot reproduce it", "STATE SAVED INSIDE A FRAME");
    } else if (key_id < kReplayKeyLimit) {
        // Counted up before use, so keys run from 1 to kReplayKeyLimit, and a save that failed
        // above uses none up.
        key_id++;
        char text[32];
        snprintf(text, sizeof text, "K %llu\n", static_cast<unsigned long long>(key_id));
        genesis_replay_line(text);
        le_put64(static_cast<uint8_t *>(buffer) + 8, key_id);
    } else {
        genesis_replay_stop("checkpoint history limit reached", "CHECKPOINT LIMIT REACHED");
    }
    return size;
}

int genesis_rb_capture(void *, uint32_t, uint8_t **buffer, uint64_t *capacity, uint64_t *length) {
    if (!buffer || !capacity || !length) return 0;
    const size_t size = genesis_rb_bound();
    *length = 0;
    // Up to 4096 spare bytes are tolerated, so small changes in size cause no reallocation. For a
    // bound of 200000, a capacity of 204096 is kept and one of 204097 is cut back to 200000.
    if (!*buffer || *capacity < size || *capacity > size + 4096) {
        void *grown = std::realloc(*buffer, size);
        // After a failed realloc the caller's old buffer and capacity are still valid, and the
        // length already reads 0.
        if (!grown) return 0;
        *buffer = static_cast<uint8_t *>(grown);
        *capacity = size;
    }
    *length = genesis_rb_save(*buffer, static_cast<size_t>(*capacity));
    return *length != 0;
}

// ---------------------------------------------------------------- loading

int rb_frame(const void *blob, size_t length, size_t offsets[kRbSectionCount], size_t lengths[kRbSectionCount]) {
    const uint8_t *p = static_cast<const uint8_t *>(blob);
    if (!p || length < kRbHeaderBytes) return 0;
    if (le_get32(p) != kRbMagic || le_get32(p + 4) != kRbSectionCount) return 0;
    if (length < kRbHeaderBytes + 4) return 0;
    size_t at = kRbHeaderBytes;
    for (uint32_t i = 0; i < kRbSectionCount; ++i) {
        if (length - at < 4) return 0;
        const size_t n = le_get32(p + at);
        at += 4;
        // Compared with what is left instead of adding n to `at`, so a huge length cannot wrap
        // past the check.
        if (n > length - at) return 0;
        offsets[i] = at;
        lengths[i] = n;
        at += n;
    }
    // Bytes left over after the last section are refused too: ten empty sections end at 56, so a
    // blob of 57 bytes fails. Whether a section's length suits it is left to that section's load.
    return at == length;
}

namespace {

const char *s_negctl;
// Kept apart from s_negctl, since a null name is also the normal result of having read the
// variable.
bool s_negctl_read;

const char *negative_control(void) {
    if (!s_negctl_read) {
        s_negctl_read = true;
        const char *names[kRbSectionCount];
        for (uint32_t i = 0; i < kRbSectionCount; ++i) names[i] = k_sections[i].name;
        const int at = bad_value_word("GENESIS_RB_NEGCTL_SKIP", getenv("GENESIS_RB_NEGCTL_SKIP"), names,
                                      (int)kRbSectionCount, "none (every section is restored)");
        if (at >= 0) {
            s_negctl = names[at];
            fprintf(stderr, "[rb_state] NEGATIVE CONTROL: section '%s' is not restored\n", s_negctl);
        }
    }
    return s_negctl;
}

// Index of the first section that refused, or -1.
int load_sections(const uint8_t *p, const size_t offsets[], const size_t lengths[]) {
    // Sections go straight into the live machine, so when one refuses, those before it are already
    // overwritten and the caller has to put them back.
    const char *skip = negative_control();
    for (uint32_t i = 0; i < kRbSectionCount; ++i) {
        const rb_section &s = k_sections[i];
        // Skipped only if the section is empty now as well. A zero length for a section that has
        // bytes, such as the RAM, still reaches its load, which refuses it.
        if (lengths[i] == 0 && s.save(nullptr, 0) == 0) continue;
        if (skip && std::strcmp(skip, s.name) == 0) continue;
        if (!s.load(p + offsets[i], lengths[i])) return static_cast<int>(i);
    }
    return -1;
}

// A restore the feedback replay can reproduce: a checkpoint it recorded,
// restored between frames.
void note_restore(uint64_t key) {
    const GenesisFeedbackReplay &r = g_feedback_replay;
    if (!r.active) return;
    // A blob saved while nothing was recording has key 0. The restore itself stands; only the
    // recording ends.
    if (r.pending || key == 0 || key > key_id) {
        genesis_replay_stop("restored checkpoint was not recorded", "UNRECORDED RESTORE");
        return;
    }
    char text[32];
    snprintf(text, sizeof text, "R %llu\n", static_cast<unsigned long long>(key));
    genesis_replay_line(text);
}

// The live machine as it was before a load, to put back when a section refuses.
uint8_t *s_undo;
// The undo buffer is kept between loads and only ever grows.
size_t s_undo_cap;

}  // namespace

int genesis_rb_load(const void *blob, size_t length) {
    // Called up front so that the variable is read, and its message printed, even when the blob is
    // refused below.
    negative_control();
    size_t offsets[kRbSectionCount], lengths[kRbSectionCount];
    if (!rb_frame(blob, length, offsets, lengths)) {
        fprintf(stderr, "[rb_state] load: malformed blob (%zu bytes)\n", length);
        return 0;
    }
    const size_t bound = genesis_rb_bound();
    if (s_undo_cap < bound) {
        void *grown = std::realloc(s_undo, bound);
        if (!grown) {
            fprintf(stderr, "[rb_state] load: no room to keep the running machine\n");
            return 0;
        }
        s_undo = static_cast<uint8_t *>(grown);
        s_undo_cap = bound;
    }
    // Untracked, so that this private copy takes no checkpoint key and adds no line to the replay.
    // Without a complete copy the load stops before it touches the machine.
    const size_t undo_length = genesis_rb_save_untracked(s_undo, s_undo_cap);
    if (undo_length == 0) {
        fprintf(stderr, "[rb_state] load: could not keep the running machine\n");
        return 0;
    }
    const int refused = load_sections(static_cast<const uint8_t *>(blob), offsets, lengths);
    if (refused < 0) {
        // Noted only after every section has gone through, so a refused load leaves no trace in
        // the replay.
        note_restore(le_get64(static_cast<const uint8_t *>(blob) + 8));
        return 1;
    }
    fprintf(stderr, "[rb_state] load: section %s rejected (%zu bytes)\n", k_sections[refused].name, lengths[refused]);
    size_t uo[kRbSectionCount], ul[kRbSectionCount];
    // If the undo blob is refused as well, the machine is a mix of two states that nothing can
    // repair, so the process ends.
    if (!rb_frame(s_undo, undo_length, uo, ul) || load_sections(s_undo, uo, ul) >= 0) {
        fprintf(stderr, "[rb_state] fatal: could not put the running machine back\n");
        abort();
    }
    return 0;
}
