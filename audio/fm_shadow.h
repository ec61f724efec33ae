// The shadow FM chip: a second YM2612 fed the same writes as the canonical
// one, rendered on its own (optionally with the YM3438's ladder-free DAC) and
// compared with the canonical output every frame. Only after it has matched
// over whole comparison windows does its output replace the canonical FM
// stream; when the two drift apart it is dropped again and has to prove
// itself over longer windows. The canonical chip always stays the reference.
#pragma once

#include <cstddef>
#include <cstdint>

// Comparison state. Envelopes are sampled every 64 frames into the
// histories; 1,024 records make one window (about 1.23 s of FM samples).
inline constexpr uint32_t kShadowHistory = 1024;
inline constexpr uint32_t kShadowBlock = 64;
inline constexpr uint32_t kShadowMaxWindows = 16;

struct ShadowVerifier {
    float canon_env[2];
    float shadow_env[2];
    float canon_hist[kShadowHistory][2];
    float shadow_hist[kShadowHistory][2];
    uint32_t history_count;
    uint32_t block_count;
    uint32_t strikes;           // bad windows while substituting
    float level_gain;           // factor on the shadow output, 0.25..4
    uint8_t calibrated;
    float ratio_samples[3];     // ring of the last calibration ratios
    uint32_t ratio_count;
    uint8_t substituting;
    uint32_t windows_required;  // 1, doubling at each degrade up to 16
    uint32_t good_windows;      // consecutive, while not substituting
    uint64_t degrade_count;
    char message[160];          // pending degrade text, empty when none
};
static_assert(offsetof(ShadowVerifier, canon_hist) == 16);
static_assert(offsetof(ShadowVerifier, history_count) == 16400);
static_assert(offsetof(ShadowVerifier, level_gain) == 16412);
static_assert(offsetof(ShadowVerifier, ratio_samples) == 16420);
static_assert(offsetof(ShadowVerifier, substituting) == 16436);
static_assert(offsetof(ShadowVerifier, degrade_count) == 16448);
static_assert(offsetof(ShadowVerifier, message) == 16456);
static_assert(sizeof(ShadowVerifier) == 16616);

extern ShadowVerifier s_vf;

// Arms the shadow chip (creating and clearing it) and prints the notice. The
// host arms it at start-up from its "GENESIS_AUDIO_SHADOW" and
// "GENESIS_FM_LADDER" (ladder_free: the YM3438's ladder-free DAC).
void fm_shadow_arm(int ladder_free);

int fm_shadow_armed(void);
int fm_shadow_substituting(void);
// 1 when the armed chip renders without the DAC ladder.
int fm_shadow_ladder_free(void);

// Passes one write (ports 0-3) to the shadow chip; nothing when not armed.
void fm_shadow_write(uint32_t port, uint8_t value);
// Renders the shadow chip forward by master clocks, whole samples only.
void fm_shadow_advance(uint32_t master_clocks);
// Shadow frames rendered and not yet compared.
uint32_t fm_shadow_pending(void);
// The engine-worker job: replays the frame's FM writes (a MixerJob *).
void mixer_shadow_job(void *fm_job);
// Compares `count` canonical stereo frames with the shadow's and replaces
// them while the shadow is trusted; always empties the shadow scratch.
void fm_shadow_verify_and_substitute(int16_t *fm_out, uint64_t count);
