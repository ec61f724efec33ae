// A mods root in a temporary directory with packages written by the test.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "mod_records.h"
#include "temp_dir.h"

inline const std::string kGame = "genesis-game";
inline const std::string kRomSha = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A manifest targeting kGame/kRomSha with the given package fields and body.
inline std::string manifest(const std::string &id, const std::string &version, const std::string &body) {
    return "format_version = 1\nid = \"" + id + "\"\nversion = \"" + version + "\"\nname = \"" + id +
           "\"\n[[target]]\ngame_id = \"" + kGame + "\"\nrom_sha256 = \"" + kRomSha + "\"\n" + body;
}

inline std::string feature(const std::string &id, const std::string &extra = "") {
    return "[[feature]]\nid = \"" + id + "\"\nname = \"Feature " + id + "\"\ndescription = \"About " + id + "\"\n" +
           extra;
}

struct ModsRoot {
    TempDir dir;
    std::string root = dir / "mods";
    tmod_runtime *rt = tmod_create();
    ~ModsRoot() { tmod_destroy(rt); }

    TarvexMod::Runtime &runtime() { return *reinterpret_cast<TarvexMod::Runtime *>(rt); }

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

// What a shell command prints; "" when it cannot run.
inline std::string command_all_output(const std::string &command) {
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return "";
    std::string out;
    char piece[4096];
    while (fgets(piece, sizeof piece, pipe)) out += piece;
    pclose(pipe);
    return out;
}

// The first line a shell command prints, without its line feed.
inline std::string command_line_output(const std::string &command) {
    std::string out = command_all_output(command);
    size_t end = out.find('\n');
    return end == std::string::npos ? out : out.substr(0, end);
}

// A ROM image "abc": its SHA-256 is the FIPS 180-2 example digest.
inline const std::string kAbcSha = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// A mods root whose packages target the ROM file "abc".
struct CommitRoot : ModsRoot {
    std::string rom = dir / "rom.bin";
    CommitRoot() { write_file(rom, "abc"); }
    void package(const std::string &id, const std::string &version, const std::string &body) {
        std::filesystem::path at = std::filesystem::path(root) / "packages" / id / version;
        std::filesystem::create_directories(at);
        std::string text = manifest(id, version, body);
        text.replace(text.find(kRomSha), kRomSha.size(), kAbcSha);
        write_file((at / "manifest.toml").string(), text);
    }
    std::string package_dir(const std::string &id, const std::string &version) const {
        return root + "/packages/" + id + "/" + version;
    }
    int initialize() { return tmod_initialize(rt, root.c_str(), kGame.c_str(), kAbcSha.c_str()); }
    int commit() { return tmod_commit(rt, rom.c_str()); }
    std::string identity_hex() const {
        uint8_t id[32];
        tmod_identity(rt, id);
        static const char kHex[] = "0123456789abcdef";
        std::string out;
        for (uint8_t b : id) out += {kHex[b >> 4], kHex[b & 15]};
        return out;
    }
};
