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

/* The mod provider table and its records. */
#include "tarvex_mod_provider_c.h"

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

/* Netplay records the table fills; the launcher zeroes each before the call
 * and reads texts only up to their size. */
typedef struct NetplayLocalAddress {
    char address[64];
    char label[64];
} NetplayLocalAddress;

typedef struct LobbyMemberInfo {
    int32_t position;        /* seat 0..7, or a spectator's position number */
    char name[64];           /* empty: the record describes nobody */
    char account_id[40];
    int32_t game_ready;
    int32_t is_host;
    int32_t rtt_ms;          /* negative: unknown */
    int32_t is_self;
    int32_t bios_reported;
    int32_t has_bios_dump;
    int32_t uses_openbios;
    int32_t is_spectator;
    int32_t card_capable;
    int32_t has_card;
    int32_t card_offered;
    char country[4];
    int32_t needs_known;
    int32_t missing_mods;
    int32_t missing_files;
    char required_files[256]; /* "package/feature" items joined by ';' */
} LobbyMemberInfo;

/* Only the three leading words are read; the rest travels to the game. */
typedef struct NetplayStartInfo {
    int32_t enabled;
    int32_t local_slot;
    uint8_t carried[136];
    int32_t input_delay;
    uint8_t carried_tail[100];
} NetplayStartInfo;

typedef struct NetplayRequiredFile {
    char package_id[128];
    char detail[64];
    int32_t required;         /* 0: ignore the entry */
    uint8_t unread[296];
    char features[192];       /* feature ids joined by ',' */
} NetplayRequiredFile;

typedef struct NetplayChatMessage {
    char sender[64];
    char message_id[40];
    char account_id[40];
    char text[256];
    int32_t is_own;
    int32_t is_notice;
    int32_t serial;
} NetplayChatMessage;

typedef struct NetplayLobbyInfo {
    char lobby_id[40];        /* LAN rows start with "lan:" */
    char name[160];
    int32_t players;
    int32_t max_players;
    int32_t locked;
    int32_t latency_ms;       /* negative: unknown */
    int32_t lobby_type;       /* 1: two consoles */
    char country[4];
    int32_t spectators_allowed;
    int32_t max_spectators;
    int32_t spectators;
    int32_t latency_estimated;
} NetplayLobbyInfo;

typedef struct NetplayOnlinePlayer {
    char name[64];
    char account_id[40];
    char country[4];
    char lobby_name[64];
    int32_t in_lobby;
    int32_t hosting;
    int32_t is_self;
} NetplayOnlinePlayer;

typedef struct NetplayQueueInfo {
    char queue_id[48];
    char label[64];
    char description[128];
    char release[52];
} NetplayQueueInfo;

typedef struct NetplayMatchOffer {
    char name[64];
    char handle[64];
    char country[4];
    char queue[64];
    int32_t latency_ms;       /* negative: unknown */
    int32_t seconds_left;
} NetplayMatchOffer;

/* The netplay table: user data at position 0, then the slots in this order,
 * one pointer each. Unused positions keep their place. */
