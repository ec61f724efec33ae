/* The C interface between a game and the launcher.
 *
 * A game describes itself in a launch description (TarvexLauncherCConfig),
 * hands over its user settings in a settings block (TarvexLauncherCSettings)
 * and may offer service tables whose first member is the game's user data,
 * passed first to every callback. The launcher only reads the launch
 * description; it edits its own copy of the settings block and the game takes
 * the block back when the launcher returns. Every pointer may be null and
 * every slot is tested before a call. Nothing here throws.
 *
 * The order and the widths of every field are the interface (both sides are
 * built separately); the sizes and offsets are pinned below. "flag" fields are
 * int32 where non-zero means yes; texts are terminated UTF-8, null or empty
 * meaning absent. Plain C: a game written in C includes this file as is.
 */
#ifndef TARVEX_LAUNCHER_C_H
#define TARVEX_LAUNCHER_C_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define TARVEX_C_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define TARVEX_C_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* ---------------------------------------------------------------------------
 * Small records of the interface
 * ------------------------------------------------------------------------- */

/* One row of a game's known-dump table. Hash texts are hexadecimal in either
 * case; a null or empty text is not compared. */
typedef struct TarvexLauncherCRomDump {
    const char *name;    /* human name (region, revision); may be null */
    const char *sha256;  /* 64 hex characters */
    const char *sha1;    /* 40 hex characters */
    const char *crc32;   /* 8 hex characters */
    int32_t supported;   /* non-zero: the game accepts this dump */
    const char *note;    /* appended when recognised but not supported */
} TarvexLauncherCRomDump;

/* Filled by the game's disc-verification callback (zeroed before the call). */
typedef struct TarvexLauncherCDiscVerify {
    char serial[16];
    char region[8];
    int32_t serial_known;
    int32_t status;        /* 0 nothing verified, 1 verified, 3 refused */
    uint64_t value;        /* upper 32 bits: netplay-ready word */
    char text1[65];
    char text2[160];
    int32_t number1;
    int32_t stop;          /* non-zero: the launcher closes (action 2) */
    int32_t number2;       /* 2: the serial is not the one the build needs */
    char needed_serial[96];
} TarvexLauncherCDiscVerify;

/* Filled by the game's BIOS verification callback (zeroed before the call). */
typedef struct TarvexLauncherCBiosInfo {
    int32_t usable;
    int32_t extra;
    char note[160];
    int32_t needs_build;
    int32_t in_build;
} TarvexLauncherCBiosInfo;

/* One disc of a multi-disc game (24 bytes). */
typedef struct TarvexLauncherCDisc {
    int32_t number;     /* 0 or less: its position + 1 */
    const char *label;  /* may be null */
    const char *path;   /* default image path */
} TarvexLauncherCDisc;

typedef struct TarvexLauncherCModAuthorLink {
    char name[64];
    char url[256];
} TarvexLauncherCModAuthorLink;

/* One mod package, filled by the provider's package slot (zeroed first). The
 * packages page asks the package-option slot for option_count options. */
typedef struct TarvexLauncherCModPackage {
    char id[96];
    char version[32];
    char name[128];
    char author[96];
    char description[512];
    char license[64];
    char homepage_url[256];
    int32_t enabled;
    int32_t option_count;
    int32_t reserved[6];      /* fields of the packages page; zero from a game */
} TarvexLauncherCModPackage;

/* One mod feature, filled by the provider's feature slot (zeroed first). */
typedef struct TarvexLauncherCModFeature {
    char id[96];
    char package_id[96];
    char package_version[32];
    char package_name[128];
    char name[128];
    char author[96];
    TarvexLauncherCModAuthorLink links[8];
    int32_t link_count;
    char description[512];
    char homepage_label[128];
    char homepage_url[256];
    char group[96];
    char status[256];
    int32_t enabled;
    int32_t option_count;
    int32_t needs_attention;
    int32_t camera_input;
    int32_t developer_only;  /* non-zero: the feature does not list its package */
    int32_t channel;         /* 0 stable, 1 experimental, 2 developer */
    int32_t quick;
    int32_t forces_vsync_off; /* non-zero while enabled: vsync is forced off */
} TarvexLauncherCModFeature;

