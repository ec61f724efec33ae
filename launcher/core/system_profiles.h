// Console profiles: one constant record per console that the launcher's
// screens switch on (buttons, players, pad types, panels, file patterns,
// pictures, capability words). The model points at one of them for the whole
// launcher run; nothing writes them.
#pragma once

#include <cstdint>

struct LauncherModel;
struct TarvexLauncherCDiscVerify;

struct SystemProfileButton {
    const char *name;
    int32_t index;  // the pad bit or slot the game uses
};

struct SystemProfilePadType {
    int32_t value;
    const char *name;
    int32_t buttons;  // bindable inputs of this pad type
};

struct SystemProfile {
    const char *id;            // platform id ("genesis")
    const char *console_name;  // upper-case display name
    const char *short_id;      // may be null
    const char *media_noun;    // "ROM", "Disc", "Cartridge"
    const SystemProfileButton *buttons;
    int32_t button_count;
    const char *pad_image;
    const char *pad_image_analog;
    const char *pad_image_digital;
    int32_t max_players;
    int32_t pad_capability;
    int32_t keys_per_button;
    const SystemProfilePadType *pad_types;
    int32_t pad_type_count;
    int32_t pad_bindings;       // the binding table also binds pad inputs
    const int32_t *bind_layout; // key table, column-major
    int32_t bind_layout_columns;
    int32_t bind_layout_rows;
    // Capability words 1..32 (the screens read most of them).
    int32_t cap_1;
    int32_t player_cards;       // word 2
    int32_t save_cap_3;         // word 3
    int32_t save_cap_4;         // word 4
    // Words 5 and 6: fallback used-block probe of the memory cards.
    int (*memcard_sample_fn)(const LauncherModel *model, int card);
    int32_t cap_7, cap_8, cap_9, cap_10, cap_11, cap_12, cap_13, cap_14, cap_15, cap_16, cap_17, cap_18, cap_19,
        cap_20, cap_21, cap_22;
    int32_t has_widescreen;     // word 23: the widescreen cell count is kept in range
    int32_t cap_24;
    int32_t disc_based;         // word 25: the media is a disc image
    int32_t cap_26;
    // Words 27 and 28: fallback disc verification.
    bool (*disc_verify_fn)(LauncherModel *model, TarvexLauncherCDiscVerify *block);
    int32_t short_checklist;    // word 29
    int32_t cap_30;
    uint32_t hotkey_mask;       // word 31
    int32_t cap_32;
    const char *const *dashboard_panels;  // null-terminated
    const char *const *settings_panels;   // null-terminated
    const char *const *config_panels;     // null-terminated
    const char *const *screen_kind_names;
    int32_t screen_kind_count;  // 0: the four built-in kinds
    const char *const *file_patterns;
    int32_t file_pattern_count;
    const char *file_filter_label;
    const char *const *renderer_names;  // two labels, may be null
    int32_t fixed_sample_rate;  // media capability
    const char *brand_image;
    const char *wordmark_image;
    uint8_t reserved[8];
};

enum { kSystemProfileCount = 17 };

extern const SystemProfile kSystemProfileGb;
extern const SystemProfile kSystemProfileGbc;
extern const SystemProfile kSystemProfileNds;
extern const SystemProfile kSystemProfile3ds;
extern const SystemProfile kSystemProfile3do;
extern const SystemProfile kSystemProfileNes;
extern const SystemProfile kSystemProfileGba;
extern const SystemProfile kSystemProfile_smsgg;
extern const SystemProfile kSystemProfile_vb;
extern const SystemProfile kSystemProfileGenesis;
extern const SystemProfile kSystemProfileN64;
extern const SystemProfile kSystemProfileSnes;
extern const SystemProfile kSystemProfilePsx;
extern const SystemProfile kSystemProfilePs2;
extern const SystemProfile kSystemProfilePsp;
extern const SystemProfile kSystemProfileVita;
extern const SystemProfile kSystemProfileCdi;

// All profiles in table order.
extern const SystemProfile *const kSystemProfiles[kSystemProfileCount];

// Capability word 1..32 of a profile (pointer words read as their low half
// being non-zero); 0 for a null profile or a word outside 1..32.
int32_t system_profile_word(const SystemProfile *profile, int word);
