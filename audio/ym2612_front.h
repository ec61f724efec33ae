// The YM2612 in two halves. The bus side answers the game at once: timers,
// status and busy flag modelled in the bus record from the master-clock time
// of each access. The sound side renders the frame's samples afterwards from
// the queued writes: 53,267 Hz stereo with the DAC's step distortion, a fixed
// gain and a low-pass, plus an unfiltered twin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "machine_records.h"

namespace opn2 {
class ym2612;
}

// Master clocks per FM sample.
inline constexpr uint32_t kFmMasterPerSample = 1008;
inline constexpr uint32_t kFmScratchFrames = 8192;

// Called before a YM2612 write is queued; port 0-3, absolute master time T.
void ym_write_side_effect(GenesisBus *bus, uint32_t port, uint32_t value, uint64_t time);
// Status byte: bits 0-1 timer flags, bit 7 busy.
uint8_t ym_read_status(GenesisBus *bus, uint64_t time);

// Creates the canonical chip on first use, else resets it; clears the render state.
void ym2612_init();
// The canonical chip (null before ym2612_init).
opn2::ym2612 *ym2612_chip();
// Feeds one queued write to the canonical chip (creating it when needed).
void ym2612_write(uint32_t port, uint8_t value);
// Adds n samples to the scratch, rendered by the time anything reads the
// output or the chip; what does not fit is lost.
void emit_samples(uint32_t n);
// Advances the sound side by d master clocks, rendering whole samples.
void ym2612_advance(uint32_t master_clocks);
// Takes up to n frames (interleaved int16 stereo) into dst and/or raw.
void ym2612_render_pair(int16_t *dst, int16_t *raw, uint32_t n);
// Copies up to n pending solo (or main) frames aside without taking them.
uint32_t ym2612_peek_audition(uint32_t n);
// Frames rendered and not yet taken.
uint32_t ym2612_pending_frames();

// FM block of a state file: u32 length L, the chip image (L bytes, at most
// kFmStateImageMaxBytes), then the tail: the u32 master-clock accumulator
// (below kFmMasterPerSample), the low-pass filter's previous inputs and
// outputs (left and right, s32 each) and the solo record (its mask, then its
// filter's inputs and outputs). The "fm" payload holds the same image and tail.
inline constexpr uint32_t kFmStateImageMaxBytes = 1048576;
inline constexpr size_t kFmStateTailBytes = 40;

// The FM block: 1 on success, 0 on failure (nothing changed).
int ym2612_save_state(FILE *file);
int ym2612_load_state(FILE *file);

// Snapshot payload "fm": null buffer -> size needed; too small -> 0.
size_t sec_fm_save(void *buffer, size_t capacity);
int sec_fm_load(const void *buffer, size_t length);
