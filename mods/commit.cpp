// The commit: the ROM is the catalog's target, the choices validate, the
// active-mods identity is summed over everything that defines the active set
// (file contents included), and "state.toml" is replaced by one rename of a
// freshly written "state.toml.tmp", so a crash leaves the old or the new file.
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <unistd.h>

#include "mod_error.h"
#include "mod_records.h"
#include "tmod_sha256.h"
#include "user_file.h"

namespace fs = std::filesystem;

namespace TarvexMod {

void (*g_commit_step_hook)(const char *step) = nullptr;

namespace {

const char kContentError[] = "Active mod contents are linked, unsupported, unreadable or exceed package limits";

// Walk limits of one identity directory: they bound the work of every commit.
constexpr size_t kIdentityMaxEntries = 4096;
constexpr int kIdentityMaxDepth = 16;
constexpr uintmax_t kIdentityMaxBytes = 0x10000000;  // 256 MiB

void step(const char *name) {
    if (g_commit_step_hook) g_commit_step_hook(name);
}

// Regular files below `dir` by relative name ("/"-joined), within the limits.
bool walk_directory(const fs::path &dir, std::map<std::string, fs::path> &files) {
    std::error_code ec;
    fs::recursive_directory_iterator it(dir, fs::directory_options::none, ec);
    if (ec) return false;
    size_t entries = 0;
    uintmax_t total = 0;
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) return false;
        if (++entries > kIdentityMaxEntries || it.depth() + 1 > kIdentityMaxDepth) return false;
        const fs::path &path = it->path();
        fs::file_status status = it->symlink_status(ec);
        if (ec || fs::is_symlink(status) || !inside(dir, path)) return false;
        if (fs::is_directory(status)) continue;
        if (!fs::is_regular_file(status)) return false;
        uintmax_t size = fs::file_size(path, ec);
        if (ec) return false;
        total += size;
        if (total > kIdentityMaxBytes) return false;
        files[path.lexically_relative(dir).generic_string()] = path;
    }
    return !ec;
}

struct IdentityBuilder {
    Runtime &runtime;
    std::vector<uint8_t> bytes;

    bool feature(const Package &package, const Feature &feature, std::string *error) {
        identity_text(bytes, "feature");
        identity_text(bytes, feature.id);
        FeatureSelection &selection = feature_selection(runtime, package, feature.id);
        for (const Option &option : package.options) {
            if (option.feature != feature.id) continue;
            auto value = selection.values.find(option.id);
            identity_text(bytes, "option");
            identity_text(bytes, option.id);
            identity_text(bytes, value == selection.values.end() ? option.default_value : value->second);
        }
        for (const Resource &resource : package.resources) {
            if (resource.feature != feature.id) continue;
            identity_text(bytes, "resource");
            identity_text(bytes, resource.id);
            std::string path = resource_path(runtime, package, feature, resource);
            if (path.empty())
                identity_text(bytes, "unselected");
            else if (!identity_content(path, bytes, error))
                return false;
        }
        return true;
    }

    bool package(const Package &package, std::string *error) {
        // The state rule runs for every feature first, so the state file
        // written next holds each one's effective state.
        std::vector<const Feature *> enabled;
        for (const Feature &f : package.features)
            if (feature_enabled(runtime, package, f)) enabled.push_back(&f);
        if (enabled.empty()) return true;
        identity_text(bytes, "package");
        identity_text(bytes, package.id);
        identity_text(bytes, package.version);
        if (!identity_content(package.root, bytes, error)) return false;
        for (const Feature *f : enabled)
            if (!feature(package, *f, error)) return false;
        return true;
    }

    bool build(uint8_t digest[32], std::string *error) {
        identity_text(bytes, "vb-active-mods-v1");
        identity_text(bytes, runtime.game_id);
        identity_text(bytes, runtime.rom_sha256);
        for (const auto &entry : runtime.catalog) {
            const Package *p = selected_package(runtime, entry.first);
            if (p && !package(*p, error)) return false;
        }
        tmod_sha256_compute(bytes.data(), bytes.size(), digest);
        return true;
    }
};

// The state file's blocks in their order; `block` receives each one.
template <class Block> void state_blocks(const Runtime &runtime, Block &&block) {
    block("format_version = 1\n");
    for (const auto &package : runtime.selections)
        block("\n[[package]]\nid = " + quote_toml(package.first) + "\nversion = " + quote_toml(package.second.version) +
              "\n");
    for (const auto &package : runtime.selections)
        for (const auto &feature : package.second.features) {
            const FeatureSelection &s = feature.second;
            std::string text = "\n[[feature]]\npackage_id = " + quote_toml(package.first) +
                               "\nid = " + quote_toml(feature.first) + "\nenabled = " + (s.enabled ? "true" : "false") +
                               "\n";
            if (!s.values.empty()) {
                text += "\n[feature.values]\n";
                for (const auto &value : s.values) text += value.first + " = " + quote_toml(value.second) + "\n";
            }
            for (const auto &resource : s.resources) {
                if (resource.second.empty()) continue;
                text += "\n[[resource]]\npackage_id = " + quote_toml(package.first) + "\nfeature_id = " +
                        quote_toml(feature.first) + "\nid = " + quote_toml(resource.first) +
                        "\npath = " + quote_toml(resource.second) + "\n";
            }
            block(text);
        }
}

