/*
 * Computes three independent fingerprints of the running machine. The digest saves one snapshot,
 * lets each entry of the section table hash its bytes into lanes, then folds the lanes into v[0].
 * The replay hashes build no whole snapshot: they stream section after section into four xxh64
 * states, and a self-test compares them with a real blob. The state hash mostly reads live records
 * field by field through description tables, chaining FNV-1a. Scratch memory is kept between
 * calls, and the replay and state hashes share one buffer, so neither may run while the other is
 * using it.
 */
#include "digest.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "dispatch.h"
#include "identity_hash.h"
#include "le_bytes.h"
#include "machine_fields.h"
#include "machine_records.h"
#include "machine_state.h"
#include "sega_psg.h"
#include "snapshot.h"
#include "sound_events.h"
#include "time_keeping.h"
#include "xxh64.h"
#include "ym2612_front.h"

// Entry i names lane v[i + 1] of the digest. The "machine" section alone fills three neighbouring
// lanes: vdp, bus and z80.
const char *const k_part_names[12] = {"exec", "cpu", "sched", "ram", "vdp", "bus",
                                      "z80",  "fm",  "psg",   "evq", "input", "game"};

namespace {

uint64_t fnv_bytes(uint64_t h, const void *data, size_t n) { return genesis_fnv1a64(data, n, h); }
// Goes through little-endian bytes, so the hash does not depend on the host's byte order.
uint64_t fnv_u32(uint64_t h, uint32_t v) {
    uint8_t b[4];
    le_put32(b, v);
    return fnv_bytes(h, b, 4);
}
uint64_t fnv_u8(uint64_t h, uint8_t v) { return fnv_bytes(h, &v, 1); }
// Mirrors the low count bits and drops the rest: 0x01 over 8 bits becomes 0x80, and 0x03 over 5
// bits becomes 0x18.
uint8_t reverse_bits(uint8_t v, int count) {
    uint8_t r = 0;
    for (int i = 0; i < count; ++i)
        if (v & (1u << i)) r |= static_cast<uint8_t>(1u << (count - 1 - i));
    return r;
}

uint8_t *s_dig_buf;
size_t s_dig_cap;
uint8_t *s_replay_buf;
size_t s_replay_cap;

// Never shrinks. When realloc fails, the old buffer and its capacity stay valid for later calls.
bool grow(uint8_t **buf, size_t *cap, size_t want) {
    if (*cap >= want) return true;
    void *p = std::realloc(*buf, want);
    if (!p) return false;
    *buf = static_cast<uint8_t *>(p);
    *cap = want;
    return true;
}

}  // namespace

// The lane's present value is the seed, so lanes must hold their start value before any section is
// digested.
void digest_bytes(uint32_t id, const uint8_t *data, size_t length, rb_digest *out) {
    out->v[id + 1] = xxh64(data, length, out->v[id + 1]);
}

// Splits one section into three lanes: bytes 0 to 66871 for video, the next 24704 for the bus, and
// the rest, at least 88 bytes, for the Z80. A shorter section leaves all three lanes at their
// start value.
void digest_machine(uint32_t id, const uint8_t *data, size_t length, rb_digest *out) {
    if (length < kDigestMachineMin) return;
    out->v[id + 1] = xxh64(data, kDigestVdpEnd, out->v[id + 1]);
    out->v[id + 2] = xxh64(data + kDigestVdpEnd, kDigestBusEnd - kDigestVdpEnd, out->v[id + 2]);
    out->v[id + 3] = xxh64(data + kDigestBusEnd, length - kDigestBusEnd, out->v[id + 3]);
}

// Ignores the saved bytes and hashes the live execution state instead, then the chain of native
// frames from the current one outwards. Targets count by their low 24 bits only.
void digest_exec(uint32_t id, const uint8_t *, size_t, rb_digest *out) {
    uint64_t h = out->v[id + 1];
    h = fnv_u32(h, static_cast<uint32_t>(g_game.yield_site));
    h = fnv_u32(h, static_cast<uint32_t>(g_game.running));
    h = fnv_u32(h, g_game.resume_pc);
    for (const NativeFrame *f = g_tarvex_native_frame; f; f = f->enclosing) {
        h = fnv_u32(h, static_cast<uint32_t>(f->pending));
        h = fnv_u32(h, f->target & 0xFFFFFF);
    }
    out->v[id + 1] = h;
}

