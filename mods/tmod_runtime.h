// The mod package runtime's C interface: a game creates one runtime per mods
// root, initialises it for its stock ROM, lists and changes the user's
// choices, and reads back findings.
//
// Every tmod_ function that takes a runtime returns 0 (or 0 counts, or
// nothing) for a null runtime. Wrapped functions make the runtime current on
// the calling thread for the call, catch every exception, keep its text for
// tmod_error and return 0; they return 1 on success. The internal_mod_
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
// The same on the current runtime (inside a wrapped call)
// ---------------------------------------------------------------------------
int internal_mod_runtime_initialize_c(const char *mods_root, const char *game_id, const char *rom_sha256);
int internal_mod_enable(const char *package_id, const char *feature_id, int enabled);
int internal_mod_set_option(const char *package_id, const char *feature_id, const char *option_id,
                            const char *value);
const char *internal_mod_runtime_last_error_c(void);
void internal_mod_runtime_identity_c(uint8_t *out);  // 32 bytes; null is ignored

// ---------------------------------------------------------------------------
// CRC-32 as in ZIP and PNG (reflected 0xEDB88320, all-ones start, final
// complement); 0 for an empty buffer. Library tmod_crc32.
// ---------------------------------------------------------------------------
uint32_t tmod_crc32_compute(const uint8_t *data, size_t length);

#ifdef __cplusplus
}  // extern "C"
#endif
