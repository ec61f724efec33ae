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
inline constexpr size_t kGlueBytes = 94;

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

// The 94-byte glue record: registers, frame count, cycle accumulator,
// vertical-blank threshold and the two interrupt latches. The caller checks
// the stream; a short read changes nothing.
void glue_save_state(FILE *file);
void glue_load_state(FILE *file);
// The raw console record and the sound frame; 0 on a short read, which
// changes nothing.
int machine_load_state(FILE *file);

// Byte lengths of the machine stream's pieces.
struct HostMachineSizes {
    uint64_t glue;
    uint64_t ram;
    uint64_t machine;  // console record and sound frame
    uint64_t fm;
    uint64_t psg;
};

// The machine stream: glue record, work RAM, console record, sound frame,
// FM state, PSG state. 1 when every piece went through and the stream has
// no error.
int host_machine_write(FILE *file, HostMachineSizes *sizes);
int host_machine_read(FILE *file);