bool write_state(Runtime &runtime, std::string *error) {
    std::error_code ec;
    fs::create_directories(runtime.mods_root, ec);  // a failure shows in the steps below
    const fs::path tmp = runtime.mods_root / "state.toml.tmp";
    const fs::path final_path = runtime.mods_root / "state.toml";
    if (is_link(tmp) || is_link(final_path)) return mod_fail(error, "Mod state paths cannot be links");
    step("open");
    int why = 0;
    std::unique_ptr<FILE, int (*)(FILE *)> file(user_file_create(tmp.c_str(), false, &why), &std::fclose);
    if (!file) return mod_fail(error, std::string("cannot write mod state: ") + user_file_reason(why));
    bool ok = true;
    state_blocks(runtime, [&](const std::string &text) {
        ok = ok && std::fwrite(text.data(), 1, text.size(), file.get()) == text.size() && std::fflush(file.get()) == 0;
        step("block");
    });
    step("close");
    // On disk before it replaces the old file, so a power cut cannot leave an
    // empty state file behind the rename.
    ok = ok && fsync(fileno(file.get())) == 0;
    if (std::fclose(file.release()) != 0 || !ok) return mod_fail(error, "cannot finish writing mod state");
    step("rename");
    fs::rename(tmp, final_path, ec);
    if (ec) return mod_fail(error, "cannot publish mod state: " + ec.message());
    step("renamed");
    return true;
}

bool commit_steps(Runtime &runtime, const fs::path &rom_path) {
    if (!runtime.initialized || rom_path.empty())
        return mod_fail(&runtime.error, "A verified original ROM is required before activating mods.");
    std::string rom_hex;
    if (!sha256_file(rom_path, rom_hex, &runtime.error)) return false;
    if (rom_hex != runtime.rom_sha256)
        return mod_fail(&runtime.error, "The selected ROM does not match this mod catalog target.");
    runtime.validation = validate(runtime);
    if (!runtime.validation.ok) return mod_fail(&runtime.error, "Resolve the highlighted mod conflicts before Play.");
    uint8_t digest[32];
    try {
        IdentityBuilder builder{runtime, {}};
        if (!builder.build(digest, &runtime.error)) return false;
    } catch (const std::exception &) {
        return mod_fail(&runtime.error, "Cannot allocate or inspect active mod identity");
    }
    if (!write_state(runtime, &runtime.error)) return false;
    runtime.active = runtime.validation;
    runtime.committed = true;
    std::memcpy(runtime.identity, digest, sizeof digest);
    runtime.error.clear();
    return true;
}

}  // namespace

void identity_text(std::vector<uint8_t> &bytes, const std::string &text) {
    uint64_t length = text.size();
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(length >> (8 * i)));
    bytes.insert(bytes.end(), text.begin(), text.end());
}

bool identity_content(const fs::path &path, std::vector<uint8_t> &bytes, std::string *error) {
    if (path.empty() || is_link(path)) return mod_fail(error, kContentError);
    std::error_code ec;
    fs::file_status status = fs::symlink_status(path, ec);
    if (ec) return mod_fail(error, kContentError);
    std::string hex;
    if (fs::is_regular_file(status)) {
        if (!sha256_file(path, hex, error)) return false;
        identity_text(bytes, "file");
        identity_text(bytes, hex);
        return true;
    }
    if (!fs::is_directory(status)) return mod_fail(error, kContentError);
    fs::path absolute = fs::absolute(path, ec).lexically_normal();
    if (ec || absolute == absolute.root_path()) return mod_fail(error, kContentError);
    std::map<std::string, fs::path> files;
    if (!walk_directory(path, files)) return mod_fail(error, kContentError);
    identity_text(bytes, "directory");
    identity_text(bytes, std::to_string(files.size()));
    for (const auto &file : files) {
        if (!sha256_file(file.second, hex, error)) return false;
        identity_text(bytes, file.first);
        identity_text(bytes, hex);
    }
    return true;
}

std::string quote_toml(const std::string &text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

bool mod_runtime_commit(const fs::path &rom_path, std::string *error) {
    Runtime &runtime = state();
    if (commit_steps(runtime, rom_path)) return true;
    if (error) *error = runtime.error;
    return false;
}

}  // namespace TarvexMod

extern "C" int internal_mod_runtime_commit_c(const char *rom_path) {
    std::string scratch;
    return TarvexMod::mod_runtime_commit(rom_path ? rom_path : "", &scratch) ? 1 : 0;
}

extern "C" int tmod_commit(tmod_runtime *rt, const char *rom_path) {
    return TarvexMod::run_wrapped(rt, [&] { return internal_mod_runtime_commit_c(rom_path); });
}

extern "C" void tmod_identity(const tmod_runtime *rt, uint8_t out[32]) {
    if (rt && out) std::memcpy(out, reinterpret_cast<const TarvexMod::Runtime *>(rt)->identity, 32);
}
