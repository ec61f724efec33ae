// The machine snapshot blob "GRB2": ten sections of the whole emulated
// machine, each with its save, load and digest function, framed as
//   magic "GRB2", u32 count 10, u64 checkpoint key,
//   then per section a u32 length and that many bytes.
// Blobs live only in memory: rollback copies, rewind entries, digests.
// Main thread only, between frames, outside the game coroutine.
#pragma once

#include <cstddef>
#include <cstdint>

struct rb_digest;

struct rb_section {
    const char *name;
    uint32_t id;
    size_t (*save)(void *buffer, size_t capacity);  // null buffer: size query
    int (*load)(const void *buffer, size_t length);
    void (*digest)(uint32_t id, const uint8_t *data, size_t length, rb_digest *out);
};

inline constexpr uint32_t kRbSectionCount = 10;
inline constexpr uint32_t kRbMagic = 0x32425247;  // "GRB2" read little-endian
inline constexpr size_t kRbHeaderBytes = 16;
inline constexpr size_t kRbEmptyBlobBytes = kRbHeaderBytes + 4 * kRbSectionCount;
inline constexpr size_t kRbCpuBytes = 76;
inline constexpr size_t kRbInputBytes = 24;

extern const rb_section k_sections[kRbSectionCount];
// The last checkpoint key handed out; only grows.
extern uint64_t key_id;

// Sections owned here.
size_t sec_cpu_save(void *buffer, size_t capacity);
int sec_cpu_load(const void *buffer, size_t length);
size_t sec_ram_save(void *buffer, size_t capacity);
int sec_ram_load(const void *buffer, size_t length);
size_t sec_input_save(void *buffer, size_t capacity);
int sec_input_load(const void *buffer, size_t length);
size_t sec_game_save(void *buffer, size_t capacity);
int sec_game_load(const void *buffer, size_t length);
size_t sec_psg_save(void *buffer, size_t capacity);
int sec_psg_load(const void *buffer, size_t length);

// Exact size a save would produce now.
size_t genesis_rb_bound(void);
// Bytes written, 0 on failure (too small a buffer fails silently).
size_t genesis_rb_save_untracked(void *buffer, size_t capacity);
// As the untracked save, then a checkpoint key for the feedback replay.
size_t genesis_rb_save(void *buffer, size_t capacity);
// The rewind ring's capture callback: grows or shrinks *buffer to the bound.
int genesis_rb_capture(void *user, uint32_t tick, uint8_t **buffer, uint64_t *capacity, uint64_t *length);
// Framing check; reports each section's offset and length.
int rb_frame(const void *blob, size_t length, size_t offsets[kRbSectionCount], size_t lengths[kRbSectionCount]);
// Restores the machine: 1, or 0 with the machine as it was.
int genesis_rb_load(const void *blob, size_t length);