/* One option of a mod feature, filled by the provider's option slot (zeroed
 * first). */
typedef struct TarvexLauncherCModOption {
    char id[96];
    char label[128];
    char description[512];
    char group[96];
    char value[128];          /* current value as text */
    char default_value[128];
    int32_t type;             /* 0 boolean "true"/"false", 1 a list of choices */
    int32_t reserved;
    int64_t min;
    int64_t max;
    int64_t step;             /* the Genesis host sets 1 */
    int32_t choice_count;
    int32_t read_only;
} TarvexLauncherCModOption;

/* One choice of a choice option (zeroed first). */
typedef struct TarvexLauncherCModChoice {
    char value[128];
    char label[128];
} TarvexLauncherCModChoice;

/* The game's mod services: user data and 35 slots (positions 1..35). The
 * slots the launcher core calls are typed; the others belong to the mods
 * screens and stay opaque here. */
typedef struct TarvexLauncherCModProvider {
    void *user_data;
    int (*package_count)(void *user);
    int (*package_at)(void *user, int index, TarvexLauncherCModPackage *out);
    void *listing_slots[9]; /* positions 3..11 */
    int (*commit)(void *user);
    const char *(*last_error)(void *user);
    int (*feature_count)(void *user); /* some providers also take the package id */
    int (*feature_at)(void *user, int index, TarvexLauncherCModFeature *out, int flags);
    /* Feature and option arguments are texts compared as ids: a record whose
     * first field is its id, or the plain id. */
    int (*option_at)(void *user, const char *package_id, const void *feature, int index,
                     TarvexLauncherCModOption *out);                                  /* 16 */
    int (*choice_at)(void *user, const char *package_id, const void *feature, const void *option, int index,
                     TarvexLauncherCModChoice *out);                                  /* 17 */
    int (*set_feature_enabled)(void *user, const char *package_id, const char *feature_id, int on); /* 18 */
    int (*set_option)(void *user, const char *package_id, const void *feature, const void *option,
                      const char *value);                                             /* 19 */
    void *mods_slots[2];    /* 20, 21 */
    const char *package_extension;  /* 22 */
    const char *package_type_label; /* 23 */
    int (*clear_for_match)(void *user, const char *game_path); /* 24 */
    void *further_slots[3]; /* 25..27 */
    void *(*prepare_begin)(void *user); /* 28: a preparation context the Play flow keeps */
    void *commit_context;   /* 29: handed to the background commit */
    int32_t hide_unlisted;  /* first half of position 30: non-zero enables the unlisted test */
    uint32_t prepare_count; /* second half: non-zero asks for preparation before Play */
    /* 1 nothing to commit, 0 commit on the job's thread, other values fail. */
    int (*prepare)(void *user, const char *rom_path, int flags); /* 31 */
    void *last_slots[4];    /* 32..35 */
} TarvexLauncherCModProvider;

/* The netplay table: user data and 127 slots. The launcher core calls the
 * positions named here; the rest belong to the netplay screens. */
typedef struct TarvexLauncherCNetplayCallbacks {
    void *user_data;
    const char *(*netplay_text)(void *user);      /* 1 */
    void *slots_2_6[5];
    const char *(*stored_player_name)(void *user); /* 7 */
    void *slots_8_15[8];
    int (*lobby_ready)(void *user);                /* 16 */
    void *slots_17_25[9];
    void (*match_handed_over)(void *user);         /* 26 */
    int (*take_seat)(void *user, void *seat_out);  /* 27 */
    void *slots_28_29[2];
    const char *(*last_error)(void *user);         /* 30 */
    void *slot_31;
    int (*room_size)(void *user);                  /* 32 */
    void *slots_33_38[6];
    int (*lobby_flag)(void *user);                 /* 39 */
    void *slots_40_115[76];
    int (*room_player_limit)(void *user);          /* 116 */
    int (*lobby_flag_init)(void *user);            /* 117 */
    int (*accept_launch)(void *user, const char *record, char *reason, int reason_size); /* 118 */
    void *slots_119_127[9];
} TarvexLauncherCNetplayCallbacks;

