#include "rom_header.h"

#include <cstdio>

#include "identity_hash.h"

std::string rom_header_title(const std::vector<uint8_t> &rom) {
    for (size_t base : {size_t{0x150}, size_t{0x120}}) {
        if (rom.size() < base + 48) continue;
        // Header names are space padded: collapse runs of blanks and trim.
        std::string out;
        for (size_t i = 0; i < 48; ++i) {
            uint8_t b = rom[base + i];
            char c = (b >= 0x20 && b < 0x7F) ? (char)b : ' ';
            if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
            out += c;
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        if (!out.empty()) return out;
    }
    return "Unknown game";
}

std::string cpp_string_literal(const std::string &text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

bool rom_is_checked_image(const char *tool, const char *path, const void *data, size_t length,
                          const std::string &want) {
    if (want.empty()) return true;
    char sha1[41];
    genesis_sha1_hex(data, length, sha1);
    if (want == sha1) return true;
    fprintf(stderr, "%s: %s changed since it was checked (SHA-1 %s, checked %s); nothing is built from it\n", tool,
            path, sha1, want.c_str());
    return false;
}
