// The mod runtime's records and inner operations, for the runtime's own files,
// its tests and fuzz targets; games use tmod_runtime.h only.
//
// Inner operations return bool and write one English sentence to a non-null
// `error` on failure; the first failure ends an operation. Code that needs the
// runtime reaches it through state(), which throws std::logic_error outside a
// wrapped call. Nothing here takes locks: a runtime belongs to one thread at
// a time, and the current-runtime pointer is per thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tmod_runtime.h"

namespace TarvexMod {

// ---------------------------------------------------------------------------
// Package records (read from "manifest.toml")
// ---------------------------------------------------------------------------
struct Target {
    std::string game_id;
    std::string rom_sha256;
};

struct Feature {
    std::string id;
    std::string name;
    std::string description;
    std::string group = "General";
    bool default_enabled = false;
    std::string channel = "stable";
    std::vector<std::string> plugins;   // from [[plugin]] sections, file order
    std::vector<std::string> requires_;  // "package/feature" pairs
};

enum class OptionType : int32_t { boolean = 0, choice = 1, integer = 2 };

struct Choice {
    std::string value;
    std::string label;
};

struct Option {
    std::string feature;
    std::string id;
    std::string label;
    std::string description;
    std::string group;
    OptionType type = OptionType::boolean;
    std::string default_value = "false";
    int64_t min = 0;
    int64_t max = 1;
    int64_t step = 1;
    std::vector<Choice> choices;
};

struct Resource {
    std::string feature;
    std::string id;
    std::string label;
    std::string description;
    std::string format;  // "", "file", "directory" or "folder"
    std::string sha256;
    std::string file_patterns;
    std::string file_description;
    int64_t size = 0;  // 0: not checked
    bool required = true;
};

struct Package {
    int32_t format_version = 0;
    std::string id;
    std::string version;
    std::string name;
    std::string author;
    std::string description;
    std::string license;
    std::filesystem::path root;  // the version directory, set by the scan
    std::vector<Target> targets;
    std::vector<Feature> features;
    std::vector<Option> options;
    std::vector<Resource> resources;
};

// ---------------------------------------------------------------------------
// Runtime records
// ---------------------------------------------------------------------------
struct RegisteredPlugin {
    void (*activate)() = nullptr;
    std::string exclusive;
};

struct FeatureSelection {
    bool enabled = false;
    bool explicit_ = false;  // while false, readers take the feature's default_enabled
    std::map<std::string, std::string> values;
    std::map<std::string, std::string> resources;
};

struct PackageSelection {
    std::string version;  // empty until first used
    std::map<std::string, FeatureSelection> features;
};

struct Diagnostic {
    std::string package_id;
    std::string feature_id;
    std::string other_package_id;
    std::string other_feature_id;
    std::string subject;
    std::string message;
};

struct ResolvedPlugin {
    std::string plugin_id;
    std::string package_id;
    std::string feature_id;
    void (*activate)() = nullptr;
    std::map<std::string, std::string> options;
    std::filesystem::path root;
    std::map<std::string, std::string> resources;
};

struct ValidationResult {
    bool ok = true;
    std::vector<Diagnostic> diagnostics;
    std::vector<ResolvedPlugin> plugins;  // in byte order of their claim keys
};

struct Runtime {
    std::map<std::string, RegisteredPlugin> registered_plugins;  // survive re-initialisation
    std::vector<void (*)()> reset_callbacks;                     // survive re-initialisation
    std::vector<void (*)()> frame_callbacks;
    std::filesystem::path mods_root;
    std::string game_id;
    std::string rom_sha256;
    std::map<std::string, std::map<std::string, Package>> catalog;
    std::map<std::string, PackageSelection> selections;
    ValidationResult validation;
    ValidationResult active;
    std::string error;
    bool initialized = false;
    bool committed = false;
    uint8_t identity[32] = {};
    ResolvedPlugin *current_plugin = nullptr;
};

// ---------------------------------------------------------------------------
// Current runtime and the wrapped calling convention
// ---------------------------------------------------------------------------
// The thread-local active_runtime, reached through these two so that only
// c_interface.cpp touches the variable itself.
Runtime *current_runtime();
void set_current_runtime(Runtime *runtime);

// The current runtime; throws std::logic_error "no active mod context".
Runtime &state();

// Runs `inner` with `rt` current: null gives 0 with nothing touched; the
// previous current runtime comes back however `inner` leaves; an exception
// becomes the runtime's error text and 0.
template <class Inner> int run_wrapped(tmod_runtime *rt, Inner &&inner);

// ---------------------------------------------------------------------------
// Manifest reader and its small rules
// ---------------------------------------------------------------------------
// A manifest's bytes at most: it declares texts, features, options and
// resources of a line or two each, so a large one is a few KiB; a scan's
// manifests (kCatalogManifestsMax) then read at most what one archive may
// expand to (256 MiB). Read through base/user_file.h, never through a link.
constexpr uint64_t kManifestFileMax = 256u << 10;
bool read_manifest(const std::filesystem::path &path, Package &package, std::string *error);
// The same over bytes already in memory.
bool read_manifest_text(const std::string &text, Package &package, std::string *error);
std::string trim(std::string text);
bool parse_string(const std::string &value, std::string &out);
bool parse_int(const std::string &value, int64_t &out);
bool parse_bool(const std::string &value, bool &out);
bool parse_requirements(const std::string &text, std::vector<std::string> &out);
bool valid_id(const std::string &text);
bool valid_sha256(const std::string &text);
const Feature *find_feature(const Package &package, const std::string &id);
bool resource_is_directory(const Resource &resource);
bool validate_option_value(const Option &option, const std::string &value, std::string *error);
// The line's text before a "#" that lies outside a quoted string.
std::string strip_comment(const std::string &line);

// ---------------------------------------------------------------------------
// Catalog scan
// ---------------------------------------------------------------------------
// One scan reads at most kCatalogManifestsMax manifests (the versions kept:
// a large collection is a hundred packages of a few versions each) and looks
// at kCatalogEntriesMax entries of the catalog's folders in all (four for
// each manifest, as an archive holds at most that many entries), since stray
// files and versions without a manifest fill no catalog. Past either, one
// "[mods]" line on standard error says what was left and the scan succeeds
// with the packages read.
constexpr int kCatalogManifestsMax = 1024;
constexpr int kCatalogEntriesMax = 4096;
// The selections file: 4 KiB of feature and option lines for each of the
// kCatalogManifestsMax packages a scan keeps.
constexpr uint64_t kStateFileMax = kCatalogManifestsMax * 4096ull;
bool scan(Runtime &runtime, std::string *error);
bool is_link(const std::filesystem::path &path);
bool inside(const std::filesystem::path &base, const std::filesystem::path &path);

// ---------------------------------------------------------------------------
// State file and initialisation
// ---------------------------------------------------------------------------
bool mod_runtime_initialize(const std::filesystem::path &mods_root, const std::string &game_id,
                            const std::string &rom_sha256, std::string *error);
// Reads state-file text into runtime.selections; bad lines are skipped.
void read_state_text(Runtime &runtime, const std::string &text);

// ---------------------------------------------------------------------------
// Commit and the active-mods identity
// ---------------------------------------------------------------------------
bool mod_runtime_commit(const std::filesystem::path &rom_path, std::string *error);
// One identity item: the length as 8 little-endian bytes, then the text.
void identity_text(std::vector<uint8_t> &bytes, const std::string &text);
// "file" + SHA-256 hex, or "directory" + count + (name, hex) per file; links,
// other kinds, roots and trees past 4,096 entries, 16 levels or 256 MiB fail.
bool identity_content(const std::filesystem::path &path, std::vector<uint8_t> &bytes, std::string *error);
std::string quote_toml(const std::string &text);
// Tests only: called at each step of writing the state file ("open", "block"
// after each block, "close", "rename", "renamed"), to end the process there.
extern void (*g_commit_step_hook)(const char *step);

// ---------------------------------------------------------------------------
// Installation
// ---------------------------------------------------------------------------
// Checks, extracts and publishes one archive as mods_root/packages/ID/VERSION;
// on failure the catalog directory is as it was. All out-parameters required.
bool install_archive(Runtime &runtime, const std::filesystem::path &archive, std::string *package_id,
                     std::string *version, std::string *error);

// ---------------------------------------------------------------------------
// Plugins
// ---------------------------------------------------------------------------
// Runs the active plugins of the current runtime in claim-key order, after its
// reset callbacks; nothing unless it is initialised and committed.
void mod_runtime_activate_plugins();

// ---------------------------------------------------------------------------
// Validation
// ---------------------------------------------------------------------------
ValidationResult validate(Runtime &runtime);
const Package *selected_package(const Runtime &runtime, const std::string &package_id);
// selections[package.id] (its empty version filled in) and its entry for the
// feature, both created when missing.
FeatureSelection &feature_selection(Runtime &runtime, const Package &package, const std::string &feature_id);
// The feature state rule: fills in the selection entries and the default.
bool feature_enabled(Runtime &runtime, const Package &package, const Feature &feature);
std::string resource_path(Runtime &runtime, const Package &package, const Feature &feature,
                          const Resource &resource);
// A file hashed (the game's image or a resource a package names): at most
// what the archive reader expands (256 MiB), which no installed resource
// exceeds and no game image comes near. Read through base/user_file.h; a
// refusal other than a missing file is also said in a "[mods]" line.
constexpr uint64_t kHashedFileMax = 256u << 20;
bool sha256_file(const std::filesystem::path &path, std::string &hex, std::string *error);
const Option *find_option(const Package &package, const std::string &feature_id, const std::string &option_id);
const Resource *find_resource(const Package &package, const std::string &feature_id,
                              const std::string &resource_id);

}  // namespace TarvexMod

#include "mod_wrapped.inl"
