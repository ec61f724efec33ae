// Validation of the user's choices against the installed packages and the
// game: targets, requirements, resources, plugins and their claims. Every
// problem becomes a finding; validation itself never fails.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "mod_records.h"
#include "tmod_sha256.h"
#include "user_file.h"

namespace fs = std::filesystem;

namespace TarvexMod {

// Returns a pointer into the catalog, or null when the package has no installed version. A chosen
// version that is no longer installed is passed over, and the lookup falls through to the greatest
// one.
const Package *selected_package(const Runtime &runtime, const std::string &package_id) {
    auto versions = runtime.catalog.find(package_id);
    if (versions == runtime.catalog.end() || versions->second.empty()) return nullptr;
    auto chosen = runtime.selections.find(package_id);
    if (chosen != runtime.selections.end() && !chosen->second.version.empty()) {
        auto it = versions->second.find(chosen->second.version);
        if (it != versions->second.end()) return &it->second;
    }
    // The greatest version text in byte order ("1.9" above "1.10").
    return &versions->second.rbegin()->second;
}

// Creates missing entries, so even a lookup through here changes the selections. Features are
// stored per package and not per version, which lets a choice carry over when another version is
// selected.
FeatureSelection &feature_selection(Runtime &runtime, const Package &package, const std::string &feature_id) {
    PackageSelection &chosen = runtime.selections[package.id];
    // Fixes the version at first use: selected_package then keeps returning it while it is
    // installed, even if a greater one appears, until the selection itself is changed. A version
    // already recorded is never overwritten here.
    if (chosen.version.empty()) chosen.version = package.version;
    return chosen.features[feature_id];
}

bool feature_enabled(Runtime &runtime, const Package &package, const Feature &feature) {
    FeatureSelection &selection = feature_selection(runtime, package, feature.id);
    // The default is copied again on each call until the user decides, so after a version change
    // the new manifest's default applies.
    if (!selection.explicit_) selection.enabled = feature.default_enabled;
    return selection.enabled;
}

// An empty string means no path was chosen; resource_problem relies on that to tell an unset
// resource from a missing file.
std::string resource_path(Runtime &runtime, const Package &package, const Feature &feature,
                          const Resource &resource) {
    FeatureSelection &selection = feature_selection(runtime, package, feature.id);
    auto it = selection.resources.find(resource.id);
    return it == selection.resources.end() ? std::string() : it->second;
}

// Ids are matched together with their feature, so two features of one package may use the same
// option id. The pointer lives only as long as the package's option list.
const Option *find_option(const Package &package, const std::string &feature_id, const std::string &option_id) {
    for (const Option &o : package.options)
        if (o.feature == feature_id && o.id == option_id) return &o;
    return nullptr;
}

const Resource *find_resource(const Package &package, const std::string &feature_id,
                              const std::string &resource_id) {
    for (const Resource &r : package.resources)
        if (r.feature == feature_id && r.id == resource_id) return &r;
    return nullptr;
}

// Hashes the file in 64 KiB pieces, so memory use does not grow with its size. The output text is
// touched only after the whole file has been read, so a failure leaves it unchanged.
bool sha256_file(const fs::path &path, std::string &hex, std::string *error) {
    int why = 0;
    std::unique_ptr<FILE, int (*)(FILE *)> file(user_file_open_noted("[mods]", path.c_str(), kHashedFileMax, &why),
                                                &std::fclose);
    if (!file) {
        // A refused file (a folder, a device) reads as it did when it opened and failed.
        if (error) *error = why < 0 ? "Original image or resource read failed" : "Cannot read original image or resource";
        return false;
    }
    Sha256Context context;
    tmod_sha256_init(&context);
    std::vector<uint8_t> piece(65536);
    for (;;) {
        size_t got = std::fread(piece.data(), 1, piece.size(), file.get());
        if (got > 0) tmod_sha256_update(&context, piece.data(), got);
        // A short read means end of file or an error. A file of exactly 131072 bytes fills two
        // pieces, and the third read returns 0 and ends the loop.
        if (got < piece.size()) break;
    }
    // Without this test a read error halfway would pass off the digest of the first part as that
    // of the file.
    if (std::ferror(file.get())) {
        if (error) *error = "Original image or resource read failed";
        return false;
    }
    uint8_t digest[32];
    tmod_sha256_final(&context, digest);
    static const char kHex[] = "0123456789abcdef";
    hex.clear();
    for (uint8_t byte : digest) {
        // High half first: byte 0x3F becomes "3f". The letters are lower case because
        // resource_problem compares the text exactly.
        hex += kHex[byte >> 4];
        hex += kHex[byte & 15];
    }
    return true;
}

namespace {

const char kConflict[] = "Two enabled features claim the same plugin or exclusive resource.";

// State of one validation pass. Each enabled feature goes through feature(), which adds problems
// to the result and working plugins to the claims; validate then moves the claims into the result.
// The runtime is not const because reading a choice may create its entry.
struct Validator {
    Runtime &runtime;
    ValidationResult result;
    // Claim key to the first plugin that took it. The map's order becomes the order of the
    // resolved plugins, so "exclusive:" keys come before "plugin:" keys.
    std::map<std::string, ResolvedPlugin> claims;

    void finding(const Package &p, const Feature &f, std::string subject, std::string message) {
        result.ok = false;
        result.diagnostics.push_back({p.id, f.id, "", "", std::move(subject), std::move(message)});
    }

    bool has_target(const Package &p) const {
        for (const Target &t : p.targets)
            if (t.game_id == runtime.game_id && t.rom_sha256 == runtime.rom_sha256) return true;
        return false;
    }

