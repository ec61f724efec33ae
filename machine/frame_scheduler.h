// The frame scheduler: one video frame as 262 raster lines, each with its
// VDP line-start work, interrupt moments, a game slice, the Z80 to the line
// end and, for visible lines, the composed rows.
#pragma once

#include <cstdint>

#include "machine_records.h"  // the line and frame clock counts
#include "row_sink.h"         // GenesisRowSink, CustomRowProducer

// A line's slice: the line's master clocks in whole 68000 cycles.
inline constexpr int32_t kLineSliceCycles = (int32_t)(kLineMasterClocks / kM68kClockDivider);
// From the start of the first vertical-blank line to the vertical interrupt.
inline constexpr uint32_t kVintDelayH40 = 788;
inline constexpr uint32_t kVintDelayH32 = 770;
// Z80 cycle of that line at which its interrupt request starts.
inline constexpr uint32_t kZ80IrqCycleH40 = 53;
inline constexpr uint32_t kZ80IrqCycleH32 = 52;

// This frame's picture: 320 or 256 wide; 224 or 240 high, doubled in
// interlace mode 2, 192 outside mode 5. Published at frame start.
extern int32_t qz5_frame_width;
extern int32_t qz5_frame_height;
// Set only by a state load; while set the game is not resumed.
extern int32_t s_state_parked;

// Runs one frame. The sink may be null (then only sprites are drawn, for the
// status flags); the producer may be null.
void machine_run_frame_ex(GenesisRowSink sink, void *sink_ctx, const CustomRowProducer *producer);
