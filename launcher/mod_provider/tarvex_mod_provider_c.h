/* The mod provider: the C table through which a game offers mod packages,
 * features and options to the launcher, and the records its slots fill. Part
 * of the game's launcher interface (tarvex_launcher_c.h includes it), kept
 * apart so that a game-side library can read a provider without the
 * launcher. Header only, plain C; the same rules as tarvex_launcher_c.h:
 * every slot may be null, out records are zeroed before a call, and the
 * sizes and offsets pinned at the end are the interface.
 */
#ifndef TARVEX_MOD_PROVIDER_C_H
#define TARVEX_MOD_PROVIDER_C_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define TARVEX_MOD_C_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define TARVEX_MOD_C_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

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
    TarvexLauncherCModAuthorLink links[8];
    int32_t link_count;
    char description[512];
    char license[64];
    char homepage_label[128]; /* empty: "Project page" */
    char homepage_url[256];
    char status[256];         /* the package's problem text */
    int32_t enabled;
    int32_t option_count;
    int32_t removable;        /* non-zero offers "Remove" */
    int32_t needs_attention;  /* non-zero shows status under the list entry */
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
    int32_t developer_only;  /* non-zero: the feature does not list its package, and is locked */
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
    int64_t step;             /* the Genesis host sets 1; below 1 counts as 1 */
    int32_t choice_count;
    int32_t read_only;
    int32_t slider;           /* integers: non-zero asks for a slider */
    int32_t allow_wheel;      /* bindings: wheel turns may be bound */
    int64_t display_scale;    /* integers: 2 or more shows value / scale */
} TarvexLauncherCModOption;

/* One choice of a choice option (zeroed first). */
typedef struct TarvexLauncherCModChoice {
    char value[128];
    char label[128];
} TarvexLauncherCModChoice;

/* One installed version of a package (zeroed first). */
typedef struct TarvexLauncherCModVersion {
    char text[32];
    int32_t current; /* non-zero for the version in use */
} TarvexLauncherCModVersion;

/* One validation finding of a feature (zeroed first). */
typedef struct TarvexLauncherCModDiagnostic {
    int32_t severity; /* 2 error */
    char resource[192];
    char message[512];
    char other_package[96];
    char other_feature[96];
} TarvexLauncherCModDiagnostic;

/* One file or folder a mod feature needs (zeroed first). */
typedef struct TarvexLauncherCModResource {
    char id[96];
    char label[128];
    char description[512];
    char value[1024];         /* current path */
    char status[256];
    char file_patterns[128];  /* comma-separated */
    char file_description[128];
    int32_t required;
    int32_t verified;
    char kind[64];
    int32_t importable;
} TarvexLauncherCModResource;

/* A mod package the game could not load (zeroed first). */
typedef struct LauncherFailedPackage {
    int32_t status;     /* the game's own code; not shown */
    char message[192];  /* why it failed */
    char package[704];  /* the package's name */
} LauncherFailedPackage;

/* The game's mod services: user data and 35 slots (positions 1..35). Every
 * slot may be null; the launcher calls only set slots and zeroes each out
 * record first. Int results are non-zero for success unless said otherwise.
 * Texts returned are read at once and never kept. */
typedef struct TarvexLauncherCModProvider {
    void *user_data;
    int (*package_count)(void *user);
    int (*package_at)(void *user, int index, TarvexLauncherCModPackage *out);
    int (*package_option_at)(void *user, const char *package_id, int index, TarvexLauncherCModOption *out); /* 3 */
    int (*package_choice_at)(void *user, const char *package_id, const char *option_id, int index,
                             TarvexLauncherCModChoice *out);                  /* 4 */
    int (*package_version_count)(void *user, const char *package_id);       /* 5 */
    int (*package_version_at)(void *user, const char *package_id, int index, TarvexLauncherCModVersion *out); /* 6 */
    int (*install_package)(void *user, const char *archive_path);           /* 7 */
    int (*remove_package)(void *user, const char *package_id, const char *version); /* 8 */
    int (*set_package_enabled)(void *user, const char *package_id, int enabled);    /* 9 */
    int (*select_package_version)(void *user, const char *package_id, const char *version); /* 10 */
    int (*set_package_option)(void *user, const char *package_id, const void *option, const char *value); /* 11 */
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
    int (*diagnostic_count)(void *user, const char *package_id, const char *feature_id); /* 20 */
    int (*diagnostic_at)(void *user, const char *package_id, const char *feature_id, int index,
                         TarvexLauncherCModDiagnostic *out);                          /* 21 */
    const char *package_extension;  /* 22 */
    const char *package_type_label; /* 23 */
    int (*clear_for_match)(void *user, const char *game_path); /* 24 */
    int (*resource_count)(void *user, const char *package_id, const char *feature_id); /* 25 */
    int (*resource_at)(void *user, const char *package_id, const char *feature_id, int index,
                       struct TarvexLauncherCModResource *out);                        /* 26 */
    int (*set_resource)(void *user, const char *package_id, const char *feature_id, const char *resource_id,
                        const char *path);   /* 27: an empty path clears */
    int (*failed_package_count)(void *user);                                       /* 28 */
    int (*failed_package_at)(void *user, int index, LauncherFailedPackage *out);   /* 29 */
    int32_t hide_unlisted;  /* first half of position 30 (release build): non-zero enables the
                             * unlisted test and keeps locked features as they are */
    uint32_t prepare_count; /* second half: non-zero asks for preparation before Play */
    /* 1 nothing to commit, 0 commit on the job's thread, other values fail.
     * prepare, selection_revision and commit_with_progress may throw (C++
     * providers); the launcher catches everything. */
    int (*prepare)(void *user, const char *game_image_path);   /* 31 */
    uint64_t (*selection_revision)(void *user);                  /* 32 */
    int (*set_feature_quick)(void *user, const char *package_id, const char *feature_id, int shown); /* 33 */
    /* 34: the commit on the job's thread; stops with 0 once report returns 0. */
    int (*commit_with_progress)(void *user, const char *game_image_path,
                                int (*report)(void *context, float fraction, const char *text), void *context);
    /* 35: run by the preparation thread (TarvexContentImportFn) */
    int (*import_resource)(void *user, const char *package_id, const char *feature_id, const char *resource_id,
                           const char *source_path, const char *game_image_path,
                           void (*progress)(void *job, const char *text, float fraction), void *job, char *error,
                           int error_size);
} TarvexLauncherCModProvider;