    // Looks only at whether the other feature is switched on, not at its own findings or
    // requirements. Two features that require each other are therefore both satisfied once both
    // are enabled, with no endless recursion.
    bool requirement_met(const std::string &requirement) {
        // Split at the first slash: "core/ui" asks for feature "ui" of the selected version of
        // package "core".
        size_t slash = requirement.find('/');
        const Package *other = selected_package(runtime, requirement.substr(0, slash));
        if (!other) return false;
        const Feature *feature = find_feature(*other, requirement.substr(slash + 1));
        return feature && feature_enabled(runtime, *other, *feature);
    }

    // The resource's message, or null when it is in order.
    const char *resource_problem(const Package &p, const Feature &f, const Resource &r) {
        std::string path = resource_path(runtime, p, f, r);
        bool folder = resource_is_directory(r);
        if (path.empty()) {
            // An optional resource may stay unset, but once a path is given it must pass the same
            // checks as a required one.
            if (!r.required) return nullptr;
            return folder ? "Required: select a folder" : "Required: select a file";
        }
        // The error_code overloads turn a failed file system query into a finding instead of an
        // exception.
        std::error_code ec;
        if (folder) {
            if (!fs::is_directory(path, ec)) return "Folder not found";
        } else {
            if (!fs::is_regular_file(path, ec)) return "File not found";
            // A declared size of 0 means that the size is not checked. The comparison comes before
            // hashing, so a file of the wrong length is rejected without being read.
            if (r.size != 0) {
                uintmax_t size = fs::file_size(path, ec);
                if (ec || size != static_cast<uintmax_t>(r.size)) return "File size does not match";
            }
        }
        if (!r.sha256.empty()) {
            std::string hex;
            // The detailed read error is dropped, so an unreadable file is reported in the same
            // words as a wrong digest.
            if (!sha256_file(path, hex, nullptr) || hex != r.sha256) return "Resource SHA-256 does not match";
        }
        return nullptr;
    }

    void resolve_plugin(const Package &p, const Feature &f, const std::string &plugin_id) {
        auto registered = runtime.registered_plugins.find(plugin_id);
        if (registered == runtime.registered_plugins.end() || !registered->second.activate) {
            finding(p, f, "plugin:" + plugin_id, "The executable does not provide this trusted plugin.");
            return;
        }
        // Collects everything the plugin needs as it stands now; later changes to the choices show
        // up only after another validate.
        ResolvedPlugin plugin;
        plugin.plugin_id = plugin_id;
        plugin.package_id = p.id;
        plugin.feature_id = f.id;
        plugin.activate = registered->second.activate;
        plugin.root = p.root;
        FeatureSelection &selection = feature_selection(runtime, p, f.id);
        for (const Resource &r : p.resources) {
            if (r.feature != f.id) continue;
            auto it = selection.resources.find(r.id);
            // Each resource the feature declares gets an entry, empty when unset, so an unset id
            // can be told from an undeclared one.
            plugin.resources[r.id] = it == selection.resources.end() ? std::string() : it->second;
        }
        for (const Option &o : p.options) {
            if (o.feature != f.id) continue;
            auto it = selection.values.find(o.id);
            plugin.options[o.id] = it == selection.values.end() ? o.default_value : it->second;
        }
        const std::string &exclusive = registered->second.exclusive;
        // An ordinary plugin collides only with its own id. Two different plugins registered for
        // the exclusive resource "video" both get "exclusive:video" and collide. The prefixes keep
        // a plugin id and a resource name with the same text apart.
        std::string key = exclusive.empty() ? "plugin:" + plugin_id : "exclusive:" + exclusive;
        auto earlier = claims.find(key);
        if (earlier == claims.end()) {
            claims.emplace(key, std::move(plugin));
            return;
        }
        // The first claimant keeps the key, and the conflict is recorded once from each side so
        // that both features show it. With claimants A, B and C this gives four findings, B and C
        // each paired with A but not with each other.
        const ResolvedPlugin &first = earlier->second;
        result.ok = false;
        result.diagnostics.push_back({p.id, f.id, first.package_id, first.feature_id, key, kConflict});
        result.diagnostics.push_back({first.package_id, first.feature_id, p.id, f.id, key, kConflict});
    }

    void feature(const Package &p, const Feature &f) {
        if (!feature_enabled(runtime, p, f)) return;
        if (!has_target(p)) {
            finding(p, f, "target:" + runtime.game_id, "This feature does not support the selected stock ROM.");
            // Stops here, so a feature for another game yields this one finding and makes no
            // claims that could conflict with usable features.
            return;
        }
        // From here on problems do not end the checks: all unmet requirements, bad resources and
        // plugin faults are reported in one pass. Plugins are resolved even then, so the plugin
        // list may be filled while result.ok is false.
        for (const std::string &requirement : f.requires_)
            if (!requirement_met(requirement))
                finding(p, f, "requires:" + requirement, "Required feature is not enabled.");
        for (const Resource &r : p.resources) {
            if (r.feature != f.id) continue;
            if (const char *problem = resource_problem(p, f, r)) finding(p, f, "resource:" + r.id, problem);
        }
        for (const std::string &plugin_id : f.plugins) resolve_plugin(p, f, plugin_id);
    }
};

}  // namespace

ValidationResult validate(Runtime &runtime) {
    Validator v{runtime, {}, {}};
    // Checking a feature can add to runtime.selections but leaves the catalog alone, so this
    // iteration and the package pointers stay valid.
    for (const auto &entry : runtime.catalog) {
        const Package *package = selected_package(runtime, entry.first);
        if (!package) continue;
        for (const Feature &f : package->features) v.feature(*package, f);
    }
    for (auto &claim : v.claims) v.result.plugins.push_back(std::move(claim.second));
    // The result is a member of a local object, which a plain return would copy.
    return std::move(v.result);
}

}  // namespace TarvexMod