/* A controller built into the console; read by the controller screens. */
typedef struct TarvexLauncherCFixedController {
    void *user_data;
    const char *name;
    const char *image;
    void (*update)(void *user);
} TarvexLauncherCFixedController;

/* Memory-card service of the save-data manager. */
typedef struct TarvexLauncherCCardService {
    int32_t version; /* 1 */
    void *user_data;
} TarvexLauncherCCardService;

/* Filled by a game's memory-card inspection callback (zeroed first). */
typedef struct TarvexLauncherCCardInfo {
    int32_t valid;
    int32_t reserved;
    uint8_t used[15]; /* block 1 first */
} TarvexLauncherCCardInfo;

/* Filled by a game's controller-pak description callback (zeroed first). */
typedef struct TarvexLauncherCPakInfo {
    char title[64];
    char detail[128];
} TarvexLauncherCPakInfo;

/* ---------------------------------------------------------------------------
 * Callback types of the launch description
 * ------------------------------------------------------------------------- */
typedef int (*TarvexDiscVerifyFn)(const char *path, TarvexLauncherCDiscVerify *out);
typedef int (*TarvexCardInspectFn)(const char *card_path, TarvexLauncherCCardInfo *out);
typedef int (*TarvexPakDescribeFn)(const char *cart_path, const char *save_path, TarvexLauncherCPakInfo *out);
typedef int (*TarvexBiosVerifySimpleFn)(const char *bios_path, TarvexLauncherCBiosInfo *out);
typedef int (*TarvexBiosVerifyFn)(void *user, const char *bios_path, const char *game_path,
                                  TarvexLauncherCBiosInfo *out);
typedef void (*TarvexSetupPathsFn)(void *user, const char *game_path, const char *bios_path);
typedef void (*TarvexSetupDiscPathsFn)(void *user, const char *const *disc_paths, int count, const char *bios_path);
typedef int (*TarvexCompanionFn)(const char *current_path, const char *companion_path, char *out_path,
                                 int out_size, char *message, int message_size);
typedef int (*TarvexVerifiedFileFn)(const char *path);
typedef int (*TarvexDescribeFn)(void *user, const uint8_t *data, size_t size, char *out, int out_size);
typedef int (*TarvexReadFileFn)(void *user, const char *path, uint8_t **bytes, size_t *size, char *error,
                                int error_size);
typedef void (*TarvexReleaseFileFn)(void *user, uint8_t *bytes);
typedef const char *(*TarvexNoticeFn)(void);
typedef void (*TarvexNetplayModeFn)(int on);
typedef const char *(*TarvexSavePathFn)(void *user, const char *rom_path);
typedef int (*TarvexToolsPresentFn)(void);
/* Preparation callbacks (the launch description's void * slots). progress
 * is (job, text or null, fraction or -1), callable from any thread. */
typedef void (*TarvexPrepProgressFn)(void *job, const char *text, float fraction);
typedef int (*TarvexPrepareDiscFn)(const char *in_path, char *out_path, int out_size, char *error, int error_size);
typedef int (*TarvexPrepareWithProgressFn)(const char *in_path, char *out_path, int out_size, char *error,
                                           int error_size, TarvexPrepProgressFn progress, void *job);
typedef int (*TarvexEnsureToolchainFn)(int mode, const char *argument, char *error, int error_size,
                                       TarvexPrepProgressFn progress, void *job);
typedef int (*TarvexBiosPrepareFn)(const char *bios_path, char *error, int error_size,
                                   TarvexPrepProgressFn progress, void *job);
typedef int (*TarvexContentImportFn)(void *user, const char *package, const char *feature, const char *resource,
                                     const char *source_path, const char *game_image,
                                     TarvexPrepProgressFn progress, void *job, char *error, int error_size);

