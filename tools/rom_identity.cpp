// rom_identity: records a ROM image's identity (size, CRC-32, SHA-1, title)
// as C++ build constants, so the program can refuse any other image.
//
//   rom_identity [--check-size N] [--sha1 HEX] --name NAME --header OUT.h ROM
//
// --sha1: the SHA-1 the image had when it was checked; other bytes write
// nothing and exit 1.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "identity_hash.h"
#include "rom_header.h"
#include "user_file.h"

namespace {

int usage() {
    fprintf(stderr, "usage: rom_identity [--check-size N] [--sha1 HEX] --name NAME --header OUT.h ROM\n");
    return 2;
}

bool valid_identifier(const std::string &s) {
    if (s.empty() || std::isdigit((unsigned char)s[0])) return false;
    for (char c : s)
        if (!std::isalnum((unsigned char)c) && c != '_') return false;
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    std::string name, header, rom_path, checked_sha1;
    long check_size = -1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--name" && i + 1 < argc) name = argv[++i];
        else if (a == "--header" && i + 1 < argc) header = argv[++i];
        else if (a == "--check-size" && i + 1 < argc) check_size = strtol(argv[++i], nullptr, 10);
        else if (a == "--sha1" && i + 1 < argc) checked_sha1 = argv[++i];
        else if (!a.empty() && a[0] != '-' && rom_path.empty()) rom_path = a;
        else return usage();
    }
    if (name.empty() || header.empty() || rom_path.empty()) return usage();
    if (!valid_identifier(name)) {
        fprintf(stderr, "rom_identity: name '%s' is not a C identifier\n", name.c_str());
        return 2;
    }

    // Read as the program reads the image: a regular file, without waiting.
    char *data = nullptr;
    size_t length = 0;
    if (const int why = user_file_read(rom_path.c_str(), kRomFileMax, &data, &length)) {
        fprintf(stderr, "rom_identity: cannot read %s: %s\n", rom_path.c_str(), user_file_reason(why));
        return 1;
    }
    std::vector<uint8_t> rom(data, data + length);
    free(data);
    if (!rom_is_checked_image("rom_identity", rom_path.c_str(), rom.data(), rom.size(), checked_sha1)) return 1;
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
    o << "inline constexpr char kTitle[] = " << cpp_string_literal(rom_header_title(rom)) << ";\n";
    o << "}  // namespace rom_identity_" << name << "\n";

    std::ofstream out(header, std::ios::binary | std::ios::trunc);
    if (!out || !(out << o.str()) || !out.flush()) {
        fprintf(stderr, "rom_identity: cannot write %s\n", header.c_str());
        return 1;
    }
    return 0;
}
