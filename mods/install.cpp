// Installing one ".tmod" archive: read whole, checked by the archive reader,
// extracted into a private ".staging-<ns>" directory of the mods root, its
// manifest read, then published by one rename that never replaces an
// installed version. Every failure after the staging directory exists
// removes it, so a refused archive leaves nothing behind.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdio.h>
#include <system_error>

#include "mod_error.h"
#include "mod_records.h"
#include "user_file.h"
#include "zip_archive.h"

namespace fs = std::filesystem;

namespace TarvexMod {

namespace {

constexpr uint64_t kArchiveMaxBytes = 0x10000000;  // 256 MiB, the archive reader's own expansion bound

// Removes the staging tree unless released; only a real directory that still
// lies inside the mods root is removed.
struct StagingGuard {
    fs::path root, staging;
    bool released = false;
    ~StagingGuard() {
        if (released || is_link(staging) || !inside(root, staging)) return;
        std::error_code ec;
        fs::remove_all(staging, ec);
    }
};

bool read_archive(const fs::path &archive, std::vector<uint8_t> &bytes, std::string *error) {
    char *data = nullptr;
    size_t length = 0;
    const int why = user_file_read(archive.c_str(), kArchiveMaxBytes, &data, &length);
    if (why != 0 && why != ENOENT) fprintf(stderr, "[mods] cannot read %s: %s\n", archive.c_str(), user_file_reason(why));
    if (why == kUserFileTooLarge) return mod_fail(error, "archive is too large");
    if (why == ENOENT) return mod_fail(error, "cannot open " + archive.string());
    if (why != 0) return mod_fail(error, "cannot open " + archive.string() + ": " + user_file_reason(why));
    bytes.assign(data, data + length);
    free(data);
    return true;
}

// Renames without ever replacing what exists at `to`. Where the file system
// lacks the no-replace rename, the checked rename stands in.
bool rename_no_replace(const fs::path &from, const fs::path &to, int &err) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    err = errno;
    if (err != EINVAL && err != ENOSYS) return false;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to, ec))) {
        err = EEXIST;
        return false;
    }
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    err = errno;
    return false;
}

bool publish(Runtime &runtime, const fs::path &staging, std::string &package_id, std::string &version,
             std::string *error) {
    Package package;
    if (!read_manifest(staging / "manifest.toml", package, error)) return false;
    const fs::path packages = runtime.mods_root / "packages";
    const fs::path dest = packages / package.id / package.version;
    if (is_link(packages) || is_link(dest.parent_path()) || !inside(packages, dest))
        return mod_fail(error, "package destination escapes the catalog");
    const std::string installed = package.id + " " + package.version + " is already installed";
    std::error_code ec;
    if (fs::exists(fs::symlink_status(dest, ec))) return mod_fail(error, installed);
    fs::create_directories(dest.parent_path(), ec);
    if (ec) return mod_fail(error, "cannot publish installed package: " + ec.message());
    int err = 0;
    if (!rename_no_replace(staging, dest, err)) {
        if (err == EEXIST || err == ENOTEMPTY) return mod_fail(error, installed);
        return mod_fail(error, "cannot publish installed package: " + std::string(std::strerror(err)));
    }
    package_id = package.id;
    version = package.version;
    return true;
}

}  // namespace

bool install_archive(Runtime &runtime, const fs::path &archive, std::string *package_id, std::string *version,
                     std::string *error) {
    if (archive.extension() != ".tmod") return mod_fail(error, "Tarvex mod archives must use the .tmod extension");
    std::vector<uint8_t> bytes;
    if (!read_archive(archive, bytes, error)) return false;
    std::vector<tarvex::mods::ZipEntry> entries;
    if (!tarvex::mods::parse_zip(bytes, entries, error)) return false;
    bool has_manifest = false;
    for (const tarvex::mods::ZipEntry &e : entries) has_manifest |= !e.is_directory && e.name == "manifest.toml";
    if (!has_manifest) return mod_fail(error, "archive has no root manifest.toml");

    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const uint64_t ns = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    const fs::path staging = runtime.mods_root / (".staging-" + std::to_string(ns));
    std::error_code ec;
    if (!inside(runtime.mods_root, staging) || !fs::create_directory(staging, ec) || ec)
        return mod_fail(error, "cannot create a private staging directory");
    StagingGuard guard{runtime.mods_root, staging};  // also when an exception leaves below
    if (!tarvex::mods::extract_zip(bytes, entries, staging, error)) return false;
    std::string id, ver;
    if (!publish(runtime, staging, id, ver, error)) return false;
    guard.released = true;
    *package_id = id;
    *version = ver;
    return true;
}

}  // namespace TarvexMod

extern "C" int internal_mod_install_archive(const char *archive_path) {
    using namespace TarvexMod;
    Runtime &runtime = state();
    if (!runtime.initialized || !archive_path) return 0;
    std::string id, version;
    if (!install_archive(runtime, archive_path, &id, &version, &runtime.error)) return 0;
    if (!scan(runtime, &runtime.error)) return 0;
    runtime.selections[id].version = version;
    runtime.validation = validate(runtime);
    runtime.error.clear();
    return 1;
}

extern "C" int tmod_install(tmod_runtime *rt, const char *archive_path) {
    return TarvexMod::run_wrapped(rt, [&] { return internal_mod_install_archive(archive_path); });
}