/* ---------------------------------------------------------------------------
 * The launch description (1,352 bytes): 205 fields in this order
 * ------------------------------------------------------------------------- */
typedef struct TarvexLauncherCConfig {
    const char *title;                       /* 1 */
    const char *region;                      /* 2 */
    uint32_t expected_crc32;                 /* 3 */
    int32_t has_expected_crc32;              /* 4 */
    const uint8_t *expected_sha256;          /* 5: 32 binary bytes each */
    uint64_t expected_sha256_count;          /* 6 */
    const char *const *expected_sha1;        /* 7: 40 hex characters each */
    uint64_t expected_sha1_count;            /* 8 */
    int32_t kept_flag;                       /* 9 */
    int32_t max_players;                     /* 10: 0 means 2 */
    int32_t has_msu1;                        /* 11 */
    const char *msu1_note;                   /* 12 */
    const char *msu1_patch_path;             /* 13 */
    const char *battery_save_path;           /* 14: save-data service A */
    const char *console_name;                /* 15 */
    const char *platform_id;                 /* 16 */
    const char *config_path;                 /* 17 */
    const char *settings_path;               /* 18 */
    int32_t has_pad_modes;                   /* 19: player-input flag A */
    int32_t pad_mode_per_player;             /* 20: player-input flag B */
    int32_t default_pad_mode;                /* 21 */
    int32_t players_hidden;                  /* 22: controller-panel option */
    int32_t aspect_mask;                     /* 23 */
    int32_t has_window_size;                 /* 24 */
    int32_t has_renderer_choice;             /* 25 */
    int32_t has_supersampling;               /* 26 */
    int32_t has_antialiasing;                /* 27 */
    int32_t has_texture_filter;              /* 28 */
    int32_t has_screen_kind;                 /* 29 */
    int32_t has_interp_fps;                  /* 30 */
    int32_t has_settings_page;               /* 31 */
    int32_t has_hd_textures;                 /* 32 */
    int32_t has_integer_scale;               /* 33 */
    int32_t reserved_34;                     /* 34 */
    int32_t has_system_file;                 /* 35: BIOS option */
    int32_t has_deadzone_step;               /* 36 */
    const char *media_noun;                  /* 37 */
    const char *const *language_names;       /* 38 */
    int32_t language_count;                  /* 39 */
    TarvexDiscVerifyFn disc_verify_fn;       /* 40 */
    TarvexCardInspectFn card_inspect_fn;     /* 41 */
    const char *boxart_image;                /* 42 */
    const char *const *aspect_labels;        /* 43 */
    int32_t aspect_count;                    /* 44 */
    int32_t aspect_experimental;             /* 45 */
    const char *const *audio_devices;        /* 46 */
    int32_t audio_device_count;              /* 47 */
    const char *const *renderer_labels;      /* 48 */
    int32_t renderer_count;                  /* 49 */
    const char *const *renderer_ids;         /* 50 */
    const char *renderer_note;               /* 51 */
    int32_t pak_port_count;                  /* 52 */
    TarvexPakDescribeFn pak_describe_fn;     /* 53 */
    int32_t has_ps2_bindings;                /* 54 */
    int32_t has_kb_mouse;                    /* 55: pointer-control option */
    int32_t has_scaling_vsync_rows;          /* 56 */
    int32_t has_present_target_rows;         /* 57 */
    const char *password_text_path;          /* 58 */
    const char *password_name;               /* 59 */
    const char *password_record_path;        /* 60 */
    const char *password_caption;            /* 61 */
    const void *save_data;                   /* 62 */
    int32_t has_zapper;                      /* 63 */
    int32_t has_solar_sensor;                /* 64 */
    int32_t widescreen_lock_gate;            /* 65 */
    int32_t netplay_enabled;                 /* 66 */
    const TarvexLauncherCNetplayCallbacks *netplay; /* 67 */
    int32_t open_lobby;                      /* 68 */
    const char *lobby_name;                  /* 69 */
    int32_t setup_at_start;                  /* 70 */
    TarvexBiosVerifySimpleFn bios_verify_simple_fn; /* 71 */
    void *prepare_disc_fn;                   /* 72 */
    const char *generate_label;              /* 73 */
    const char *disc_step_text;              /* 74 */
    const char *rom_cfg_name;                /* 75 */
    TarvexSetupPathsFn setup_paths_fn;       /* 76 */
    void *setup_paths_user;                  /* 77 */
    const TarvexLauncherCModProvider *mod_provider; /* 78 */
    int32_t has_motion;                      /* 79 */
    int32_t has_scaling_filter;              /* 80 */
    int32_t has_automatic_quality;           /* 81 */
    const char *const *display_layout_labels; /* 82 */
    int32_t display_layout_count;            /* 83 */
    int32_t setup_generate_option;           /* 84 */
    const char *setup_text;                  /* 85 */
    const char *prep_status_preparing;       /* 86 */
    const char *prep_status_ready;           /* 87 */
    void *prepare_disc_progress_fn;          /* 88 */
    void *rebuild_fn;                        /* 89 */
    int32_t build_after_prepare;             /* 90 */
    int32_t restart_after_build;             /* 91 */
    const char *build_status;                /* 92 */
    const char *build_done_status;           /* 93 */
    void *fmv_optimize_hook;                 /* 94 */
    const char *fmv_optimize_status;         /* 95 */
    const char *fmv_optimize_done;           /* 96 */
    void *fmv_timing_hook;                   /* 97 */
    const char *fmv_timing_status;           /* 98 */
    const char *fmv_timing_done;             /* 99 */
    int32_t build_step_required;             /* 100 */
    int32_t has_tools_step;                  /* 101 */
    TarvexToolsPresentFn tools_present_fn;   /* 102 */
    void *ensure_toolchain_fn;               /* 103 */
    int32_t reserved_104;                    /* 104 */
    int32_t has_rewind;                      /* 105 */
    int32_t has_vsync;                       /* 106 */
    int32_t bios_flow_enabled;               /* 107 */
    TarvexVerifiedFileFn verified_file_fn;   /* 108 */
    TarvexNoticeFn bios_notice_fn;           /* 109 */
    const char *aspect_row_label;            /* 110 */
    const char *aspect_tooltip;              /* 111 */
    const struct TarvexLauncherCSettings *default_settings; /* 112 */
    int32_t has_assist_tools;                /* 113 */
    const char *assist_description;          /* 114 */
    const char *credits_text;                /* 115 */
    int32_t zapper_from_game;                /* 116 */
    const char *const *assist_keys_table;    /* 117 */
    int32_t assist_key_count;                /* 118 */
    int32_t has_identity_panel;              /* 119 */
    const char *identity_text;               /* 120 */
    int32_t has_shader;                      /* 121 */
    int32_t has_fmv_filter;                  /* 122 */
    const int32_t *assist_default_keys;      /* 123: 16 */
    const int32_t *assist_default_pads;      /* 124: 16 */
    int32_t fast_forward_min;                /* 125 */
    int32_t fast_forward_max;                /* 126 */
    int32_t has_rom_patch;                   /* 127 */
    const char *rom_patch_note;              /* 128 */
    const char *patch_cache_dir;             /* 129 */
    const char *expected_patched_sha1;       /* 130 */
    const TarvexLauncherCDisc *discs;        /* 131 */
    int32_t disc_count;                      /* 132 */
    const char *window_icon;                 /* 133 */
    TarvexSetupDiscPathsFn setup_disc_paths_fn; /* 134 */
    int32_t has_virtual_stylus;              /* 135 */
    TarvexCompanionFn companion_fn;          /* 136 */
    int32_t has_frame_blending;              /* 137 */
    int32_t has_run_ahead;                   /* 138 */
    int32_t has_aspect_option;               /* 139 */
    int32_t game_running;                    /* 140: resume */
    int32_t has_hotkeys;                     /* 141 */
    int32_t has_affine_smoothing;            /* 142 */
    const void *netplay_data;                /* 143 */
    int32_t netplay_count;                   /* 144 */
    const char *const *file_patterns;        /* 145 */
    int32_t file_pattern_count;              /* 146 */
    const char *file_filter_label;           /* 147 */
    const char *system_file_name;            /* 148 */
    const char *const *bios_patterns;        /* 149 */
    int32_t bios_pattern_count;              /* 150 */
    const char *bios_filter_label;           /* 151 */
    TarvexBiosVerifyFn bios_verify_fn;       /* 152 */
    void *bios_verify_user;                  /* 153 */
    int32_t keeps_setup_paths;               /* 154 */
    const char *const *internal_res_labels;  /* 155 */
    const int32_t *internal_res_values;      /* 156 */
    int32_t internal_res_count;              /* 157 */
    const char *internal_res_note;           /* 158 */
    int32_t has_render_pipeline;             /* 159 */
    TarvexNetplayModeFn on_netplay_mode;     /* 160 */
    void *bios_prepare_fn;                   /* 161 */
    const char *bios_job_title;              /* 162 */
    const char *bios_step_text;              /* 163 */
    const char *bios_prepare_label;          /* 164 */
    const char *bios_job_status;             /* 165 */
    const char *bios_job_done;               /* 166 */
    int32_t assist_select_preset;            /* 167: 1-based, 0 none */
    const char *const *texture_filter_labels; /* 168 */
    const int32_t *texture_filter_values;    /* 169 */
    int32_t texture_filter_count;            /* 170 */
    const TarvexLauncherCRomDump *rom_dumps; /* 171 */
    int32_t rom_dump_count;                  /* 172 */
    const char *rom_hint;                    /* 173 */
    TarvexDescribeFn describe_fn;            /* 174 */
    void *describe_user;                     /* 175 */
    int32_t fast_forward_mode;               /* 176: 1..1000 */
    int32_t file_lock;                       /* 177 */
    const char *artwork_root;                /* 178 */
    int32_t has_quick_memcard;               /* 179 */
    int32_t has_frame_interpolation;         /* 180 */
    const TarvexLauncherCCardService *card_service; /* 181 */
    int32_t vsync_four_state;                /* 182 */
    int32_t has_smooth_motion;               /* 183 */
    uint32_t save_panel_value;               /* 184 */
    TarvexSavePathFn battery_save_path_fn;   /* 185: save-data service B */
    void *battery_save_user;                 /* 186: save-data service C */
    TarvexReadFileFn read_fn;                /* 187 */
    TarvexReleaseFileFn release_fn;          /* 188 */
    void *read_user;                         /* 189 */
    int32_t has_ps1_mouse;                   /* 190 */
    int32_t has_guncon;                      /* 191 */
    int32_t has_negcon;                      /* 192 */
    int32_t has_internal_resolution;         /* 193 */
    int32_t has_record_replay;               /* 194 */
    const char *record_replay_tooltip;       /* 195: footer data */
    const char *cover_url_template;          /* 196 */
    int32_t assist_pad_only;                 /* 197: assist option */
    int32_t has_chat_moderation;             /* 198 */
    uint64_t reserved_199;                   /* 199 */
    int32_t mouse_key_binds;                 /* 200: key-capture option */
    int32_t display_refresh_hz;              /* 201 */
    int32_t has_controller_paks;             /* 202 */
    uint8_t port_mask;                       /* 203 */
    const TarvexLauncherCFixedController *fixed_controller; /* 204 */
    int32_t assist_pad_only_mask;            /* 205: assist key value */
} TarvexLauncherCConfig;

