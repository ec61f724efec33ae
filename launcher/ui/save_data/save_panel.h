// The save panel's pieces and the two-screen pak panel, exposed for the
// panel registry and for tests.
#pragma once

#include <cstddef>
#include <cstdint>

struct LauncherModel;
struct LauncherTheme;

inline constexpr size_t kMemcardBytes = 131072;

// The blank card "New" writes: 16 blocks of 64 frames of 128 bytes.
void memcard_blank_image(uint8_t *out);
// Creates path exclusively and writes the blank card; false on any failure
// (an existing file is left as it is).
bool memcard_write_blank(const char *path);
void memcard_browse_picked(LauncherModel *model, int slot, const char *path);
void memcard_new_picked(LauncherModel *model, int slot, const char *path);
int memcard_slot_count(const LauncherModel *model);
int memcard_tab_shown(const LauncherModel *model, int slot_count);
void memcard_strip_metrics(float width, float *cell, float *step);
void memcard_slot_name(const LauncherModel *model, int slot, char *out, size_t size);
void memcard_block_strip(const LauncherTheme &theme, uint16_t mask);
void memcard_browse_new(LauncherModel *model, const LauncherTheme &theme, int slot, float browse_width);
void draw_memcard_slot(LauncherModel *model, const LauncherTheme &theme, int slot);

struct PakKind {
    int32_t kind;
    const char *label;
    void (*body)(LauncherModel *model, const LauncherTheme &theme, int port);
};
extern const PakKind kPakKinds[3];

void pak_cart_picked(LauncherModel *model, int port, const char *path);
void pak_save_picked(LauncherModel *model, int port, const char *path);
void pak_clear_cart(LauncherModel *model, int port);
// Picks a kind row as the combo does (a negative port is ignored).
void pak_choose_kind(LauncherModel *model, int port, int kind);
// The cartridge picture index the Transfer Pak body shows.
int pak_cart_picture(const LauncherModel *model, int port);
// The ports that get a pak card, in order (at most 4); returns the count.
int pak_card_ports(const LauncherModel *model, int *ports);
int pak_columns(float avail, float gap, int cards);
