// The in-game settings menu: pages of items whose values come from and go
// back to the host through four hooks, the keys that drive it, and its
// software drawing into a 32-bit ARGB copy of the frame. The model knows no
// SDL; the frame loop maps keys and owns the pixels. Main thread only.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// Items and the host's description

enum {
    kUiToggle = 0,
    kUiInteger = 1,
    kUiChoice = 2,
    kUiAction = 3,
    kUiHostText = 4,
};

struct tarvex_runtime_ui_item {
    const char *id;           // settings key, such as "display.fullscreen"
    const char *page;         // "Page" or "Page/Sub"; empty means "Settings"
    const char *label;
    const char *description;  // footer hint
    int32_t kind;
    int32_t minimum, maximum, step;
    const char *const *choice_labels;  // or null
    int32_t choice_count;
    const int32_t *choice_values;  // or null: choice k is minimum + k
};

struct tarvex_runtime_ui;

// get: 1 with the value, 0 on failure. set: 1 accepted, 0 refused.
// action: 1 done. save: write the settings file.
typedef int (*tarvex_runtime_ui_get_fn)(void *ctx, const tarvex_runtime_ui_item *item, int32_t *value);
typedef int (*tarvex_runtime_ui_set_fn)(void *ctx, const tarvex_runtime_ui_item *item, int32_t value);
typedef int (*tarvex_runtime_ui_action_fn)(void *ctx, const tarvex_runtime_ui_item *item);
typedef int (*tarvex_runtime_ui_enabled_fn)(void *ctx, const tarvex_runtime_ui_item *item);
typedef void (*tarvex_runtime_ui_save_fn)(void *ctx);
typedef void (*tarvex_runtime_ui_capture_fn)(void *ctx, int captured);
typedef void (*tarvex_runtime_ui_text_fn)(void *ctx, const tarvex_runtime_ui_item *item, char *text, int size);

struct tarvex_runtime_ui_host {
    const char *game_title;
    const char *menu_title;
    void *context;
    tarvex_runtime_ui_get_fn get;
    tarvex_runtime_ui_set_fn set;
    tarvex_runtime_ui_action_fn action;
    tarvex_runtime_ui_enabled_fn item_enabled;  // may be null
    tarvex_runtime_ui_save_fn save;
    tarvex_runtime_ui_capture_fn input_capture;
    tarvex_runtime_ui_text_fn host_text;  // may be null; also names a listed choice's value the list lacks
    const char *game_id;
    uint32_t layout_flags;
    uint32_t navigation_flags;  // bit 0: Up/Down skip disabled rows
    const tarvex_runtime_ui_item *items;
    int32_t item_count;
};

enum {
    kUiMaxItems = 32,
    kUiMaxPages = 16,
    kUiSubPathSize = 192,
    kUiRowStack = 8,
    kUiStatusSize = 64,
    kUiHostTextSize = 128,
    kUiStatusFrames = 90,
    kUiConfirmFrames = 180,
};

struct tarvex_runtime_ui {
    const char *game_title;
    const char *menu_title;
    tarvex_runtime_ui_item items[kUiMaxItems];
    int32_t item_count;
    void *context;
    tarvex_runtime_ui_get_fn get;
    tarvex_runtime_ui_set_fn set;
    tarvex_runtime_ui_action_fn action;
    tarvex_runtime_ui_enabled_fn item_enabled;
    tarvex_runtime_ui_save_fn save;
    tarvex_runtime_ui_capture_fn input_capture;
    tarvex_runtime_ui_text_fn host_text;
    const char *game_id;
    uint32_t layout_flags;
    uint32_t navigation_flags;
    char page_names[kUiMaxPages][48];
    int32_t page_count;
    int32_t page;
    int32_t selected;
    int32_t open;
    int32_t in_page;
    char sub_path[kUiSubPathSize];
    int32_t row_stack[kUiRowStack];
    int32_t row_depth;
    int32_t status_timer;
    char status[kUiStatusSize];
    const char *const *confirm_texts;  // per item, none here
    const tarvex_runtime_ui_item *pending;
    float dim;
    float opacity;
    const char *toast_title;
    const char *toast_message;
    int32_t show_host_text;
    char host_text_buf[kUiHostTextSize];
};

// ---------------------------------------------------------------------------
// Model

// A menu of the host's items, in their order; null when there are none.
// Starts closed.
tarvex_runtime_ui *tarvex_runtime_ui_create(const tarvex_runtime_ui_host *host);
void tarvex_runtime_ui_destroy(tarvex_runtime_ui *ui);
int tarvex_runtime_ui_is_open(const tarvex_runtime_ui *ui);
// Shows the page list (row 0, no sub-page) and captures gameplay input.
void tarvex_runtime_ui_open(tarvex_runtime_ui *ui);
void tarvex_runtime_ui_close(tarvex_runtime_ui *ui);
// Rows of the current view; with wanted >= 0 the item or sub-page name of
// that row is returned through the out parameters.
int page_walk(const tarvex_runtime_ui *ui, int wanted, const tarvex_runtime_ui_item **item, const char **sub,
              int *sub_len);