/* A locked (developer-only) feature may only be switched off, and only while
 * the provider keeps locked features changeable; any other feature may change. */
static inline int tarvex_mod_feature_changeable(const TarvexLauncherCModProvider *provider,
                                                const TarvexLauncherCModFeature *feature) {
    return !feature->developer_only || (!(provider && provider->hide_unlisted) && feature->enabled);
}

/* ---------------------------------------------------------------------------
 * Pinned sizes and offsets
 * ------------------------------------------------------------------------- */
TARVEX_MOD_C_ASSERT(sizeof(TarvexLauncherCModProvider) == 288, "mod provider is user data and 35 slots");
TARVEX_MOD_C_ASSERT(offsetof(TarvexLauncherCModOption, value) == 832, "option value after id, label, description, group");
TARVEX_MOD_C_ASSERT(sizeof(TarvexLauncherCModChoice) == 256, "choice is value and label");
TARVEX_MOD_C_ASSERT(offsetof(TarvexLauncherCModProvider, feature_count) == 14 * 8, "feature count at position 14");
TARVEX_MOD_C_ASSERT(offsetof(TarvexLauncherCModProvider, clear_for_match) == 24 * 8, "clear for match at position 24");
TARVEX_MOD_C_ASSERT(offsetof(TarvexLauncherCModProvider, resource_at) == 26 * 8, "resource at position 26");
TARVEX_MOD_C_ASSERT(sizeof(TarvexLauncherCModResource) == 2348, "mod resource is 2,348 bytes");
TARVEX_MOD_C_ASSERT(offsetof(TarvexLauncherCModProvider, hide_unlisted) == 30 * 8, "flag word at position 30");
TARVEX_MOD_C_ASSERT(offsetof(TarvexLauncherCModProvider, failed_package_count) == 28 * 8, "failed count at position 28");
TARVEX_MOD_C_ASSERT(offsetof(TarvexLauncherCModProvider, failed_package_at) == 29 * 8, "failed package at position 29");
TARVEX_MOD_C_ASSERT(sizeof(LauncherFailedPackage) == 900, "failed package is status, message and name");
TARVEX_MOD_C_ASSERT(offsetof(LauncherFailedPackage, message) == 4 && offsetof(LauncherFailedPackage, package) == 196,
                "message after the status, name after the message");
TARVEX_MOD_C_ASSERT(offsetof(TarvexLauncherCModProvider, import_resource) == 35 * 8, "import at position 35");
TARVEX_MOD_C_ASSERT(sizeof(TarvexLauncherCModOption) == 1144, "mod option is 1,144 bytes");
TARVEX_MOD_C_ASSERT(sizeof(TarvexLauncherCModDiagnostic) == 900, "mod diagnostic is 900 bytes");
TARVEX_MOD_C_ASSERT(offsetof(TarvexLauncherCModProvider, prepare) == 31 * 8, "prepare at position 31");
TARVEX_MOD_C_ASSERT(sizeof(TarvexLauncherCModFeature) == 4420, "mod feature is 4,420 bytes");
TARVEX_MOD_C_ASSERT(sizeof(TarvexLauncherCModPackage) == 4148, "mod package is 4,148 bytes");
TARVEX_MOD_C_ASSERT(offsetof(TarvexLauncherCModPackage, enabled) == 4132, "package enabled at 4,132");
TARVEX_MOD_C_ASSERT(offsetof(TarvexLauncherCModProvider, commit) == 12 * 8, "commit at position 12");
TARVEX_MOD_C_ASSERT(offsetof(TarvexLauncherCModProvider, option_at) == 16 * 8, "option at position 16");
TARVEX_MOD_C_ASSERT(offsetof(TarvexLauncherCModProvider, set_option) == 19 * 8, "set option at position 19");
TARVEX_MOD_C_ASSERT(offsetof(TarvexLauncherCModProvider, package_extension) == 22 * 8, "extension at position 22");
TARVEX_MOD_C_ASSERT(offsetof(TarvexLauncherCModFeature, package_id) == 96, "package id at 96");
TARVEX_MOD_C_ASSERT(offsetof(TarvexLauncherCModFeature, developer_only) == 4404, "unlisted word at 4,404");

#undef TARVEX_MOD_C_ASSERT
#ifdef __cplusplus
}
#endif

#endif /* TARVEX_MOD_PROVIDER_C_H */
