// The user's settings (settings.ini) and the players' input map.
// Both records are filled with defaults at start-up, overlaid from the file
// and written back whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "genesis_binds.h"

// 21 signed 32-bit fields; the order is fixed because the launcher run and
// the enhancement-packages provider copy fields by name out of this record.
// A field added here fails the build until launcher_fields.h describes it
// and settings.cpp gives it a key of the file.
struct AppConfig {
    int32_t window_scale;
    int32_t fullscreen;
    int32_t linear_filter;
    int32_t internal_scale;
    int32_t integer_scale;
    int32_t widescreen;
    int32_t widescreen_cells;
    int32_t widescreen_fill;
    int32_t widescreen_adaptive;
    int32_t custom_widescreen;
    int32_t custom_aspect;
    int32_t presentation_rate;
    int32_t run_as_original;
    int32_t volume;
    int32_t frequency;
    int32_t bypass_filter;
    int32_t skip_launcher;
    int32_t rewind_enabled;
    int32_t rewind_depth;
    int32_t rewind_interval;
    int32_t diagnostics_enabled;
};
static_assert(sizeof(AppConfig) == 21 * 4, "AppConfig is 21 int32 fields");

extern AppConfig g_app_config;
// The players' input map (g_input_map) is the bindings' store
// (genesis_binds.h): their numbers are loaded and saved here, their key and
// pad entries by its reader and writer.

// Genesis pad bit of each button, in kGenKeyName order.
extern const uint16_t k_btn_bit[kGenButtonCount];

// Texts of custom_aspect 0..3.
extern const char *const custom_aspects[4];

// Built-in defaults into g_app_config.
void app_config_set_defaults();
// The default players: their numbers, and the bindings' defaults.
void input_map_set_defaults();

// A settings file is a few kilobytes; a larger one than this is not read.
// As much as the launcher's binding writer accepts, so that neither drops
// what the other wrote.
inline constexpr uint64_t kSettingsFileMax = 4u << 20;

// Overlays every recognised value of the file onto the two records; keys the
// file lacks leave their fields as they are. A missing file changes nothing;
// one that is not a regular file or is too large is refused with a message.
void app_config_load(const char *path);
// The line a value of the file that `field` could not take gets, for a
// setting only its use decides (the window's scale): said once, where the
// value is used, naming `in_effect`, what it came to. Nothing when the
// file's value was taken.
void app_config_say_in_effect(const int32_t *field, int32_t in_effect);
// Replaces the file with both records (temporary, sync, rename). 1 on
// success, else 0 with a message and the old file as it was.
int app_config_save(const char *path);
// The settings a feedback replay's header records: those that change what a
// run plays or sounds like.
void app_config_replay_text(char *out, size_t room);

// "adaptive"/"fit" 0, "16:9" 1, "21:9" 2, "32:9" 3; null or other text -1.
int app_config_aspect_index(const char *text);

// A video extension's callback table. Only the first slot (widescreen mode
// text) and the tenth (presentation-rate switch) are called from here; the
// enhancement packages only test which slots are set.
struct VideoExtensionCallbacks {
    void (*set_widescreen)(const char *mode);
    void (*unused_slots[8])();
    void (*set_presentation_rate)(int on);
    void (*interpolation_slots[2])();  // slots 11 and 12
};

void app_config_apply_video(const VideoExtensionCallbacks *callbacks);
