// The PSG behind one handle: the facade forwards to the back-end's operation
// table (Genesis core, mono in master clocks; Master System core, stereo in
// PSG clocks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <bit>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "le_bytes.h"

// Eighteen slots, the core pointer first. Slots 13 to 18 may be empty.
struct SegaPsgOps {
    void *(*create)();
    void (*destroy)(void *core);
    void (*reset)(void *core);
    void (*write)(void *core, uint8_t value);
    void (*advance)(void *core, uint64_t clocks);
    uint64_t (*available)(void *core);
    uint64_t (*render)(void *core, int16_t *dst, uint64_t n);
    int (*stereo)(void *core, uint8_t value);
    int (*save)(void *core, FILE *file);
    int (*load)(void *core, FILE *file);
    int (*audition)(void *core, uint32_t mask);
    uint64_t (*peek)(void *core, int16_t *dst, int16_t *dst_raw, uint64_t n);
    uint64_t (*pair)(void *core, int16_t *dst, int16_t *dst_raw, uint64_t n);
    void (*clock_reset)(void *core);
    size_t (*rb_save)(void *core, void *buffer, size_t capacity);
    int (*rb_load)(void *core, const void *buffer, size_t length);
    uint64_t (*hash)(void *core);
    int (*dump)(void *core, char *text, int size);
};

static_assert(std::endian::native == std::endian::little, "register records are held in host order");

// One field of a core's register record, at the same offset in the record
// and in its stored bytes; elements of `width` bytes, little-endian. A zero
// field is stored as zeros and left out of the state hash. Save, load and
// the hash walk one table of these per core.
struct PsgField {
    uint8_t offset;
    uint8_t width;
    uint8_t count;
    bool zero;
};

#define PSG_FIELD(Record, field, zero)                                                      \
    PsgField {                                                                              \
        offsetof(Record, field), sizeof(std::remove_all_extents_t<decltype(Record::field)>), \
            sizeof(Record::field) / sizeof(std::remove_all_extents_t<decltype(Record::field)>), zero \
    }

template <size_t N>
constexpr size_t psg_fields_size(const PsgField (&fields)[N]) {
    size_t n = 0;
    for (const PsgField &f : fields) n += static_cast<size_t>(f.width) * f.count;
    return n;
}

// The fields follow one another without gap or overlap up to the record's end.
template <size_t N>
constexpr bool psg_fields_cover(const PsgField (&fields)[N], size_t record_size) {
    size_t at = 0;
    for (const PsgField &f : fields) {
        if (f.offset != at) return false;
        at += static_cast<size_t>(f.width) * f.count;
    }
    return at == record_size;
}

// One element of `width` bytes: stored little-endian, held in host order.
inline void psg_element_put(uint8_t *p, unsigned width, uint32_t v) {
    if (width == 1)
        p[0] = (uint8_t)v;
    else if (width == 2)
        le_put16(p, (uint16_t)v);
    else
        le_put32(p, v);
}
inline uint32_t psg_held_get(const uint8_t *p, unsigned width) {
    uint32_t v = 0;
    std::memcpy(&v, p, width);
    return v;
}

// The record's stored bytes, and back. The record is held in its stored form
// (the table covers it at the stored offsets, and the host is little-endian),
// so both are a copy with the zero fields cleared.
template <size_t N>
inline void psg_fields_copy(uint8_t *to, const void *from, const PsgField (&fields)[N]) {
    std::memcpy(to, from, psg_fields_size(fields));
    for (const PsgField &f : fields)
        if (f.zero) std::memset(to + f.offset, 0, static_cast<size_t>(f.width) * f.count);
}
template <size_t N>
inline void psg_fields_encode(uint8_t *out, const void *record, const PsgField (&fields)[N]) {
    psg_fields_copy(out, record, fields);
}
template <size_t N>
inline void psg_fields_decode(const uint8_t *in, void *record, const PsgField (&fields)[N]) {
    psg_fields_copy(static_cast<uint8_t *>(record), in, fields);
}
// The fields that are not zero, back to back, for a state hash; returns the bytes written.
template <size_t N>
inline size_t psg_fields_pack(uint8_t *out, const void *record, const PsgField (&fields)[N]) {
    const uint8_t *r = static_cast<const uint8_t *>(record);
    size_t k = 0;
    for (const PsgField &f : fields) {
        if (f.zero) continue;
        for (unsigned i = 0, at = f.offset; i < f.count; ++i, at += f.width, k += f.width)
            psg_element_put(out + k, f.width, psg_held_get(r + at, f.width));
    }
    return k;
}

struct SegaPsg {
    const SegaPsgOps *ops;
    void *core;
    uint32_t channels; // 1 Genesis, 2 Master System
    uint32_t divider;  // input clocks per output sample
    uint32_t clock;    // input clock in Hz
};

inline constexpr int kSegaPsgGenesis = 0;
inline constexpr int kSegaPsgMasterSystem = 1;
inline constexpr uint32_t kGenesisMasterClock = 53693175;

SegaPsg *sega_psg_create(int kind, uint32_t clock);
void sega_psg_destroy(SegaPsg *psg);
void sega_psg_reset(SegaPsg *psg);
void sega_psg_write(SegaPsg *psg, uint32_t value);
int sega_psg_write_stereo(SegaPsg *psg, uint32_t value);
void sega_psg_advance(SegaPsg *psg, uint64_t clocks);
uint64_t sega_psg_available(SegaPsg *psg);
uint32_t sega_psg_channels(SegaPsg *psg);
uint32_t sega_psg_sample_rate(SegaPsg *psg);
uint64_t sega_psg_render(SegaPsg *psg, int16_t *dst, uint64_t n);
int sega_psg_save(SegaPsg *psg, FILE *file);
int sega_psg_load(SegaPsg *psg, FILE *file);
int sega_psg_audition_channels(SegaPsg *psg, uint32_t mask);
uint64_t sega_psg_peek_audition(SegaPsg *psg, int16_t *dst, int16_t *dst_raw, uint64_t n);
uint64_t sega_psg_render_pair(SegaPsg *psg, int16_t *dst, int16_t *dst_raw, uint64_t n);
void sega_psg_reset_leftover(SegaPsg *psg);
size_t sega_psg_rb_save(SegaPsg *psg, void *buffer, size_t capacity);
int sega_psg_rb_load(SegaPsg *psg, const void *buffer, size_t length);
uint64_t sega_psg_state_hash(SegaPsg *psg);
int sega_psg_state_dump(SegaPsg *psg, char *buffer, int size);

// The system's shared Genesis PSG, created on first use; aborts when it
// cannot be created.
SegaPsg *get_psg();
