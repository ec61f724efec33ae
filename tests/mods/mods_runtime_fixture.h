// A mods root in a temporary directory with packages written by the test.
#pragma once

#include <filesystem>
#include <string>

#include "mod_records.h"
#include "temp_dir.h"

// Sets up a mods root that a test fills itself. manifest and feature compose TOML text, ModsRoot
// writes it to packages/<id>/<version>/manifest.toml in a temporary directory, and initialize
// points the runtime there with the same game and ROM hash that the manifests target.
inline const std::string kGame = "genesis-game";
inline const std::string kRomSha = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A manifest targeting kGame/kRomSha with the given package fields and body.
inline std::string manifest(const std::string &id, const std::string &version, const std::string &body) {
    // body comes after the [[target]] table, so a key placed in it before any table header would
    // belong to that target.
    return "format_version = 1\nid = \"" + id + "\"\nversion = \"" + version + "\"\nname = \"" + id +
           "\"\n[[target]]\ngame_id = \"" + kGame + "\"\nrom_sha256 = \"" + kRomSha + "\"\n" + body;
}

inline std::string feature(const std::string &id, const std::string &extra = "") {
    return "[[feature]]\nid = \"" + id + "\"\nname = \"Feature " + id + "\"\ndescription = \"About " + id + "\"\n" +
           extra;
}

struct ModsRoot {
    // dir comes first because root is built from it; rt is destroyed before dir, as the destructor
    // body runs before members are torn down.
    TempDir dir;
    std::string root = dir / "mods";
    tmod_runtime *rt = tmod_create();
    ~ModsRoot() { tmod_destroy(rt); }

    TarvexMod::Runtime &runtime() { return *reinterpret_cast<TarvexMod::Runtime *>(rt); }

    // dir_id and dir_version let the directory disagree with the manifest inside it; left empty,
    // they follow id and version.
    void package(const std::string &id, const std::string &version, const std::string &body,
                 const std::string &dir_id = "", const std::string &dir_version = "") {
        std::filesystem::path at = std::filesystem::path(root) / "packages" / (dir_id.empty() ? id : dir_id) /
                                   (dir_version.empty() ? version : dir_version);
        std::filesystem::create_directories(at);
        write_file((at / "manifest.toml").string(), manifest(id, version, body));
    }
    void state(const std::string &text) {
        std::filesystem::create_directories(root);
        write_file(root + "/state.toml", text);
    }
    int initialize() { return tmod_initialize(rt, root.c_str(), kGame.c_str(), kRomSha.c_str()); }
    std::string error() const { return tmod_error(rt); }
};
