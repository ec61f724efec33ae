// The Genesis PSG core: three tones and a noise channel, one mono sample every
// 240 master clocks, with an unfiltered twin and an optional audition stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "psg_channels.h" // SN_VOL
#include "sega_psg.h"

inline constexpr uint32_t kPsgGenesisDivider = 240;
inline constexpr uint32_t kPsgBufferSamples = 8192;

// The unit of the saved formats (stored little-endian field by field).
struct SegaPsgGenesisRegs {
    uint16_t tone_period[3]; // 10 bits
    uint16_t zero0;
    int32_t tone_counter[3]; // 1..1023
    uint8_t tone_output[3];
    uint8_t volume[4]; // tones 0-2, noise; 15 silent
    uint8_t noise_control; // bits 0-1 rate, bit 2 white
    int32_t noise_counter;
    uint16_t noise_shift;
    uint8_t noise_flipflop;
    uint8_t noise_output;
    uint8_t latch; // channel * 2 + 1 for volume
    uint8_t zero1[3];
    int32_t prev_out; // y' of the low-pass
    int32_t prev_raw; // x' of the low-pass
};
static_assert(sizeof(SegaPsgGenesisRegs) == 48);
static_assert(offsetof(SegaPsgGenesisRegs, tone_period) == 0);
static_assert(offsetof(SegaPsgGenesisRegs, zero0) == 6);
static_assert(offsetof(SegaPsgGenesisRegs, tone_counter) == 8);
static_assert(offsetof(SegaPsgGenesisRegs, tone_output) == 20);
static_assert(offsetof(SegaPsgGenesisRegs, volume) == 23);
static_assert(offsetof(SegaPsgGenesisRegs, noise_control) == 27);
static_assert(offsetof(SegaPsgGenesisRegs, noise_counter) == 28);
static_assert(offsetof(SegaPsgGenesisRegs, noise_shift) == 32);
static_assert(offsetof(SegaPsgGenesisRegs, noise_flipflop) == 34);
static_assert(offsetof(SegaPsgGenesisRegs, noise_output) == 35);
static_assert(offsetof(SegaPsgGenesisRegs, latch) == 36);
static_assert(offsetof(SegaPsgGenesisRegs, zero1) == 37);
static_assert(offsetof(SegaPsgGenesisRegs, prev_out) == 40);
static_assert(offsetof(SegaPsgGenesisRegs, prev_raw) == 44);

// The core's block in a state file: the registers, then the u32 clock
// remainder, the u32 audition mask and the audition filter's two s32.
inline constexpr size_t kPsgGenesisStateBytes = sizeof(SegaPsgGenesisRegs) + 16;

struct SegaPsgGenesisCore {
    int32_t initialised;
    uint32_t leftover; // master clocks short of the next sample
    int16_t filtered[kPsgBufferSamples];
    int16_t raw[kPsgBufferSamples];
    int16_t audition_filtered[kPsgBufferSamples];
    int16_t audition_raw[kPsgBufferSamples];
    int32_t audition_mask; // bits: tone 0, tone 1, tone 2, noise; 15 = none
    int32_t audition_prev_raw;
    int32_t audition_prev_out;
    uint64_t write_index;
    uint64_t read_index;
    int32_t audition_active;
    int32_t main_state_current; // audition filter state equals the main one
    SegaPsgGenesisRegs regs;
    uint16_t noise_jump[13][16]; // shift^(2^j) as GF(2) matrices, one column per bit
    int32_t jump_ready;
};

extern const SegaPsgOps sega_psg_genesis_ops;

// The two ways through a stretch of whole samples; advance picks the closed
// form whenever the core is silent. Exposed so the two can be compared.
void sega_psg_genesis_step(SegaPsgGenesisCore *core, uint64_t samples);
bool sega_psg_genesis_silent(const SegaPsgGenesisCore *core);
void sega_psg_genesis_skip_silent(SegaPsgGenesisCore *core, uint64_t samples);
