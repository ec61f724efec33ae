// The press-and-hold load: F1 to F9 (or the pad's quick-load) held for
// 1.5 s loads that slot once. The record is shared with the state loader,
// which cancels a hold that a load other than its own completion overtakes,
// and with the local save-states screen, which cancels it when it opens.
#pragma once

#include <cstdint>

#include <SDL.h>

enum class LoadRefusal : int;  // the slot files' (state library)
enum class SaveRefusal : int;

struct LoadHold {
    uint64_t start_ms;  // SDL_GetTicks64 at the press
    uint32_t source;    // 0 none, 1 pad, 2 key
    uint32_t slot;      // 1..9
    uint32_t fired;     // the load was started
};

inline constexpr uint64_t kLoadHoldMs = 1500;

// What the overlay's box says for a few seconds after a slot is saved or
// loaded (by a hold, the slot grid or the menu), or its save or load
// refused: a head line and, under it in gold, why (empty: the head alone,
// in the middle). The player is looking at the game, not the
// terminal. A new hold or the menu takes it away.
struct SlotNotice {
    uint64_t until_ms;  // shown while the clock reads earlier; 0: none
    char head[32];
    char why[32];
};
inline constexpr uint64_t kSlotNoticeMs = 3000;
extern SlotNotice s_slot_notice;
// Says `head_format` (one %d, the slot) and `why` from `now_ms` on.
void slot_notice_say(uint64_t now_ms, const char *head_format, int slot, const char *why);

extern LoadHold s_load_hold;
extern SDL_Keycode s_load_key;
extern int s_load_hold_focused;
extern int s_pending_save;  // the pad's quick-save request

void load_hold_cancel(void);
// Makes every state load cancel a hold it overtakes (a hold's own load,
// once fired, is left alone). Start-up calls it; it lives with the frame
// loop's hold wiring.
void load_hold_attach(void);

// What hot keys and holds read and call besides SDL's events: the tick
// clock, the game window's own input-focus flag and the slot files. The
// defaults are SDL's and the state services; tests put their own here.
struct HostHoldOps {
    uint64_t (*ticks_ms)(void);
    int (*window_has_focus)(void);
    // 1 or 0 and why, as the slot files' save and load.
    int (*save_state)(const char *path, SaveRefusal *why);
    int (*load_state)(const char *path, LoadRefusal *why);
};
extern HostHoldOps g_hold_ops;

// The frame loop's event pass (hot keys, menu keys, holds' events) and its
// steps after the events: the pad quick save and hold start, and the
// load-hold tick. Main thread.
void host_handle_events(void);
void host_tick_load_hold(void);
// The screen the keys asked for in this pass (0 none, 1 rewind, 2 slots).
extern int s_screen_request;
// This pass's screen request: the keys', or a pad chord newly held (Back +
// right stick: rewind; Back + right shoulder: slots). Taking it clears the
// keys' request and remembers the chords held now.
int host_take_screen_request(void);
// Per event: the held key's release and focus changes end a hold; pads
// come and go.
void load_hold_event(const SDL_Event *event, SDL_Window *window);

// The overlay image, its size and its place in the window.
enum { kLoadHoldW = 240, kLoadHoldH = 40 };
// Drawn in FONT8 from x 12, eight pixels a character.
inline constexpr char kLoadHoldText[] = "Loading State...";
// Draws the 240 x 40 image for a hold `elapsed_ms` old (negative: the
// clock reads before the start; no fill).
void load_hold_image(uint32_t *pixels, int64_t elapsed_ms);
// The same box with the notice: the head from x 12 on rows 8 to 15 and why
// on rows 22 to 29 (where the bar goes), or the head alone on rows 16 to 23.
void slot_notice_image(uint32_t *pixels, const SlotNotice &notice);
inline constexpr char kLoadNoticeFormat[] = "SLOT %d NOT LOADED:";
inline constexpr char kLoadedNoticeFormat[] = "SLOT %d LOADED";
inline constexpr char kSavedNoticeFormat[] = "SLOT %d SAVED";
inline constexpr char kSaveFailedNoticeFormat[] = "SLOT %d NOT SAVED:";
// Said once when the session's recording stops (no slot: no %d).
inline constexpr char kRecordingStoppedNotice[] = "SESSION RECORDING STOPPED:";
// Where the overlay goes for a logical size; false when it does not fit.
bool load_hold_place(int lw, int lh, SDL_Rect *out);
// Draws the overlay of a running hold, or a refused hold's notice; after the
// frame copy, before present.
void draw_load_hold(SDL_Renderer *renderer);
// Drops the overlay texture (shut-down, render target or device reset).
void load_hold_destroy_texture(void);
