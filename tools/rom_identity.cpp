// rom_identity: records a ROM image's identity (size, CRC-32, SHA-1, title)
// as C++ build constants, so the program can refuse any other image.
//
//   rom_identity [--check-size N] --name NAME --header OUT.h ROM
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "identity_hash.h"

namespace {

int usage() {
    fprintf(stderr, "usage: rom_identity [--check-size N] --name NAME --header OUT.h ROM\n");
    return 2;
}

std::string header_title(const std::vector<uint8_t> &rom) {
    // Overseas name at $150, else the domestic name at $120; 48 bytes each.
    for (size_t base : {size_t{0x150}, size_t{0x120}}) {
        if (rom.size() < base + 48) continue;
        std::string t;
        for (size_t i = 0; i < 48; ++i) {
            uint8_t c = rom[base + i];
            t += (c >= 0x20 && c < 0x7F) ? (char)c : ' ';
        }
        // Collapse runs of blanks and trim: header names are space padded.
        std::string out;
        for (char c : t) {
            if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
            out += c;
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        if (!out.empty()) return out;
    }
    return "Unknown game";
}

std::string c_string(const std::string &s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

bool valid_identifier(const std::string &s) {
    if (s.empty() || std::isdigit((unsigned char)s[0])) return false;
    for (char c : s)
        if (!std::isalnum((unsigned char)c) && c != '_') return false;
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    std::string name, header, rom_path;
    long check_size = -1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--name" && i + 1 < argc) name = argv[++i];
        else if (a == "--header" && i + 1 < argc) header = argv[++i];
        else if (a == "--check-size" && i + 1 < argc) check_size = strtol(argv[++i], nullptr, 10);
        else if (!a.empty() && a[0] != '-' && rom_path.empty()) rom_path = a;
        else return usage();
    }
    if (name.empty() || header.empty() || rom_path.empty()) return usage();
    if (!valid_identifier(name)) {
        fprintf(stderr, "rom_identity: name '%s' is not a C identifier\n", name.c_str());
        return 2;
    }

    std::ifstream in(rom_path, std::ios::binary);
    if (!in) {
        fprintf(stderr, "rom_identity: cannot open %s\n", rom_path.c_str());
        return 1;
    }
    std::vector<uint8_t> rom((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (check_size >= 0 && (long)rom.size() != check_size) {
        fprintf(stderr, "rom_identity: %s is %zu bytes, expected %ld\n", rom_path.c_str(), rom.size(), check_size);
        return 1;
    }

    char sha1[41];
    genesis_sha1_hex(rom.data(), rom.size(), sha1);
    uint32_t crc = genesis_crc32(rom.data(), rom.size());

    std::ostringstream o;
    o << "// Identity of the ROM image \"" << name << "\", written by rom_identity. Do not edit.\n"
      << "#pragma once\n#include <cstdint>\n\n"
      << "namespace rom_identity_" << name << " {\n";
    char line[160];
    snprintf(line, sizeof line, "inline constexpr uint32_t kSize = %zuu;\n", rom.size());
    o << line;
    snprintf(line, sizeof line, "inline constexpr uint32_t kCrc32 = 0x%08Xu;\n", crc);
    o << line;
    o << "inline constexpr char kSha1[] = \"" << sha1 << "\";\n";
    o << "inline constexpr char kTitle[] = " << c_string(header_title(rom)) << ";\n";
    o << "}  // namespace rom_identity_" << name << "\n";

    std::ofstream out(header, std::ios::binary | std::ios::trunc);
    if (!out || !(out << o.str()) || !out.flush()) {
        fprintf(stderr, "rom_identity: cannot write %s\n", header.c_str());
        return 1;
    }
    return 0;
}
