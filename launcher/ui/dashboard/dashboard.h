// What the other screen families may call of the dashboard's game panel:
// the panel itself, the verification block, the save row and the cover art
// with the artwork gallery. The cover job's state is shared with the core's
// worker under g_cover_lock.
//
// Who reaches it: the game panel is on every console profile's dashboard
// ("game"). Its standard layout (headline, facts, Browse) is all the Genesis
// game shows: game_panel.cpp only. The verification block is drawn on
// disc-based profiles (psx, psp, psvita, cdi) and by the setup wizard when it
// verifies; the save row when the launch description gives a battery save
// (battery_save_path or its callback) or a password save, and by the psx save
// panel; the artwork gallery on disc-based profiles, the cover download on
// psx only; the MSU-1 block when the description offers that patch; the PS2
// layout for the ps2 host. Main thread only; bool results mean success.
#pragma once

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher_model.h"
#include "launcher_theme.h"
#include "launcher_ui.h"

// ============================================================================
// Game panel
// ============================================================================

void panel_game_draw(LauncherModel *model, const LauncherTheme *theme);
void draw_game_panel(LauncherModel *model, const LauncherTheme &theme, bool fill);
// Box art, or a drawn cartridge, centred in the available width.
void hero_boxart_centered(const LauncherTexture &tex, float max_height, float avail_width);
void draw_disc_selector(LauncherModel *model, const LauncherTheme &theme, float width, bool framed);
// The art's height for a visible height (the blocks below reserved); below
// 96 the art is left out.
float game_panel_art_height(const LauncherModel *model, float visible_height, float inner_width);
// "Copy details": the file's checksums and the required ROM, into out.
void game_details_text(const LauncherModel *model, char *out, size_t size);
// The MSU-1 copy's name beside the game file: Title.sfc -> Title.msu1.sfc.
void msu1_output_path(const char *rom_path, char *out, size_t size);
// "Patch ROM": patches a copy beside the game file (written whole or not at
// all) and makes it the chosen game. False when nothing was written.
bool msu1_patch_rom(LauncherModel *model);

// ============================================================================
// Verification block, save row and cover art
// ============================================================================

// The headline, the checklist and the disc note; reveal_note lets a new
// serial note ask the frame (g_disc_note_reveal) to scroll it into view.
void draw_verdict_block(LauncherModel *model, const LauncherTheme &theme, float width, bool show_disc_selector,
                        bool reveal_note);
// The note's reveal bookkeeping of one frame (disc_note_seen and
// disc_note_reveal_frames): true on the two frames after a new error note.
bool verdict_note_reveal(LauncherModel *model, const char *note, bool is_error);

void draw_save_row(LauncherModel *model, const LauncherTheme &theme);
// A typed password: digits 1..8, spaces, tabs, line breaks and '-' skipped;
// true with the digits when there are exactly twelve.
bool save_password_parse(const char *text, uint8_t digits[12]);
// The 22-byte record at offset (negative: 0) of path, the file first padded
// with zeros to max(min_size (2048 when 0 or less), offset + 22); created
// when missing. false when the file could not be opened or written.
bool save_password_write_record(const char *path, int32_t offset, int32_t min_size, const uint8_t digits[12]);
// "Save" of the password editor: the record (a rejected text writes
// nothing) or the text file, then the model's password read back.
void save_password_store(LauncherModel *model, const char *text);
// The battery-save file of the chosen game ("" when none).
const char *save_battery_path(const LauncherModel *model);
// The import pick's callback: the picked file over the save, atomically.
void save_battery_import(LauncherModel *model, const char *picked);
// "Clear": the save copied to "%s.bak", then deleted; false (the save kept)
// when the backup could not be written completely.
bool save_battery_clear(const char *save_path);

// Cover art (psx) and the per-serial artwork gallery (disc layouts).
void draw_cover_buttons(LauncherModel *model, const LauncherTheme &theme, ImVec2 origin, float width);
void draw_artwork_gallery(LauncherModel *model, float height, float width);
bool cover_applies(const LauncherModel *model);
// The game folder's downloaded cover into g_boxart when it is a valid picture.
void cover_show(LauncherModel *model);
struct ArtworkGallery {
    std::string key;                           // serial the folder was scanned for
    std::vector<std::filesystem::path> files;  // image files, in display order
    std::vector<LauncherTexture> images;       // those that loaded within the budget
    size_t index = 0;                          // picture shown
    bool open = false;                         // "Cover gallery" popup
    // Frees every texture and forgets the scan.
    void clear();
};
extern ArtworkGallery g_artwork;
namespace launcher_artwork {
// 0 "front" in the lower-cased name, 1 "back", 2 "disc", else 3.
int rank(const std::filesystem::path &path);
// Display order: rank, then the path text byte by byte.
bool before(const std::filesystem::path &a, const std::filesystem::path &b);
// 1..64 letters, digits, '-', '.', '_', not starting with '.'.
bool serial_is_folder_name(const std::string &serial);
// The .png/.jpg/.jpeg/.tga files of base/serial in display order; nothing
// for a serial that is no folder name or a folder that cannot be read.
std::vector<std::filesystem::path> scan(const std::filesystem::path &base, const std::string &serial);
}  // namespace launcher_artwork
extern std::string g_cover_path;  // game_dir + "launcher-cover.jpg"; empty while unknown
extern int32_t g_cover_tool;      // -1 not looked up, 1 curl found, 0 not
extern char g_cover_line[200];
extern double g_cover_line_until;
// Test seams: the gallery's and the cover's texture calls (headless tests
// have no GL) and the download the cover job runs.
extern LauncherTexture (*g_art_texture_load)(const char *path);
extern void (*g_art_texture_free)(LauncherTexture *texture);
extern int (*g_cover_fetch)(void *user, const char *url, const char *out_path);
extern void *g_cover_fetch_user;