void genesis_rb_digest(rb_digest *out) {
    // Cleared first, so each early return below leaves the all-zero result that callers read as no
    // snapshot.
    std::memset(out, 0, sizeof *out);
    const size_t bound = genesis_rb_bound();
    if (!grow(&s_dig_buf, &s_dig_cap, bound)) return;
    const size_t length = genesis_rb_save_untracked(s_dig_buf, s_dig_cap);
    size_t offsets[kRbSectionCount], lengths[kRbSectionCount];
    if (length == 0 || !rb_frame(s_dig_buf, length, offsets, lengths)) return;
    for (int i = 1; i <= 12; ++i) out->v[i] = kFnv64ChainStart;
    for (uint32_t i = 0; i < kRbSectionCount; ++i)
        k_sections[i].digest(k_sections[i].id, s_dig_buf + offsets[i], lengths[i], out);
    uint64_t fold = kFnv64ChainStart;
    for (int i = 1; i <= 12; ++i) fold = cosim_fnv_u64(fold, out->v[i]);
    out->v[0] = fold;
}

// ---------------------------------------------------------------- replay hashes

namespace {

// These values index k_sections, the group table and the length table alike, so their orders must
// change together.
enum : uint32_t { kSecExec, kSecCpu, kSecSched, kSecRam, kSecMachine, kSecFm, kSecPsg, kSecEvq, kSecInput, kSecGame };
// The -1 keeps "exec" out of the replay hashes. Each group's sections must stay adjacent, because
// replay_hash_matches_blob hashes a group as one unbroken byte range.
constexpr int kGroupOf[kRbSectionCount] = {-1, 0, 0, 1, 2, 2, 2, 2, 2, 3};
// Sections fed with their length word: every one inside a group but its first.
constexpr bool kWithLength[kRbSectionCount] = {false, false, true, false, false, true, true, true, true, false};

}  // namespace

// Works in two passes: the first asks every section for its size and checks the budget, the second
// feeds the hashes.
bool genesis_rb_replay_hashes(uint32_t out[4], size_t budget) {
    if (budget < kRbEmptyBlobBytes) return false;
    size_t sizes[kRbSectionCount];
    size_t total = kRbEmptyBlobBytes, largest = 0;
    for (uint32_t i = 0; i < kRbSectionCount; ++i) {
        sizes[i] = k_sections[i].save(nullptr, 0);
        if (sizes[i] > 0xFFFFFFFFull) return false;
        total += sizes[i];
        if (total > budget) return false;
        // CPU and RAM are hashed in place and "exec" is not hashed at all, so none of them needs
        // scratch space.
        if (i != kSecExec && i != kSecCpu && i != kSecRam && sizes[i] > largest) largest = sizes[i];
    }
    if (!grow(&s_replay_buf, &s_replay_cap, largest ? largest : 1)) return false;
    Xxh64State st[4];
    for (Xxh64State &s : st) xxh64_reset(&s, 0);
    for (uint32_t i = 1; i < kRbSectionCount; ++i) {
        Xxh64State &s = st[kGroupOf[i]];
        if (kWithLength[i]) {
            uint8_t w[4];
            le_put32(w, static_cast<uint32_t>(sizes[i]));
            xxh64_update(&s, w, 4);
        }
        if (i == kSecCpu) {
            xxh64_update(&s, &g_cpu, sizeof g_cpu);
        } else if (i == kSecRam) {
            xxh64_update(&s, g_ram, kRamSize);
        } else if (sizes[i] != 0) {
            const size_t got = k_sections[i].save(s_replay_buf, sizes[i]);
            if (got == 0 || got > sizes[i]) return false;
            xxh64_update(&s, s_replay_buf, got);
        }
    }
    // Written only after every section succeeded, which keeps out untouched on failure.
    for (int g = 0; g < 4; ++g) out[g] = xxh64_fold32(xxh64_digest(&st[g]));
    return true;
}

int replay_hash_matches_blob(const void *blob, size_t length, size_t budget) {
    size_t o[kRbSectionCount], l[kRbSectionCount];
    if (!rb_frame(blob, length, o, l)) return 0;
    uint32_t live[4];
    if (!genesis_rb_replay_hashes(live, budget)) return 0;
    const uint8_t *p = static_cast<const uint8_t *>(blob);
    // Each range starts at its first section's payload, past that section's length word, but takes
    // in the length words between later sections. That is why kWithLength is false for the first
    // of each group.
    const size_t from[4] = {o[kSecCpu], o[kSecRam], o[kSecMachine], o[kSecGame]};
    const size_t to[4] = {o[kSecSched] + l[kSecSched], o[kSecRam] + l[kSecRam], o[kSecInput] + l[kSecInput],
                          o[kSecGame] + l[kSecGame]};
    for (unsigned g = 0; g < 4; ++g) {
        const uint32_t expected = xxh64_fold32(xxh64(p + from[g], to[g] - from[g], 0));
        if (live[g] != expected) {
            fprintf(stderr, "[rb_selftest] replay-stream part=%u actual=%08x expected=%08x\n", g, live[g], expected);
            return 0;
        }
    }
    return 1;
}

