// The sound-event queue: every YM2612 and PSG write with its master-clock
// stamp, kept in a ring until the frame step drains and orders them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// One queued write. Port 0-3: YM2612 (address/data of part I, address/data
// of part II); port 4: PSG.
struct AudioEvent {
    uint32_t stamp; // master clocks since the start of the current frame
    uint8_t port;
    uint8_t value;
};
static_assert(sizeof(AudioEvent) == 8);
static_assert(offsetof(AudioEvent, stamp) == 0);
static_assert(offsetof(AudioEvent, port) == 4);
static_assert(offsetof(AudioEvent, value) == 5);

// One entry of a drained frame list, in replay order.
struct AudioDrainEntry {
    uint32_t stamp;
    uint8_t port;
    uint8_t value;
    uint16_t zero;
    uint32_t push_index; // 0, 1, 2, ... in push order within the drain
};

// What a drain hands to the mixer jobs.
struct AudioDrain {
    const AudioDrainEntry *events; // valid until the next drain
    uint64_t count;
    int32_t no_leftover; // "GENESIS_MIXER_NO_LEFTOVER", for the PSG job
    FILE *applied_dump;  // "GENESIS_AUDIO_APPLIEDDUMP", null when off
};

inline constexpr uint32_t kAudioRingSize = 1u << 18;
inline constexpr uint32_t kAudioRingMask = kAudioRingSize - 1;
inline constexpr uint32_t kAudioFrameClocks = 895780; // 260 short of the video frame
inline constexpr uint32_t kAudioPortPsg = 4;

// Called by the bus for every YM2612 port write and every PSG write. The low
// 8 bits of port and value count.
void audio_event_push(uint32_t stamp, uint32_t port, uint32_t value);

// Frame step: take every queued write, order it, keep what belongs to the
// next audio frame in the ring and return the rest.
void audio_event_drain(AudioDrain *out);

// A state-file load empties the queue.
void audio_event_clear();

// Pending writes, oldest first (for determinism hashes).
uint32_t audio_event_pending_count();
AudioEvent audio_event_pending_at(uint32_t index);

// Writes dropped because the ring was full, over the whole run.
uint64_t audio_event_overflow_count();

// The sound-write dump shared with the bus and the YM2612 front: opened on
// first use from "GENESIS_AUDIO_WRITEDUMP"; null when off.
FILE *audio_writedump();

// "evq" snapshot payload: save returns the size needed for a null buffer, 0
// when the capacity is too small, else the size written; load returns 1, or
// 0 with the ring unchanged.
size_t sec_evq_save(void *buffer, size_t capacity);
int sec_evq_load(const void *buffer, size_t length);