typedef struct TarvexLauncherCNetplayCallbacks {
    void *user_data;
    const char *(*lobby_url)(void *ud);                                       /* 1 */
    void (*set_lobby_url)(void *ud, const char *url);
    void (*connect_server)(void *ud);
    int (*is_connected)(void *ud);
    void (*pump)(void *ud);
    void (*set_player_name)(void *ud, const char *name);
    const char *(*stored_player_name)(void *ud);                              /* 7 */
    void (*request_lobby_list)(void *ud);
    int (*lobby_count)(void *ud);
    int (*lobby_at)(void *ud, int index, NetplayLobbyInfo *out);
    int (*preferred_local_address)(void *ud, char *buf, int size);
    int (*public_address)(void *ud, char *buf, int size);
    int (*create_lobby)(void *ud, const char *name, const char *address, const char *password,
                        const void *settings, int lan_only, int max_players);
    int (*join_lobby)(void *ud, const char *target, const char *password, const char *bind_address);
    void (*leave_lobby)(void *ud);
    int (*in_lobby)(void *ud);                                                /* 16 */
    int (*is_lobby_host)(void *ud);
    int (*member_count)(void *ud);
    int (*member_at)(void *ud, int index, LobbyMemberInfo *out);
    int (*move_member)(void *ud, int from_position, int to_position);
    void (*set_start_option)(void *ud, int flag);                             /* 21 */
    void *unused_22_23[2];
    int (*start_match)(void *ud, const void *settings);                       /* 24 */
    int (*start_pending)(void *ud);
    void (*clear_pending_start)(void *ud);                                    /* 26 */
    int (*take_pending_start)(void *ud, NetplayStartInfo *out);               /* 27 */
    int (*local_address_at)(void *ud, int index, NetplayLocalAddress *out);
    void (*kick_member)(void *ud, int position);
    const char *(*last_error)(void *ud);                                      /* 30 */
    void (*clear_last_error)(void *ud);
    int (*input_delay)(void *ud);                                             /* 32 */
    void (*set_input_delay)(void *ud, int frames);
    int (*match_flag_a)(void *ud);
    int (*room_seat_count)(void *ud);                                         /* 35 */
    void *unused_36;
    int (*match_flag_b)(void *ud);
    int (*rollback_enabled)(void *ud);                                        /* 38 */
    void *unused_39;
    void (*set_rollback_enabled)(void *ud, int on);                           /* 40 */
    int (*prediction_frames)(void *ud);
    void (*set_prediction_frames)(void *ud, int frames);
    int (*multitap_analog)(void *ud);
    void (*set_multitap_analog)(void *ud, int on);
    int (*is_connecting)(void *ud);                                           /* 45 */
    int (*two_console_supported)(void *ud);
    void *unused_47_53[7];
    int (*lobby_type)(void *ud);                                              /* 54 */
    void (*set_lobby_type)(void *ud, int type);
    int (*required_file_count)(void *ud);
    void *unused_57;
    int (*required_file_at)(void *ud, int index, NetplayRequiredFile *out);   /* 58 */
    int (*start_query)(void *ud, int one);
    int (*take_seat)(void *ud, int position);                                 /* 60 */
    void *unused_61_64[4];
    int (*request_seat_swap)(void *ud, int position);                         /* 65 */
    int (*incoming_seat_swap)(void *ud, char *name, int size, int *from_position);
    void (*answer_seat_swap)(void *ud, int accept);
    int (*seat_swap_result)(void *ud);
    void (*clear_seat_swap_result)(void *ud);
    int (*spectators_allowed)(void *ud);                                      /* 70 */
    void (*set_spectators_allowed)(void *ud, int allow);
    int (*spectators_supported)(void *ud);
    int (*spectator_count)(void *ud);
    int (*spectator_position)(void *ud, int index);                           /* 74 */
    void *unused_75_76[2];
    void (*set_card_offer)(void *ud, int card_state, int offer);              /* 77 */
    int (*guest_cards_allowed)(void *ud);
    void (*set_guest_cards_allowed)(void *ud, int allow);
    int (*lobby_chat_send)(void *ud, const char *text);                       /* 80 */
    int (*lobby_chat_count)(void *ud);
    int (*lobby_chat_at)(void *ud, int index, NetplayChatMessage *out);
    int (*host_spectator_ok)(void *ud);
    int (*online_player_count)(void *ud);
    int (*online_player_at)(void *ud, int index, NetplayOnlinePlayer *out);   /* 85 */
    int (*server_chat_send)(void *ud, const char *text);
    int (*server_chat_count)(void *ud);
    int (*server_chat_at)(void *ud, int index, NetplayChatMessage *out);
    int (*name_rejected)(void *ud, const char *name);
    int (*signin_available)(void *ud);                                        /* 90 */
    int (*begin_signin)(void *ud);
    int (*signin_state)(void *ud);  /* 2 signed in, 1 in progress, 3 failed */
    const char *(*account_name)(void *ud);
    const char *(*account_detail)(void *ud);
    const char *(*signin_message)(void *ud);                                  /* 95 */
    void (*sign_out)(void *ud);
    int (*set_account_name)(void *ud, const char *name);
    int (*report_message)(void *ud, const char *const *message_ids, int count, const char *reason_id,
                          const char *note);
    void (*set_blocked_accounts)(void *ud, const char *ids);
    void (*set_mode)(void *ud, int mode);                                     /* 100 */
    int (*automatch_supported)(void *ud);
    int (*automatch_queue_count)(void *ud);
    int (*automatch_queue_at)(void *ud, int index, NetplayQueueInfo *out);
    int (*join_automatch)(void *ud, const char *queue_id);
    void (*leave_automatch)(void *ud);                                        /* 105 */
    int (*automatch_state)(void *ud);
    int (*automatch_wait_ms)(void *ud);
    int (*automatch_estimate)(void *ud);
    int (*automatch_offer)(void *ud, NetplayMatchOffer *out);
    void (*answer_automatch)(void *ud, int accept);                           /* 110 */
    const char *(*matchmaking_message)(void *ud);
    int (*connection_type_count)(void *ud);
    const char *(*connection_type_at)(void *ud, int index, int *out_id);
    int (*connection_type)(void *ud);
    void (*set_connection_type)(void *ud, int id);                            /* 115 */
    int (*max_players)(void *ud, int lan);                                    /* 116 */
    int (*set_max_players)(void *ud, int players);                            /* 117 */
    int (*launch_handoff)(void *ud, const char *text, char *out, int size);   /* 118 */
    void (*network_enable_a)(void *ud, int one);
    void *unused_120;
    int (*relay_address)(void *ud, char *buf, int size);                      /* 121 */
    void (*set_game_ready)(void *ud, int ready);
    int (*guests_connected)(void *ud);
    void (*network_enable_b)(void *ud, int one);                              /* 124 */
} TarvexLauncherCNetplayCallbacks;

