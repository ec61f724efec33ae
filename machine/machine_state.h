// The machine core's saved state: the snapshot payloads "exec" (the
// suspended game coroutine and its native stack), "sched" (scheduler and
// runtime timing) and "machine" (the console record), and the glue record
// and machine stream of save-state files. All numbers are little-endian.
//
// Payload functions: save(null, _) gives the bytes needed, save into too
// small a buffer gives 0, else the bytes written; load gives 1, or 0 with
// nothing changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "genesis/sega_psg_genesis.h"
#include "machine_records.h"
#include "ym2612_front.h"

inline constexpr size_t kExecHeadBytes = 12;     // native frame pointer, length
inline constexpr size_t kExecImageHead = 112;    // stack image header and context
inline constexpr uint64_t kExecStackTag = 0x0000000146534E50ull;  // "PNSF", version 1
inline constexpr size_t kExecRedZone = 256;      // kept below the saved stack pointer
// The time keeping behind the image: master-clock moments relative to the
// raster, so a restore runs the same cycles whenever it happens.
inline constexpr size_t kExecTimingBytes = 92;
inline constexpr uint32_t kExecTimingTag = 0x54355A51;  // "QZ5T"
inline constexpr size_t kSchedBytes = 184;
inline constexpr size_t kMachineBytes = 91688;

// Runtime flags nothing but the "sched" section sets; kept so it round-trips.
extern int32_t g_early_return;
extern uint8_t g_controller1_buttons;
extern uint8_t g_controller2_buttons;
extern int32_t s_own_vint_latched;
extern int32_t s_own_hint_latched;
extern int32_t s_pending_irq;
extern int32_t s_state_requested;
// Widescreen margin of the presented frame (pixels per side).
extern int32_t g_ws_margin;

// Puts the time keeping in the state of a cold start on the current raster
// line: what a state file, which holds none, is loaded with.
void glue_timing_settle(void);
// The time keeping at its power-on values, the raster at 0.
void glue_timing_power_on(void);
size_t glue_rb_exec_save(void *buffer, size_t capacity);
int glue_rb_exec_load(const void *buffer, size_t length);
size_t glue_rb_sched_save(void *buffer, size_t capacity);
int glue_rb_sched_load(const void *buffer, size_t length);
// The "sched" fields at their power-on values (and the real unwind counter
// active), or only those a restart of the game fiber clears.
void glue_sched_power_on(void);
void glue_sched_restart(void);
size_t machine_rb_save(void *buffer, size_t capacity);
int machine_rb_load(const void *buffer, size_t length);

// ---- save-state stream
// What a save-state file holds after its magic, piece by piece in this
// order; one writer and one reader walk the list (machine_state.cpp).
//   glue record     kGlueBytes           registers and the frame's time (below)
//   work RAM        kRamSize             as held (68000 byte order)
//   console record  kStreamMachineBytes  as "machine" stores it (host pointers
//                                        zero), then the u64 sound frame
//   FM state        4 + L + kFmStateTailBytes  u32 L, the chip image, its
//                                        timing, filter and solo record
//                                        (ym2612_front.h)
//   PSG state       kStreamPsgBytes      the PSG core's block (sega_psg_genesis.h)
// The pieces of fixed size put everything before the FM state at fixed
// offsets; a file adds its magic in front.

// The glue record: the 68000 registers as held, the u64 frame count, the u32
// cycle accumulator, the u32 vertical-interrupt threshold and the two
// interrupt latches as one byte each.
inline constexpr size_t kGlueFrameCountAt = sizeof(M68kRegisters);
inline constexpr size_t kGlueCycleAccAt = kGlueFrameCountAt + 8;
inline constexpr size_t kGlueVblankAt = kGlueCycleAccAt + 4;
inline constexpr size_t kGlueVintAt = kGlueVblankAt + 4;
inline constexpr size_t kGlueHintAt = kGlueVintAt + 1;
inline constexpr size_t kGlueBytes = kGlueHintAt + 1;
static_assert(kGlueFrameCountAt == 76 && kGlueCycleAccAt == 84 && kGlueVblankAt == 88);
static_assert(kGlueVintAt == 92 && kGlueHintAt == 93 && kGlueBytes == 94);

// The pieces' sizes and offsets within the stream.
inline constexpr size_t kStreamMachineBytes = sizeof(GenesisMachine) + 8;
inline constexpr size_t kStreamFmFixedBytes = 4 + kFmStateTailBytes;  // the length before the image, the tail after
inline constexpr size_t kStreamPsgBytes = kPsgGenesisStateBytes;  // the shared PSG is the Genesis core
inline constexpr size_t kStreamRamAt = kGlueBytes;
inline constexpr size_t kStreamMachineAt = kStreamRamAt + kRamSize;
inline constexpr size_t kStreamFmAt = kStreamMachineAt + kStreamMachineBytes;
// The stream's size without the FM chip image.
inline constexpr size_t kStreamFixedBytes = kStreamFmAt + kStreamFmFixedBytes + kStreamPsgBytes;
static_assert(kStreamMachineBytes == 91672 && kStreamFmFixedBytes == 44 && kStreamPsgBytes == 64);
static_assert(kStreamMachineAt == 65630 && kStreamFmAt == 157302 && kStreamFixedBytes == 157410);

// The glue record alone. The caller checks the stream; a short read changes
// nothing. The registers name the instruction the game resumes at.
void glue_save_state(FILE *file);
void glue_load_state(FILE *file);
// The console record and the sound frame; 0 on a short read, which
// changes nothing.
int machine_load_state(FILE *file);

// Why the machine could not go on from a stream's first pieces (`head`: the
// glue record, work RAM and the console record with its sound frame, read
// from the stream's start), or null when it can. The game resumes at the
// recorded PC on the 68000's own stack and takes its interrupts on that
// stack, so the PC must name an instruction the machine runs and the stack
// must hold an interrupt frame in work RAM whenever one can be taken.
inline constexpr size_t kStreamHeadBytes = kStreamFmAt;
const char *state_stream_refusal(const uint8_t *head);

// Byte lengths of the stream's pieces.
struct HostMachineSizes {
    uint64_t glue;
    uint64_t ram;
    uint64_t machine;  // console record and sound frame
    uint64_t fm;
    uint64_t psg;
};

// The whole stream. Write: 1 when every piece went through and the stream
// has no error; sizes (may be null) gets each piece's length. Read: 1 when
// every piece was taken and the stream has no error; a refused piece may
// leave the machine partly loaded (the caller keeps a copy to go back to),
// and bytes after the last piece are the caller's to judge.
int host_machine_write(FILE *file, HostMachineSizes *sizes);
int host_machine_read(FILE *file);
