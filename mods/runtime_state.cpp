// Initialisation: reset, target identity, catalog scan, "state.toml", first
// validation. The state file is a small line-oriented TOML subset; its
// reader skips what it does not understand and checks nothing against the
// catalog, so choices for packages that are gone survive the next commit.
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <system_error>

#include "mod_records.h"
#include "user_file.h"

namespace fs = std::filesystem;

namespace TarvexMod {

namespace {

enum class StateSection { none, package, feature, values, resource };

// Feeds lines to key(), which files values under the ids read so far; operator[] creates selection
// entries as they are named. An id must therefore come before the keys that depend on it, or those
// are skipped.
struct StateReader {
    explicit StateReader(Runtime &target) : runtime(target) {}
    Runtime &runtime;
    StateSection section = StateSection::none;
    std::string p, f, r;  // current package, feature and resource ids

    // The feature of P's selected version that declares resource R.
    void find_owner() {
        // Depends on the catalog and on the version chosen for p, so the scan and that package's
        // block must come before the resource. The first matching feature in file order wins; with
        // no match f stays empty and a following path is dropped.
        const Package *package = selected_package(runtime, p);
        if (!package) return;
        for (const Feature &feature : package->features)
            if (find_resource(*package, feature.id, r)) {
                f = feature.id;
                runtime.selections[p].features[f];
                return;
            }
    }

    void key(const std::string &key, const std::string &value) {
        std::string s;
        bool b = false;
        switch (section) {
        case StateSection::none: return;
        case StateSection::package:
            if (key == "id") {
                if (parse_string(value, p)) runtime.selections[p];
            } else if (key == "version" && !p.empty() && parse_string(value, s)) {
                runtime.selections[p].version = s;
            }
            return;
        case StateSection::feature:
            if (key == "package_id") {
                if (parse_string(value, p)) runtime.selections[p];
            } else if (key == "id") {
                if (parse_string(value, f) && !p.empty()) runtime.selections[p].features[f];
            } else if (key == "enabled" && !p.empty() && !f.empty() && parse_bool(value, b)) {
                FeatureSelection &selection = runtime.selections[p].features[f];
                // Only a line that parses makes the choice explicit; without one, readers go on
                // using the feature's default_enabled.
                selection.explicit_ = true;
                selection.enabled = b;
            }
            return;
        case StateSection::values:
            if (!p.empty() && !f.empty() && parse_string(value, s)) runtime.selections[p].features[f].values[key] = s;
            return;
        case StateSection::resource:
            if (key == "package_id") {
                if (parse_string(value, p)) runtime.selections[p];
            } else if (key == "feature_id") {
                if (parse_string(value, f) && !p.empty()) runtime.selections[p].features[f];
            } else if (key == "id") {
                if (!parse_string(value, s)) return;
                // Kept even while p is empty, so a block that starts with id can still store its
                // path once package_id and feature_id are read.
                r = s;
                if (p.empty()) return;
                if (f.empty()) find_owner();
                if (!f.empty()) runtime.selections[p].features[f].resources[r];
            } else if (key == "path" && !p.empty() && !f.empty() && !r.empty() && parse_string(value, s)) {
                runtime.selections[p].features[f].resources[r] = s;
            }
            return;
        }
    }

    void line(const std::string &raw) {
        std::string text = trim(strip_comment(raw));
        if (text.empty()) return;
        StateSection next = text == "[[package]]"  ? StateSection::package
                            : text == "[[feature]]" ? StateSection::feature
                            : text == "[[resource]]" ? StateSection::resource
                                                     : StateSection::none;
        if (next != StateSection::none) {
            section = next;
            // A new block starts with no ids, so a key in it cannot land in the package or feature
            // of the block before.
            p.clear();
            f.clear();
            r.clear();
            return;
        }
        if (text == "[feature.values]") {
            // The ids are kept here, since the values belong to the feature block just above.
            section = StateSection::values;
            return;
        }
        // Split at the first "=", so a value may contain others: path = "a=b" gives the key path
        // and the value "a=b".
        size_t eq = text.find('=');
        if (eq == std::string::npos) return;
        key(trim(text.substr(0, eq)), trim(text.substr(eq + 1)));
    }
};

}  // namespace

void read_state_text(Runtime &runtime, const std::string &text) {
    StateReader reader(runtime);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line needs no newline: in 3 bytes with a newline at 1, lines are read from 0
        // and 2, then start becomes 4 and the loop ends.
        if (end == std::string::npos) end = text.size();
        reader.line(text.substr(start, end - start));
        start = end + 1;
    }
}