/* What a fixed controller's device test reports (648 bytes, zeroed before
 * each call). */
typedef struct TarvexFixedTestState {
    int32_t active;    /* a device test runs */
    float level;       /* input level 0..1 */
    char message[512];
    char note[128];
} TarvexFixedTestState;

/* A controller built into the console (a microphone, say) that takes one
 * player's seat; read by the controller screens. A null or empty name means
 * the game has none. */
typedef struct TarvexLauncherCFixedController {
    int32_t player;                 /* 0-based seat (controller port) it sits on */
    const char *name;
    const char *subtitle;           /* may be null */
    const char *description;        /* may be null */
    const char *image;              /* asset name of its picture, may be null */
    const char *device_label;       /* may be null */
    const char *const *devices;     /* selectable input devices */
    int32_t device_count;
    int32_t *device_index;          /* chosen device, written by the launcher */
    void *user_data;
    /* op 0 query, 1 start, 2 stop the device test; fills *state. */
    void (*test_device)(void *user_data, int op, int device, TarvexFixedTestState *state);
    int32_t *input_gain_db;         /* 0..30, written by the launcher; null: no boost */
} TarvexLauncherCFixedController;

/* Memory-card service of the save-data manager. The service keeps one draft
 * per card; the disk files change only through the two save operations. */
typedef enum TarvexCardOp {
    TARVEX_CARD_OP_OPEN = 0,
    TARVEX_CARD_OP_DISCARD = 1,
    TARVEX_CARD_OP_COPY = 2,
    TARVEX_CARD_OP_DELETE = 3,
    TARVEX_CARD_OP_IMPORT = 4,
    TARVEX_CARD_OP_EXPORT = 5,
    TARVEX_CARD_OP_SAVE = 6,
    TARVEX_CARD_OP_SAVE_AS = 7,
    TARVEX_CARD_OP_BACKUP_PRIMARY = 8,
    TARVEX_CARD_OP_BACKUP_SECONDARY = 9
} TarvexCardOp;

