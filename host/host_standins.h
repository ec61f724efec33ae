// Stand-ins for services other parts of the program will supply: the
// machine-state hash, state files, the local save-states screen and rewind
// history, and the feedback replay recorder. Each keeps the signature the
// host calls; host_standins.cpp goes away piece by piece as they land.
#pragma once

#include <cstdint>

// Determinism hash of the CPU registers and the machine state.
uint64_t cosim_state_hash(int ignored);
// State files; 1 on success, 0 on failure.
int runner_load_state_file(const char *path);
// Live thumbnail and rewind capture of a presented frame.
void genesis_local_states_note_frame(const uint32_t *pixels, int stride, int width, int height);
void genesis_local_states_shutdown(void);
// Feedback replay recorder: non-zero when started (or playback opened).
int genesis_replay_init(const char *directory, const char *replay_path, uint32_t rom_crc32, uint32_t rom_size,
                        const uint8_t *sram_image, uint32_t sram_size, int sram_loaded_at_boot);
void genesis_replay_shutdown(void);
