// Fingerprints of the whole machine: the determinism digest (a fold and one
// lane per snapshot part), the four replay hashes and the state hash of the
// run-end and benchmark lines. Main thread only, between frames.
#pragma once

#include <cstddef>
#include <cstdint>

struct rb_digest {
    uint64_t v[13];  // [0] the fold, [id + 1] the lane of part id
};
static_assert(sizeof(rb_digest) == 104);

inline constexpr size_t kDigestVdpEnd = 66872;     // "machine": video part
inline constexpr size_t kDigestBusEnd = 91576;     // then bus, then Z80
inline constexpr size_t kDigestMachineMin = 91664;
inline constexpr uint32_t kReplayEmptyGroupHash = 0xBE9E32AE;

extern const char *const k_part_names[12];

// Section digest functions of the section table.
void digest_bytes(uint32_t id, const uint8_t *data, size_t length, rb_digest *out);
void digest_machine(uint32_t id, const uint8_t *data, size_t length, rb_digest *out);
void digest_exec(uint32_t id, const uint8_t *data, size_t length, rb_digest *out);

// All zero when the machine cannot be snapshotted.
void genesis_rb_digest(rb_digest *out);
// Four hashes: cpu/scheduler, work RAM, machine/audio/input, game/mod state.
// False (out untouched) when a section fails or the blob would exceed budget.
bool genesis_rb_replay_hashes(uint32_t out[4], size_t budget);
int replay_hash_matches_blob(const void *blob, size_t length, size_t budget);

uint64_t cosim_fnv_u64(uint64_t h, uint64_t value);
inline constexpr int kStateHashParts = 10;
// Components, when given, receive the ten part hashes (cpu, timing, ram,
// z80 cpu, z80 ram, z80 bus/io/sram, video, fm, psg, sound queue).
uint64_t cosim_state_hash(uint64_t *components);