/* Every field is written before each call; path is "" when the op takes none. */
typedef struct TarvexCardCommand {
    int32_t op;          /* a TarvexCardOp */
    int32_t card;        /* 0 or 1 */
    int32_t target_card; /* destination of a copy, else 0 */
    int32_t confirmed;   /* 1 for discard, delete, save and save as */
    uint64_t save;       /* save index for copy, delete and export */
    uint64_t revision;   /* the card revision the command was prepared against */
    const char *path;
} TarvexCardCommand;

/* One save; the five texts are never null. Icon pixels: red in the low byte,
 * alpha in the high byte, alpha 0 transparent. */
typedef struct TarvexCardSave {
    const char *file_name;
    const char *title;
    const char *region;
    const char *game_id;
    const char *raw_title; /* Shift-JIS bytes as stored */
    uint64_t size_bytes;
    uint32_t block_count;
    uint32_t icon_frame_count; /* 0..3 */
    uint32_t icon[3][256];
} TarvexCardSave;

/* Valid until the next call into the service. */
typedef struct TarvexCardInfo {
    const char *path;        /* null: none */
    const char *unavailable; /* non-empty: why the card cannot be shown */
    const char *message;     /* one more status line */
    int32_t loaded;
    int32_t valid;
    int32_t structure_ok;
    int32_t writable;
    int32_t dirty;
    int32_t free_blocks;     /* 0..15 */
    uint16_t used_blocks;    /* bit k: block k (0..14) in use */
    uint64_t revision;
    uint64_t save_count;
    const TarvexCardSave *saves;
} TarvexCardInfo;

/* With version 1 all five functions are set. */
typedef struct TarvexLauncherCCardService {
    int32_t version; /* 1 */
    void *(*create)(void);
    void (*destroy)(void *service);
    const TarvexCardInfo *(*card_info)(void *service, int32_t card);
    /* Non-zero on success; else 0 with a terminated message in error. */
    int32_t (*execute)(void *service, const TarvexCardCommand *command, char *error, size_t error_size);
    const char *(*backup_folder)(void *service, int32_t which); /* 0 primary, 1 secondary */
} TarvexLauncherCCardService;

/* Filled by a game's memory-card inspection callback (zeroed first). */
typedef struct TarvexLauncherCCardInfo {
    int32_t valid;
    int32_t reserved;
    uint8_t used[15]; /* block 1 first */
} TarvexLauncherCCardInfo;

