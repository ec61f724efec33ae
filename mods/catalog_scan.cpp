// The catalog: every ROOT/packages/ID/VERSION/manifest.toml under the mods
// root. Links anywhere in that tree are refused so that no package can reach
// outside the mods root.
#include <cstdio>
#include <system_error>

#include "mod_error.h"
#include "mod_records.h"

namespace fs = std::filesystem;

namespace TarvexMod {

bool is_link(const fs::path &path) {
    std::error_code ec;
    fs::file_status status = fs::symlink_status(path, ec);
    return !ec && fs::is_symlink(status);
}

bool inside(const fs::path &base, const fs::path &path) {
    std::error_code ec;
    fs::path b = fs::canonical(base, ec);
    if (ec) return false;
    fs::path p = fs::weakly_canonical(path, ec);
    if (ec) return false;
    fs::path relative = p.lexically_relative(b);
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

namespace {

// What one scan has looked at and read; once a bound stops it, what it
// stopped at, for the line.
struct ScanWork {
    int entries = 0;
    int manifests = 0;
    char left[64] = "";  // "looked at its first 4096 entries", once stopped

    // False, with the bound said, for the first one past what a scan takes.
    bool take(int *count, int max, const char *verb, const char *what) {
        if (*count == max) {
            snprintf(left, sizeof left, "%s its first %d %s", verb, max, what);
            return false;
        }
        ++*count;
        return true;
    }
    bool look() { return take(&entries, kCatalogEntriesMax, "looked at", "entries"); }
    bool open_manifest() { return take(&manifests, kCatalogManifestsMax, "read", "manifests"); }
};

// The versions of one package directory into the catalog.
bool scan_package(Runtime &runtime, const fs::directory_entry &package_dir, ScanWork &work, std::string *error) {
    std::error_code ec;
    fs::directory_iterator versions(package_dir.path(), ec);
    if (ec) return mod_fail(error, "cannot scan mods directory: " + ec.message());
    for (const fs::directory_entry &entry : versions) {
        if (!work.look()) return true;
        if (entry.is_symlink()) return mod_fail(error, "package versions cannot be links");
        if (!entry.is_directory()) continue;
        fs::path manifest = entry.path() / "manifest.toml";
        if (is_link(manifest)) return mod_fail(error, "manifest cannot be a link");
        std::error_code regular_ec;
        if (!fs::is_regular_file(manifest, regular_ec)) continue;
        if (!work.open_manifest()) return true;
        Package package;
        if (!read_manifest(manifest, package, error)) return false;
        if (package_dir.path().filename().string() != package.id || entry.path().filename().string() != package.version)
            return mod_fail(error, "package directory does not match manifest: " + manifest.string());
        package.root = entry.path();
        std::string id = package.id, version = package.version;
        runtime.catalog[id][version] = std::move(package);
    }
    return true;
}

}  // namespace

bool scan(Runtime &runtime, std::string *error) {
    runtime.catalog.clear();
    fs::path catalog = runtime.mods_root / "packages";
    std::error_code ec;
    fs::create_directories(runtime.mods_root, ec);
    if (ec) return mod_fail(error, "cannot create mods root: " + ec.message());
    if (is_link(catalog) || !inside(runtime.mods_root, catalog))
        return mod_fail(error, "package catalog must be inside the mods directory");
    fs::create_directories(catalog, ec);
    if (ec) return mod_fail(error, "cannot create mods directory: " + ec.message());
    fs::directory_iterator packages(catalog, ec);
    if (ec) return mod_fail(error, "cannot scan mods directory: " + ec.message());
    // Advancing a listing or reading an entry's type may throw: that text
    // reaches the caller through the C interface.
    ScanWork work;
    for (const fs::directory_entry &entry : packages) {
        if (!work.look()) break;
        if (entry.is_symlink()) return mod_fail(error, "package directories cannot be links");
        if (!entry.is_directory()) continue;
        if (!scan_package(runtime, entry, work, error)) return false;
        if (work.left[0]) break;
    }
    if (work.left[0]) fprintf(stderr, "[mods] %s: %s; the rest are not in the catalog\n", catalog.c_str(), work.left);
    return true;
}

}  // namespace TarvexMod
