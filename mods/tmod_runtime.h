// The mod package runtime's C interface: a game creates one runtime per mods
// root, initialises it for its stock ROM, installs ".tmod" packages, lists and
// changes the user's choices, reads back findings, commits the choices, applies
// guarded byte patches through its engine and activates its own plugins.
//
// Every tmod_ function that takes a runtime returns 0 (or 0 counts, or
// nothing) for a null runtime. Wrapped functions make the runtime current on
// the calling thread for the call, catch every exception, keep its text for
// tmod_error and return 0; they return 1 on success (tmod_apply also -1
// when a rollback failed). The internal_mod_
// functions work on the runtime that is current on the calling thread and are
// meant for code that runs inside a wrapped call; outside one they throw.
// Strings handed out point into the runtime and stay valid until the next
// call that changes it. One runtime is used by one thread at a time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tmod_runtime tmod_runtime;

typedef struct tmod_feature_info {
    const char *package_id;
    const char *feature_id;
    const char *name;
    const char *description;
    int32_t enabled;  // 0 or 1
} tmod_feature_info;

typedef struct tmod_diagnostic_info {
    const char *package_id;
    const char *feature_id;
    const char *other_package_id;  // claim conflicts only, else ""
    const char *other_feature_id;  // claim conflicts only, else ""
    const char *subject;           // "target:", "requires:", "resource:", "plugin:" + id, or a claim key
    const char *message;
} tmod_diagnostic_info;

// ---------------------------------------------------------------------------
// Life cycle and errors
// ---------------------------------------------------------------------------
tmod_runtime *tmod_create(void);                 // null when out of memory
void tmod_destroy(tmod_runtime *rt);             // null is ignored
const char *tmod_error(const tmod_runtime *rt);  // "Null mod context" for null

// ---------------------------------------------------------------------------
// Initialisation: scan mods_root/packages, read mods_root/state.toml, validate
// ---------------------------------------------------------------------------
// A null mods_root means "mods"; game_id must not be empty and rom_sha256 must
// be 64 lower-case hexadecimal characters.
int tmod_initialize(tmod_runtime *rt, const char *mods_root, const char *game_id, const char *rom_sha256);

// ---------------------------------------------------------------------------
// Choices and listings
// ---------------------------------------------------------------------------
int tmod_enable(tmod_runtime *rt, const char *package_id, const char *feature_id, int enabled);
int tmod_option_set(tmod_runtime *rt, const char *package_id, const char *feature_id, const char *option_id,
                    const char *value);
// The path is checked by the next validation, not here.
int tmod_resource_set(tmod_runtime *rt, const char *package_id, const char *feature_id, const char *resource_id,
                      const char *path);
size_t tmod_feature_count(tmod_runtime *rt);
int tmod_feature_at(tmod_runtime *rt, size_t index, tmod_feature_info *out);
size_t tmod_diagnostic_count(tmod_runtime *rt);
int tmod_diagnostic_at(tmod_runtime *rt, size_t index, tmod_diagnostic_info *out);

// ---------------------------------------------------------------------------
// Installation: a ".tmod" archive becomes mods_root/packages/ID/VERSION and
// the selected version of its package; an installed version is never replaced
// ---------------------------------------------------------------------------
// 0 before a successful initialisation or for a null path (error unchanged).
int tmod_install(tmod_runtime *rt, const char *archive_path);

// ---------------------------------------------------------------------------
// Commit: checks the ROM file against the target, validates, writes
// mods_root/state.toml and makes the choices the active set
// ---------------------------------------------------------------------------
int tmod_commit(tmod_runtime *rt, const char *rom_path);
// The 32-byte active-mods identity, all zero before the first commit; does
// not make the runtime current. Nulls are ignored.
void tmod_identity(const tmod_runtime *rt, uint8_t out[32]);

// ---------------------------------------------------------------------------
// Plan binding and guarded byte patches through the host's engine table
// ---------------------------------------------------------------------------
typedef struct tmod_patch {
    const char *region;          // an identifier naming the memory region
    uint64_t offset;             // byte offset within the region
    const uint8_t *expected;     // `length` bytes the region must hold before the write
    const uint8_t *replacement;  // `length` bytes to write
    uint64_t length;             // at least 1
} tmod_patch;

// The host's transaction: every function gets user_data first; begin, read,
// write and claim_hook return non-zero on success; end(1) keeps the changes,
// end(0) abandons them. claim_hook may be null when no claims are passed.
typedef struct tmod_engine_transaction {
    void *user_data;
    const char *game_id;     // must equal the runtime's
    const char *rom_sha256;  // 64 lower-case hex digits; must equal the runtime's
    int (*begin)(void *user_data);
    int (*read)(void *user_data, const char *region, uint64_t offset, uint8_t *buffer, size_t length);
    int (*write)(void *user_data, const char *region, uint64_t offset, const uint8_t *bytes, size_t length);
    int (*claim_hook)(void *user_data, const char *claim);
    void (*end)(void *user_data, int commit);
} tmod_engine_transaction;