/* Filled by a game's controller-pak description callback (zeroed first). */
typedef struct TarvexLauncherCPakInfo {
    int32_t reserved;
    char name[96];   /* the cartridge's display name */
    char title[32];
    char id[16];
    int32_t cart_type; /* picture 0..4, larger shown as 4, negative unknown */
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
/* Says what a file that is not the game's image is: 0 nothing to say, 1 `out`
 * describes it, 2 it is no image of the console at all and `out` says why. */
typedef int (*TarvexDescribeFn)(void *user, const uint8_t *data, size_t size, char *out, int out_size);
typedef int (*TarvexReadFileFn)(void *user, const char *path, uint8_t **bytes, size_t *size, char *error,
                                int error_size);
typedef void (*TarvexReleaseFileFn)(void *user, uint8_t *bytes);
typedef const char *(*TarvexNoticeFn)(void);
typedef void (*TarvexNetplayModeFn)(int on);
typedef const char *(*TarvexSavePathFn)(void *user, const char *rom_path);
typedef int (*TarvexToolsPresentFn)(void);
/* The scale the game's window opens with on this screen for a chosen one. */
typedef int32_t (*TarvexWindowScaleFn)(int32_t chosen);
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
    TarvexWindowScaleFn window_scale_fn;     /* 199: the scale the game's window opens with, or null */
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
TARVEX_C_ASSERT(sizeof(TarvexLauncherCCardInfo) == 24, "card inspection record is 24 bytes");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCCardInfo, used) == 8, "used blocks at 8");
TARVEX_C_ASSERT(sizeof(TarvexLauncherCPakInfo) == 152, "pak description is 152 bytes");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCPakInfo, name) == 4, "pak name at 4");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCPakInfo, title) == 100, "pak title at 100");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCPakInfo, id) == 132, "pak id at 132");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCPakInfo, cart_type) == 148, "cartridge type at 148");
TARVEX_C_ASSERT(sizeof(TarvexCardCommand) == 40, "card command is 40 bytes");
TARVEX_C_ASSERT(offsetof(TarvexCardCommand, save) == 16, "save index at 16");
TARVEX_C_ASSERT(offsetof(TarvexCardCommand, revision) == 24, "revision at 24");
TARVEX_C_ASSERT(offsetof(TarvexCardCommand, path) == 32, "path at 32");
TARVEX_C_ASSERT(sizeof(TarvexCardSave) == 3128, "card save is 3,128 bytes");
TARVEX_C_ASSERT(offsetof(TarvexCardSave, size_bytes) == 40, "save size at 40");
TARVEX_C_ASSERT(offsetof(TarvexCardSave, icon) == 56, "icons at 56");
TARVEX_C_ASSERT(sizeof(TarvexCardInfo) == 80, "card description is 80 bytes");
TARVEX_C_ASSERT(offsetof(TarvexCardInfo, loaded) == 24, "loaded at 24");
TARVEX_C_ASSERT(offsetof(TarvexCardInfo, used_blocks) == 48, "used blocks at 48");
TARVEX_C_ASSERT(offsetof(TarvexCardInfo, revision) == 56, "revision at 56");
TARVEX_C_ASSERT(offsetof(TarvexCardInfo, saves) == 72, "saves at 72");
TARVEX_C_ASSERT(sizeof(TarvexLauncherCCardService) == 48, "card service table is 48 bytes");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCCardService, execute) == 32, "execute at 32");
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
#define TARVEX_NP_AT(slot, pos) \
    TARVEX_C_ASSERT(offsetof(TarvexLauncherCNetplayCallbacks, slot) == (pos) * 8, #slot " at position " #pos)
TARVEX_NP_AT(lobby_url, 1);
TARVEX_NP_AT(stored_player_name, 7);
TARVEX_NP_AT(in_lobby, 16);
TARVEX_NP_AT(start_match, 24);
TARVEX_NP_AT(clear_pending_start, 26);
TARVEX_NP_AT(take_pending_start, 27);
TARVEX_NP_AT(last_error, 30);
TARVEX_NP_AT(input_delay, 32);
TARVEX_NP_AT(rollback_enabled, 38);
TARVEX_NP_AT(set_rollback_enabled, 40);
TARVEX_NP_AT(lobby_type, 54);
TARVEX_NP_AT(required_file_at, 58);
TARVEX_NP_AT(request_seat_swap, 65);
TARVEX_NP_AT(set_card_offer, 77);
TARVEX_NP_AT(max_players, 116);
TARVEX_NP_AT(set_max_players, 117);
TARVEX_NP_AT(launch_handoff, 118);
TARVEX_NP_AT(relay_address, 121);
TARVEX_NP_AT(network_enable_b, 124);
#undef TARVEX_NP_AT
TARVEX_C_ASSERT(sizeof(TarvexLauncherCNetplayCallbacks) == 125 * 8, "user data and 124 slots");
TARVEX_C_ASSERT(sizeof(NetplayLocalAddress) == 128, "local address is 128 bytes");
TARVEX_C_ASSERT(sizeof(LobbyMemberInfo) == 424, "member record is 424 bytes");
TARVEX_C_ASSERT(offsetof(LobbyMemberInfo, country) == 152, "member country at 152");
TARVEX_C_ASSERT(offsetof(LobbyMemberInfo, required_files) == 168 && 168 + 256 == 424, "required files last");
TARVEX_C_ASSERT(sizeof(NetplayStartInfo) == 248, "start record is 248 bytes");
TARVEX_C_ASSERT(offsetof(NetplayStartInfo, local_slot) == 4, "local slot at 4");
TARVEX_C_ASSERT(offsetof(NetplayStartInfo, input_delay) == 144, "input delay at 144");
TARVEX_C_ASSERT(sizeof(NetplayRequiredFile) == 684, "required file is 684 bytes");
TARVEX_C_ASSERT(offsetof(NetplayRequiredFile, detail) == 128, "second text at 128");
TARVEX_C_ASSERT(offsetof(NetplayRequiredFile, required) == 192, "required flag at 192");
TARVEX_C_ASSERT(offsetof(NetplayRequiredFile, features) == 492, "feature list at 492");
TARVEX_C_ASSERT(sizeof(NetplayChatMessage) == 412, "chat message is 412 bytes");
TARVEX_C_ASSERT(offsetof(NetplayChatMessage, serial) == 408, "serial last");
TARVEX_C_ASSERT(sizeof(NetplayLobbyInfo) == 240, "lobby row is 240 bytes");
TARVEX_C_ASSERT(offsetof(NetplayLobbyInfo, players) == 200, "players at 200");
TARVEX_C_ASSERT(offsetof(NetplayLobbyInfo, country) == 220, "country at 220");
TARVEX_C_ASSERT(offsetof(NetplayLobbyInfo, latency_estimated) == 236, "estimate flag at 236");
TARVEX_C_ASSERT(sizeof(NetplayOnlinePlayer) == 184, "online player is 184 bytes");
TARVEX_C_ASSERT(offsetof(NetplayOnlinePlayer, lobby_name) == 108, "lobby name at 108");
TARVEX_C_ASSERT(offsetof(NetplayOnlinePlayer, is_self) == 180, "self flag at 180");
TARVEX_C_ASSERT(sizeof(NetplayQueueInfo) == 292, "queue row is 292 bytes");
TARVEX_C_ASSERT(offsetof(NetplayQueueInfo, release) == 240, "release at 240");
TARVEX_C_ASSERT(sizeof(NetplayMatchOffer) == 204, "match offer is 204 bytes");
TARVEX_C_ASSERT(offsetof(NetplayMatchOffer, latency_ms) == 196, "latency at 196");
TARVEX_C_ASSERT(sizeof(TarvexFixedTestState) == 648, "device test state is 648 bytes");
TARVEX_C_ASSERT(sizeof(TarvexLauncherCFixedController) == 96, "fixed controller is 96 bytes");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCFixedController, name) == 8, "fixed controller name at 8");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCFixedController, device_count) == 56, "device count at 56");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCFixedController, test_device) == 80, "device test at 80");
TARVEX_C_ASSERT(sizeof(TarvexLauncherCRomDump) == 48, "known-dump row is 48 bytes");
TARVEX_C_ASSERT(sizeof(TarvexLauncherCDiscVerify) == 376, "disc verification is 376 bytes");
TARVEX_C_ASSERT(offsetof(TarvexLauncherCDiscVerify, needed_serial) == 280, "third text at 280");
TARVEX_C_ASSERT(sizeof(TarvexLauncherCBiosInfo) == 176, "BIOS info is 176 bytes");
TARVEX_C_ASSERT(sizeof(TarvexLauncherCDisc) == 24, "disc row is 24 bytes");

#undef TARVEX_C_ASSERT
#ifdef __cplusplus
}
#endif

#endif /* TARVEX_LAUNCHER_C_H */
