// Plan binding and guarded byte patches. Everything the caller passes is
// checked and copied before the engine's transaction opens; inside it every
// patch is read back and compared with its expected bytes before anything is
// written, and a failed write or claim (or an exception) restores the bytes
// read, last patch first. Every transaction `begin` opened gets one `end`.
#include <cstring>
#include <set>
#include <stdexcept>

#include "mod_records.h"
#include "tmod_sha256.h"

namespace TarvexMod {

namespace {

constexpr size_t kApplyMaxPatches = 4096;
constexpr size_t kApplyMaxClaims = 4096;
// Counts one length per patch, while the memory used is a multiple of it: a prepared patch holds
// that length three times and the identity bytes twice more, so a full 256 MiB plan takes at least
// 1,280 MiB.
constexpr uint64_t kApplyMaxBytes = 0x10000000;  // 256 MiB over all patches

const char kRestoreFailed[] = "Byte restoration failed; stop guest execution";

// An owned copy of one caller patch. The three vectors have the same length, set in
// prepare_patches; current is overwritten by the guard's read and is what a rollback writes back.
struct PreparedPatch {
    std::string region;
    uint64_t offset = 0;
    std::vector<uint8_t> expected, replacement, current;
};

// Thrown only while the plan is prepared and caught in apply before begin is called, so a refusal
// needs no rollback and no end.
struct ApplyRefusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

bool same_text(const char *a, const std::string &b) { return a && b == a; }

bool plan_ok(const Runtime &runtime, const tmod_patch *patches, size_t patch_count, const char *const *claims,
             size_t claim_count, const tmod_engine_transaction *engine) {
    if (!runtime.committed || !engine || !same_text(engine->game_id, runtime.game_id) ||
        !same_text(engine->rom_sha256, runtime.rom_sha256) || !engine->begin || !engine->read || !engine->write ||
        !engine->end)
        return false;
    if (patch_count > 0 && (!patches || patch_count > kApplyMaxPatches)) return false;
    if (claim_count > 0 && (!claims || !engine->claim_hook || claim_count > kApplyMaxClaims ||
                            patch_count > kApplyMaxPatches))
        return false;
    return true;
}

void identity_bytes(std::vector<uint8_t> &bytes, const uint8_t *data, uint64_t length) {
    identity_text(bytes, std::string(reinterpret_cast<const char *>(data), length));
}

std::vector<PreparedPatch> prepare_patches(const tmod_patch *patches, size_t count, std::vector<uint8_t> &identity) {
    std::vector<PreparedPatch> prepared;
    uint64_t total = 0;
    for (size_t i = 0; i < count; ++i) {
        const tmod_patch &p = patches[i];
        // The total is checked by subtraction: it never exceeds the cap, so kApplyMaxBytes - total
        // cannot wrap. The last test refuses an extent whose end wraps round, since the overlap
        // test below relies on ends that lie past their offsets.
        if (!p.region || !valid_id(p.region) || p.length == 0 || !p.expected || !p.replacement ||
            p.length > kApplyMaxBytes - total || p.offset + p.length < p.offset)
            throw ApplyRefusal("Invalid patch extent");
        total += p.length;
        // Extents are half-open, so neighbours may touch: after a patch at 16 of length 4, one at
        // 20 passes (20 < 20 is false) and one at 19 is refused. Patches in different regions
        // never conflict.
        for (const PreparedPatch &earlier : prepared)
            if (earlier.region == p.region && p.offset < earlier.offset + earlier.expected.size() &&
                earlier.offset < p.offset + p.length)
                throw ApplyRefusal("Overlapping patch claims");
        PreparedPatch copy;
        copy.region = p.region;
        copy.offset = p.offset;
        copy.expected.assign(p.expected, p.expected + p.length);
        copy.replacement.assign(p.replacement, p.replacement + p.length);
        copy.current.assign(p.length, 0);
        // Each item has its length in front, so "ab", "c" and "a", "bc" give different bytes.
        // Patches are added in the caller's order; the same patches in another order give another
        // identity.
        identity_text(identity, copy.region);
        identity_text(identity, std::to_string(copy.offset));
        identity_bytes(identity, p.expected, p.length);
        identity_bytes(identity, p.replacement, p.length);
        prepared.push_back(std::move(copy));
    }
    return prepared;
}

std::vector<std::string> prepare_claims(const char *const *claims, size_t count, std::vector<uint8_t> &identity) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (size_t i = 0; i < count; ++i) {
        if (!claims[i] || !valid_id(claims[i]) || !seen.insert(claims[i]).second)
            throw ApplyRefusal("Invalid or duplicate hook claim");
        out.push_back(claims[i]);
        identity_text(identity, claims[i]);
    }
    return out;
}

// The open transaction: writes, claims and, on failure, the rollback.
struct Transaction {
    const tmod_engine_transaction &engine;
    std::vector<PreparedPatch> &patches;
    size_t touched = 0;  // patches whose write was attempted
    bool ended = false;

    void finish(int commit) {
        // Set before the call, so that an end callback that throws is not called a second time by
        // roll_back.
        ended = true;
        engine.end(engine.user_data, commit);
    }

    // Restores patches [0, touched) last first; true when every write held.
    bool restore() noexcept {
        bool all = true;
        while (touched > 0) {
            const PreparedPatch &p = patches[--touched];
            try {
                // Goes on after a failed or throwing write, so one bad patch does not keep the
                // remaining ones from being restored; the result only remembers that some write
                // failed.
                all &= engine.write(engine.user_data, p.region.c_str(), p.offset, p.current.data(), p.current.size()) != 0;
            } catch (...) {
                all = false;
            }
        }
        return all;
    }