#if defined(__cplusplus) && UINTPTR_MAX == UINT64_MAX
static_assert(sizeof(tmod_patch) == 40 && offsetof(tmod_patch, length) == 32, "five 64-bit fields");
static_assert(sizeof(tmod_engine_transaction) == 64 && offsetof(tmod_engine_transaction, end) == 56,
              "eight pointer slots");
#endif

// Marks the runtime committed for the given target and 64-hex-digit identity.
int tmod_bind_plan(tmod_runtime *rt, const char *game_id, const char *rom_sha256, const char *identity);
// At most 4,096 patches and 4,096 claims, 256 MiB of patch bytes. Returns 1
// applied and committed; 0 refused or rolled back completely; -1 when a
// restoring write failed too: the game must not keep running. identity_out
// (may be null) receives the activation identity on success.
int tmod_apply(tmod_runtime *rt, const tmod_patch *patches, size_t patch_count, const char *const *claims,
               size_t claim_count, const tmod_engine_transaction *engine, uint8_t identity_out[32]);

// ---------------------------------------------------------------------------
// Plugins: code of this executable, registered by id (packages carry none).
// Registration works at any time and survives re-initialisation.
// ---------------------------------------------------------------------------
// An empty or null exclusive_resource registers an ordinary plugin. 0 for a
// bad id, or an id already registered with another function or resource.
int tmod_register_plugin(tmod_runtime *rt, const char *plugin_id, const char *exclusive_resource,
                         void (*activate)(void));
// 0 until committed; else calls the reset callbacks, then every active
// plugin's activation function in claim-key order, and returns 1.
int tmod_activate(tmod_runtime *rt);
int tmod_frame_tick(tmod_runtime *rt);  // calls the frame callbacks; 1
int tmod_deactivate(tmod_runtime *rt);  // drops frame callbacks, calls reset callbacks; 1
// Reads for the plugin whose activation function is running (0 otherwise):
// capacity is the buffer's size; a zero-terminated text and 1 when it fits.
int tmod_option_get(tmod_runtime *rt, const char *option_id, char *buffer, uint32_t capacity);
int tmod_resource_get(tmod_runtime *rt, const char *resource_id, char *buffer, uint32_t capacity);
// The absolute path of a regular file inside the plugin's package.
int tmod_asset_get(tmod_runtime *rt, const char *relative_path, char *buffer, uint32_t capacity);

// ---------------------------------------------------------------------------
// The same on the current runtime (inside a wrapped call)
// ---------------------------------------------------------------------------
int internal_mod_runtime_initialize_c(const char *mods_root, const char *game_id, const char *rom_sha256);
int internal_mod_enable(const char *package_id, const char *feature_id, int enabled);
int internal_mod_set_option(const char *package_id, const char *feature_id, const char *option_id,
                            const char *value);
int internal_mod_install_archive(const char *archive_path);
int internal_mod_runtime_commit_c(const char *rom_path);  // null: the empty path
const char *internal_mod_runtime_last_error_c(void);
int internal_mod_register_activation_plugin(const char *plugin_id, void (*activate)(void));
int internal_mod_register_exclusive_plugin(const char *plugin_id, const char *exclusive_resource,
                                           void (*activate)(void));
int internal_mod_register_frame_callback(void (*callback)(void));  // once per function
int internal_mod_register_reset_callback(void (*callback)(void));  // once per function
void internal_mod_runtime_activate_plugins_c(void);
void internal_mod_runtime_frame_tick_c(void);
void internal_mod_runtime_deactivate(void);
int internal_mod_option(const char *option_id, char *buffer, uint32_t capacity);
int internal_mod_resource(const char *resource_id, char *buffer, uint32_t capacity);
int internal_mod_asset(const char *relative_path, char *buffer, uint32_t capacity);
void internal_mod_runtime_identity_c(uint8_t *out);  // 32 bytes; null is ignored

// ---------------------------------------------------------------------------
// CRC-32 as in ZIP and PNG (reflected 0xEDB88320, all-ones start, final
// complement); 0 for an empty buffer. Library base (crc32.cpp).
// ---------------------------------------------------------------------------
uint32_t tmod_crc32_compute(const uint8_t *data, size_t length);

#ifdef __cplusplus
}  // extern "C"
#endif
