// Save-state slot files "native_save_%d.bin" and their thumbnails. A slot
// file is an 8-byte magic and then the machine's save-state stream
// (machine_state.h), which fixes every offset below up to the FM image:
//   0                  "KVOWNS5\0" ("KVOWNS4\0" from writers before the check)
//   kSlotRegsAt        glue record: registers, frame count, timing, interrupt
//                      latches
//   kSlotRamAt         work RAM
//   kSlotMachineAt     console record (host pointers stored as zero, but for
//                      the file's check in the first two and the game image in
//                      the next two, see below), u64 sound frame
//   kSlotFmAt          FM state: u32 L, image (L), accumulator, filter, solo
//                      record
//   kSlotFmAt + kStreamFmFixedBytes + L
//                      PSG state, the end of the file
// Thumbnail "native_save_%d.bin.thumb": "GTHUMB1\0", 128 x 90 ARGB pixels,
// each a little-endian u32. Main thread only, between frames.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine_state.h"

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

// Offsets of the slot file: the stream's, behind the magic.
inline constexpr size_t kSlotRegsAt = 8;
inline constexpr size_t kSlotRamAt = kSlotRegsAt + kStreamRamAt;
inline constexpr size_t kSlotMachineAt = kSlotRegsAt + kStreamMachineAt;
inline constexpr size_t kSlotFmAt = kSlotRegsAt + kStreamFmAt;
inline constexpr size_t kSlotFixedBytes = kSlotRegsAt + kStreamFixedBytes;  // size without the FM image
inline constexpr size_t kSlotFileMaxBytes = kSlotFixedBytes + kFmStateImageMaxBytes;
static_assert(kSlotRamAt == 102 && kSlotMachineAt == 65638 && kSlotFmAt == 157310 && kSlotFixedBytes == 157418);
static_assert(kSlotFmAt + kStreamFmFixedBytes == 157354 && kSlotFileMaxBytes == 157418 + 1048576);
static_assert(kThumbFileBytes == 46088);

// The file's check. The loader keeps the running machine's host pointers, so
// readers step over these fields, and a writer without the check leaves zero
// (or, long ago, a user-space address) there. The first holds the tag, the
// second the first 8 bytes of the SHA-256 of the whole file with these 8
// bytes zero. Any other value whose two high bytes are not zero is no address
// and no tag: a damaged file. A file under OWN_SAVE_MAGIC always has the
// check; only one under kUncheckedSaveMagic may go without.
inline constexpr size_t kSlotCheckTagAt = kSlotMachineAt + offsetof(GenesisMachine, vdp.dma_read);
inline constexpr size_t kSlotCheckSumAt = kSlotMachineAt + offsetof(GenesisMachine, vdp.dma_read_ctx);
inline constexpr char kSlotCheckTag[8] = {'K', 'V', 'S', 'H', 'A', '2', '5', '6'};
static_assert(kSlotCheckTagAt == kSlotMachineAt + 0x10100 && kSlotCheckSumAt == kSlotCheckTagAt + 8);

// The game image a state belongs to, in the next two host-pointer fields:
// the tag, then the first 8 bytes of the image's SHA-1. A file without the
// tag (one written before the image was recorded) is judged by the save-RAM
// window it holds, which the image's header sets.
inline constexpr size_t kSlotGameTagAt = kSlotMachineAt + offsetof(GenesisMachine, vdp.on_cram_write);
inline constexpr size_t kSlotGameIdAt = kSlotMachineAt + offsetof(GenesisMachine, vdp.on_cram_write_ctx);
inline constexpr char kSlotGameTag[8] = {'K', 'V', 'G', 'A', 'M', 'E', 'I', 'D'};
static_assert(kSlotGameTagAt == kSlotCheckSumAt + 8 && kSlotGameIdAt == kSlotGameTagAt + 8);

// The image this build runs, as 40 hex digits of its SHA-1: states are
// written with it, and a state of another image is refused. Until it is set
// (tools, tests) no state names an image and every one is taken.
void runner_set_game_image(const char *sha1_hex);

// 1 or 0, and why (may be null): none after a save or load that went
// through. A save is published with an atomic replace, so a failed one keeps
// the old file; a refused load changes nothing. A save writes only a state
// the load takes: the load's own check of whether the machine can go on from
// it (state_stream_refusal) is made on the bytes before the file is touched.
enum class SaveRefusal : int {
    none,
    disk_full,
    not_writable,    // the folder or the file is not to be written
    folder_missing,
    folder_is_file,
    path_too_long,
    is_link,         // the slot's name is a link
    not_a_file,      // a folder, FIFO or device in the slot's place
    no_memory,
    not_started,     // before the first frame: the 68000 is still in reset
    cannot_run,      // the machine is in a state the load refuses
    cannot_write,    // any other failed write
};
enum class LoadRefusal : int { none, missing, unreadable, not_a_state, damaged, other_game, cannot_run, no_memory };
int runner_save_state_file(const char *path, SaveRefusal *why = nullptr);
int runner_load_state_file(const char *path, LoadRefusal *why = nullptr);
// A save's reason in at most 26 characters of the 8 x 8 font; empty for none.
const char *save_refusal_words(SaveRefusal why);
// A load's reason in a few words of the 8 x 8 font's characters: `brief` fits a
// slot's 120-pixel picture box (15 characters), else at most 24 characters.
// Empty for none.
const char *load_refusal_words(LoadRefusal why, bool brief);
// The same for `name` in the folder open as `dir`, never through a link (a
// link there is refused); `shown` names the file in messages.
int runner_save_state_file_at(int dir, const char *name, const char *shown, SaveRefusal *why = nullptr);
int runner_load_state_file_at(int dir, const char *name, const char *shown, LoadRefusal *why = nullptr);
// Called first by every state load; the host's press-and-hold load sets it
// to drop a hold that the load overtakes.
void runner_set_load_starting(void (*starting)(void));
// The load of a file a user named rather than a slot, so a missing one is
// said as a missing file (the load at `dir` says it so too): a relative path
// is taken from the current folder, or from the data directory when
// `from_data_dir` (an input script's names).
int runner_load_named_state(const char *path, bool from_data_dir, LoadRefusal *why = nullptr);
// The name of slot's state file (suffix "") or thumbnail (".thumb") in the
// slot directory; false when it does not fit.
bool slot_file_name(char out[kSlotPathSize], int slot, const char *suffix);
void save_slot_thumb(int slot, const uint32_t *pixels);
void refresh_slots(void);
// The host's hot-key save of slot 1 to 9 went through: its thumbnail from
// the live one. Any other slot does nothing.
void slot_files_note_saved(int slot);

extern char g_slot_dir[512];  // the slot directory, ending in '/'
// What refresh_slots found, for the slot grid.
struct SlotTable {
    int exists[kSlotCount];
    int has_thumb[kSlotCount];
    // What the load would say of the file before reading it into the
    // machine (another image's, damaged, not to be run): none where it
    // looks loadable. The grid offers no load where it is set.
    LoadRefusal refused[kSlotCount];
    uint32_t thumb[kSlotCount][kThumbPixels];
};
extern SlotTable g_slot_table;
// The most recently presented frame, what a slot's thumbnail receives.
extern uint32_t g_live_thumb[kThumbPixels];
