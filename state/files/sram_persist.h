// Cartridge save RAM kept in a ".srm" file named after the ROM: read once at
// start-up, written in the background once it has changed and then stayed
// unchanged for 30 frames, and once more at shut-down. The file is the raw
// save RAM, no header, exactly the cartridge's save RAM size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runner_paths.h"

struct tarvex_persist;

// What the save RAM code needs of the feedback replay and the settings; the
// host installs them (null members are skipped).
struct RunnerSramHooks {
    // Queues one replay line; does nothing unless the replay records.
    int (*replay_line)(const char *text);
    // Switches the diagnostics recording setting off for this run.
    void (*disable_diagnostics)(void);
};
void runner_sram_set_hooks(const RunnerSramHooks *hooks);

// Before runner_sram_init_and_load in a "--replay-diagnostic" run: the save
// RAM then comes from the replay's start-up attachment and the file is never
// written. `exe_fingerprint` is this executable's build fingerprint.
void runner_sram_set_replay_playback(const char *replay_path, uint32_t exe_fingerprint);

// The save-RAM file's path: the data directory (kRunnerPathSize with its
// separator) and a name of up to 255 bytes made from the ROM's.
inline constexpr size_t kSramPathSize = kRunnerPathSize + 256;
// The save RAM file as the host, the replay recorder and the tests see it.
struct SramFile {
    int active;  // the cartridge has save RAM and it is kept in the file
    char path[kSramPathSize];
    tarvex_persist *writer;
    int dirty;       // changed since the file last received it
    int io_pending;  // a background write is under way
    int loaded_at_boot;
    uint8_t *boot_image;  // save RAM as at start-up, for the replay recorder
};
extern SramFile g_sram;

void runner_sram_init_and_load(const char *rom_path);
uint64_t sram_content_hash(void);
void runner_sram_tick(uint32_t frame);
void runner_sram_complete(void);
void runner_sram_flush(void);
void runner_sram_completed(const char *path, const void *data, size_t length, void *user);
// Once the replay recorder has taken its copy.
void runner_sram_release_boot_image(void);
// Shut-down: collect, write what is still dirty, destroy the writer. With
// `check_hash` (input-script exit, where the last frames may not have been
// checked) a save RAM whose hash moved is written too. Returns 0, after
// saying so, when the latest save RAM never reached its file; else 1.
int runner_sram_shutdown(int check_hash);
