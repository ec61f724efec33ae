// Save-state slot files with thumbnails, the rewind history and the local
// save-states screen drawn in software over the game picture. Main thread
// only, between frames.
//
// Slot file "native_save_%d.bin" (little-endian, no padding):
//   0  "KVOWNS5\0" ("KVOWNS4\0" from writers before the check)
//   8  runtime block: registers (76), u64 frame count, u32 cycle accumulator,
//      u32 vertical-interrupt threshold, u8 vint latched, u8 hint latched
//   102     work RAM (65,536)
//   65,638  console record (91,664; host pointers stored as zero, but for
//           the file's check in the first two, see below)
//   157,302 u64 sound frame
//   157,310 FM block: u32 L, image (L), accumulator, filter state, solo record
//   157,354 + L  PSG block (64)
// Thumbnail "native_save_%d.bin.thumb": "GTHUMB1\0", 128 x 90 ARGB pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include <SDL.h>

inline constexpr char OWN_SAVE_MAGIC[8] = {'K', 'V', 'O', 'W', 'N', 'S', '5', 0};
// The same layout from a writer before the check: such a file may lack it.
inline constexpr char kUncheckedSaveMagic[8] = {'K', 'V', 'O', 'W', 'N', 'S', '4', 0};
inline constexpr char kThumbMagic[8] = {'G', 'T', 'H', 'U', 'M', 'B', '1', 0};
inline constexpr int kThumbW = 128;
inline constexpr int kThumbH = 90;
inline constexpr size_t kThumbPixels = kThumbW * kThumbH;
inline constexpr size_t kThumbFileBytes = 8 + kThumbPixels * 4;
inline constexpr int kSlotCount = 9;
inline constexpr size_t kSlotPathSize = 640;

// Offsets of the slot file.
inline constexpr size_t kSlotRegsAt = 8;
inline constexpr size_t kSlotFrameCountAt = 84;
inline constexpr size_t kSlotCycleAccAt = 92;
inline constexpr size_t kSlotVblankAt = 96;
inline constexpr size_t kSlotLatchAt = 100;
inline constexpr size_t kSlotRamAt = 102;
inline constexpr size_t kSlotMachineAt = 65638;
inline constexpr size_t kSlotSoundFrameAt = 157302;
inline constexpr size_t kSlotFmAt = 157310;
inline constexpr size_t kSlotFixedBytes = 157418;  // size without the FM image
inline constexpr size_t kSlotFileMaxBytes = kSlotFixedBytes + 1048576;  // the FM image is at most 1 MiB
inline constexpr size_t kSlotPsgBytes = 64;
inline constexpr size_t kSlotLargestBytes = kSlotFixedBytes + (1u << 20);  // the FM image is at most 1 MiB

// The file's check. The loader keeps the running machine's host pointers, so
// readers step over these fields, and a writer without the check leaves zero
// (or, long ago, a user-space address) there. The first holds the tag, the
// second the first 8 bytes of the SHA-256 of the whole file with these 8
// bytes zero. Any other value whose two high bytes are not zero is no address
// and no tag: a damaged file. A file under OWN_SAVE_MAGIC always has the
// check; only one under kUncheckedSaveMagic may go without.
inline constexpr size_t kSlotCheckTagAt = kSlotMachineAt + 0x10100;  // vdp.dma_read
inline constexpr size_t kSlotCheckSumAt = kSlotCheckTagAt + 8;       // vdp.dma_read_ctx
inline constexpr char kSlotCheckTag[8] = {'K', 'V', 'S', 'H', 'A', '2', '5', '6'};

// Panel of the screen.
inline constexpr int kPanelW = 640;
inline constexpr int kPanelH = 448;
inline constexpr size_t kEntryCharge = 46112;  // memory charged per history entry
inline constexpr uint64_t kHistoryBudget = 134217728;

extern const uint8_t FONT8[59][8];
// The glyph drawn for a character: lower case as upper case, "|" (the hints'
// separator) a bar of its own, anything else outside space to "Z" the "?".
const uint8_t *font8_glyph(unsigned char c);

// The screens' hint texts, drawn at scale 1 across the 640-pixel panel (the
// slot grid's from x 23, the rewind band's from x 20).
inline constexpr char kSlotGridHint[] = "SELECT A SLOT  |  ENTER LOADS  |  S SAVES  |  ESC BACK";
inline constexpr char kRewindHintFormat[] = "%.1F SECONDS BACK  |  LEFT OLDER  RIGHT NEWER";
inline constexpr char kRewindFooter[] = "ENTER RESTORE  |  ESC CANCEL";

// ---- slot files
int runner_save_state_file(const char *path);
int runner_load_state_file(const char *path);
// Called first by every state load; the host's press-and-hold load sets it
// to drop a hold that the load overtakes.
void runner_set_load_starting(void (*starting)(void));
void save_slot_thumb(int slot, const uint32_t *pixels);
void refresh_slots(void);
void genesis_local_states_slot_saved(int slot);
void genesis_local_states_save(void);
// No background state writer exists; collecting one is always done.
int host_state_collect(int force);

extern char s_dir[512];
extern int s_slot_exists[kSlotCount];
extern int s_slot_has_thumb[kSlotCount];
extern uint32_t s_slot_thumb[kSlotCount][kThumbPixels];
extern uint32_t s_live_thumb[kThumbPixels];

// ---- rewind history and screen
struct LocalStateEntry {
    uint32_t tick;
    uint32_t thumb[kThumbPixels];
    uint64_t size;
};

struct tbe_snap_ring;
extern tbe_snap_ring *s_ring;
extern LocalStateEntry *s_meta;
extern int s_mode;      // 0 closed, 1 rewind browser, 2 slot grid
extern int s_selected;
extern char s_status[64];
extern int s_depth, s_interval, s_cadence, s_head, s_count;
extern uint32_t s_tick;
extern size_t s_history_bytes;
extern uint32_t s_panel[kPanelW * kPanelH];

void genesis_local_states_init(int enabled, int depth, int interval);
void genesis_local_states_note_frame(const uint32_t *pixels, int stride, int width, int height);
int genesis_local_states_open_rewind(void);
// The host's F7: the slot grid with a fresh slot table.
void genesis_local_states_open_slots(void);
int genesis_local_states_accept(void);
void genesis_local_states_shutdown(void);
// Empties the history after a state load (the ring is cleared separately).
void local_states_reset_history(void);

// The screen's moves: closing it, and stepping the selection (slot grid,
// rewind browser).
void local_states_close(void);
void local_states_move(int delta_grid, int delta_rewind);
// The screen's panel for the current mode, and its text.
void local_states_draw_panel(void);
void local_states_text(const char *text, int x, int y, int scale, uint32_t colour);
// Runs the screen until it closes; clears *running on a quit request. The
// host's (save_states_screen.cpp).
void local_states_modal(SDL_Renderer *renderer, SDL_Texture *game_texture, int *running, int fast_forward);
