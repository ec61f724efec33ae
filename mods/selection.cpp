// The user's choices between initialisation and commit: features on and off,
// option values, resource paths; the feature and finding listings.
#include "mod_records.h"

namespace TarvexMod {

// The listing: catalog ids in byte order, the selected version's features in
// manifest order.
static bool feature_at(const Runtime &runtime, size_t index, const Package *&package, const Feature *&feature) {
    // The index runs across all packages. With three features in the first package and two in the
    // second, index 4 fails 4 < 3, becomes 1 and picks the second package's last feature.
    for (const auto &entry : runtime.catalog) {
        const Package *p = selected_package(runtime, entry.first);
        if (!p) continue;
        if (index < p->features.size()) {
            package = p;
            feature = &p->features[index];
            return true;
        }
        // Still unsigned safe: this point is reached only when the index is at least the size
        // taken off.
        index -= p->features.size();
    }
    return false;
}

// Walks the catalog with the same selected_package rule as feature_at, so each index below this
// count finds a feature there. A change to which packages are skipped must be made in both.
static size_t feature_count(const Runtime &runtime) {
    size_t count = 0;
    for (const auto &entry : runtime.catalog)
        if (const Package *p = selected_package(runtime, entry.first)) count += p->features.size();
    return count;
}

// Stores the path without validating again, so the findings in runtime.validation still describe
// the earlier path until something calls validate.
static int resource_set(const char *package_id, const char *feature_id, const char *resource_id, const char *path) {
    if (!package_id || !feature_id || !resource_id || !path) return 0;
    Runtime &runtime = state();
    const Package *package = selected_package(runtime, package_id);
    // An unknown pair is refused before feature_selection runs, since that call would create an
    // entry for whatever id it is given.
    if (!package || !find_resource(*package, feature_id, resource_id)) {
        runtime.error = "Unknown feature resource";
        return 0;
    }
    feature_selection(runtime, *package, feature_id).resources[resource_id] = path;
    runtime.error.clear();
    return 1;
}

}  // namespace TarvexMod

using namespace TarvexMod;

extern "C" int internal_mod_enable(const char *package_id, const char *feature_id, int enabled) {
    if (!package_id || !feature_id) return 0;
    Runtime &runtime = state();
    const Package *package = selected_package(runtime, package_id);
    if (!package || !find_feature(*package, feature_id)) {
        runtime.error = "Unknown package feature.";
        return 0;
    }
    FeatureSelection &selection = feature_selection(runtime, *package, feature_id);
    // Marks the choice as the user's own; without it feature_enabled would put the manifest
    // default back during the validate call below.
    selection.explicit_ = true;
    selection.enabled = enabled != 0;
    // Every package is validated again, because one switch can meet or break another feature's
    // requirement, or cause or end a claim conflict. Findings do not fail the call: it returns 1
    // and the caller reads them separately.
    runtime.validation = validate(runtime);
    runtime.error.clear();
    return 1;
}

extern "C" int internal_mod_set_option(const char *package_id, const char *feature_id, const char *option_id,
                                       const char *value) {
    if (!package_id || !feature_id || !option_id || !value) return 0;
    Runtime &runtime = state();
    const Package *package = selected_package(runtime, package_id);
    const Option *option = package ? find_option(*package, feature_id, option_id) : nullptr;
    if (!option) {
        runtime.error = "Unknown feature option.";
        return 0;
    }
    // On a bad value the reason goes into runtime.error and the previously stored value stays as
    // it was.
    if (!validate_option_value(*option, value, &runtime.error)) return 0;
    feature_selection(runtime, *package, feature_id).values[option_id] = value;
    // The resolved plugins hold copies of the option values, so they must be rebuilt for the new
    // value to reach them.
    runtime.validation = validate(runtime);
    runtime.error.clear();
    return 1;
}

extern "C" int tmod_enable(tmod_runtime *rt, const char *package_id, const char *feature_id, int enabled) {
    return run_wrapped(rt, [&] { return internal_mod_enable(package_id, feature_id, enabled); });
}

extern "C" int tmod_option_set(tmod_runtime *rt, const char *package_id, const char *feature_id,
                               const char *option_id, const char *value) {
    return run_wrapped(rt, [&] { return internal_mod_set_option(package_id, feature_id, option_id, value); });
}

extern "C" int tmod_resource_set(tmod_runtime *rt, const char *package_id, const char *feature_id,
                                 const char *resource_id, const char *path) {
    return run_wrapped(rt, [&] { return resource_set(package_id, feature_id, resource_id, path); });
}

extern "C" size_t tmod_feature_count(tmod_runtime *rt) {
    size_t count = 0;
    // Caught like a wrapped call: no exception may cross the C interface.
    run_wrapped(rt, [&] {
        // The count leaves through the captured variable because the wrapper's own result is only
        // success or failure. If the wrapped call fails first, the caller sees 0.
        count = feature_count(state());
        return 1;
    });
    return count;
}

extern "C" int tmod_feature_at(tmod_runtime *rt, size_t index, tmod_feature_info *out) {
    return run_wrapped(rt, [&] {
        Runtime &runtime = state();
        const Package *package = nullptr;
        const Feature *feature = nullptr;
        // Past the end, or with a null out, the call returns 0 before any field is written, so a
        // caller can also loop until 0.
        if (!out || !feature_at(runtime, index, package, feature)) return 0;
        // More than a read: feature_enabled creates the feature's selection entry if it is missing
        // and refreshes a default that the user has not overridden.
        bool enabled = feature_enabled(runtime, *package, *feature);
        out->package_id = package->id.c_str();
        out->feature_id = feature->id.c_str();
        out->name = feature->name.c_str();
        out->description = feature->description.c_str();
        out->enabled = enabled ? 1 : 0;
        return 1;
    });
}

extern "C" size_t tmod_diagnostic_count(tmod_runtime *rt) {
    // Reads the stored result of the last validation and does not start a new one. Nothing here
    // needs a current runtime, so the handle is converted directly without run_wrapped.
    return rt ? reinterpret_cast<Runtime *>(rt)->validation.diagnostics.size() : 0;
}

extern "C" int tmod_diagnostic_at(tmod_runtime *rt, size_t index, tmod_diagnostic_info *out) {
    if (!rt || !out) return 0;
    // A later enable or option call replaces this whole result, so indexes and strings from before
    // it must not be used with the new list.
    const auto &diagnostics = reinterpret_cast<Runtime *>(rt)->validation.diagnostics;
    if (index >= diagnostics.size()) return 0;
    const Diagnostic &d = diagnostics[index];
    *out = {d.package_id.c_str(),       d.feature_id.c_str(), d.other_package_id.c_str(),
            d.other_feature_id.c_str(), d.subject.c_str(),    d.message.c_str()};
    return 1;
}
