// The Master System PSG core: the same channels as the Genesis core, clocked
// in PSG clocks (one stereo frame per 16), with Game Gear panning.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sega_psg.h"

inline constexpr uint32_t kPsgSmsDivider = 16;
inline constexpr uint32_t kPsgSmsBufferFrames = 8192;

// The unit of the state file (stored little-endian field by field).
struct SegaPsgSmsRegs {
    uint16_t tone_period[3];
    uint16_t zero0;
    int32_t tone_counter[3];
    uint8_t tone_output[3];
    uint8_t volume[4];
    uint8_t noise_control;
    int32_t noise_counter;
    uint16_t noise_shift;
    uint8_t noise_output;
    uint8_t latch;
    uint8_t panning; // bit k: channel k right, bit k + 4: left
    uint8_t zero1[3];
    int32_t left_prev_out;
    int32_t left_prev_in;
    int32_t right_prev_out;
    int32_t right_prev_in;
};
static_assert(sizeof(SegaPsgSmsRegs) == 56);
static_assert(offsetof(SegaPsgSmsRegs, tone_counter) == 8);
static_assert(offsetof(SegaPsgSmsRegs, tone_output) == 20);
static_assert(offsetof(SegaPsgSmsRegs, volume) == 23);
static_assert(offsetof(SegaPsgSmsRegs, noise_control) == 27);
static_assert(offsetof(SegaPsgSmsRegs, noise_counter) == 28);
static_assert(offsetof(SegaPsgSmsRegs, noise_shift) == 32);
static_assert(offsetof(SegaPsgSmsRegs, noise_output) == 34);
static_assert(offsetof(SegaPsgSmsRegs, latch) == 35);
static_assert(offsetof(SegaPsgSmsRegs, panning) == 36);
static_assert(offsetof(SegaPsgSmsRegs, zero1) == 37);
static_assert(offsetof(SegaPsgSmsRegs, left_prev_out) == 40);
static_assert(offsetof(SegaPsgSmsRegs, left_prev_in) == 44);
static_assert(offsetof(SegaPsgSmsRegs, right_prev_out) == 48);
static_assert(offsetof(SegaPsgSmsRegs, right_prev_in) == 52);

struct SegaPsgSmsCore {
    int32_t initialised;
    uint32_t leftover; // PSG clocks short of the next frame
    int16_t frames[kPsgSmsBufferFrames][2];
    uint64_t write_index;
    uint64_t read_index;
    SegaPsgSmsRegs regs;
    int32_t left_mix[16]; // summed value per combination of channel outputs
    int32_t right_mix[16];
    int32_t active_channels;
    int32_t mono;
};

extern const SegaPsgOps sega_psg_sms_ops;