const tarvex_runtime_ui_item *tarvex_runtime_ui_page_entry(const tarvex_runtime_ui *ui, int row, char *name, int size);
void open_page_path(const tarvex_runtime_ui *ui, char out[256]);
void select_first_row(tarvex_runtime_ui *ui);
// The item-enabled hook's answer, 1 without one. Window scale stays open in
// fullscreen: it sets the window that leaving fullscreen gives.
int tarvex_runtime_ui_item_enabled(const tarvex_runtime_ui *ui, const tarvex_runtime_ui_item *item);
void item_value(const tarvex_runtime_ui *ui, const tarvex_runtime_ui_item *item, char text[96]);
void tarvex_runtime_ui_adjust_current(tarvex_runtime_ui *ui, int direction, int activate, int repeat);
// 1 when this press confirms the pending item, else it becomes pending.
int tarvex_runtime_ui_confirm(tarvex_runtime_ui *ui, const tarvex_runtime_ui_item *item, const char *text);
void tarvex_runtime_ui_set_status(tarvex_runtime_ui *ui, const char *text, int frames);

enum {
    kUiKeyUp = 1,
    kUiKeyDown,
    kUiKeyLeft,
    kUiKeyRight,
    kUiKeyAccept,  // Return or Space
    kUiKeyBack,    // Escape
};

// A key press while open; true when the key is one of the menu's.
bool tarvex_runtime_ui_key(tarvex_runtime_ui *ui, int key, int repeat);

// ---------------------------------------------------------------------------
// Drawing into 0xAARRGGBB buffers (stride in bytes); colours are 0xRRGGBB.

extern const uint64_t kMenuFont5x7[64];
inline constexpr uint64_t kMenuFontFallback = 0x100420A2EULL;
// "|", the hints' separator, is a bar of its own: the middle column.
inline constexpr uint64_t kMenuFontBar = 0x108421084ULL;

void rect(uint32_t *pixels, int width, int height, int stride, int x, int y, int w, int h, uint32_t colour,
          int alpha);
void outline(uint32_t *pixels, int width, int height, int stride, int x, int y, int w, int h, int t,
             uint32_t colour);
void draw_text(uint32_t *pixels, int width, int height, int stride, int x, int y, int s, uint32_t colour,
               const char *text, int right_limit);
// The same with glyph cells sx across and sy down.
void draw_text_scaled(uint32_t *pixels, int width, int height, int stride, int x, int y, int sx, int sy,
                      uint32_t colour, const char *text, int right_limit);
// 6 * s per byte below 128.
int text_width(const char *text, int s);

// The open menu laid out for a frame: every text with its place, so that
// drawing and the checks that texts fit read the same positions. Texts too
// long for their box wrap at blanks (the footer hint and the status grow
// upwards and the list gives up rows); the rest are single lines.
enum {
    kMenuTextMax = 48,
    kMenuTextSize = 128,
    kMenuWrapLines = 6,
};
enum MenuTextRole {
    kMenuTitle,
    kMenuSubtitle,
    kMenuRowName,   // page or sub-page name, or an item's label
    kMenuRowMark,   // the ">" of a page row
    kMenuRowValue,
    kMenuHint,      // one line of the footer hint
    kMenuStatus,    // one line of the status
};
struct MenuText {
    int role;
    int x, y, right;  // drawn from x, never past right
    uint32_t colour;
    char text[kMenuTextSize];
};
struct MenuLayout {
    int unit_y;        // frame height / 224, at least 1
    int unit_x;        // the same, or less when the frame is too narrow for the panel
    int panel_x, panel_w, inner_left, inner_right;
    int header;        // first row's text line (38u, 48u with a second header line)
    int divider_y;     // under the header
    int list_bottom;   // LB: footer divider at LB - 4u, first hint line at LB + 3u
    int bar_y;         // the selection bar's top; -1 when no row is selected
    int status_lines;  // 0 while no status shows
    int count;
    MenuText texts[kMenuTextMax];
};
void tarvex_runtime_ui_layout(const tarvex_runtime_ui *ui, int width, int height, MenuLayout *out);
// Splits `text` into at most `max` lines of at most `columns` glyphs, at
// blanks (dropped at the break); a word longer than a line is cut between
// glyphs. Returns the line count; each line's start and length in bytes.
int menu_wrap(const char *text, int columns, const char **starts, int *lengths, int max);

void tarvex_runtime_ui_render_argb8888(tarvex_runtime_ui *ui, uint32_t *pixels, int width, int height, int stride);
void render_toast_argb(const tarvex_runtime_ui *ui, uint32_t *pixels, int width, int height, int stride, int unit);