    // 1 applied, 0 rolled back, -1 restoration failed; `error` gets the text.
    int run(const std::vector<std::string> &claims, std::string &error) {
        // The guard covers every patch before the first write, so a mismatch in the last one still
        // leaves the guest bytes untouched and only end(0) is needed. Once it passes, current
        // equals expected for each patch.
        for (PreparedPatch &p : patches)
            if (!engine.read(engine.user_data, p.region.c_str(), p.offset, p.current.data(), p.current.size()) ||
                p.current != p.expected) {
                finish(0);
                error = "Expected-byte guard failed";
                return 0;
            }
        bool failed = false;
        for (const PreparedPatch &p : patches) {
            // Counted before the write, because a write that fails or throws may have changed some
            // bytes: if the third write fails, touched is 3 and restore rewrites patches 2, 1 and
            // 0.
            ++touched;
            if (!engine.write(engine.user_data, p.region.c_str(), p.offset, p.replacement.data(), p.replacement.size())) {
                failed = true;
                break;
            }
        }
        // Stops at the first refused claim. The rollback only rewrites bytes; claims already
        // granted are left for the engine to deal with when it gets end(0).
        for (size_t i = 0; !failed && i < claims.size(); ++i)
            failed = !engine.claim_hook(engine.user_data, claims[i].c_str());
        if (!failed) {
            finish(1);
            return 1;
        }
        return roll_back("Activation rolled back", error);
    }

    int roll_back(const char *text, std::string &error) noexcept {
        // The bytes go back before end(0) is sent. An end that throws is swallowed, since this
        // function is noexcept and the caller still needs the result of the restoration.
        bool restored = restore();
        try {
            if (!ended) finish(0);
        } catch (...) {
        }
        set_text(error, restored ? text : kRestoreFailed);
        return restored ? 0 : -1;
    }

    static void set_text(std::string &error, const char *text) noexcept {
        try {
            error = text;
        } catch (...) {
            error.clear();
        }
    }
};

int apply(const tmod_patch *patches, size_t patch_count, const char *const *claims, size_t claim_count,
          const tmod_engine_transaction *engine, uint8_t *identity_out) {
    Runtime &runtime = state();
    if (!plan_ok(runtime, patches, patch_count, claims, claim_count, engine)) {
        runtime.error = "Invalid or uncommitted activation plan";
        return 0;
    }
    std::vector<uint8_t> identity(runtime.identity, runtime.identity + sizeof runtime.identity);
    identity_text(identity, runtime.game_id);
    identity_text(identity, runtime.rom_sha256);
    std::vector<PreparedPatch> prepared;
    std::vector<std::string> prepared_claims;
    try {
        prepared = prepare_patches(patches, patch_count, identity);
        prepared_claims = prepare_claims(claims, claim_count, identity);
    } catch (const ApplyRefusal &refusal) {
        runtime.error = refusal.what();
        return 0;
    }
    // Taken before begin and copied out only on success: on 0 or -1 the caller's buffer is left as
    // it was.
    uint8_t digest[32];
    tmod_sha256_compute(identity.data(), identity.size(), digest);

    if (!engine->begin(engine->user_data)) {
        runtime.error = "Engine transaction unavailable";
        return 0;
    }
    Transaction transaction{*engine, prepared};
    int result = 0;
    // From here an exception is a failed write: roll back, end once, report.
    try {
        result = transaction.run(prepared_claims, runtime.error);
    } catch (const std::exception &e) {
        result = transaction.roll_back(e.what(), runtime.error);
    } catch (...) {
        result = transaction.roll_back("Mod core operation failed", runtime.error);
    }
    if (result != 1) return result;
    if (identity_out) std::memcpy(identity_out, digest, sizeof digest);
    runtime.error.clear();
    return 1;
}

// Takes 0-9 and a-f: '7' gives 7 and 'c' gives 'c' - 'a' + 10 = 12. Nothing is checked here, so
// the text must have passed valid_sha256.
int hex_nibble(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

}  // namespace

}  // namespace TarvexMod

using namespace TarvexMod;

extern "C" int tmod_bind_plan(tmod_runtime *rt, const char *game_id, const char *rom_sha256, const char *identity) {
    return run_wrapped(rt, [&] {
        Runtime &runtime = state();
        if (!game_id || !*game_id || !rom_sha256 || !valid_sha256(rom_sha256) || !identity || !valid_sha256(identity)) {
            runtime.error = "Invalid resolved-plan identity";
            return 0;
        }
        for (int i = 0; i < 32; ++i)
            runtime.identity[i] = static_cast<uint8_t>(hex_nibble(identity[2 * i]) << 4 | hex_nibble(identity[2 * i + 1]));
        runtime.game_id = game_id;
        runtime.rom_sha256 = rom_sha256;
        // Opens the way to tmod_apply without a scan or a commit. initialized is not set here, so
        // mod_runtime_activate_plugins still does nothing on a runtime that was only bound.
        runtime.committed = true;
        runtime.error.clear();
        return 1;
    });
}

extern "C" int tmod_apply(tmod_runtime *rt, const tmod_patch *patches, size_t patch_count, const char *const *claims,
                          size_t claim_count, const tmod_engine_transaction *engine, uint8_t identity_out[32]) {
    return run_wrapped(rt, [&] { return apply(patches, patch_count, claims, claim_count, engine, identity_out); });
}