// Steps of initialisation that can fail, after the reset.
static bool initialize_steps(Runtime &runtime) {
    if (runtime.game_id.empty() || !valid_sha256(runtime.rom_sha256)) {
        runtime.error = "Invalid mod target identity";
        return false;
    }
    if (!scan(runtime, &runtime.error)) return false;
    // read_state_text only adds or overwrites entries, so it needs an empty map to start with.
    runtime.selections.clear();
    fs::path path = runtime.mods_root / "state.toml";
    fs::file_status status = fs::status(path);  // a system error throws to the C interface
    if (fs::exists(status)) {
        // A directory of that name is not a state file either.
        char *text = nullptr;
        size_t length = 0;
        const int why = user_file_read(path.c_str(), kStateFileMax, &text, &length);
        if (why != 0) {
            fprintf(stderr, "[mods] cannot read %s: %s\n", path.c_str(), user_file_reason(why));
            runtime.error = "cannot read mod state";
            return false;
        }
        std::string state(text, length);
        free(text);
        read_state_text(runtime, state);
    }
    // Runs once the selections are read. A result whose ok is false does not fail initialisation;
    // it is only stored, and committed stays false.
    runtime.validation = validate(runtime);
    runtime.initialized = true;
    runtime.error.clear();
    return true;
}

bool mod_runtime_initialize(const fs::path &mods_root, const std::string &game_id, const std::string &rom_sha256,
                            std::string *error) {
    Runtime &runtime = state();
    runtime.frame_callbacks.clear();
    // Reset callbacks run while the old catalog, selections and target are still in place, over a
    // copy of the list as they may register more.
    for (void (*callback)() : std::vector<void (*)()>(runtime.reset_callbacks))
        if (callback) callback();
    runtime.current_plugin = nullptr;

    Runtime fresh;
    // Registrations come from the executable's code and not from the catalog, so these two are
    // carried over; every other field starts again from its default, committed and active
    // included.
    fresh.registered_plugins = std::move(runtime.registered_plugins);
    fresh.reset_callbacks = std::move(runtime.reset_callbacks);
    runtime = std::move(fresh);
    // The arguments must not refer to this runtime's own fields: the assignment above replaces
    // those before they are copied here.
    runtime.mods_root = mods_root;
    runtime.game_id = game_id;
    runtime.rom_sha256 = rom_sha256;

    if (initialize_steps(runtime)) return true;
    // A failure leaves the reset runtime, not the former one, with initialized false.
    if (error) *error = runtime.error;
    return false;
}

}  // namespace TarvexMod

extern "C" int internal_mod_runtime_initialize_c(const char *mods_root, const char *game_id,
                                                 const char *rom_sha256) {
    std::string scratch;
    // Null ids become empty text, which is refused as an invalid target, though only after the
    // reset has been done. The text in scratch is dropped because runtime.error holds the same.
    return TarvexMod::mod_runtime_initialize(mods_root ? mods_root : "mods", game_id ? game_id : "",
                                             rom_sha256 ? rom_sha256 : "", &scratch)
               ? 1
               : 0;
}

extern "C" int tmod_initialize(tmod_runtime *rt, const char *mods_root, const char *game_id,
                               const char *rom_sha256) {
    return TarvexMod::run_wrapped(rt, [&] { return internal_mod_runtime_initialize_c(mods_root, game_id, rom_sha256); });
}
