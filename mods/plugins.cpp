// Plugins are code of this executable: it registers each trusted plugin by
// id, validation binds the ids the enabled features name, and activation calls
// them in claim-key order. Packages never bring code; while a plugin's
// activation function runs it may read its options, resource paths and the
// paths of its package's files, and register frame and reset callbacks.
#include <cstring>
#include <system_error>

#include "mod_records.h"
#include "zip_archive.h"

namespace fs = std::filesystem;

namespace TarvexMod {

namespace {

// A repeat counts as success and is not added, so a plugin that registers its reset callback at
// each activation has it called once per reset.
int add_callback(std::vector<void (*)()> &callbacks, void (*callback)()) {
    if (!callback) return 0;
    for (void (*known)() : callbacks)
        if (known == callback) return 1;
    callbacks.push_back(callback);
    return 1;
}

int copy_out(const std::string &text, char *buffer, uint32_t capacity) {
    // One byte is kept for the terminator: text of 7 characters needs a capacity of 8. Text that
    // does not fit gives 0 and leaves the buffer as it was, never a cut copy.
    if (text.size() >= capacity) return 0;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 1;
}

// Serves options and resources through one member pointer. current_plugin is set only during
// activation, so at other times the answer is 0. With empty_ok false, an entry that exists but
// holds empty text is refused as well.
int read_entry(const std::map<std::string, std::string> ResolvedPlugin::*field, const char *id, char *buffer,
               uint32_t capacity, bool empty_ok) {
    Runtime &runtime = state();
    if (!runtime.current_plugin || !id || !buffer || capacity == 0) return 0;
    const auto &entries = runtime.current_plugin->*field;
    auto it = entries.find(id);
    if (it == entries.end() || (!empty_ok && it->second.empty())) return 0;
    return copy_out(it->second, buffer, capacity);
}

// Leaves no pointer to a plugin behind, however the scope is left.
struct ClearCurrentPlugin {
    Runtime &runtime;
    ~ClearCurrentPlugin() { runtime.current_plugin = nullptr; }
};

void call_all(const std::vector<void (*)()> &callbacks) {
    // Walks a copy, because a callback may register or clear callbacks and so change the vector
    // under the loop; one added during the walk first runs at the next call.
    for (void (*callback)() : std::vector<void (*)()>(callbacks))
        if (callback) callback();
}

}  // namespace

void mod_runtime_activate_plugins() {
    Runtime &runtime = state();
    if (!runtime.initialized || !runtime.committed) return;
    // Emptied before the reset callbacks and plugins run, so what they register is kept while the
    // callbacks of the previous activation are gone.
    runtime.frame_callbacks.clear();
    // Copies: an activation function that re-initialises or re-commits the
    // runtime must not pull the list from under this loop.
    ClearCurrentPlugin clear{runtime};
    call_all(runtime.reset_callbacks);
    std::vector<ResolvedPlugin> plugins = runtime.active.plugins;
    for (ResolvedPlugin &plugin : plugins) {
        // Set just before each plugin's function runs; this is what read_entry and
        // internal_mod_asset look at. If the function throws, the plugins after it are not run.
        runtime.current_plugin = &plugin;
        plugin.activate();
    }
}

}  // namespace TarvexMod

using namespace TarvexMod;

extern "C" int internal_mod_register_activation_plugin(const char *plugin_id, void (*activate)()) {
    Runtime &runtime = state();
    if (!plugin_id || !activate || !valid_id(plugin_id)) return 0;
    auto it = runtime.registered_plugins.find(plugin_id);
    // Registering the same pair again succeeds, since registrations outlive re-initialisation; the
    // same id with another function is refused and the first one stays.
    if (it != runtime.registered_plugins.end()) return it->second.activate == activate ? 1 : 0;
    runtime.registered_plugins[plugin_id].activate = activate;
    return 1;
}

extern "C" int internal_mod_register_exclusive_plugin(const char *plugin_id, const char *exclusive_resource,
                                                      void (*activate)()) {
    if (!exclusive_resource || !valid_id(exclusive_resource)) return 0;
    if (!internal_mod_register_activation_plugin(plugin_id, activate)) return 0;
    // The id was checked for null by the registration above. A plugin registered earlier without a
    // resource takes this one; one that has a different resource keeps it and the call gives 0.
    std::string &exclusive = state().registered_plugins[plugin_id].exclusive;
    if (!exclusive.empty() && exclusive != exclusive_resource) return 0;
    exclusive = exclusive_resource;
    return 1;
}