/* ---------------------------------------------------------------------------
 * The settings block (11,256 bytes)
 * ------------------------------------------------------------------------- */
typedef struct TarvexLauncherCSettings {
    int32_t video_backend;        /* 0 SDL, 1 SDL-Software, 2 OpenGL */
    int32_t window_scale;
    int32_t fullscreen;
    int32_t ignore_aspect_ratio;
    int32_t linear_filter;
    int32_t widescreen;
    int32_t reserved_24;
    int32_t enable_audio;
    int32_t frequency;            /* output sample rate in Hz */
    int32_t volume;
    int32_t player_source[8];     /* 0 none, 1 keyboard, 2 gamepad, 3 PS1 mouse, 4 GunCon */
    int32_t player_deadzone[8];
    int32_t skip_launcher;
    int32_t msu1_enabled;
    char msu1_folder[512];
    int32_t player_pad_type[8];
    int32_t aspect_index;
    int32_t window_width;
    int32_t renderer_index;
    int32_t supersampling;
    int32_t antialiasing;
    int32_t texture_filter;
    int32_t screen_kind;
    int32_t frame_interpolation;
    int32_t presentation_fps;     /* 0: the display refresh */
    int32_t hq_spu;
    int32_t skip_fmv;
    int32_t reserved_700;
    int32_t language_index;
    char bios_path[512];
    char memcard_path[2][512];
    int32_t memcard_enabled[2];
    char audio_device[128];
    char tpak_cart_path[4][512];
    char tpak_save_path[4][512];
    int32_t pak_kind[4];          /* -1 none chosen, 0 not chosen, 1 Transfer Pak */
    int32_t kb_mouse;             /* pointer-control mode */
    float mouse_sensitivity;
    int32_t mouse_invert_x;
    int32_t mouse_invert_y;
    int32_t mouse_buttons[3];
    int32_t integer_scale;
    int32_t hd_textures;
    char hd_pack_path[512];
    int32_t widescreen_cells;
    int32_t widescreen_locked;    /* widescreen companion flag */
    char netplay_name[64];
    uint8_t netplay_seat[248];
    char player_pad_guid[8][40];
    float gyro_sensitivity;       /* pointer-control scale */
    int32_t sharp_fractional;
    int32_t affine_smoothing;
    char solar_postal_code[16];
    char solar_country[8];
    int32_t solar_fixed;
    int32_t solar_level;
    int32_t solar_full_sun;
    int32_t display_layout;
    int32_t reserved_7732[2];
    int32_t multitap;
    int32_t multitap_analog;
    int32_t assist_enabled;
    int32_t bind_keys[8][24];
    int32_t bind_pads[8][24];
    int32_t fast_forward_speed;   /* assist count */
    int32_t assist_keys[16];      /* extra keys */
    int32_t assist_pads[16];      /* extra keys' pad bindings */
    int32_t rewind_depth;
    int32_t rewind_interval;
    uint8_t reserved_9428[64];
    char shader_path[512];
    int32_t fmv_filter;
    int32_t vsync_mode;
    int32_t rom_patch_enabled;
    char rom_patch_path[512];
    char rom_patch_base_path[512];
    char rom_patch_base_digest[41];
    char rom_patch_crc[9];
    int32_t rewind_enabled;
    int32_t boot_disc;
    int32_t virtual_stylus;
    int32_t frame_blending;
    int32_t run_ahead;
    char renderer_id[64];
    int32_t player_pad_instance[8];
    int32_t scanlines;
    int32_t scanline_strength;
    int32_t reserved_11216;
    int32_t internal_resolution;
    int32_t zapper_mouse_setting;
    int32_t zapper_crosshair_setting;
    int32_t render_thread;
    int32_t present_thread;
    int32_t smooth_motion;
    int32_t fast_forward_toggle;  /* assist flag */
    int32_t automatic_quality;
    int32_t record_replay;        /* controller-mode flag */
} TarvexLauncherCSettings;