// ---------------------------------------------------------------- state hash

uint64_t cosim_fnv_u64(uint64_t h, uint64_t value) { return genesis_fnv1a64_u64(h, value); }

namespace {

uint64_t hash_field(uint64_t h, const uint8_t *record, const RecordField &f) {
    const uint8_t *at = record + f.offset;
    switch (f.use) {
    case FieldUse::kHashed: return fnv_bytes(h, at, f.size);
    case FieldUse::kHashedFlags8: return fnv_u8(h, reverse_bits(*at, 8));
    case FieldUse::kHashedFlags5: return fnv_u8(h, reverse_bits(*at & 0x1F, 5));
    // Hashes only the part of the field that sram_size covers. A size of zero, or one larger than
    // the field, leaves the chain unchanged.
    case FieldUse::kSramWindow: {
        const uint32_t size = g_machine.bus.sram_size;
        return size >= 1 && size <= f.size ? fnv_bytes(h, at, size) : h;
    }
    default: return h;
    }
}

// One part of the state hash over a described record, continuing chain h.
template <size_t N>
uint64_t hash_part(uint64_t h, const void *record, const RecordField (&fields)[N], uint8_t part) {
    // Fields are chained in table order, so reordering a table changes the hash even when the
    // state is the same.
    for (const RecordField &f : fields)
        if (f.part == part) h = hash_field(h, static_cast<const uint8_t *>(record), f);
    return h;
}

}  // namespace

// Every part starts from the same value, so a difference in one does not spread to the other
// components. A non-null components must have room for ten values.
uint64_t cosim_state_hash(uint64_t *components) {
    const uint64_t start = kFnv64ChainStart;
    uint64_t c[kStateHashParts];

    c[0] = hash_part(start, &g_cpu, kCpuFields, kHashCpu);

    uint64_t h = fnv_u32(start, g_cycles.counter);
    h = fnv_u32(h, static_cast<uint32_t>(g_cycles.stamp_rebase));
    h = fnv_u32(h, static_cast<uint32_t>(s_own_vint_latched));
    h = fnv_u32(h, static_cast<uint32_t>(s_own_hint_latched));
    c[1] = hash_part(h, &g_machine, kMachineFields, kHashTiming);

    c[2] = fnv_bytes(start, g_ram, kRamSize);
    c[3] = hash_part(start, &g_machine, kMachineFields, kHashZ80);
    c[4] = hash_part(start, &g_machine, kMachineFields, kHashZ80Ram);
    c[5] = hash_part(start, &g_machine, kMachineFields, kHashBus);
    c[6] = hash_part(start, &g_machine, kMachineFields, kHashVideo);

    // The "fm" payload starts with the image length, the image, the
    // accumulator and the filter's previous inputs and outputs.
    h = start;
    const size_t fm_size = sec_fm_save(nullptr, 0);
    // If the section cannot be saved whole, this part keeps the bare start value and the hash is
    // still returned.
    if (grow(&s_replay_buf, &s_replay_cap, fm_size) && sec_fm_save(s_replay_buf, fm_size) == fm_size && fm_size >= 4) {
        const size_t image = le_get32(s_replay_buf);
        // The 20 bytes are what follows the image. An image of 1000 bytes needs a payload of at
        // least 1024, of which 1020 are hashed, leaving out the length word.
        if (4 + image + 20 <= fm_size) h = fnv_bytes(h, s_replay_buf + 4, image + 20);
    }
    c[7] = h;

    c[8] = sega_psg_state_hash(get_psg());

    const uint32_t queued = audio_event_pending_count();
    // The count goes in ahead of the events, which add six bytes each in queue order.
    h = cosim_fnv_u64(start, queued);
    for (uint32_t i = 0; i < queued; ++i) {
        const AudioEvent e = audio_event_pending_at(i);
        h = fnv_u32(h, e.stamp);
        h = fnv_u8(h, e.port);
        h = fnv_u8(h, e.value);
    }
    c[9] = h;

    uint64_t fold = start;
    for (uint64_t part : c) fold = cosim_fnv_u64(fold, part);
    if (components) std::memcpy(components, c, sizeof c);
    return fold;
}