extern "C" int internal_mod_register_frame_callback(void (*callback)()) {
    return add_callback(state().frame_callbacks, callback);
}

extern "C" int internal_mod_register_reset_callback(void (*callback)()) {
    return add_callback(state().reset_callbacks, callback);
}

extern "C" void internal_mod_runtime_activate_plugins_c(void) { mod_runtime_activate_plugins(); }

extern "C" void internal_mod_runtime_frame_tick_c(void) { call_all(state().frame_callbacks); }

extern "C" void internal_mod_runtime_deactivate(void) {
    Runtime &runtime = state();
    // The frame callbacks go first, so the old ones are gone even if a reset callback throws; the
    // guard clears current_plugin in that case too.
    runtime.frame_callbacks.clear();
    ClearCurrentPlugin clear{runtime};
    call_all(runtime.reset_callbacks);
}

extern "C" int internal_mod_option(const char *option_id, char *buffer, uint32_t capacity) {
    return read_entry(&ResolvedPlugin::options, option_id, buffer, capacity, true);
}

extern "C" int internal_mod_resource(const char *resource_id, char *buffer, uint32_t capacity) {
    return read_entry(&ResolvedPlugin::resources, resource_id, buffer, capacity, false);
}

extern "C" int internal_mod_asset(const char *relative_path, char *buffer, uint32_t capacity) {
    Runtime &runtime = state();
    if (!runtime.current_plugin || !relative_path || !buffer || capacity == 0) return 0;
    if (!tarvex::mods::safe_archive_name(relative_path)) return 0;
    std::error_code ec;
    // Both paths are made canonical so that links are resolved on each side alike: with a root
    // /m/p linked to /d/p, a file resolves to /d/p/a.bin, which would look outside /m/p but is
    // a.bin relative to /d/p. A missing path fails here too.
    const fs::path root = fs::canonical(runtime.current_plugin->root, ec);
    if (ec) return 0;
    const fs::path candidate = fs::canonical(root / relative_path, ec);
    if (ec || !fs::is_regular_file(candidate, ec)) return 0;
    // Compared by first component, so a package file named "..data" is served
    // while a link leading out of the package is not.
    const fs::path relative = candidate.lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..") return 0;
    return copy_out(candidate.string(), buffer, capacity);
}

extern "C" int tmod_register_plugin(tmod_runtime *rt, const char *plugin_id, const char *exclusive_resource,
                                    void (*activate)()) {
    return run_wrapped(rt, [&] {
        return exclusive_resource && *exclusive_resource
                   ? internal_mod_register_exclusive_plugin(plugin_id, exclusive_resource, activate)
                   : internal_mod_register_activation_plugin(plugin_id, activate);
    });
}

extern "C" int tmod_activate(tmod_runtime *rt) {
    return run_wrapped(rt, [&] {
        // An uncommitted runtime gives 0. One that is committed but not initialised gives 1 with
        // no plugin run, as after tmod_bind_plan alone.
        if (!state().committed) return 0;
        mod_runtime_activate_plugins();
        return 1;
    });
}

extern "C" int tmod_frame_tick(tmod_runtime *rt) {
    return run_wrapped(rt, [&] {
        internal_mod_runtime_frame_tick_c();
        return 1;
    });
}

extern "C" int tmod_deactivate(tmod_runtime *rt) {
    return run_wrapped(rt, [&] {
        internal_mod_runtime_deactivate();
        return 1;
    });
}

extern "C" int tmod_option_get(tmod_runtime *rt, const char *option_id, char *buffer, uint32_t capacity) {
    // Works from inside an activation function given the same rt: the nested wrapped call finds
    // current_plugin still set and puts the previous current runtime back at its end.
    return run_wrapped(rt, [&] { return internal_mod_option(option_id, buffer, capacity); });
}

extern "C" int tmod_resource_get(tmod_runtime *rt, const char *resource_id, char *buffer, uint32_t capacity) {
    return run_wrapped(rt, [&] { return internal_mod_resource(resource_id, buffer, capacity); });
}

extern "C" int tmod_asset_get(tmod_runtime *rt, const char *relative_path, char *buffer, uint32_t capacity) {
    return run_wrapped(rt, [&] { return internal_mod_asset(relative_path, buffer, capacity); });
}