/* ---------------------------------------------------------------------------
 * Pinned sizes and offsets
 * ------------------------------------------------------------------------- */
TARVEX_C_ASSERT(sizeof(TarvexLauncherCConfig) == 1352, "launch description is 1,352 bytes");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCConfig, console_name) == 96, "console name at 96");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCConfig, mod_provider) == 488, "mod provider at 488");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCConfig, default_settings) == 712, "second settings block at 712");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCConfig, rom_dumps) == 1136, "known dumps at 1,136");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCConfig, port_mask) == 1332, "port mask at 1,332");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCConfig, assist_pad_only_mask) == 1344, "last field at 1,344");
TARVEX_C_ASSERT(sizeof(TarvexLauncherCSettings) == 11256, "settings block is 11,256 bytes");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCSettings, widescreen) == 20, "widescreen at 20");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCSettings, frequency) == 32, "audio frequency at 32");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCSettings, skip_launcher) == 104, "skip_launcher at 104");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCSettings, widescreen_cells) == 7040, "widescreen_cells at 7,040");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCSettings, netplay_seat) == 7112, "netplay_seat at 7,112");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCSettings, player_pad_guid) == 7360, "pad_guid at 7,360");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCSettings, rewind_depth) == 9420, "rewind_depth at 9,420");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCSettings, rewind_enabled) == 11092, "rewind_enabled at 11,092");
TARVEX_C_ASSERT(sizeof(TarvexLauncherCModProvider) == 288, "mod provider is user data and 35 slots");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCModOption, value) == 832, "option value after id, label, description, group");
TARVEX_C_ASSERT(sizeof(TarvexLauncherCModChoice) == 256, "choice is value and label");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCModProvider, feature_count) == 14 * 8, "feature count at position 14");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCModProvider, clear_for_match) == 24 * 8, "clear for match at position 24");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCModProvider, hide_unlisted) == 30 * 8, "flag word at position 30");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCModProvider, prepare_begin) == 28 * 8, "prepare begin at position 28");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCModProvider, prepare) == 31 * 8, "prepare at position 31");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCNetplayCallbacks, netplay_text) == 1 * 8, "position 1");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCNetplayCallbacks, stored_player_name) == 7 * 8, "position 7");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCNetplayCallbacks, lobby_ready) == 16 * 8, "position 16");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCNetplayCallbacks, match_handed_over) == 26 * 8, "position 26");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCNetplayCallbacks, take_seat) == 27 * 8, "position 27");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCNetplayCallbacks, last_error) == 30 * 8, "position 30");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCNetplayCallbacks, room_size) == 32 * 8, "position 32");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCNetplayCallbacks, lobby_flag) == 39 * 8, "position 39");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCNetplayCallbacks, room_player_limit) == 116 * 8, "position 116");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCNetplayCallbacks, lobby_flag_init) == 117 * 8, "position 117");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCNetplayCallbacks, accept_launch) == 118 * 8, "position 118");
TARVEX_C_ASSERT(sizeof(TarvexLauncherCRomDump) == 48, "known-dump row is 48 bytes");
TARVEX_C_ASSERT(sizeof(TarvexLauncherCDiscVerify) == 376, "disc verification is 376 bytes");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCDiscVerify, needed_serial) == 280, "third text at 280");
TARVEX_C_ASSERT(sizeof(TarvexLauncherCBiosInfo) == 176, "BIOS info is 176 bytes");
TARVEX_C_ASSERT(sizeof(TarvexLauncherCDisc) == 24, "disc row is 24 bytes");
TARVEX_C_ASSERT(sizeof(TarvexLauncherCModFeature) == 4420, "mod feature is 4,420 bytes");
TARVEX_C_ASSERT(sizeof(TarvexLauncherCModPackage) == 1216, "mod package is 1,216 bytes");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCModPackage, enabled) == 1184, "package enabled at 1,184");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCModProvider, commit) == 12 * 8, "commit at position 12");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCModProvider, option_at) == 16 * 8, "option at position 16");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCModProvider, set_option) == 19 * 8, "set option at position 19");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCModProvider, package_extension) == 22 * 8, "extension at position 22");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCModFeature, package_id) == 96, "package id at 96");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCModFeature, developer_only) == 4404, "unlisted word at 4,404");

#undef TARVEX_C_ASSERT
#ifdef __cplusplus
}
#endif

#endif /* TARVEX_LAUNCHER_C_H */
