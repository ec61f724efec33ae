// The PSG behind one handle: the facade forwards to the back-end's operation
// table (Genesis core, mono in master clocks; Master System core, stereo in
// PSG clocks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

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

// The record's stored bytes (record_size of them), and back.
void psg_fields_encode(uint8_t *out, const void *record, const PsgField *fields, size_t count);
void psg_fields_decode(const uint8_t *in, void *record, const PsgField *fields, size_t count);
// The fields that are not zero, back to back, for a state hash; returns the bytes written.
size_t psg_fields_pack(uint8_t *out, const void *record, const PsgField *fields, size_t count);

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
